// The recordings folder as the Recordings tab lists it, on folders holding recordings that the engine's
// recorder wrote, beside things named like recordings that are none.
#include "model/views/recordings/recordings_scan.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "model/views/recordings/recordings_view.hpp"
#include "support/recorded.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using testing::spit;
using testing::TempDir;

// Sets a file's modification time (seconds since 1970), the link itself left alone.
void rec_scan_touch(const std::filesystem::path& p, std::int64_t seconds, long nanos = 0) {
    // utimensat takes the access time first and the modification time second; both get the same
    // value here.
    struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    // ASSERT needs a function that returns void. A failure leaves this helper but does not stop
    // the test that called it.
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

// Keeps the order of the list. Tests about sorting compare the result as it is, the others sort it
// first.
std::vector<std::string> rec_scan_names(const RecordingsViewState& v) {
    std::vector<std::string> out;
    for (const RecordingEntry& e : v.entries) out.push_back(e.name);
    return out;
}

// The pointer leads into v.entries, so it is good only until the next scan changes that list. When
// two folders hold the same name, the first match is returned.
const RecordingEntry* rec_scan_find(const RecordingsViewState& v, std::string_view name) {
    for (const RecordingEntry& e : v.entries)
        if (e.name == name) return &e;
    return nullptr;
}

TEST(RecordingsScan, ListsTheRecorderFilesWithCountsConnectionAndStart) {
    TempDir dir;
    const auto wall = testing::recorded_wall_time();
    const auto a = testing::write_recording(dir.path(), "pump", wall, 3, 5);
    const auto b = testing::write_recording(dir.path(), "pump", wall, 1, 0);  // the same second
    // An id that ends in "-2" looks just like the counter the recorder adds for a second recording
    // in the same second, so both forms are in the folder at once.
    const auto c = testing::write_recording(dir.path(), "pump-2", wall, 2, 1);
    ASSERT_FALSE(a.name.empty());
    ASSERT_EQ(a.name, "pump-20250307-090530");
    ASSERT_EQ(b.name, "pump-20250307-090530-2");
    ASSERT_EQ(c.name, "pump-2-20250307-090530");

    RecordingsViewState v;
    scan_recordings_in(dir.path(), {"pump", "pump-2"}, v);
    EXPECT_TRUE(v.scanned);
    EXPECT_FALSE(v.scan_error);
    ASSERT_EQ(v.entries.size(), 3u);
    // The digits of the name are counted as they stand, with no time zone applied: 20154 days make
    // 1,741,305,600 seconds, and 09:05:30 adds 32,730.
    const std::int64_t started = (20154 /* days to 2025-03-07 */) * 86'400ll + 9 * 3600 + 5 * 60 + 30;
    // The three recordings share one start time, so one expected value serves them all.
    for (const auto* w : {&a, &b, &c}) {
        const RecordingEntry* e = rec_scan_find(v, w->name);
        ASSERT_NE(e, nullptr) << w->name;
        ASSERT_TRUE(e->csv && e->frames) << w->name;
        EXPECT_EQ(e->csv->path, w->readings.string());
        EXPECT_EQ(e->frames->path, w->frames.string());
        EXPECT_EQ(e->started, started) << w->name << ": the \"-2\" of the same second keeps the name's time";
        EXPECT_EQ(e->csv->size, std::filesystem::file_size(w->readings));
    }
    EXPECT_EQ(rec_scan_find(v, a.name)->connection, "pump");
    EXPECT_EQ(rec_scan_find(v, b.name)->connection, "pump");
    // Both ids match the beginning of this name, and the longer one wins.
    EXPECT_EQ(rec_scan_find(v, c.name)->connection, "pump-2");
    EXPECT_EQ(rec_scan_find(v, a.name)->csv->lines, 6u) << "the header and five readings";
    EXPECT_EQ(rec_scan_find(v, a.name)->frames->lines, 6u) << "a request and a reply per exchange";
    // No reading was written, which leaves the header line alone.
    EXPECT_EQ(rec_scan_find(v, b.name)->csv->lines, 1u);
    EXPECT_EQ(format_file_time(*rec_scan_find(v, a.name)), (RecordingTimeText{"Mar 7, 09:05", "file name"}));
}

TEST(RecordingsScan, ThingsNamedLikeRecordingsThatAreNoFilesAreNeitherListedNorRead) {
    TempDir dir;
    const auto real = testing::write_recording(dir.path(), "bench", testing::recorded_wall_time(), 1, 1);
    // Opening a FIFO for reading waits until someone opens it for writing, and nobody does here.
    ASSERT_EQ(::mkfifo((dir / "fifo-20250307-090530-frames.txt").c_str(), 0600), 0);
    // /dev/zero never reports an end, so counting its lines would not finish.
    std::filesystem::create_symlink("/dev/zero", dir / "zero-20250307-090530-readings.csv");
    // A link whose target does not exist has nothing to read or to measure.
    std::filesystem::create_symlink("missing", dir / "dangling-frames.txt");
    // The name has the right ending, but it belongs to a folder.
    std::filesystem::create_directories(dir / "folder-20250307-090530-frames.txt");
    // A link to a real recording file is read through.
    std::filesystem::create_symlink(real.frames, dir / "linked-frames.txt");

    RecordingsViewState v;
    scan_recordings_in(dir.path(), {"bench"}, v);  // would hang on the FIFO or run on /dev/zero
    const std::vector<std::string> want = {"bench-20250307-090530", "linked"};
    // Sorted here because the list itself is ordered by file time, which this test does not
    // control.
    std::vector<std::string> names = rec_scan_names(v);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, want);
    const RecordingEntry* linked = rec_scan_find(v, "linked");
    ASSERT_TRUE(linked && linked->frames);
    // One exchange was recorded, a request and a reply, and the link shows the lines of its
    // target.
    EXPECT_EQ(linked->frames->lines, 2u);
    EXPECT_EQ(linked->frames->size, std::filesystem::file_size(real.frames)) << "the target's size";
}

