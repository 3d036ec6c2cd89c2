#include "ui/views/device/device_chart.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/texts/chart_numbers.hpp"
#include "model/workbench/rows.hpp"
#include "ui/kit/view_kit.hpp"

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
// The plot's height: what the view leaves less the spare, never under the least; with no series, the
// hint sits this far below the top and above the bottom.
constexpr float kPlotSpare = 24, kPlotMinHeight = 80, kEmptyHintGap = 40;
// The chart rectangle: the plot and the legend's row over it, never narrower than the least width.
constexpr float kLegendRoom = 20, kChartMinWidth = 120;
// The plot area within the chart rectangle.
constexpr float kAreaLeft = 48, kAreaRight = 6, kAreaTop = 26, kAreaBottom = 18;
// The axes: tick labels end this far left of the area; time labels end this far above the chart's bottom.
constexpr float kTickLabelGap = 8, kTimeLabelBottom = 2;
// The series' lines, the set point's dashes, and the dots at the hovered position with their ring.
constexpr float kSeriesLineWidth = 1.75f;
constexpr float kSetpointAlpha = 0.7f, kSetpointDash = 4, kSetpointGap = 3;
constexpr float kDotRadius = 3.5f, kDotRing = 2;
// The pointer reads the chart this far above and below the area.
constexpr float kHoverSlack = 6;

// A series' swatch: a short bar, before its name in the legend and in the readout.
constexpr float kSwatchWidth = 10, kSwatchHeight = 2, kLegendSwatchRadius = 2, kReadoutSwatchRadius = 1;
// The legend's row: its middle below the chart's top, the name after the swatch, the value after the
// name, the next entry after the value.
constexpr float kLegendMid = 8, kLegendNameX = 16, kLegendValueGap = 6, kLegendEntryGap = 14;

// The readout card beside the pointer: its offset from the pointer and from the area's top, its padding
// left and right, above the header and below the rows, the gap under the header, its rows, where a
// row's name starts, the least room for its content and the room between a name and its value.
constexpr float kReadoutOffset = 12, kReadoutTop = 4, kReadoutPadX = 8, kReadoutPadY = 6, kReadoutHeadGap = 3;
constexpr float kReadoutRow = 16, kReadoutNameX = 24, kReadoutMinContent = 124, kReadoutNameValueGap = 26;
constexpr float kReadoutRadius = 6, kReadoutBorder = 1;

// The series panel: the space above and below its rows, their height, the checkbox's centre and the
// name's start from the row's left edge, the unit's end from its right edge.
constexpr float kPanelTop = 4, kPanelBottom = 16, kPanelRow = 26, kPanelCheckX = 18.5f, kPanelNameX = 33;
constexpr float kPanelUnitRight = 12;

// The columns of the table of series under the plot, in the order of `kStatsColumns`.
enum StatsColumn : std::size_t { kSeriesColumn, kNowColumn, kMinColumn, kAvgColumn, kMaxColumn, kUnitColumn };
constexpr GridColumn kStatsColumns[] = {
    {"series", "", 180, false, true}, {"now", "", 96, true, false}, {"min", "", 96, true, false},
    {"avg", "", 96, true, false},     {"max", "", 96, true, false}, {"unit", "", 64, false, false},
};

// The height of the sideways scroll bar the statistics table shows when it is narrower than its
// columns.
float stats_sideways_bar(float width) {
    float columns = 0;
    for (const GridColumn& c : kStatsColumns) columns += c.width;
    // The least width is the columns' and the bar's.
    const float least = grid_least_width(kStatsColumns);
    return width < least ? least - columns : 0.0f;
}

