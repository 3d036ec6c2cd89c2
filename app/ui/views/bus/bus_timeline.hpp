#pragma once
// The bus timeline, the last block of the bus panel: every exchange of the frame ring as a bar split
// into request, wait and reply, in the bus lane and in its unit's lane, over the last 2 s or the last
// poll cycle; the pointer on a bar shows the exchange.
#include "korvel/engine/shared.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

void draw_bus_timeline(Ui& ui, ViewContext& ctx, const engine::ConnStatus& conn, app::BusViewState& state);

}  // namespace korvel::ui
