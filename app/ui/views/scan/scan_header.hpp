#pragma once
// The bar above a Scan tab's body: the two mode chips and the line the scan runs on.
#include "korvel/engine/shared.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// Draws the bar and switches the state's mode on a chip click; describes a serial port once per tab.
void show_scan_header(Ui& ui, ViewContext& ctx, const engine::ConnStatus& conn, app::ScanViewState& state);

}  // namespace korvel::ui
