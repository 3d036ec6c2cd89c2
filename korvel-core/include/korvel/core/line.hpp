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

}  // namespace korvel::core
