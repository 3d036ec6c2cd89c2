// What one frame of a Bus tab costs over a full ring of 5,000 exchanges on the demo bench line (its
// frames repeated, every tenth one timed out), with a unit selected in the inspector, against an empty
// frame of the same window, on a headless GUI context with the real fonts (no GPU work). Two timeline
// spans: the last 2 s and a whole poll cycle. Each is measured with the ring unchanged between frames
// and with a new exchange and a new revision every frame. Ratios are printed, never asserted.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "model/workbench/workspace.hpp"
#include "ui/kit/ui.hpp"
#include "ui/views/bus/bus_view.hpp"

#include "bench_gui.hpp"
#include "bench_view_world.hpp"

namespace {

using namespace korvel;
using korvel::bench::Gui;

struct BusBenchWorld : korvel::bench::ViewWorld {
    app::BusViewState state;
    engine::ConnStatus* conn = nullptr;

    explicit BusBenchWorld(bool full_cycle) {
        conn = &bench_line_with_full_ring();
        state.connection = conn->profile.id;
        state.full_cycle = full_cycle;
        if (!conn->units.empty()) state.selected_unit = conn->units.front().unit;
    }
    void arrive(engine::FrameRecord r) { ViewWorld::arrive(*conn, std::move(r)); }
    void draw(ui::Ui& ui) {
        ui::ViewContext ctx = context(ui);
        ui::show_bus_view(ui, ctx, *conn, state);
    }
};

void bus_frame(benchmark::State& state, bool full_cycle) {
    Gui gui(ImVec2(1280, 800));
    BusBenchWorld w(full_cycle);
    const auto steady = [&](ui::Ui& ui) { w.draw(ui); };
    const auto moving = [&](ui::Ui& ui) {
        w.arrive(w.conn->frames.records.front());
        w.draw(ui);
    };
    for (int i = 0; i < 10; ++i) gui.frame(steady);
    for (auto _ : state) gui.frame(steady);
    korvel::bench::count_view_frames(state, gui, steady, moving, "arriving");
}

void BM_BusFrame_Empty(benchmark::State& state) {
    Gui gui(ImVec2(1280, 800));
    const auto empty = [](ui::Ui&) {};
    for (int i = 0; i < 10; ++i) gui.frame(empty);
    for (auto _ : state) gui.frame(empty);
}
void BM_BusFrame_Last2s(benchmark::State& state) { bus_frame(state, false); }
void BM_BusFrame_FullCycle(benchmark::State& state) { bus_frame(state, true); }

BENCHMARK(BM_BusFrame_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusFrame_Last2s)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusFrame_FullCycle)->Unit(benchmark::kMicrosecond);

}  // namespace
