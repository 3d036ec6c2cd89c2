#include "ui/views/device/device_chart.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/texts/chart_numbers.hpp"
#include "model/workbench/rows.hpp"
#include "ui/kit/controls.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/inspector_panel.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/rich_grid.hpp"
#include "ui/kit/text_layout.hpp"

namespace korvel::ui {

namespace {

// The plot's own sizes.
constexpr TextStyleFont kChartAxisFont{Family::Monospace, 10.5f};
constexpr TextStyleFont kChartLegendName{Family::Proportional, 11};
constexpr TextStyleFont kChartLegendValue{Family::MonoMedium, 11.5f};
constexpr TextStyleFont kChartReadoutMono{Family::Monospace, 11};
constexpr TextStyleFont kChartRowName{Family::Proportional, 12.5f};
constexpr TextStyleFont kChartRowUnit{Family::Proportional, 11};
constexpr TextStyleFont kChartCaption{Family::InterSemibold, 11};

// Around the plot: left, right, top, bottom.
constexpr float kPlotMarginX = 12, kPlotMarginTop = 4, kPlotMarginBottom = 10;
// The plot area within the chart rectangle.
constexpr float kAreaLeft = 48, kAreaRight = 6, kAreaTop = 26, kAreaBottom = 18;

float chart_text_width(std::string_view text, TextStyleFont style) {
    return one_line(text, style, Color32{}).width;
}

// Paints one line of text with its left edge at x, vertically centred on `mid`.
void chart_text(Painter& p, std::string_view text, TextStyleFont style, Color32 colour, float x, float mid) {
    paint_galley_centred(p, one_line(text, style, colour), x, mid);
}

// The sample of a series at global position g, if it has one there.
std::optional<float> sample_at(std::span<const float> samples, std::size_t positions, std::size_t g) {
    const std::size_t offset = positions - samples.size();
    if (g < offset) return std::nullopt;
    return samples[g - offset];
}

void paint_legend(Painter& p, const ChartPlotInput& in, const Rect& chart) {
    const ThemeColors& t = current_theme();
    const float mid = chart.y + 8;
    float x = chart.x;
    const float right = chart.x + chart.width;
    for (std::size_t i = 0; i < in.series.size(); ++i) {
        const PlotSeries& s = in.series[i];
        const std::string value =
            s.samples.empty() ? std::string() : app::chart_value_text(s.samples.back(), in.decimals, std::string(s.unit));
        const float name_w = chart_text_width(s.name, kChartLegendName);
        const float value_w = value.empty() ? 0 : chart_text_width(value, kChartLegendValue);
        const float end = x + 16 + name_w + 6 + value_w;
        if (end > right) {
            const std::string more = fmt::format("+{}", in.series.size() - i);
            if (x + chart_text_width(more, kChartLegendName) <= right)
                chart_text(p, more, kChartLegendName, t.text_faint, x, mid);
            return;
        }
        p.fill(Rect{x, mid - 1, 10, 2}, s.colour, 2);
        chart_text(p, s.name, kChartLegendName, t.text_muted, x + 16, mid);
        if (!value.empty()) chart_text(p, value, kChartLegendValue, t.text, x + 16 + name_w + 6, mid);
        x = end + 14;
    }
}

// The card beside the pointer with the age of position `g` and each series' value there.
void paint_readout(Kit& kit, const ChartPlotInput& in, std::size_t positions, std::size_t g, Point pointer,
                   const Rect& chart, const Rect& area) {
    const ThemeColors& t = current_theme();
    const std::string header = app::chart_readout_header(double(positions - 1 - g) * in.seconds_per_sample);
    struct Row {
        const PlotSeries* s;
        std::string value;
    };
    std::vector<Row> rows;
    float content = std::max(124.0f, chart_text_width(header, kChartReadoutMono));
    for (const PlotSeries& s : in.series) {
        const auto v = sample_at(s.samples, positions, g);
        if (!v) continue;
        Row r{&s, app::chart_value_text(*v, in.decimals, std::string(s.unit))};
        content = std::max(content, chart_text_width(s.name, kChartLegendName) + 26 +
                                        chart_text_width(r.value, kChartReadoutMono));
        rows.push_back(std::move(r));
    }
    const Galley head = one_line(header, kChartReadoutMono, t.text_faint);
    const float width = content + 16;
    const float height = head.height + 6 + 3 + 16 * float(rows.size()) + 6;
    float left = pointer.x + 12;
    if (left + width > chart.x + chart.width) left = pointer.x - 12 - width;
    const Rect card{std::round(left), std::round(area.y + 4), width, height};
    Painter& p = kit.overlay();
    p.shadow(card, 6, t.shadow);
    p.fill(card, t.fill_card, 6);
    p.stroke(card, t.fill_popup, 6, 1);
    paint_galley(p, head, Point{card.x + 8, card.y + 6});
    float y = card.y + 6 + head.height + 3;
    for (const Row& r : rows) {
        const float mid = y + 8;
        p.fill(Rect{card.x + 8, mid - 1, 10, 2}, r.s->colour, 1);
        chart_text(p, r.s->name, kChartLegendName, t.text_muted, card.x + 24, mid);
        const Galley v = one_line(r.value, kChartReadoutMono, t.text);
        paint_galley_centred(p, v, card.x + card.width - 8 - v.width, mid);
        y += 16;
    }
}

}  // namespace

void show_chart_plot(Ui& ui, const ChartPlotInput& in) {
    const ThemeColors& t = ui.theme();
    const Rect avail = ui.available();
    const Rect inner{avail.x + kPlotMarginX, avail.y + kPlotMarginTop,
                     std::max(0.0f, avail.width - 2 * kPlotMarginX),
                     std::max(0.0f, avail.height - kPlotMarginTop - kPlotMarginBottom)};
    if (in.series.empty()) {
        const Galley g = one_line("Pick registers on the right.", text_style::note, t.text_faint);
        const Rect r = ui.allocate_rect(Size{avail.width, kPlotMarginTop + 40 + g.height + 40 + kPlotMarginBottom});
        paint_galley(ui.painter(), g, Point{inner.x, r.y + kPlotMarginTop + 40});
        return;
    }

    const float h = std::clamp(inner.height - 24, 80.0f, 230.0f);
    ui.allocate_rect(Size{avail.width, kPlotMarginTop + h + 20 + kPlotMarginBottom});
    const Rect chart{inner.x, inner.y, std::max(inner.width, 120.0f), h + 20};
    const Response hover = ui.interact(
        chart, ui.id(fmt::format("device-chart/{}/{}", in.connection, in.unit)), Sense::Hover, true, "chart");
    const Rect area{chart.x + kAreaLeft, chart.y + kAreaTop, chart.width - kAreaLeft - kAreaRight,
                    chart.height - kAreaTop - kAreaBottom};
    if (!ui.is_visible(chart)) return;
    Painter& p = ui.painter();

    std::size_t positions = 0;
    std::vector<std::span<const float>> all;
    for (const PlotSeries& s : in.series) {
        positions = std::max(positions, s.samples.size());
        all.push_back(s.samples);
    }
    const app::ChartAxis axis = app::chart_axis(app::chart_value_range(all));
    const std::vector<std::string> ticks = app::chart_tick_labels(axis);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const float y = app::chart_value_y(axis, axis.bottom + double(i) * axis.step, area.y, area.height);
        p.line(Point{area.x, y}, Point{area.x + area.width, y}, t.fill_subtle);
        const float w = chart_text_width(ticks[i], kChartAxisFont);
        chart_text(p, ticks[i], kChartAxisFont, t.text_faint, area.x - 8 - w, y);
    }

