#pragma once
// An engine running on its own thread for a test, and a bounded wait for what it publishes.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "korvel/engine/engine.hpp"

namespace korvel::app::testing {

class RunningEngine {
  public:
    // Starts the engine on `maps`; `handle` stays empty and `error` says why when it does not start.
    explicit RunningEngine(const std::filesystem::path& maps) : shared(std::make_shared<engine::EngineShared>()) {
        auto started = engine::start_engine(
            shared,
            [this] {
                std::lock_guard lock(mu_);
                woken_.notify_all();
            },
            maps, std::make_shared<const engine::LinkContext>());
        if (started)
            handle.emplace(std::move(started).value());
        else
            error = started.error();
    }
    ~RunningEngine() {
        if (handle && handle->thread.joinable()) handle->shutdown_and_join();
    }
    RunningEngine(const RunningEngine&) = delete;
    RunningEngine& operator=(const RunningEngine&) = delete;

    // Waits until `done()` holds, woken by each publication and at least every 100 ms, for at most a
    // minute; whether it held.
    template <typename Done>
    bool wait_until(Done&& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::unique_lock lock(mu_);
            woken_.wait_for(lock, std::chrono::milliseconds(100));
        }
        return true;
    }

    std::shared_ptr<engine::EngineShared> shared;
    std::optional<engine::EngineHandle> handle;
    std::string error;

  private:
    std::mutex mu_;
    std::condition_variable woken_;
};

}  // namespace korvel::app::testing
