#pragma once
// The bar above a Scan tab's body: the two mode chips and the line the scan runs on.
#include <optional>
#include <string_view>

#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// Draws the bar with the chips of `mode` and the summary of the line; a chip clicked leaves its mode in
// `picked`.
void show_scan_header(Ui& ui, std::string_view summary, app::ScanMode mode,
                      std::optional<app::ScanMode>& picked);

}  // namespace korvel::ui
