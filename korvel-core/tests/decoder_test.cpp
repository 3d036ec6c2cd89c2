/*
 * Checks three parsers against exact expected results: pasted hex text becomes bytes, bytes are
 * classified into a PastedFrame variant, and a typed register address becomes a zero-based 16-bit
 * address. The two text parsers return either a value or an error, so the tests assert ok() before
 * they read one side. RTU frames mostly get a valid CRC from decoder_with_crc; some tests then
 * change one byte to see which decisions depend on it.
 */
#include "korvel/core/decoder.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel/core/frame.hpp"
#include "korvel/core/text.hpp"

using namespace korvel::core;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The frame with its CRC-16, low byte first.
Bytes decoder_with_crc(Bytes b) {
    // The CRC is taken before either push_back, because it must cover the frame and not its own
    // two bytes.
    const std::uint16_t crc = crc16(b);
    b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    b.push_back(static_cast<std::uint8_t>(crc >> 8));
    return b;
}

}  // namespace

TEST(ParseHexPaste, SeparatorsPrefixesAndDigits) {
    struct Case {
        std::string text;
        Bytes bytes;
    };
    // In "10x5" skipping "0x" leaves the digits 1 and 5, which pair up across the gap into 0x15.
    // Text with no digits left, such as "0x0x", succeeds with no bytes.
    const Case cases[] = {
        {"0A 03 28", {0x0A, 0x03, 0x28}},
        {"0a:03:28", {0x0A, 0x03, 0x28}},
        {"0A-03_28", {0x0A, 0x03, 0x28}},
        {"0x0A,0x03,0x28", {0x0A, 0x03, 0x28}},
        {"0X0a;0X03;0X28", {0x0A, 0x03, 0x28}},
        {"0A0328", {0x0A, 0x03, 0x28}},
        {"\t0A\r\n03\f28\n", {0x0A, 0x03, 0x28}},
        {"10x5", {0x15}},  // the pair is skipped wherever it stands
        {"00x1", {0x01}},
        {"", {}},
        {" , ,  ", {}},
        {"0x", {}},
        {"0x0x", {}},
    };
    for (const Case& c : cases) {
        const auto r = parse_hex_paste(c.text);
        // ASSERT_TRUE leaves the test on a refusal, so value() below is not read from a failed
        // result.
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        EXPECT_EQ(r.value(), c.bytes) << c.text;
    }
}

TEST(ParseHexPaste, MessagesForWhatIsNotHex) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Positions count characters from 1 in the raw text, separators included: in "0A 0G" the G is
    // the fifth. A lone x has no 0 before it to form a prefix, so it is refused. A byte that is
    // not valid UTF-8 is quoted as the replacement character.
    const Case cases[] = {
        {"0A 3", "3 hex digits: odd, a nibble is missing"},
        {"A", "1 hex digits: odd, a nibble is missing"},
        {"0A 0G", "Not hex: \u201cG\u201d at position 5"},
        {"x", "Not hex: \u201cx\u201d at position 1"},
        {"\u00e9", "Not hex: \u201c\u00e9\u201d at position 1"},
        {"0A\u00e9", "Not hex: \u201c\u00e9\u201d at position 3"},  // é is two bytes, one character
        {"0A\v03", "Not hex: \u201c\v\u201d at position 3"},
        {"0A.03", "Not hex: \u201c.\u201d at position 3"},
        {"0A 0G 3", "Not hex: \u201cG\u201d at position 5"},  // the walk stops before counting digits
        {"0A\xff", "Not hex: \u201c\ufffd\u201d at position 3"},
    };
    for (const Case& c : cases) {
        const auto r = parse_hex_paste(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.message) << c.text;
    }
}

TEST(ParseHexPaste, RefusesAPasteOverTheLimitWholly) {
    // The limit applies to the text, not to the decoded bytes, and is inclusive: 65536 digits pass
    // and give 32768 bytes.
    const std::string at_limit(kPasteLimitBytes, 'A');
    ASSERT_TRUE(parse_hex_paste(at_limit).ok());
    EXPECT_EQ(parse_hex_paste(at_limit).value().size(), kPasteLimitBytes / 2);
    // Two more digits keep the count even, so a missing nibble cannot be the cause of this
    // refusal.
    const auto r = parse_hex_paste(at_limit + "AB");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Too long to decode: 65538 bytes pasted, at most 65536");
}

