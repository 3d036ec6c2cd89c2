/*
 * Exercises the file logger and the panic reports against temporary folders, mostly with replaced
 * clocks so that entries, rotated names and hold times can be predicted. A record has to pass the
 * filter, is rendered as one entry, and then either waits in a buffer or goes straight to
 * korvel-app.log, which the tests read back to see which happened. The panic tests follow a thrown
 * value through its description into the same file. The installed logger and the maximum level are
 * process-wide, and the no-dialog mark belongs to a thread, so tests that touch them set them
 * first and reset them afterwards.
 */
#include "model/desktop/logging.hpp"

#include <sys/stat.h>
#include <atomic>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;

// std::tm counts years from 1900 and months from 0, so 2026 and 3 are stored as 126 and 2.
// Weekday, day of the year and daylight saving stay 0, so the result suits formatting only.
std::tm tm_of(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return t;
}

// Levels are padded to five characters, which gives INFO and WARN a second blank, and years to
// four digits, so 987 prints as 0987. A line break inside a message is kept as it is.
TEST(LogEntry, FormatIsDateTimePaddedLevelTargetMessage) {
    EXPECT_EQ(format_log_entry(tm_of(2026, 3, 5, 7, 8, 9), Level::Info, "app", "Korvel 0.1.0 starting"),
              "2026-03-05 07:08:09 INFO  app: Korvel 0.1.0 starting\n");
    EXPECT_EQ(
        format_log_entry(tm_of(2026, 12, 31, 23, 59, 59), Level::Warn, "store", "settings not saved: x"),
        "2026-12-31 23:59:59 WARN  store: settings not saved: x\n");
    EXPECT_EQ(format_log_entry(tm_of(987, 1, 1, 0, 0, 0), Level::Error, "panic", "a\nb"),
              "0987-01-01 00:00:00 ERROR panic: a\nb\n");
}