TEST(RecordingsScan, WalksOneLevelOfSubfoldersAndPairsPerFolder) {
    TempDir dir;
    // Two levels, so that the scan has one folder to enter and one below it to leave out.
    std::filesystem::create_directories(dir / "old" / "deeper");
    // The two "site" files lie in different folders. They stay two entries with one file each
    // instead of becoming a pair.
    spit(dir / "site-frames.txt", "a\n");
    spit(dir / "old" / "site-readings.csv", "h\nr\n");
    spit(dir / "old" / "deeper" / "deep-frames.txt", "x\n");
    // Nothing stands before the ending, so the entry is listed under an empty name, without
    // connection or start.
    spit(dir / "-readings.csv", "h\n");
    // The ending is compared with its case, so this is not a readings file.
    spit(dir / "case-Readings.csv", "h\n");
    spit(dir / "notes.txt", "h\n");

    RecordingsViewState v;
    scan_recordings_in(dir.path(), {"site"}, v);
    std::vector<std::string> names = rec_scan_names(v);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"", "site", "site"}));
    for (const RecordingEntry& e : v.entries) {
        if (e.name.empty()) {
            EXPECT_FALSE(e.connection);
            EXPECT_FALSE(e.started);
            EXPECT_TRUE(e.csv && !e.frames);
        } else {
            EXPECT_EQ(e.connection, "site");
            // Two optionals that differ in has_value mean that exactly one of the files is there.
            EXPECT_NE(e.csv.has_value(), e.frames.has_value()) << "one file per folder";
        }
    }
}

// A connection named ".lab" records into ".lab-…" files, and a subfolder's name may begin with a dot too.
TEST(RecordingsScan, NamesThatBeginWithADotAreListed) {
    TempDir dir;
    // Both places where a leading dot can occur are covered: the file's own name and the folder
    // around it.
    std::filesystem::create_directories(dir / ".kept");
    spit(dir / ".lab-frames.txt", "a\n");
    spit(dir / ".kept" / "site-readings.csv", "h\nr\n");

    RecordingsViewState v;
    scan_recordings_in(dir.path(), {".lab", "site"}, v);
    std::vector<std::string> names = rec_scan_names(v);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".lab", "site"}));
}

