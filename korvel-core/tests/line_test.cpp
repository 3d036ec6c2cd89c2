/*
 * Checks the text form of serial line settings, such as "9600 8N1", and the times derived from
 * them. Parsing takes an optional baud rate and a three-character framing code, with a default
 * baud from the caller when only the code is given. Formatting writes the code alone, so a round
 * trip has to supply the baud separately. The timing tests turn settings into bits per character,
 * character time and the silent gap between frames, in microseconds.
 */
#include "korvel/core/line.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace korvel::core;

namespace {

// Serves both tables: rows that must parse fill want and leave error at its default, rows that
// must fail do the opposite.
struct ParseCase {
    const char* text;
    std::uint32_t default_baud;
    std::optional<LineSettings> want;  // nothing: the parse fails
    const char* error = "";            // the trimmed text a failure carries
};

LineSettings ls(std::uint32_t baud, std::uint8_t data_bits, Parity parity, std::uint8_t stop_bits) {
    return LineSettings{baud, data_bits, parity, stop_bits};
}

}  // namespace

TEST(ParseLineSettings, AcceptsBaudAndCodeOrCodeAlone) {
    const ParseCase cases[] = {
        {"9600 8N1", 19200, ls(9600, 8, Parity::None, 1)},
        {"8e1", 19200, ls(19200, 8, Parity::Even, 1)},
        {"  115200\t7O2  ", 9600, ls(115200, 7, Parity::Odd, 2)},
        {"7E2", 4800, ls(4800, 7, Parity::Even, 2)},
        {"5n2", 300, ls(300, 5, Parity::None, 2)},
        {"6o1", 1200, ls(1200, 6, Parity::Odd, 1)},
        {"9600 8n1", 0, ls(9600, 8, Parity::None, 1)},
        // The default baud is the caller's and is taken as given, even 0.
        {"8N1", 0, ls(0, 8, Parity::None, 1)},
        // One leading plus sign; leading zeros.
        {"+9600 8N1", 0, ls(9600, 8, Parity::None, 1)},
        {"0009600 8N1", 0, ls(9600, 8, Parity::None, 1)},
        {"4294967295 8N1", 0, ls(4294967295u, 8, Parity::None, 1)},
        {"1 8N1", 0, ls(1, 8, Parity::None, 1)},
        // Any Unicode white space separates and surrounds the words.
        {"9600\u00A08N1", 0, ls(9600, 8, Parity::None, 1)},
        {"\u3000 19200\u2003\u2028 8E1\u0085", 0, ls(19200, 8, Parity::Even, 1)},
        {"\n\r\v\f9600\t\t8O2 ", 0, ls(9600, 8, Parity::Odd, 2)},
    };
    for (const auto& c : cases) {
        const auto r = parse_line_settings(c.text, c.default_baud);
        // Stops before value() is used on a failed parse, and prints the error, which is the
        // refused text itself.
        ASSERT_TRUE(r.ok()) << c.text << " -> " << r.error();
        EXPECT_EQ(r.value(), *c.want) << c.text;
    }
}

