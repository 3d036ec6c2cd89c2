#pragma once
// The cell texts of the bus, traffic and scan grids: unit scan results, address-range probe results,
// the traffic frame list and the bus device list. Each text is written once here; the grids' row bodies
// append them to one reused buffer and pick the colour from the tone they are given. Pure functions.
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

// The reply cell: "ok", "exception 02 → present" / "exception 02 · not counted", or "timeout" for a unit
// that gave no answer (`answer` null).
GlyphTone push_scan_reply(std::string& out, const ScanAnswer* answer, bool exception_counts);
// "{} ms" of the latency rounded to whole ms for answered units, or of the scan's time-out (faint).
Tone push_scan_latency(std::string& out, std::optional<std::uint32_t> latency_us,
                           std::uint32_t timeout_ms);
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
// The first address, or the first and last joined by "–", in the notation.
std::string format_address_range(core::RegisterKind kind, std::uint16_t first, std::uint16_t last,
                                 core::AddressNotation notation);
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
// Whether the function's name follows its number: codes 1–6, 15, 16 and 23.
bool function_name_shown(std::uint8_t function_code);
// The response cell of a frame without a reply.
std::string_view no_reply_text(std::uint8_t unit);
// The reply length, 0 without a reply.
std::size_t reply_length(const engine::FrameRecord& frame);
inline constexpr std::string_view kBytesArrow = " \xE2\x86\x92 ";
// (end − start) in ms with one decimal, "0.0" when the end precedes the start.
void push_frame_ms(std::string& out, std::uint64_t start_us, std::uint64_t end_us);
// The glyph of the result cell.
GlyphTone frame_result_glyph(const engine::FrameOutcome& outcome, std::uint8_t unit);

// ---- Bus devices ----
//
// The unit's state is the engine's `UnitState` as published: "no reply" is its backing-off state with
// the count of failures and the next try. Every reader asks these functions, so no two places can tell
// a different state.

// Disabled by its state or by its enabled flag.
bool unit_disabled(const engine::UnitStatus& unit);
// The back-off of a unit in "no reply", or null (also when it is disabled).
const engine::unit_state::BackingOff* unit_backing_off(const engine::UnitStatus& unit);

// The device cell's glyph: not polled yet, answering, no reply, exception reply, disabled.
GlyphTone unit_state_glyph(const engine::UnitStatus& unit);
// "{} ms".
void push_interval(std::string& out, std::uint32_t interval_ms);
// Mean or 95th-percentile latency in ms with one decimal, or "—" (faint) when it is 0.
Tone push_latency_ms(std::string& out, std::uint32_t latency_us);
inline constexpr std::string_view kNoError = "none";
// Seconds of the current back-off step: from its start and next try when the bus view knows when it
// began, else from the count of failures in a row; 1, 2, 4 or 8.
std::uint32_t backoff_seconds(std::uint32_t failures, std::optional<std::uint64_t> began_us,
                              std::uint64_t next_attempt_us);
// Whole seconds until the next try, rounded up; 0 once it has passed.
std::uint64_t next_try_in_seconds(std::uint64_t next_attempt_us, std::uint64_t now_us);
// The back-off cell: "{} s · next in {} s", "disabled", or "—".
GlyphTone push_backoff(std::string& out, const engine::UnitStatus& unit,
                       std::optional<std::uint64_t> began_us, std::uint64_t now_us);

// The unit's share of the bus busy time in percent; 0 when the total is not above 0.
float bus_share_percent(float busy_ms, float total_busy_ms);
// The occupancy bar's width over a track of `track` px: the share of the track, held to it, and at
// least 2 px when the share is above 0.
float occupancy_bar_width(float share_percent, float track);
// The occupancy bar's colour: danger in "no reply", warning above 50 %, else success.
Tone occupancy_tone(const engine::UnitStatus& unit, float share_percent);
// "12.5%" of the unit's occupancy of the last 10 s.
void push_occupancy(std::string& out, float occupancy_percent);
// " · 40% of bus".
void push_bus_share(std::string& out, float share_percent);

}  // namespace korvel::app
