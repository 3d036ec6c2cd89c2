/*
 * Filters and formats log records, buffers them on their way to a file that is rotated by size,
 * and turns escaping exceptions into log entries. A record passes the filter, then is formatted
 * and buffered under the logger's mutex; errors and warnings push the buffer out at once. Callers
 * and the logger's own thread share the buffer, the descriptor and the byte count, and the methods
 * ending in _locked expect the mutex to be held. The file is opened by the first record that needs
 * it, and again after a rotation. Exceptions arrive through the terminate handler or run_guarded
 * and are flushed immediately.
 */
#include "model/desktop/logging.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "korvel/core/file_io.hpp"
#include "korvel/core/text.hpp"
#include "model/saved/files.hpp"

namespace korvel::app {

namespace {

// One per thread, so an error logged on another thread does not set the mark of this one.
thread_local bool t_no_dialog_mark = false;

const char* level_text(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
    }
    return "ERROR";
}

}  // namespace

bool no_dialog_mark() {
    return t_no_dialog_mark;
}
void clear_no_dialog_mark() {
    t_no_dialog_mark = false;
}

// A target with "::" counts as a library unless it begins with "korvel_": Info from
// "files::portal" is dropped, Info from "panic" is kept. The comparison needs the values of Level
// to grow from Error towards Trace.
bool log_filter(Level level, std::string_view target) {
    bool library = target.find("::") != std::string_view::npos && !target.starts_with("korvel_");
    Level most = library ? Level::Warn : Level::Info;
    return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(most);
}

std::string format_log_entry(const std::tm& t, Level level, std::string_view target,
                             std::string_view message) {
    // std::tm counts years from 1900 and months from 0, so 124 and 0 print as 2024-01. The level
    // is padded to five characters to keep the targets aligned.
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {:<5} {}: {}\n", t.tm_year + 1900, t.tm_mon + 1,
                       t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, level_text(level), target, message);
}

// ---- FileLogger ---------------------------------------------------------------------------

FileLogger::FileLogger(std::filesystem::path folder)
    : folder_(std::move(folder)),
      now_([] { return std::time(nullptr); }),
      steady_now_([] { return std::chrono::steady_clock::now(); }) {
    buffer_.reserve(kLogBufferBytes);
    flusher_ = std::thread([this] { run_flusher(); });
    ::pthread_setname_np(flusher_.native_handle(), "korvel-log");
}

FileLogger::~FileLogger() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the flusher cannot miss it between testing its condition and
        // falling asleep.
        stopping_ = true;
    }
    wake_.notify_one();
    // Joined without holding the mutex, which the flusher needs to leave its wait.
    flusher_.join();
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) {
        write_out_locked();
        ::close(fd_);
    }
}

void FileLogger::set_clock_for_test(std::function<std::time_t()> now) {
    std::lock_guard lock(mutex_);
    now_ = std::move(now);
}

void FileLogger::set_steady_clock_for_test(std::function<std::chrono::steady_clock::time_point()> now) {
    std::lock_guard lock(mutex_);
    steady_now_ = std::move(now);
}

bool FileLogger::enabled(Level level, std::string_view target) const {
    return log_filter(level, target);
}

bool FileLogger::open_locked() {
    std::string path = (folder_ / "korvel-app.log").string();
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st {};
    // Starts from the size found, so what earlier runs wrote counts towards the rotation limit.
    written_ = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    fd_ = fd;
    buffer_.clear();
    held_since_.reset();
    return true;
}

bool FileLogger::write_out_locked() {
    // Having no open file or nothing buffered counts as success.
    const bool ok = fd_ < 0 || buffer_.empty() || core::write_all_fd(fd_, buffer_);
    // A failed write is not retried: the buffered entries are dropped with it.
    buffer_.clear();
    held_since_.reset();
    return ok;
}

// Both waits release the mutex, so logging goes on meanwhile. With an empty buffer the thread
// sleeps until a record comes; otherwise it looks every 250 ms, a quarter of the hold limit.
void FileLogger::run_flusher() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (buffer_.empty()) {
            wake_.wait(lock, [this] { return stopping_ || !buffer_.empty(); });
        } else {
            wake_.wait_for(lock, kLogHoldLimit / 4, [this] { return stopping_; });
            if (!stopping_) write_out_if_held_too_long_locked();
        }
    }
}

void FileLogger::write_out_if_held_too_long_locked() {
    if (buffer_.empty()) {
        held_since_.reset();
        return;
    }
    const auto now = steady_now_();
    if (!held_since_) {
        // The first check after a record was buffered starts the clock. Later ones write only when
        // strictly more than the limit has passed: at exactly 1000 ms the records still wait.
        held_since_ = now;
    } else if (now - *held_since_ > kLogHoldLimit) {
        write_out_locked();
    }
}

