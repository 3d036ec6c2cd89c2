/*
 * Formats the cells of the scan, probe and traffic grids and works out back-off times. The push
 * functions append to the caller's buffer without clearing it, and those that also choose a look
 * return the tone, or glyph and tone, for the text. `time_of_day_ms` turns engine microseconds
 * into the milliseconds that `push_time_of_day` prints; both wrap by floor division, so a negative
 * time lands late in the previous day. Nothing here keeps state between calls.
 */
#include "model/texts/grid_text.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "korvel/core/pdu.hpp"
#include "korvel/core/register_request.hpp"

namespace korvel::app {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// For a positive b the result lies in 0 to b - 1: -1 modulo one day gives 86,399,999, where plain
// % would give -1.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    return a - floor_div(a, b) * b;
}

}  // namespace

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    // The quotient drops by one only when there is a remainder and the signs differ: -1 / 1000 is
    // 0 in C++ and becomes -1, while -2000 / 1000 stays -2. b must not be zero.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// ---- Time of day ----

std::uint32_t time_of_day_ms(std::uint64_t engine_us, std::int64_t offset_us) {
    // Held to the signed range first: an engine timestamp never comes near it.
    const std::int64_t us = std::int64_t(std::min<std::uint64_t>(engine_us, std::uint64_t(INT64_MAX / 2)));
    // Each term is held to half the signed range, so the sum cannot overflow.
    const std::int64_t wall_us = us + std::clamp<std::int64_t>(offset_us, INT64_MIN / 2, INT64_MAX / 2);
    return std::uint32_t(floor_mod(floor_div(wall_us, 1000), kDayMs));
}

void push_time_of_day(std::string& out, std::int64_t day_ms) {
    const std::int64_t ms = floor_mod(day_ms, kDayMs);
    fmt::format_to(std::back_inserter(out), "{:02}:{:02}:{:02}.{:03}", ms / 3'600'000, ms / 60'000 % 60,
                   ms / 1000 % 60, ms % 1000);
}

// ---- Unit scan ----

GlyphTone push_scan_reply(std::string& out, const ScanAnswer& answer) {
    if (const auto* e = std::get_if<engine::ScanException>(&answer)) {
        fmt::format_to(std::back_inserter(out), "exception {:02} \xE2\x86\x92 present", e->exception_code);
        return {Glyph::TriangleAlert, Tone::Success};
    }
    out += "ok";
    return {Glyph::CircleCheck, Tone::Success};
}

void push_scan_latency(std::string& out, std::uint32_t latency_us) {
    // Widened before adding 500, so a latency near the 32-bit limit cannot wrap; 1499 µs gives 1
    // ms and 1500 µs gives 2.
    fmt::format_to(std::back_inserter(out), "{} ms", (std::uint64_t(latency_us) + 500) / 1000);
}

Tone push_holding0(std::string& out, std::optional<std::uint16_t> value) {
    // A value of 0 is present and prints 0x0000; only an absent one gets the dash.
    if (!value) {
        out += kMissingNumber;
        return Tone::Faint;
    }
    fmt::format_to(std::back_inserter(out), "0x{:04X}", *value);
    return Tone::Number;
}

void push_configured_map(std::string& out, std::string_view file_name) {
    fmt::format_to(std::back_inserter(out), "{} \xC2\xB7 configured", file_name);
}

void push_guessed_map(std::string& out, std::string_view file_name) {
    fmt::format_to(std::back_inserter(out), "{}?", file_name);
}

// ---- Address-range probe ----

std::string_view register_kind_title(core::RegisterKind kind) {
    switch (kind) {
        case core::RegisterKind::Coil:
            return "Coils";
        case core::RegisterKind::Discrete:
            return "Discrete inputs";
        case core::RegisterKind::Input:
            return "Input registers";
        case core::RegisterKind::Holding:
            return "Holding registers";
    }
    // Reached only by a value outside the enumerators.
    return "Holding registers";
}

std::uint8_t read_function_of(core::RegisterKind kind) { return core::read_function_code(kind); }

void push_function_label(std::string& out, std::uint8_t function_code) {
    fmt::format_to(std::back_inserter(out), "FC{:02}", function_code);
}

