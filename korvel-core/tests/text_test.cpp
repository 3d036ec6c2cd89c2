/*
 * Pins the exact output of the text helpers: number formatting, saturating casts, Unicode trimming
 * and validation, strict number parsing, padding and error texts. The usual shape is a table of
 * inputs with the expected result, walked by one loop that streams the input or the expected text
 * into the failure message. The table loops use non-fatal checks, so one run reports each row that
 * differs. The tests share no state and can run in any order. Text outside ASCII is written as
 * UTF-8 byte escapes, which keeps the expected bytes independent of the source encoding.
 */
#include "korvel/core/text.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace korvel::core;

TEST(FmtF64, ShortestWithoutExponent) {
    struct Case {
        double v;
        const char* text;
    };
    // Very large and very small values are spelled out in full: 1e20 has 21 digits and 1e-7 gets
    // its leading zeros. One third stops at sixteen threes, the fewest digits that still read back
    // as the same double. The sign of zero is kept.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1e20, "100000000000000000000"},
        {1e-7, "0.0000001"},
        {123456789.125, "123456789.125"},
        {1.0 / 3.0, "0.3333333333333333"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt_f64(c.v), c.text) << c.text;
    // The largest double is about 1.8e308, so without an exponent it needs 309 digits. Checking
    // the length is enough to show that nothing was cut and no exponent was used.
    EXPECT_EQ(fmt_f64(1.7976931348623157e308).size(), 309u);
}

TEST(FmtF32, ShortestSinglePrecision) {
    // The digits must be chosen for the float itself. Widened to double first, 0.1f would print as
    // 0.10000000149011612.
    EXPECT_EQ(fmt_f32(0.1f), "0.1");
    EXPECT_EQ(fmt_f32(21.5f), "21.5");
    EXPECT_EQ(fmt_f32(1e10f), "10000000000");
    EXPECT_EQ(fmt_f32(std::numeric_limits<float>::quiet_NaN()), "NaN");
}

// Each text reads back as the same number of its width; float32 values are not widened first.
TEST(FmtShortest, ReadsBackAsTheSameFloatOrDouble) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        // Float rows are stored widened to double, which loses nothing; `single` then says for
        // which width the shortest text is wanted.
        double v;
        bool single;
        const char* text;
    };
    // The rows fix where an exponent starts. 999999999999999 is written out but 1e15 is not, and
    // 0.00001 is written out while -0.000001234 becomes -1.234e-6.
    const Case cases[] = {
        {0.025f, true, "0.025"},
        {0.025, false, "0.025"},
        {1.23f, true, "1.23"},
        {1.23, false, "1.23"},
        {1e-7f, true, "1e-7"},
        {1e-7, false, "1e-7"},
        {123456.7f, true, "123456.7"},
        {123456.7, false, "123456.7"},
        {-0.0f, true, "-0"},
        {-0.0, false, "-0"},
        {0.0, false, "0"},
        {std::nan(""), true, "NaN"},
        {std::nan(""), false, "NaN"},
        {inf, true, "inf"},
        {-inf, false, "-inf"},
        {0.1 + 0.2, false, "0.30000000000000004"},
        {0.1f, true, "0.1"},
        {3.4028234663852886e38, true, "3.4028235e38"},
        {1e15, false, "1e15"},
        {999999999999999.0, false, "999999999999999"},
        {16777216.0f, true, "16777216"},
        {0.00001, false, "0.00001"},
        {-0.000001234, false, "-1.234e-6"},
        {1e100, false, "1e100"},
        {100.0, false, "100"},
        {-12.5f, true, "-12.5"},
    };
    for (const Case& c : cases) {
        const std::string text = fmt_shortest(c.v, c.single);
        EXPECT_EQ(text, c.text) << c.text;
        // NaN is unequal to itself, so reading it back could not pass the comparison below; its
        // text has already been checked.
        if (std::isnan(c.v)) continue;
        // A float row has to be parsed as a float: strtod on "0.1" gives the double 0.1, which
        // differs from 0.1f widened. Since -0 equals 0 here, the sign of zero is covered by the
        // text check alone.
        if (c.single)
            EXPECT_EQ(std::strtof(text.c_str(), nullptr), static_cast<float>(c.v)) << c.text;
        else
            EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.v) << c.text;
    }
}

// One rule for every size the program shows.
TEST(FmtByteSize, BytesKilobytesMegabytes) {
    // Units step by 1000 and ties go to the even digit, so 1500 and 2500 bytes both show 2 KB.
    // From 999500 up, rounding would give 1000 KB, so the unit changes to MB with one decimal.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},          {51, "51 B"},         {999, "999 B"},       {1'000, "1 KB"},
        {1'500, "2 KB"},     {2'500, "2 KB"},      {999'499, "999 KB"},  {999'500, "1.0 MB"},
        {999'999, "1.0 MB"}, {1'000'000, "1.0 MB"}, {12'345'678, "12.3 MB"},
    };
    for (const auto& [bytes, want] : cases) EXPECT_EQ(fmt_byte_size(bytes), want) << bytes;
}

