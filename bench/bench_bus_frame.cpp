// What one frame of a Bus tab costs over a full ring of 5,000 exchanges on the demo bench line (its
// frames repeated, every tenth one timed out), with a unit selected in the inspector, against an empty
// frame of the same window, on a headless GUI context with the real fonts (no GPU work). Two timeline
// spans: the last 2 s and a whole poll cycle. Each is measured with the ring unchanged between frames
// and with a new exchange and a new revision every frame. Ratios are printed, never asserted.
// The side inspector is also measured alone, as the view places it: settled, and with the selected
// unit's latency and counters moving every frame, as they do for a unit polled at a short interval;
// once with the bench line's own plan and once with the 40 reads of 125 of a unit with 5,000 holding
// registers (bench/app_many.sh).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "model/views/bus/bus_inspector.hpp"
#include "model/views/bus/bus_view.hpp"
#include "model/workbench/rows.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/inspector_panel.hpp"
#include "ui/kit/ui.hpp"
#include "ui/views/bus/bus_inspector.hpp"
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

void inspector_frame(benchmark::State& state, bool many_reads) {
    Gui gui(ImVec2(1280, 800));
    BusBenchWorld w(false);
    engine::ConnStatus& conn = *w.conn;
    app::refresh_bus_figures(w.state, conn, app::conn_revision(w.status.revision, conn), w.status.changed_at);
    engine::UnitStatus& unit = conn.units.front();
    std::vector<core::ReadBlock> reads = app::bus_reads_of(w.state, unit.unit);
    if (many_reads) {
        reads.clear();
        for (std::uint16_t i = 0; i < 40; ++i)
            reads.push_back(core::ReadBlock{std::uint16_t(i * 125), 125, core::RegisterKind::Holding});
    }
    const std::optional<core::LineSettings> line = app::transport_line(conn.profile.transport);
    const auto steady = [&](ui::Ui& ui) {
        ui::Ui region = ui.child(ui.available(), ui::Flow::TopDown, 7);
        const app::BusInspectorInput input{
            conn, unit, line, !line.has_value(), reads, core::AddressNotation::Protocol};
        bool copied = false;
        ui::show_inspector(region, ui.id("bus-insp/bench"), app::bus_inspector_title(unit.unit), std::nullopt,
                           std::nullopt, copied, [&](ui::Ui& body) { ui::show_conn_inspector(body, input); });
    };
    const auto polled = [&](ui::Ui& ui) {
        ++unit.stats.ok;
        unit.stats.avg_us = 12'000 + std::uint32_t(unit.stats.ok % 50) * 100;
        steady(ui);
    };
    for (int i = 0; i < 10; ++i) gui.frame(steady);
    for (auto _ : state) gui.frame(steady);
    korvel::bench::count_view_frames(state, gui, steady, polled, "polled");
    state.counters["reads"] = double(reads.size());
}

void BM_BusFrame_Inspector(benchmark::State& state) {
    inspector_frame(state, false);
}
void BM_BusFrame_InspectorManyReads(benchmark::State& state) {
    inspector_frame(state, true);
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
BENCHMARK(BM_BusFrame_Inspector)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusFrame_InspectorManyReads)->Unit(benchmark::kMicrosecond);

}  // namespace
