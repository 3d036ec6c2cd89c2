#pragma once
// The bus timeline, the last block of the bus panel: every exchange of the frame ring as a bar split
// into request, wait and reply, in the bus lane and in its unit's lane, over the last 2 s or the last
// poll cycle; the pointer on a bar shows the exchange.
#include "model/views/bus/bus_panel.hpp"
#include "model/views/bus/bus_timeline.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// Draws the timeline the model built; its mode switch reports into `in`.
void draw_bus_timeline(Ui& ui, const app::BusTimelineFrame& f, app::BusPanelInput& in);

}  // namespace korvel::ui
