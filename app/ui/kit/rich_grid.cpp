#include "ui/kit/rich_grid.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "ui/kit/scroll_area.hpp"

namespace korvel::ui {
namespace {

using namespace grid_metrics;

constexpr float kWholePixelSlack = 1e-3f;

WidgetId derive(WidgetId seed, std::uint64_t a, std::uint64_t b) {
    const std::uint64_t key[2] = {a, b};
    const ImGuiID id = ImHashData(key, sizeof key, seed);
    return id == 0 ? 1u : id;
}

WidgetId cell_id(WidgetId grid, std::size_t row, std::size_t column) {
    return derive(ImHashStr("cell", 0, grid), row, column);
}

// A grid over the whole available area of `ui`, which it allocates: the header band, the body below it,
// and the final column widths for the body with their sum.
struct GridArea {
    Rect header, body;
    std::vector<float> widths;
    float content_width = 0;
};

GridArea allocate_grid_area(Ui& ui, std::span<const GridColumn> columns, std::size_t row_count) {
    const Rect area = ui.available();
    GridArea g;
    g.header = Rect{area.x, area.y, area.width, std::min(kHeaderHeight, area.height)};
    g.body = Rect{area.x, g.header.y + g.header.height, area.width, area.height - g.header.height};
    g.widths = grid_column_widths(columns, grid_shown_width(g.body, row_count));
    g.content_width = std::accumulate(g.widths.begin(), g.widths.end(), 0.0f);
    ui.allocate_rect(Size{area.width, area.height});
    return g;
}

// The body's scroll area: both directions, its content as wide as the columns and as high as every row.
ScrollAreaSpec grid_body_spec(WidgetId grid, float content_width, std::size_t row_count) {
    ScrollAreaSpec spec;
    spec.id_salt = grid;
    spec.horizontal = true;
    spec.vertical = true;
    // In double, so that the height of long tables stays exact to the row.
    spec.content = Size{content_width, float(double(row_count) * kRowHeight)};
    return spec;
}

// Row i's top, from the content's top. In double, so that far rows of long tables keep their place.
float grid_row_top(float origin_y, std::size_t i) {
    return float(double(origin_y) + double(i) * kRowHeight);
}

// The header band, clipped to it: the header fill, the header cells starting at its left edge less
// `scroll_x` and following the widths, and the rule along its bottom. With `pin_first`, the first
// column's header stays at the left edge over a fill of its own.
void paint_grid_header(Ui& ui, const Rect& header, std::span<const GridColumn> columns,
                       std::span<const float> widths, float scroll_x, const ThemeColors& theme,
                       bool pin_first) {
    Painter& p = ui.painter();
    ClipGuard clip(p, header);
    p.fill(header, grid_header_color(theme));
    const bool pin = pin_first && !columns.empty();
    float x = header.x - scroll_x;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (!(pin && c == 0))
            paint_header_cell(ui, p, Rect{x, header.y, widths[c], kHeaderHeight}, columns[c], theme);
        x += widths[c];
    }
    if (pin) {
        p.fill(Rect{header.x, header.y, widths[0], header.height}, grid_header_color(theme));
        paint_header_cell(ui, p, Rect{header.x, header.y, widths[0], kHeaderHeight}, columns[0], theme);
    }
    const float rule = header.y + header.height - 0.5f;
    p.line(Point{header.x, rule}, Point{header.x + header.width, rule}, grid_header_rule_color(theme));
}

// A line at every column's right edge, the columns starting at `left`, from `top` to `bottom`. Under a
// pinned first column (at `pin_left`) the lines of the columns scrolled beneath it are left out, as
// their cells are.
void paint_grid_column_lines(Painter& painter, std::span<const float> widths, float left, float top,
                             float bottom, Color32 color, std::optional<float> pin_left) {
    const float pinned_right = pin_left && !widths.empty() ? *pin_left + widths[0] : left;
    float x = left;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        x += widths[c];
        const float at = (pin_left && c == 0) ? pinned_right : x;
        if (pin_left && c > 0 && at <= pinned_right) continue;
        painter.line(Point{at - 0.5f, top}, Point{at - 0.5f, bottom}, color);
    }
}

}  // namespace

