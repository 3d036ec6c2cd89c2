// What one frame of a map tab's table costs: a draft of 5,000 holding registers in the editable grid
// with a register selected in its middle and the inspector open, against an empty frame of the same
// window, on a headless GUI context with the real fonts (no GPU work). Two cases: the draft unchanged
// between frames, and an edit every frame (the address column is measured again each time). Two maps:
// registers packed one after the other (a handful of notes), and a one-address gap after every 16-bit
// register (3,333 notes above the table). Ratios are printed, never asserted; the goal is a frame under
// 0.5 ms.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdint>
#include <memory>
#include <string>

#include "korvel/core/map.hpp"
#include "model/workbench/map_tab_state.hpp"
#include "ui/views/map/map_editor.hpp"

#include "bench_gui.hpp"
#include "bench_view_world.hpp"

namespace {

using namespace korvel;
using korvel::bench::Gui;

constexpr std::size_t kMapRegisters = 5000;
constexpr const char* kMapBenchFile = "bench.korvelmap.json";

std::shared_ptr<const core::Map> map_bench_map(bool gaps) {
    auto m = std::make_shared<core::Map>();
    m->title = "Bench map";
    m->registers.reserve(kMapRegisters);
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < kMapRegisters; ++i) {
        core::Register r;
        r.address = static_cast<std::uint16_t>(gaps ? i * 2 : packed);
        packed += i % 3 == 0 ? 2 : 1;
        r.name = "reg_" + std::to_string(i);
        r.label = "Register " + std::to_string(i);
        r.type = core::DataType::of(i % 3 == 0 ? core::DataTypeKind::Float32 : core::DataTypeKind::Uint16);
        r.unit = i % 2 == 0 ? "°C" : "";
        r.writable = i % 4 == 0;
        if (i % 5 == 0) r.min = -40;
        m->registers.push_back(std::move(r));
    }
    return m;
}

struct MapBenchWorld : korvel::bench::ViewWorld {
    app::MapEditorState state;
    explicit MapBenchWorld(bool gaps) {
        store.map_files.emplace(kMapBenchFile, map_bench_map(gaps));
        state.file_name = kMapBenchFile;
        state.selected = kMapRegisters / 2;
        state.scroll_to = kMapRegisters / 2;
    }
    void draw(ui::Ui& ui) {
        ui::ViewContext ctx = context(ui);
        ui::show_map_editor(ui, ctx, state);
        queue.clear();
        toast.reset();
    }
};

void map_bench_empty(ui::Ui&) {}

void BM_MapTableFrame_Empty(benchmark::State& state) {
    Gui gui(ImVec2(400, 300));
    for (int i = 0; i < 10; ++i) gui.frame(map_bench_empty);
    for (auto _ : state) gui.frame(map_bench_empty);
}

void BM_MapTableFrame_5000(benchmark::State& state) {
    Gui gui(ImVec2(400, 300));
    MapBenchWorld w(state.range(0) != 0);
    const auto steady = [&](ui::Ui& ui) { w.draw(ui); };
    const auto edited = [&](ui::Ui& ui) {
        ++w.state.generation;
        w.state.dirty = true;
        w.draw(ui);
    };
    for (int i = 0; i < 10; ++i) gui.frame(steady);
    for (auto _ : state) gui.frame(steady);
    korvel::bench::count_view_frames(state, gui, steady, edited, "edited");
}

BENCHMARK(BM_MapTableFrame_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapTableFrame_5000)->ArgName("gaps")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
