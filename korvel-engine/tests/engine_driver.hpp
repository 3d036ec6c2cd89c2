#pragma once
// A small driver for engine tests: starts a real engine thread, feeds it commands and reads EngineShared.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine_state.hpp"

namespace korvel::engine::testing {

class EngineDriver {
  public:
    // Starts the engine with the given maps folder; repaint requests are counted.
    explicit EngineDriver(std::filesystem::path maps_folder = {},
                          std::shared_ptr<const LinkContext> context = std::make_shared<LinkContext>());
    ~EngineDriver();
    EngineDriver(const EngineDriver&) = delete;
    EngineDriver& operator=(const EngineDriver&) = delete;

    void send(EngineCommand c);
    void send_all(std::vector<EngineCommand> cs);
    // Waits until every command sent so far has been handled completely. The engine takes one command at
    // a time, so once two markers that change nothing (CancelScan without a scan) have left the queue,
    // everything sent before them is done. Returns false on time-out.
    bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits until `pred` holds on the shared state (polled under the shared lock). False on time-out.
    bool wait_for(const std::function<bool(const SharedState&)>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
    template <typename F>
    auto read(F&& f) const {
        return shared_->with_read(std::forward<F>(f));
    }
    // Sends Shutdown and joins; idempotent.
    void shutdown();
    // Drops the command sender without Shutdown and joins.
    void drop_sender();

    int repaints() const;
    EngineShared& shared() { return *shared_; }
    const std::shared_ptr<EngineShared>& shared_ptr() const { return shared_; }

  private:
    std::shared_ptr<EngineShared> shared_;
    std::shared_ptr<std::atomic<int>> repaints_;
    EngineHandle handle_;
    bool stopped_ = false;
};

}  // namespace korvel::engine::testing
