// What one frame of a device tab's Chart sub-tab costs: 8 series of 300 samples each (a full engine
// history), the Series panel beside the plot and the statistics table under it, with the pointer
// resting on the plot so the read-out is drawn, against an empty frame of the same window, on a
// headless GUI context with the real fonts (no GPU work). Two cases: the status unchanged between
// frames, and a new status revision every frame (the samples are copied again each time; a real
// engine publishes a few times a second). The target is under 0.5 ms a frame; the numbers are
// printed, never asserted.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/map.hpp"
#include "model/fixture/fixture.hpp"
#include "model/saved/state.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"
#include "ui/views/device/device_chart.hpp"
#include "ui/views/tab_body.hpp"

#include "bench_gui.hpp"
#include "bench_view_world.hpp"

namespace {

using namespace korvel;
using korvel::bench::Gui;

constexpr std::size_t kSeries = 8;
constexpr std::size_t kSamples = 300;

struct ChartBenchWorld : korvel::bench::ViewWorld {
    app::DeviceViewState state;
    engine::UnitStatus unit;
    core::Map map;

    ChartBenchWorld() {
        for (std::size_t i = 0; i < kSeries; ++i) {
            core::Register r;
            r.address = static_cast<std::uint16_t>(i);
            r.name = "temp_" + std::to_string(i);
            r.type = core::DataType::of(core::DataTypeKind::Int16);
            r.scale = core::Scale{core::ScaleKind::Div, 10};
            r.unit = "°C";
            map.registers.push_back(std::move(r));
        }
        unit.values.assign(kSeries, engine::ValueSlot{});
        unit.histories.assign(kSeries, engine::History{});
        unit.interval = 1000;
        for (std::size_t i = 0; i < kSeries; ++i) {
            engine::History& h = unit.histories[i];
            h.capacity = kSamples;
            for (std::size_t j = 0; j < kSamples; ++j)
                h.push(static_cast<float>(20 + 3 * double(i) + std::sin(0.05 * double(j) + double(i))));
        }
        state.connection = "bench";
        state.unit = 10;
        std::vector<std::size_t> all;
        for (std::size_t i = 0; i < kSeries; ++i) all.push_back(i);
        state.chart.selection = all;
    }
    void draw(ui::Ui& ui) {
        ui::ViewContext ctx = context(ui);
        ui::show_device_chart(ui, ctx, state, unit, map);
    }
};

void empty(ui::Ui&) {}

// Over the plot's left half (the Series panel takes the right of the 1440 px window).
const ImVec2 kChartPointer(400, 150);

void BM_ChartFrame_Empty(benchmark::State& state) {
    Gui gui(kChartPointer);
    for (int i = 0; i < 10; ++i) gui.frame(empty);
    for (auto _ : state) gui.frame(empty);
}

void BM_ChartFrame_8x300(benchmark::State& state) {
    Gui gui(kChartPointer);
    ChartBenchWorld w;
    const auto steady = [&](ui::Ui& ui) { w.draw(ui); };
    const auto moving = [&](ui::Ui& ui) {
        ++w.status.revision;
        w.draw(ui);
    };
    for (int i = 0; i < 10; ++i) gui.frame(steady);
    for (auto _ : state) gui.frame(steady);
    constexpr int n = 200;
    const double empty_s = gui.seconds_per_frame(empty, n);
    for (int i = 0; i < 5; ++i) gui.frame(steady);
    const double steady_s = gui.seconds_per_frame(steady, n);
    const double moving_s = gui.seconds_per_frame(moving, n);
    state.counters["empty_us"] = empty_s * 1e6;
    state.counters["chart_us"] = steady_s * 1e6;
    state.counters["recopied_us"] = moving_s * 1e6;
    state.counters["x_empty_frame"] = steady_s / empty_s;
    state.counters["x_empty_recopied"] = moving_s / empty_s;
}

BENCHMARK(BM_ChartFrame_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartFrame_8x300)->Unit(benchmark::kMicrosecond);

}  // namespace
