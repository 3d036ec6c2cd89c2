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
        for (auto& c : status.connections)
            if (c.profile.id == "bench") conn = &c;
        const std::vector<engine::FrameRecord> seed(conn->frames.records.begin(), conn->frames.records.end());
        for (std::size_t i = 0; conn->frames.size() < engine::frame_ring_capacity || i < seed.size(); ++i)
            arrive(seed[i % seed.size()]);
        state.connection = conn->profile.id;
        state.full_cycle = full_cycle;
        if (!conn->units.empty()) state.selected_unit = conn->units.front().unit;
    }
    void arrive(engine::FrameRecord r) {
        const engine::FrameRecord& last = conn->frames.records.back();
        r.seq = last.seq + 1;
        r.start_us = last.end_us + 2'000;
        r.end_us = r.start_us + 15'000;
        if (r.seq % 10 == 0) {
            r.reply.reset();
            r.outcome = engine::frame_outcome::Timeout{};
        }
        conn->frames.push(std::move(r));
        ++status.revision;
    }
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
