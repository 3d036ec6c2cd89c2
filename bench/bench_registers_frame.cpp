// What one frame of a device tab's registers view costs: a unit with a map of 5,000 holding registers,
// every one read, the table scrolled to a selected register in its middle with the inspector open,
// against an empty frame of the same window, on a headless GUI context with the real fonts (no GPU
// work). Two cases: the status unchanged between frames (the rows come from their cache), and a new
// status revision every frame (the rows are rebuilt each time; a real engine publishes a few times a
// second). Ratios are printed, never asserted.
#include <benchmark/benchmark.h>
#include <imgui.h>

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
#include "ui/views/device/registers_view.hpp"
#include "ui/views/tab_body.hpp"

#include "bench_gui.hpp"
#include "bench_view_world.hpp"

namespace {

using namespace korvel;
using korvel::bench::Gui;

constexpr std::size_t kRegisters = 5000;

std::shared_ptr<const core::Map> big_map() {
    auto m = std::make_shared<core::Map>();
    m->title = "Bench map";
    m->max_per_read = 125;
    m->registers.reserve(kRegisters);
    for (std::size_t i = 0; i < kRegisters; ++i) {
        core::Register r;
        r.address = static_cast<std::uint16_t>(i);
        r.name = "reg_" + std::to_string(i);
        r.label = "Register " + std::to_string(i);
        r.type = core::DataType::of(i % 3 == 0 ? core::DataTypeKind::Int16 : core::DataTypeKind::Uint16);
        r.unit = i % 2 == 0 ? "°C" : "";
        r.writable = i % 4 == 0;
        m->registers.push_back(std::move(r));
    }
    return m;
}

// The demo world with the bench's first unit on the big map, every register read.
struct World : korvel::bench::ViewWorld {
    app::DeviceViewState state;
    engine::ConnStatus* conn = nullptr;
    engine::UnitStatus* unit = nullptr;

    World() {
        for (auto& c : status.connections)
            if (c.profile.id == "bench") conn = &c;
        unit = &conn->units.front();
        unit->map = big_map();
        unit->values.assign(kRegisters, engine::ValueSlot{});
        unit->histories.assign(kRegisters, engine::History{});
        for (std::size_t i = 0; i < kRegisters; ++i) {
            engine::ValueSlot& v = unit->values[i];
            v.present = true;
            v.count = 1;
            v.words[0] = static_cast<std::uint16_t>(i * 7);
            v.at_us = status.changed_at;
        }
        store.profiles.push_back(conn->profile);
        state.connection = conn->profile.id;
        state.unit = unit->unit;
        state.selection = kRegisters / 2;
        state.reveal_selection = true;
    }
    void draw(ui::Ui& ui) {
        ui::ViewContext ctx = context(ui);
        ui::show_registers_view(ui, ctx, state, *conn, *unit, *unit->map, core::RegisterKind::Holding);
        queue.clear();
        actions.clear();
    }
};

void empty(ui::Ui&) {}

void BM_RegistersFrame_Empty(benchmark::State& state) {
    Gui gui(ImVec2(400, 300));
    for (int i = 0; i < 10; ++i) gui.frame(empty);
    for (auto _ : state) gui.frame(empty);
}

void BM_RegistersFrame_5000(benchmark::State& state) {
    Gui gui(ImVec2(400, 300));  // over a row: one hovered row
    World w;
    const auto steady = [&](ui::Ui& ui) { w.draw(ui); };
    const auto moving = [&](ui::Ui& ui) {
        ++w.status.revision;
        w.draw(ui);
    };
    for (int i = 0; i < 10; ++i) gui.frame(steady);  // scrolled to the selection; settles
    for (auto _ : state) gui.frame(steady);
    korvel::bench::count_view_frames(state, gui, steady, moving, "rebuilt");
}

BENCHMARK(BM_RegistersFrame_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegistersFrame_5000)->Unit(benchmark::kMicrosecond);

}  // namespace
