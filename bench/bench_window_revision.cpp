// What the window does with the engine's changes in one frame when no device tab is in front, with 32
// connections each polling a unit on a map of 5,000 registers every 100 ms, every one read (an alarm code
// and 499 registers with a sentinel value, two of which read it): the explorer's rows and problem
// counts, the status bar's poll total, and the Problems list when its panel is open. Between two frames
// at 60 per second every connection has exchanged frames and about a sixth of the units finished a
// cycle; that is published before every pass. The cost of a frame's pass is printed with the share of a
// core it takes at 60 frames a second; nothing is asserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/map.hpp"
#include "model/chrome/side_scan.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/poll_total.hpp"
#include "model/workbench/rows.hpp"

namespace {

using namespace korvel;

constexpr std::size_t kConnections = 32;
constexpr std::size_t kRegisters = 5000;

std::shared_ptr<const core::Map> revision_bench_map() {
    auto m = std::make_shared<core::Map>();
    m->title = "Bench map";
    m->max_per_read = 125;
    m->registers.reserve(kRegisters);
    for (std::size_t i = 0; i < kRegisters; ++i) {
        core::Register r;
        r.address = static_cast<std::uint16_t>(i);
        r.name = i == 0 ? "alarm_code" : "reg_" + std::to_string(i);
        if (i == 0) {
            r.type = core::DataType::of(core::DataTypeKind::Enum);
            r.enum_labels[1] = "overheat";
        } else {
            r.type = core::DataType::of(i % 3 == 0 ? core::DataTypeKind::Int16 : core::DataTypeKind::Uint16);
        }
        if (i % 10 == 0 && i != 0) r.sentinel = {65535};
        m->registers.push_back(std::move(r));
    }
    return m;
}

struct RevisionWorld {
    engine::SharedState status;
    std::vector<engine::ConnectionProfile> profiles;
    app::WorkbenchState app;
    std::optional<app::PollTotal> poll_total;
    app::ListPanelState lists;
    std::size_t next = 0;
    std::uint16_t tick = 0;

    RevisionWorld() {
        const auto map = revision_bench_map();
        status.revision = 1;
        for (std::size_t n = 0; n < kConnections; ++n) {
            engine::ConnStatus c;
            c.profile.id = "line-" + std::to_string(n);
            c.profile.name = "Line " + std::to_string(n);
            c.profile.site = n < kConnections / 2 ? "North" : "South";
            c.profile.transport = engine::TcpTransport{"127.0.0.1", static_cast<std::uint16_t>(1502 + n), {}};
            engine::DeviceProfile d;
            d.unit = 1;
            d.name = "meter";
            d.map_file = "bench.json";
            c.profile.devices.push_back(d);
            c.link = engine::link_state::Connected{};
            engine::UnitStatus u;
            u.unit = 1;
            u.name = "meter";
            u.map_file = "bench.json";
            u.map = map;
            u.interval = 100;
            u.state = engine::unit_state::Polled{};
            u.values.assign(kRegisters, engine::ValueSlot{});
            for (std::size_t i = 0; i < kRegisters; ++i) {
                u.values[i].present = true;
                u.values[i].count = 1;
                u.values[i].words[0] = static_cast<std::uint16_t>(i == 10 || i == 20 ? 65535 : i);
            }
            u.values[0].words[0] = n % 4 == 0 ? 1 : 0;  // every fourth line in alarm
            c.units.push_back(std::move(u));
            c.revision = c.units.front().revision = status.revision;
            profiles.push_back(c.profile);
            status.connections.push_back(std::move(c));
        }
    }
    // What reaches the window between two frames: every connection's exchanges (the connection
    // changes) and a sixth of the units' finished cycles (a reading changes), each write moving the
    // state's revision and stamping what it changed, as the engine does.
    void frame_of_changes() {
        for (engine::ConnStatus& c : status.connections) c.revision = ++status.revision;
        for (std::size_t n = 0; n < kConnections / 6; ++n) {
            engine::ConnStatus& c = status.connections[next++ % kConnections];
            engine::UnitStatus& u = c.units.front();
            ++tick;
            u.values[1 + tick % (kRegisters - 1)].words[0] = tick;
            u.stats.ok += 1;
            ++status.revision;
            c.revision = u.revision = status.revision;
        }
    }
    void explorer_pass() {
        app::refresh_problem_summaries(app, profiles, status.connections, status.changed_at);
        app::refresh_poll_total(poll_total, status);
        benchmark::DoNotOptimize(app.rows.data());
    }
    void problems_pass() {
        app::refresh_problems(lists, status, app.unit_problems);
        benchmark::DoNotOptimize(lists.problems.data());
    }
};

// The frame's pass as counters: its time and the share of a core at 60 frames a second.
template <typename Pass>
void window_revision_frames(benchmark::State& state, RevisionWorld& w, Pass&& pass) {
    pass();
    double seconds = 0;
    for (auto _ : state) {
        w.frame_of_changes();
        const auto t0 = std::chrono::steady_clock::now();
        pass();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double per_frame = seconds / double(state.iterations());
    state.counters["pass_us"] = per_frame * 1e6;
    state.counters["core_pct_at_60fps"] = per_frame * 60 * 100;
}

void BM_WindowRevision_32x5000_Explorer(benchmark::State& state) {
    RevisionWorld w;
    window_revision_frames(state, w, [&] { w.explorer_pass(); });
}

void BM_WindowRevision_32x5000_ExplorerAndProblems(benchmark::State& state) {
    RevisionWorld w;
    window_revision_frames(state, w, [&] {
        w.explorer_pass();
        w.problems_pass();
    });
}

BENCHMARK(BM_WindowRevision_32x5000_Explorer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowRevision_32x5000_ExplorerAndProblems)->Unit(benchmark::kMicrosecond);

}  // namespace