void FileLogger::log(const Record& record) {
    // Done before the file is opened, so the mark is set even when no log can be written.
    if (record.level == Level::Error && record.target.starts_with(kFileDialogTargetPrefix) &&
        record.message.find("zenity") != std::string_view::npos) {
        t_no_dialog_mark = true;
    }
    if (!log_filter(record.level, record.target)) return;

    std::lock_guard lock(mutex_);
    // A record is lost when the file cannot be opened; the next one tries again.
    if (fd_ < 0 && !open_locked()) return;

    std::time_t now = now_();
    std::tm local{};
    localtime_r(&now, &local);
    std::string entry = format_log_entry(local, record.level, record.target, record.message);

    bool ok = true;
    // The buffer never holds more than kLogBufferBytes, so the subtraction cannot wrap. With 8000
    // bytes held, 192 are free and an entry of 200 first sends the old ones out.
    if (entry.size() > kLogBufferBytes - buffer_.size()) ok = write_out_locked();
    if (ok) {
        // An entry this large goes straight to the file. The buffer is empty by then, so the order
        // of entries is kept.
        if (entry.size() >= kLogBufferBytes) {
            ok = core::write_all_fd(fd_, entry);
        } else {
            buffer_ += entry;
        }
    }
    // Counts buffered bytes too, not just those already in the file.
    if (ok) written_ += entry.size();

    if (record.level == Level::Error || record.level == Level::Warn) {
        write_out_locked();
    } else {
        write_out_if_held_too_long_locked();
        // Wakes the flusher from its open-ended wait for a first record.
        if (!buffer_.empty()) wake_.notify_one();
    }

    if (written_ > kLogRotateBytes) rotate_locked();
}

void FileLogger::rotate_locked() {
    // Must come before the close, so that buffered entries land in the file they were counted for.
    write_out_locked();
    ::close(fd_);
    // Makes the next record open a fresh file.
    fd_ = -1;
    written_ = 0;

    std::time_t now = now_();
    long long secs = now < 0 ? 0 : static_cast<long long>(now);
    std::error_code ec;
    std::filesystem::rename(folder_ / "korvel-app.log", folder_ / fmt::format("korvel-app-{}.log", secs), ec);

    auto rotated = list_rotated_logs(folder_);
    if (!rotated) return;
    if (rotated->size() <= kRotatedLogsKept) return;
    // The names differ in their Unix seconds, so comparing them as text sorts by age as long as
    // the numbers have equally many digits.
    std::sort(rotated->begin(), rotated->end(),
              [](const auto& a, const auto& b) { return a.native() < b.native(); });
    // With 7 copies found, the 2 oldest go.
    std::size_t drop = rotated->size() - kRotatedLogsKept;
    for (std::size_t i = 0; i < drop; ++i) std::filesystem::remove((*rotated)[i], ec);
}

void FileLogger::flush() {
    std::lock_guard lock(mutex_);
    write_out_locked();
}

bool FileLogger::tick() {
    std::lock_guard lock(mutex_);
    write_out_if_held_too_long_locked();
    return !buffer_.empty();
}

bool is_rotated_log_name(std::string_view name) {
    return core::is_valid_utf8(name) && name.starts_with("korvel-app-") && name.ends_with(".log");
}

std::optional<std::vector<std::filesystem::path>> list_rotated_logs(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::filesystem::path> out;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        // The name is copied because the entry's memory may be reused by the next readdir.
        if (is_rotated_log_name(name)) out.push_back(folder / std::string(name));
    }
    ::closedir(dir);
    return out;
}

// ---- Panics -------------------------------------------------------------------------------

void panic(std::string message, SourcePlace where) {
    throw Panic(std::move(message), where);
}

PanicInfo panic_info_from(std::exception_ptr e) {
    // These values remain when there is no exception, as when std::terminate is called directly.
    PanicInfo info{"<unknown>", 0, 0, std::nullopt};
    if (!e) return info;
    try {
        // Rethrowing is the way to learn the type. Panic must be caught before std::exception, its
        // base, or its place would be lost.
        std::rethrow_exception(e);
    } catch (const Panic& p) {
        info.file = p.where().file;
        info.line = p.where().line;
        info.column = p.where().column;
        info.payload = p.what();
    } catch (const std::exception& x) {
        info.payload = x.what();
    } catch (...) {
    }
    return info;
}

std::string fmt_panic_location(const PanicInfo& info) {
    std::string text = fmt::format("panicked at {}:{}:{}", info.file, info.line, info.column);
    if (info.payload) {
        text += ":\n";
        text += *info.payload;
    }
    return text;
}

void log_panic(const PanicInfo& info) {
    log(Level::Error, "panic", fmt_panic_location(info));
    // The process may be about to end, so the entry must not wait in a buffer.
    flush_logger();
}

namespace {

std::terminate_handler g_previous_terminate = nullptr;
std::once_flag g_hook_once;

[[noreturn]] void terminate_with_log() {
    log_panic(panic_info_from(std::current_exception()));
    if (g_previous_terminate != nullptr) g_previous_terminate();
    // Reached when there was no earlier handler or it returned; a terminate handler must not
    // return.
    std::abort();
}

}  // namespace

void install_panic_hook() {
    // Installing twice would store terminate_with_log as its own predecessor, and it would then
    // call itself without end.
    std::call_once(g_hook_once, [] { g_previous_terminate = std::set_terminate(terminate_with_log); });
}

// Being noexcept, an exception thrown while reporting the first one ends the process through
// std::terminate.
void run_guarded(std::string_view thread_name, const std::function<void()>& body) noexcept {
    try {
        body();
    } catch (...) {
        PanicInfo info = panic_info_from(std::current_exception());
        log_panic(info);
        // What the default hook would print for a panicking thread.
        std::string text = fmt::format("thread '{}' {}\n", thread_name, fmt_panic_location(info));
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}

}  // namespace korvel::app
