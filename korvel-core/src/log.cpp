/*
 * Passes log records to one process-wide logger, provided their level is within a shared maximum.
 * The maximum starts at Off and no logger is set at first, so a program sets both before it
 * expects output.
 */
#include "korvel/core/log.hpp"

#include <atomic>
#include <mutex>
#include <vector>

namespace korvel::core {

namespace {

std::atomic<Logger*> g_logger{nullptr};
std::atomic<std::uint8_t> g_max_level{static_cast<std::uint8_t>(LevelFilter::Off)};

// Loggers stay reachable for the life of the process; nothing ever deletes one.
std::mutex g_kept_mutex;
std::vector<std::unique_ptr<Logger>>& kept_loggers() {
    // The vector is never destroyed, so loggers remain usable while static objects are torn down
    // at exit.
    static auto* kept = new std::vector<std::unique_ptr<Logger>>();
    return *kept;
}

}  // namespace

void install_logger(std::unique_ptr<Logger> logger) {
    Logger* raw = logger.get();
    {
        std::lock_guard lock(g_kept_mutex);
        kept_loggers().push_back(std::move(logger));
    }
    // Release pairs with the acquire loads below: a thread that sees the pointer also sees the
    // finished logger.
    g_logger.store(raw, std::memory_order_release);
}

void set_max_level(LevelFilter level) {
    g_max_level.store(static_cast<std::uint8_t>(level));
}

LevelFilter max_level() {
    return static_cast<LevelFilter>(g_max_level.load());
}

void log(Level level, std::string_view target, std::string_view message) {
    if (static_cast<std::uint8_t>(level) > g_max_level.load()) return;
    Logger* logger = g_logger.load(std::memory_order_acquire);
    if (logger == nullptr) return;
    logger->log(Record{level, target, message});
}

void flush_logger() {
    if (Logger* logger = g_logger.load(std::memory_order_acquire)) logger->flush();
}

}  // namespace korvel::core
