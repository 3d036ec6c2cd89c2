/*
 * Checks the short texts, glyphs and tones that fill grid cells for times of day, unit scans,
 * range probes, traffic frames and reconnect delays. The push functions append to a string owned
 * by the caller, and some also return the glyph or tone that goes with the text. Helpers hand them
 * an empty string and return what was added, so most tests are tables of raw engine values beside
 * the exact cell content.
 */
#include "model/texts/grid_text.hpp"

#include "model/views/traffic/frame_summary.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

namespace fo = engine::frame_outcome;
using core::RegisterKind;

// Drops whatever the push function returns, so cells whose glyph or tone matters are checked with
// a string of their own.
template <typename F>
std::string text_of(F&& push) {
    std::string out;
    push(out);
    return out;
}

// Takes the same two steps as a time cell: engine time plus offset becomes a millisecond of the
// day, which is then printed.
std::string time_text(std::uint64_t engine_us, std::int64_t offset_us) {
    return text_of([&](std::string& o) { push_time_of_day(o, time_of_day_ms(engine_us, offset_us)); });
}

TEST(GridText, TimeOfDayNeverPrintsNegativeHours) {
    constexpr std::int64_t hour_us = 3'600'000'000;
    struct Case {
        std::uint64_t engine_us;
        std::int64_t offset_us;
        const char* text;
    };
    // The sum is floored to milliseconds and then wrapped into one day. An offset of -1 µs floors
    // to -1 ms and gives 23:59:59.999, where truncation would give midnight. At -49 hours two
    // whole days drop out and -1 hour is left, so 23:00.
    const Case cases[] = {
        {0, 0, "00:00:00.000"},
        {1'234'567, 13 * hour_us, "13:00:01.234"},
        {999, 0, "00:00:00.000"},  // microseconds below a millisecond are dropped
        {0, 24 * hour_us + 5'000, "00:00:00.005"},
        // An offset that makes the sum negative counts back from midnight.
        {0, -1'000, "23:59:59.999"},
        {0, -1, "23:59:59.999"},  // floor, not truncation towards zero
        {500'000, -hour_us, "23:00:00.500"},
        {0, -49 * hour_us, "23:00:00.000"},
    };
    for (const Case& c : cases) EXPECT_EQ(time_text(c.engine_us, c.offset_us), c.text) << c.offset_us;
    // The largest engine time plus either extreme offset does not fit a signed 64-bit sum, yet the
    // result must stay below the 86,400,000 ms of a day.
    for (std::int64_t offset :
         {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
        EXPECT_LT(time_of_day_ms(std::numeric_limits<std::uint64_t>::max(), offset), 86'400'000u);
    // The printing step wraps too, for callers that pass a millisecond count outside one day:
    // -86,400,001 is one day and 1 ms before midnight.
    for (std::int64_t day_ms : {-1LL, -86'400'000LL, -86'400'001LL, 86'400'000LL * 3 + 7})
        EXPECT_NE(text_of([&](std::string& o) { push_time_of_day(o, day_ms); })[0], '-') << day_ms;
    EXPECT_EQ(text_of([](std::string& o) { push_time_of_day(o, -86'400'001); }), "23:59:59.999");
}

TEST(GridText, UnitScanCells) {
    // The engine keeps a row only for a unit that answered, or answered an exception counted as present.
    struct Case {
        ScanAnswer answer;
        const char* text;
        GlyphTone glyph;
    };
    const GlyphTone ok{ui::Glyph::CircleCheck, ui::Tone::Success};
    const GlyphTone counted{ui::Glyph::TriangleAlert, ui::Tone::Success};
    // The register value that came with an answer does not change the reply cell: 42 and no value
    // both read "ok". Exception codes are decimal with two digits, so 11 is not shown as 0B.
    const Case cases[] = {
        {engine::ScanAnswered{std::uint16_t(42)}, "ok", ok},
        {engine::ScanAnswered{std::nullopt}, "ok", ok},
        {engine::ScanException{2}, "exception 02 \xE2\x86\x92 present", counted},
        {engine::ScanException{11}, "exception 11 \xE2\x86\x92 present", counted},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(push_scan_reply(out, c.answer), c.glyph) << c.text;
        EXPECT_EQ(out, c.text);
    }

    struct Latency {
        std::uint32_t us;
        const char* text;
    };
    // Halves round up: 499 µs is 0 ms and 500 µs is 1 ms. At the 32-bit maximum, adding 500 before
    // the division would wrap unless done in a wider type.
    const Latency latencies[] = {
        {0u, "0 ms"},        {499u, "0 ms"},    {500u, "1 ms"},
        {1'499u, "1 ms"},    {1'500u, "2 ms"},  {12'345u, "12 ms"},
        {std::numeric_limits<std::uint32_t>::max(), "4294967 ms"},
    };
    for (const Latency& c : latencies)
        EXPECT_EQ(text_of([&](std::string& o) { push_scan_latency(o, c.us); }), c.text) << c.us;

    std::string h;
    EXPECT_EQ(push_holding0(h, std::uint16_t(0x2A)), ui::Tone::Number);
    EXPECT_EQ(h, "0x002A");
    // Needed because the next call appends to the same string.
    h.clear();
    EXPECT_EQ(push_holding0(h, std::uint16_t(0xAB)), ui::Tone::Number);
    EXPECT_EQ(h, "0x00AB");
    h.clear();
    EXPECT_EQ(push_holding0(h, std::nullopt), ui::Tone::Faint);
    EXPECT_EQ(h, "\xE2\x80\x94");

    EXPECT_EQ(text_of([](std::string& o) { push_configured_map(o, "pump.json"); }),
              "pump.json \xC2\xB7 configured");
    EXPECT_EQ(text_of([](std::string& o) { push_guessed_map(o, "vfd.json"); }), "vfd.json?");
}

TEST(GridText, ProbeCells) {
    struct Kind {
        RegisterKind kind;
        const char* title;
        const char* fc;
    };
    const Kind kinds[] = {{RegisterKind::Coil, "Coils", "FC01"},
                          {RegisterKind::Discrete, "Discrete inputs", "FC02"},
                          {RegisterKind::Input, "Input registers", "FC04"},
                          {RegisterKind::Holding, "Holding registers", "FC03"}};
    for (const Kind& k : kinds) {
        EXPECT_EQ(register_kind_title(k.kind), k.title);
        EXPECT_EQ(text_of([&](std::string& o) { push_function_label(o, read_function_of(k.kind)); }), k.fc);
    }

    struct Range {
        std::uint16_t first, last;
        std::uint32_t count;
    };
    // The full range holds 65536 addresses, one more than 16 bits can count, hence the 32-bit
    // result. A reversed range such as 9 to 0 counts as 1.
    const Range ranges[] = {{100, 100, 1}, {0, 9, 10}, {0, 65535, 65536}, {9, 0, 1}};
    for (const Range& r : ranges)
        EXPECT_EQ(range_count(r.first, r.last), r.count) << r.first << " " << r.last;

    struct Map {
        std::uint32_t missing, count;
        const char* text;
        GlyphTone glyph;
    };
    // The number of missing addresses is written only when part of the range is missing; when 10
    // of 10 are missing the range alone says it. The literals are split after \x93 because a hex
    // escape would swallow the digit 9 that follows.
    const Map maps[] = {
        {0, 10, "in map", {ui::Glyph::CircleCheck, ui::Tone::Success}},
        {10,
         10,
         "0\xE2\x80\x93"
         "9 not in map",
         {ui::Glyph::TriangleAlert, ui::Tone::Warning}},
        {3,
         10,
         "0\xE2\x80\x93"
         "9 \xC2\xB7 3 not in map",
         {ui::Glyph::TriangleAlert, ui::Tone::Warning}},
    };
    for (const Map& m : maps) {
        std::string out;
        EXPECT_EQ(push_probe_map(out,
                                 "0\xE2\x80\x93"
                                 "9",
                                 m.missing, m.count),
                  m.glyph);
        EXPECT_EQ(out, m.text);
    }
    EXPECT_EQ(text_of([](std::string& o) { push_exception_text(o, 2); }),
              "exception 02 Illegal data address");
    EXPECT_EQ(text_of([](std::string& o) { push_exception_text(o, 12); }),
              "exception 12 Non-standard exception");
}

TEST(GridText, TrafficCells) {
    struct Fc {
        std::uint8_t code;
        const char* number;
        bool named;
    };
    // A Modbus exception reply sets the top bit of the function code. It is masked off for the
    // number and the name alike: 0x83 is 3 and 0x90 is 16.
    const Fc fcs[] = {{3, "03 ", true},    {0x83, "03 ", true}, {6, "06 ", true},   {7, "07 ", false},
                      {15, "15 ", true},   {16, "16 ", true},   {17, "17 ", false}, {23, "23 ", true},
                      {0x90, "16 ", true}, {0, "00 ", false}};
    for (const Fc& f : fcs) {
        EXPECT_EQ(text_of([&](std::string& o) { push_function_number(o, f.code); }), f.number);
        // The traffic table names the function after its number where it has a short name.
        EXPECT_EQ(!function_short_name(f.code).empty(), f.named) << int(f.code);
    }

    struct Ms {
        std::uint64_t start, end;
        const char* text;
    };
    // Microseconds become milliseconds with one decimal: 13,456 - 1,000 = 12,456 µs gives "12.5".
    // An end before the start gives "0.0" instead of an unsigned wrap.
    const Ms ms[] = {{1000, 13'456, "12.5"}, {5, 5, "0.0"}, {2000, 1000, "0.0"}, {0, 1'000'000, "1000.0"}};
    for (const Ms& m : ms)
        EXPECT_EQ(text_of([&](std::string& o) { push_frame_ms(o, m.start, m.end); }), m.text);

    EXPECT_EQ(no_reply_text(1), "no reply");
    // Unit 0 is the Modbus broadcast address, which devices do not answer, so silence is no
    // failure there.
    EXPECT_EQ(no_reply_text(0), "no reply expected");
    engine::FrameRecord f;
    EXPECT_EQ(reply_length(f), 0u);
    f.reply = std::vector<std::uint8_t>(7, 0);
    EXPECT_EQ(reply_length(f), 7u);

    struct Result {
        engine::FrameOutcome outcome;
        std::uint8_t unit;
        GlyphTone glyph;
        bool failed;
    };
    // The unit matters for a good outcome: a broadcast was sent but nothing confirmed it, so it
    // gets a faint send glyph. An exception counts as failed but keeps the warning tone, because
    // the device did reply.
    const Result results[] = {
        {fo::Ok{}, 1, {ui::Glyph::CircleCheck, ui::Tone::Success}, false},
        {fo::Ok{}, 0, {ui::Glyph::Send, ui::Tone::Faint}, false},
        {fo::Exception{2}, 1, {ui::Glyph::TriangleAlert, ui::Tone::Warning}, true},
        {fo::Timeout{}, 1, {ui::Glyph::Timer, ui::Tone::Danger}, true},
        {fo::CrcMismatch{1, 2}, 1, {ui::Glyph::CircleX, ui::Tone::Danger}, true},
        {fo::Malformed{"short"}, 1, {ui::Glyph::CircleX, ui::Tone::Danger}, true},
    };
    for (const Result& r : results) {
        EXPECT_EQ(frame_result_glyph(r.outcome, r.unit), r.glyph) << r.outcome.index();
        EXPECT_EQ(frame_failed(r.outcome), r.failed) << r.outcome.index();
    }
}

TEST(GridText, BackoffSeconds) {
    struct Case {
        std::uint32_t failures;
        std::optional<std::uint64_t> began;
        std::uint64_t next;
        std::uint32_t seconds;
    };
    // With a usable start the measured span wins over the count: nine failures alone would give 8,
    // but a span of 1.25 s gives 1. The span less 0.25 s is rounded up to the next of 1, 2, 4 and
    // 8, so one microsecond more gives 2. A span shorter than 0.25 s still gives 1.
    const Case cases[] = {
        // From the failures in a row: 2^min(n - 1, 3), n = 0 counting as 1.
        {0, std::nullopt, 0, 1},
        {1, std::nullopt, 0, 1},
        {2, std::nullopt, 0, 2},
        {3, std::nullopt, 0, 4},
        {4, std::nullopt, 0, 8},
        {400, std::nullopt, 0, 8},
        // From the step's start and next try: d = span - 0.25 s.
        {9, 1'000'000, 2'250'000, 1},  // d = 1
        {9, 1'000'000, 2'250'001, 2},
        {9, 0, 4'250'000, 4},
        {9, 0, 4'250'001, 8},
        {1, 0, 1'000, 1},
        // A start at or after the next try is not used.
        {2, 5'000'000, 5'000'000, 2},
        {3, 6'000'000, 5'000'000, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backoff_seconds(c.failures, c.began, c.next), c.seconds) << c.failures << " " << c.next;

    struct Next {
        std::uint64_t next, now, in;
    };
    // Rounded up, so 2.5 s left shows 3 and a single microsecond shows 1. Zero appears only once
    // the time has come, and a time already past does not wrap.
    const Next nexts[] = {{10'000'000, 7'500'000, 3},
                          {10'000'000, 9'000'000, 1},
                          {10'000'000, 9'999'999, 1},
                          {10'000'000, 10'000'000, 0},
                          {10'000'000, 20'000'000, 0}};
    for (const Next& n : nexts) EXPECT_EQ(next_try_in_seconds(n.next, n.now), n.in) << n.now;
}

}  // namespace
}  // namespace korvel::app
