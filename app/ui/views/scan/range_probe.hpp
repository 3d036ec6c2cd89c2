#pragma once
// The "Address ranges" mode of a Scan tab: a device of the connection and a block size, Probe, and what
// the engine's probe found next to what the device's map describes (a coverage lane per table and a
// table of the answering ranges with Add to map).
#include <array>
#include <optional>
#include <string>

#include "model/views/scan/range_probe.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// Draws the frame the model built under the Scan tab's header. The step is edited in `state` as typed;
// the device picked, Probe and the rows' Add to map are reported into `in`.
void show_range_probe(Ui& ui, app::ScanViewState& state, const app::RangeProbeFrame& f,
                      app::RangeProbeInput& in);

// The coverage chart: a 16 px lane per table and the address axis under them; returns the rect it took.
Rect show_probe_coverage(Ui& ui, const std::array<app::ProbeLane, 4>& lanes,
                         const std::array<std::string, 5>& axis);

// The tint under a table row: rows the map lacks addresses of.
std::optional<Color32> probe_row_tint(const ThemeColors& theme, const app::ProbeTableRow& row);

}  // namespace korvel::ui
