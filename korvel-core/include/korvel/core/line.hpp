#pragma once
// Serial framing of an RTU line: the value, its short framing code ("8N1") and the one-line
// form "9600 8N1" that users type and that profiles are written with.
#include <cstdint>
#include <string>
#include <string_view>

#include "korvel/core/result.hpp"

namespace korvel::core {

enum class Parity : std::uint8_t { None, Even, Odd };

struct LineSettings {
    std::uint32_t baud = 9600;
    std::uint8_t data_bits = 8;  // 5 to 8
    Parity parity = Parity::None;
    std::uint8_t stop_bits = 1;  // 1 or 2

    bool operator==(const LineSettings&) const = default;
};

// The framing code: data bits, parity letter and stop bits, as "8N1" or "7E2"; no baud rate.
std::string format_line_settings(const LineSettings& s);

// "9600 8N1" (baud and framing code) or "8E1" alone (the caller's default baud, taken as given).
// Words are split at any Unicode white space. On failure the error is the input with white
// space trimmed from both ends, for the caller to quote in its own message.
Result<LineSettings, std::string> parse_line_settings(std::string_view text, std::uint32_t default_baud);

// Bits on the wire for one character: start bit, data bits, parity bit when there is one, stop bits.
unsigned bits_per_character(const LineSettings& s);
// The time of one character on the line; a baud rate below 2 counts as 1.
float character_time_us(const LineSettings& s);
// The silent interval that ends an RTU frame: 3.5 times an 11-bit character, rounded, and a fixed
// 1750 us above 19200 baud. A baud rate of 0 counts as 1.
std::uint32_t inter_frame_gap_us(std::uint32_t baud);

}  // namespace korvel::core
