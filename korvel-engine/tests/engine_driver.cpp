/*
 * Starts the engine on its own thread and lets a test talk to it only through the command queue
 * and the locked shared state. The constructor starts it, send queues commands, and settle or
 * wait_for must come before a check because the engine works at the same time as the test. The
 * destructor ends the thread unless shutdown or drop_sender already has.
 */
#include "engine_driver.hpp"

#include <atomic>
#include <stdexcept>
#include <thread>

namespace korvel::engine::testing {

EngineDriver::EngineDriver(std::filesystem::path maps_folder, std::shared_ptr<const LinkContext> context)
    : shared_(std::make_shared<EngineShared>()), repaints_(std::make_shared<std::atomic<int>>(0)) {
    // The callback holds its own share of the counter and not a pointer to the driver, so it does
    // not depend on the driver's lifetime.
    auto counter = repaints_;
    auto h = start_engine(
        shared_, [counter] { counter->fetch_add(1); }, std::move(maps_folder), std::move(context));
    if (!h.ok()) throw std::runtime_error("engine did not start: " + h.error());
    handle_ = std::move(h).value();
}

EngineDriver::~EngineDriver() {
    shutdown();
}

void EngineDriver::send(EngineCommand c) {
    handle_.sender.send(std::move(c));
}

void EngineDriver::send_all(std::vector<EngineCommand> cs) {
    for (auto& c : cs) send(std::move(c));
}

// Call this only when no scan is running, since the markers would cancel it. On a time-out they
// stay in the queue.
bool EngineDriver::settle(std::chrono::milliseconds timeout) {
    send(cmd::CancelScan{});
    send(cmd::CancelScan{});
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (handle_.sender.queued() > 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The predicate runs with the shared lock held, so it must be quick and must not lock the state
// again. It is tried at least once, even with a time-out of zero.
bool EngineDriver::wait_for(const std::function<bool(const SharedState&)>& pred,
                            std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (shared_->with_read([&](const SharedState& s) { return pred(s); })) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void EngineDriver::shutdown() {
    if (stopped_) return;
    stopped_ = true;
    handle_.shutdown_and_join();
}

// The sender has to go before the join: the thread ends here because its channel closes, and with
// the sender alive the join would wait for ever. The flag is shared with shutdown, so whichever
// comes first makes the other do nothing.
void EngineDriver::drop_sender() {
    if (stopped_) return;
    stopped_ = true;
    handle_.sender = Sender<EngineCommand>{};
    if (handle_.thread.joinable()) handle_.thread.join();
}

int EngineDriver::repaints() const {
    return repaints_->load();
}

}  // namespace korvel::engine::testing