    for (const app::ChartTimeLabel& l : app::chart_time_labels(positions, in.seconds_per_sample)) {
        const Galley g = one_line(l.text, kChartAxisFont, t.text_faint);
        float x = area.x + float(l.position) * area.width / float(positions - 1);
        if (l.position + 1 == positions) x -= g.width;
        else if (l.position != 0) x -= g.width / 2;
        paint_galley(p, g, Point{std::round(x), chart.y + chart.height - 2 - g.height});
    }

    {
        ClipGuard clip(p, area);
        const float dx = area.width / float(std::max<std::size_t>(positions, 2) - 1);
        const std::size_t stride = app::chart_stride(positions, area.width);
        std::vector<Point> points;
        for (const PlotSeries& s : in.series) {
            if (s.samples.size() < 2) continue;
            const std::size_t offset = positions - s.samples.size();
            points.clear();
            // A sample that is not finite has no place on the axis: the line breaks there.
            for (std::size_t j : app::chart_line_samples(s.samples.size(), stride)) {
                if (!std::isfinite(s.samples[j])) {
                    p.polyline(points, s.colour, 1.75f);
                    points.clear();
                    continue;
                }
                points.push_back(Point{area.x + float(j + offset) * dx,
                                       app::chart_value_y(axis, s.samples[j], area.y, area.height)});
            }
            p.polyline(points, s.colour, 1.75f);
        }
    }

