/*
 * Computes what the device chart draws, from the picked series and their statistics to axis steps,
 * labels and pixel positions. chart_frame has to run before chart_step can do anything, because it
 * sets the default selection and a toggle without a selection is ignored. Samples are copied into
 * the state and copied again only when the revision or the selection changed. A series' place in
 * the selection ties it to its samples and its colour, even when an index before it is skipped.
 * The functions after chart_step keep no state: a ValueRange leads to a ChartAxis, which gives the
 * tick labels and heights.
 */
#include "model/views/device/chart_step.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvel/core/value.hpp"
#include "korvel/engine/shared.hpp"
#include "model/texts/chart_numbers.hpp"
#include "model/views/device/register_rows.hpp"

namespace korvel::app {

namespace {

constexpr double kChartNaN = std::numeric_limits<double>::quiet_NaN();

// The setpoint guide is offered for one room-temperature series against the map's setpoint.
std::optional<float> chart_setpoint(const core::Map& map, const engine::UnitStatus& unit,
                                    std::span<const ChartSeries> series) {
    if (series.size() != 1 || series[0].name != "temp_room") return std::nullopt;
    for (std::size_t i = 0; i < map.registers.size(); ++i) {
        const core::Register& reg = map.registers[i];
        if (reg.name != "setpoint") continue;
        const auto v = core::decode_register_number(reg, reading_words(unit, i));
        // The first register named setpoint decides: without a reading there is no guide, and no
        // later register is tried.
        if (!v) return std::nullopt;
        if (const auto* n = std::get_if<core::display_value::Float>(&*v)) return static_cast<float>(n->value);
        if (const auto* n = std::get_if<core::display_value::Int>(&*v)) return static_cast<float>(n->value);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::size_t> default_chart_selection(const core::Map& map, std::span<const std::size_t> candidates) {
    std::vector<std::size_t> out;
    if (candidates.empty()) return out;
    out.push_back(candidates[0]);
    // The candidates index the map unchecked, so they must lie within it, as those from
    // chart_candidates do.
    const std::string& unit = map.registers[candidates[0]].unit;
    // Takes up to three candidates that share the first one's unit, so the default never mixes
    // units. Units C, %, C, C, C select the first, third and fourth.
    for (std::size_t i = 1; i < candidates.size() && out.size() < 3; ++i) {
        if (map.registers[candidates[i]].unit == unit) out.push_back(candidates[i]);
    }
    return out;
}

void toggle_chart_selection(std::vector<std::size_t>& selection, std::size_t index) {
    const auto it = std::find(selection.begin(), selection.end(), index);
    if (it != selection.end()) {
        selection.erase(it);
    } else {
        // Added at the end, so the series already shown keep their colours; an erase moves the
        // later ones down by one.
        selection.push_back(index);
    }
}

void refresh_chart_samples(DeviceChartState& state, const engine::UnitStatus& unit, std::uint64_t revision) {
    // The conditional yields a copy, which the const reference keeps alive until the function
    // returns.
    const std::vector<std::size_t>& selection = state.selection ? *state.selection : std::vector<std::size_t>{};
    // A toggle changes the selection under an unchanged revision, so both are compared. New
    // samples under the same revision would not be picked up.
    if (state.cache_key && state.cache_key->revision == revision && state.cache_key->selection == selection)
        return;
    state.series_samples.resize(selection.size());
    for (std::size_t p = 0; p < selection.size(); ++p) {
        std::vector<float>& list = state.series_samples[p];
        if (selection[p] < unit.histories.size()) {
            const auto& h = unit.histories[selection[p]].samples;
            list.assign(h.begin(), h.end());
        } else {
            // An index without a history gets an empty list, which keeps the lists in step with
            // the selection.
            list.clear();
        }
    }
    state.cache_key = DeviceChartState::CacheKey{revision, selection};
}

SeriesStats series_stats(std::span<const float> samples) {
    if (samples.empty()) return {kChartNaN, kChartNaN, kChartNaN, kChartNaN};
    SeriesStats s{samples.back(), kChartNaN, 0, kChartNaN};
    double sum = 0;
    for (float f : samples) {
        const double v = f;
        // Added before the NaN test, so a NaN carries into the average while the least and
        // greatest values leave it out.
        sum += v;
        if (std::isnan(v)) continue;
        // NaN stands for no value yet: the first number sets both limits, and samples that are all
        // NaN leave them NaN.
        if (std::isnan(s.min) || v < s.min) s.min = v;
        if (std::isnan(s.max) || v > s.max) s.max = v;
    }
    s.avg = sum / static_cast<double>(samples.size());
    return s;
}

ChartFrame chart_frame(DeviceChartState& state, const core::Map& map, const engine::UnitStatus& unit,
                       std::uint64_t revision) {
    ChartFrame f;
    f.candidates = chart_candidates(map, unit);
    // Only a missing selection is filled in. One the user has emptied still exists and stays
    // empty.
    if (!state.selection) state.selection = default_chart_selection(map, f.candidates);
    // Has to follow the default selection, because series_samples[p] below needs one list per
    // selected index.
    refresh_chart_samples(state, unit, revision);

    const std::vector<std::size_t>& selection = *state.selection;
    std::size_t longest = 0;
    bool any = false;
    for (std::size_t p = 0; p < selection.size(); ++p) {
        const std::size_t index = selection[p];
        // An index the map no longer has names no register: skipped, and kept in the selection.
        if (index >= map.registers.size()) continue;
        const core::Register& reg = map.registers[index];
        ChartSeries s;
        s.index = index;
        s.colour = p;
        s.name = reg.name;
        s.unit = reg.unit;
        s.decimals = register_chart_decimals(reg);
        s.samples = state.series_samples[p];
        s.stats = series_stats(s.samples);
        // The first series sets the shared decimals and later ones can only raise them.
        f.shared_decimals = any ? std::max(f.shared_decimals, s.decimals) : s.decimals;
        any = true;
        longest = std::max(longest, s.samples.size());
        if (!f.title.empty()) f.title += ", ";
        f.title += reg.name;
        f.series.push_back(std::move(s));
    }
    if (f.title.empty()) f.title = "No series";

    // The interval counts milliseconds, and the floor of 1 keeps the time per sample above zero.
    // With 120 samples at 500 the subtitle covers 60 s.
    f.seconds_per_sample = static_cast<float>(std::max<std::uint32_t>(unit.interval, 1)) / 1000.0f;
    f.subtitle = fmt::format("last {} s \xC2\xB7 one point per poll",
                             round_half_away(static_cast<double>(longest) * f.seconds_per_sample));
    f.panel_subtitle = fmt::format("{} of {}", f.series.size(), f.candidates.size());

    std::vector<std::string> units;
    for (const ChartSeries& s : f.series) units.push_back(s.unit);
    // unique removes only neighbouring duplicates, so the units are sorted first. An empty unit
    // counts as a unit of its own.
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    if (units.size() >= 2)
        f.units_note = fmt::format(
            "Mixed units ({}) share one axis. Pick registers with one unit for a readable scale.",
            fmt::join(units, ", "));
    f.setpoint = chart_setpoint(map, unit, f.series);
    return f;
}

ChartStep chart_step(DeviceChartState& state, const ChartInput& in) {
    if (!in.toggled || !state.selection) return {};
    toggle_chart_selection(*state.selection, *in.toggled);
    return ChartStep{true};
}

namespace {

// The statistics table's header and rows.
constexpr float kChartTableHeader = 30, kChartTableRow = 24;
// The plot's block at its least: margins, the legend's row and 80 px of plot.
constexpr float kChartPlotLeast = 4 + 20 + 80 + 10;
// Rows the table keeps however short the room.
constexpr std::size_t kChartTableLeastRows = 2;

}  // namespace

ChartRoom chart_room(float height, std::size_t rows, float sideways_bar) {
    // Sizes that are negative or not finite count as 0, so no NaN reaches the comparisons below.
    const float h = std::isfinite(height) ? std::max(0.0f, height) : 0.0f;
    const float bar = std::isfinite(sideways_bar) ? std::max(0.0f, sideways_bar) : 0.0f;
    const auto table_of = [bar](std::size_t n) { return kChartTableHeader + kChartTableRow * float(n) + bar; };
    // An empty table still asks for the room of one row.
    const float want = table_of(std::max<std::size_t>(rows, 1));
    const float least = table_of(std::clamp<std::size_t>(rows, 1, kChartTableLeastRows));
    const float beside_plot = std::max(least, h - kChartPlotLeast);
    // Height 200 with five rows and no bar: the rows want 150, half the height is 100 and the
    // plot's least leaves 86, so the table gets 86 and the plot 114. At height 60 the table takes
    // it all and the plot gets 0.
    const float table = std::min({want, std::max(least, h / 2), beside_plot, h});
    return ChartRoom{h - table, table};
}

float chart_panel_most_width(float tab_width) {
    // The least width wins in a narrow tab, and also for a NaN width, because the comparison
    // inside max is then false.
    return std::max(chart_panel_least, std::round(tab_width - chart_least_beside));
}

ValueRange chart_value_range(std::span<const std::span<const float>> series) {
    // Starts inverted, so the first finite sample sets both ends and a lo still above hi means
    // there was none.
    ValueRange r{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (std::span<const float> s : series) {
        for (float f : s) {
            if (!std::isfinite(f)) continue;
            r.lo = std::min(r.lo, double(f));
            r.hi = std::max(r.hi, double(f));
        }
    }
    if (r.lo > r.hi) return ValueRange{0, 1};
    // A flat line at 5 gets the range 4 to 6, which gives chart_axis a span to divide.
    if (r.hi - r.lo < 1e-9) return ValueRange{r.lo - 1, r.hi + 1};
    return r;
}

ChartAxis chart_axis(ValueRange range) {
    ChartAxis a;
    // Aims at three intervals and rounds the step up to 1, 2, 2.5, 5 or 10 times a power of ten. A
    // range of 18 to 25 gives 2.33, hence a step of 2.5 and an axis from 17.5 to 25. An empty or
    // infinite span keeps the step ChartAxis starts with.
    const double raw = (range.hi - range.lo) / 3;
    if (raw > 0 && std::isfinite(raw)) {
        const double p = std::pow(10.0, std::floor(std::log10(raw)));
        const double m = raw / p;
        const double k = m <= 1 ? 1 : m <= 2 ? 2 : m <= 2.5 ? 2.5 : m <= 5 ? 5 : 10;
        a.step = p * k;
    }
    a.bottom = std::floor(range.lo / a.step) * a.step;
    a.top = std::ceil(range.hi / a.step) * a.step;
    // Rounded rather than cut off, since the quotient may lie just below a whole number.
    a.intervals = static_cast<int>(std::lround((a.top - a.bottom) / a.step));
    // As many decimals as the step needs for every gridline to read its own value (2.5 needs one).
    a.label_decimals = 0;
    for (double scaled = a.step; a.label_decimals < 6; scaled *= 10, ++a.label_decimals)
        if (std::abs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, std::abs(scaled))) break;
    return a;
}

std::vector<std::string> chart_tick_labels(const ChartAxis& axis) {
    std::vector<std::string> out;
    // One label more than intervals. Each value is computed from the bottom, so rounding errors do
    // not add up over the ticks.
    for (int i = 0; i <= axis.intervals; ++i) {
        std::string text;
        format_grouped_decimal(text, axis.label_decimals, axis.bottom + i * axis.step);
        out.push_back(std::move(text));
    }
    return out;
}

float chart_value_y(const ChartAxis& axis, double v, float top, float height) {
    // Must not be zero. Screen y grows downwards, so the axis top lands on `top` and its bottom on
    // top + height.
    const double span = axis.top - axis.bottom;
    return static_cast<float>(top + height * (1 - (v - axis.bottom) / span));
}

double round_half_away(double v) { return std::round(v); }

std::string chart_age_label(double age) {
    const double a = round_half_away(age);
    if (a == 0) return "now";
    // The rounded age decides: 59.4 still reads as 59 seconds, while 90 rounds to 2 minutes.
    if (a <= 59) return fmt::format("-{}s", a);
    return fmt::format("-{}m", round_half_away(a / 60));
}

std::string chart_readout_header(double age) {
    const double a = round_half_away(age);
    return a > 0 ? fmt::format("{}s ago", a) : "now";
}

std::vector<ChartTimeLabel> chart_time_labels(std::size_t positions, float seconds_per_sample) {
    if (positions < 2) return {};
    const std::size_t last = positions - 1;
    std::vector<ChartTimeLabel> out;
    // The oldest, middle and newest positions. With 61 positions a second apart the ages are 60,
    // 30 and 0.
    for (std::size_t g : {std::size_t{0}, last / 2, last})
        out.push_back({g, chart_age_label(static_cast<double>(last - g) * seconds_per_sample)});
    return out;
}

std::size_t chart_stride(std::size_t positions, float width) {
    const double w = std::max(double(width), 1.0);
    // Whole samples per pixel, at least 1: 1000 positions over 300 px give 3.
    return std::max<std::size_t>(static_cast<std::size_t>(std::floor(double(positions) / w)), 1);
}

std::vector<std::size_t> chart_line_samples(std::size_t length, std::size_t stride) {
    std::vector<std::size_t> out;
    if (length == 0) return out;
    // A stride of 0 would never end the loop.
    stride = std::max<std::size_t>(stride, 1);
    for (std::size_t j = 0; j < length; j += stride) out.push_back(j);
    // The newest sample is kept even when the stride misses it: length 10 with stride 4 gives 0,
    // 4, 8, 9.
    if (out.back() != length - 1) out.push_back(length - 1);
    return out;
}

std::size_t chart_hover_position(float x, float left, float width, std::size_t positions) {
    if (positions == 0) return 0;
    const double last = double(positions - 1);
    // With 101 positions over 200 px, 50 px from the left is position 25. The floor on the width
    // prevents a division by zero, and the clamp comes before the cast because a negative double
    // has no size_t value.
    const double i = std::round(double(x - left) / std::max(double(width), 1e-6) * last);
    return static_cast<std::size_t>(std::clamp(i, 0.0, last));
}

std::string chart_value_text(double value, std::uint16_t decimals, const std::string& unit) {
    std::string out;
    format_grouped_decimal(out, decimals, value);
    if (!unit.empty()) {
        out += ' ';
        out += unit;
    }
    return out;
}

}  // namespace korvel::app