TEST(FmtFixed, CorrectRoundingTiesToEven) {
    EXPECT_EQ(fmt_fixed(0.125, 2), "0.12");  // exact tie: even digit
    EXPECT_EQ(fmt_fixed(0.375, 2), "0.38");
    EXPECT_EQ(fmt_fixed(2.675, 2), "2.67");  // 2.675 is below the tie in binary
    EXPECT_EQ(fmt_fixed(1.0, 0), "1");
    // 1e300 has 301 digits before the point; the point and one decimal make 303.
    EXPECT_EQ(fmt_fixed(1e300, 1).size(), 303u);
    EXPECT_EQ(fmt_fixed(-std::numeric_limits<double>::infinity(), 3), "-inf");
}

TEST(SaturateCast, NanAndRangeEnds) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // NaN has no nearest integer and is mapped to 0, while the infinities go to the ends of the
    // range.
    EXPECT_EQ(saturate_cast<std::int64_t>(nan), 0);
    EXPECT_EQ(saturate_cast<std::int64_t>(inf), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturate_cast<std::int64_t>(-inf), std::numeric_limits<std::int64_t>::min());
    // This is 2^63, one more than the largest int64. A plain cast of it would be undefined
    // behaviour, so the limit has to be tested before converting. The uint64 check below does the
    // same with 2^64.
    EXPECT_EQ(saturate_cast<std::int64_t>(9223372036854775808.0), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturate_cast<std::uint64_t>(18446744073709551616.0),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturate_cast<std::uint64_t>(-1.0), 0u);
    // The fraction is dropped, so 65535.9 fits without clamping; 65536.0 is the first value that
    // has to be clamped.
    EXPECT_EQ(saturate_cast<std::uint16_t>(65535.9), 65535);
    EXPECT_EQ(saturate_cast<std::uint16_t>(65536.0), 65535);
    EXPECT_EQ(saturate_cast<std::int16_t>(-40000.0), -32768);
    // Truncated toward zero; rounding would give -3.
    EXPECT_EQ(saturate_cast<std::int32_t>(-2.7), -2);
    EXPECT_EQ(saturate_cast<std::uint8_t>(1e300), 255);
}

TEST(UnicodeText, TrimAndSplitOnUnicodeSpace) {
    EXPECT_EQ(trim("  a b \t\n"), "a b");
    EXPECT_EQ(trim("\xC2\xA0x\xE3\x80\x80"), "x");  // NBSP and ideographic space
    EXPECT_EQ(trim("\xE2\x80\x8B"
                   "x"),
              "\xE2\x80\x8B"
              "x");  // zero-width space is not White_Space
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim(""), "");
    // The gap between the words is an em space followed by a plain space. Together they count as
    // one separator, so no empty word appears between them or at the ends.
    const auto words = split_whitespace(" 9600\xE2\x80\x83 8N1  ");
    // Fatal on purpose of the indexing below, which needs two elements.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], "9600");
    EXPECT_EQ(words[1], "8N1");
    EXPECT_TRUE(split_whitespace(" \t ").empty());
}

