#pragma once
// The body of a Scan tab: the header with the mode chips and the line, and under it the unit-ID scan or
// the address-range probe.
#include "korvel/engine/shared.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// Draws the tab for one frame and hands what the user did to the model's step: its commands and toast
// go to the context, Open and Add as device stay in the state for the pane host.
void show_scan_view(Ui& ui, ViewContext& ctx, const engine::ConnStatus& conn, app::ScanViewState& state);

}  // namespace korvel::ui