    if (in.setpoint && in.series.size() == 1) {
        const float y = app::chart_value_y(axis, *in.setpoint, area.y, area.height);
        if (y >= area.y && y <= area.y + area.height)
            p.dashed_line(Point{area.x, y}, Point{area.x + area.width, y}, scale_color(in.series[0].colour, 0.7f),
                          4, 3);
    }

    paint_legend(p, in, chart);

    const std::optional<Point> pointer = ui.kit().pointer();
    if (positions >= 2 && hover.hovered && pointer && pointer->x >= area.x && pointer->x <= area.x + area.width &&
        pointer->y >= area.y - 6 && pointer->y <= area.y + area.height + 6) {
        const std::size_t g = app::chart_hover_position(pointer->x, area.x, area.width, positions);
        const float x = area.x + float(g) * area.width / float(positions - 1);
        p.line(Point{x, area.y}, Point{x, area.y + area.height}, t.outline);
        for (const PlotSeries& s : in.series) {
            const auto v = sample_at(s.samples, positions, g);
            if (!v || !std::isfinite(*v)) continue;
            const Point c{x, app::chart_value_y(axis, *v, area.y, area.height)};
            p.fill_circle(c, 3.5f + 2, t.fill_base);
            p.fill_circle(c, 3.5f, s.colour);
        }
        paint_readout(ui.kit(), in, positions, g, *pointer, chart, area);
    }
}

std::optional<std::size_t> show_chart_inspector(Ui& ui, const app::ChartFrame& frame, const core::Map& map,
                                                std::span<const std::size_t> selection) {
    const ThemeColors& t = ui.theme();
    std::optional<std::size_t> clicked;
    ui.set_spacing(0, 0);
    ui.add_space(4);
    for (std::size_t index : frame.candidates) {
        const core::Register& reg = map.registers[index];
        const Response r = ui.allocate(Size{ui.available_width(), 26}, ui.id(std::uint64_t(index)), Sense::Click,
                                       true, reg.name);
        if (r.clicked) clicked = index;
        if (!r.visible) continue;
        Painter& p = ui.painter();
        if (r.hovered) p.fill(r.rect, t.fill_sunken);
        const float mid = r.rect.y + r.rect.height / 2;
        const bool ticked = std::find(selection.begin(), selection.end(), index) != selection.end();
        paint_checkbox_box(p, ticked, t, Point{r.rect.x + 18.5f, mid});
        chart_text(p, reg.name, kChartRowName, t.text, r.rect.x + 33, mid);
        if (!reg.unit.empty()) {
            const float w = chart_text_width(reg.unit, kChartRowUnit);
            chart_text(p, reg.unit, kChartRowUnit, t.text_faint, r.rect.x + r.rect.width - 12 - w, mid);
        }
    }
    ui.add_space(16);
    return clicked;
}

