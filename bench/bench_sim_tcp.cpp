// Request rate of the simulator's Modbus TCP server against a libmodbus server in the same run: one
// libmodbus client reads 125 holding registers (FC 03) in a loop from each, over 127.0.0.1.
#include <benchmark/benchmark.h>
#include <modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "sim/sim.hpp"

using namespace korvel;

namespace {

constexpr int kRegisters = 125;

std::map<std::string, double>& rates() {
    static std::map<std::string, double> r;
    return r;
}

// The simulator on its own runtime thread, serving a map of 125 holding registers.
class Simulator {
  public:
    Simulator() : guard_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {
        auto map = std::make_shared<core::Map>();
        map->title = "Bench";
        for (int i = 0; i < kRegisters; ++i) {
            core::Register r;
            r.address = static_cast<std::uint16_t>(i);
            r.name = "r" + std::to_string(i);
            r.min = i;
            r.max = i;
            map->registers.push_back(r);
        }
        std::promise<void> done;
        asio::post(io_, [&] {
            engine::SimStartParams p;
            p.connection_id = "bench";
            p.map = map;
            p.tcp_bind = "127.0.0.1:0";
            p.rtu = false;
            auto r = sim::start_sim_device(io_.get_executor(), p, [] {});
            if (r.ok()) {
                handle_ = r.value();
                const auto ep = handle_->snapshot().tcp_endpoint.value_or(":0");
                port_ = std::stoi(ep.substr(ep.rfind(':') + 1));
            }
            done.set_value();
        });
        done.get_future().wait();
    }
    ~Simulator() {
        std::promise<void> done;
        asio::post(io_, [&] {
            if (handle_) handle_->stop();
            handle_.reset();
            done.set_value();
        });
        done.get_future().wait();
        guard_.reset();
        io_.stop();
        thread_.join();
    }
    int port() const { return port_; }

  private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::thread thread_;
    std::shared_ptr<sim::SimRunning> handle_;
    int port_ = 0;
};

// A libmodbus server on another port, one client at a time.
class LibmodbusServer {
  public:
    LibmodbusServer() {
        mapping_ = modbus_mapping_new(0, 0, kRegisters, 0);
        for (int i = 0; i < kRegisters; ++i) mapping_->tab_registers[i] = static_cast<std::uint16_t>(i);
        ctx_ = modbus_new_tcp("127.0.0.1", 0);
        listen_fd_ = modbus_tcp_listen(ctx_, 1);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        if (listen_fd_ >= 0 && ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LibmodbusServer() {
        stop_ = true;
        if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
        thread_.join();
        if (listen_fd_ >= 0) ::close(listen_fd_);
        modbus_free(ctx_);
        modbus_mapping_free(mapping_);
    }
    int port() const { return port_; }

  private:
    void serve() {
        while (!stop_ && listen_fd_ >= 0) {
            int fd = listen_fd_;
            if (modbus_tcp_accept(ctx_, &fd) < 0) break;
            std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
            for (;;) {
                const int rc = modbus_receive(ctx_, query);
                if (rc > 0) {
                    modbus_reply(ctx_, query, rc, mapping_);
                } else if (rc == -1) {
                    break;
                }
            }
            modbus_close(ctx_);
        }
    }
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void client_loop(benchmark::State& state, int port, const char* name) {
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 2, 0);
    if (port == 0 || modbus_connect(ctx) != 0) {
        state.SkipWithError("no connection");
        modbus_free(ctx);
        return;
    }
    std::uint16_t regs[kRegisters];
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (modbus_read_registers(ctx, 0, kRegisters, regs) != kRegisters) {
            state.SkipWithError("read failed");
            break;
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (secs > 0) rates()[name] = static_cast<double>(state.iterations()) / secs;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    modbus_close(ctx);
    modbus_free(ctx);
}

void BM_SimulatorTcp_Fc03x125(benchmark::State& state) {
    static Simulator sim;
    client_loop(state, sim.port(), "simulator");
}
BENCHMARK(BM_SimulatorTcp_Fc03x125)->UseRealTime();

void BM_LibmodbusServer_Fc03x125(benchmark::State& state) {
    static LibmodbusServer server;
    client_loop(state, server.port(), "libmodbus");
}
BENCHMARK(BM_LibmodbusServer_Fc03x125)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& r = rates();
    const auto s = r.find("simulator");
    const auto l = r.find("libmodbus");
    if (s != r.end() && l != r.end() && l->second > 0) {
        std::printf("FC03 x 125 requests/s: simulator %.0f, libmodbus server %.0f, ratio %.3f\n", s->second,
                    l->second, s->second / l->second);
    }
    return 0;
}
