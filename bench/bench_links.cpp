// Links: the engine's exchange path against a libmodbus client on the same local Modbus TCP server, and
// the engine polling 8 connections x 4 units every 10 ms. Both print their figures; nothing is asserted.
#include <benchmark/benchmark.h>
#include <modbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "korvel/engine/commands.hpp"

#include "conn.hpp"
#include "engine_state.hpp"

namespace {

using namespace korvel;
using namespace korvel::engine;
using namespace std::chrono_literals;

// A libmodbus TCP server on a loopback port, one client at a time, on its own thread.
class LocalServer {
  public:
    LocalServer() {
        map_ = modbus_mapping_new(0, 0, 1000, 0);
        for (int i = 0; i < 1000; ++i) map_->tab_registers[i] = static_cast<std::uint16_t>(i);
        ctx_ = modbus_new_tcp("127.0.0.1", 0);
        // Port 0 is not accepted by every libmodbus; pick one from the system first.
        asio::io_context io;
        asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        port_ = a.local_endpoint().port();
        a.close();
        modbus_free(ctx_);
        ctx_ = modbus_new_tcp("127.0.0.1", port_);
        listen_ = modbus_tcp_listen(ctx_, 1);
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalServer() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        if (thread_.joinable()) thread_.join();
        modbus_free(ctx_);
        modbus_mapping_free(map_);
    }
    std::uint16_t port() const { return port_; }

  private:
    void serve() {
        std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!stop_) {
            int s = listen_;
            if (modbus_tcp_accept(ctx_, &s) < 0) return;
            for (;;) {
                const int rc = modbus_receive(ctx_, query);
                if (rc > 0) {
                    modbus_reply(ctx_, query, rc, map_);
                } else if (rc == -1) {
                    break;
                }
            }
            ::close(modbus_get_socket(ctx_));
        }
    }
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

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

// FC03 x 125 registers, one request in flight: the engine's exchange path and libmodbus, in turns.
void BM_ExchangeVsLibmodbus(benchmark::State& state) {
    LocalServer server;
    constexpr int batch = 200;
    double engine_s = 0;
    double lib_s = 0;
    std::int64_t engine_n = 0;
    std::int64_t lib_n = 0;
    for (auto _ : state) {
        {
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
            if (!up) {
                state.SkipWithError("the engine could not connect");
                return;
            }
            io.restart();
            int ok = 0;
            const auto a = std::chrono::steady_clock::now();
            asio::co_spawn(io, engine_exchanges(&t, batch, &ok), asio::detached);
            io.run();
            engine_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
            engine_n += ok;
            t.link.reset();
        }
        {
            modbus_t* c = modbus_new_tcp("127.0.0.1", server.port());
            if (modbus_connect(c) != 0) {
                modbus_free(c);
                state.SkipWithError("libmodbus could not connect");
                return;
            }
            std::uint16_t regs[125];
            const auto a = std::chrono::steady_clock::now();
            for (int i = 0; i < batch; ++i) lib_n += modbus_read_registers(c, 0, 125, regs) == 125 ? 1 : 0;
            lib_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
            modbus_close(c);
            modbus_free(c);
        }
    }
    const double engine_rate = engine_s > 0 ? static_cast<double>(engine_n) / engine_s : 0;
    const double lib_rate = lib_s > 0 ? static_cast<double>(lib_n) / lib_s : 0;
    state.counters["engine_per_s"] = engine_rate;
    state.counters["libmodbus_per_s"] = lib_rate;
    state.counters["engine_to_libmodbus"] = lib_rate > 0 ? engine_rate / lib_rate : 0;
    fmt::print("exchanges/s: engine {:.0f}, libmodbus {:.0f}, ratio {:.2f}\n", engine_rate, lib_rate,
               lib_rate > 0 ? engine_rate / lib_rate : 0.0);
}
BENCHMARK(BM_ExchangeVsLibmodbus)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// 8 connections x 4 units at 10 ms for 3 s: achieved polls per second against the ideal, and the 99th
// percentile of how late a poll started after its due time.
void BM_EightConnectionsFourUnits(benchmark::State& state) {
    constexpr int connections = 8;
    constexpr int units = 4;
    const auto folder =
        std::filesystem::temp_directory_path() / fmt::format("korvel-bench-links-{}", ::getpid());
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "m.json")
        << R"({"title": "B", "registers": [{"address": 0, "name": "a", "type": "uint16"}]})";
    std::vector<std::unique_ptr<LocalServer>> servers;
    for (int i = 0; i < connections; ++i) servers.push_back(std::make_unique<LocalServer>());

    for (auto _ : state) {
        auto shared = std::make_shared<EngineShared>();
        auto started = start_engine(
            shared, [] {}, folder, std::make_shared<LinkContext>());
        if (!started.ok()) {
            state.SkipWithError("the engine did not start");
            break;
        }
        EngineHandle engine = std::move(started.value());
        for (int c = 0; c < connections; ++c) {
            ConnectionProfile p;
            p.id = fmt::format("c{}", c);
            p.name = p.id;
            TcpTransport t;
            t.host = "127.0.0.1";
            t.port = servers[static_cast<std::size_t>(c)]->port();
            p.transport = t;
            p.interval_ms = 10;
            p.timeout_ms = 500;
            for (int u = 1; u <= units; ++u) {
                DeviceProfile d;
                d.unit = static_cast<std::uint8_t>(u);
                d.name = fmt::format("u{}", u);
                d.map_file = "m.json";
                p.devices.push_back(d);
            }
            engine.sender.send(cmd::OpenConnection{p});
        }
        std::this_thread::sleep_for(500ms);  // connect and settle
        auto count = [&] {
            return shared->with_read([](const SharedState& s) {
                std::uint64_t n = 0;
                for (const auto& c : s.connections) {
                    for (const auto& u : c.units) n += u.stats.ok;
                }
                return n;
            });
        };
        const std::uint64_t before = count();
        const auto from_us = shared->now_us();
        std::this_thread::sleep_for(3s);
        const std::uint64_t after = count();
        const auto to_us = shared->now_us();
        std::vector<std::uint64_t> late;
        shared->with_read([&](const SharedState& s) {
            for (const auto& c : s.connections) {
                std::map<std::uint8_t, std::uint64_t> last;
                for (const auto& f : c.frames.records) {
                    if (f.start_us < from_us || f.start_us > to_us) continue;
                    if (auto it = last.find(f.unit); it != last.end()) {
                        const std::uint64_t due = it->second + 10'000;
                        late.push_back(f.start_us > due ? f.start_us - due : 0);
                    }
                    last[f.unit] = f.start_us;
                }
            }
            return 0;
        });
        engine.shutdown_and_join();
        std::sort(late.begin(), late.end());
        const double secs = static_cast<double>(to_us - from_us) / 1e6;
        const double achieved = static_cast<double>(after - before) / secs;
        const double ideal = connections * units * 100.0;
        const double p99 = late.empty() ? 0.0 : static_cast<double>(late[(late.size() * 99) / 100]) / 1000.0;
        state.counters["polls_per_s"] = achieved;
        state.counters["ideal_per_s"] = ideal;
        state.counters["p99_late_ms"] = p99;
        fmt::print("polls/s: {:.0f} of {:.0f} ideal ({:.1f} %), 99th percentile lateness {:.2f} ms\n",
                   achieved, ideal, achieved / ideal * 100.0, p99);
    }
    servers.clear();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_EightConnectionsFourUnits)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