std::uint32_t range_count(std::uint16_t first, std::uint16_t last) {
    // Needs 32 bits: 0 to 65535 is 65,536 addresses, one more than 16 bits can hold.
    return last < first ? 1u : std::uint32_t(last) - first + 1;
}

GlyphTone push_probe_map(std::string& out, std::string_view range_text, std::uint32_t missing,
                         std::uint32_t count) {
    if (missing == 0) {
        out += "in map";
        return {Glyph::CircleCheck, Tone::Success};
    }
    out += range_text;
    // With 3 of 10 missing the number is appended; with 10 of 10 the text carries no number.
    if (missing >= count)
        out += " not in map";
    else
        fmt::format_to(std::back_inserter(out), " \xC2\xB7 {} not in map", missing);
    return {Glyph::TriangleAlert, Tone::Warning};
}

void push_exception_text(std::string& out, std::uint8_t code) {
    fmt::format_to(std::back_inserter(out), "exception {:02} {}", code, core::exception_name(code));
}

// ---- Traffic ----

bool frame_failed(const engine::FrameOutcome& outcome) {
    return !std::holds_alternative<engine::frame_outcome::Ok>(outcome);
}

void push_function_number(std::string& out, std::uint8_t function_code) {
    // Modbus sets the top bit of the function code in an exception reply, so 0x83 prints as 03.
    fmt::format_to(std::back_inserter(out), "{:02} ", function_code & 0x7F);
}

std::string_view no_reply_text(std::uint8_t unit) {
    // Unit 0 is the Modbus broadcast address, which no device answers.
    return unit == 0 ? "no reply expected" : "no reply";
}

std::size_t reply_length(const engine::FrameRecord& frame) {
    return frame.reply ? frame.reply->size() : 0;
}

void push_frame_ms(std::string& out, std::uint64_t start_us, std::uint64_t end_us) {
    // Compared before subtracting, as the unsigned difference would wrap to a huge value.
    const double ms = end_us < start_us ? 0.0 : double(end_us - start_us) / 1000.0;
    fmt::format_to(std::back_inserter(out), "{:.1f}", ms);
}

GlyphTone frame_result_glyph(const engine::FrameOutcome& outcome, std::uint8_t unit) {
    namespace fo = engine::frame_outcome;
    // A broadcast gets no answer to confirm it, so Ok on unit 0 shows as sent, not as succeeded.
    if (std::holds_alternative<fo::Ok>(outcome))
        return unit == 0 ? GlyphTone{Glyph::Send, Tone::Faint}
                         : GlyphTone{Glyph::CircleCheck, Tone::Success};
    if (std::holds_alternative<fo::Exception>(outcome)) return {Glyph::TriangleAlert, Tone::Warning};
    if (std::holds_alternative<fo::Timeout>(outcome)) return {Glyph::Timer, Tone::Danger};
    return {Glyph::CircleX, Tone::Danger};
}

// ---- Back-off ----

std::uint32_t backoff_seconds(std::uint32_t failures, std::optional<std::uint64_t> began_us,
                              std::uint64_t next_attempt_us) {
    if (began_us && *began_us < next_attempt_us) {
        // The allowance of 0.25 s lets a span slightly longer than its step still count as that
        // step: 2.1 s becomes 1.85 and gives 2, where the bare span would give 4.
        const double d = double(next_attempt_us - *began_us) / 1e6 - 0.25;
        return d <= 1 ? 1 : d <= 2 ? 2 : d <= 4 ? 4 : 8;
    }
    const std::uint32_t n = std::max<std::uint32_t>(failures, 1);
    // Zero failures count as one. The cap at 3 holds the step at 8 s and keeps the shift in range:
    // 3 failures give 4, 4 or more give 8.
    return 1u << std::min<std::uint32_t>(n - 1, 3);
}

std::uint64_t next_try_in_seconds(std::uint64_t next_attempt_us, std::uint64_t now_us) {
    if (next_attempt_us <= now_us) return 0;
    // Rounds up, so 1 µs left still shows 1 and 0 means the try is due.
    return (next_attempt_us - now_us + 999'999) / 1'000'000;
}

}  // namespace korvel::app
