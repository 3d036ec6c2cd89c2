#pragma once
// The logging facade every layer writes through; the program installs its own logger behind it.
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace korvel::core {

enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };
// The facade's maximum level; Off lets nothing through.
enum class LevelFilter : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
};

class Logger {
  public:
    virtual ~Logger() = default;
    virtual bool enabled(Level level, std::string_view target) const = 0;
    virtual void log(const Record& record) = 0;
    virtual void flush() = 0;
};

// Installs the process's logger. A logger is never destroyed: a replaced one stays alive, since
// another thread may still be inside it.
void install_logger(std::unique_ptr<Logger> logger);
void set_max_level(LevelFilter level);
LevelFilter max_level();

// Hands a record to the installed logger when its level is within the maximum level.
void log(Level level, std::string_view target, std::string_view message);
void flush_logger();

template <typename... Args>
void logf(Level level, std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    if (static_cast<std::uint8_t>(level) > static_cast<std::uint8_t>(max_level())) return;
    log(level, target, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace korvel::core
