#include "ui/views/device/device_chart.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/input.hpp"
#include "ui/support/device_scene.hpp"

namespace korvel::ui::testing {
namespace {

using core::DataType;
using core::DataTypeKind;
using core::Register;

Register chart_test_reg(std::string name, std::string unit) {
    Register r;
    r.kind = core::RegisterKind::Holding;
    r.type = DataType::of(DataTypeKind::Uint16);
    r.name = std::move(name);
    r.unit = std::move(unit);
    return r;
}

// A device tab on the Chart sub-tab whose unit has the registers A (°C), B (bar), C (°C) and D (°C),
// each with `n` samples from `first` rising by `rise`, one a second.
struct ChartScene {
    DeviceScene s{"bench", 10, 1400};
    explicit ChartScene(std::size_t n = 300, float first = 0, float rise = 1) {
        auto map = std::make_shared<core::Map>();
        map->registers = {chart_test_reg("A", "\xC2\xB0""C"), chart_test_reg("B", "bar"),
                          chart_test_reg("C", "\xC2\xB0""C"), chart_test_reg("D", "\xC2\xB0""C")};
        engine::UnitStatus& u = s.unit();
        u.map = map;
        u.values.assign(map->registers.size(), engine::ValueSlot{});
        u.histories.assign(map->registers.size(), engine::History{});
        u.interval = 1000;
        for (auto& h : u.histories) {
            h.capacity = 300;
            for (std::size_t j = 0; j < n; ++j) h.push(first + rise * float(j));
        }
        ++s.v.status.revision;
        s.state.sub_tab = app::DeviceView::Chart;
        s.h.frame();
    }
    // The texts left of the plot area, within the chart: the value axis' labels.
    std::vector<std::string> axis_labels() const {
        const Rect chart = s.h.require("chart").rect;
        std::vector<std::string> out;
        for (const PaintOp& op : s.h.ops_of(PaintKind::Text))
            if (op.font_size == 10.5f && op.a.x < chart.x + 48 && op.a.y >= chart.y &&
                op.a.y < chart.y + chart.height)
                out.push_back(op.text);
        return out;
    }
    Rect area() const {
        const Rect chart = s.h.require("chart").rect;
        return Rect{chart.x + 48, chart.y + 26, chart.width - 54, chart.height - 44};
    }
};

TEST(DeviceChart, SeriesPanelTogglesTheSelection) {
    ChartScene c;
    ASSERT_TRUE(c.s.state.chart.selection);
    EXPECT_EQ(*c.s.state.chart.selection, (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(c.s.h.texts("A, C, D").size(), 1u);
    EXPECT_EQ(c.s.h.texts("3 of 4").size(), 1u);
    EXPECT_EQ(c.s.h.texts("last 300 s \xC2\xB7 one point per poll").size(), 1u);

    // Ticking B appends it (and its line, in the second colour after the fourth... here the fourth).
    c.s.h.click("B");
    c.s.h.frame();
    EXPECT_EQ(*c.s.state.chart.selection, (std::vector<std::size_t>{0, 2, 3, 1}));
    EXPECT_EQ(c.s.h.texts("A, C, D, B").size(), 1u);
    EXPECT_EQ(c.s.h.ops_of(PaintKind::Polyline).size(), 4u);
    EXPECT_EQ(c.s.h.texts("Mixed units (bar, \xC2\xB0""C) share one axis. Pick registers with one unit for a "
                          "readable scale.")
                  .size(),
              1u);

    // Unticking A and C leaves D and B.
    c.s.h.click("A");
    c.s.h.frame();
    c.s.h.click("C");
    c.s.h.frame();
    EXPECT_EQ(*c.s.state.chart.selection, (std::vector<std::size_t>{3, 1}));
    EXPECT_EQ(c.s.h.texts("D, B").size(), 1u);
    const auto lines = c.s.h.ops_of(PaintKind::Polyline);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].color, series_color(current_theme(), 0));
    EXPECT_EQ(lines[1].color, series_color(current_theme(), 1));

    // Nothing ticked: the plot asks for a pick.
    c.s.h.click("D");
    c.s.h.frame();
    c.s.h.click("B");
    c.s.h.frame();
    EXPECT_EQ(c.s.h.texts("No series").size(), 1u);
    EXPECT_EQ(c.s.h.texts("Pick registers on the right.").size(), 1u);
    EXPECT_TRUE(c.s.h.ops_of(PaintKind::Polyline).empty());
}

TEST(DeviceChart, HoverReadoutFollowsThePointer) {
    ChartScene c(300, 10, 1);
    // Away from the plot: no read-out ("now" is the time label and the table's column).
    const std::size_t nows = c.s.h.texts("now").size();
    const std::size_t dots = c.s.h.ops_of(PaintKind::CircleFill).size();
    EXPECT_TRUE(c.s.h.texts("10 \xC2\xB0""C").empty());
    const Rect a = c.area();

    // At the left edge: the oldest position, 299 s back, with each series' value there.
    c.s.h.move_to(Point{a.x + 1, a.y + 10});
    c.s.h.frame();
    EXPECT_EQ(c.s.h.texts("299s ago").size(), 1u);
    EXPECT_EQ(c.s.h.texts("10 \xC2\xB0""C").size(), 3u);
    // A ring and a dot per series.
    EXPECT_EQ(c.s.h.ops_of(PaintKind::CircleFill).size(), dots + 6);

    // At the right edge, 5 px under the area: the newest.
    c.s.h.move_to(Point{a.x + a.width - 1, a.y + a.height + 5});
    c.s.h.frame();
    EXPECT_TRUE(c.s.h.texts("299s ago").empty());
    EXPECT_EQ(c.s.h.texts("now").size(), nows + 1);
    // The legend and the card both show the last value.
    EXPECT_EQ(c.s.h.texts("309 \xC2\xB0""C").size(), 6u);

    // More than 6 px below the area: gone.
    c.s.h.move_to(Point{a.x + a.width / 2, a.y + a.height + 8});
    c.s.h.frame();
    EXPECT_EQ(c.s.h.texts("now").size(), nows);
    EXPECT_EQ(c.s.h.ops_of(PaintKind::CircleFill).size(), dots);
}

TEST(DeviceChart, HoverAsksForTheCrosshair) {
    ChartScene c(300, 10, 1);
    const Rect a = c.area();
    c.s.h.move_to(Point{a.x + a.width / 2, a.y + 10});
    EXPECT_EQ(ImGui::GetMouseCursor(), crosshair_cursor_shape);
    // The vertical line through the hovered position, across the plot area, in the outline colour.
    bool line = false;
    for (const PaintOp& op : c.s.h.ops_of(PaintKind::Line))
        line = line || (op.color == current_theme().outline && std::abs(op.a.x - op.b.x) < 0.01f &&
                         std::abs(op.a.y - a.y) <= 1 && std::abs(op.b.y - (a.y + a.height)) <= 1);
    EXPECT_TRUE(line);
    c.s.h.move_to(Point{a.x + a.width / 2, a.y + a.height + 40});
    EXPECT_NE(ImGui::GetMouseCursor(), crosshair_cursor_shape);
}

// The Chart sub-tab of the demo world's cold-room controller in a device tab's body as large as a
// 1440 x 900 window leaves it, as a 1280 x 800 one does, and in one pane of a split.
struct ChartSizeCase {
    const char* what;
    Size display;
    Size pane;
    bool panel_beside;
};

TEST(DeviceChart, PlotAndStatisticsShareTheTabAtEverySize) {
    const ChartSizeCase cases[] = {
        {"1440 x 900", {1440, 900}, {1100, 700}, true},
        {"1280 x 800", {1280, 800}, {940, 600}, true},
        {"a pane of a split", {1280, 800}, {620, 600}, false},
    };
    for (const ChartSizeCase& k : cases) {
        Views v;
        v.status = app::build_fixture();
        app::DeviceViewState state;
        state.connection = "bench";
        state.unit = 10;
        state.sub_tab = app::DeviceView::Chart;
        KitHarness h(k.display);
        const Rect pane{0, 0, k.pane.width, k.pane.height};
        h.scene([&](Ui& ui) {
            Ui p = ui.child(pane, Flow::TopDown, 3);
            ViewContext ctx = v.context();
            show_device_view(p, ctx, state);
        });
        h.frames(3);
        ASSERT_TRUE(state.chart.selection) << k.what;
        const std::size_t series = state.chart.selection->size();
        ASSERT_EQ(series, 3u) << k.what;

        const Rect chart = h.require("chart").rect;
        const Rect title = h.require("Series").rect;
        // The plot lies in the tab, beside or over the Series panel, and grows with the room.
        EXPECT_GE(chart.height, 80 + 20) << k.what;
        EXPECT_LE(chart.y + chart.height, pane.height) << k.what;
        if (k.panel_beside) {
            EXPECT_LE(chart.x + chart.width, title.x) << k.what;
            EXPECT_GE(title.x, pane.width - 380) << k.what;
        } else {
            EXPECT_LE(chart.y + chart.height, title.y) << k.what;
        }
        // Every series' row of the statistics shows whole under the plot: its "now" cell.
        std::size_t rows = 0;
        float lowest = 0;
        for (const PaintOp& op : h.ops_of(PaintKind::Text)) {
            if (op.color != current_theme().code_number || op.a.y < chart.y + chart.height) continue;
            EXPECT_GE(op.rect.y, op.clip.y) << k.what << " " << op.text;
            EXPECT_LE(op.rect.y + op.rect.height, op.clip.y + op.clip.height) << k.what << " " << op.text;
            ++rows;
            lowest = std::max(lowest, op.rect.y + op.rect.height);
        }
        EXPECT_EQ(rows, series) << k.what;
        // No room left idle under the table beside the panel: the plot took it.
        if (k.panel_beside) {
            EXPECT_GT(lowest, pane.height - 60) << k.what;
        }
        EXPECT_EQ(h.texts("Recording saves every series to CSV").size(), 1u) << k.what;
    }
}

TEST(DeviceChart, ValueAxisRange) {
    struct Case {
        float first, rise;
        std::size_t n;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {20, 0, 300, {"19", "20", "21"}},
        {0, 1000.0f / 299, 300, {"0", "500", "1,000"}},
        {std::numeric_limits<float>::quiet_NaN(), 0, 300, {"0.0", "0.5", "1.0"}},
    };
    for (const Case& k : cases) {
        ChartScene c(k.n, k.first, k.rise);
        EXPECT_EQ(c.axis_labels(), k.labels);
        // One gridline per label across the plot area.
        const Rect a = c.area();
        std::size_t grid = 0;
        for (const PaintOp& op : c.s.h.ops_of(PaintKind::Line))
            if (op.color == current_theme().fill_subtle && op.a.y == op.b.y && std::abs(op.a.x - a.x) <= 1 &&
                op.a.y >= a.y - 1 && op.a.y <= a.y + a.height + 1)
                ++grid;
        EXPECT_EQ(grid, k.labels.size());
        // Samples that are not finite draw no line.
        EXPECT_EQ(c.s.h.ops_of(PaintKind::Polyline).empty(), std::isnan(k.first));
    }
}

TEST(DeviceChart, PausedPollingKeepsTheLastSamples) {
    ChartScene c(300, 0, 1);
    EXPECT_EQ(c.s.h.texts("299 \xC2\xB0""C").size(), 3u);
    // Polling paused: the engine publishes no new samples, the chart keeps the ones it has and asks
    // for no frame of its own.
    c.s.unit().enabled = false;
    const int before = c.s.h.shell().repaints + c.s.h.shell().delayed;
    c.s.h.frames(3);
    EXPECT_EQ(c.s.h.texts("299 \xC2\xB0""C").size(), 3u);
    EXPECT_EQ(c.s.h.shell().repaints + c.s.h.shell().delayed, before);
    // A history that moves without a new revision is not read: the view copies at revisions only.
    for (auto& h : c.s.unit().histories) h.push(500);
    c.s.h.frame();
    EXPECT_EQ(c.s.h.texts("299 \xC2\xB0""C").size(), 3u);
    // Resumed: the next revision brings the new sample in.
    c.s.unit().enabled = true;
    ++c.s.v.status.revision;
    c.s.h.frame();
    EXPECT_EQ(c.s.h.texts("500 \xC2\xB0""C").size(), 3u);
}

}  // namespace
}  // namespace korvel::ui::testing
