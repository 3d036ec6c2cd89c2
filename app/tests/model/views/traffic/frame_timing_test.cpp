/*
 * Checks how the duration of a recorded exchange is broken down into labelled lines for serial and
 * TCP links, plus the icon and note shown for its outcome. Synthetic frames carry nothing but byte
 * counts, an outcome, a unit and a duration, since the breakdown is computed from these and the
 * line settings. Lines are compared whole and in order, so label, rounding, tone and side note all
 * count as part of the result.
 */
#include "model/views/traffic/frame_timing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::app {
namespace {

using core::LineSettings;
using core::Parity;
using ui::Tone;
using Lines = std::vector<TimingLine>;
namespace fo = engine::frame_outcome;

// An exchange of `request` and `reply` bytes (none: no reply) lasting `duration_us`.
engine::FrameRecord ft_frame(std::size_t request, std::optional<std::size_t> reply, std::uint64_t duration_us,
                             engine::FrameOutcome outcome = fo::Ok{}, std::uint8_t unit = 1) {
    engine::FrameRecord f;
    f.request.assign(request, 0x11);
    // A missing count leaves the reply unset, which is how time-outs and broadcasts are modelled
    // here.
    if (reply) f.reply = std::vector<std::uint8_t>(*reply, 0x22);
    f.outcome = std::move(outcome);
    f.unit = unit;
    // Starting well above zero lets tests move the end before the start without the unsigned time
    // itself wrapping.
    f.start_us = 5'000'000;
    f.end_us = f.start_us + duration_us;
    return f;
}

// One start bit, 8 data bits, a parity bit and one stop bit make 11 bits, so a character lasts 11
// / 9600 s = 1.146 ms.
const LineSettings ft_9600_8e1{9600, 8, Parity::Even, 1};
// Without parity a character is 10 bits, or 0.260 ms. This speed lies above 19200 baud, where the
// silent gap is a fixed 1.75 ms instead of a multiple of the character time.
const LineSettings ft_38400_8n1{38400, 8, Parity::None, 1};

TEST(FrameTiming, LinesOfAnRtuExchange) {
    // Transmission times come from total bits, not from the rounded character time: 8 bytes of 11
    // bits at 9600 baud are 88 / 9600 s = 9166.7 µs, rounded up to 9167. The wait is what remains
    // of the duration after both transmissions, so the three parts add up to the total. A
    // configured gap replaces the computed one without changing the other lines.
    const struct {
        const char* name;
        engine::FrameRecord frame;
        FrameTimingSettings settings;
        Lines lines;
    } cases[] = {
        {"9600 8E1: 11 bits, t3.5 of 3.5 characters, transmissions rounded up to whole microseconds",
         ft_frame(8, 7, 40'000),
         {ft_9600_8e1, 300, std::nullopt},
         {{"char_time", "1.146 ms", Tone::Number, "11 bits @ 9600"},
          {"t3.5", "4.010 ms", Tone::Number, "3.5 chars"},
          {"tx", "8 \xC3\x97 1.146 = 9.17 ms", Tone::Number, std::nullopt},  // 9167 µs
          {"wait", "22.8 ms", Tone::Number, "turnaround"},                   // 40000 − 9167 − 8021
          {"rx", "7 \xC3\x97 1.146 = 8.02 ms", Tone::Number, std::nullopt},  // 8021 µs
          {"total", "40.0 ms", Tone::Number, std::nullopt}}},
        {"38400: the fixed gap above 19200 baud, two decimals",
         ft_frame(8, 25, 12'345),
         {ft_38400_8n1, 300, std::nullopt},
         {{"char_time", "0.260 ms", Tone::Number, "10 bits @ 38400"},
          {"t3.5", "1.75 ms", Tone::Number, "fixed >19200"},
          {"tx", "8 \xC3\x97 0.260 = 2.08 ms", Tone::Number, std::nullopt},   // 2084 µs
          {"wait", "3.8 ms", Tone::Number, "turnaround"},                     // 12345 − 2084 − 6511
          {"rx", "25 \xC3\x97 0.260 = 6.51 ms", Tone::Number, std::nullopt},  // 6511 µs
          {"total", "12.3 ms", Tone::Number, std::nullopt}}},
        {"a configured gap at 9600",
         ft_frame(8, 7, 40'000),
         {ft_9600_8e1, 300, 5000},
         {{"char_time", "1.146 ms", Tone::Number, "11 bits @ 9600"},
          {"t3.5", "5.000 ms", Tone::Number, "configured"},
          {"tx", "8 \xC3\x97 1.146 = 9.17 ms", Tone::Number, std::nullopt},
          {"wait", "22.8 ms", Tone::Number, "turnaround"},
          {"rx", "7 \xC3\x97 1.146 = 8.02 ms", Tone::Number, std::nullopt},
          {"total", "40.0 ms", Tone::Number, std::nullopt}}},
        {"a configured gap above 19200 keeps two decimals",
         ft_frame(8, 25, 12'345),
         {ft_38400_8n1, 300, 5000},
         {{"char_time", "0.260 ms", Tone::Number, "10 bits @ 38400"},
          {"t3.5", "5.00 ms", Tone::Number, "configured"},
          {"tx", "8 \xC3\x97 0.260 = 2.08 ms", Tone::Number, std::nullopt},
          {"wait", "3.8 ms", Tone::Number, "turnaround"},
          {"rx", "25 \xC3\x97 0.260 = 6.51 ms", Tone::Number, std::nullopt},
          {"total", "12.3 ms", Tone::Number, std::nullopt}}},
        {"a timed-out exchange: the bus held for the whole time after the request",
         ft_frame(8, std::nullopt, 300'412, fo::Timeout{}),
         {ft_9600_8e1, 300, std::nullopt},
         {{"char_time", "1.146 ms", Tone::Number, "11 bits @ 9600"},
          {"t3.5", "4.010 ms", Tone::Number, "3.5 chars"},
          {"tx", "8 \xC3\x97 1.146 = 9.17 ms", Tone::Number, std::nullopt},
          {"waited", "291 ms timeout", Tone::Danger, "bus held"},  // 300412 − 9167
          {"rx", "no reply", Tone::Faint, std::nullopt},
          {"total", "300.4 ms", Tone::Number, std::nullopt}}},
        {"a time-out that kept a partial reply still counts no reception",
         ft_frame(8, 3, 300'412, fo::Timeout{}),
         {ft_9600_8e1, 300, std::nullopt},
         {{"char_time", "1.146 ms", Tone::Number, "11 bits @ 9600"},
          {"t3.5", "4.010 ms", Tone::Number, "3.5 chars"},
          {"tx", "8 \xC3\x97 1.146 = 9.17 ms", Tone::Number, std::nullopt},
          {"waited", "291 ms timeout", Tone::Danger, "bus held"},
          {"rx", "no reply", Tone::Faint, std::nullopt},
          {"total", "300.4 ms", Tone::Number, std::nullopt}}},
        {"a broadcast write waits without a reply",
         ft_frame(8, std::nullopt, 12'000, fo::Ok{}, 0),
         {ft_9600_8e1, 300, std::nullopt},
         {{"char_time", "1.146 ms", Tone::Number, "11 bits @ 9600"},
          {"t3.5", "4.010 ms", Tone::Number, "3.5 chars"},
          {"tx", "8 \xC3\x97 1.146 = 9.17 ms", Tone::Number, std::nullopt},
          {"wait", "2.8 ms", Tone::Number, "turnaround"},
          {"rx", "no reply", Tone::Faint, std::nullopt},
          {"total", "12.0 ms", Tone::Number, std::nullopt}}},
        {"transmissions never exceed the exchange: tx first, rx what is left",
         ft_frame(8, 7, 5'000),
         {ft_9600_8e1, 300, std::nullopt},
         {{"char_time", "1.146 ms", Tone::Number, "11 bits @ 9600"},
          {"t3.5", "4.010 ms", Tone::Number, "3.5 chars"},
          {"tx", "8 \xC3\x97 1.146 = 5.00 ms", Tone::Number, std::nullopt},
          {"wait", "0.0 ms", Tone::Number, "turnaround"},
          {"rx", "7 \xC3\x97 1.146 = 0.00 ms", Tone::Number, std::nullopt},
          {"total", "5.0 ms", Tone::Number, std::nullopt}}},
        {"baud 0 is timed as 1 baud",
         ft_frame(1, std::nullopt, 20'000'000, fo::Timeout{}),
         {LineSettings{0, 8, Parity::None, 1}, 300, std::nullopt},
         {{"char_time", "10000.000 ms", Tone::Number, "10 bits @ 1"},
          {"t3.5", "38500.000 ms", Tone::Number, "3.5 chars"},
          {"tx", "1 \xC3\x97 10000.000 = 10000.00 ms", Tone::Number, std::nullopt},
          {"waited", "10000 ms timeout", Tone::Danger, "bus held"},
          {"rx", "no reply", Tone::Faint, std::nullopt},
          {"total", "20000.0 ms", Tone::Number, std::nullopt}}},
        {"an end before the start is an exchange of no time",
         [] {
             engine::FrameRecord f = ft_frame(8, 7, 0);
             // Plain unsigned subtraction would turn these 3 µs into an enormous duration; the
             // expected lines demand zero instead.
             f.end_us = f.start_us - 3;
             return f;
         }(),
         {ft_9600_8e1, 300, std::nullopt},
         {{"char_time", "1.146 ms", Tone::Number, "11 bits @ 9600"},
          {"t3.5", "4.010 ms", Tone::Number, "3.5 chars"},
          {"tx", "8 \xC3\x97 1.146 = 0.00 ms", Tone::Number, std::nullopt},
          {"wait", "0.0 ms", Tone::Number, "turnaround"},
          {"rx", "7 \xC3\x97 1.146 = 0.00 ms", Tone::Number, std::nullopt},
          {"total", "0.0 ms", Tone::Number, std::nullopt}}},
    };
    // In the 5 ms case the request needs 9167 µs but is held to 5000, leaving 0 for both reception
    // and wait. In the baud 0 case a character lasts 10 bits at 1 baud, 10000 ms, yet t3.5 is
    // 38500 ms because it counts 3.5 characters of 11 bits. The time-out cases show the measured
    // wait, 291 ms, rather than the configured 300.
    for (const auto& c : cases) EXPECT_EQ(frame_timing_lines(c.frame, c.settings), c.lines) << c.name;
}

TEST(FrameTiming, LinesOfAModbusTcpExchange) {
    // Byte counts cover the whole frame, header included. The round trip keeps one decimal, while
    // the time-out text gives whole milliseconds: 1000.8 ms is reported beside "none in 1000 ms".
    const struct {
        const char* name;
        engine::FrameRecord frame;
        Lines lines;
    } cases[] = {
        {"with a reply",
         ft_frame(12, 13, 2'345),
         {{"round_trip", "2.3 ms", Tone::Number, "socket"},
          {"inter_frame", "none on TCP", Tone::Faint, std::nullopt},
          {"request", "12 bytes", Tone::Number, "7 MBAP + PDU"},
          {"response", "13 bytes", Tone::Number, std::nullopt}}},
        {"timed out",
         ft_frame(12, std::nullopt, 1'000'800, fo::Timeout{}),
         {{"round_trip", "1000.8 ms", Tone::Number, "socket"},
          {"inter_frame", "none on TCP", Tone::Faint, std::nullopt},
          {"request", "12 bytes", Tone::Number, "7 MBAP + PDU"},
          {"response", "none in 1000 ms", Tone::Danger, std::nullopt}}},
    };
    for (const auto& c : cases) {
        // Leaving the line settings empty selects the TCP layout. The gap of 3000 is passed on
        // purpose to a link that has none: the expected line still reads "none on TCP".
        EXPECT_EQ(frame_timing_lines(c.frame, FrameTimingSettings{std::nullopt, 1000, 3000}), c.lines)
            << c.name;
    }
}

TEST(FrameTiming, OutcomeLook) {
    // The unit matters only for a success, where unit 0 shows a sent frame instead of a confirmed
    // one. An exception looks the same for unit 0 and unit 1, and CRC and format errors share one
    // look.
    const struct {
        engine::FrameOutcome outcome;
        std::uint8_t unit;
        OutcomeLook look;
    } cases[] = {
        {fo::Ok{}, 1, {ui::Glyph::CircleCheck, Tone::Success}},
        {fo::Ok{}, 0, {ui::Glyph::Send, Tone::Faint}},
        {fo::Exception{2}, 1, {ui::Glyph::TriangleAlert, Tone::Warning}},
        {fo::Exception{2}, 0, {ui::Glyph::TriangleAlert, Tone::Warning}},
        {fo::Timeout{}, 7, {ui::Glyph::Timer, Tone::Danger}},
        {fo::CrcMismatch{0x1234, 0x3412}, 7, {ui::Glyph::CircleX, Tone::Danger}},
        {fo::Malformed{"short"}, 7, {ui::Glyph::CircleX, Tone::Danger}},
    };
    // The unit is cast to int because a stream would print an 8-bit value as a character. The
    // variant index identifies the outcome of a failing case.
    for (const auto& c : cases)
        EXPECT_EQ(frame_outcome_look(c.outcome, c.unit), c.look)
            << c.outcome.index() << " unit " << int(c.unit);
}

TEST(FrameTiming, NoReplyNote) {
    // A success without a reply is explained by the broadcast, with no duration in the text.
    EXPECT_EQ(frame_no_reply_note(ft_frame(8, std::nullopt, 12'000, fo::Ok{}, 0)),
              "Broadcast: no unit replies to unit 0.");
    // The fraction is dropped, not rounded: 300912 µs reads 300 ms. The time comes from the frame
    // itself, as this call receives no settings.
    EXPECT_EQ(frame_no_reply_note(ft_frame(8, std::nullopt, 300'912, fo::Timeout{})),
              "No reply within 300 ms. The bus stayed reserved for this unit the whole time.");
    // Under a millisecond, and an end before the start, still read as 1 ms.
    EXPECT_EQ(frame_no_reply_note(ft_frame(8, std::nullopt, 400, fo::Timeout{})),
              "No reply within 1 ms. The bus stayed reserved for this unit the whole time.");
    engine::FrameRecord backwards = ft_frame(8, std::nullopt, 0, fo::Timeout{});
    backwards.end_us = backwards.start_us - 1;
    // The duration helper already clamps to zero, and the minimum of 1 ms is applied only in the
    // note's wording.
    EXPECT_EQ(frame_duration_us(backwards), 0u);
    EXPECT_EQ(frame_no_reply_note(backwards),
              "No reply within 1 ms. The bus stayed reserved for this unit the whole time.");
}

}  // namespace
}  // namespace korvel::app
