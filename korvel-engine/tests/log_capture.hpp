#pragma once
// A logger that keeps every record, so a test can check what the engine logged.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel/core/log.hpp"

namespace korvel::engine::testing {

struct LoggedRecord {
    core::Level level;
    std::string target;
    std::string message;
};

class CapturingLogger final : public core::Logger {
  public:
    bool enabled(core::Level, std::string_view) const override { return true; }
    void log(const core::Record& r) override {
        std::lock_guard lock(mutex_);
        records_.push_back({r.level, std::string(r.target), std::string(r.message)});
    }
    void flush() override {}

    std::vector<LoggedRecord> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(records_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<LoggedRecord> records_;
};

// Installs a fresh capturing logger as the process's logger, down to Debug; the facade owns it.
inline CapturingLogger* install_capturing_logger() {
    auto owned = std::make_unique<CapturingLogger>();
    CapturingLogger* raw = owned.get();
    core::install_logger(std::move(owned));
    core::set_max_level(core::LevelFilter::Debug);
    return raw;
}

}  // namespace korvel::engine::testing
