#pragma once
// The "Address ranges" mode of a Scan tab: a device of the connection and a block size, Probe, and what
// the engine's probe found next to what the device's map describes (a coverage lane per table and a
// table of the answering ranges with Add to map). It reads the engine's published state only.
#include <optional>
#include <vector>

#include "korvel/engine/shared.hpp"
#include "model/views/scan/range_probe.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// The view under the Scan tab's header, for the tab's connection `conn`.
void show_range_probe(Ui& ui, ViewContext& ctx, const engine::ConnStatus& conn, app::ScanViewState& state);

// The coverage chart of the rows: a 16 px lane per table and the address axis under them; returns the
// rect it took.
Rect show_probe_coverage(Ui& ui, const std::vector<app::ProbeTableRow>& rows, core::AddressNotation notation);

// The tint under a table row: rows the map lacks addresses of.
std::optional<Color32> probe_row_tint(const ThemeColors& theme, const app::ProbeTableRow& row);

}  // namespace korvel::ui
