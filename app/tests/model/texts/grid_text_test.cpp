#include "model/texts/grid_text.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

namespace us = engine::unit_state;
namespace fo = engine::frame_outcome;
using core::AddressNotation;
using core::RegisterKind;

template <typename F>
std::string text_of(F&& push) {
    std::string out;
    push(out);
    return out;
}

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
    for (std::int64_t offset :
         {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
        EXPECT_LT(time_of_day_ms(std::numeric_limits<std::uint64_t>::max(), offset), 86'400'000u);
    for (std::int64_t day_ms : {-1LL, -86'400'000LL, -86'400'001LL, 86'400'000LL * 3 + 7})
        EXPECT_NE(text_of([&](std::string& o) { push_time_of_day(o, day_ms); })[0], '-') << day_ms;
    EXPECT_EQ(text_of([](std::string& o) { push_time_of_day(o, -86'400'001); }), "23:59:59.999");
}

TEST(GridText, UnitScanCells) {
    const ScanAnswer ok = engine::ScanAnswered{std::uint16_t(42)};
    const ScanAnswer exc = engine::ScanException{2};
    struct Case {
        const ScanAnswer* answer;
        bool counts;
        const char* text;
        GlyphTone glyph;
    };
    const Case cases[] = {
        {&ok, true, "ok", {ui::Glyph::CircleCheck, ui::Tone::Success}},
        {&exc, true, "exception 02 \xE2\x86\x92 present", {ui::Glyph::TriangleAlert, ui::Tone::Success}},
        {&exc, false, "exception 02 \xC2\xB7 not counted", {ui::Glyph::TriangleAlert, ui::Tone::Warning}},
        {nullptr, true, "timeout", {ui::Glyph::Timer, ui::Tone::Danger}},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(push_scan_reply(out, c.answer, c.counts), c.glyph) << c.text;
        EXPECT_EQ(out, c.text);
    }

    struct Latency {
        std::optional<std::uint32_t> us;
        const char* text;
        ui::Tone tone;
    };
    const Latency latencies[] = {
        {0u, "0 ms", ui::Tone::Number},
        {499u, "0 ms", ui::Tone::Number},
        {500u, "1 ms", ui::Tone::Number},
        {12'345u, "12 ms", ui::Tone::Number},
        {std::nullopt, "50 ms", ui::Tone::Faint},  // the scan's time-out
        {std::numeric_limits<std::uint32_t>::max(), "4294967 ms", ui::Tone::Number},
    };
    for (const Latency& c : latencies) {
        std::string out;
        EXPECT_EQ(push_scan_latency(out, c.us, 50), c.tone);
        EXPECT_EQ(out, c.text);
    }

    std::string h;
    EXPECT_EQ(push_holding0(h, std::uint16_t(0x2A)), ui::Tone::Number);
    EXPECT_EQ(h, "0x002A");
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
        AddressNotation notation;
        const char* text;
        std::uint32_t count;
    };
    const Range ranges[] = {
        {100, 100, AddressNotation::Protocol, "100", 1},
        {0, 9, AddressNotation::Protocol,
         "0\xE2\x80\x93"
         "9",
         10},
        {0, 9, AddressNotation::Modicon,
         "40001\xE2\x80\x93"
         "40010",
         10},
        {0, 65535, AddressNotation::OneBased,
         "1\xE2\x80\x93"
         "65536",
         65536},
    };
    for (const Range& r : ranges) {
        EXPECT_EQ(format_address_range(RegisterKind::Holding, r.first, r.last, r.notation), r.text);
        EXPECT_EQ(range_count(r.first, r.last), r.count);
    }

    struct Map {
        std::uint32_t missing, count;
        const char* text;
        GlyphTone glyph;
    };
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
    const Fc fcs[] = {{3, "03 ", true},    {0x83, "03 ", true}, {6, "06 ", true},   {7, "07 ", false},
                      {15, "15 ", true},   {16, "16 ", true},   {17, "17 ", false}, {23, "23 ", true},
                      {0x90, "16 ", true}, {0, "00 ", false}};
    for (const Fc& f : fcs) {
        EXPECT_EQ(text_of([&](std::string& o) { push_function_number(o, f.code); }), f.number);
        EXPECT_EQ(function_name_shown(f.code), f.named) << int(f.code);
    }

    struct Ms {
        std::uint64_t start, end;
        const char* text;
    };
    const Ms ms[] = {{1000, 13'456, "12.5"}, {5, 5, "0.0"}, {2000, 1000, "0.0"}, {0, 1'000'000, "1000.0"}};
    for (const Ms& m : ms)
        EXPECT_EQ(text_of([&](std::string& o) { push_frame_ms(o, m.start, m.end); }), m.text);

    EXPECT_EQ(no_reply_text(1), "no reply");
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

engine::UnitStatus unit_in(engine::UnitState state, bool enabled = true) {
    engine::UnitStatus u;
    u.state = state;
    u.enabled = enabled;
    return u;
}

TEST(GridText, OneUnitStateFeedsEveryBusDeviceCell) {
    // The engine's one "no reply" state (backing off, with its failures and next try) drives the device
    // glyph, the back-off cell and the occupancy colour alike; a disabled unit is never "no reply".
    const us::BackingOff backing{3, 10'000'000};
    struct Case {
        engine::UnitState state;
        bool enabled;
        GlyphTone device;
        const char* backoff;
        GlyphTone backoff_glyph;
        ui::Tone occupancy;
    };
    const GlyphTone none{ui::Glyph::None, ui::Tone::Faint};
    const GlyphTone ban{ui::Glyph::Ban, ui::Tone::Faint};
    const Case cases[] = {
        {us::Waiting{}, true, {ui::Glyph::Clock, ui::Tone::Faint}, "\xE2\x80\x94", none, ui::Tone::Success},
        {us::Polled{},
         true,
         {ui::Glyph::CircleCheck, ui::Tone::Success},
         "\xE2\x80\x94",
         none,
         ui::Tone::Success},
        {backing,
         true,
         {ui::Glyph::CircleX, ui::Tone::Danger},
         "4 s \xC2\xB7 next in 3 s",
         {ui::Glyph::Timer, ui::Tone::Danger},
         ui::Tone::Danger},
        {us::Exception{2},
         true,
         {ui::Glyph::TriangleAlert, ui::Tone::Warning},
         "\xE2\x80\x94",
         none,
         ui::Tone::Success},
        {us::Disabled{}, true, ban, "disabled", ban, ui::Tone::Success},
        {backing, false, ban, "disabled", ban, ui::Tone::Success},
        {us::Polled{}, false, ban, "disabled", ban, ui::Tone::Success},
    };
    for (const Case& c : cases) {
        const engine::UnitStatus u = unit_in(c.state, c.enabled);
        EXPECT_EQ(unit_state_glyph(u), c.device) << c.backoff;
        std::string out;
        EXPECT_EQ(push_backoff(out, u, std::nullopt, 7'500'000), c.backoff_glyph) << c.backoff;
        EXPECT_EQ(out, c.backoff);
        EXPECT_EQ(occupancy_tone(u, 10), c.occupancy) << c.backoff;
        EXPECT_EQ(unit_backing_off(u) != nullptr, c.occupancy == ui::Tone::Danger);
    }
    // Above half the bus the bar warns, unless the unit is in "no reply".
    EXPECT_EQ(occupancy_tone(unit_in(us::Polled{}), 50.0f), ui::Tone::Success);
    EXPECT_EQ(occupancy_tone(unit_in(us::Polled{}), 50.1f), ui::Tone::Warning);
    EXPECT_EQ(occupancy_tone(unit_in(backing), 90), ui::Tone::Danger);
}

TEST(GridText, BackoffSeconds) {
    struct Case {
        std::uint32_t failures;
        std::optional<std::uint64_t> began;
        std::uint64_t next;
        std::uint32_t seconds;
    };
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
    const Next nexts[] = {{10'000'000, 7'500'000, 3},
                          {10'000'000, 9'000'000, 1},
                          {10'000'000, 9'999'999, 1},
                          {10'000'000, 10'000'000, 0},
                          {10'000'000, 20'000'000, 0}};
    for (const Next& n : nexts) EXPECT_EQ(next_try_in_seconds(n.next, n.now), n.in) << n.now;

    engine::UnitStatus u = unit_in(us::BackingOff{1, 12'000'000});
    std::string out;
    push_backoff(out, u, std::uint64_t(10'000'000), 11'000'000);
    EXPECT_EQ(out, "2 s \xC2\xB7 next in 1 s");
}

TEST(GridText, BusDeviceNumbers) {
    struct Latency {
        std::uint32_t us;
        const char* text;
        ui::Tone tone;
    };
    const Latency latencies[] = {{0, "\xE2\x80\x94", ui::Tone::Faint},
                                 {1, "0.0", ui::Tone::Number},
                                 {12'340, "12.3", ui::Tone::Number},
                                 {12'350, "12.3", ui::Tone::Number},  // 12.35 is held as 12.349… in binary
                                 {1'500'000, "1500.0", ui::Tone::Number}};
    for (const Latency& l : latencies) {
        std::string out;
        EXPECT_EQ(push_latency_ms(out, l.us), l.tone);
        EXPECT_EQ(out, l.text);
    }
    EXPECT_EQ(text_of([](std::string& o) { push_interval(o, 250); }), "250 ms");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Share {
        float busy, total, share;
    };
    const Share shares[] = {{25, 100, 25}, {0, 0, 0}, {5, 0, 0}, {5, -1, 0}, {5, nan, 0}, {nan, 10, 0}};
    for (const Share& s : shares) EXPECT_FLOAT_EQ(bus_share_percent(s.busy, s.total), s.share) << s.busy;

    struct Bar {
        float share, width;
    };
    const Bar bars[] = {{0, 0}, {-5, 0}, {nan, 0}, {0.1f, 2}, {3, 2}, {50, 30}, {100, 60}, {250, 60}};
    for (const Bar& b : bars) EXPECT_FLOAT_EQ(occupancy_bar_width(b.share, 60), b.width) << b.share;

    EXPECT_EQ(text_of([](std::string& o) { push_occupancy(o, 12.25f); }), "12.2%");
    EXPECT_EQ(text_of([](std::string& o) { push_occupancy(o, 0); }), "0.0%");
    EXPECT_EQ(text_of([&](std::string& o) { push_occupancy(o, nan); }), "0.0%");
    EXPECT_EQ(text_of([](std::string& o) { push_bus_share(o, 40.4f); }), " \xC2\xB7 40% of bus");
    EXPECT_EQ(text_of([](std::string& o) { push_bus_share(o, 99.6f); }), " \xC2\xB7 100% of bus");
}

}  // namespace
}  // namespace korvel::app
