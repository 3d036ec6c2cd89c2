// Recording files: names, line formats, the first write error and the engine's start and stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine_fixture.hpp"

#include "recorder.hpp"

namespace korvel::engine {
namespace {

using namespace std::chrono;
using testing::EngineFixture;
using testing::make_temp_dir;
using testing::read_file;

// 2025-03-14T08:30:05.123456Z
WallClock::time_point sample_wall() {
    // The 456 microseconds beyond the millisecond take part in the expected stamps below: an event
    // 2.999 s later falls at 08.122456 and is logged as 08.122.
    return WallClock::time_point{sys_days{year{2025} / 3 / 14}.time_since_epoch() + hours{8} + minutes{30} +
                                 seconds{5} + microseconds{123456}};
}

// Directory order is unspecified, hence the sort. For a single recording it also puts
// "-frames.txt" before "-readings.csv", so the tests take names[0] as the frames file and names[1]
// as the readings.
std::vector<std::string> files_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets TZ for the test's life and restores it.
class ScopedTz {
  public:
    // TZ belongs to the whole process, so no other thread may depend on local time while one of
    // these lives. The old value is copied before setenv, which may invalidate the pointer getenv
    // returned, and tzset makes the C library take up the change.
    explicit ScopedTz(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTz() {
        // An unset TZ is not the same as an empty one: unset means the system's own zone, so the
        // variable is removed again and not set to "".
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    // Empty when TZ was not set before.
    std::optional<std::string> old_;
};

// Each character that is not kept becomes one dash, runs of dashes are not shortened, and dashes
// at both ends are cut: "../etc" turns into "---etc" and then "etc". If nothing is left, the name
// is "connection". Replacement goes by character and not by byte, so the three bytes of the euro
// sign give a single dash.
TEST(RecorderNames, SlugKeepsLettersDigitsAndUnderscore) {
    const std::pair<std::string, std::string> cases[] = {
        {"Line A/1", "Line-A-1"},
        {"--x--", "x"},
        {"///", "connection"},
        {"", "connection"},
        {"ab_c", "ab_c"},
        {"a..b", "a--b"},
        {"_x_", "_x_"},
        {"Kälte Zähler", "Kälte-Zähler"},
        {"温度2", "温度2"},
        {"Ⅻ٣²", "Ⅻ٣²"},  // letter number, Arabic-Indic digit, superscript digit
        {"pump€1", "pump-1"},
        {"../etc", "etc"},
        {std::string("a\xff"
                     "b"),
         "a-b"},  // invalid UTF-8 is not a letter
    };
    for (const auto& [id, slug] : cases) EXPECT_EQ(recording_slug(id), slug) << id;
}

TEST(RecorderNames, LocalFileTimeUsesTheLocalZone) {
    {
        ScopedTz tz("UTC0");
        EXPECT_EQ(local_file_time(sample_wall()), "20250314-083005");
    }
    {
        // The sign in a POSIX TZ is the offset added to local time to reach UTC, so -1 is ahead of
        // UTC and 08:30:05 becomes 09:30:05.
        ScopedTz tz("XYZ-1");  // one hour east of UTC
        EXPECT_EQ(local_file_time(sample_wall()), "20250314-093005");
    }
}

TEST(RecorderFormats, UtcMillisTruncates) {
    // Microseconds are cut, not rounded: 123456 + 999 = 124455 gives .124, and 999999 stays .999
    // without spilling into the next day, here on a leap day. Times before 1970 are held at the
    // epoch.
    const std::pair<WallClock::time_point, std::string> cases[] = {
        {sample_wall(), "2025-03-14T08:30:05.123Z"},
        {sample_wall() + microseconds{999}, "2025-03-14T08:30:05.124Z"},
        {WallClock::time_point{}, "1970-01-01T00:00:00.000Z"},
        {WallClock::time_point{} - milliseconds{1}, "1970-01-01T00:00:00.000Z"},
        {WallClock::time_point{} - hours{24 * 400}, "1970-01-01T00:00:00.000Z"},
        {WallClock::time_point{sys_days{year{2000} / 2 / 29}.time_since_epoch() + hours{23} + minutes{59} +
                               seconds{59} + microseconds{999999}},
         "2000-02-29T23:59:59.999Z"},
    };
    for (const auto& [t, text] : cases) {
        // The leading "x" must survive: the function appends to the text it is given.
        std::string out = "x";
        format_utc_millis(out, t);
        EXPECT_EQ(out, "x" + text);
    }
}

// The function code is decimal with at least two digits, 3 as 03 and 131 as 131, while the frame's
// bytes are upper-case hex. An empty frame is shown as a dash, and without a status the line ends
// right after the bytes.
TEST(RecorderFormats, FrameLine) {
    const std::vector<std::uint8_t> bytes{0x01, 0x03, 0x00, 0xAB};
    std::string out;
    write_frame_line(out, sample_wall(), "TX", 1, 3, bytes, std::nullopt);
    EXPECT_EQ(out, "2025-03-14T08:30:05.123Z TX unit=1 fc=03 01 03 00 AB\n");
    // Lines are appended, so the text is emptied between cases.
    out.clear();
    write_frame_line(out, sample_wall(), "RX", 247, 131, {}, std::string_view("timeout"));
    EXPECT_EQ(out, "2025-03-14T08:30:05.123Z RX unit=247 fc=131 - timeout\n");
    out.clear();
    write_frame_line(out, sample_wall(), "RX", 0, 16, bytes, std::string_view("ok"));
    EXPECT_EQ(out, "2025-03-14T08:30:05.123Z RX unit=0 fc=16 01 03 00 AB ok\n");
}

TEST(RecorderFormats, ReplyStatuses) {
    // Exception codes are two hex digits followed by their meaning; 0x42 has none in the standard
    // and gets the general text. Both checksums are shown as four hex digits.
    const std::pair<FrameOutcome, std::string> cases[] = {
        {frame_outcome::Ok{}, "ok"},
        {frame_outcome::Exception{2}, "exception 02 (Illegal data address)"},
        {frame_outcome::Exception{0x0B}, "exception 0B (Gateway target failed to respond)"},
        {frame_outcome::Exception{0x42}, "exception 42 (Non-standard exception)"},
        {frame_outcome::Timeout{}, "timeout"},
        {frame_outcome::CrcMismatch{0x0BC4, 0xFFFF}, "crc computed 0BC4 received FFFF"},
        {frame_outcome::Malformed{"reply too short"}, "malformed: reply too short"},
    };
    for (const auto& [o, text] : cases) EXPECT_EQ(frame_status_text(o), text);
}

// Builds a record for the tests below. Start and end are microseconds on the engine's clock;
// start_wall_us keeps its default, and record_exchange then works out the time from the
// recording's start.
FrameRecord frame(ExchangeOrigin origin, std::uint8_t unit, std::uint8_t fc, std::vector<std::uint8_t> req,
                  std::optional<std::vector<std::uint8_t>> reply, FrameOutcome outcome, std::uint64_t start,
                  std::uint64_t end) {
    FrameRecord r;
    r.request = std::move(req);
    r.reply = std::move(reply);
    r.outcome = std::move(outcome);
    r.start_us = start;
    r.end_us = end;
    r.origin = origin;
    r.unit = unit;
    r.function = fc;
    return r;
}

class RecorderFiles : public ::testing::Test {
  protected:
    // The folder is made here and not in a constructor, so it is new for each test.
    void SetUp() override { dir = make_temp_dir("rec"); }
    void TearDown() override {
        // With an error code the clean-up reports failure quietly; the other overload would throw
        // out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    // File names use local time, so the zone is fixed to UTC for the fixture's whole life. Without
    // it the "083005" in the expected names would depend on the machine.
    ScopedTz tz{"UTC0"};
};

TEST_F(RecorderFiles, ExchangesAndReadingsByteForByte) {
    // Engine time 1000 is tied to sample_wall() here, and events are placed by their distance from
    // it: 6000 is 5 ms later, so .123456 becomes .128456 and is logged as .128. Both missing
    // folder levels are created on the way.
    auto started = start_recording_at("Line A/1", dir / "new" / "deeper", 1000, sample_wall());
    ASSERT_TRUE(started.ok()) << started.error();
    auto rec = std::move(started).value();
    EXPECT_EQ(rec->base_name, "Line-A-1-20250314-083005");
    EXPECT_EQ(rec->folder_text, (dir / "new" / "deeper").string());

    record_exchange(*rec,
                    frame(ExchangeOrigin::Poll, 1, 3, {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B},
                          std::vector<std::uint8_t>{0x01, 0x03, 0x04, 0x00, 0xE7, 0x00, 0x01, 0x3A, 0x2F},
                          frame_outcome::Ok{}, 6000, 26000));
    // Without a reply there is still a second line, with a dash for the bytes and the outcome
    // behind it.
    record_exchange(*rec, frame(ExchangeOrigin::Scan, 2, 3, {0x02, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x39},
                                std::nullopt, frame_outcome::Timeout{}, 1001000, 1301000));
    // An event before the start takes the start's time.
    record_exchange(*rec, frame(ExchangeOrigin::Poll, 1, 3, {0x01, 0x03, 0x00, 0x64, 0x00, 0x01, 0xC5, 0xD5},
                                std::vector<std::uint8_t>{0x01, 0x83, 0x02, 0xC0, 0xF1},
                                frame_outcome::Exception{2}, 500, 2000));
    // For the simulator the directions swap: the request came in and is logged as RX, the reply
    // went out as TX. Start and end are 100 microseconds apart and fall into the same millisecond.
    record_exchange(*rec, frame(ExchangeOrigin::Simulator, 1, 6, {0x01, 0x06, 0x00, 0x01, 0x00, 0x2A},
                                std::vector<std::uint8_t>{0x01, 0x06, 0x00, 0x01, 0x00, 0x2A},
                                frame_outcome::Ok{}, 3000000, 3000100));
    // A reply that fails its checksum is still logged in full, followed by the computed and the
    // received CRC.
    record_exchange(*rec,
                    frame(ExchangeOrigin::ReadBack, 3, 4, {0x03, 0x04, 0x00, 0x00, 0x00, 0x01, 0x30, 0x28},
                          std::vector<std::uint8_t>{0x03, 0x04, 0x02, 0x00, 0x01, 0xFF, 0xFF},
                          frame_outcome::CrcMismatch{0x8141, 0xFFFF}, 4000000, 4010000));
    record_exchange(*rec, frame(ExchangeOrigin::Write, 1, 16, {0x01, 0x10}, std::vector<std::uint8_t>{0x01},
                                frame_outcome::Malformed{"reply too short"}, 5000000, 5020000));

    // One word more than a reading's line shows: the readings file keeps the first sixteen, and
    // the seventeenth must not appear.
    const std::vector<std::uint16_t> seventeen(17, 0x1234);
    record_reading(*rec, 2001000, 1, "temp_room", std::vector<std::uint16_t>{0x00E7}, "23.1", "°C");
    // A comma or a quote puts the field in quotes, with quotes inside it doubled.
    record_reading(*rec, 2001000, 1, "flow,main", std::vector<std::uint16_t>{0x0001, 0xABCD}, "say \"hi\"",
                   "");
    // With no words, value or unit of measure the fields are empty but their commas stay, so the
    // columns still line up with the header.
    record_reading(*rec, 2001000, 2, "label", {}, "", "");
    record_reading(*rec, 2001000, 2, "long", seventeen, "x", "m/s");
    // Texts a spreadsheet would run as formulas, one of them read from the device, are kept as text.
    record_reading(*rec, 2001000, 2, "=HYPERLINK(\"x\")", std::vector<std::uint16_t>{0x2B63},
                   "+cmd|' /C calc'!A0", "\r=1");
    // "-10" is a plain number and stays as it is, while the lone "-" and "@cmd" get a leading
    // apostrophe. Putting one before every minus sign would turn negative readings into text.
    record_reading(*rec, 2001000, 2, "@cmd", std::vector<std::uint16_t>{0xFFF6}, "-10", "-");
    // Exchanges are counted, not lines: six exchanges give twelve lines in the frames file.
    EXPECT_EQ(rec->exchanges_written, 6u);
    EXPECT_EQ(rec->readings_written, 6u);
    // An empty result means no write error. The files are read only after this, because lines may
    // sit in the buffers until then.
    EXPECT_FALSE(rec->finish().has_value());

    const auto folder = dir / "new" / "deeper";
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"Line-A-1-20250314-083005-frames.txt",
                                                          "Line-A-1-20250314-083005-readings.csv"}));
    EXPECT_EQ(
        read_file(folder / "Line-A-1-20250314-083005-frames.txt"),
        "2025-03-14T08:30:05.128Z TX unit=1 fc=03 01 03 00 00 00 02 C4 0B\n"
        "2025-03-14T08:30:05.148Z RX unit=1 fc=03 01 03 04 00 E7 00 01 3A 2F ok\n"
        "2025-03-14T08:30:06.123Z TX unit=2 fc=03 02 03 00 00 00 01 84 39\n"
        "2025-03-14T08:30:06.423Z RX unit=2 fc=03 - timeout\n"
        "2025-03-14T08:30:05.123Z TX unit=1 fc=03 01 03 00 64 00 01 C5 D5\n"
        "2025-03-14T08:30:05.124Z RX unit=1 fc=03 01 83 02 C0 F1 exception 02 (Illegal data address)\n"
        "2025-03-14T08:30:08.122Z RX unit=1 fc=06 01 06 00 01 00 2A\n"
        "2025-03-14T08:30:08.122Z TX unit=1 fc=06 01 06 00 01 00 2A ok\n"
        "2025-03-14T08:30:09.122Z TX unit=3 fc=04 03 04 00 00 00 01 30 28\n"
        "2025-03-14T08:30:09.132Z RX unit=3 fc=04 03 04 02 00 01 FF FF crc computed 8141 received FFFF\n"
        "2025-03-14T08:30:10.122Z TX unit=1 fc=16 01 10\n"
        "2025-03-14T08:30:10.142Z RX unit=1 fc=16 01 malformed: reply too short\n");
    // Builds the sixteen words that are kept, the first one here and fifteen more in the loop.
    std::string long_words = "1234";
    for (int i = 1; i < 16; ++i) long_words += " 1234";
    EXPECT_EQ(read_file(folder / "Line-A-1-20250314-083005-readings.csv"),
              "time,unit,register,raw_words,value,unit_of_measure\n"
              "2025-03-14T08:30:07.123Z,1,temp_room,00E7,23.1,°C\n"
              "2025-03-14T08:30:07.123Z,1,\"flow,main\",0001 ABCD,\"say \"\"hi\"\"\",\n"
              "2025-03-14T08:30:07.123Z,2,label,,,\n"
              "2025-03-14T08:30:07.123Z,2,long," +
                  long_words + ",x,m/s\n"
                               "2025-03-14T08:30:07.123Z,2,\"'=HYPERLINK(\"\"x\"\")\",2B63,'+cmd|' /C calc'!A0,\"'\r=1\"\n"
                               "2025-03-14T08:30:07.123Z,2,'@cmd,FFF6,-10,'-\n");
}

// An exchange that carries the system clock read when it began is logged at that time, its reply that
// much later as the engine's clock measured: the log keeps step with the clock however far the engine's
// time base drifts from it, and a clock set back shows in the lines after it.
TEST_F(RecorderFiles, ExchangesTakeTheWallTimeTheyCarry) {
    auto started = start_recording_at("W", dir, 1000, sample_wall());
    ASSERT_TRUE(started.ok()) << started.error();
    auto rec = std::move(started).value();
    // Microseconds since the epoch, the form in which a record carries its wall time.
    const auto wall_us = [](WallClock::time_point t) {
        return std::int64_t(std::chrono::duration_cast<microseconds>(t.time_since_epoch()).count());
    };
    const std::vector<std::uint8_t> req{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    const std::vector<std::uint8_t> rep{0x01, 0x03, 0x02, 0x00, 0x2A, 0x39, 0x9B};
    // 10 s after the start on the engine's clock, yet 2.5 s on the system clock.
    FrameRecord drifted =
        frame(ExchangeOrigin::Poll, 1, 3, req, rep, frame_outcome::Ok{}, 10'001'000, 10'021'000);
    // The request is logged at 05.123 + 2.5 s = 07.623, where the engine's clock alone would give
    // 15.123. The reply follows 10'021'000 - 10'001'000 = 20 ms later, at 07.643.
    drifted.start_wall_us = wall_us(sample_wall() + milliseconds{2500});
    // Later on the engine's clock, after the system clock was set back an hour.
    FrameRecord set_back =
        frame(ExchangeOrigin::Simulator, 1, 3, req, rep, frame_outcome::Ok{}, 11'001'000, 11'002'000);
    // One hour back and three seconds on gives 07:30:08.123; the reply comes 1 ms later on the
    // engine's clock.
    set_back.start_wall_us = wall_us(sample_wall() - hours{1} + milliseconds{3000});
    // Without a wall time the engine's clock places it from the start.
    FrameRecord unknown =
        frame(ExchangeOrigin::Poll, 1, 3, req, rep, frame_outcome::Ok{}, 12'001'000, 12'011'000);
    // The record without a wall time comes last to show that the carried times do not shift the
    // base: it is 12'001'000 - 1000 = 12 s after the start, at 08:30:17.123, in spite of the clock
    // set back before it.
    for (const FrameRecord* r : {&drifted, &set_back, &unknown}) record_exchange(*rec, *r);
    EXPECT_FALSE(rec->finish().has_value());
    EXPECT_EQ(read_file(dir / (rec->base_name + "-frames.txt")),
              "2025-03-14T08:30:07.623Z TX unit=1 fc=03 01 03 00 00 00 01 84 0A\n"
              "2025-03-14T08:30:07.643Z RX unit=1 fc=03 01 03 02 00 2A 39 9B ok\n"
              "2025-03-14T07:30:08.123Z RX unit=1 fc=03 01 03 00 00 00 01 84 0A\n"
              "2025-03-14T07:30:08.124Z TX unit=1 fc=03 01 03 02 00 2A 39 9B ok\n"
              "2025-03-14T08:30:17.123Z TX unit=1 fc=03 01 03 00 00 00 01 84 0A\n"
              "2025-03-14T08:30:17.133Z RX unit=1 fc=03 01 03 02 00 2A 39 9B ok\n");
}

// Both files exist from the start, so a recording without traffic still leaves a pair: the
// readings file has its header line, the frames file has nothing to head.
TEST_F(RecorderFiles, NoTrafficLeavesTheHeaderAndAnEmptyFramesFile) {
    auto rec = start_recording_at("--x--", dir, 0, sample_wall());
    ASSERT_TRUE(rec.ok());
    EXPECT_FALSE(rec.value()->finish().has_value());
    EXPECT_EQ(read_file(dir / "x-20250314-083005-readings.csv"),
              "time,unit,register,raw_words,value,unit_of_measure\n");
    EXPECT_EQ(read_file(dir / "x-20250314-083005-frames.txt"), "");
}

// A recording holds every request and reply on the wire: only its owner may read it, whatever the umask.
TEST_F(RecorderFiles, RecordingsAreTheOwnersAloneUnderAnyUmask) {
    for (mode_t umask_bits : {mode_t(0), mode_t(022)}) {
        // Each umask gets its own folder; in a shared one the second recording would find its name
        // taken and get "-2".
        const auto folder = dir / fmt::format("umask-{:o}", umask_bits);
        // The umask belongs to the whole process, so it is put back before the first check that
        // can leave the test.
        const mode_t was = ::umask(umask_bits);
        auto rec = start_recording_at("M", folder, 0, sample_wall());
        ::umask(was);
        ASSERT_TRUE(rec.ok());
        for (const char* name : {"M-20250314-083005-readings.csv", "M-20250314-083005-frames.txt"}) {
            struct stat st {};
            ASSERT_EQ(::stat((folder / name).c_str(), &st), 0) << name;
            // The mask drops the file type and keeps the permission and special bits. A file
            // created with mode 0666 would end up as 0666 and 0644 under these two umasks, so 0600
            // has to be asked for when it is created.
            EXPECT_EQ(st.st_mode & 07777, 0600u) << name << ", umask " << std::oct << umask_bits;
        }
    }
}

// A name is taken as soon as its files exist, whether that recording is finished, like the first,
// or still open, like the second when the third starts.
TEST_F(RecorderFiles, SameSecondRestartNeverReplacesARecording) {
    auto first = start_recording_at("A", dir, 0, sample_wall());
    ASSERT_TRUE(first.ok());
    record_exchange(*first.value(),
                    frame(ExchangeOrigin::Poll, 1, 3, {0x01}, std::nullopt, frame_outcome::Timeout{}, 0, 1));
    (void)first.value()->finish();
    // Same slug, same second: the next names get "-2" and "-3".
    auto second = start_recording_at("A", dir, 0, sample_wall());
    // A different id with the same slug: the slash becomes a dash that is cut off, leaving "A".
    auto third = start_recording_at("A/", dir, 0, sample_wall());
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(second.value()->base_name, "A-20250314-083005-2");
    EXPECT_EQ(third.value()->base_name, "A-20250314-083005-3");
    (void)second.value()->finish();
    (void)third.value()->finish();
    EXPECT_EQ(files_in(dir),
              (std::vector<std::string>{"A-20250314-083005-2-frames.txt", "A-20250314-083005-2-readings.csv",
                                        "A-20250314-083005-3-frames.txt", "A-20250314-083005-3-readings.csv",
                                        "A-20250314-083005-frames.txt", "A-20250314-083005-readings.csv"}));
    // The first recording's lines are still there unchanged. Its times 0 and 1 lie one microsecond
    // apart, so both lines carry the same millisecond.
    EXPECT_EQ(
        read_file(dir / "A-20250314-083005-frames.txt"),
        "2025-03-14T08:30:05.123Z TX unit=1 fc=03 01\n2025-03-14T08:30:05.123Z RX unit=1 fc=03 - timeout\n");
}

// A name counts as free only when neither of its two files exists. The suffix then goes on both,
// so a recording's pair shares one base name, and no readings file may appear next to the old
// frames file.
TEST_F(RecorderFiles, ALoneFramesFileAlsoTakesTheName) {
    testing::write_file(dir / "B-20250314-083005-frames.txt", "keep me");
    auto rec = start_recording_at("B", dir, 0, sample_wall());
    ASSERT_TRUE(rec.ok());
    EXPECT_EQ(rec.value()->base_name, "B-20250314-083005-2");
    (void)rec.value()->finish();
    EXPECT_EQ(read_file(dir / "B-20250314-083005-frames.txt"), "keep me");
    EXPECT_EQ(files_in(dir),
              (std::vector<std::string>{"B-20250314-083005-2-frames.txt", "B-20250314-083005-2-readings.csv",
                                        "B-20250314-083005-frames.txt"}));
}

// Both cases come back as an error with a text: the folder is itself a plain file, or it would
// have to be created below one.
TEST_F(RecorderFiles, FolderThatIsAFileIsAnError) {
    testing::write_file(dir / "plain", "x");
    auto rec = start_recording_at("A", dir / "plain", 0, sample_wall());
    ASSERT_FALSE(rec.ok());
    EXPECT_FALSE(rec.error().empty());
    auto below = start_recording_at("A", dir / "plain" / "sub", 0, sample_wall());
    ASSERT_FALSE(below.ok());
    EXPECT_FALSE(below.error().empty());
}

// Leaves exactly one free descriptor number for the scope, so the second of two opens fails.
class OneFreeDescriptor {
  public:
    OneFreeDescriptor() {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        // An open takes the lowest free number, so two neighbouring results in a row mean the gaps
        // are filled. With 0, 1, 2 and 4 in use the opens give 3, 5 and 6; the loop stops at 6,
        // which is freed again, and the limit becomes 7.
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            fillers_.push_back(fd);
            // Every number below the newest one is taken now; free it and allow nothing above it.
            if (fillers_.size() >= 2 && fd == fillers_[fillers_.size() - 2] + 1) break;
        }
        const int last = fillers_.back();
        fillers_.pop_back();
        ::close(last);
        rlimit lim = old_;
        // The limit is one above the highest number allowed, so the freed number is the last one
        // that can be opened. Only the soft limit is lowered, which is why the destructor may
        // raise it again without privileges.
        lim.rlim_cur = static_cast<rlim_t>(last) + 1;
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    ~OneFreeDescriptor() {
        ::setrlimit(RLIMIT_NOFILE, &old_);
        for (int fd : fillers_) ::close(fd);
    }

  private:
    rlimit old_{};
    // The descriptors held open to block the lower numbers; closed again when the scope ends.
    std::vector<int> fillers_;
};

TEST_F(RecorderFiles, FramesFileFailureLeavesAnEmptyReadingsFile) {
    // Declared outside the scope, with an empty error as a start value, because the result is
    // looked at only after the descriptors are back: listing the folder and reading the file need
    // some themselves.
    core::Result<std::unique_ptr<Recorder>, std::string> rec = core::err(std::string());
    {
        OneFreeDescriptor one;
        rec = start_recording_at("C", dir, 0, sample_wall());
    }
    ASSERT_FALSE(rec.ok());
    EXPECT_EQ(rec.error(), std::error_code(EMFILE, std::generic_category()).message());
    // The readings file is opened first and takes the one free descriptor, then the frames file
    // fails. What stays behind is the readings file without even its header.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"C-20250314-083005-readings.csv"}));
    EXPECT_EQ(read_file(dir / "C-20250314-083005-readings.csv"), "");
}

TEST(RecorderBuffer, WriteErrorKeepsItsTextAndSilencesTheRecorder) {
    // Put together by hand, without files of its own, so that the frames side can be given a
    // device that fails.
    Recorder rec;
    rec.connection_id = "A";
    rec.readings = BufferedFile(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    // Writes to /dev/full fail as on a full disk. The buffer holds 300 bytes, so the error does
    // not show until it has to be written out.
    rec.frames = BufferedFile(::open("/dev/full", O_WRONLY | O_CLOEXEC), 300);
    const auto r =
        frame(ExchangeOrigin::Poll, 1, 3, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A},
              std::vector<std::uint8_t>{0x01, 0x03, 0x02, 0x00, 0x07, 0xF9, 0x86}, frame_outcome::Ok{}, 0, 1);
    // Two exchanges (130 bytes each) fit the small buffer; the third makes it write out, which fails.
    record_exchange(rec, r);
    record_exchange(rec, r);
    // Two exchanges are 260 bytes and still fit; a third would make 390.
    EXPECT_FALSE(rec.error.has_value());
    record_exchange(rec, r);
    ASSERT_TRUE(rec.error.has_value());
    EXPECT_EQ(*rec.error, std::error_code(ENOSPC, std::generic_category()).message());
    const auto count = rec.exchanges_written;
    record_exchange(rec, r);
    // The readings side writes to /dev/null and has no trouble of its own, yet it falls silent
    // too: one error stops the whole recorder.
    record_reading(rec, 0, 1, "a", {}, "1", "");
    EXPECT_EQ(rec.exchanges_written, count) << "nothing is written after the first error";
    EXPECT_EQ(rec.readings_written, 0u);
}

// --- Through the engine ---------------------------------------------------------------------------------

class RecorderEngine : public EngineFixture {
  protected:
    // Both helpers return copies taken under the read lock, so a test compares a fixed value and
    // not state that may change meanwhile.
    std::optional<std::string> status() const {
        return shared->with_read([](const SharedState& s) { return s.recording_status; });
    }
    std::optional<RecordingInfo> info() const {
        // Has a value exactly while a recording runs, also after a write error; the tests use it
        // to see whether a start or a stop took effect.
        return shared->with_read([](const SharedState& s) { return s.recording; });
    }
};

TEST_F(RecorderEngine, StartRecordExchangeStop) {
    run(cmd::OpenConnectionNoPoll{testing::tcp_profile("Line A/1")});
    run(cmd::StartRecording{"Line A/1", dir / "rec"});
    ASSERT_TRUE(info().has_value()) << status().value_or("");
    EXPECT_EQ(info()->connection_id, "Line A/1");
    EXPECT_EQ(info()->folder, (dir / "rec").string());
    EXPECT_FALSE(status().has_value());

    const auto r = frame(ExchangeOrigin::Poll, 1, 3, {0x01, 0x03}, std::nullopt, frame_outcome::Timeout{},
                         shared->now_us(), shared->now_us());
    const auto before = revision();
    // The connection id is compared with the recording's own, and an exchange of another
    // connection must not even raise the revision.
    record_exchange_of(*shared, "other", r);
    EXPECT_EQ(revision(), before) << "another connection's exchange is not recorded";
    record_exchange_of(*shared, "Line A/1", r);
    record_exchange_of(*shared, "Line A/1", r);
    EXPECT_EQ(info()->exchanges_written, 2u);

    run(cmd::StopRecording{});
    EXPECT_FALSE(info().has_value());
    EXPECT_FALSE(status().has_value());
    const auto names = files_in(dir / "rec");
    ASSERT_EQ(names.size(), 2u);
    // True when the name starts with the slug. The rest is the real time of the run, so it cannot
    // be compared.
    EXPECT_EQ(names[0].rfind("Line-A-1-", 0), 0u);
    const std::string frames = read_file(dir / "rec" / names[0]);
    // Two exchanges with two lines each; the stop has written the buffer out.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n'), 4);
    EXPECT_EQ(read_file(dir / "rec" / names[1]), "time,unit,register,raw_words,value,unit_of_measure\n");
}

// A running recording is on disk about a second after it happened, with no stop and no full buffer: what
// a crash then takes is that last moment.
TEST_F(RecorderEngine, WhatWasRecordedReachesTheFilesWhileItRuns) {
    run(cmd::OpenConnectionNoPoll{testing::tcp_profile("A")});
    run(cmd::StartRecording{"A", dir / "rec"});
    ASSERT_TRUE(info().has_value());
    const auto r = frame(ExchangeOrigin::Poll, 1, 3, {0x01, 0x03}, std::nullopt, frame_outcome::Timeout{},
                         shared->now_us(), shared->now_us());
    record_exchange_of(*shared, "A", r);
    record_exchange_of(*shared, "A", r);
    const auto names = files_in(dir / "rec");
    ASSERT_EQ(names.size(), 2u);
    const auto frames_file = dir / "rec" / names[0];
    // The loop has not run since the exchanges were recorded, so the timed flush has had no chance
    // yet.
    EXPECT_EQ(read_file(frames_file), "") << "buffered until the flush";
    const auto lines = [&] {
        const std::string text = read_file(frames_file);
        return std::count(text.begin(), text.end(), '\n');
    };
    // A generous limit for slow machines. The wait ends as soon as the lines arrive, and the
    // flusher gets its turns only while io runs.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lines() < 4 && std::chrono::steady_clock::now() < give_up) io.run_for(std::chrono::milliseconds(50));
    EXPECT_EQ(lines(), 4);
    EXPECT_TRUE(info().has_value()) << "still recording";
    // The flush task goes on for as long as the recording does, so it must not end after its first
    // flush.
    EXPECT_FALSE(st.recording_flush_task.finished());
    // Stopped, the flusher ends at its next turn.
    run(cmd::StopRecording{});
    // The stop does not end the task at once; the loop has to run on until the flusher wakes and
    // sees that the recording is gone.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!st.recording_flush_task.finished() && std::chrono::steady_clock::now() < until)
        io.run_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(st.recording_flush_task.finished());
}

// The second start replaces the running recording without a stop in between. Both may fall in the
// same second, and the suffix then keeps the names apart, so four files mean two whole pairs.
TEST_F(RecorderEngine, RestartKeepsBothRecordings) {
    run(cmd::OpenConnectionNoPoll{testing::tcp_profile("A")});
    run(cmd::StartRecording{"A", dir / "rec"});
    run(cmd::StartRecording{"A", dir / "rec"});
    ASSERT_TRUE(info().has_value());
    run(cmd::StopRecording{});
    EXPECT_EQ(files_in(dir / "rec").size(), 4u);
}

// An unchanged revision means that a stop with nothing to stop does not announce a change of
// state.
TEST_F(RecorderEngine, StopWithoutRecordingChangesNothing) {
    const auto before = revision();
    run(cmd::StopRecording{});
    EXPECT_EQ(revision(), before);
}

TEST_F(RecorderEngine, WriteErrorShowsWhileRecording) {
    run(cmd::OpenConnectionNoPoll{testing::tcp_profile("A")});
    run(cmd::StartRecording{"A", dir / "rec"});
    ASSERT_TRUE(info().has_value());
    {
        // The recorder is guarded by its own mutex, apart from the shared state's lock, and the
        // flusher uses it too, so the file is swapped with that mutex held.
        std::lock_guard lock(shared->recorder_mutex);
        shared->recorder->frames = BufferedFile(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    }
    const auto r = frame(ExchangeOrigin::Poll, 1, 3, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A},
                         std::vector<std::uint8_t>{0x01, 0x03, 0x02, 0x00, 0x07, 0xF9, 0x86},
                         frame_outcome::Ok{}, shared->now_us(), shared->now_us());
    const std::string full = "recording: " + std::error_code(ENOSPC, std::generic_category()).message();
    int n = 0;
    // An exchange takes 130 bytes, so 64 KiB fill up after about 505 of them. The bound of 10000
    // only ends the loop if the error never shows.
    while (!status() && n < 10000) {
        record_exchange_of(*shared, "A", r);
        ++n;
    }
    EXPECT_EQ(status(), full);
    EXPECT_TRUE(info().has_value()) << "a write error does not end the recording";
    const auto written = info()->exchanges_written;
    EXPECT_GT(written, 100u) << "the frames file is written only when its 64 KiB buffer fills";
    // After the error a further exchange is dropped, so the counter must stand still.
    record_exchange_of(*shared, "A", r);
    EXPECT_EQ(info()->exchanges_written, written);
    run(cmd::StopRecording{});
    EXPECT_FALSE(info().has_value());
    // The error text outlives the recording, so the reason can still be seen after the stop.
    EXPECT_EQ(status(), full);
    // The readings file is still written out.
    const auto names = files_in(dir / "rec");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(read_file(dir / "rec" / names[1]), "time,unit,register,raw_words,value,unit_of_measure\n");
}

TEST_F(RecorderEngine, FramesFileFailureLeavesNoRecording) {
    run(cmd::OpenConnectionNoPoll{testing::tcp_profile("A")});
    std::filesystem::create_directories(dir / "rec");
    {
        // The scope covers the start alone, because listing the folder and reading the file
        // afterwards need descriptors again.
        OneFreeDescriptor one;
        run(cmd::StartRecording{"A", dir / "rec"});
    }
    EXPECT_FALSE(info().has_value());
    // A failed start shows the folder and the system's reason in the status.
    EXPECT_EQ(status(), "cannot record in " + (dir / "rec").string() + ": " +
                            std::error_code(EMFILE, std::generic_category()).message());
    const auto names = files_in(dir / "rec");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(read_file(dir / "rec" / names[0]), "");
    std::lock_guard lock(shared->recorder_mutex);
    // The shared state must not be left with a recorder that has only one of its two files; the
    // pointer is read under the mutex that guards it.
    EXPECT_EQ(shared->recorder, nullptr);
}

}  // namespace
}  // namespace korvel::engine
