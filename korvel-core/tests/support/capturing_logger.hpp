#pragma once
// A logger that keeps every record, so a test can check what was logged (and that no secret was).
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel/core/log.hpp"

namespace korvel::core::testing {

struct Captured {
    Level level;
    std::string target;
    std::string message;
};

class CapturingLogger final : public Logger {
  public:
    bool enabled(Level, std::string_view) const override { return true; }
    void log(const Record& r) override {
        std::lock_guard lock(mutex_);
        records_.push_back({r.level, std::string(r.target), std::string(r.message)});
    }
    void flush() override {}

    // The records logged since the last call.
    std::vector<Captured> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(records_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<Captured> records_;
};

// Installs a fresh capturing logger as the process's logger, down to Debug. The logging facade owns it;
// the pointer stays valid until the next logger is installed.
inline CapturingLogger* install_capturing_logger() {
    auto owned = std::make_unique<CapturingLogger>();
    CapturingLogger* raw = owned.get();
    install_logger(std::move(owned));
    set_max_level(LevelFilter::Debug);
    return raw;
}

}  // namespace korvel::core::testing
