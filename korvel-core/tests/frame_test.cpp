/*
 * Checks how Modbus frames are built, split and laid out, for RTU (address, PDU, CRC) and for TCP
 * with its MBAP header. The CRC is verified first, against fixed values and a slow reference,
 * since the RTU frames depend on it. Building and splitting are then tested as inverses, and
 * damaged frames must give one exact FrameError. The layout tests differ from splitting: they name
 * the part at each position for frames of any length, even broken ones. Split results and
 * frame_pdu return views into the frame, so the bytes must stay alive while a view is read.
 */
#include "korvel/core/frame.hpp"

#include <gtest/gtest.h>

#include <string_view>

using namespace korvel::core;
namespace fe = korvel::core::frame_error;

namespace {

// The result borrows the characters and leaves out a literal's closing NUL. It stays valid here
// because the callers pass string literals.
ByteView ascii(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Bit-at-a-time reference, independent of the table.
std::uint16_t crc16_bitwise(ByteView bytes) {
    unsigned crc = 0xFFFF;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        // The bit shifted out at the low end decides whether the polynomial is mixed in. 0xA001 is
        // 0x8005 with its bits reversed, matching the low-bit-first order.
        for (int i = 0; i < 8; ++i) crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    return static_cast<std::uint16_t>(crc);
}

}  // namespace

TEST(Crc16, CheckValuesAndTable) {
    // Evaluated by the compiler, so the table must stay a constant expression, and a wrong entry
    // among these stops the build. Entry 1 is what eight bit steps make of the value 1.
    static_assert(crc16_table[0] == 0x0000 && crc16_table[1] == 0xC0C1 && crc16_table[255] == 0x4040);
    EXPECT_EQ(crc16(ascii("123456789")), 0x4B37);
    // No bytes leave the start value 0xFFFF as it is.
    EXPECT_EQ(crc16({}), 0xFFFF);
    const Bytes read_one{0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(crc16(read_one), 0x0A84);
    Bytes all(256);
    // The multiplier is odd, so modulo 256 the 256 entries are all different and the data covers
    // every byte value. The prefixes compared grow by 17 bytes, from 0 up to 255.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (std::size_t n = 0; n <= all.size(); n += 17) {
        EXPECT_EQ(crc16(ByteView(all).first(n)), crc16_bitwise(ByteView(all).first(n))) << n;
    }
}

TEST(FrameError, DisplayTexts) {
    struct Case {
        FrameError e;
        const char* text;
    };
    // CrcMismatch takes the computed value first, then the received one; Length takes the header's
    // value, then the bytes really present. 0x000F shows that leading zeros are printed.
    const Case cases[] = {
        {fe::TooShort{}, "frame too short"},
        {fe::CrcMismatch{0x0A84, 0x840A}, "CRC mismatch: computed 0x0A84, received 0x840A"},
        {fe::CrcMismatch{0x000F, 0x00F0}, "CRC mismatch: computed 0x000F, received 0x00F0"},
        {fe::ProtocolId{1}, "MBAP protocol id 1, expected 0"},
        {fe::Length{6, 4}, "MBAP length 6, but 4 bytes follow"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_string(c.e), c.text);
}

TEST(BuildFrames, WorkedExamples) {
    // Address 01, function 03, start 0000, count 0001, then the CRC 0x0A84 with its low byte
    // first: 84 0A. The other 16-bit fields go high byte first.
    EXPECT_EQ(request_to_rtu_frame(1, ReadHoldingRegisters{0, 1}),
              (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    const Bytes pdu{0x03, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(build_rtu_frame(1, pdu), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    // The length field is 6: one unit id byte plus the five PDU bytes. The RTU CRC has no
    // counterpart here.
    EXPECT_EQ(build_tcp_frame(1, 1, pdu),
              (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(build_tcp_frame(0xABCD, 0xFF, {}), (Bytes{0xAB, 0xCD, 0x00, 0x00, 0x00, 0x01, 0xFF}));
    // An empty PDU still gives unit id and CRC.
    const Bytes empty = build_rtu_frame(7, {});
    // This frame can be built but not split again: split_rtu_frame wants at least 4 bytes.
    ASSERT_EQ(empty.size(), 3u);
    EXPECT_EQ(empty[0], 7);
    // Every request: the RTU frame is the framed PDU, and both frames split back to it.
    const Request requests[] = {
        ReadCoils{19, 37},
        ReadDiscreteInputs{196, 22},
        ReadHoldingRegisters{107, 3},
        ReadInputRegisters{8, 1},
        WriteSingleCoil{172, true},
        WriteSingleRegister{1, 3},
        WriteMultipleCoils{19, {true, false, true}},
        WriteMultipleRegisters{1, {10, 258}},
    };
    for (const auto& r : requests) {
        const Bytes p = encode_request_pdu(r);
        const Bytes rtu = request_to_rtu_frame(17, r);
        EXPECT_EQ(rtu, build_rtu_frame(17, p));
        auto split = split_rtu_frame(rtu);
        ASSERT_TRUE(split.ok()) << to_string(split.error());
        EXPECT_EQ(split->unit, 17);
        // split->pdu is a view into rtu, so it is copied into Bytes to be compared by content.
        EXPECT_EQ(Bytes(split->pdu.begin(), split->pdu.end()), p);
        auto tcp = split_tcp_frame(build_tcp_frame(0x1234, 17, p));
        ASSERT_TRUE(tcp.ok()) << to_string(tcp.error());
        EXPECT_EQ(tcp->transaction_id, 0x1234);
        EXPECT_EQ(tcp->unit, 17);
        // The built TCP frame was a temporary and is gone by now. Only the size of the view may be
        // read here; its bytes no longer exist.
        EXPECT_EQ(tcp->pdu.size(), p.size());
    }
}

TEST(SplitRtuFrame, Findings) {
    struct Case {
        const char* what;
        Bytes frame;
        FrameError want;
    };
    // The swapped row carries 0A 84, read low byte first as 0x840A. In the changed row the count
    // became 2, so the computed value moves to 0x0BC4 while the received one stays 0x0A84.
    const Case cases[] = {
        {"empty", {}, fe::TooShort{}},
        {"3 bytes", {0x01, 0x03, 0x84}, fe::TooShort{}},
        {"crc bytes swapped",
         {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x84},
         fe::CrcMismatch{0x0A84, 0x840A}},
        {"payload changed",
         {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0x84, 0x0A},
         fe::CrcMismatch{0x0BC4, 0x0A84}},
    };
    for (const auto& c : cases) {
        auto r = split_rtu_frame(c.frame);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.want) << c.what << ": " << to_string(r.error());
    }
    EXPECT_EQ(to_string(split_rtu_frame(Bytes{1, 2, 3}).error()), "frame too short");
}

TEST(SplitRtuFrame, FourBytesGiveOneBytePdu) {
    // One address byte, one function byte and two CRC bytes make the shortest frame that splitting
    // accepts.
    const Bytes frame = build_rtu_frame(5, Bytes{0x03});
    ASSERT_EQ(frame.size(), 4u);
    auto r = split_rtu_frame(frame);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->unit, 5);
    ASSERT_EQ(r->pdu.size(), 1u);
    // The PDU check then judges it.
    EXPECT_EQ(parse_reply_pdu(ReadHoldingRegisters{0, 1}, r->pdu).error(), "PDU length 1, expected 4");
}

TEST(SplitTcpFrame, Findings) {
    struct Case {
        const char* what;
        Bytes frame;
        FrameError want;
    };
    // The length counts everything after the first six bytes: in the 9-byte frames 3 bytes follow,
    // so both 6 and 2 are wrong. When protocol id and length are both bad, the protocol id is
    // reported. Fewer than 7 bytes are too short whatever they hold.
    const Case cases[] = {
        {"protocol id 1", {0x00, 0x01, 0x00, 0x01, 0x00, 0x03, 0x01, 0x83, 0x02}, fe::ProtocolId{1}},
        {"protocol before length", {0x00, 0x01, 0xFF, 0xFF, 0x00, 0x09, 0x01}, fe::ProtocolId{0xFFFF}},
        {"length too large", {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x83, 0x02}, fe::Length{6, 3}},
        {"length too small", {0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0x83, 0x02}, fe::Length{2, 3}},
        {"length zero", {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}, fe::Length{0, 1}},
        {"header cut", {0x00, 0x01, 0x00, 0x00, 0x00, 0x06}, fe::TooShort{}},
        {"empty", {}, fe::TooShort{}},
    };
    for (const auto& c : cases) {
        auto r = split_tcp_frame(c.frame);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.want) << c.what << ": " << to_string(r.error());
    }
    // The PDU views the frame's bytes, so the frame outlives the result.
    const Bytes frame{0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x09, 0x83, 0x02};
    auto ok = split_tcp_frame(frame);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->transaction_id, 2);
    EXPECT_EQ(ok->unit, 9);
    EXPECT_EQ(Bytes(ok->pdu.begin(), ok->pdu.end()), (Bytes{0x83, 0x02}));
}

namespace {

// One letter per byte: Address, Transaction, Protocol, Length, Unit id, Function, Data, CRC.
std::string part_letters(const FrameLayout& l) {
    std::string out;
    // The letter is picked by the enumerator's numeric value, so the string must follow the order
    // of FramePart; a new enumerator in the middle would shift the letters after it.
    for (std::size_t i = 0; i < l.size; ++i) out += "ATPLUFDC"[static_cast<int>(l.part_of(i))];
    return out;
}

}  // namespace

TEST(FrameLayout, PartsByPlace) {
    struct Case {
        const char* what;
        std::size_t size;
        Framing framing;
        std::string parts;
        ByteRange pdu;
        bool header_complete;
    };
    // An RTU frame has a CRC part only from 4 bytes on. With 3 bytes the last one counts as data
    // and the PDU range is empty, {1, 1}, although a function byte is present. A cut MBAP header
    // puts the empty PDU range at the end of what is there, {3, 3} for 3 bytes.
    const Case cases[] = {
        {"RTU read request", 8, Framing::Rtu, "AFDDDDCC", {1, 6}, true},
        {"RTU exception reply", 5, Framing::Rtu, "AFDCC", {1, 3}, true},
        {"RTU frame of 4 bytes: a function code alone", 4, Framing::Rtu, "AFCC", {1, 2}, true},
        {"RTU frame too short for its CRC", 3, Framing::Rtu, "AFD", {1, 1}, true},
        {"RTU frame of 2 bytes", 2, Framing::Rtu, "AF", {1, 1}, true},
        {"RTU slave address alone", 1, Framing::Rtu, "A", {1, 1}, true},
        {"RTU frame of no bytes", 0, Framing::Rtu, "", {0, 0}, false},
        {"MBAP read request", 12, Framing::Mbap, "TTPPLLUFDDDD", {7, 12}, true},
        {"MBAP function code alone", 8, Framing::Mbap, "TTPPLLUF", {7, 8}, true},
        {"MBAP header alone", 7, Framing::Mbap, "TTPPLLU", {7, 7}, true},
        {"MBAP header cut short", 3, Framing::Mbap, "TTP", {3, 3}, false},
        {"MBAP frame of no bytes", 0, Framing::Mbap, "", {0, 0}, false},
    };
    for (const Case& c : cases) {
        const FrameLayout l = frame_layout(c.size, c.framing);
        EXPECT_EQ(part_letters(l), c.parts) << c.what;
        EXPECT_EQ(l.pdu, c.pdu) << c.what;
        EXPECT_EQ(l.header_complete(), c.header_complete) << c.what;
        // A position past the end is not an error: part_of falls back to Data.
        EXPECT_EQ(l.part_of(c.size + 5), FramePart::Data) << c.what;
    }
    // The ranges of the MBAP header's fields, and an RTU frame's.
    const FrameLayout mbap = frame_layout(12, Framing::Mbap);
    EXPECT_EQ(mbap.transaction, (ByteRange{0, 2}));
    EXPECT_EQ(mbap.protocol, (ByteRange{2, 4}));
    EXPECT_EQ(mbap.length, (ByteRange{4, 6}));
    EXPECT_EQ(mbap.unit_id, (ByteRange{6, 7}));
    // Fields that belong to the other framing are empty ranges, so code can test them without
    // knowing the framing.
    EXPECT_TRUE(mbap.address.empty());
    EXPECT_TRUE(mbap.crc.empty());
    const FrameLayout rtu = frame_layout(8, Framing::Rtu);
    EXPECT_EQ(rtu.address, (ByteRange{0, 1}));
    EXPECT_EQ(rtu.function, (ByteRange{1, 2}));
    EXPECT_EQ(rtu.data, (ByteRange{2, 6}));
    EXPECT_EQ(rtu.crc, (ByteRange{6, 8}));
    EXPECT_TRUE(rtu.unit_id.empty());
    // A field cut by the end of the frame is clipped to the bytes present: protocol would be {2,
    // 4} but only byte 2 exists.
    EXPECT_EQ(frame_layout(3, Framing::Mbap).protocol, (ByteRange{2, 3}));
}

TEST(FrameLayout, PduOfBuiltFrames) {
    const Bytes pdu{0x10, 0x00, 0x0A, 0x00, 0x01, 0x02, 0x12, 0x34};
    // Copies the viewed bytes while the temporary frame is still alive, which lasts until the end
    // of the calling statement. Keeping the view itself past that would leave it dangling.
    const auto as_bytes = [](ByteView s) { return Bytes(s.begin(), s.end()); };
    // RTU over a serial line and RTU over TCP carry the same frame.
    EXPECT_EQ(as_bytes(frame_pdu(build_rtu_frame(7, pdu), Framing::Rtu)), pdu);
    EXPECT_EQ(as_bytes(frame_pdu(build_tcp_frame(9, 7, pdu), Framing::Mbap)), pdu);
    EXPECT_TRUE(frame_pdu(Bytes{1, 3, 0}, Framing::Rtu).empty());
    // AA BB is not the CRC of 01 03, yet the PDU comes back: frame_pdu goes by position and does
    // not verify the checksum.
    EXPECT_EQ(as_bytes(frame_pdu(Bytes{1, 3, 0xAA, 0xBB}, Framing::Rtu)), Bytes{3});
    EXPECT_TRUE(frame_pdu(Bytes(7, 0), Framing::Mbap).empty());
    EXPECT_EQ(as_bytes(frame_pdu(Bytes{0, 1, 0, 0, 0, 2, 1, 3}, Framing::Mbap)), Bytes{3});
    EXPECT_TRUE(frame_pdu(Bytes{}, Framing::Rtu).empty());
}