TEST(UnicodeText, Utf8Validity) {
    // Covers sequences of one to four bytes. U+FFFD is itself valid input, so a validator must not
    // take its presence as a sign of a decoding error.
    EXPECT_TRUE(is_valid_utf8("plain \xC3\xA9 \xEF\xBF\xBD \xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    EXPECT_FALSE(is_valid_utf8("\xC0\x80"));          // overlong
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    // Six bytes, but three characters of one, two and three bytes.
    EXPECT_EQ(code_point_count("a\xC3\xA9\xE2\x82\xAC"), 3u);
}

TEST(AsciiCase, FoldsOnlyAscii) {
    // The last two bytes are a capital E with acute. They must pass through unchanged, as changing
    // single bytes of a multi-byte character could break the UTF-8.
    EXPECT_EQ(to_ascii_lower("AbC\xC3\x89"), "abc\xC3\x89");
    EXPECT_EQ(to_ascii_upper("aBc"), "ABC");
    EXPECT_TRUE(eq_ignore_ascii_case("Holding", "hOLDING"));
    EXPECT_FALSE(eq_ignore_ascii_case("\xC3\xA9", "\xC3\x89"));
}

TEST(ParsePlusDecimal, DigitsAfterOnePlusUpToTheLimit) {
    const struct {
        const char* text;
        // The limit is inclusive, and a number above it is refused, not clamped. The row one above
        // UINT64_MAX checks that the sum does not wrap round to 0 and pass as a small number.
        std::uint64_t max;
        std::optional<std::uint64_t> want;
    } cases[] = {
        {"0", 255, 0},
        {"+247", 255, 247},
        {"255", 255, 255},
        {"256", 255, std::nullopt},
        {"007", 255, 7},
        {"", 255, std::nullopt},
        {"+", 255, std::nullopt},
        {"++1", 255, std::nullopt},
        {"-1", 255, std::nullopt},
        {" 1", 255, std::nullopt},
        {"1.5", 255, std::nullopt},
        {"4294967295", 4294967295u, 4294967295u},
        {"4294967296", 4294967295u, std::nullopt},
        {"18446744073709551615", UINT64_MAX, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, std::nullopt},
        {"\xD9\xA1", 255, std::nullopt},  // a digit of another script
        {"7", 5, std::nullopt},  // a single digit above a small limit
        {"5", 5, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_plus_decimal(c.text, c.max), c.want) << c.text;
}

TEST(ParseFiniteDecimal, SignDigitsPointExponentAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12", 12.0},
        {"+2", 2.0},
        {"-12.5", -12.5},
        {"5.", 5.0},
        {".5", 0.5},
        {"1e3", 1000.0},
        {"2.5E-1", 0.25},
        {"1e-999", 0.0},          // too small: zero
        {"1e999", std::nullopt},  // too large: refused, not infinity
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"+", std::nullopt},
        {"1e", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,5", std::nullopt},
        {"--1", std::nullopt},
    };
    // Comparing optionals tells a refusal from a parsed zero: "1e-999" must hold 0.0, and "1e999"
    // must hold nothing.
    for (const auto& c : cases) EXPECT_EQ(parse_finite_decimal(c.text), c.value) << c.text;
    // Zero equals negative zero, so the table could not show that the minus sign survives
    // underflow; signbit does.
    EXPECT_TRUE(std::signbit(*parse_finite_decimal("-1e-999")));
}

TEST(HexDigitValue, BothCasesAndNothingElse) {
    // The refused characters include the direct neighbours of the accepted ranges: '/' and ':'
    // around the digits, '@' and 'G' around A to F, '`' and 'g' around a to f. '\xC3' is negative
    // where plain char is signed.
    const std::pair<char, std::optional<std::uint8_t>> cases[] = {
        {'0', 0},
        {'9', 9},
        {'a', 10},
        {'f', 15},
        {'A', 10},
        {'F', 15},
        {'g', std::nullopt},
        {'G', std::nullopt},
        {'/', std::nullopt},
        {':', std::nullopt},
        {'@', std::nullopt},
        {'`', std::nullopt},
        {' ', std::nullopt},
        {'\0', std::nullopt},
        {'\xC3', std::nullopt},
    };
    for (const auto& [c, want] : cases) {
        // Printed as its code, because NUL and a lone UTF-8 byte would not be readable in the
        // message.
        EXPECT_EQ(hex_digit_value(c), want) << "character " << static_cast<int>(c);
    }
}

TEST(PadAndCount, CharactersNotBytes) {
    // Three characters in five bytes. Counting bytes would find the width of 5 already reached and
    // add no blanks.
    EXPECT_EQ(pad_right("\xC3\xA9t\xC3\xA9", 5), "\xC3\xA9t\xC3\xA9  ");
    // A text longer than the width is returned whole, never cut.
    EXPECT_EQ(pad_right("longer", 3), "longer");
    EXPECT_EQ(fmt_count(std::uint64_t{0}), "0");
    EXPECT_EQ(fmt_count(std::uint64_t{999}), "999");
    EXPECT_EQ(fmt_count(std::uint64_t{1000}), "1,000");
    EXPECT_EQ(fmt_count(std::uint64_t{1234567}), "1,234,567");
    // The smallest int64 has no positive counterpart, so negating it before grouping the digits
    // would overflow.
    EXPECT_EQ(fmt_count(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");
}

// The wordings are those of glibc; another C library may phrase 0 and unknown numbers differently.
TEST(ErrnoText, DescriptionsOfErrorNumbers) {
    EXPECT_EQ(errno_text(ENOENT), "No such file or directory");
    EXPECT_EQ(errno_text(EACCES), "Permission denied");
    EXPECT_EQ(errno_text(ECONNREFUSED), "Connection refused");
    EXPECT_EQ(errno_text(0), "Success");
    EXPECT_EQ(errno_text(123456), "Unknown error 123456");
    EXPECT_EQ(errno_text(-7), "Unknown error -7");
}

// Unknown numbers are the case a shared buffer would mix up: each text carries its own number.
TEST(ErrnoText, ThreadsAtOnceEachGetTheirOwnText) {
    constexpr int threads = 8;
    constexpr int rounds = 2000;
    // One counter per thread: no element has two writers and the vector is not resized while they
    // run, so no lock is needed.
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop changes `t` while the thread
        // runs.
        pool.emplace_back([t, &wrong] {
            // Each thread asks for its own unknown number, so the texts differ in the last digit
            // only: thread 3 must keep getting "Unknown error 200003". Text from another thread
            // would be counted as wrong.
            const int e = 200000 + t;
            const std::string want = "Unknown error " + std::to_string(e);
            for (int i = 0; i < rounds; ++i)
                if (errno_text(e) != want) ++wrong[static_cast<std::size_t>(t)];
        });
    }
    // The counters may be read only after the joins, which also make the threads' writes visible
    // here.
    for (auto& th : pool) th.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
}
