#include "ui/kit/virtual_grid.hpp"

#include <algorithm>
#include <vector>

#include "ui/kit/scroll_area.hpp"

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
        right += widths[j];
        if (right > *pointer_x) return j;
    }
    return widths.size() - 1;
}

Rect grid_cell_in_view(const Rect& cell, float view_right) {
    Rect r = cell;
    r.width = std::clamp(view_right - cell.x, 0.0f, std::max(cell.width, 0.0f));
    return r;
}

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
    const GridArea grid = allocate_grid_area(ui, columns, row_count);
    const std::vector<float>& widths = grid.widths;
    const float total = grid.content_width;
    const bool pin = pin_first_column && !columns.empty();

    GridResponse out;
    float scroll_x = 0;
    {
        ScrollArea scroll(ui, grid.body, grid_body_spec(id, total, row_count));

        scroll.scroll_to_row(scroll_to, row_count, kRowHeight);
        scroll_x = scroll.scroll().x;

        Ui& content = scroll.ui();
        Painter& p = content.painter();
        const Rect view = scroll.viewport_in_content();
        const Rect clip = content.clip();
        const Point origin = scroll.content_origin();
        const float row_width = std::max(total, clip.width);
        const RowRange rows = visible_rows(view.y, view.y + view.height, kRowHeight, row_count);
        const Color32 line = grid_line_color(theme);
        const float pin_left = clip.x;  // the visible left edge, where a pinned first column stays
        const std::optional<Point> pointer = content.kit().pointer();
        const std::optional<float> pointer_x = pointer ? std::optional<float>(pointer->x) : std::nullopt;

        GridCell cell;
        cell.text.reserve(kTextReserve);
        cell.secondary_text.reserve(kSecondaryReserve);
        const auto build = [&](std::size_t row, std::size_t column, const Rect& r, Color32 text_color) {
            reset_grid_cell(cell, row, column, theme);
            cell.text_color = text_color;
            if (cell_body) cell_body(cell);
            paint_grid_cell(content, p, r, cell, columns[column].right_aligned);
        };

        for (std::size_t i = rows.first; i < rows.end; ++i) {
            // Rows sit at whole multiples of the row height from the origin, computed in double so
            // that far rows of long tables keep their place.
            const float y0 = float(double(origin.y) + double(i) * kRowHeight), y1 = y0 + kRowHeight;
            const Rect row{origin.x, y0, row_width, kRowHeight};
            const Response r = content.interact(row, grid_row_id(id, i), Sense::Click, true);
            if (r.clicked) out.clicked = i;
            if (r.double_clicked)
                out.double_clicked =
                    std::pair{i, column_under_pointer(widths, origin.x, pin_left, pin, pointer_x)};

            std::optional<Color32> fill;
            if (selected == i)
                fill = grid_selection_color(theme);
            else if (r.hovered)
                fill = grid_hover_color(theme);
            if (fill) p.fill(row, *fill);

            if (y1 >= clip.y && y0 <= clip.y + clip.height) {
                float x = origin.x;
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    const float x1 = x + widths[c];
                    if (!(pin && c == 0) && x1 >= clip.x && x <= clip.x + clip.width)
                        build(i, c,
                              grid_cell_in_view(Rect{x, y0, widths[c], kRowHeight}, clip.x + clip.width),
                              theme.text);
                    x = x1;
                }
            }
            p.line(Point{origin.x, y1 - 0.5f}, Point{origin.x + row_width, y1 - 0.5f}, line);

            if (pin) {
                const Rect pinned{pin_left, y0, widths[0], kRowHeight};
                p.fill(pinned, fill.value_or(theme.fill_base));
                build(i, 0, pinned, selected == i ? theme.text : theme.text_faint);
                p.line(Point{pin_left, y1 - 0.5f}, Point{pin_left + widths[0], y1 - 0.5f}, line);
            }
        }

        // Column lines at every column's right edge over the built rows. Under a pinned first column
        // the lines of the columns scrolled beneath it are left out, as their cells are.
        const float top = float(double(origin.y) + double(rows.first) * kRowHeight);
        const float bottom = float(double(origin.y) + double(rows.end) * kRowHeight);
        const float pinned_right = pin ? pin_left + widths[0] : origin.x;
        float x = origin.x;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            x += widths[c];
            const float at = (pin && c == 0) ? pinned_right : x;
            if (pin && c > 0 && at <= pinned_right) continue;
            p.line(Point{at - 0.5f, top}, Point{at - 0.5f, bottom}, line);
        }
    }

    // The header is drawn after the body, so that it follows this frame's horizontal scroll.
    paint_grid_header(ui, grid.header, columns, widths, scroll_x, theme, pin);
    return out;
}

}  // namespace korvel::ui
