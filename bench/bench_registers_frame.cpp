// What one frame of a device tab's registers view costs: a unit with a map of 5,000 holding registers,
// every one read, the table scrolled to a selected register in its middle with the inspector open,
// against an empty frame of the same window, on a headless GUI context with the real fonts (no GPU
// work). Four cases: the status unchanged between frames (the rows come from their cache); 31 other
// connections on maps of the same size publishing before every frame (the state's revision moves, the
// shown unit's does not); the shown unit publishing one changed reading before every frame; and the
// shown unit publishing with every reading changed (every row is rebuilt; a real engine publishes a few
// times a second). Ratios and the cost over the empty frame are printed, never asserted.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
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
#include "ui/views/device/device_view.hpp"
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

constexpr std::size_t kOtherConnections = 31;

// Every register of a unit on the big map read.
void fill_unit(engine::UnitStatus& unit, const std::shared_ptr<const core::Map>& map, std::uint64_t at) {
    unit.map = map;
    unit.values.assign(kRegisters, engine::ValueSlot{});
    unit.histories.assign(kRegisters, engine::History{});
    for (std::size_t i = 0; i < kRegisters; ++i) {
        engine::ValueSlot& v = unit.values[i];
        v.present = true;
        v.count = 1;
        v.words[0] = static_cast<std::uint16_t>(i * 7);
        v.at_us = at;
    }
}

// The demo world with the bench's first unit on the big map, every register read, and 31 more
// connections polling a unit on a map of the same size.
struct World : korvel::bench::ViewWorld {
    app::DeviceViewState state;
    engine::ConnStatus* conn = nullptr;
    engine::UnitStatus* unit = nullptr;
    std::vector<std::size_t> others;  // indices into the status's connections
    std::uint16_t tick = 0;

    World() {
        const auto map = big_map();
        for (std::size_t n = 0; n < kOtherConnections; ++n) {
            engine::ConnStatus c;
            c.profile.id = "other-" + std::to_string(n);
            c.profile.name = "Other " + std::to_string(n);
            c.link = engine::link_state::Connected{};
            c.units.emplace_back();
            c.units.back().unit = 1;
            c.units.back().state = engine::unit_state::Polled{};
            fill_unit(c.units.back(), map, status.changed_at);
            others.push_back(status.connections.size());
            status.connections.push_back(std::move(c));
        }
        for (auto& c : status.connections)
            if (c.profile.id == "bench") conn = &c;
        unit = &conn->units.front();
        fill_unit(*unit, map, status.changed_at);
        // Every connection and unit as a publish of the engine leaves it.
        ++status.revision;
        for (auto& c : status.connections) stamp(c, nullptr);
        store.profiles.push_back(conn->profile);
        state.connection = conn->profile.id;
        state.unit = unit->unit;
        state.selection = kRegisters / 2;
        state.reveal_selection = true;
    }
    // What an engine write does to the connection it changes: the state's revision moves and the
    // connection (and the unit, or every unit) carries it.
    void stamp(engine::ConnStatus& c, engine::UnitStatus* u) {
        c.revision = status.revision;
        for (auto& x : c.units)
            if (!u || &x == u) x.revision = status.revision;
    }
    // A poll of `u` of `c` with one new reading.
    void publish(engine::ConnStatus& c, engine::UnitStatus& u) {
        ++tick;
        u.values[tick % kRegisters].words[0] = tick;
        u.stats.ok += 1;
        ++status.revision;
        stamp(c, &u);
    }
    // A poll of the shown unit in which every reading changed.
    void publish_all_changed() {
        ++tick;
        for (engine::ValueSlot& v : unit->values) v.words[0] = static_cast<std::uint16_t>(v.words[0] + 1);
        ++status.revision;
        stamp(*conn, unit);
    }
    void others_publish() {
        for (std::size_t i : others) {
            engine::ConnStatus& c = status.connections[i];
            publish(c, c.units.front());
        }
    }
    void draw(ui::Ui& ui) {
        ui::ViewContext ctx = context(ui);
        ui::show_registers_view(ui, ctx, state, *conn, *unit, *unit->map, core::RegisterKind::Holding);
        queue.clear();
        actions.clear();
    }
    // The whole device tab: its header, banners and the registers sub-tab with the inspector.
    void draw_tab(ui::Ui& ui) {
        ui::ViewContext ctx = context(ui);
        ui::show_device_view(ui, ctx, state);
        queue.clear();
        actions.clear();
        toast.reset();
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
    const auto others = [&](ui::Ui& ui) {
        w.others_publish();
        w.draw(ui);
    };
    const auto own = [&](ui::Ui& ui) {
        w.publish(*w.conn, *w.unit);
        w.draw(ui);
    };
    const auto own_all = [&](ui::Ui& ui) {
        w.publish_all_changed();
        w.draw(ui);
    };
    for (int i = 0; i < 10; ++i) gui.frame(steady);  // scrolled to the selection; settles
    for (auto _ : state) gui.frame(steady);
    korvel::bench::count_view_frames(state, gui, steady, own, "rebuilt");
    korvel::bench::count_view_frames(state, gui, steady, own_all, "all_changed");
    korvel::bench::count_view_frames(state, gui, steady, others, "others");
    // The frame's own cost with 31 other connections publishing, over the empty frame.
    state.counters["others_over_empty_us"] = state.counters["others_us"] - state.counters["empty_us"];
    state.counters["rebuilt_over_empty_us"] = state.counters["rebuilt_us"] - state.counters["empty_us"];
}

// The whole device tab, settled and with every reading changing once a second (one frame in 60 follows
// a publish of all 5,000): the mean frame and the 99th percentile over the empty frame's.
void BM_DeviceTabFrame_5000(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    Gui gui(ImVec2(400, 300));
    World w;
    const auto tab = [&](ui::Ui& ui) { w.draw_tab(ui); };
    for (int i = 0; i < 10; ++i) gui.frame(tab);
    for (auto _ : state) gui.frame(tab);
    const auto empty = [](ui::Ui&) {};
    const double empty_s = gui.seconds_per_frame(empty, 200);
    const double steady_s = gui.seconds_per_frame(tab, 200);
    constexpr int frames = 600;
    std::vector<double> times;
    times.reserve(frames);
    for (int i = 0; i < frames; ++i) {
        if (i % 60 == 0) w.publish_all_changed();
        const auto t0 = clock::now();
        gui.frame(tab);
        times.push_back(std::chrono::duration<double>(clock::now() - t0).count());
    }
    double sum = 0;
    for (double t : times) sum += t;
    std::sort(times.begin(), times.end());
    const double p99 = times[times.size() * 99 / 100];
    state.counters["empty_us"] = empty_s * 1e6;
    state.counters["tab_us"] = steady_s * 1e6;
    state.counters["tab_over_empty_us"] = (steady_s - empty_s) * 1e6;
    state.counters["changing_mean_us"] = sum / frames * 1e6;
    state.counters["changing_p99_us"] = p99 * 1e6;
    state.counters["changing_p99_over_empty_us"] = (p99 - empty_s) * 1e6;
    state.counters["x_empty_frame"] = steady_s / empty_s;
}

BENCHMARK(BM_RegistersFrame_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceTabFrame_5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegistersFrame_5000)->Unit(benchmark::kMicrosecond);

}  // namespace
