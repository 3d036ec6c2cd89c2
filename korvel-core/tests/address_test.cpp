/*
 * Tests the small conversions between Modbus numbers, bytes and text: register addresses in three
 * notations, hex dumps, unsigned decimal input and big-endian words. Most tests run a table of
 * cases through one function, with boundary values on both sides of each change in behaviour. The
 * number tests also pin down which text an error quotes, since the digits that are parsed and the
 * text that is shown are separate arguments.
 */
#include "korvel/core/address.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace korvel::core;

TEST(FormatRegisterAddress, EveryNotation) {
    struct Case {
        std::uint16_t address;
        RegisterKind kind;
        AddressNotation notation;
        const char* text;
    };
    using K = RegisterKind;
    using N = AddressNotation;
    // In Modicon notation the leading digit names the table: 0 coil, 1 discrete, 3 input, 4
    // holding. The rest is the address plus one, padded to four digits: 99 gives 0100 and so
    // 40100. The width changes between 9998 and 9999, where 49999 is followed by 410000.
    const Case cases[] = {
        // zero-based, as on the wire
        {0, K::Holding, N::Protocol, "0"},
        {17, K::Coil, N::Protocol, "17"},
        {65535, K::Holding, N::Protocol, "65535"},
        // counted from 1, up to 65536
        {0, K::Holding, N::OneBased, "1"},
        {9999, K::Input, N::OneBased, "10000"},
        {65535, K::Holding, N::OneBased, "65536"},
        {65535, K::Coil, N::OneBased, "65536"},
        // table digit, then four digits up to 9999 and five beyond
        {0, K::Holding, N::Modicon, "40001"},
        {9998, K::Input, N::Modicon, "39999"},
        {9999, K::Holding, N::Modicon, "410000"},
        {0, K::Coil, N::Modicon, "00001"},
        {65535, K::Discrete, N::Modicon, "165536"},
        {0, K::Input, N::Modicon, "30001"},
        {9998, K::Coil, N::Modicon, "09999"},
        {0, K::Discrete, N::Modicon, "10001"},
        {99, K::Holding, N::Modicon, "40100"},
        {9998, K::Holding, N::Modicon, "49999"},
        {9999, K::Coil, N::Modicon, "010000"},
        {12344, K::Input, N::Modicon, "312345"},
        {65535, K::Holding, N::Modicon, "465536"},
        {65535, K::Coil, N::Modicon, "065536"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_register_address(c.address, c.kind, c.notation), c.text)
            << c.address << " " << fmt_register_kind(c.kind) << " " << fmt_address_notation(c.notation);
    }
}

// Pins both the numeric values and the texts, so reordering the enumerators or renaming a text
// fails here.
TEST(AddressNotation, SavedTextsInOrder) {
    EXPECT_EQ(static_cast<int>(AddressNotation::Protocol), 0);
    EXPECT_EQ(static_cast<int>(AddressNotation::OneBased), 1);
    EXPECT_EQ(static_cast<int>(AddressNotation::Modicon), 2);
    EXPECT_EQ(fmt_address_notation(AddressNotation::Protocol), "protocol");
    EXPECT_EQ(fmt_address_notation(AddressNotation::OneBased), "one_based");
    EXPECT_EQ(fmt_address_notation(AddressNotation::Modicon), "modicon");
    for (auto n : {AddressNotation::Protocol, AddressNotation::OneBased, AddressNotation::Modicon}) {
        EXPECT_EQ(parse_address_notation(fmt_address_notation(n)), n);
    }
    // Parsing is exact: other case, surrounding spaces or a hyphen for the underscore give no
    // value rather than a near match.
    for (const char* bad : {"", "Protocol", "one-based", "onebased", " modicon", "modicon ", "zero_based"}) {
        EXPECT_EQ(parse_address_notation(bad), std::nullopt) << bad;
    }
}

TEST(FormatHexBytes, UpperCasePairsSeparatedBySpaces) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{0xFF}, "FF"},
        {{0x00}, "00"},
        {{1, 3, 0, 10}, "01 03 00 0A"},
        {{0xAB, 0xcd, 0x0f}, "AB CD 0F"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_hex_bytes(c.bytes), c.text) << c.text;

    std::vector<std::uint8_t> all(256);
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    const std::string text = format_hex_bytes(all);
    // Each byte takes two digits and all but the last a space: 256 * 3 - 1 = 767. This is an
    // ASSERT because the loop below indexes up to that length.
    ASSERT_EQ(text.size(), 256u * 3 - 1);
    for (std::size_t i = 0; i < 256; ++i) {
        // Byte i starts at offset i * 3, so byte 10 is the "0A" at offset 30.
        EXPECT_EQ(text.substr(i * 3, 2), fmt::format("{:02X}", i));
        if (i != 255) {
            EXPECT_EQ(text[i * 3 + 2], ' ');
        }
    }
}

