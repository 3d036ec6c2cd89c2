// The simulator as the program runs it (started through a real engine, its device task publishing into
// the shared state) against a libmodbus server, each serving 1, 4 and 8 libmodbus clients over 127.0.0.1.
// Every client reads 125 holding registers (FC 03) in a loop on its own thread; the figure is the total
// requests per second. Then 32 simulators of 5,000 registers in one engine, each read on a fixed schedule,
// against the ideal rate and 32 libmodbus servers. The libmodbus server serves all its clients from one
// thread with a select() loop, as libmodbus's own many-clients example does. Both sides are run in turns, 5
// rounds after a warm-up, and each round and the median ratio are printed; nothing is asserted.
//
// KORVEL_BENCH_FULL=1 runs 10,000 requests per side in each round; without it, 1,000.
#include <benchmark/benchmark.h>

#include "bench_support.hpp"

namespace {

using namespace korvel;
using namespace korvel::engine;
using namespace korvel::bench;

// Simulator connections started through one engine, each serving Modbus TCP only on a map of `registers`
// uint16 holding registers, with a device row for its unit as the program opens it.
class EngineSimulator {
  public:
    explicit EngineSimulator(int count = 1, int registers = 125)
        : maps_("sim"), engine_((maps_.write_map("m.json", registers), maps_.path())) {
        if (!engine_.up()) return;
        for (int i = 0; i < count; ++i) {
            const std::string id = fmt::format("sim{}", i);
            ConnectionProfile p;
            p.id = id;
            p.name = id;
            SimulatorTransport t;
            t.map_file = "m.json";
            t.unit = 1;
            t.tcp_bind = "127.0.0.1:0";
            t.rtu = false;
            p.transport = t;
            DeviceProfile d;
            d.unit = 1;
            d.name = id;
            d.map_file = "m.json";
            p.devices = {d};
            engine_.send(cmd::OpenConnectionNoPoll{p});
            engine_.send(cmd::StartSimulator{id});
        }
        engine_.wait_for([&](const SharedState& s) {
            std::vector<std::uint16_t> ports;
            for (const auto& x : s.simulators) {
                if (x.running && x.tcp_endpoint) {
                    ports.push_back(static_cast<std::uint16_t>(
                        std::stoi(x.tcp_endpoint->substr(x.tcp_endpoint->rfind(':') + 1))));
                }
            }
            if (ports.size() < static_cast<std::size_t>(count)) return false;
            ports_ = std::move(ports);
            return true;
        });
    }
    std::uint16_t port() const { return ports_.empty() ? 0 : ports_.front(); }
    const std::vector<std::uint16_t>& ports() const { return ports_; }
    pthread_t native_thread() { return engine_.native_thread(); }
    double cpu_seconds() { return engine_.cpu_seconds(); }
    // Requests served by all the simulators.
    std::uint64_t requests() {
        return engine_.read([](const SharedState& s) {
            std::uint64_t n = 0;
            for (const auto& x : s.simulators) n += x.requests;
            return n;
        });
    }

  private:
    MapsFolder maps_;
    Engine engine_;
    std::vector<std::uint16_t> ports_;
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

namespace {

// One libmodbus client per server keeps a schedule on its own thread: every 100 ms, 40 reads of 125
// registers one after the other (the whole map of 5,000), for `settle` and then for `length`, in which the
// reads are counted. A cycle that starts late is not skipped, so a server that cannot keep up shows as a
// lower rate. The reads done per second in `length`, or a negative value when a client could not connect.
double scheduled_rate(const std::vector<std::uint16_t>& ports, Clock::duration settle, Clock::duration length) {
    const auto start = Clock::now() + 200ms;
    const auto counted = start + settle;
    const auto end = counted + length;
    std::atomic<bool> failed = false;
    std::atomic<std::uint64_t> done{0};
    std::vector<std::thread> clients;
    for (const std::uint16_t port : ports) {
        clients.emplace_back([&, port] {
            LibmodbusClient client(port);
            if (!client.ok()) {
                failed = true;
                return;
            }
            std::uint64_t ok = 0;
            for (auto due = start; due < end; due += 100ms) {
                std::this_thread::sleep_until(due);
                for (int k = 0; k < 40; ++k) {
                    const bool read = client.read_at(k * 125, 125);
                    if (due >= counted && read) ++ok;
                }
            }
            done.fetch_add(ok);
        });
    }
    for (auto& c : clients) c.join();
    if (failed) return -1.0;
    // The last cycle's reads may end after `end`: the time to the last one counts.
    const double secs = std::max(seconds_since(counted), std::chrono::duration<double>(length).count());
    return static_cast<double>(done.load()) / secs;
}

// 32 simulators of 5,000 registers in one engine, one libmodbus client each reading 40 x 125 registers
// every 100 ms, as bench/app_many.sh runs them in the program; then the same clients against 32 libmodbus
// servers (a thread each). Each side's reads per second against the ideal, and the simulators' rate
// against the servers'. The reads are counted after 6 s of the same schedule, by which time every chart
// history of the simulators' device rows is full, as it is for most of a session.
void BM_ManySimulators(benchmark::State& state) {
    constexpr int count = 32;
    constexpr int registers = 5000;
    const auto settle = 6s;
    const auto length = full_mode() ? 10s : 3s;
    print_mode("32 simulators of 5,000 registers, 40 reads per 100 ms each", "10 s per side after 6 s",
               "3 s per side after 6 s; KORVEL_BENCH_FULL=1 for 10 s");
    const double ideal = count * 400.0;
    for (auto _ : state) {
        double sim_rate = 0;
        double sim_cpu = 0;
        {
            EngineSimulator sims(count, registers);
            if (sims.ports().size() != count) {
                state.SkipWithError("the simulators did not start");
                return;
            }
            const double cpu0 = sims.cpu_seconds();
            sim_rate = scheduled_rate(sims.ports(), settle, length);
            sim_cpu = (sims.cpu_seconds() - cpu0) / std::chrono::duration<double>(settle + length).count() * 100.0;
        }
        double lib_rate = 0;
        {
            std::vector<std::unique_ptr<LibmodbusServer>> servers;
            std::vector<std::uint16_t> ports;
            for (int i = 0; i < count; ++i) {
                servers.push_back(std::make_unique<LibmodbusServer>(registers));
                ports.push_back(servers.back()->port());
            }
            lib_rate = scheduled_rate(ports, settle, length);
        }
        if (sim_rate < 0 || lib_rate < 0) {
            state.SkipWithError("a client could not connect");
            return;
        }
        state.counters["simulators_pct_of_ideal"] = sim_rate / ideal * 100.0;
        state.counters["simulators_to_libmodbus"] = lib_rate > 0 ? sim_rate / lib_rate : 0;
        fmt::print(
            "32 simulators x 5,000 registers: {:.0f} reads/s of {:.0f} ideal ({:.2f} %, goal >= 99 %), "
            "engine "
            "thread CPU {:.1f} %; libmodbus servers {:.0f} reads/s ({:.2f} %); simulators / libmodbus "
            "servers {:.3f}\n",
            sim_rate, ideal, sim_rate / ideal * 100.0, sim_cpu, lib_rate, lib_rate / ideal * 100.0,
            lib_rate > 0 ? sim_rate / lib_rate : 0.0);
    }
}
BENCHMARK(BM_ManySimulators)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
