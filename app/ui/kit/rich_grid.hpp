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

// The least width a column narrows to: its `min_width` when that is set and below its width, else
// its width.
float grid_column_least_width(const GridColumn& column);
// The final column widths. With room, the spare width (available less the base widths) is shared
// equally by the growing columns. Without, the columns narrow towards their least widths until they
// fit: the lowest rank first and, of one rank, the long texts first, each step's columns in proportion
// to their room; when even the least widths do not fit, every column keeps its least width and the
// table scrolls sideways.
std::vector<float> grid_column_widths(std::span<const GridColumn> columns, float available_width);

// The visible rows first .. end − 1 of a viewport spanning [top, bottom) of the content.
struct RowRange {
    std::size_t first = 0, end = 0;
    bool operator==(const RowRange&) const = default;
};
RowRange visible_rows(float top, float bottom, float row_height, std::size_t row_count);

// ---- Shared by the grids ----

// The id of row `row` of the grid `grid`.
WidgetId grid_row_id(WidgetId grid, std::size_t row);
// The width the columns of a grid body share: the body's, less the vertical scroll bar that its rows
// will need, so that growing columns never push the rows into sideways scrolling.
float grid_shown_width(const Rect& body, std::size_t row_count);
// The narrowest body that shows every one of `columns` side by side, with room for the vertical scroll
// bar that long tables need.
float grid_least_width(std::span<const GridColumn> columns);

// One visible row of a grid's body, as the body's hooks receive it.
struct GridBodyRow {
    Ui& content;                    // the body's scrolled scope
    std::span<const float> widths;  // the columns' final widths
    std::size_t index = 0;
    Rect rect;  // across the content's width
    const Response& response;
    std::optional<Color32> fill;  // the selection or hover fill painted under it
};
// One cell of a visible row that lies in view.
struct GridBodyCell {
    const GridBodyRow& row;
    std::size_t column = 0;
    Rect rect;
};
// What a grid does with its rows: `row` runs after a row's fills and before its cells, `cell` for each
// of its cells in view (a pinned first column's cell not among them), `row_end` after its bottom line.
struct GridBodyHooks {
    std::function<void(const GridBodyRow&)> row;
    std::function<void(const GridBodyCell&)> cell;
    std::function<void(const GridBodyRow&)> row_end;
};
struct GridBodySpec {
    WidgetId id = 0;
    std::span<const GridColumn> columns;
    std::size_t row_count = 0;
    std::optional<std::size_t> selected;
    std::optional<std::size_t> scroll_to;  // at or past the row count: ignored
    RowTint tint;                          // under the selection and hover fills; may be empty
    bool pin_first = false;                // the first column stays at the left edge
};
// A grid over the whole available area of `ui`, in `theme`'s colours: the scrolling body of 24 px rows, of
// which only the visible ones are built, each with its interaction, fills, cells and bottom line, the lines
// between columns, then the header over it all at this frame's sideways scroll.
void show_grid_body(Ui& ui, const ThemeColors& theme, const GridBodySpec& spec, const GridBodyHooks& hooks);

// ---- The grid ----

// Takes the whole available area of `ui`. `id` is the grid's widget id; every row and cell id derives
// from it. A scroll-to row at or past the row count is ignored.
RichGridResponse show_rich_grid(Ui& ui, WidgetId id, std::span<const GridColumn> columns,
                                std::size_t row_count, std::optional<std::size_t> selected,
                                std::optional<std::size_t> scroll_to, const RowTint& tint,
                                const RowBody& body);

}  // namespace korvel::ui