// The caption row over the plot: its height, the title's start, the subtitle's end, and the least room
// between them for the subtitle to show.
constexpr float kCaptionRow = 30, kCaptionLeft = 12, kCaptionRight = 10, kCaptionGap = 40;
// The note of mixed units: inset as the caption, padded above and below.
constexpr float kUnitsNoteLeft = 12, kUnitsNoteRight = 8, kUnitsNotePadY = 4;
// The line between the plot and the table.
constexpr float kSeparatorHeight = 1;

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
    const float mid = chart.y + kLegendMid;
    float x = chart.x;
    const float right = chart.x + chart.width;
    for (std::size_t i = 0; i < in.series.size(); ++i) {
        const PlotSeries& s = in.series[i];
        const std::string value =
            s.samples.empty() ? std::string() : app::chart_value_text(s.samples.back(), in.decimals, std::string(s.unit));
        const float name_w = chart_text_width(s.name, kChartLegendName);
        const float value_w = value.empty() ? 0 : chart_text_width(value, kChartLegendValue);
        const float end = x + kLegendNameX + name_w + kLegendValueGap + value_w;
        if (end > right) {
            const std::string more = fmt::format("+{}", in.series.size() - i);
            if (x + chart_text_width(more, kChartLegendName) <= right)
                chart_text(p, more, kChartLegendName, t.text_faint, x, mid);
            return;
        }
        p.fill(Rect{x, mid - kSwatchHeight / 2, kSwatchWidth, kSwatchHeight}, s.colour, kLegendSwatchRadius);
        chart_text(p, s.name, kChartLegendName, t.text_muted, x + kLegendNameX, mid);
        if (!value.empty())
            chart_text(p, value, kChartLegendValue, t.text, x + kLegendNameX + name_w + kLegendValueGap, mid);
        x = end + kLegendEntryGap;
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
    float content = std::max(kReadoutMinContent, chart_text_width(header, kChartReadoutMono));
    for (const PlotSeries& s : in.series) {
        const auto v = sample_at(s.samples, positions, g);
        if (!v) continue;
        Row r{&s, app::chart_value_text(*v, in.decimals, std::string(s.unit))};
        content = std::max(content, chart_text_width(s.name, kChartLegendName) + kReadoutNameValueGap +
                                        chart_text_width(r.value, kChartReadoutMono));
        rows.push_back(std::move(r));
    }
    const Galley head = one_line(header, kChartReadoutMono, t.text_faint);
    const float width = content + 2 * kReadoutPadX;
    const float height =
        kReadoutPadY + head.height + kReadoutHeadGap + kReadoutRow * float(rows.size()) + kReadoutPadY;
    float left = pointer.x + kReadoutOffset;
    if (left + width > chart.x + chart.width) left = pointer.x - kReadoutOffset - width;
    const Rect card{std::round(left), std::round(area.y + kReadoutTop), width, height};
    Painter& p = kit.overlay();
    p.shadow(card, kReadoutRadius, t.shadow);
    p.fill(card, t.fill_card, kReadoutRadius);
    p.stroke(card, t.fill_popup, kReadoutRadius, kReadoutBorder);
    paint_galley(p, head, Point{card.x + kReadoutPadX, card.y + kReadoutPadY});
    float y = card.y + kReadoutPadY + head.height + kReadoutHeadGap;
    for (const Row& r : rows) {
        const float mid = y + kReadoutRow / 2;
        p.fill(Rect{card.x + kReadoutPadX, mid - kSwatchHeight / 2, kSwatchWidth, kSwatchHeight}, r.s->colour,
               kReadoutSwatchRadius);
        chart_text(p, r.s->name, kChartLegendName, t.text_muted, card.x + kReadoutNameX, mid);
        const Galley v = one_line(r.value, kChartReadoutMono, t.text);
        paint_galley_centred(p, v, card.x + card.width - kReadoutPadX - v.width, mid);
        y += kReadoutRow;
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
        const Rect r = ui.allocate_rect(
            Size{avail.width, kPlotMarginTop + kEmptyHintGap + g.height + kEmptyHintGap + kPlotMarginBottom});
        paint_galley(ui.painter(), g, Point{inner.x, r.y + kPlotMarginTop + kEmptyHintGap});
        return;
    }

    const float h = std::max(inner.height - kPlotSpare, kPlotMinHeight);
    ui.allocate_rect(Size{avail.width, kPlotMarginTop + h + kLegendRoom + kPlotMarginBottom});
    const Rect chart{inner.x, inner.y, std::max(inner.width, kChartMinWidth), h + kLegendRoom};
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
        chart_text(p, ticks[i], kChartAxisFont, t.text_faint, area.x - kTickLabelGap - w, y);
    }

    for (const app::ChartTimeLabel& l : app::chart_time_labels(positions, in.seconds_per_sample)) {
        const Galley g = one_line(l.text, kChartAxisFont, t.text_faint);
        float x = area.x + float(l.position) * area.width / float(positions - 1);
        if (l.position + 1 == positions) x -= g.width;
        else if (l.position != 0) x -= g.width / 2;
        paint_galley(p, g, Point{std::round(x), chart.y + chart.height - kTimeLabelBottom - g.height});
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
                    p.polyline(points, s.colour, kSeriesLineWidth);
                    points.clear();
                    continue;
                }
                points.push_back(Point{area.x + float(j + offset) * dx,
                                       app::chart_value_y(axis, s.samples[j], area.y, area.height)});
            }
            p.polyline(points, s.colour, kSeriesLineWidth);
        }
    }

    if (in.setpoint && in.series.size() == 1) {
        const float y = app::chart_value_y(axis, *in.setpoint, area.y, area.height);
        if (y >= area.y && y <= area.y + area.height)
            p.dashed_line(Point{area.x, y}, Point{area.x + area.width, y},
                          scale_color(in.series[0].colour, kSetpointAlpha), kSetpointDash, kSetpointGap);
    }

    paint_legend(p, in, chart);

    const std::optional<Point> pointer = ui.kit().pointer();
    if (positions >= 2 && hover.hovered && pointer && pointer->x >= area.x &&
        pointer->x <= area.x + area.width && pointer->y >= area.y - kHoverSlack &&
        pointer->y <= area.y + area.height + kHoverSlack) {
        set_cursor(Cursor::Crosshair);
        const std::size_t g = app::chart_hover_position(pointer->x, area.x, area.width, positions);
        const float x = area.x + float(g) * area.width / float(positions - 1);
        p.line(Point{x, area.y}, Point{x, area.y + area.height}, t.outline);
        for (const PlotSeries& s : in.series) {
            const auto v = sample_at(s.samples, positions, g);
            if (!v || !std::isfinite(*v)) continue;
            const Point c{x, app::chart_value_y(axis, *v, area.y, area.height)};
            p.fill_circle(c, kDotRadius + kDotRing, t.fill_base);
            p.fill_circle(c, kDotRadius, s.colour);
        }
        paint_readout(ui.kit(), in, positions, g, *pointer, chart, area);
    }
}