TEST(ParseLineSettings, FailuresCarryTheTrimmedText) {
    // Wrapping would turn 4294967296 into 0 in 32 bits, and 18446744073709551617, which is 2^64 +
    // 1, into a plausible baud of 1. A zero baud is refused when written out, although a default
    // of 0 is taken. Trimming affects the ends only: the two blanks inside "9600  9N1" stay.
    const ParseCase cases[] = {
        {"0 8N1", 9600, std::nullopt, "0 8N1"},
        {"9600", 9600, std::nullopt, "9600"},
        {"9600 8N1 x", 9600, std::nullopt, "9600 8N1 x"},
        {"9600 9N1", 9600, std::nullopt, "9600 9N1"},
        {"9600 8X1", 9600, std::nullopt, "9600 8X1"},
        {"9600 8N3", 9600, std::nullopt, "9600 8N3"},
        {"9600 8N10", 9600, std::nullopt, "9600 8N10"},
        {"", 9600, std::nullopt, ""},
        {" \t\u3000 ", 9600, std::nullopt, ""},
        {"  9600 8N1 x\t", 9600, std::nullopt, "9600 8N1 x"},
        {"\u2003 9600  9N1 \u00A0", 9600, std::nullopt, "9600  9N1"},
        // Signs: one plus only, never minus, never a sign alone.
        {"-9600 8N1", 9600, std::nullopt, "-9600 8N1"},
        {"+-5 8N1", 9600, std::nullopt, "+-5 8N1"},
        {"++9600 8N1", 9600, std::nullopt, "++9600 8N1"},
        {"+ 8N1", 9600, std::nullopt, "+ 8N1"},
        {"+0 8N1", 9600, std::nullopt, "+0 8N1"},
        {"000 8N1", 9600, std::nullopt, "000 8N1"},
        // More than 32 bits, also where 64-bit arithmetic would wrap.
        {"4294967296 8N1", 9600, std::nullopt, "4294967296 8N1"},
        {"18446744073709551617 8N1", 9600, std::nullopt, "18446744073709551617 8N1"},
        // Not plain decimal.
        {"9,600 8N1", 9600, std::nullopt, "9,600 8N1"},
        {"9600.0 8N1", 9600, std::nullopt, "9600.0 8N1"},
        {"0x2580 8N1", 9600, std::nullopt, "0x2580 8N1"},
        {"\uFF19600 8N1", 9600, std::nullopt, "\uFF19600 8N1"},  // full-width digit
        {"9600 \uFF18N1", 9600, std::nullopt, "9600 \uFF18N1"},
        // Framing code: exactly three bytes, each from its set.
        {"9600 4N1", 9600, std::nullopt, "9600 4N1"},
        {"9600 8N0", 9600, std::nullopt, "9600 8N0"},
        {"9600 8N", 9600, std::nullopt, "9600 8N"},
        {"8N", 9600, std::nullopt, "8N"},
        {"8N1x", 9600, std::nullopt, "8N1x"},
        {"9600 8M1", 9600, std::nullopt, "9600 8M1"},
        {"9600 8\u00D11", 9600, std::nullopt, "9600 8\u00D11"},  // "8Ñ1" is four bytes
        {"8N1 9600", 9600, std::nullopt, "8N1 9600"},
        {"9600 19200 8N1", 9600, std::nullopt, "9600 19200 8N1"},
        {"\xff 8N1", 9600, std::nullopt, "\xff 8N1"},
    };
    for (const auto& c : cases) {
        const auto r = parse_line_settings(c.text, c.default_baud);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

TEST(FormatLineSettings, FramingCodeWithoutBaud) {
    EXPECT_EQ(format_line_settings(ls(9600, 8, Parity::Even, 1)), "8E1");
    EXPECT_EQ(format_line_settings(ls(19200, 7, Parity::Even, 2)), "7E2");
    EXPECT_EQ(format_line_settings(ls(115200, 8, Parity::None, 1)), "8N1");
    EXPECT_EQ(format_line_settings(ls(300, 5, Parity::Odd, 2)), "5O2");
}

TEST(LineSettings, EveryFramingRoundTrips) {
    // Covers all 24 framings, each with the smallest baud, a common one and the largest that 32
    // bits hold.
    for (std::uint8_t d = 5; d <= 8; ++d) {
        for (Parity p : {Parity::None, Parity::Even, Parity::Odd}) {
            for (std::uint8_t s = 1; s <= 2; ++s) {
                for (std::uint32_t baud : {1u, 9600u, 4294967295u}) {
                    const LineSettings want = ls(baud, d, p, s);
                    const std::string code = format_line_settings(want);
                    ASSERT_EQ(code.size(), 3u);
                    // The code carries no baud, so it is handed back in as the default.
                    const auto alone = parse_line_settings(code, baud);
                    ASSERT_TRUE(alone.ok()) << code;
                    EXPECT_EQ(alone.value(), want) << code;
                    // The default is 0 here, so a parser that ignored the baud in the text would
                    // return 0 and fail the comparison.
                    const auto full = parse_line_settings(fmt::format("{} {}", baud, code), 0);
                    ASSERT_TRUE(full.ok()) << code;
                    EXPECT_EQ(full.value(), want) << code;
                }
            }
        }
    }
}

TEST(LineTiming, CharacterBitsAndTime) {
    struct Case {
        LineSettings line;
        unsigned bits;
        float char_us;
    };
    // A character is one start bit, the data bits, a parity bit unless parity is None, and the
    // stop bits: 8O2 gives 1 + 8 + 1 + 2 = 12, and 5N1 gives 7. The time is bits times 1,000,000
    // divided by the baud, about 1041.7 for 8N1 at 9600. A baud of 0 counts as 1, which avoids a
    // division by zero.
    const Case cases[] = {
        {ls(9600, 8, Parity::None, 1), 10, 10e6f / 9600},
        {ls(9600, 8, Parity::Even, 1), 11, 11e6f / 9600},
        {ls(9600, 8, Parity::Odd, 2), 12, 12e6f / 9600},
        {ls(19200, 7, Parity::Even, 1), 10, 10e6f / 19200},
        {ls(300, 5, Parity::None, 1), 7, 7e6f / 300},
        {ls(115200, 8, Parity::None, 2), 11, 11e6f / 115200},
        {ls(1, 8, Parity::None, 1), 10, 10e6f},
        {ls(0, 7, Parity::Odd, 2), 11, 11e6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.line.baud, format_line_settings(c.line)));
        EXPECT_EQ(bits_per_character(c.line), c.bits);
        // Compares with a tolerance of a few float steps, since the order of multiplying and
        // dividing may change the last digit.
        EXPECT_FLOAT_EQ(character_time_us(c.line), c.char_us);
    }
}

TEST(LineTiming, InterFrameGapIsThreeAndAHalfCharactersUpTo19200Baud) {
    // Three and a half characters of 11 bits are 38.5 bits, so the gap is 38,500,000 divided by
    // the baud: 4010 at 9600 and 2005 at 19200. The framing is not passed in, so 11 bits apply to
    // all settings. From 19201 on the gap is fixed at 1750, where the formula would keep
    // shrinking. A baud of 0 again counts as 1.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 38'500'000}, {1, 38'500'000}, {300, 128'333}, {1200, 32'083}, {9600, 4010},
        {19200, 2005},   {19201, 1750},   {38400, 1750},  {57600, 1750},  {4294967295u, 1750},
    };
    for (const auto& [baud, gap] : cases) EXPECT_EQ(inter_frame_gap_us(baud), gap) << baud;
}
