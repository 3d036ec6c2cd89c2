#pragma once
// The rich grid: a fixed header row over a body of rows that scrolls in both directions. Only the rows
// (and, within them, the columns) that are visible are laid out, interacted with and painted, so a list
// of any length costs the same. The grid owns geometry, row interaction, highlighting and grid lines; a
// row body passed in paints each visible cell with the cell painters.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/kit/grid_cells.hpp"
#include "ui/kit/scroll_area.hpp"

namespace korvel::ui {

struct RichGridResponse {
    std::optional<std::size_t> clicked;
    std::optional<std::size_t> double_clicked;
    std::optional<std::size_t> secondary_clicked;
    std::optional<std::size_t> hovered;
    std::size_t rows_drawn = 0;
};

// A colour under row i, or none.
using RowTint = std::function<std::optional<Color32>(std::size_t)>;
// Paints one visible cell.
using RowBody = std::function<void(const RichCell&)>;

// ---- Geometry, pure ----

// The final column widths: the spare width (available less the base widths, not below 0) is shared
// equally by the growing columns; no column shrinks.
std::vector<float> grid_column_widths(std::span<const GridColumn> columns, float available_width);

// The visible rows first .. end − 1 of a viewport spanning [top, bottom) of the content.
struct RowRange {
    std::size_t first = 0, end = 0;
    bool operator==(const RowRange&) const = default;
};
RowRange visible_rows(float top, float bottom, float row_height, std::size_t row_count);

// ---- Shared by the grids ----

// A grid over the whole available area of `ui`, which it allocates: the header band, the body below it,
// and the final column widths for the body with their sum.
struct GridArea {
    Rect header, body;
    std::vector<float> widths;
    float content_width = 0;
};
GridArea allocate_grid_area(Ui& ui, std::span<const GridColumn> columns, std::size_t row_count);
// The body's scroll area: both directions, its content as wide as the columns and as high as every row.
ScrollAreaSpec grid_body_spec(WidgetId grid, float content_width, std::size_t row_count);
// A line at every column's right edge, the columns starting at `left`, from `top` to `bottom`.
void paint_grid_column_lines(Painter& painter, std::span<const float> widths, float left, float top, float bottom,
                             Color32 color);

// The id of row `row` of the grid `grid`.
WidgetId grid_row_id(WidgetId grid, std::size_t row);
// The width the columns of a grid body share: the body's, less the vertical scroll bar that its rows
// will need, so that growing columns never push the rows into sideways scrolling.
float grid_shown_width(const Rect& body, std::size_t row_count);
// The narrowest body that shows every one of `columns` side by side, with room for the vertical scroll
// bar that long tables need.
float grid_least_width(std::span<const GridColumn> columns);
// The header band, clipped to it: the header fill, the header cells starting at its left edge less
// `scroll_x` and following the widths, and the rule along its bottom. With `pin_first`, the first
// column's header stays at the left edge over a fill of its own.
void paint_grid_header(Ui& ui, const Rect& header, std::span<const GridColumn> columns,
                       std::span<const float> widths, float scroll_x, const ThemeColors& theme,
                       bool pin_first);

// ---- The grid ----

// Takes the whole available area of `ui`. `id` is the grid's widget id; every row and cell id derives
// from it. A scroll-to row at or past the row count is ignored.
RichGridResponse show_rich_grid(Ui& ui, WidgetId id, std::span<const GridColumn> columns,
                                std::size_t row_count, std::optional<std::size_t> selected,
                                std::optional<std::size_t> scroll_to, const RowTint& tint,
                                const RowBody& body);

}  // namespace korvel::ui
