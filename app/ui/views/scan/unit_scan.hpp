#pragma once
// The "Unit IDs" body of a Scan tab: the range, time-out and Start/Stop header, the refusal and
// time-out notices, the progress line and the table of units that answered.
#include "model/views/scan/unit_scan.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// Draws the frame the model built. The three texts are edited in `state` as typed; the buttons, the
// switch and the rows' Open and Add as device are reported into `in`.
void show_unit_scan(Ui& ui, app::ScanViewState& state, const app::UnitScanFrame& f, app::UnitScanInput& in);

}  // namespace korvel::ui