WidgetId grid_row_id(WidgetId grid, std::size_t row) {
    return derive(ImHashStr("row", 0, grid), row, 0);
}

float grid_shown_width(const Rect& body, std::size_t row_count) {
    const bool bar = double(row_count) * kRowHeight > body.height;
    return body.width - (bar ? ImGui::GetStyle().ScrollbarSize : 0.0f);
}

float grid_least_width(std::span<const GridColumn> columns) {
    float total = ImGui::GetStyle().ScrollbarSize;
    for (const GridColumn& c : columns)
        if (std::isfinite(c.width)) total += std::max(c.width, 0.0f);
    return total;
}

float grid_column_least_width(const GridColumn& column) {
    const float w = std::isfinite(column.width) ? std::max(column.width, 0.0f) : 0.0f;
    if (!(column.min_width > 0) || !std::isfinite(column.min_width)) return w;
    return std::min(column.min_width, w);
}

std::vector<float> grid_column_widths(std::span<const GridColumn> columns, float available_width) {
    std::vector<float> widths;
    widths.reserve(columns.size());
    float base = 0;
    std::size_t growing = 0;
    for (const GridColumn& c : columns) {
        const float w = std::isfinite(c.width) ? std::max(c.width, 0.0f) : 0.0f;
        widths.push_back(w);
        base += w;
        growing += c.grows ? 1 : 0;
    }
    if (!std::isfinite(available_width)) return widths;
    if (available_width >= base) {
        if (growing == 0) return widths;
        const float spare = (available_width - base) / float(growing);
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].grows) widths[i] += spare;
        return widths;
    }

    // Too narrow: the columns give way step by step, the lowest rank first and, of one rank, the long
    // texts before the short ones; the columns of a step share what it gives in proportion to the room
    // each has above its least width. Whole pixels, so that the lines between columns stay sharp.
    std::vector<unsigned> steps;
    for (const GridColumn& c : columns) steps.push_back(2u * unsigned(c.rank) + (c.long_text ? 0u : 1u));
    std::vector<unsigned> order = steps;
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    float excess = base - available_width;
    for (const unsigned step : order) {
        float room = 0;
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (steps[i] == step) room += widths[i] - grid_column_least_width(columns[i]);
        if (!(room > 0)) continue;
        const float share = std::min(excess, room) / room;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (steps[i] != step) continue;
            const float least = grid_column_least_width(columns[i]);
            // A hair over the whole pixel, so that a width the arithmetic misses by a rounding error
            // does not lose a pixel.
            const float narrowed =
                std::max(least, std::floor(widths[i] - (widths[i] - least) * share + kWholePixelSlack));
            excess -= widths[i] - narrowed;
            widths[i] = narrowed;
        }
        if (excess <= 0) break;
    }
    return widths;
}

RowRange visible_rows(float top, float bottom, float row_height, std::size_t row_count) {
    if (!(row_height > 0) || row_count == 0 || !std::isfinite(top) || !std::isfinite(bottom)) return {};
    const auto clamp_row = [&](double v) { return std::size_t(std::clamp(v, 0.0, double(row_count))); };
    const std::size_t first = clamp_row(std::floor(double(top) / row_height));
    const std::size_t end = clamp_row(std::ceil(double(bottom) / row_height));
    return RowRange{first, std::max(first, end)};
}