void chart_series_grid_row(const RichCell& cell, const app::ChartFrame& frame) {
    const ThemeColors& t = current_theme();
    if (cell.row >= frame.series.size()) return;
    const app::ChartSeries& s = frame.series[cell.row];
    switch (cell.column) {
        case 0:
            paint_rich_cell_icon_text(cell, icon::square, series_color(t, s.colour), s.name, t.text);
            break;
        case 1:
        case 2:
        case 3:
        case 4: {
            const double v = cell.column == 1   ? s.stats.now
                             : cell.column == 2 ? s.stats.min
                             : cell.column == 3 ? s.stats.avg
                                                : s.stats.max;
            std::string text;
            app::format_grouped_decimal(text, s.decimals, v);
            paint_rich_cell_text(cell, text, text_style::monospace, cell.column == 1 ? t.code_number : t.text);
            break;
        }
        default:
            paint_rich_cell_text(cell, s.unit, text_style::monospace, t.text_faint);
            break;
    }
}

void show_device_chart(Ui& ui, ViewContext& ctx, app::DeviceViewState& state, const engine::UnitStatus& unit,
                       const core::Map& map) {
    const ThemeColors& t = ui.theme();
    ui.set_spacing(0, 0);
    app::DeviceChartState& chart = state.chart;
    const app::ChartFrame frame =
        app::chart_frame(chart, map, unit, app::unit_revision(ctx.status.revision, unit));
    const std::string key = fmt::format("{}/{}", state.connection, state.unit);

    app::ChartInput in;
    bool copied = false;
    Ui region = ui.child(ui.available(), Flow::TopDown, 0xC4A27u);
    const Rect content = show_inspector(
        region, ui.id("device-series/" + key), "Series", frame.panel_subtitle, std::nullopt, copied,
        [&](Ui& body) { in.toggled = show_chart_inspector(body, frame, map, *chart.selection); });
    Ui view = ui.child(content, Flow::TopDown, 0xC4A28u, true);
    view.set_spacing(0, 0);

    // Caption row.
    {
        const Rect row = view.allocate_rect(Size{content.width, 30});
        const float mid = row.y + 15;
        const Galley title = one_line(frame.title, kChartCaption, t.text_muted, std::max(0.0f, row.width - 24));
        paint_galley_centred(view.painter(), title, row.x + 12, mid);
        const float sub_w = chart_text_width(frame.subtitle, text_style::small);
        if (row.width >= title.width + sub_w + 40)
            chart_text(view.painter(), frame.subtitle, text_style::small, t.text_faint,
                       row.x + row.width - 10 - sub_w, mid);
    }

    std::vector<PlotSeries> plotted;
    for (const app::ChartSeries& s : frame.series)
        plotted.push_back(PlotSeries{s.name, s.unit, series_color(t, s.colour), s.samples});
    show_chart_plot(view, ChartPlotInput{plotted, frame.shared_decimals, frame.seconds_per_sample, state.connection,
                                         state.unit, frame.setpoint});

    if (frame.units_note) {
        const float w = std::max(0.0f, content.width - 20);
        const Galley note = layout_text(text_job(*frame.units_note, text_style::note, t.link, w));
        const Rect r = view.allocate_rect(Size{content.width, note.height + 8});
        paint_galley(view.painter(), note, Point{r.x + 12, r.y + 4});
    }
    {
        const Rect rule = view.allocate_rect(Size{content.width, 1});
        view.painter().fill(rule, t.fill_popup);
    }

    static constexpr GridColumn kStatsColumns[] = {
        {"series", "", 180, false, true}, {"now", "", 96, true, false}, {"min", "", 96, true, false},
        {"avg", "", 96, true, false},     {"max", "", 96, true, false}, {"unit", "", 64, false, false},
    };
    show_rich_grid(view, view.id("device-chart-stats/" + key), kStatsColumns, frame.series.size(), std::nullopt,
                   std::nullopt, {}, [&](const RichCell& cell) { chart_series_grid_row(cell, frame); });

    if (app::chart_step(chart, in).redraw) ui.kit().discard_frame("chart changed its series");
}

}  // namespace korvel::ui