std::optional<std::size_t> show_chart_inspector(Ui& ui, const app::ChartFrame& frame, const core::Map& map,
                                                std::span<const std::size_t> selection) {
    const ThemeColors& t = ui.theme();
    std::optional<std::size_t> clicked;
    ui.set_spacing(0, 0);
    ui.add_space(kPanelTop);
    for (std::size_t index : frame.candidates) {
        const core::Register& reg = map.registers[index];
        const Response r = ui.allocate(Size{ui.available_width(), kPanelRow}, ui.id(std::uint64_t(index)),
                                       Sense::Click, true, reg.name);
        if (r.clicked) clicked = index;
        if (!r.visible) continue;
        Painter& p = ui.painter();
        if (r.hovered) p.fill(r.rect, t.fill_sunken);
        const float mid = r.rect.y + r.rect.height / 2;
        const bool ticked = std::find(selection.begin(), selection.end(), index) != selection.end();
        paint_checkbox_box(p, ticked, t, Point{r.rect.x + kPanelCheckX, mid});
        chart_text(p, reg.name, kChartRowName, t.text, r.rect.x + kPanelNameX, mid);
        if (!reg.unit.empty()) {
            const float w = chart_text_width(reg.unit, kChartRowUnit);
            chart_text(p, reg.unit, kChartRowUnit, t.text_faint,
                       r.rect.x + r.rect.width - kPanelUnitRight - w, mid);
        }
    }
    ui.add_space(kPanelBottom);
    return clicked;
}

