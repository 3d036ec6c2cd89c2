// The engine's polling while a reader holds the shared state's read lock the way the window does while it
// draws a frame. A real engine polls N local libmodbus servers, one unit each on a map of 5,000 holding
// registers (40 reads of 125) every 100 ms; a reader thread takes the read lock for `hold` ms out of every
// 16 ms. Printed: the requests per second against the ideal rate (N x 40 every 100 ms) with no reader and
// with the reader, and their ratio. Nothing is asserted.
//
// KORVEL_BENCH_FULL=1 measures 10 s per phase; without it, 3 s.
#include <benchmark/benchmark.h>

#include "bench_support.hpp"

namespace {

using namespace korvel;
using namespace korvel::engine;
using namespace korvel::bench;

constexpr int kPublishRegisters = 5'000;
constexpr int kPublishReadsPerCycle = kPublishRegisters / 125;
constexpr std::uint32_t kPublishIntervalMs = 100;

struct PublishPhase {
    double rate = 0;     // requests per second
    double cpu_pct = 0;  // the engine thread's CPU
};

// Requests per second over `span`, while `reader` (if any) runs on its own thread.
PublishPhase publish_phase(Engine& engine, std::chrono::milliseconds span, std::chrono::milliseconds hold) {
    std::atomic<bool> done{false};
    std::thread reader;
    if (hold.count() > 0) {
        reader = std::thread([&] {
            auto next = Clock::now();
            while (!done.load()) {
                {
                    auto lock = engine.shared().read_lock();
                    std::this_thread::sleep_for(hold);
                }
                next += 16ms;
                std::this_thread::sleep_until(next);
            }
        });
    }
    auto count = [&] { return engine.read([](const SharedState& s) { return total_ok_polls(s); }); };
    const std::uint64_t c0 = count();
    const double cpu0 = engine.cpu_seconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(span);
    done = true;
    if (reader.joinable()) reader.join();
    const std::uint64_t c1 = count();
    const double secs = seconds_since(t0);
    return {static_cast<double>(c1 - c0) / secs, (engine.cpu_seconds() - cpu0) / secs * 100.0};
}

void BM_PollingUnderReader(benchmark::State& state) {
    print_mode("polling under a reader", "10 s per phase", "3 s per phase; KORVEL_BENCH_FULL=1 for 10 s");
    const int connections = static_cast<int>(state.range(0));
    const auto hold = std::chrono::milliseconds(state.range(1));
    const auto span = full_mode() ? 10s : 3s;
    MapsFolder maps("publish");
    maps.write_map("m.json", kPublishRegisters);
    std::vector<std::unique_ptr<LibmodbusServer>> servers;
    for (int i = 0; i < connections; ++i) servers.push_back(std::make_unique<LibmodbusServer>(kPublishRegisters));
    const double ideal = connections * kPublishReadsPerCycle * (1000.0 / kPublishIntervalMs);

    for (auto _ : state) {
        Engine engine(maps.path());
        if (!engine.up()) {
            state.SkipWithError("the engine did not start");
            break;
        }
        for (int c = 0; c < connections; ++c) {
            ConnectionProfile p = tcp_connection(fmt::format("c{}", c), servers[static_cast<std::size_t>(c)]->port(),
                                                 kPublishIntervalMs, 1000, 1);
            p.max_per_read = 125;
            engine.send(cmd::OpenConnection{p});
        }
        std::this_thread::sleep_for(1s);  // connect and settle
        const PublishPhase free = publish_phase(engine, span, 0ms);
        const PublishPhase held = publish_phase(engine, span, hold);
        state.counters["free_pct_of_ideal"] = free.rate / ideal * 100.0;
        state.counters["held_pct_of_ideal"] = held.rate / ideal * 100.0;
        fmt::print(
            "{} x {} registers at {} ms, reader {} ms of every 16 ms: no reader {:.0f}/s ({:.2f} % of {:.0f} "
            "ideal, engine CPU {:.1f} %), with reader {:.0f}/s ({:.2f} % of ideal, engine CPU {:.1f} %); "
            "reader / no reader {:.3f} (goal: >= 99 % of ideal)\n",
            connections, kPublishRegisters, kPublishIntervalMs, hold.count(), free.rate,
            free.rate / ideal * 100.0, ideal, free.cpu_pct, held.rate, held.rate / ideal * 100.0, held.cpu_pct,
            free.rate > 0 ? held.rate / free.rate : 0.0);
    }
}
BENCHMARK(BM_PollingUnderReader)
    ->Args({8, 4})
    ->Args({32, 4})
    ->Args({32, 12})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
