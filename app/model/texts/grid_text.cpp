#include "model/texts/grid_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "korvel/core/pdu.hpp"
#include "korvel/core/register_request.hpp"

namespace korvel::app {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    return a - floor_div(a, b) * b;
}

// A float shown with decimals; what is not a number shows as 0.
float finite_or_zero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// ---- Time of day ----

std::uint32_t time_of_day_ms(std::uint64_t engine_us, std::int64_t offset_us) {
    // Held to the signed range first: an engine timestamp never comes near it.
    const std::int64_t us = std::int64_t(std::min<std::uint64_t>(engine_us, std::uint64_t(INT64_MAX / 2)));
    const std::int64_t wall_us = us + std::clamp<std::int64_t>(offset_us, INT64_MIN / 2, INT64_MAX / 2);
    return std::uint32_t(floor_mod(floor_div(wall_us, 1000), kDayMs));
}

void push_time_of_day(std::string& out, std::int64_t day_ms) {
    const std::int64_t ms = floor_mod(day_ms, kDayMs);
    fmt::format_to(std::back_inserter(out), "{:02}:{:02}:{:02}.{:03}", ms / 3'600'000, ms / 60'000 % 60,
                   ms / 1000 % 60, ms % 1000);
}

// ---- Unit scan ----

GlyphTone push_scan_reply(std::string& out, const ScanAnswer* answer, bool exception_counts) {
    if (answer == nullptr) {
        out += "timeout";
        return {Glyph::Timer, Tone::Danger};
    }
    if (const auto* e = std::get_if<engine::ScanException>(answer)) {
        fmt::format_to(std::back_inserter(out), "exception {:02} {}", e->exception_code,
                       exception_counts ? "\xE2\x86\x92 present" : "\xC2\xB7 not counted");
        return {Glyph::TriangleAlert, exception_counts ? Tone::Success : Tone::Warning};
    }
    out += "ok";
    return {Glyph::CircleCheck, Tone::Success};
}

Tone push_scan_latency(std::string& out, std::optional<std::uint32_t> latency_us,
                           std::uint32_t timeout_ms) {
    if (!latency_us) {
        fmt::format_to(std::back_inserter(out), "{} ms", timeout_ms);
        return Tone::Faint;
    }
    fmt::format_to(std::back_inserter(out), "{} ms", (std::uint64_t(*latency_us) + 500) / 1000);
    return Tone::Number;
}

Tone push_holding0(std::string& out, std::optional<std::uint16_t> value) {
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
    return "Holding registers";
}

std::uint8_t read_function_of(core::RegisterKind kind) { return core::read_function_code(kind); }

void push_function_label(std::string& out, std::uint8_t function_code) {
    fmt::format_to(std::back_inserter(out), "FC{:02}", function_code);
}

std::string format_address_range(core::RegisterKind kind, std::uint16_t first, std::uint16_t last,
                                 core::AddressNotation notation) {
    std::string out = core::format_register_address(first, kind, notation);
    if (last != first) {
        out += "\xE2\x80\x93";
        out += core::format_register_address(last, kind, notation);
    }
    return out;
}

std::uint32_t range_count(std::uint16_t first, std::uint16_t last) {
    return last < first ? 1u : std::uint32_t(last) - first + 1;
}

GlyphTone push_probe_map(std::string& out, std::string_view range_text, std::uint32_t missing,
                         std::uint32_t count) {
    if (missing == 0) {
        out += "in map";
        return {Glyph::CircleCheck, Tone::Success};
    }
    out += range_text;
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
    fmt::format_to(std::back_inserter(out), "{:02} ", function_code & 0x7F);
}

bool function_name_shown(std::uint8_t function_code) {
    const int f = function_code & 0x7F;
    return (f >= 1 && f <= 6) || f == 15 || f == 16 || f == 23;
}

std::string_view no_reply_text(std::uint8_t unit) {
    return unit == 0 ? "no reply expected" : "no reply";
}

std::size_t reply_length(const engine::FrameRecord& frame) {
    return frame.reply ? frame.reply->size() : 0;
}

void push_frame_ms(std::string& out, std::uint64_t start_us, std::uint64_t end_us) {
    const double ms = end_us < start_us ? 0.0 : double(end_us - start_us) / 1000.0;
    fmt::format_to(std::back_inserter(out), "{:.1f}", ms);
}