TEST(RecordingsScan, ConnectionFromTheName) {
    struct Case {
        const char* stem;
        std::vector<std::string> ids;
        std::optional<std::string> want;
    };
    // The longest matching id wins, and it has to end where the name ends or at a separator:
    // "pump_a" belongs to pump, "pumpx" does not. An empty id would match any name and is passed
    // over. An id is compared in the form it takes in a file name, so "Pump house" is found behind
    // "Pump-house".
    const Case cases[] = {
        {"pump-2-20250307-090530", {"pump", "pump-2"}, "pump-2"},
        {"pump-2-20250307-090530", {"pump"}, "pump"},
        {"pumpx-20250307-090530", {"pump", "pump-2"}, std::nullopt},
        {"pump_a-20250307-090530", {"pump"}, "pump"},
        {"pump", {"pump"}, "pump"},
        {"pump-20250307-090530", {"", "pump"}, "pump"},
        {"pu", {"pump"}, std::nullopt},
        // The recorder's file-name form of an id with a blank.
        {"Pump-house-20250307-090530", {"Pump house"}, "Pump house"},
    };
    for (const Case& c : cases) EXPECT_EQ(recording_connection_of(c.stem, c.ids), c.want) << c.stem;
}

TEST(RecordingsScan, StartFromTheName) {
    const std::int64_t t = 20154 * 86'400ll + 9 * 3600 + 5 * 60 + 30;
    struct Case {
        const char* stem;
        std::optional<std::int64_t> want;
    };
    // The time is looked for at the end of the name, after an optional counter such as -2 or -17.
    // A counter with a leading zero is not one, so -02 hides the time. Date and time must exist in
    // the calendar: February 30 and hour 24 are refused. One second before 1970 gives -1, which is
    // a valid start and not an error value.
    const Case cases[] = {
        {"pump-20250307-090530", t},
        {"20250307-090530", t},
        {"pump-20250307-090530-2", t},
        {"pump-20250307-090530-17", t},
        {"pump-20250307-090530-02", std::nullopt},
        {"pump_20250307-090530", std::nullopt},  // no hyphen before the time
        {"pump-20251307-090530", std::nullopt},  // month 13
        {"pump-20250230-090530", std::nullopt},
        {"pump-20250307-240000", std::nullopt},
        {"pump-2025030-7090530", std::nullopt},
        {"0307-090530", std::nullopt},
        {"pump-19691231-235959", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(recording_start_of(c.stem), c.want) << c.stem;
}

TEST(RecordingsScan, StartedTextFromTheNameElseFromTheFileTime) {
    // Times before 1970 have to round down to the minute. Cutting -1 towards zero would give Jan
    // 1, 00:00.
    EXPECT_EQ(format_calendar_minute(-1), "Dec 31, 23:59");
    EXPECT_EQ(format_calendar_minute(0), "Jan 1, 00:00");
    RecordingEntry e;
    // Neither a time in the name nor a file, so there is no text at all.
    EXPECT_FALSE(format_file_time(e));
    e.frames = RecordingFile{"/r/x-frames.txt", FileTime{1'700'000'000, 0}, 1, 1};
    const auto text = format_file_time(e);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->source, "file time");
    const std::time_t when = 1'700'000'000;
    // The expected text is worked out in the zone of the machine that runs the test.
    std::tm local{};
    ::localtime_r(&when, &local);
    // format_calendar_minute applies no zone, so the local offset is added first. With an offset
    // of 0 the text is Nov 14, 22:13.
    EXPECT_EQ(text->text, format_calendar_minute(1'700'000'000 + local.tm_gmtoff));
}

TEST(RecordingsScan, LinesAreCountedOncePerPathSizeAndTime) {
    TempDir dir;
    // The last line has no line break and still counts, which makes three. File b ends with a
    // break and also has three, and the empty file has none.
    spit(dir / "a-readings.csv", "h\nr1\nr2");
    spit(dir / "b-readings.csv", "h\nr1\nr2\n");
    spit(dir / "c-readings.csv", "");
    // The modification time is pinned so that the rewritten file further down can carry exactly
    // the same one.
    rec_scan_touch(dir / "a-readings.csv", 1'700'000'000);
    // The same state goes into each scan below, because the counts of the scan before are found
    // through it.
    RecordingsViewState v;
    scan_recordings_in(dir.path(), {}, v);
    ASSERT_EQ(v.entries.size(), 3u);
    EXPECT_EQ(rec_scan_find(v, "a")->csv->lines, 3u);
    EXPECT_EQ(rec_scan_find(v, "b")->csv->lines, 3u);
    EXPECT_EQ(rec_scan_find(v, "c")->csv->lines, 0u);

    // Same size and time: the count is not read again.
    spit(dir / "a-readings.csv", "h\n\n\n\n\n\n");
    // The new text is as long as the old one, 7 bytes, but has six lines. Getting 3 again
    // therefore shows that the old count was used.
    ASSERT_EQ(std::filesystem::file_size(dir / "a-readings.csv"), 7u);
    rec_scan_touch(dir / "a-readings.csv", 1'700'000'000);
    scan_recordings_in(dir.path(), {}, v);
    EXPECT_EQ(rec_scan_find(v, "a")->csv->lines, 3u);
    // It grew: counted again.
    spit(dir / "a-readings.csv", "h\n\n\n\n\n\n\n\n");
    // The time is the same once more, so the size of 9 bytes alone has to trigger the new count of
    // 8.
    rec_scan_touch(dir / "a-readings.csv", 1'700'000'000);
    scan_recordings_in(dir.path(), {}, v);
    EXPECT_EQ(rec_scan_find(v, "a")->csv->lines, 8u);
}

TEST(RecordingsScan, CountsLinesOnlyUpToTheSizeSeen) {
    TempDir dir;
    spit(dir / "x-frames.txt", "1\n2\n3\n4\n");
    // Four bytes hold "1\n2\n", so lines that the recorder appends after the size was taken stay
    // out of the count. With three bytes the second line is cut before its break and still counts.
    EXPECT_EQ(count_recording_lines(dir / "x-frames.txt", 4), (LineCount{2, false}));
    EXPECT_EQ(count_recording_lines(dir / "x-frames.txt", 3), (LineCount{2, false})) << "the cut line counts";
    EXPECT_EQ(count_recording_lines(dir / "missing", 10), (LineCount{0, false}));
    // The count must return 0 at once instead of waiting for a writer.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(count_recording_lines(dir / "fifo", 10), (LineCount{0, false}));
}

TEST(RecordingsScan, ALongFileIsCountedFromItsHeadAndTail) {
    TempDir dir;
    // Lines of 64 bytes: up to the bound they are counted, past it the samples give the same density.
    const std::string line = std::string(63, 'x') + "\n";
    // The first size lies exactly on the bound and is still counted in full; the second is 64 KiB
    // beyond it and is estimated.
    for (const std::uint64_t size : {kRecordingCountedBytes, kRecordingCountedBytes + 64 * 1024}) {
        const auto path = dir / fmt::format("long-{}-frames.txt", size);
        {
            // The stream lives in its own block, so it is flushed and closed before the file is
            // counted.
            std::ofstream out(path, std::ios::binary);
            for (std::uint64_t at = 0; at < size; at += line.size()) out << line;
        }
        // With one break in each 64 bytes, any aligned sample has the density of the whole file,
        // so even the estimate comes out as exactly size / 64.
        EXPECT_EQ(count_recording_lines(path, size), (LineCount{size / 64, size > kRecordingCountedBytes}))
            << size;
    }
}

TEST(RecordingsScan, AHugeSparseFrameLogIsListedWithoutReadingItThrough) {
    TempDir dir;
    // 100 GiB, nearly all of it a hole: read through, it would hold the scan for minutes.
    const auto path = dir / "bench-20250301-101500-frames.txt";
    // The three breaks lie at the very beginning, within the part that is sampled.
    spit(path, "a\nb\nc\n");
    std::error_code ec;
    // Growing a file this way fills it with zero bytes that take up no disk space. The file system
    // may refuse such a size, hence the error code.
    std::filesystem::resize_file(path, std::uint64_t(100) << 30, ec);
    ASSERT_FALSE(ec) << ec.message();
    RecordingsViewState v;
    scan_recordings_in(dir.path(), {"bench"}, v);
    ASSERT_EQ(v.entries.size(), 1u);
    ASSERT_TRUE(v.entries[0].frames);
    EXPECT_TRUE(v.entries[0].frames->lines_estimated);
    EXPECT_EQ(v.entries[0].frames->size, std::uint64_t(100) << 30);
    // Three line breaks in the 2 MiB sampled, over 100 GiB.
    EXPECT_EQ(v.entries[0].frames->lines, 3u * 51'200u);
    const RecordingRowTexts texts = recording_row_texts(v.entries[0], {}, {});
    // The escaped bytes are the "almost equal" sign, which marks the number as an estimate.
    EXPECT_EQ(texts.frames, "\xE2\x89\x88 153,600");
}

TEST(RecordingsScan, SortsNewestFirstByTheEarlierFileTime) {
    TempDir dir;
    for (const char* f : {"late-frames.txt", "mixed-readings.csv", "mixed-frames.txt", "same-b-frames.txt",
                          "same-a-frames.txt"})
        spit(dir / f, "x\n");
    // "late" has one file at 2000, and "mixed" counts as 1000 because the earlier of its two files
    // decides. Going by the later one, 3000, would put "mixed" on top.
    rec_scan_touch(dir / "late-frames.txt", 2000);
    rec_scan_touch(dir / "mixed-readings.csv", 1000);  // 10:00
    rec_scan_touch(dir / "mixed-frames.txt", 3000);    // 10:05, but the earlier decides
    // Equal to the nanosecond with the next file, so the name decides between the two.
    rec_scan_touch(dir / "same-b-frames.txt", 500, 7);
    rec_scan_touch(dir / "same-a-frames.txt", 500, 7);
    RecordingsViewState v;
    // Far beyond the four entries that the scan finds.
    v.selected = 9;
    scan_recordings_in(dir.path(), {}, v);
    EXPECT_EQ(rec_scan_names(v), (std::vector<std::string>{"late", "mixed", "same-a", "same-b"}));
    EXPECT_EQ(v.selected, 3u) << "clamped to the last";

    // Its name "a" sorts before the others. It still goes last, so the missing time weighs more
    // than the name.
    RecordingEntry none{std::nullopt, "a", std::nullopt, std::nullopt,
                        RecordingFile{"/r/a-frames.txt", std::nullopt, 0, 0}};
    EXPECT_TRUE(recording_before(v.entries.back(), none)) << "without a time last";
    // Asked both ways round, since std::sort needs an ordering that never puts each of two entries
    // before the other.
    EXPECT_FALSE(recording_before(none, v.entries.back()));
}

TEST(RecordingsScan, AMissingFolderSaysWhyAndTheNextScanForgetsIt) {
    TempDir dir;
    RecordingsViewState v;
    v.selected = 4;
    // The error and the reset selection are left in the same state that the next scan gets, which
    // then has to clear the error.
    scan_recordings_in(dir / "missing", {}, v);
    ASSERT_TRUE(v.scan_error);
    EXPECT_NE(v.scan_error->find("No such file or directory"), std::string::npos) << *v.scan_error;
    EXPECT_TRUE(v.entries.empty());
    EXPECT_EQ(v.selected, 0u);
    // A failed attempt counts as a scan too, so the flag says that the folder was tried, not that
    // it could be read.
    EXPECT_TRUE(v.scanned);
    scan_recordings_in(dir.path(), {}, v);
    EXPECT_FALSE(v.scan_error);
}

}  // namespace
}  // namespace korvel::app
