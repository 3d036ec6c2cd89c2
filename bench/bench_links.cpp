// Links: the engine's exchange path and its full polling path against a libmodbus client on the same
// local Modbus TCP server, and a real engine polling 8 connections x 4 units every 10 ms, then libmodbus
// clients keeping the same schedule. Every figure is printed; nothing is asserted. In the first two the
// clients take turns on one CPU and the server has another, wherever the machine gives more than one; the
// polling path is measured once more with every thread where the scheduler puts it.
//
// KORVEL_BENCH_FULL=1 runs the long form: 10,000 requests per side in each of 5 interleaved rounds, and a
// 120 s run of 8 x 4 (first and last 30 s compared, the clients for 30 s). Without it the same lines are
// printed from short runs (1,000 requests per side and round; 8 x 4 for 4 s, windows of 1.5 s).
#include <benchmark/benchmark.h>

#include <iterator>
#include <map>
#include <optional>

#include "bench_support.hpp"
#include "conn.hpp"
#include "engine_state.hpp"

namespace {

using namespace korvel;
using namespace korvel::engine;
using namespace korvel::bench;

asio::awaitable<void> engine_exchanges(ConnTask* t, int n, int* ok) {
    const core::Request r = core::ReadHoldingRegisters{0, 125};
    for (int i = 0; i < n; ++i) {
        auto x = co_await exchange_request(*t, r, 1, ExchangeOrigin::Poll, 1s, false);
        if (auto* d = std::get_if<ExchangeDone>(&x);
            d && std::holds_alternative<exchange_outcome::Ok>(d->outcome)) {
            ++*ok;
        }
    }
}

asio::awaitable<void> open_link(ConnTask* t, std::uint16_t port, bool* up) {
    auto s = co_await open_tcp_stream("127.0.0.1", port);
    if (!s.ok()) co_return;
    LinkTemplate tmpl;
    tmpl.framing = Framing::Mbap;
    t->link.emplace(tmpl, s.value());
    *up = true;
}

// FC03 x 125, one request in flight: the engine's exchange path (a connection task's link, frames and
// counters published) and a libmodbus client, in turns on one select() libmodbus server.
void BM_ExchangeVsLibmodbus(benchmark::State& state) {
    print_mode("exchange path vs libmodbus client", "10,000 requests per side and round",
               "1,000 requests per side and round; KORVEL_BENCH_FULL=1 for 10,000");
    LibmodbusServer server;
    asio::io_context io;
    ConnTask t;
    t.connection_id = "bench";
    t.shared = std::make_shared<EngineShared>();
    t.shared->with_write([](SharedState& s) {
        ConnStatus c;
        c.profile.id = "bench";
        s.connections.push_back(std::move(c));
    });
    bool up = false;
    asio::co_spawn(io, open_link(&t, server.port(), &up), asio::detached);
    io.run();
    LibmodbusClient lib(server.port());
    if (!up || !lib.ok()) {
        state.SkipWithError("a client could not connect");
        return;
    }
    // Both clients run on this thread.
    PinnedThreads pinned;
    pinned.pin(server.native_thread(), 0);
    pinned.pin(::pthread_self(), 1);
    auto engine_rate = [&](int n) {
        io.restart();
        int ok = 0;
        bool done = false;
        const auto a = Clock::now();
        asio::co_spawn(io, engine_exchanges(&t, n, &ok), [&](const std::exception_ptr&) { done = true; });
        // Until the exchanges end: the link's read deadline keeps a wait on the runtime after them.
        while (!done) io.run_one();
        return ok / seconds_since(a);
    };
    auto lib_rate = [&](int n) { return client_rate(lib, n); };
    for (auto _ : state) {
        const double m = interleaved_rounds("engine", engine_rate, "libmodbus", lib_rate);
        state.counters["engine_to_libmodbus"] = m;
        fmt::print("exchange path / libmodbus client, median of 5: {:.3f} (goal >= 1.0)\n", m);
    }
    t.link.reset();
}
BENCHMARK(BM_ExchangeVsLibmodbus)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The full polling path: a real engine with one TCP connection polling FC03 x 125 as fast as its
// scheduler lets it, every reading published into the shared state, against a libmodbus client reading
// the same in a loop from the same server. A unit is due at most once a millisecond, so one unit would cap
// the engine at 1,000 requests/s; the connection carries 64 units (unit ids 1..64, the same map, interval
// 1 ms), which keeps one always due and the link busy back to back. Run twice: with the server, the
// engine and the client each pinned to a CPU, and with every thread on the CPUs the scheduler picks, as
// the program runs.
void BM_PollingVsLibmodbus(benchmark::State& state) {
    const bool pin = state.range(0) != 0;
    const char* cpus = pin ? "pinned CPUs" : "free CPUs";
    print_mode(fmt::format("full polling path vs libmodbus client, {}", cpus),
               "10,000 requests per side and round",
               "1,000 requests per side and round; KORVEL_BENCH_FULL=1 for 10,000");
    constexpr int units = 64;
    LibmodbusServer server;
    MapsFolder maps("polling");
    maps.write_map("m.json", 125);
    Engine engine(maps.path());
    LibmodbusClient lib(server.port());
    if (!engine.up() || !lib.ok()) {
        state.SkipWithError("the engine or the libmodbus client did not start");
        return;
    }
    ConnectionProfile p = tcp_connection("poll", server.port(), 1, 1000, units);
    p.max_per_read = 125;
    engine.send(cmd::SetPolling{false});
    engine.send(cmd::OpenConnection{p});
    engine.send(cmd::Connect{"poll"});
    if (!engine.wait_for([](const SharedState& s) {
            return !s.connections.empty() &&
                   std::holds_alternative<link_state::Connected>(s.connections[0].link);
        })) {
        state.SkipWithError("the engine did not connect");
        return;
    }
    // Pinned, the engine polls on the CPU where this thread runs the libmodbus client; while the engine
    // polls, this thread only watches, from a third CPU where there is one.
    std::optional<PinnedThreads> pinned;
    if (pin) {
        pinned.emplace();
        pinned->pin(server.native_thread(), 0);
        pinned->pin(engine.native_thread(), 1);
    }
    auto pin_self = [&](std::size_t cpu) {
        if (pinned) pinned->pin(::pthread_self(), cpu);
    };
    auto count = [&] { return engine.read([](const SharedState& s) { return total_ok_polls(s); }); };
    // CPU seconds and requests of each side over the rounds (not the warm-up, the first call of each):
    // the cost of one request, apart from the waits a loaded machine adds to the rates.
    int engine_calls = 0;
    int lib_calls = 0;
    double engine_cpu = 0;
    std::uint64_t engine_requests = 0;
    double lib_cpu = 0;
    std::uint64_t lib_requests = 0;
    // Polling on until `n` more readings are published; the rate from the first new one to the n-th.
    auto engine_rate = [&](int n) {
        pin_self(2);
        const std::uint64_t c0 = count();
        const double cpu0 = engine.cpu_seconds();
        engine.send(cmd::SetPolling{true});
        std::uint64_t first = c0;
        const auto limit = Clock::now() + 60s;
        while ((first = count()) == c0 && Clock::now() < limit) std::this_thread::sleep_for(100us);
        const auto a = Clock::now();
        std::uint64_t c = first;
        while ((c = count()) < first + static_cast<std::uint64_t>(n) && Clock::now() < limit)
            std::this_thread::sleep_for(2ms);
        const double rate = static_cast<double>(c - first) / seconds_since(a);
        engine.send(cmd::SetPolling{false});
        // Let the last request in flight finish before the other side runs.
        for (std::uint64_t last = count();;) {
            std::this_thread::sleep_for(20ms);
            const std::uint64_t now = count();
            if (now == last) break;
            last = now;
        }
        if (engine_calls++ > 0) {
            engine_cpu += engine.cpu_seconds() - cpu0;
            engine_requests += count() - c0;
        }
        return rate;
    };
    auto lib_rate = [&](int n) {
        pin_self(1);
        const double cpu0 = thread_cpu_seconds();
        const double rate = client_rate(lib, n);
        if (lib_calls++ > 0) {
            lib_cpu += thread_cpu_seconds() - cpu0;
            lib_requests += static_cast<std::uint64_t>(n);
        }
        return rate;
    };
    for (auto _ : state) {
        const double m = interleaved_rounds("engine polling", engine_rate, "libmodbus", lib_rate);
        state.counters["polling_to_libmodbus"] = m;
        fmt::print("full polling path / libmodbus client, {}, median of 5: {:.3f} (goal >= 1.0)\n", cpus, m);
        const double engine_us = engine_requests ? engine_cpu / static_cast<double>(engine_requests) * 1e6 : 0;
        const double lib_us = lib_requests ? lib_cpu / static_cast<double>(lib_requests) * 1e6 : 0;
        state.counters["engine_cpu_us_per_request"] = engine_us;
        fmt::print("  CPU per request: engine thread {:.1f} us, libmodbus client {:.1f} us, ratio {:.2f}\n",
                   engine_us, lib_us, lib_us > 0 ? engine_us / lib_us : 0.0);
        const auto errors = engine.read([](const SharedState& s) {
            std::uint64_t n = 0;
            for (const auto& c : s.connections) {
                for (const auto& u : c.units) n += u.stats.failed;
            }
            return n;
        });
        if (errors) fmt::print("  (engine polls that failed: {})\n", errors);
        const auto [requests, polls] = engine.read([](const SharedState& s) {
            return std::pair{total_exchanges(s), total_ok_polls(s)};
        });
        fmt::print("  ({} units at 1 ms on one connection, {:.2f} requests per poll, {} polls in all)\n", units,
                   polls ? static_cast<double>(requests) / static_cast<double>(polls) : 0.0, polls);
    }
}
BENCHMARK(BM_PollingVsLibmodbus)
    ->ArgName("pinned")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// A poll as the engine started it, or a request as a server saw it arrive: when (the engine's
// microseconds) and the unit.
using UnitTime = LibmodbusServer::Arrival;

// Adds to `late` how late each of a connection's times between `from_us` and `to_us` came: against the
// same unit's previous one + 10 ms.
void add_lateness(std::vector<std::uint64_t>& late, const std::vector<UnitTime>& times, std::uint64_t from_us,
                  std::uint64_t to_us) {
    std::map<std::uint8_t, std::uint64_t> previous;
    for (const auto& t : times) {
        if (auto it = previous.find(t.unit); it != previous.end() && t.at_us >= from_us && t.at_us <= to_us) {
            const std::uint64_t due = it->second + 10'000;
            late.push_back(t.at_us > due ? t.at_us - due : 0);
        }
        previous[t.unit] = t.at_us;
    }
}

double p99_ms(std::vector<std::uint64_t>& late) {
    std::sort(late.begin(), late.end());
    return static_cast<double>(quantile(late, 0.99)) / 1000.0;
}

// The 99th percentile of how late requests reached the servers between `from_us` and `to_us`.
double server_p99_ms(const std::vector<std::unique_ptr<LibmodbusServer>>& servers, std::uint64_t from_us,
                     std::uint64_t to_us) {
    std::vector<std::uint64_t> late;
    for (const auto& server : servers) add_lateness(late, server->arrivals(), from_us, to_us);
    return p99_ms(late);
}

// The same schedule kept by plain libmodbus clients, one thread per server that sleeps until each 10 ms
// cycle is due and then reads its units in turn, for `length` after a settling cycle: the lateness this
// machine gives any client. The servers' p99 over that time; a negative value when a client failed.
double reference_server_p99_ms(const std::vector<std::unique_ptr<LibmodbusServer>>& servers, int units,
                               Clock::duration length, std::size_t expected) {
    for (const auto& server : servers) server->keep_arrivals(expected);
    const auto start = Clock::now() + 100ms;
    const auto end = start + length;
    std::atomic<bool> failed = false;
    std::vector<std::thread> clients;
    for (const auto& server : servers) {
        clients.emplace_back([&, port = server->port()] {
            LibmodbusClient client(port);
            if (!client.ok()) {
                failed = true;
                return;
            }
            for (auto due = start; due < end; due += 10ms) {
                std::this_thread::sleep_until(due);
                for (int u = 1; u <= units; ++u)
                    if (!client.read_unit(static_cast<std::uint8_t>(u), 1)) failed = true;
            }
        });
    }
    for (auto& c : clients) c.join();
    if (failed) return -1.0;
    const auto us = [](Clock::time_point t) { return engine::micros_since(engine::time_base(), t); };
    return server_p99_ms(servers, us(start + 20ms), us(end));
}

// 8 connections x 4 units at 10 ms. Achieved polls per second against the ideal and the 99th percentile of
// how late a poll started after its due time (the previous start of that unit + 10 ms), in the first and
// the last window of the run, and the engine thread's CPU in both windows.
void BM_EightConnectionsFourUnits(benchmark::State& state) {
    print_mode("8 x 4 at 10 ms", "120 s run, windows of 30 s",
               "4 s run, windows of 1.5 s; KORVEL_BENCH_FULL=1 for 120 s");
    constexpr int connections = 8;
    constexpr int units = 4;
    const auto run = full_mode() ? 120s : 4s;
    const auto window = full_mode() ? 30s : 1500ms;
    MapsFolder maps("links");
    maps.write_map("m.json", 1);
    std::vector<std::unique_ptr<LibmodbusServer>> servers;
    for (int i = 0; i < connections; ++i) servers.push_back(std::make_unique<LibmodbusServer>(1));
    // A unit polls 100 times a second; room for a quarter more, made before the run, so that no list
    // grows while the engine waits for the read lock below or a server for its reply.
    const auto expected = static_cast<std::size_t>(
        std::chrono::duration_cast<std::chrono::seconds>(run).count() * 100 * units * 5 / 4);
    double last_server_p99 = 0;

    for (auto _ : state) {
        Engine engine(maps.path());
        if (!engine.up()) {
            state.SkipWithError("the engine did not start");
            break;
        }
        for (int c = 0; c < connections; ++c) {
            engine.send(cmd::OpenConnection{tcp_connection(
                fmt::format("c{}", c), servers[static_cast<std::size_t>(c)]->port(), 10, 500, units)});
        }
        std::this_thread::sleep_for(500ms);  // connect and settle
        for (auto& server : servers) server->keep_arrivals(expected);

        // The frame ring keeps the newest 5,000 records; read new ones every 250 ms.
        std::map<std::string, std::uint64_t> seen;  // the next sequence number to take
        std::map<std::string, std::vector<UnitTime>> starts;
        engine.read([&](const SharedState& s) {
            for (const auto& c : s.connections) make_room(starts[c.profile.id], expected);
            return 0;
        });
        auto collect = [&] {
            engine.read([&](const SharedState& s) {
                for (const auto& c : s.connections) {
                    auto& next = seen[c.profile.id];
                    auto& out = starts[c.profile.id];
                    // Only the records added since the last look: the engine waits for this read lock.
                    const auto& records = c.frames.records;
                    auto it = records.end();
                    while (it != records.begin() && std::prev(it)->seq >= next) --it;
                    for (; it != records.end(); ++it) {
                        next = it->seq + 1;
                        if (it->origin == ExchangeOrigin::Poll) out.push_back({it->start_us, it->unit});
                    }
                }
                return 0;
            });
        };
        struct Mark {
            std::uint64_t us = 0;
            std::uint64_t ok = 0;
            double cpu = 0;
            SchedCounts sched;
        };
        auto mark = [&] {
            collect();
            return Mark{engine.shared().now_us(),
                        engine.read([](const SharedState& s) { return total_ok_polls(s); }),
                        engine.cpu_seconds(), Engine::sched_counts()};
        };
        const double load = load_average();
        std::vector<Mark> marks;  // start, end of the first window, start of the last window, end
        const auto t0 = Clock::now();
        const std::vector<Clock::time_point> at = {t0, t0 + window, t0 + run - window, t0 + run};
        for (const auto when : at) {
            while (Clock::now() + 250ms < when) {
                std::this_thread::sleep_for(250ms);
                collect();
            }
            std::this_thread::sleep_until(when);
            marks.push_back(mark());
        }
        const double ideal = connections * units * 100.0;
        auto report = [&](const char* name, const Mark& from, const Mark& to) {
            std::vector<std::uint64_t> late;
            for (const auto& [id, list] : starts) add_lateness(late, list, from.us, to.us);
            const double secs = static_cast<double>(to.us - from.us) / 1e6;
            const double achieved = static_cast<double>(to.ok - from.ok) / secs;
            const double p99 = p99_ms(late);
            const double cpu = (to.cpu - from.cpu) / secs * 100.0;
            fmt::print(
                "{} {:.1f} s: {:.0f} polls/s of {:.0f} ideal ({:.2f} %), p99 lateness {:.2f} ms, "
                "engine thread CPU {:.1f} %\n",
                name, secs, achieved, ideal, achieved / ideal * 100.0, p99, cpu);
            // Lateness that a busy machine adds: the engine thread was ready but had no CPU.
            fmt::print(
                "  {}: engine thread waited for a CPU {:.1f} ms in all, {:.1f} us per run on average\n", name,
                (to.sched.wait_s - from.sched.wait_s) * 1e3, to.sched.wait_us_per_slice(from.sched));
            return std::tuple{achieved / ideal, p99, cpu};
        };
        const auto [first_ratio, first_p99, first_cpu] = report("first", marks[0], marks[1]);
        const auto [last_ratio, last_p99, last_cpu] = report("last", marks[2], marks[3]);
        const double first_server_p99 = server_p99_ms(servers, marks[0].us, marks[1].us);
        last_server_p99 = server_p99_ms(servers, marks[2].us, marks[3].us);
        state.counters["last_server_p99_late_ms"] = last_server_p99;
        fmt::print("p99 lateness at the servers: first {:.2f} ms, last {:.2f} ms (goal <= 1 ms)\n",
                   first_server_p99, last_server_p99);
        fmt::print("  (load average {:.2f} at the start, {:.2f} at the end, {} CPUs)\n", load, load_average(),
                   std::thread::hardware_concurrency());
        state.counters["last_achieved_pct"] = last_ratio * 100.0;
        state.counters["last_p99_late_ms"] = last_p99;
        state.counters["first_cpu_pct"] = first_cpu;
        state.counters["last_cpu_pct"] = last_cpu;
        fmt::print(
            "8 x 4 at 10 ms, last window: {:.2f} % of ideal (goal >= 99 %), p99 lateness {:.2f} ms "
            "(goal <= 1 ms); engine CPU first {:.1f} %, last {:.1f} % (goal: flat)\n",
            last_ratio * 100.0, last_p99, first_cpu, last_cpu);
        (void)first_ratio;
        (void)first_p99;
    }
    // The engine is gone: the same schedule once more, kept by libmodbus clients.
    const double reference = reference_server_p99_ms(servers, units, window, expected);
    if (reference < 0) {
        state.SkipWithError("a libmodbus client failed");
        return;
    }
    state.counters["libmodbus_server_p99_late_ms"] = reference;
    fmt::print(
        "libmodbus clients on the same schedule ({:.1f} s, a thread each): p99 lateness at the servers "
        "{:.2f} ms; the engine's last window {:.2f} ms\n",
        std::chrono::duration<double>(window).count(), reference, last_server_p99);
}
BENCHMARK(BM_EightConnectionsFourUnits)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
