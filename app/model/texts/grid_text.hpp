#pragma once
// The cell texts of the traffic and scan grids: unit scan results, address-range probe results and the
// traffic frame list, and the back-off times of a unit that gives no reply. Each text is written once
// here; the grids' row bodies append them to one reused buffer and pick the colour from the tone they are
// given. Pure functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/scan.hpp"
#include "korvel/engine/shared.hpp"
#include "korvel/engine/transport.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// A cell's state glyph and the tone it (and its text) is drawn in; the interface takes the colour
// from the palette.
struct GlyphTone {
    Glyph glyph = Glyph::None;
    Tone tone = Tone::Faint;
    bool operator==(const GlyphTone&) const = default;
};

// Stands for a number that is not there.
inline constexpr std::string_view kMissingNumber = "\xE2\x80\x94";

// ---- Time of day ----

// Milliseconds of the local day for an engine timestamp and the offset from engine time to local
// wall-clock microseconds. The sum may be negative (an offset taken before the engine's time base);
// the day is then counted back from midnight, never into negative hours.
std::uint32_t time_of_day_ms(std::uint64_t engine_us, std::int64_t offset_us);

// Division that rounds toward negative infinity, which C++'s does not.
std::int64_t floor_div(std::int64_t a, std::int64_t b);
// "hh:mm:ss.mmm" of milliseconds into the day (taken modulo one day, floor for negative values).
void push_time_of_day(std::string& out, std::int64_t day_ms);

// ---- Unit scan ----

using ScanAnswer = std::variant<engine::ScanAnswered, engine::ScanException>;

// The reply cell of a unit that answered: "ok", or "exception 02 → present" for an exception counted as
// a unit present; the glyph in the success colour, the text in the text colour.
GlyphTone push_scan_reply(std::string& out, const ScanAnswer& answer);
// "{} ms" of the latency rounded to whole ms.
void push_scan_latency(std::string& out, std::uint32_t latency_us);
// "0x002A", or "—" when the unit gave no value of holding register 0.
Tone push_holding0(std::string& out, std::optional<std::uint16_t> value);
// "{} · configured" for the unit's configured map.
void push_configured_map(std::string& out, std::string_view file_name);
// "{}?" for a guessed map.
void push_guessed_map(std::string& out, std::string_view file_name);
inline constexpr std::string_view kUnknownMap = "unknown";
inline constexpr std::string_view kOpenLabel = "Open";
inline constexpr std::string_view kAddAsDeviceLabel = "Add as device";

// ---- Address-range probe ----

// "Coils", "Discrete inputs", "Input registers", "Holding registers".
std::string_view register_kind_title(core::RegisterKind kind);
// The read function of a kind: coils 1, discrete inputs 2, holding registers 3, input registers 4.
std::uint8_t read_function_of(core::RegisterKind kind);
// "FC03".
void push_function_label(std::string& out, std::uint8_t function_code);
inline constexpr std::string_view kNothingAnswers = "nothing answers";
// The count of addresses in first..last (1 when last precedes first).
std::uint32_t range_count(std::uint16_t first, std::uint16_t last);
// The map cell of a found range with `missing` of its `count` addresses absent from the map: "in map",
// "{range} not in map" or "{range} · {} not in map".
GlyphTone push_probe_map(std::string& out, std::string_view range_text, std::uint32_t missing,
                         std::uint32_t count);
// "exception 02 Illegal data address" ("Non-standard exception" outside 1–11).
void push_exception_text(std::string& out, std::uint8_t code);
inline constexpr std::string_view kAddToMapLabel = "Add to map";

// ---- Traffic ----

// Whether the frame's result is anything but "ok" (the time cell then gets its danger bar).
bool frame_failed(const engine::FrameOutcome& outcome);
// "03 " of the function code without its exception bit.
void push_function_number(std::string& out, std::uint8_t function_code);
// The response cell of a frame without a reply.
std::string_view no_reply_text(std::uint8_t unit);
// The reply length, 0 without a reply.
std::size_t reply_length(const engine::FrameRecord& frame);
inline constexpr std::string_view kBytesArrow = " \xE2\x86\x92 ";
// (end − start) in ms with one decimal, "0.0" when the end precedes the start.
void push_frame_ms(std::string& out, std::uint64_t start_us, std::uint64_t end_us);
// The glyph of the result cell.
GlyphTone frame_result_glyph(const engine::FrameOutcome& outcome, std::uint8_t unit);

// ---- Back-off ----
//
// A unit that gives no reply is tried again after 1, 2, 4 and then every 8 s; the bus views and the
// device view tell the step and the wait alike.

// Seconds of the current back-off step: from its start and next try when the caller knows when it
// began (the end of the unit's newest timeout), else from the count of failures in a row; 1, 2, 4 or 8.
std::uint32_t backoff_seconds(std::uint32_t failures, std::optional<std::uint64_t> began_us,
                              std::uint64_t next_attempt_us);
// Whole seconds until the next try, rounded up; 0 once it has passed.
std::uint64_t next_try_in_seconds(std::uint64_t next_attempt_us, std::uint64_t now_us);

}  // namespace korvel::app
