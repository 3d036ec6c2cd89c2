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

WidgetId derive(WidgetId seed, std::uint64_t a, std::uint64_t b) {
    const std::uint64_t key[2] = {a, b};
    const ImGuiID id = ImHashData(key, sizeof key, seed);
    return id == 0 ? 1u : id;
}

WidgetId cell_id(WidgetId grid, std::size_t row, std::size_t column) {
    return derive(ImHashStr("cell", 0, grid), row, column);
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

ScrollAreaSpec grid_body_spec(WidgetId grid, float content_width, std::size_t row_count) {
    ScrollAreaSpec spec;
    spec.id_salt = grid;
    spec.horizontal = true;
    spec.vertical = true;
    // In double, so that the height of long tables stays exact to the row.
    spec.content = Size{content_width, float(double(row_count) * kRowHeight)};
    return spec;
}

void paint_grid_column_lines(Painter& painter, std::span<const float> widths, float left, float top, float bottom,
                             Color32 color) {
    float x = left;
    for (float w : widths) {
        x += w;
        painter.line(Point{x - 0.5f, top}, Point{x - 0.5f, bottom}, color);
    }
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
    if (growing == 0 || !std::isfinite(available_width)) return widths;
    const float spare = std::max(available_width - base, 0.0f) / float(growing);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].grows) widths[i] += spare;
    return widths;
}

RowRange visible_rows(float top, float bottom, float row_height, std::size_t row_count) {
    if (!(row_height > 0) || row_count == 0 || !std::isfinite(top) || !std::isfinite(bottom)) return {};
    const auto clamp_row = [&](double v) { return std::size_t(std::clamp(v, 0.0, double(row_count))); };
    const std::size_t first = clamp_row(std::floor(double(top) / row_height));
    const std::size_t end = clamp_row(std::ceil(double(bottom) / row_height));
    return RowRange{first, std::max(first, end)};
}

RichGridResponse show_rich_grid(Ui& ui, WidgetId id, std::span<const GridColumn> columns,
                                std::size_t row_count, std::optional<std::size_t> selected,
                                std::optional<std::size_t> scroll_to, const RowTint& tint,
                                const RowBody& body) {
    const ThemeColors& theme = ui.theme();
    const GridArea grid = allocate_grid_area(ui, columns, row_count);
    const std::vector<float>& widths = grid.widths;
    const float total = grid.content_width;

    RichGridResponse out;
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
        const float row_width = std::max(total, view.width);
        const RowRange rows = visible_rows(view.y, view.y + view.height, kRowHeight, row_count);
        const Color32 line = grid_line_color(theme);

        for (std::size_t i = rows.first; i < rows.end; ++i) {
            const float y0 = origin.y + float(i) * kRowHeight, y1 = y0 + kRowHeight;
            const Rect row{origin.x, y0, row_width, kRowHeight};
            ++out.rows_drawn;
            const Response r = content.interact(row, grid_row_id(id, i), Sense::Click, true);
            if (r.hovered) out.hovered = i;
            if (r.clicked) out.clicked = i;
            if (r.double_clicked) out.double_clicked = i;
            if (r.secondary_clicked) out.secondary_clicked = i;

            if (tint)
                if (const std::optional<Color32> c = tint(i)) p.fill(row, *c);
            if (selected == i)
                p.fill(row, grid_selection_color(theme));
            else if (r.hovered)
                p.fill(row, grid_hover_color(theme));

            if (body && y1 > clip.y && y0 < clip.y + clip.height) {
                float x = origin.x;
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    const float x1 = x + widths[c];
                    if (x1 > clip.x && x < clip.x + clip.width)
                        body(RichCell{content, cell_id(id, i, c), Rect{x, y0, widths[c], kRowHeight}, i, c,
                                      columns[c].right_aligned});
                    x = x1;
                }
            }
            p.line(Point{origin.x, y1 - 0.5f}, Point{origin.x + row_width, y1 - 0.5f}, line);
        }

        paint_grid_column_lines(p, widths, origin.x, origin.y + float(rows.first) * kRowHeight,
                                origin.y + float(rows.end) * kRowHeight, line);
    }

    // The header is drawn over the area after the body and follows its horizontal scroll.
    paint_grid_header(ui, grid.header, columns, widths, scroll_x, theme, false);
    return out;
}

}  // namespace korvel::ui
