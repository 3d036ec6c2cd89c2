/*
 * Converts serial line settings to and from short text such as "19200 8N1", and works out timing
 * in microseconds from them. The parser splits its text on whitespace and gives the last word to
 * parse_framing, while the formatter writes only that framing word, without the baud rate. Both
 * timing functions count a baud of 0 as 1, so they never divide by zero.
 */
#include "korvel/core/line.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "korvel/core/text.hpp"

namespace korvel::core {

namespace {

// Fills data bits, parity and stop bits from a three-byte code such as "8N1" or "7e2".
bool parse_framing(std::string_view code, LineSettings& s) {
    // The settings are written only after all three characters have passed, so a refused code
    // leaves them untouched.
    if (code.size() != 3) return false;
    const char d = code[0];
    if (d < '5' || d > '8') return false;
    Parity p;
    switch (ascii_upper(code[1])) {
        case 'N':
            p = Parity::None;
            break;
        case 'E':
            p = Parity::Even;
            break;
        case 'O':
            p = Parity::Odd;
            break;
        default:
            return false;
    }
    const char st = code[2];
    if (st != '1' && st != '2') return false;
    s.data_bits = static_cast<std::uint8_t>(d - '0');
    s.parity = p;
    s.stop_bits = static_cast<std::uint8_t>(st - '0');
    return true;
}

char parity_letter(Parity p) {
    switch (p) {
        case Parity::None:
            return 'N';
        case Parity::Even:
            return 'E';
        case Parity::Odd:
            return 'O';
    }
    return '?';
}

}  // namespace

std::string format_line_settings(const LineSettings& s) {
    return fmt::format("{}{}{}", static_cast<unsigned>(s.data_bits), parity_letter(s.parity),
                       static_cast<unsigned>(s.stop_bits));
}

Result<LineSettings, std::string> parse_line_settings(std::string_view text, std::uint32_t default_baud) {
    const std::vector<std::string_view> words = split_whitespace(text);
    LineSettings s;
    std::string_view code;
    if (words.size() == 1) {
        s.baud = default_baud;
        code = words[0];
    } else if (words.size() == 2) {
        // A baud word must lie from 1 to 4294967295. On failure the error holds the whole trimmed
        // text, not just the bad word.
        const auto baud = parse_plus_decimal(words[0], 0xFFFF'FFFFu);
        if (!baud || *baud == 0) return err(std::string(trim(text)));
        s.baud = static_cast<std::uint32_t>(*baud);
        code = words[1];
    } else {
        return err(std::string(trim(text)));
    }
    if (!parse_framing(code, s)) return err(std::string(trim(text)));
    return s;
}

unsigned bits_per_character(const LineSettings& s) {
    // The leading 1 is the start bit: 8N1 gives 1 + 8 + 0 + 1 = 10 bits, 8E1 gives 11.
    return 1u + s.data_bits + (s.parity == Parity::None ? 0u : 1u) + s.stop_bits;
}

float character_time_us(const LineSettings& s) {
    const float baud = s.baud < 2 ? 1.0f : static_cast<float>(s.baud);
    return static_cast<float>(bits_per_character(s)) * 1'000'000.0f / baud;
}

std::uint32_t inter_frame_gap_us(std::uint32_t baud) {
    // 19200 itself still takes the formula and gives 2005; 9600 gives 4010.
    if (baud > 19200) return 1750;
    // At most 38,500,000 (baud 1), so the rounding always fits in 32 bits.
    const double b = baud == 0 ? 1.0 : static_cast<double>(baud);
    return saturate_cast<std::uint32_t>(std::round(38'500'000.0 / b));
}

}  // namespace korvel::core
