// What one frame of a Traffic tab costs over a full ring of 5,000 exchanges (the demo bench line's frames
// repeated, every tenth one timed out), with a frame selected in the inspector, against an empty frame of
// the same window, on a headless GUI context with the real fonts (no GPU work). Two cases: the ring
// unchanged between frames (the filtered list comes from its cache), and a new exchange with a new
// revision every frame (the ring is filtered and counted again each time; a real engine publishes a few
// times a second). Ratios are printed, never asserted.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "model/fixture/fixture.hpp"
#include "model/saved/state.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/ui.hpp"
#include "ui/views/tab_body.hpp"
#include "ui/views/traffic/traffic_view.hpp"

#include "bench_gui.hpp"
#include "bench_view_world.hpp"

namespace {

using namespace korvel;
using korvel::bench::Gui;

struct TrafficBenchWorld : korvel::bench::ViewWorld {
    app::TrafficViewState state;
    engine::ConnStatus* conn = nullptr;

    TrafficBenchWorld() {
        conn = &bench_line_with_full_ring();
        state.connection = conn->profile.id;
        state.selected_frame = conn->frames.records[engine::frame_ring_capacity - 8].seq;
    }
    void arrive(engine::FrameRecord r) { ViewWorld::arrive(*conn, std::move(r)); }
    void draw(ui::Ui& ui) {
        ui::ViewContext ctx = context(ui);
        ui::show_traffic_view(ui, ctx, state.connection, std::nullopt, state);
    }
};

void traffic_empty(ui::Ui&) {}

void BM_TrafficFrame_Empty(benchmark::State& state) {
    Gui gui(ImVec2(400, 300));
    for (int i = 0; i < 10; ++i) gui.frame(traffic_empty);
    for (auto _ : state) gui.frame(traffic_empty);
}

void BM_TrafficFrame_5000(benchmark::State& state) {
    Gui gui(ImVec2(400, 300));  // over a row: one hovered row
    TrafficBenchWorld w;
    const auto steady = [&](ui::Ui& ui) { w.draw(ui); };
    const auto moving = [&](ui::Ui& ui) {
        w.arrive(w.conn->frames.records.front());
        w.draw(ui);
    };
    for (int i = 0; i < 10; ++i) gui.frame(steady);
    for (auto _ : state) gui.frame(steady);
    korvel::bench::count_view_frames(state, gui, steady, moving, "arriving");
}

BENCHMARK(BM_TrafficFrame_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrafficFrame_5000)->Unit(benchmark::kMicrosecond);

}  // namespace
