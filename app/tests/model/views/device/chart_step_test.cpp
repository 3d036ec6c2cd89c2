/*
 * Turns register histories into what a chart draws: axis range and ticks, time labels, thinned
 * line samples, hover position, statistics and the split of the room between plot and table. These
 * parts are plain functions of their arguments. The stateful part is the frame, which picks a
 * default selection the first time and keeps copies of the selected histories in the tab's state.
 * It copies them again when the revision or the selection changes. A click on a row changes that
 * selection through the step, which needs a frame to have run before it.
 */
#include "model/views/device/chart_step.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "korvel/engine/shared.hpp"

namespace korvel::app {
namespace {

using core::DataType;
using core::DataTypeKind;
using core::Register;
using core::RegisterKind;

const float kChartTestNaN = std::numeric_limits<float>::quiet_NaN();
const float kChartTestInf = std::numeric_limits<float>::infinity();

// A one-word holding register. The tests vary just the name and the unit, as these decide the
// titles, the default selection and the note on mixed units.
Register chart_reg(std::string name, std::string unit) {
    Register r;
    r.kind = RegisterKind::Holding;
    r.type = DataType::of(DataTypeKind::Uint16);
    r.name = std::move(name);
    r.unit = std::move(unit);
    return r;
}

engine::History history(std::vector<float> v) {
    engine::History h;
    // Set before the first push, and enough for the longest list used here, 300 samples.
    h.capacity = 300;
    for (float f : v) h.push(f);
    return h;
}

// A unit whose every register has the same samples.
engine::UnitStatus chart_unit(const core::Map& map, std::vector<float> samples) {
    engine::UnitStatus u;
    // One history per register in map order, because the chart finds a register's samples by its
    // index.
    u.histories.assign(map.registers.size(), history(samples));
    u.values.resize(map.registers.size());
    // In milliseconds: 300 samples at 1000 ms make the "last 300 s" of the subtitle.
    u.interval = 1000;
    return u;
}

TEST(ChartStep, RangesAndTicks) {
    struct Case {
        std::vector<float> samples;
        double bottom, top, step;
        std::vector<std::string> labels;
    };
    // The ends are rounded outwards to whole steps: -7 to 2 with a step of 5 gives -10 to 5. A
    // flat line is widened by 1 on both sides, so 20 gives 19 to 21, and without a finite sample
    // the range is 0 to 1. The labels take their decimals from the step: 0.25 needs two, 25 none.
    const std::vector<Case> cases = {
        {{20, 20, 20}, 19, 21, 1, {"19", "20", "21"}},
        {{0, 400, 1000}, 0, 1000, 500, {"0", "500", "1,000"}},
        {{0.12f, 0.3f, 0.48f}, 0, 0.6, 0.2, {"0.0", "0.2", "0.4", "0.6"}},
        {{kChartTestNaN, kChartTestNaN}, 0, 1, 0.5, {"0.0", "0.5", "1.0"}},
        {{}, 0, 1, 0.5, {"0.0", "0.5", "1.0"}},
        // Infinities stay out of the range.
        {{kChartTestInf, 10, 40, -kChartTestInf}, 10, 40, 10, {"10", "20", "30", "40"}},
        {{-7, 2}, -10, 5, 5, {"-10", "-5", "0", "5"}},
        {{0.001f, 0.0045f}, 0, 0.006, 0.002, {"0.000", "0.002", "0.004", "0.006"}},
        // A step of 2.5 at any scale: each line reads its own value.
        {{-25, -18}, -25, -17.5, 2.5, {"-25.0", "-22.5", "-20.0", "-17.5"}},
        {{0, 0.7f}, 0, 0.75, 0.25, {"0.00", "0.25", "0.50", "0.75"}},
        {{0, 70}, 0, 75, 25, {"0", "25", "50", "75"}},
    };
    for (const Case& c : cases) {
        // The range takes a list of series, so the one series is named here and passed as a list
        // of one.
        const std::span<const float> s(c.samples);
        const ChartAxis axis = chart_axis(chart_value_range(std::span(&s, 1)));
        EXPECT_NEAR(axis.bottom, c.bottom, 1e-9) << c.labels.front();
        EXPECT_NEAR(axis.top, c.top, 1e-9) << c.labels.front();
        EXPECT_NEAR(axis.step, c.step, 1e-12) << c.labels.front();
        EXPECT_EQ(chart_tick_labels(axis), c.labels);
    }
    // The range spans every series.
    const std::vector<float> a{1, 2}, b{5, 9};
    const std::span<const float> both[] = {a, b};
    const ValueRange r = chart_value_range(both);
    EXPECT_EQ(r.lo, 1);
    EXPECT_EQ(r.hi, 9);
    // The bottom gridline maps to the area's bottom, the top one to its top.
    const ChartAxis axis = chart_axis(ValueRange{0, 1000});
    // Screen y grows downwards: the area starts at 10 and is 200 high, so the value 0 lands at 10
    // + 200 = 210.
    EXPECT_FLOAT_EQ(chart_value_y(axis, 0, 10, 200), 210);
    EXPECT_FLOAT_EQ(chart_value_y(axis, 1000, 10, 200), 10);
}

TEST(ChartStep, TimeLabelsAndReadoutAges) {
    struct Case {
        std::size_t positions;
        float sps;
        std::vector<std::string> labels;
    };
    // The labels stand at the oldest, middle and newest position. Of 300 samples one second apart
    // the oldest is 299 s old, rounded to 5 minutes, and the middle one 150 s, which is 2.5
    // minutes and rounds up to 3. With fewer than two positions there is no span to label.
    const std::vector<Case> cases = {
        {300, 1, {"-5m", "-3m", "now"}},
        {300, 0.25f, {"-1m", "-38s", "now"}},
        {2, 1, {"-1s", "-1s", "now"}},
        {61, 1, {"-1m", "-30s", "now"}},
        {1, 1, {}},
        {0, 1, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const ChartTimeLabel& l : chart_time_labels(c.positions, c.sps)) got.push_back(l.text);
        EXPECT_EQ(got, c.labels) << c.positions << " at " << c.sps;
    }
    // The middle is (300 - 1) / 2, rounded down.
    EXPECT_EQ(chart_time_labels(300, 1)[1].position, 149u);
    EXPECT_EQ(chart_age_label(59.4), "-59s");
    // The age is rounded to seconds before the unit is chosen, so 59.5 becomes 60 s and reads as
    // one minute rather than "-60s".
    EXPECT_EQ(chart_age_label(59.5), "-1m");
    EXPECT_EQ(chart_age_label(0.4), "now");
    EXPECT_EQ(chart_readout_header(0), "now");
    EXPECT_EQ(chart_readout_header(0.49), "now");
    EXPECT_EQ(chart_readout_header(12.5), "13s ago");
    // The readout stays in seconds at any age shown here, while the axis labels change to minutes.
    EXPECT_EQ(chart_readout_header(299), "299s ago");
}

TEST(ChartStep, ThinningAndHoverPosition) {
    // 300 samples over 150 px: every second one and the last.
    EXPECT_EQ(chart_stride(300, 150), 2u);
    const auto picked = chart_line_samples(300, 2);
    // Every second index from 0 to 298 makes 150, and the newest sample, 299, is added so that the
    // line reaches the right edge.
    ASSERT_EQ(picked.size(), 151u);
    EXPECT_EQ(picked[1], 2u);
    EXPECT_EQ(picked[149], 298u);
    EXPECT_EQ(picked.back(), 299u);
    EXPECT_EQ(chart_stride(300, 1000), 1u);
    // A width of 0 gives a stride as long as the list instead of a division by zero.
    EXPECT_EQ(chart_stride(300, 0), 300u);
    // Index 3 is both on the stride and the last one; it is listed once.
    EXPECT_EQ(chart_line_samples(4, 3), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(chart_line_samples(0, 1), std::vector<std::size_t>{});

    EXPECT_EQ(chart_hover_position(100, 100, 299, 300), 0u);
    EXPECT_EQ(chart_hover_position(399, 100, 299, 300), 299u);
    // 299 px for 300 positions puts them one pixel apart, so x = 250 is 150 px from the left edge
    // at 100 and gives position 150.
    EXPECT_EQ(chart_hover_position(250, 100, 299, 300), 150u);
    EXPECT_EQ(chart_hover_position(50, 100, 299, 300), 0u);    // left of the area
    EXPECT_EQ(chart_hover_position(900, 100, 299, 300), 299u);  // right of it
}

TEST(ChartStep, RoomOfThePlotAndTheTable) {
    struct Case {
        const char* what;
        float height;
        std::size_t rows;
        ChartRoom room;
        float bar = 0;
    };
    // A row takes 24 and the header 30, so three rows need 30 + 3 * 24 = 102 and 760 leaves 658
    // for the plot. Under both, the plot keeps 114 of 200. At 100 the table's header and two rows,
    // 78, come first and the plot gets 22. Twenty rows would need 510 and are held to half of 600.
    const Case cases[] = {
        // The table takes its header and rows, the plot the rest, however tall.
        {"a tall tab", 760, 3, {658, 102}},
        {"a short tab", 320, 3, {218, 102}},
        {"no series: the header and one row", 400, 0, {346, 54}},
        // Short of room: the plot keeps its least block, the table what is left, at least two rows.
        {"under both", 200, 3, {114, 86}},
        {"far under both", 100, 3, {22, 78}},
        {"one row, far under", 40, 1, {0, 40}},
        // Many rows scroll in half the room.
        {"twenty rows", 600, 20, {300, 300}},
        {"nothing", 0, 3, {0, 0}},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 3, {0, 0}},
        // A table narrower than its columns keeps room for its sideways scroll bar.
        {"a sideways bar", 320, 3, {208, 112}, 10},
        {"a sideways bar, short", 200, 3, {112, 88}, 10},
    };
    for (const Case& c : cases) EXPECT_EQ(chart_room(c.height, c.rows, c.bar), c.room) << c.what;
}

TEST(ChartStep, SeriesPanelGivesWayInANarrowTab) {
    // The chart keeps 700 and the panel may have the rest, 1100 - 700 = 400, but its limit does
    // not fall below 240.
    EXPECT_EQ(chart_panel_most_width(1400), 700);  // the stored width decides
    EXPECT_EQ(chart_panel_most_width(1100), 400);
    EXPECT_EQ(chart_panel_most_width(940), 240);
    EXPECT_EQ(chart_panel_most_width(620), 240);  // under the chart then: 620 - 240 < 640
    EXPECT_LT(620 - chart_panel_most_width(620), chart_least_view);
    EXPECT_GE(940 - chart_panel_most_width(940), chart_least_view);
}

TEST(ChartStep, StatisticsAndValueTexts) {
    const SeriesStats s = series_stats(std::vector<float>{4, kChartTestNaN, 1, 7});
    EXPECT_EQ(s.now, 7);
    EXPECT_EQ(s.min, 1);
    EXPECT_EQ(s.max, 7);
    // The smallest and largest skip a sample that is not a number, while the average takes it in
    // and becomes not a number itself.
    EXPECT_TRUE(std::isnan(s.avg));
    const SeriesStats inf = series_stats(std::vector<float>{2, kChartTestInf});
    EXPECT_EQ(inf.max, kChartTestInf);
    EXPECT_EQ(inf.avg, kChartTestInf);
    const SeriesStats plain = series_stats(std::vector<float>{1, 2, 6});
    EXPECT_EQ(plain.avg, 3);
    const SeriesStats none = series_stats({});
    // An empty series has no zero to show: its statistics are not a number, which the value text
    // turns into a dash.
    EXPECT_TRUE(std::isnan(none.now) && std::isnan(none.min) && std::isnan(none.avg) && std::isnan(none.max));

    // The literal is split before the C because C is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(chart_value_text(1234.56, 1, "\xC2\xB0""C"), "1,234.6 \xC2\xB0""C");
    EXPECT_EQ(chart_value_text(3, 0, ""), "3");
    EXPECT_EQ(chart_value_text(std::nan(""), 2, "bar"), "\u2014 bar");
}

TEST(ChartStep, DefaultSelectionAndToggles) {
    core::Map map;
    map.registers = {chart_reg("A", "\xC2\xB0""C"), chart_reg("B", "bar"), chart_reg("C", "\xC2\xB0""C"),
                     chart_reg("D", "\xC2\xB0""C"), chart_reg("E", "\xC2\xB0""C")};
    const std::vector<std::size_t> all{0, 1, 2, 3, 4};
    // The first candidate sets the unit, and at most three registers with that unit are taken: E
    // matches too but would be the fourth.
    EXPECT_EQ(default_chart_selection(map, all), (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(default_chart_selection(map, std::vector<std::size_t>{1, 4}), (std::vector<std::size_t>{1}));
    EXPECT_EQ(default_chart_selection(map, {}), std::vector<std::size_t>{});

    std::vector<std::size_t> sel{0, 2, 3};
    toggle_chart_selection(sel, 2);
    EXPECT_EQ(sel, (std::vector<std::size_t>{0, 3}));
    toggle_chart_selection(sel, 1);
    // A newly ticked register goes to the end and the list is not sorted, because a register's
    // place in it decides its colour.
    EXPECT_EQ(sel, (std::vector<std::size_t>{0, 3, 1}));
}

TEST(ChartStep, AClickedRowTogglesItsRegisterAndRedraws) {
    core::Map map;
    map.registers = {chart_reg("A", "V"), chart_reg("B", "V")};
    const engine::UnitStatus unit = chart_unit(map, {1, 2});
    DeviceChartState state;
    // The selection has no value before the first frame, so there is no list to change.
    EXPECT_FALSE(chart_step(state, {.toggled = 0}).redraw);  // before the first frame: nothing to tick
    chart_frame(state, map, unit, 1);
    EXPECT_EQ(*state.selection, (std::vector<std::size_t>{0, 1}));
    EXPECT_FALSE(chart_step(state, {}).redraw);
    EXPECT_TRUE(chart_step(state, {.toggled = 0}).redraw);
    EXPECT_EQ(*state.selection, std::vector<std::size_t>{1});
    EXPECT_TRUE(chart_step(state, {.toggled = 0}).redraw);
    // Unticking and ticking again moves the register to the end instead of back to its old place.
    EXPECT_EQ(*state.selection, (std::vector<std::size_t>{1, 0}));
}

TEST(ChartStep, FrameBeforeTheFirstPollStaysEmpty) {
    core::Map map;
    map.registers = {chart_reg("A", "V")};
    engine::UnitStatus unit = chart_unit(map, {});
    DeviceChartState state;
    ChartFrame f = chart_frame(state, map, unit, 1);
    ASSERT_TRUE(state.selection);
    // Set but empty, which differs from not set: the default was already chosen, from no
    // candidates, and is not chosen again later.
    EXPECT_TRUE(state.selection->empty());
    EXPECT_EQ(f.title, "No series");
    EXPECT_EQ(f.shared_decimals, 1);
    // Samples arriving later do not fill the selection in.
    unit.histories[0] = history({1, 2});
    f = chart_frame(state, map, unit, 2);
    EXPECT_TRUE(state.selection->empty());
    EXPECT_EQ(f.candidates, std::vector<std::size_t>{0});
    EXPECT_EQ(f.panel_subtitle, "0 of 1");
}

TEST(ChartStep, FrameFollowsRevisionsAndSelection) {
    core::Map map;
    map.registers = {chart_reg("temp_room", "\xC2\xB0""C"), chart_reg("setpoint", "\xC2\xB0""C"),
                     chart_reg("flow", "")};
    map.registers[0].scale = core::Scale{core::ScaleKind::Div, 10};
    engine::UnitStatus unit = chart_unit(map, std::vector<float>(300, 21.5f));
    // The reading is 22 while the setpoint's history holds 21.5, so the guide checked below shows
    // which of the two it uses.
    unit.values[1].present = true;
    unit.values[1].count = 1;
    unit.values[1].words[0] = 22;
    DeviceChartState state;
    ChartFrame f = chart_frame(state, map, unit, 7);
    // Flow has no unit and so does not join the two temperatures in the default.
    EXPECT_EQ(*state.selection, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(f.title, "temp_room, setpoint");
    EXPECT_EQ(f.subtitle, "last 300 s \xC2\xB7 one point per poll");
    EXPECT_EQ(f.shared_decimals, 1);
    EXPECT_FALSE(f.units_note);
    EXPECT_FALSE(f.setpoint);  // two series

    // Only temp_room: the setpoint guide at the setpoint's reading.
    toggle_chart_selection(*state.selection, 1);
    f = chart_frame(state, map, unit, 7);
    // The guide appears once temp_room is charted alone; with the setpoint charted as well it was
    // absent.
    ASSERT_TRUE(f.setpoint);
    EXPECT_EQ(*f.setpoint, 22.0f);

    // The same revision and selection keep the copy; a new revision takes the new history.
    unit.histories[0].push(30);
    // The history has a new sample but the revision is still 7, so the stored copy is shown.
    // Whoever changes a history has to raise the revision for the chart to see it.
    f = chart_frame(state, map, unit, 7);
    EXPECT_EQ(f.series[0].samples.back(), 21.5f);
    f = chart_frame(state, map, unit, 8);
    EXPECT_EQ(f.series[0].samples.back(), 30.0f);
    EXPECT_EQ(f.series[0].stats.max, 30.0);

    // A register without a unit beside °C: the note lists the empty unit first.
    toggle_chart_selection(*state.selection, 2);
    f = chart_frame(state, map, unit, 8);
    ASSERT_TRUE(f.units_note);
    EXPECT_EQ(*f.units_note, "Mixed units (, \xC2\xB0""C) share one axis. Pick registers with one unit for a "
                             "readable scale.");
    // Colours are counted from 0 by place in the selection, and flow was added second.
    EXPECT_EQ(f.series[1].colour, 1u);
}

TEST(ChartStep, IndexesOutsideTheMapAreSkippedAndKept) {
    core::Map map;
    map.registers = {chart_reg("a", "V"), chart_reg("b", "V"), chart_reg("c", "V")};
    engine::UnitStatus unit = chart_unit(map, {1, 2, 3});
    DeviceChartState state;
    // Set before the first frame, so the default does not replace it, and out of map order to tell
    // place from index.
    state.selection = std::vector<std::size_t>{2, 0};
    chart_frame(state, map, unit, 1);

    // The map shrinks to one register.
    core::Map small;
    small.registers = {chart_reg("a", "V")};
    engine::UnitStatus small_unit = chart_unit(small, {4, 5});
    ChartFrame f = chart_frame(state, small, small_unit, 2);
    // Index 2 is outside the smaller map. It is left out of the drawn series but not removed, so
    // the user's choice survives the change.
    EXPECT_EQ(*state.selection, (std::vector<std::size_t>{2, 0}));
    ASSERT_EQ(f.series.size(), 1u);
    EXPECT_EQ(f.series[0].index, 0u);
    EXPECT_EQ(f.series[0].colour, 1u);  // keeps its place's colour
    EXPECT_EQ(f.title, "a");
    // Counts the series that are drawn, not the two entries in the selection.
    EXPECT_EQ(f.panel_subtitle, "1 of 1");
    // The stored samples run parallel to the selection. The skipped register's place stays but is
    // emptied, so no old samples are left in it.
    EXPECT_TRUE(state.series_samples[0].empty());

    // The map grows again: the register comes back with its history.
    f = chart_frame(state, map, unit, 3);
    // Both entries are valid again and come back in the selection's order, with register 2 first.
    ASSERT_EQ(f.series.size(), 2u);
    EXPECT_EQ(f.series[0].index, 2u);
    EXPECT_EQ(f.series[0].samples.size(), 3u);
}

}  // namespace
}  // namespace korvel::app
