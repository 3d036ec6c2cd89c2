#pragma once
// A running simulator: its tasks on the engine's runtime (ticker, RTU slave on a pseudo-terminal, Modbus
// TCP server) and the handle through which the engine reads and stops it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "korvel/core/result.hpp"
#include "korvel/engine/shared.hpp"
#include "korvel/engine/sim.hpp"
#include "sim/device.hpp"

#include "runtime.hpp"

namespace korvel::sim {

// The pseudo-terminal of the RTU side. The slave side stays open for the simulator's life so that the
// master never reads end-of-file or EIO when an outside program closes the path.
struct RtuPort {
    explicit RtuPort(const asio::any_io_executor& ex) : master(ex) {}
    ~RtuPort() { close(); }
    RtuPort(const RtuPort&) = delete;
    RtuPort& operator=(const RtuPort&) = delete;
    void close();
    asio::posix::stream_descriptor master;
    int slave = -1;
    std::string path;
};
// Opens a raw pseudo-terminal pair: master non-blocking, both close-on-exec. The error is the OS text.
core::Result<std::shared_ptr<RtuPort>, std::string> open_sim_pty(const asio::any_io_executor& ex);

// Binds the listener for a "host:port" bind text (brackets around an IPv6 host).
core::Result<std::shared_ptr<asio::ip::tcp::acceptor>, std::string> open_sim_listener(
    const asio::any_io_executor& ex, std::string_view bind);
// "127.0.0.1:5020", "[::1]:5020".
std::string endpoint_text(const asio::ip::tcp::endpoint& ep);

asio::awaitable<void> run_sim_ticker(std::shared_ptr<SimShared> s, std::shared_ptr<engine::TaskControl> ctl);
asio::awaitable<void> run_rtu_slave(std::shared_ptr<RtuPort> port, std::uint32_t baud,
                                    std::shared_ptr<SimShared> s, std::shared_ptr<engine::TaskControl> ctl);
asio::awaitable<void> run_sim_tcp_server(std::shared_ptr<asio::ip::tcp::acceptor> listener,
                                         std::shared_ptr<SimShared> s,
                                         std::shared_ptr<engine::TaskControl> ctl);
asio::awaitable<void> run_sim_tcp_client(std::shared_ptr<asio::ip::tcp::socket> stream,
                                         std::shared_ptr<SimShared> s,
                                         std::shared_ptr<engine::TaskControl> ctl);

// The handle of a running simulator. Engine thread only; destroying the last one aborts every task.
class SimRunning : public engine::SimHandle {
  public:
    explicit SimRunning(std::shared_ptr<SimShared> s) : shared_(std::move(s)) {}
    ~SimRunning() override;
    bool set_register_number(std::uint64_t reg, double number) override;
    bool set_generator(std::uint64_t reg, const Generator& g) override;
    void set_faults(const SimFaults& f) override;
    engine::SimStatus snapshot() override;
    void stop() override;

    const std::shared_ptr<SimShared>& shared() const { return shared_; }
    void add_task(engine::TaskHandle t);
    // Aborts every task and empties the list.
    void abort_tasks();

  private:
    std::shared_ptr<SimShared> shared_;
    std::mutex tasks_mu_;
    std::vector<engine::TaskHandle> tasks_;
};

core::Result<std::shared_ptr<SimRunning>, std::string> start_sim_device(const asio::any_io_executor& ex,
                                                                        const engine::SimStartParams& params,
                                                                        std::function<void()> on_change);
core::Result<std::shared_ptr<SimRunning>, std::string> start_sim_device_tcp_only(
    const asio::any_io_executor& ex, engine::SimStartParams params, std::function<void()> on_change);
void stop_sim_device(SimRunning& handle);

// What the engine's device task takes out of a device in one short step each.
std::vector<FrameRecord> sim_take_log(SimShared& s);
// The current words of every map register (clipped at its table's end), in map order.
void sim_register_words(SimShared& s, std::vector<std::vector<std::uint16_t>>& out);

}  // namespace korvel::sim
