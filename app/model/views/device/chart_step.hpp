#pragma once
// The Chart sub-tab's model: which registers are plotted (the default pick, ticks in the Series panel),
// the copies of their engine histories, their statistics, and the numbers and texts the plot is drawn
// from (value axis, time labels, thinning, the hovered position and its read-out). Before drawing,
// `chart_frame` brings the tab in step and derives the frame; `chart_step` takes what the user did. No
// drawing here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvel/core/map.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::engine {
struct UnitStatus;
}  // namespace korvel::engine

namespace korvel::app {

// ---- Selection and samples ----

// The first candidate, then the following candidates whose unit reads the same, three at most; empty
// without candidates.
std::vector<std::size_t> default_chart_selection(const core::Map& map, std::span<const std::size_t> candidates);
// Removes `index` when it is selected, else appends it.
void toggle_chart_selection(std::vector<std::size_t>& selection, std::size_t index);
// Copies the histories of the selected registers when the revision or the selection moved since the
// last copy; a register beyond the histories gets an empty list.
void refresh_chart_samples(DeviceChartState& state, const engine::UnitStatus& unit, std::uint64_t revision);

// now = the last sample; min and max over the samples that are not NaN; avg over all (a NaN makes it
// NaN). All NaN without samples.
struct SeriesStats {
    double now, min, avg, max;
};
SeriesStats series_stats(std::span<const float> samples);

// ---- The frame ----

// One plotted register, in selection order.
struct ChartSeries {
    std::size_t index = 0;      // in the map
    std::size_t colour = 0;     // the series colour: its position in the selection
    std::string name, unit;
    std::uint8_t decimals = 0;  // the register's own
    std::span<const float> samples;
    SeriesStats stats{};
};

struct ChartFrame {
    std::vector<std::size_t> candidates;
    std::vector<ChartSeries> series;  // the selected registers that lie in the map
    std::uint8_t shared_decimals = 1;
    float seconds_per_sample = 1;
    std::string title;                     // "No series" when nothing is plotted
    std::string subtitle;                  // "last {} s · one point per poll"
    std::string panel_subtitle;            // "{} of {}"
    std::optional<std::string> units_note; // with two or more distinct units
    std::optional<float> setpoint;         // the guide's value
};

// Sets the default selection the first time, refreshes the samples and derives the frame. The frame's
// sample spans point into `state`.
ChartFrame chart_frame(DeviceChartState& state, const core::Map& map, const engine::UnitStatus& unit,
                       std::uint64_t revision);

// What the user did in one frame: the register whose row of the Series panel was clicked.
struct ChartInput {
    std::optional<std::size_t> toggled;
};
struct ChartStep {
    // The step changed what the frame drew: it is better not shown, and the next one drawn at once.
    bool redraw = false;
};
// A clicked row ticks its register or takes its tick away.
ChartStep chart_step(DeviceChartState& state, const ChartInput& input);

// ---- The tab's room ----

// The heights of the plot's block and of the statistics table in `height` px under the caption and the
// units note. The table has its header, every row and its sideways scroll bar (`sideways_bar` px, 0
// without one) while the plot keeps its least height, but no more than half the room once the plot
// would go below that; the plot grows with what is left.
struct ChartRoom {
    float plot = 0;
    float table = 0;
    bool operator==(const ChartRoom&) const = default;
};
ChartRoom chart_room(float height, std::size_t rows, float sideways_bar = 0);

// The Series panel beside the chart gives way so that the chart keeps `chart_least_beside` px of a tab
// `tab_width` wide, down to `chart_panel_least` px; a tab narrower than both puts it under the chart.
inline constexpr float chart_least_beside = 700;
inline constexpr float chart_least_view = 640;
inline constexpr float chart_panel_least = 240;
float chart_panel_most_width(float tab_width);

// ---- The plot's numbers ----

// The smallest and largest finite samples; 0 … 1 without any; a span under 1e-9 widened by 1 each way.
struct ValueRange {
    double lo = 0, hi = 1;
};
ValueRange chart_value_range(std::span<const std::span<const float>> series);

// The value axis: gridlines at multiples of a 1-2-2.5-5-10 step, about three intervals over the range.
struct ChartAxis {
    double step = 1, bottom = 0, top = 1;
    int intervals = 1;
    std::uint16_t label_decimals = 0;
};
ChartAxis chart_axis(ValueRange range);
// The labels of the gridlines, bottom first.
std::vector<std::string> chart_tick_labels(const ChartAxis& axis);
// y of `v` in an area from `top`, `height` px high.
float chart_value_y(const ChartAxis& axis, double v, float top, float height);

// Halves away from zero.
double round_half_away(double v);
// A time-axis label for a sample `age` seconds old: "now", "-{}s" up to 59 s, else "-{}m".
std::string chart_age_label(double age);
// The read-out's header: "{}s ago", or "now" at 0.
std::string chart_readout_header(double age);

// The time labels: the oldest position, the middle one and the newest, when there are two positions or
// more.
struct ChartTimeLabel {
    std::size_t position = 0;
    std::string text;
};
std::vector<ChartTimeLabel> chart_time_labels(std::size_t positions, float seconds_per_sample);

// Every `stride`-th sample of a series and always its last one, for an area `width` px wide.
std::size_t chart_stride(std::size_t positions, float width);
std::vector<std::size_t> chart_line_samples(std::size_t length, std::size_t stride);

// The position nearest to `x` in an area from `left`, `width` px wide, with `positions` positions.
std::size_t chart_hover_position(float x, float left, float width, std::size_t positions);

// A value in the legend and the read-out: grouped with `decimals`, then a blank and the unit.
std::string chart_value_text(double value, std::uint16_t decimals, const std::string& unit);

}  // namespace korvel::app
