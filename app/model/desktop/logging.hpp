#pragma once
// One logging facade for the whole program, the file logger behind it, and the panic hook.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

#include <fmt/format.h>

#include "korvel/core/log.hpp"

namespace korvel::app {

// The facade lives in the core so every layer can log; the program's file logger is here.
using core::flush_logger;
using core::install_logger;
using core::Level;
using core::LevelFilter;
using core::log;
using core::logf;
using core::Logger;
using core::max_level;
using core::Record;
using core::set_max_level;

// Records of the desktop file-dialog component carry targets that begin with this.
inline constexpr std::string_view kFileDialogTargetPrefix = "files::portal";

// Set on the logging thread by an Error record of the file-dialog component that mentions
// "zenity"; only the file-dialog worker clears and reads it.
bool no_dialog_mark();
void clear_no_dialog_mark();

// Error and Warn for library module paths; Error, Warn and Info for our own short targets and
// for targets beginning with "korvel_"; never Debug or Trace.
bool log_filter(Level level, std::string_view target);

// "{date} {time} {level:5} {target}: {message}\n" with the local time given.
std::string format_log_entry(const std::tm& local, Level level, std::string_view target,
                             std::string_view message);

inline constexpr std::uint64_t kLogRotateBytes = 5ull * 1024 * 1024;
inline constexpr std::size_t kLogBufferBytes = 8192;
inline constexpr std::size_t kRotatedLogsKept = 5;
// Buffered records are written out once the oldest has waited longer than this.
inline constexpr std::chrono::milliseconds kLogHoldLimit{1000};

// Appends filtered records to "korvel-app.log" (created 0600) in the logs folder, rotating it above 5 MiB.
// Error and Warn records are written at once; others wait in a buffer until it fills, a flush, or a record
// or tick that finds the oldest waiting longer than kLogHoldLimit. A thread of the logger's own ticks a
// few times a second while records wait, so they reach the file even when nothing else is logged.
class FileLogger final : public Logger {
  public:
    explicit FileLogger(std::filesystem::path folder);
    ~FileLogger() override;
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    bool enabled(Level level, std::string_view target) const override;
    void log(const Record& record) override;
    void flush() override;
    // Writes out the buffer when its oldest record has waited longer than kLogHoldLimit. True while records
    // are still held.
    bool tick();

    // For tests: the local time and the Unix seconds used for entries and rotated names.
    void set_clock_for_test(std::function<std::time_t()> now);
    // For tests: the clock that times how long records wait in the buffer.
    void set_steady_clock_for_test(std::function<std::chrono::steady_clock::time_point()> now);

  private:
    bool open_locked();
    bool write_out_locked();  // false when the write failed
    void rotate_locked();
    void write_out_if_held_too_long_locked();
    void run_flusher();

    std::filesystem::path folder_;
    std::mutex mutex_;
    int fd_ = -1;
    std::string buffer_;
    std::uint64_t written_ = 0;
    std::function<std::time_t()> now_;
    std::function<std::chrono::steady_clock::time_point()> steady_now_;
    std::optional<std::chrono::steady_clock::time_point> held_since_;  // set while the buffer holds records
    std::condition_variable wake_;  // a record was buffered, or the logger stops
    bool stopping_ = false;
    std::thread flusher_;  // last: starts once everything above is in place
};

// The name of a rotated copy: valid UTF-8, beginning with "korvel-app-" and ending with ".log" (never
// the live log's own name).
bool is_rotated_log_name(std::string_view name);
// Paths of the rotated copies in a folder, by is_rotated_log_name. Nothing when the folder cannot be
// listed.
std::optional<std::vector<std::filesystem::path>> list_rotated_logs(const std::filesystem::path& folder);

// ---- Panics -------------------------------------------------------------------------------

// A place in the source. (std::source_location is missing when clang builds with this standard
// library; clang has the builtins instead.)
struct SourcePlace {
    const char* file = "";
    std::uint32_t line = 0;
    std::uint32_t column = 0;
#if defined(__cpp_lib_source_location)
    static constexpr SourcePlace current(std::source_location l = std::source_location::current()) noexcept {
        return SourcePlace{l.file_name(), l.line(), l.column()};
    }
#else
    static constexpr SourcePlace current(const char* file = __builtin_FILE(),
                                         std::uint32_t line = __builtin_LINE(),
                                         std::uint32_t column = __builtin_COLUMN()) noexcept {
        return SourcePlace{file, line, column};
    }
#endif
};

// A broken invariant, thrown by panic() with the place it came from.
class Panic : public std::exception {
  public:
    Panic(std::string message, SourcePlace where) : message_(std::move(message)), where_(where) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const SourcePlace& where() const noexcept { return where_; }

  private:
    std::string message_;
    SourcePlace where_;
};

[[noreturn]] void panic(std::string message, SourcePlace where = SourcePlace::current());

struct PanicInfo {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::optional<std::string> payload;  // the text of the panic, when it has one
};

// What a caught exception says about the panic: a Panic gives its place, any other exception only
// its text; an exception of another type gives neither.
PanicInfo panic_info_from(std::exception_ptr e);

// "panicked at {file}:{line}:{column}", then ":\n{payload}" when the payload is text.
std::string fmt_panic_location(const PanicInfo& info);

// Writes the panic to the log (Error, target "panic") and flushes the logger.
void log_panic(const PanicInfo& info);

// Installs the terminate handler that logs an escaping exception, in front of the handler that was
// in place before (which then runs as usual). Safe to call more than once.
void install_panic_hook();

// Runs a thread's body; an exception that escapes it is logged as a panic and printed to standard
// error, and the thread ends instead of the whole process.
void run_guarded(std::string_view thread_name, const std::function<void()>& body) noexcept;

}  // namespace korvel::app
