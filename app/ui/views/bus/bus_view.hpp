#pragma once
// The body of a Bus tab: the bus panel of a shared line (or the note of a Modbus TCP connection with its
// summary line), the device table "bus-devs" and the inspector of the selected unit.
#include "korvel/engine/shared.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// Draws the view for one frame: rebuilds the state's figures when the engine changed, keeps the
// selection on a unit of the connection, and leaves a double-clicked unit in the open-unit request.
void show_bus_view(Ui& ui, ViewContext& ctx, const engine::ConnStatus& conn, app::BusViewState& state);

}  // namespace korvel::ui