TEST(RecognizePastedFrame, Exceptions) {
    // 0x83 is function 3 with the exception bit 0x80 set; the expected value holds the bare 3.
    const Bytes frame = decoder_with_crc({0x0A, 0x83, 0x02});
    EXPECT_EQ(recognize_pasted_frame(frame),
              PastedFrame(pasted_frame::RtuException{10, 3, 2, "Illegal data address", true}));
    Bytes bad = frame;
    // Byte 4 is the high byte of the CRC. The mismatch clears the flag but does not turn the frame
    // into a blob.
    bad[4] ^= 0x01;
    EXPECT_EQ(recognize_pasted_frame(bad),
              PastedFrame(pasted_frame::RtuException{10, 3, 2, "Illegal data address", false}));
    // Codes without a standard name still make an exception frame, including the extremes 0 and
    // 255.
    for (std::uint8_t code : {0, 7, 9, 12, 255}) {
        const auto r = recognize_pasted_frame(decoder_with_crc({0x01, 0x84, code}));
        ASSERT_TRUE(std::holds_alternative<pasted_frame::RtuException>(r));
        EXPECT_EQ(std::get<pasted_frame::RtuException>(r).name, "Non-standard exception") << int(code);
    }
    // The same five bytes without the exception bit are two words and a stray byte.
    Bytes plain = frame;
    plain[1] = 0x03;
    // The words are 0x0A03 and then 0x02 joined with the low CRC byte. The high CRC byte is left
    // over, which the true flag records.
    EXPECT_EQ(recognize_pasted_frame(plain),
              PastedFrame(pasted_frame::Blob{{std::uint16_t(0x0A03), std::uint16_t(0x02 << 8 | frame[3])}, true}));
}

TEST(RecognizePastedFrame, RtuResponses) {
    // With its CRC the frame has 7 bytes, and the byte count 2 equals 7 minus the 5 bytes of unit,
    // function, count and CRC.
    const Bytes one = decoder_with_crc({0x0A, 0x04, 0x02, 0x12, 0x34});
    const auto r = recognize_pasted_frame(one);
    ASSERT_TRUE(std::holds_alternative<pasted_frame::RtuResponse>(r));
    const auto& rtu = std::get<pasted_frame::RtuResponse>(r);
    EXPECT_EQ(rtu.unit, 10);
    EXPECT_EQ(rtu.function, 4);
    EXPECT_EQ(rtu.words, std::vector<std::uint16_t>{0x1234});
    EXPECT_TRUE(rtu.crc_ok);
    EXPECT_EQ(rtu.crc_computed, rtu.crc_received);

    // A changed byte keeps the frame an RTU response, with both CRCs to show.
    Bytes changed = one;
    changed[3] = 0x13;
    // The result needs a name: std::get returns a reference into the variant, which would dangle
    // if the variant were a temporary.
    const PastedFrame changed_frame = recognize_pasted_frame(changed);
    const auto& bad = std::get<pasted_frame::RtuResponse>(changed_frame);
    EXPECT_FALSE(bad.crc_ok);
    EXPECT_EQ(bad.crc_received, rtu.crc_received);
    EXPECT_EQ(bad.crc_computed, crc16(Bytes{0x0A, 0x04, 0x02, 0x13, 0x34}));

    // A byte count that does not fit the length, an odd count, and other functions are blobs.
    const Bytes odd_count = {0x0A, 0x03, 0x03, 0x01, 0x02, 0x03, 0x04, 0x05};
    // The count 3 does fit these 8 bytes (8 - 5 = 3), so its being odd is what makes the frame a
    // blob.
    EXPECT_EQ(recognize_pasted_frame(odd_count),
              PastedFrame(pasted_frame::Blob{{0x0A03, 0x0301, 0x0203, 0x0405}, false}));
    // CRC and byte count are right in these frames, which leaves the function code as the reason
    // for the blob.
    for (std::uint8_t f : {1, 2, 6, 16}) {
        const auto x = recognize_pasted_frame(decoder_with_crc({0x0A, f, 0x02, 0x00, 0x01}));
        EXPECT_TRUE(std::holds_alternative<pasted_frame::Blob>(x)) << int(f);
    }
}

TEST(RecognizePastedFrame, ModbusTcpResponses) {
    // The header length 7 covers unit, function, byte count and four data bytes; the transaction
    // 0x002A comes back as 42.
    const Bytes even = {0x00, 0x2A, 0x00, 0x00, 0x00, 0x07, 0x0A, 0x03, 0x04, 0xFF, 0x48, 0x00, 0x01};
    EXPECT_EQ(recognize_pasted_frame(even),
              PastedFrame(pasted_frame::TcpResponse{42, 10, 3, {0xFF48, 0x0001}}));
    // An odd byte count drops its last data byte without a word.
    const Bytes odd = {0x12, 0x34, 0x00, 0x00, 0x00, 0x06, 0x01, 0x04, 0x03, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(recognize_pasted_frame(odd), PastedFrame(pasted_frame::TcpResponse{0x1234, 1, 4, {0xABCD}}));
    // A wrong protocol id or length, a write reply, and an exception reply are blobs.
    Bytes protocol = even;
    protocol[3] = 1;
    Bytes length = even;
    // The header now claims 8 bytes while 7 follow it.
    length[5] = 8;
    const Bytes write = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x00, 0x01, 0x00, 0x05};
    // The header is consistent here (length 3, three bytes follow). Unlike its RTU counterpart, a
    // TCP exception has no variant of its own in these expectations.
    const Bytes exception = {0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02};
    for (const Bytes& b : {protocol, length, write, exception})
        EXPECT_TRUE(std::holds_alternative<pasted_frame::Blob>(recognize_pasted_frame(b)));
}

