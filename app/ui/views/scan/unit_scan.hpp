#pragma once
// The "Unit IDs" body of a Scan tab: the range, time-out and Start/Stop header, the refusal and
// time-out notices, the progress line and the table of units that answered.
#include "korvel/engine/shared.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// Draws the view for one frame, queues StartScan / CancelScan and leaves Open and Add as device in
// the state for the pane host.
void show_unit_scan(Ui& ui, ViewContext& ctx, const engine::ConnStatus& conn, app::ScanViewState& state);

}  // namespace korvel::ui
