#pragma once
// The texts of the write review: the rows that say what goes on the bus, the status lines that follow
// the request, the toast that ends it, and the live-plant confirmation check. Pure functions.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "model/texts/register_text.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// ---- Rows ----

// "FC05", "FC06", "FC16".
std::string function_code_text(std::uint8_t function_code);

// "{connection} · unit {} · {device}".
std::string device_row_text(std::string_view connection, std::uint8_t unit, std::string_view device);

// " (protocol {}, {})" after the register's address: its 0-based address and its Modicon form.
std::string register_row_note(const core::Register& reg);

// The words decoded for the register: the decoded text for bool, bits, enum, time-of-day and ascii
// registers, else the number, grouped, with every digit it takes to be typed back as the same words
// (`write_back_number`). The review shows the current value and the value written this way, so a write
// that changes the words never reads as no change.
std::string review_value_text(const core::Register& reg, std::span<const std::uint16_t> words);

// The words as four upper-case hex digits each, joined by `separator`.
std::string words_hex(std::span<const std::uint16_t> words, std::string_view separator);

// "{raw integer} → 0x{words}", and " (two's complement, {first word})" when the integer is negative; a
// coil's "ON → 0xFF00" or "OFF → 0x0000", the state and the value the request carries.
struct RawRowText {
    std::string text;
    std::optional<std::string> note;
    bool operator==(const RawRowText&) const = default;
};
RawRowText raw_row_text(const PreparedWrite& write);

// What happens after the write: the read-back with FC01 (coil) or FC03 (holding), or none.
std::string then_row_text(const core::Register& reg, bool readback);

// ---- Status lines ----

// "Sending FC06 to unit 3…".
std::string sending_text(std::uint8_t function_code, std::uint8_t unit);
// "Unit 3 echoed the request · 12 ms".
std::string echo_text(std::uint8_t unit, std::uint32_t round_trip_ms);
inline constexpr std::string_view broadcast_sent_text = "Broadcast sent · no reply expected";
inline constexpr std::string_view not_verified_text = "Not verified: the read-back got no valid reply";
inline constexpr std::string_view not_connected_text = "Not connected: connect first";
// "Write failed: {}".
std::string write_failed_text(std::string_view text);

// The read-back line: the words read back, their value, and whether they match what was written.
struct ReadBackLine {
    std::string text;
    bool matches = false;
    bool operator==(const ReadBackLine&) const = default;
};
ReadBackLine read_back_line(const core::Register& reg, std::span<const std::uint16_t> read_back,
                            std::span<const std::uint16_t> written);

// A write to unit 0 on a connection that allows broadcasts: no device answers it.
bool review_is_broadcast(std::uint8_t unit, bool allow_broadcast);

// ---- Progress ----

// The engine's texts for a write that found no link.
bool is_link_down_text(std::string_view text);
// Whether the review offers Connect instead of waiting: a request that waits or failed for want of a
// link, on a link that is down, after the engine has published since the write was queued.
bool review_offers_connect(bool has_request, const WriteLookup& progress, const engine::LinkState& link,
                           std::uint64_t revision, std::uint64_t sent_revision);
bool write_finished(const WriteLookup& progress);

// ---- Toast ----

struct ReviewToast {
    std::string title;
    std::string body;
    Glyph icon = Glyph::CircleCheck;  // a triangle for anything short of a clean write
    bool operator==(const ReviewToast&) const = default;
};
// The toast of a finished write; none while it is not finished. `written` is what was sent (none when
// the value no longer parses); `expects_read_back`: the connection reads back and the write was no
// broadcast.
std::optional<ReviewToast> review_toast(const WriteLookup& progress, std::string_view register_name,
                                        const std::optional<std::vector<std::uint16_t>>& written,
                                        bool expects_read_back, std::uint8_t unit,
                                        std::string_view connection_name);

// ---- Live-plant confirmation ----

// What the user must type: `expected`, or the connection's name when that is empty.
std::string_view expected_confirmation(std::string_view expected, std::string_view connection_name);
// The typed text without surrounding white space (Unicode White_Space) is byte for byte `expected`.
bool confirmation_matches(std::string_view typed, std::string_view expected);

}  // namespace korvel::app