void chart_series_grid_row(const RichCell& cell, const app::ChartFrame& frame) {
    const ThemeColors& t = current_theme();
    if (cell.row >= frame.series.size()) return;
    const app::ChartSeries& s = frame.series[cell.row];
    switch (cell.column) {
        case kSeriesColumn:
            paint_rich_cell_icon_text(cell, icon::square, series_color(t, s.colour), s.name, t.text);
            break;
        case kNowColumn:
        case kMinColumn:
        case kAvgColumn:
        case kMaxColumn: {
            const double v = cell.column == kNowColumn   ? s.stats.now
                             : cell.column == kMinColumn ? s.stats.min
                             : cell.column == kAvgColumn ? s.stats.avg
                                                         : s.stats.max;
            std::string text;
            app::format_grouped_decimal(text, s.decimals, v);
            paint_rich_cell_text(cell, text, text_style::monospace,
                                 cell.column == kNowColumn ? t.code_number : t.text);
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
        [&](Ui& body) { in.toggled = show_chart_inspector(body, frame, map, *chart.selection); },
        [](Ui& footer) { inspector_note(footer, "Recording saves every series to CSV"); },
        app::chart_least_view, app::chart_panel_most_width(region.available().width));
    Ui view = ui.child(content, Flow::TopDown, 0xC4A28u, true);
    view.set_spacing(0, 0);

    // The plot and the table share what the caption and the units note leave.
    std::optional<Galley> note;
    if (frame.units_note)
        note = layout_text(text_job(*frame.units_note, text_style::note, t.link,
                                    std::max(0.0f, content.width - kUnitsNoteLeft - kUnitsNoteRight)));
    const float note_height = note ? note->height + 2 * kUnitsNotePadY : 0.0f;
    const app::ChartRoom room =
        app::chart_room(content.height - kCaptionRow - note_height - kSeparatorHeight, frame.series.size(),
                        stats_sideways_bar(content.width));

    // Caption row.
    {
        const Rect row = view.allocate_rect(Size{content.width, kCaptionRow});
        const float mid = row.y + kCaptionRow / 2;
        const Galley title =
            one_line(frame.title, kChartCaption, t.text_muted, std::max(0.0f, row.width - 2 * kCaptionLeft));
        paint_galley_centred(view.painter(), title, row.x + kCaptionLeft, mid);
        const float sub_w = chart_text_width(frame.subtitle, text_style::small);
        if (row.width >= title.width + sub_w + kCaptionGap)
            chart_text(view.painter(), frame.subtitle, text_style::small, t.text_faint,
                       row.x + row.width - kCaptionRight - sub_w, mid);
    }

    std::vector<PlotSeries> plotted;
    for (const app::ChartSeries& s : frame.series)
        plotted.push_back(PlotSeries{s.name, s.unit, series_color(t, s.colour), s.samples});
    {
        const Rect block = view.allocate_rect(Size{content.width, room.plot});
        Ui plot = view.child(block, Flow::TopDown, 0xC4A29u);
        show_chart_plot(plot, ChartPlotInput{plotted, frame.shared_decimals, frame.seconds_per_sample,
                                             state.connection, state.unit, frame.setpoint});
    }

    if (note) {
        const Rect r = view.allocate_rect(Size{content.width, note_height});
        paint_galley(view.painter(), *note, Point{r.x + kUnitsNoteLeft, r.y + kUnitsNotePadY});
    }
    section_rule(view);

    show_rich_grid(view, view.id("device-chart-stats/" + key), kStatsColumns, frame.series.size(), std::nullopt,
                   std::nullopt, {}, [&](const RichCell& cell) { chart_series_grid_row(cell, frame); });

    if (app::chart_step(chart, in).redraw) ui.kit().discard_frame("chart changed its series");
}

}  // namespace korvel::ui