void show_grid_body(Ui& ui, const ThemeColors& theme, const GridBodySpec& spec, const GridBodyHooks& hooks) {
    const std::span<const GridColumn> columns = spec.columns;
    const GridArea grid = allocate_grid_area(ui, columns, spec.row_count);
    const std::vector<float>& widths = grid.widths;
    const bool pin = spec.pin_first && !columns.empty();

    float scroll_x = 0;
    {
        ScrollArea scroll(ui, grid.body, grid_body_spec(spec.id, grid.content_width, spec.row_count));
        scroll.scroll_to_row(spec.scroll_to, spec.row_count, kRowHeight);
        scroll_x = scroll.scroll().x;

        Ui& content = scroll.ui();
        Painter& p = content.painter();
        const Rect view = scroll.viewport_in_content();
        const Rect clip = content.clip();
        const Point origin = scroll.content_origin();
        const float row_width = std::max(grid.content_width, view.width);
        const RowRange rows = visible_rows(view.y, view.y + view.height, kRowHeight, spec.row_count);
        const Color32 line = grid_line_color(theme);

        for (std::size_t i = rows.first; i < rows.end; ++i) {
            const float y0 = grid_row_top(origin.y, i), y1 = y0 + kRowHeight;
            const Rect rect{origin.x, y0, row_width, kRowHeight};
            const Response r = content.interact(rect, grid_row_id(spec.id, i), Sense::Click, true);
            if (spec.tint)
                if (const std::optional<Color32> c = spec.tint(i)) p.fill(rect, *c);
            std::optional<Color32> fill;
            if (spec.selected == i)
                fill = grid_selection_color(theme);
            else if (r.hovered)
                fill = grid_hover_color(theme);
            if (fill) p.fill(rect, *fill);

            const GridBodyRow row{content, widths, i, rect, r, fill};
            if (hooks.row) hooks.row(row);
            if (hooks.cell && y1 > clip.y && y0 < clip.y + clip.height) {
                float x = origin.x;
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    const float x1 = x + widths[c];
                    if (!(pin && c == 0) && x1 > clip.x && x < clip.x + clip.width)
                        hooks.cell(GridBodyCell{row, c, Rect{x, y0, widths[c], kRowHeight}});
                    x = x1;
                }
            }
            p.line(Point{origin.x, y1 - 0.5f}, Point{origin.x + row_width, y1 - 0.5f}, line);
            if (hooks.row_end) hooks.row_end(row);
        }

        // Over the built rows only: with none, the body stays empty.
        if (rows.first < rows.end)
            paint_grid_column_lines(p, widths, origin.x, grid_row_top(origin.y, rows.first),
                                    grid_row_top(origin.y, rows.end), line,
                                    pin ? std::optional<float>(clip.x) : std::nullopt);
    }

    // The header is drawn over the area after the body and follows its horizontal scroll.
    paint_grid_header(ui, grid.header, columns, widths, scroll_x, theme, pin);
}

RichGridResponse show_rich_grid(Ui& ui, WidgetId id, std::span<const GridColumn> columns,
                                std::size_t row_count, std::optional<std::size_t> selected,
                                std::optional<std::size_t> scroll_to, const RowTint& tint,
                                const RowBody& body) {
    RichGridResponse out;
    GridBodyHooks hooks;
    hooks.row = [&](const GridBodyRow& row) {
        ++out.rows_drawn;
        if (row.response.hovered) out.hovered = row.index;
        if (row.response.clicked) out.clicked = row.index;
        if (row.response.double_clicked) out.double_clicked = row.index;
        if (row.response.secondary_clicked) out.secondary_clicked = row.index;
    };
    if (body)
        hooks.cell = [&](const GridBodyCell& cell) {
            body(RichCell{cell.row.content, cell_id(id, cell.row.index, cell.column), cell.rect,
                          cell.row.index, cell.column, columns[cell.column].right_aligned,
                          cell.row.response.hovered && pointer_over_cell(cell.row.content, cell.rect)});
        };
    show_grid_body(ui, ui.theme(), GridBodySpec{id, columns, row_count, selected, scroll_to, tint, false},
                   hooks);
    return out;
}

}  // namespace korvel::ui