TEST(DecoderParseNumber, DigitsOnlyUpTo32Bits) {
    using Kind = NumberTextError::Kind;
    struct Case {
        const char* digits;
        std::uint32_t value;        // when ok
        std::optional<Kind> error;  // otherwise
    };
    // Size is judged by value, not by length: leading zeros are harmless, and the limit lies
    // between 4294967295 and 4294967296.
    const Case cases[] = {
        {"0042", 42, std::nullopt},
        {"0", 0, std::nullopt},
        {"000", 0, std::nullopt},
        {"4294967295", 4294967295u, std::nullopt},
        {"00000000004294967295", 4294967295u, std::nullopt},
        {"4294967296", 0, Kind::TooLarge},
        {"18446744073709551616", 0, Kind::TooLarge},  // 2^64: would wrap in 64 bits
        {"99999999999999999999999999", 0, Kind::TooLarge},
        {"", 0, Kind::NotDigits},
        {"+1", 0, Kind::NotDigits},
        {"-1", 0, Kind::NotDigits},
        {" 1", 0, Kind::NotDigits},
        {"1 ", 0, Kind::NotDigits},
        {"12a", 0, Kind::NotDigits},
        {"0x10", 0, Kind::NotDigits},
        {"1.0", 0, Kind::NotDigits},
        {"\uFF11", 0, Kind::NotDigits},                 // full-width digit
        {"99999999999999999999x", 0, Kind::NotDigits},  // any non-digit wins over size
    };
    for (const auto& c : cases) {
        // The first argument is parsed and the second is quoted in errors; here they are the same
        // text.
        const auto r = decoder_parse_number(c.digits, c.digits);
        if (!c.error) {
            ASSERT_TRUE(r.ok()) << c.digits;
            EXPECT_EQ(r.value(), c.value) << c.digits;
        } else {
            ASSERT_FALSE(r.ok()) << c.digits;
            EXPECT_EQ(r.error(), (NumberTextError{*c.error, c.digits})) << c.digits;
        }
    }
}

TEST(DecoderParseNumber, ErrorsQuoteTheCallersText) {
    // A Modicon field: only the digits after the prefix are read, the whole field is quoted.
    const auto too_large = decoder_parse_number("9999999999", "49999999999");
    ASSERT_FALSE(too_large.ok());
    EXPECT_EQ(too_large.error(), (NumberTextError{NumberTextError::Kind::TooLarge, "49999999999"}));
    // An empty digit string is NotDigits, not zero, and the error still shows the whole field.
    const auto not_digits = decoder_parse_number("", "4x");
    ASSERT_FALSE(not_digits.ok());
    EXPECT_EQ(not_digits.error(), (NumberTextError{NumberTextError::Kind::NotDigits, "4x"}));
}

TEST(DecoderTextError, IsTooLargeWithACopyOfTheText) {
    std::string field = "70000";
    const NumberTextError e = decoder_text_error(field);
    // The new text has the same length and so overwrites the old characters in place; an error
    // that merely pointed at the field would now read "xxxxx".
    field.assign("xxxxx");
    EXPECT_EQ(e, (NumberTextError{NumberTextError::Kind::TooLarge, "70000"}));
}

TEST(ReadBeWord, FirstTwoBytesBigEndian) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint16_t word;
    };
    // The first byte is the high one: 0x12, 0x34 gives 0x12 * 256 + 0x34 = 4660. Bytes after the
    // second are ignored, and a missing byte counts as zero in its own position, so a lone 0xAB is
    // 0xAB00.
    const Case cases[] = {
        {{0x12, 0x34}, 0x1234},
        {{0x00, 0x0A}, 10},
        {{0xFF, 0xFF, 0x00}, 0xFFFF},
        {{0x80, 0x01, 0x02, 0x03}, 0x8001},
        // Fewer bytes than promised: nothing is read past the end.
        {{0xAB}, 0xAB00},
        {{}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(read_be_word(c.bytes), c.word);
}
