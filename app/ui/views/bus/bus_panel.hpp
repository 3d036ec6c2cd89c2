#pragma once
// The upper part of a Bus tab on a shared line: the line's figures, a notice per unit that is disabled
// or not answering, the adapter-latency notice and the bus timeline.
#include "model/views/bus/bus_panel.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// Draws the panel the model built and reports its buttons and the timeline's mode switch into `in`.
void show_bus_timeline(Ui& ui, const app::BusPanelFrame& f, app::BusPanelInput& in);

}  // namespace korvel::ui