GlyphTone frame_result_glyph(const engine::FrameOutcome& outcome, std::uint8_t unit) {
    namespace fo = engine::frame_outcome;
    if (std::holds_alternative<fo::Ok>(outcome))
        return unit == 0 ? GlyphTone{Glyph::Send, Tone::Faint}
                         : GlyphTone{Glyph::CircleCheck, Tone::Success};
    if (std::holds_alternative<fo::Exception>(outcome)) return {Glyph::TriangleAlert, Tone::Warning};
    if (std::holds_alternative<fo::Timeout>(outcome)) return {Glyph::Timer, Tone::Danger};
    return {Glyph::CircleX, Tone::Danger};
}

// ---- Bus devices ----

bool unit_disabled(const engine::UnitStatus& unit) {
    return !unit.enabled || std::holds_alternative<engine::unit_state::Disabled>(unit.state);
}

const engine::unit_state::BackingOff* unit_backing_off(const engine::UnitStatus& unit) {
    if (unit_disabled(unit)) return nullptr;
    return std::get_if<engine::unit_state::BackingOff>(&unit.state);
}

GlyphTone unit_state_glyph(const engine::UnitStatus& unit) {
    namespace us = engine::unit_state;
    if (unit_disabled(unit)) return {Glyph::Ban, Tone::Faint};
    if (unit_backing_off(unit) != nullptr) return {Glyph::CircleX, Tone::Danger};
    if (std::holds_alternative<us::Exception>(unit.state))
        return {Glyph::TriangleAlert, Tone::Warning};
    if (std::holds_alternative<us::Polled>(unit.state)) return {Glyph::CircleCheck, Tone::Success};
    return {Glyph::Clock, Tone::Faint};
}

void push_interval(std::string& out, std::uint32_t interval_ms) {
    fmt::format_to(std::back_inserter(out), "{} ms", interval_ms);
}

Tone push_latency_ms(std::string& out, std::uint32_t latency_us) {
    if (latency_us == 0) {
        out += kMissingNumber;
        return Tone::Faint;
    }
    fmt::format_to(std::back_inserter(out), "{:.1f}", double(latency_us) / 1000.0);
    return Tone::Number;
}

std::uint32_t backoff_seconds(std::uint32_t failures, std::optional<std::uint64_t> began_us,
                              std::uint64_t next_attempt_us) {
    if (began_us && *began_us < next_attempt_us) {
        const double d = double(next_attempt_us - *began_us) / 1e6 - 0.25;
        return d <= 1 ? 1 : d <= 2 ? 2 : d <= 4 ? 4 : 8;
    }
    const std::uint32_t n = std::max<std::uint32_t>(failures, 1);
    return 1u << std::min<std::uint32_t>(n - 1, 3);
}

std::uint64_t next_try_in_seconds(std::uint64_t next_attempt_us, std::uint64_t now_us) {
    if (next_attempt_us <= now_us) return 0;
    return (next_attempt_us - now_us + 999'999) / 1'000'000;
}

GlyphTone push_backoff(std::string& out, const engine::UnitStatus& unit,
                       std::optional<std::uint64_t> began_us, std::uint64_t now_us) {
    if (unit_disabled(unit)) {
        out += "disabled";
        return {Glyph::Ban, Tone::Faint};
    }
    if (const auto* b = unit_backing_off(unit)) {
        fmt::format_to(std::back_inserter(out), "{} s \xC2\xB7 next in {} s",
                       backoff_seconds(b->failures, began_us, b->next_attempt_us),
                       next_try_in_seconds(b->next_attempt_us, now_us));
        return {Glyph::Timer, Tone::Danger};
    }
    out += kMissingNumber;
    return {Glyph::None, Tone::Faint};
}

float bus_share_percent(float busy_ms, float total_busy_ms) {
    if (!(total_busy_ms > 0) || !std::isfinite(busy_ms) || !std::isfinite(total_busy_ms)) return 0.0f;
    return busy_ms / total_busy_ms * 100.0f;
}

float occupancy_bar_width(float share_percent, float track) {
    if (!(share_percent > 0)) return 0.0f;
    const float w = std::min(std::max(share_percent / 100.0f, 0.0f), 1.0f) * track;
    return std::max(w, 2.0f);
}

Tone occupancy_tone(const engine::UnitStatus& unit, float share_percent) {
    if (unit_backing_off(unit) != nullptr) return Tone::Danger;
    if (share_percent > 50) return Tone::Warning;
    return Tone::Success;
}

void push_occupancy(std::string& out, float occupancy_percent) {
    fmt::format_to(std::back_inserter(out), "{:.1f}%", finite_or_zero(occupancy_percent));
}

void push_bus_share(std::string& out, float share_percent) {
    fmt::format_to(std::back_inserter(out), " \xC2\xB7 {:.0f}% of bus", finite_or_zero(share_percent));
}

}  // namespace korvel::app
