// The simulator as the program runs it (started through a real engine, its device task publishing into
// the shared state) against a libmodbus server, each serving 1, 4 and 8 libmodbus clients over 127.0.0.1.
// Every client reads 125 holding registers (FC 03) in a loop on its own thread; the figure is the total
// requests per second. The libmodbus server serves all its clients from one thread with a select() loop,
// as libmodbus's own many-clients example does. Both sides are run in turns, 5 rounds after a warm-up, and
// each round and the median ratio are printed; nothing is asserted.
//
// KORVEL_BENCH_FULL=1 runs 10,000 requests per side in each round; without it, 1,000.
#include <benchmark/benchmark.h>

#include "bench_support.hpp"

namespace {

using namespace korvel;
using namespace korvel::engine;
using namespace korvel::bench;

// A simulator connection started through the engine, serving Modbus TCP only.
class EngineSimulator {
  public:
    EngineSimulator() : maps_("sim"), engine_((maps_.write_map("m.json", 125), maps_.path())) {
        if (!engine_.up()) return;
        ConnectionProfile p;
        p.id = "sim";
        p.name = "sim";
        SimulatorTransport t;
        t.map_file = "m.json";
        t.unit = 1;
        t.tcp_bind = "127.0.0.1:0";
        t.rtu = false;
        p.transport = t;
        DeviceProfile d;
        d.unit = 1;
        d.name = "sim";
        d.map_file = "m.json";
        p.devices = {d};
        engine_.send(cmd::OpenConnectionNoPoll{p});
        engine_.send(cmd::StartSimulator{"sim"});
        engine_.wait_for([&](const SharedState& s) {
            for (const auto& x : s.simulators) {
                if (x.connection_id == "sim" && x.running && x.tcp_endpoint) {
                    port_ = static_cast<std::uint16_t>(
                        std::stoi(x.tcp_endpoint->substr(x.tcp_endpoint->rfind(':') + 1)));
                    return true;
                }
            }
            return false;
        });
    }
    std::uint16_t port() const { return port_; }
    pthread_t native_thread() { return engine_.native_thread(); }
    std::uint64_t requests() {
        return engine_.read([](const SharedState& s) {
            for (const auto& x : s.simulators) {
                if (x.connection_id == "sim") return x.requests;
            }
            return std::uint64_t{0};
        });
    }

  private:
    MapsFolder maps_;
    Engine engine_;
    std::uint16_t port_ = 0;
};

// `clients` connected libmodbus clients read `total` requests between them, each from its own thread on
// a CPU other than the server's; requests per second.
double rate(std::vector<std::unique_ptr<LibmodbusClient>>& clients, int total, PinnedThreads& pinned) {
    const int n = static_cast<int>(clients.size());
    std::vector<int> ok(clients.size(), 0);
    const double secs = run_together(n, [&](int i) {
        pinned.pin_current(static_cast<std::size_t>(i), 1);
        ok[static_cast<std::size_t>(i)] = clients[static_cast<std::size_t>(i)]->read(total / n);
    });
    int sum = 0;
    for (int x : ok) sum += x;
    return secs > 0 ? sum / secs : 0;
}

std::vector<std::unique_ptr<LibmodbusClient>> connect(std::uint16_t port, int n) {
    std::vector<std::unique_ptr<LibmodbusClient>> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(std::make_unique<LibmodbusClient>(port));
        if (!out.back()->ok()) return {};
    }
    return out;
}

void BM_SimulatorVsLibmodbusServer(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    print_mode(fmt::format("simulator through the engine vs libmodbus server, {} client(s)", n),
               "10,000 requests per side and round",
               "1,000 requests per side and round; KORVEL_BENCH_FULL=1 for 10,000");
    EngineSimulator sim;
    LibmodbusServer server;
    auto sim_clients = connect(sim.port(), n);
    auto lib_clients = connect(server.port(), n);
    if (sim.port() == 0 || sim_clients.empty() || lib_clients.empty()) {
        state.SkipWithError("the simulator or the libmodbus server could not be reached");
        return;
    }
    // Where the scheduler puts the threads moves either side's rate by more than the sides differ: each
    // server keeps the first CPU, the clients share the others.
    PinnedThreads pinned;
    pinned.pin(sim.native_thread(), 0);
    pinned.pin(server.native_thread(), 0);
    for (auto _ : state) {
        const std::uint64_t served_before = sim.requests();
        const double m = interleaved_rounds(
            "simulator", [&](int k) { return rate(sim_clients, k, pinned); }, "libmodbus server",
            [&](int k) { return rate(lib_clients, k, pinned); });
        state.counters["simulator_to_libmodbus"] = m;
        // Every request sent to the simulator, warm-up included, should be in its published counts.
        const int sent = (warm_up_requests() / n + 5 * (requests_per_side() / n)) * n;
        fmt::print(
            "simulator / libmodbus server, {} client(s), median of 5: {:.3f} (goal >= 1.0); "
            "requests sent {}, published {}\n",
            n, m, sent, sim.requests() - served_before);
    }
}
BENCHMARK(BM_SimulatorVsLibmodbusServer)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
