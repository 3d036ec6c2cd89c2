#pragma once
// The upper part of a Bus tab on a shared line: the line's figures, a notice per unit that is disabled
// or not answering, the adapter-latency notice and the bus timeline.
#include "korvel/engine/shared.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

void show_bus_timeline(Ui& ui, ViewContext& ctx, const engine::ConnStatus& conn, app::BusViewState& state);

}  // namespace korvel::ui
