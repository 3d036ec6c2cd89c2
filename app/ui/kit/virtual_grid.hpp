#pragma once
// The virtualised grid: the read-only table of the workbench. A fixed set of columns over any number
// of 24 px rows, of which only the visible ones are built, so that a table of a hundred thousand rows
// costs one screenful per frame. The grid owns layout, scrolling, the header, highlighting,
// grid lines and the hit-testing of clicks; it owns no data. For every visible cell it has the view's
// cell body fill one reused `GridCell` and paints it with the shared cell painter.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "ui/kit/grid_cells.hpp"
#include "ui/kit/rich_grid.hpp"

namespace korvel::ui {

struct GridResponse {
    std::optional<std::size_t> clicked;  // primary click or keyboard activation
    std::optional<std::pair<std::size_t, std::size_t>> double_clicked;  // row, column
};

// Fills the cell whose row and column are set; it leaves the cell untouched when it has no data for
// them, and the cell is painted empty.
using CellBody = std::function<void(GridCell&)>;

// ---- Geometry, pure ----

// The column a pointer at `pointer_x` lies over, the columns starting at `origin_x` with these widths:
// the first column whose right edge lies right of the pointer, the last one beyond them all, and the
// first one when the position is unknown or, with a pinned first column, left of the visible left edge
// plus its width.
std::size_t column_under_pointer(std::span<const float> widths, float origin_x, float visible_left,
                                 bool pin_first, std::optional<float> pointer_x);

// A body cell as it is painted: one that reaches past the viewport's right edge `view_right` ends there,
// so that its text is cut with "…" instead of by the edge.
Rect grid_cell_in_view(const Rect& cell, float view_right);

// The cell of (row, column) as the cell body receives it: both texts empty (their capacity kept), the
// theme's text and faint colours, no background, icons or underline, the monospace font.
void reset_grid_cell(GridCell& cell, std::size_t row, std::size_t column, const ThemeColors& theme);

// ---- The grid ----

// Takes the whole available area of `ui`. The scroll offsets are kept under an id derived from `id`;
// each row's id is derived from `id` and the row. `scroll_to` brings a row into view with the least
// vertical scrolling (at or past the row count it is ignored). With `pin_first_column`, the first
// column stays at the left edge while the others scroll sideways.
GridResponse show_grid(Ui& ui, WidgetId id, const ThemeColors& theme, std::span<const GridColumn> columns,
                       std::size_t row_count, std::optional<std::size_t> selected,
                       std::optional<std::size_t> scroll_to, bool pin_first_column,
                       const CellBody& cell_body);

}  // namespace korvel::ui