TEST(RecognizePastedFrame, BlobsAndEmpty) {
    EXPECT_EQ(recognize_pasted_frame(Bytes{}), PastedFrame(pasted_frame::Empty{}));
    // A single byte makes no word, yet it is a Blob with the stray flag set and not Empty.
    EXPECT_EQ(recognize_pasted_frame(Bytes{0xFF}), PastedFrame(pasted_frame::Blob{{}, true}));
    EXPECT_EQ(recognize_pasted_frame(Bytes{0xFF, 0x48}), PastedFrame(pasted_frame::Blob{{0xFF48}, false}));
    // Six bytes that could start a frame are still a blob.
    EXPECT_EQ(recognize_pasted_frame(Bytes{0x0A, 0x03, 0x02, 0x00, 0x01, 0x02}),
              PastedFrame(pasted_frame::Blob{{0x0A03, 0x0200, 0x0102}, false}));
}

TEST(ParseRegisterAddress, EveryNotation) {
    using N = AddressNotation;
    using K = AddressParseError::Kind;
    struct Case {
        std::string text;
        N notation;
        std::optional<std::uint16_t> address;
        // Compared only when address is empty, so rows that succeed can leave the default.
        K kind = K::Empty;
    };
    // OneBased subtracts 1, so 65536 is valid and 0 is not. Modicon takes a leading 4 with four or
    // five digits after it: 49999 gives 9998 and 465536 gives 65535, while 4001 and 4000001 are
    // OutOfRange. A plus sign is accepted after 0x but not before a decimal. 0x10000 is
    // OutOfRange, but the longer 0x1FFFFFFFF is NotANumber.
    const Case cases[] = {
        {"0", N::Protocol, 0},
        {" 12 ", N::Protocol, 12},
        {"65535", N::Protocol, 65535},
        {"65536", N::Protocol, std::nullopt, K::OutOfRange},
        {"99999999999", N::Protocol, std::nullopt, K::OutOfRange},
        {"0xFFFF", N::Protocol, 65535},
        {"0X+1f", N::Protocol, 31},
        {"0x10000", N::Protocol, std::nullopt, K::OutOfRange},
        {"0x1FFFFFFFF", N::Protocol, std::nullopt, K::NotANumber},
        {"0x", N::Protocol, std::nullopt, K::NotANumber},
        {"0x+", N::Protocol, std::nullopt, K::NotANumber},
        {"0x-1", N::Protocol, std::nullopt, K::NotANumber},
        {"0xG", N::Protocol, std::nullopt, K::NotANumber},
        {"-1", N::Protocol, std::nullopt, K::NotANumber},
        {"+1", N::Protocol, std::nullopt, K::NotANumber},
        {"x", N::Protocol, std::nullopt, K::NotANumber},
        {"", N::Protocol, std::nullopt, K::Empty},
        {"  \t", N::Protocol, std::nullopt, K::Empty},
        {"1", N::OneBased, 0},
        {"65536", N::OneBased, 65535},
        {"0", N::OneBased, std::nullopt, K::OutOfRange},
        {"65537", N::OneBased, std::nullopt, K::OutOfRange},
        {"1a", N::OneBased, std::nullopt, K::NotANumber},
        {"40001", N::Modicon, 0},
        {"400001", N::Modicon, 0},
        {"465536", N::Modicon, 65535},
        {"49999", N::Modicon, 9998},
        {"40000", N::Modicon, std::nullopt, K::OutOfRange},
        {"400000", N::Modicon, std::nullopt, K::OutOfRange},
        {"465537", N::Modicon, std::nullopt, K::OutOfRange},
        {"4001", N::Modicon, std::nullopt, K::OutOfRange},
        {"4000001", N::Modicon, std::nullopt, K::OutOfRange},
        {"30001", N::Modicon, std::nullopt, K::WrongTable},
        {"4x001", N::Modicon, std::nullopt, K::NotANumber},
    };
    for (const Case& c : cases) {
        const auto r = parse_register_address(c.text, c.notation);
        if (c.address) {
            ASSERT_TRUE(r.ok()) << c.text;
            EXPECT_EQ(r.value(), *c.address) << c.text;
            // A parsed address has no error to inspect, so the checks below are skipped.
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().kind, c.kind) << c.text;
        // Every failure but Empty quotes the trimmed text.
        const std::string quoted = c.kind == K::Empty ? "" : std::string(trim(c.text));
        EXPECT_EQ(r.error().text, quoted) << c.text;
    }
}
