/*
 * Builds the read-only grid on the shared grid body by supplying the hooks that paint cells and
 * collect clicks. For a double click, the row's column widths are searched for the pointer; for a
 * cell, the view's callback fills one reused `GridCell`, reset before each use and painted at
 * once. With a pinned first column, a hook at the end of each row paints that column over the
 * scrolled cells.
 */
#include "ui/kit/virtual_grid.hpp"

#include <algorithm>
#include <vector>

namespace korvel::ui {
namespace {

using namespace grid_metrics;

// The cell texts' buffers, reserved once per frame and reused for every cell.
constexpr std::size_t kTextReserve = 64;
constexpr std::size_t kSecondaryReserve = 32;

}  // namespace

std::size_t column_under_pointer(std::span<const float> widths, float origin_x, float visible_left,
                                 bool pin_first, std::optional<float> pointer_x) {
    if (widths.empty() || !pointer_x) return 0;
    if (pin_first && *pointer_x < visible_left + widths[0]) return 0;
    float right = origin_x;
    for (std::size_t j = 0; j < widths.size(); ++j) {
        // With widths 100, 80 and 60 scrolled left by 50, the right edges are 50, 130 and 190, so
        // a pointer at 90 is over column 1; with the first column pinned at 0 it covers 0 to 100,
        // and the answer is 0.
        right += widths[j];
        if (right > *pointer_x) return j;
    }
    return widths.size() - 1;
}

Rect grid_cell_in_view(const Rect& cell, float view_right) {
    Rect r = cell;
    // A cell at 300 that is 120 wide gets width 60 when the view ends at 360. The inner max keeps
    // the upper bound of clamp from falling below the lower one, which would be undefined.
    r.width = std::clamp(view_right - cell.x, 0.0f, std::max(cell.width, 0.0f));
    return r;
}

// The same cell object serves one cell after another, so a field not reset here would carry over
// into the next one.
void reset_grid_cell(GridCell& cell, std::size_t row, std::size_t column, const ThemeColors& theme) {
    cell.text.clear();
    cell.secondary_text.clear();
    cell.background.reset();
    cell.row = row;
    cell.column = column;
    cell.leading_icon = {};
    cell.leading_icon_color = Color32{};
    cell.trailing_icon = {};
    cell.trailing_icon_color = Color32{};
    cell.text_color = theme.text;
    cell.secondary_color = theme.text_faint;
    cell.underline = false;
    cell.font = 0;
}

GridResponse show_grid(Ui& ui, WidgetId id, const ThemeColors& theme, std::span<const GridColumn> columns,
                       std::size_t row_count, std::optional<std::size_t> selected,
                       std::optional<std::size_t> scroll_to, bool pin_first_column,
                       const CellBody& cell_body) {
    const bool pin = pin_first_column && !columns.empty();
    GridResponse out;
    GridCell cell;
    cell.text.reserve(kTextReserve);
    cell.secondary_text.reserve(kSecondaryReserve);
    const auto build = [&](Ui& content, std::size_t row, std::size_t column, const Rect& r,
                           Color32 text_color, bool row_hovered) {
        reset_grid_cell(cell, row, column, theme);
        cell.text_color = text_color;
        if (cell_body) cell_body(cell);
        if (!paint_grid_cell(content, content.painter(), r, cell, columns[column].right_aligned)) return;
        const bool hovered = row_hovered && pointer_over_cell(content, r);
        // The texts are joined only for the hovered cell; the others pass an empty string and cost
        // no copy.
        show_cut_cell_tip(content, grid_row_id(grid_row_id(id, row), column), r, hovered,
                          hovered ? cell.text + cell.secondary_text : std::string());
    };

    GridBodyHooks hooks;
    hooks.row = [&](const GridBodyRow& row) {
        if (row.response.clicked) out.clicked = row.index;
        if (!row.response.double_clicked) return;
        const std::optional<Point> pointer = row.content.kit().pointer();
        out.double_clicked = std::pair{
            row.index, column_under_pointer(row.widths, row.rect.x, row.content.clip().x, pin,
                                            pointer ? std::optional<float>(pointer->x) : std::nullopt)};
    };
    hooks.cell = [&](const GridBodyCell& c) {
        const Rect clip = c.row.content.clip();
        build(c.row.content, c.row.index, c.column, grid_cell_in_view(c.rect, clip.x + clip.width),
              theme.text, c.row.response.hovered);
    };
    if (pin)
        // The pinned first column, over the cells scrolled beneath it at the visible left edge.
        hooks.row_end = [&](const GridBodyRow& row) {
            Painter& p = row.content.painter();
            const float left = row.content.clip().x, y1 = row.rect.y + row.rect.height;
            const Rect pinned{left, row.rect.y, row.widths[0], row.rect.height};
            // The fill goes over the cells already painted here, and the text and the bottom line
            // follow it, or it would cover them.
            p.fill(pinned, row.fill.value_or(theme.fill_base));
            build(row.content, row.index, 0, pinned, selected == row.index ? theme.text : theme.text_faint,
                  row.response.hovered);
            p.line(Point{left, y1 - 0.5f}, Point{left + row.widths[0], y1 - 0.5f}, grid_line_color(theme));
        };
    // The hooks hold references to locals of this function, so they are valid only during this
    // call.
    show_grid_body(ui, theme, GridBodySpec{id, columns, row_count, selected, scroll_to, {}, pin}, hooks);
    return out;
}

}  // namespace korvel::ui
