#pragma once
// The body of a Bus tab: the bus panel of a shared line (or the note of a Modbus TCP connection with its
// summary line), the device table "bus-devs" and the inspector of the selected unit.
#include "korvel/engine/shared.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// Draws the tab for one frame and hands what the user did to the model's step: its commands and toast go
// to the context, the latency command to the clipboard, and a double-clicked unit stays in the state's
// open-unit request for the pane host.
void show_bus_view(Ui& ui, ViewContext& ctx, const engine::ConnStatus& conn, app::BusViewState& state);

}  // namespace korvel::ui