// Debug and Trace are refused even for the application's own targets. Other libraries pass from
// Warn upwards. The "korvel_" test is on the start of the target, so "mykorvel_x::y" counts as
// foreign and its Info record is dropped.
TEST(LogFilter, ByLevelAndTarget) {
    struct Case {
        Level level;
        const char* target;
        bool passes;
    };
    const Case cases[] = {
        {Level::Info, "app", true},
        {Level::Info, "store", true},
        {Level::Error, "app", true},
        {Level::Info, "asio::detail", false},
        {Level::Warn, "asio::detail", true},
        {Level::Error, "asio::detail", true},
        {Level::Info, "korvel_engine::conn", true},
        {Level::Info, "korvel_", true},
        {Level::Info, "mykorvel_x::y", false},
        {Level::Debug, "app", false},
        {Level::Debug, "korvel_engine::conn", false},
        {Level::Trace, "app", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(log_filter(c.level, c.target), c.passes)
            << c.target << " level " << static_cast<int>(c.level);
    }
}

// The lambda captures the time by value, because the logger keeps it after this function has
// returned.
std::unique_ptr<FileLogger> fixed_clock_logger(const std::filesystem::path& folder, std::time_t now) {
    auto logger = std::make_unique<FileLogger>(folder);
    logger->set_clock_for_test([now] { return now; });
    return logger;
}

// Local-time rendering of the fixed clock, for whole-entry comparisons.
std::string entry_at(std::time_t now, Level level, std::string_view target, std::string_view message) {
    std::tm local{};
    // The expected text follows the machine's time zone just as the logger's does, so the tests do
    // not depend on where they run.
    localtime_r(&now, &local);
    return format_log_entry(local, level, target, message);
}

TEST(FileLogger, WritesFilteredRecordsAndBuffersInfo) {
    TempDir dir;
    const std::time_t now = 1'780'000'000;
    auto logger = fixed_clock_logger(dir.path(), now);
    auto file = dir / "korvel-app.log";
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is created before the first record";

    logger->log({Level::Info, "app", "Korvel 0.1.0 starting"});
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(slurp(file), "") << "an Info record waits in the buffer";

    // This record and the next fail the filter: a foreign target needs at least Warn, and Debug is
    // too low for any target. The exact comparison below proves that neither left a trace.
    logger->log({Level::Info, "some_lib::module", "hidden"});
    logger->log({Level::Debug, "app", "hidden too"});
    logger->log({Level::Warn, "some_lib::module", "library warning"});
    // The Warn record is on disk when log returns, and takes the buffered Info entry with it.
    EXPECT_EQ(slurp(file), entry_at(now, Level::Info, "app", "Korvel 0.1.0 starting") +
                               entry_at(now, Level::Warn, "some_lib::module", "library warning"));

    // The Warn record emptied the buffer, so this Info record starts waiting afresh and appears
    // only after the flush.
    logger->log({Level::Info, "korvel_engine::conn", "engine line"});
    EXPECT_EQ(slurp(file).find("engine line"), std::string::npos);
    logger->flush();
    EXPECT_NE(slurp(file).find(entry_at(now, Level::Info, "korvel_engine::conn", "engine line")),
              std::string::npos);
}

// An Error record is written at once, so no flush is needed before reading. The old line must
// survive, which means the file is opened for appending.
TEST(FileLogger, AppendsToAnExistingFile) {
    TempDir dir;
    spit(dir / "korvel-app.log", "earlier\n");
    auto logger = fixed_clock_logger(dir.path(), 1'780'000'000);
    logger->log({Level::Error, "app", "x"});
    EXPECT_EQ(slurp(dir / "korvel-app.log"), "earlier\n" + entry_at(1'780'000'000, Level::Error, "app", "x"));
}

TEST(FileLogger, InfoRecordsReachTheFileWhenTheBufferFills) {
    TempDir dir;
    auto logger = fixed_clock_logger(dir.path(), 1'780'000'000);
    const std::string message(100, 'm');
    const std::size_t entry_size = entry_at(1'780'000'000, Level::Info, "app", message).size();
    // The smallest count that cannot fit. An entry here is 132 bytes: 31 for date, level and
    // target, 100 for the message and 1 for the line break. A buffer of 1000 bytes, say, would
    // hold seven (924 bytes), and the eighth would force those seven out and wait alone.
    std::size_t records = kLogBufferBytes / entry_size + 1;
    for (std::size_t i = 0; i < records; ++i) logger->log({Level::Info, "app", message});
    // The last entry did not fit, so the buffer was written out before it.
    EXPECT_EQ(slurp(dir / "korvel-app.log").size(), (records - 1) * entry_size);
    // An entry larger than the buffer goes straight to the file.
    logger->flush();
    const std::string big(kLogBufferBytes + 10, 'b');
    logger->log({Level::Info, "app", big});
    EXPECT_NE(slurp(dir / "korvel-app.log").find(big), std::string::npos);
}

TEST(FileLogger, RotatesAboveFiveMebibytes) {
    TempDir dir;
    const std::time_t now = 1'780'000'123;
    auto file = dir / "korvel-app.log";
    // The file already has exactly the limit, so any entry takes it over and triggers the
    // rotation.
    spit(file, std::string(kLogRotateBytes, 'x'));
    auto logger = fixed_clock_logger(dir.path(), now);
    logger->log({Level::Info, "app", "the last of the old file"});
    // The number in the name is the fixed clock's time in seconds.
    auto rotated = dir / "korvel-app-1780000123.log";
    ASSERT_TRUE(std::filesystem::exists(rotated));
    // Rotation renames the live file and does not create a new one; the next record does that. The
    // Info entry is in the old file without a flush, so the buffer is written out before the
    // rename.
    EXPECT_FALSE(std::filesystem::exists(file));
    std::string old = slurp(rotated);
    EXPECT_EQ(old.size(),
              kLogRotateBytes + entry_at(now, Level::Info, "app", "the last of the old file").size());
    EXPECT_TRUE(old.ends_with("app: the last of the old file\n"));

    logger->log({Level::Warn, "app", "fresh"});
    EXPECT_EQ(slurp(file), entry_at(now, Level::Warn, "app", "fresh"));
}

TEST(FileLogger, NoRotationAtExactlyTheLimit) {
    TempDir dir;
    const std::string entry = entry_at(1'780'000'000, Level::Warn, "app", "x");
    // Leaves room for exactly one entry, so the file ends at the limit itself. Rotation needs a
    // size strictly above it.
    spit(dir / "korvel-app.log", std::string(kLogRotateBytes - entry.size(), 'x'));
    auto logger = fixed_clock_logger(dir.path(), 1'780'000'000);
    logger->log({Level::Warn, "app", "x"});
    EXPECT_EQ(std::filesystem::file_size(dir / "korvel-app.log"), kLogRotateBytes);
    EXPECT_EQ(list_rotated_logs(dir.path())->size(), 0u);
}

// Seven old copies and the new one, 2000, make eight. The five with the highest numbers stay, so
// 1000, 1001 and 1002 are deleted, while other.log is not counted or touched.
TEST(FileLogger, RotationKeepsTheFiveNewestCopies) {
    TempDir dir;
    for (int s : {1000, 1001, 1002, 1003, 1004, 1005, 1006})
        spit(dir / fmt::format("korvel-app-{}.log", s), "old\n");
    spit(dir / "korvel-app.log", std::string(kLogRotateBytes, 'x'));
    spit(dir / "other.log", "");
    auto logger = fixed_clock_logger(dir.path(), 2000);
    logger->log({Level::Error, "app", "over"});

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    // A directory iterator gives its entries in no particular order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"korvel-app-1003.log", "korvel-app-1004.log", "korvel-app-1005.log",
                                        "korvel-app-1006.log", "korvel-app-2000.log", "other.log"}));
}

// A name counts as rotated when it starts with "korvel-app-" and ends with ".log", even with
// nothing in between. The live file lacks the second dash, and a name that is not valid UTF-8 is
// left out.
TEST(FileLogger, ListRotatedLogsNeverTakesTheLiveFile) {
    TempDir dir;
    spit(dir / "korvel-app.log", "");
    spit(dir / "korvel-app-1.log", "");
    spit(dir / "korvel-app-.log", "");
    spit(dir / "korvel-app-1.txt", "");
    spit(dir / "korvel-app-\xff.log", "");
    auto found = list_rotated_logs(dir.path());
    ASSERT_TRUE(found);
    std::vector<std::string> names;
    for (const auto& p : *found) names.push_back(p.filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"korvel-app-.log", "korvel-app-1.log"}));
    // A folder that cannot be listed gives a failed result, distinct from the empty list of a
    // folder without rotated logs.
    EXPECT_FALSE(list_rotated_logs(dir / "missing"));
}

// A plain file blocks the folder, so opening the log fails. The first record is lost rather than
// queued, yet the logger tries again with the next one, so only "kept" is in the file.
TEST(FileLogger, UnwritableFolderDropsRecordsAndRetries) {
    TempDir dir;
    auto logs = dir / "logs";
    spit(logs, "a file where the folder should be");
    auto logger = fixed_clock_logger(logs, 1'780'000'000);
    logger->log({Level::Error, "app", "dropped"});
    logger->flush();
    std::filesystem::remove(logs);
    std::filesystem::create_directory(logs);
    logger->log({Level::Error, "app", "kept"});
    EXPECT_EQ(slurp(logs / "korvel-app.log"), entry_at(1'780'000'000, Level::Error, "app", "kept"));
}

TEST(FileLogger, NewLogFileIsForTheOwnerOnly) {
    TempDir dir;
    const mode_t mask = ::umask(0);  // the mode must not depend on the process's mask
    auto logger = fixed_clock_logger(dir.path(), 1'780'000'000);
    logger->log({Level::Error, "app", "x"});
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "korvel-app.log").c_str(), &st), 0);
    // The mask 07777 also covers the set-id and sticky bits, so those must be clear too.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Info records do not wait in the buffer for more than about a second: a later record or a tick
// writes them out once the oldest has waited longer than the limit.
TEST(FileLogger, BufferedRecordsAreWrittenOutAfterTheHoldLimit) {
    TempDir dir;
    auto logger = fixed_clock_logger(dir.path(), 1'780'000'000);
    // Read by the logger's own thread as well.
    std::atomic<std::chrono::steady_clock::time_point> now{};
    logger->set_steady_clock_for_test([&now] { return now.load(); });
    auto file = dir / "korvel-app.log";
    const std::string first = entry_at(1'780'000'000, Level::Info, "app", "first");
    const std::string second = entry_at(1'780'000'000, Level::Info, "app", "second");

    // tick returns whether a record is still waiting, so it is false both with nothing held and
    // right after a write.
    EXPECT_FALSE(logger->tick()) << "nothing held";
    logger->log({Level::Info, "app", "first"});
    // The limit itself is still within bounds; only one millisecond more makes the record overdue.
    now = now.load() + kLogHoldLimit;
    EXPECT_TRUE(logger->tick()) << "held exactly the limit: still waiting";
    EXPECT_EQ(slurp(file), "");
    now = now.load() + std::chrono::milliseconds(1);
    EXPECT_FALSE(logger->tick());
    EXPECT_EQ(slurp(file), first);

    // A record arriving after the limit takes itself and the older ones out.
    logger->log({Level::Info, "app", "first"});
    now = now.load() + std::chrono::milliseconds(600);
    logger->log({Level::Info, "app", "second"});
    EXPECT_EQ(slurp(file), first);
    // The oldest record is now 1200 ms old and the middle one 600 ms. Age is measured from the
    // oldest, so all three go out together.
    now = now.load() + std::chrono::milliseconds(600);
    logger->log({Level::Info, "app", "second"});
    EXPECT_EQ(slurp(file), first + first + second + second);

    // The clock starts again with the next record held.
    logger->log({Level::Info, "app", "first"});
    // Only 900 ms after this record. Had the hold still been counted from the earlier batch, 2100
    // ms would have passed and tick would have written it out.
    now = now.load() + std::chrono::milliseconds(900);
    EXPECT_TRUE(logger->tick());
    EXPECT_EQ(slurp(file), first + first + second + second);
}

// With nothing else logged and nobody calling tick, a held record still reaches the file: a running or
// killed session leaves its log behind. The hold is timed by a stepped clock; the logger's own thread
// finds the record overdue on its next look.
TEST(FileLogger, AHeldRecordReachesTheFileWithoutFurtherCalls) {
    TempDir dir;
    FileLogger logger(dir.path());
    // Read by the logger's own thread as well.
    std::atomic<std::chrono::steady_clock::time_point> now{};
    logger.set_steady_clock_for_test([&now] { return now.load(); });
    logger.log({Level::Info, "app", "alone"});
    const auto file = dir / "korvel-app.log";
    EXPECT_EQ(slurp(file), "");
    now = now.load() + kLogHoldLimit + std::chrono::milliseconds(1);
    // Generous bound: only a stalled machine takes this long to wake the thread.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls because the write happens on the logger's thread at a moment the test does not
    // control. The wall clock is real in this test, so it looks for the message rather than a
    // whole entry.
    while (slurp(file).find("alone") == std::string::npos && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(slurp(file).find("alone"), std::string::npos);
}

// The mark needs three things at once: level Error, a target of files::portal or below it, and a
// message that mentions zenity. Each record logged on the main thread before the last one lacks
// one of them.
TEST(FileLogger, DialogMarkIsPerThreadAndIndependentOfTheFilter) {
    TempDir dir;
    FileLogger logger(dir.path());
    clear_no_dialog_mark();
    bool other_thread_mark = true;
    std::thread other([&] {
        clear_no_dialog_mark();
        logger.log({Level::Error, "files::portal::chooser", "zenity could not be started"});
        other_thread_mark = no_dialog_mark();
    });
    // Besides ending the thread, the join makes it correct to read other_thread_mark here without
    // a lock.
    other.join();
    EXPECT_TRUE(other_thread_mark);
    EXPECT_FALSE(no_dialog_mark());

    logger.log({Level::Warn, "files::portal", "zenity"});
    EXPECT_FALSE(no_dialog_mark()) << "only Error records set the mark";
    logger.log({Level::Error, "store", "zenity"});
    EXPECT_FALSE(no_dialog_mark()) << "only the dialog component's records set the mark";
    logger.log({Level::Error, "files::portal", "no portal"});
    EXPECT_FALSE(no_dialog_mark());
    logger.log({Level::Error, "files::portal", "zenity missing"});
    EXPECT_TRUE(no_dialog_mark());
    clear_no_dialog_mark();
}

// Without a payload, the closing colon and the second line are both left out.
TEST(Panic, LocationTextWithAndWithoutPayload) {
    EXPECT_EQ(fmt_panic_location({"src/conn.cpp", 42, 7, "index out of range"}),
              "panicked at src/conn.cpp:42:7:\nindex out of range");
    EXPECT_EQ(fmt_panic_location({"src/conn.cpp", 42, 7, std::nullopt}), "panicked at src/conn.cpp:42:7");
}

TEST(Panic, InfoFromCaughtExceptions) {
    // The panic call must stay exactly two lines below this one, or the line comparison fails.
    auto line = SourcePlace::current().line + 2;
    try {
        panic("bad state");
    } catch (...) {
        PanicInfo info = panic_info_from(std::current_exception());
        EXPECT_TRUE(info.file.ends_with("logging_test.cpp"));
        EXPECT_EQ(info.line, line);
        EXPECT_GT(info.column, 0u);
        EXPECT_EQ(info.payload, "bad state");
    }
    try {
        // A standard exception carries no source place; its what() text becomes the payload.
        throw std::runtime_error("plain");
    } catch (...) {
        PanicInfo info = panic_info_from(std::current_exception());
        EXPECT_EQ(info.payload, "plain");
    }
    try {
        // A value that is not a std::exception has no text to report, so the payload is empty and
        // the location falls back to placeholders.
        throw 42;
    } catch (...) {
        PanicInfo info = panic_info_from(std::current_exception());
        EXPECT_FALSE(info.payload.has_value());
        EXPECT_EQ(fmt_panic_location(info), "panicked at <unknown>:0:0");
    }
}

TEST(Panic, ThreadRootLogsTheTwoLineEntry) {
    TempDir dir;
    install_logger(std::make_unique<FileLogger>(dir.path()));
    set_max_level(LevelFilter::Debug);
    // run_guarded has to catch the exception inside the thread: one that left the thread's
    // function would end the whole process.
    std::thread worker([] { run_guarded("korvel-test", [] { panic("worker broke"); }); });
    worker.join();
    std::string text = slurp(dir / "korvel-app.log");
    EXPECT_NE(text.find(" ERROR panic: panicked at "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(":\nworker broke\n")) << text;

    // With the facade off, nothing is handed to the logger.
    set_max_level(LevelFilter::Off);
    // run_guarded returns normally after catching, so it can be called on the test's own thread
    // too.
    run_guarded("korvel-test", [] { throw 1; });
    EXPECT_EQ(slurp(dir / "korvel-app.log"), text);
    set_max_level(LevelFilter::Debug);
    run_guarded("korvel-test", [] { throw 1; });
    EXPECT_TRUE(slurp(dir / "korvel-app.log").ends_with(" ERROR panic: panicked at <unknown>:0:0\n"));
    // Replaces the process-wide logger before dir is deleted, so that later tests do not log into
    // this test's folder.
    install_logger(std::make_unique<FileLogger>(dir / "nowhere"));
    set_max_level(LevelFilter::Off);
}

// An exception cannot leave a noexcept function, so std::terminate runs instead, which is how the
// installed hook is reached.
void escape_from_noexcept() noexcept {
    panic("escaped");
}

TEST(PanicDeathTest, TerminateHookLogsThenRunsThePreviousHandler) {
    TempDir dir;
    // The fast style forks the running test, so the child writes to the same dir that the parent
    // reads. The threadsafe style would start the test again in a new process with another
    // temporary folder.
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's folder
    // Logger, level and hook are set inside the statement, so they change only the child process.
    // The empty pattern accepts any error output.
    EXPECT_DEATH(
        {
            install_logger(std::make_unique<FileLogger>(dir.path()));
            set_max_level(LevelFilter::Debug);
            install_panic_hook();
            escape_from_noexcept();
        },
        "");
    // The entry is in the file although the child died without a flush, because Error records do
    // not wait in the buffer.
    std::string text = slurp(dir / "korvel-app.log");
    EXPECT_NE(text.find(" ERROR panic: panicked at "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(":\nescaped\n")) << text;
}

}  // namespace
}  // namespace korvel::app
