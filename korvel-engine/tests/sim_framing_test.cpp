// The simulator's framing: how the RTU slave cuts the stream into requests and checks them, and the MBAP
// header check of the TCP server.
#include <gtest/gtest.h>

#include <vector>

#include "korvel/core/frame.hpp"
#include "sim/rtu_framing.hpp"
#include "sim/tcp_framing.hpp"

namespace korvel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using rtu_slave_step::Serve;
using rtu_slave_step::WaitForBytes;
using rtu_slave_step::WaitForGapOrBytes;

// The first byte is the unit and the rest the PDU, so `b` must not be empty. The builder adds the
// two CRC bytes: six bytes in, an 8-byte frame out.
Bytes rtu(Bytes b) {
    return core::build_rtu_frame(b[0], core::ByteView(b).subspan(1));
}

// Takes `a` by value, so a frame shared by several table rows stays unchanged when another is
// appended to it.
Bytes cat(Bytes a, const Bytes& b) {
    for (std::uint8_t x : b) a.push_back(x);
    return a;
}

TEST(SimRtuFraming, RequestLength) {
    struct Case {
        Bytes buf;
        std::optional<std::size_t> want;
    };
    // Functions 1, 3 and 6 have a fixed size: unit, function, four data bytes and two CRC bytes
    // make 8. Functions 15 and 16 carry a byte count at index 6, so the length is 9 plus that
    // count (4 gives 13, 255 gives 264) and stays unknown until the seventh byte is there. An
    // unlisted function such as 0x2B also gives no length.
    const Case cases[] = {
        {{}, std::nullopt},
        {{1}, std::nullopt},
        {{1, 1}, 8},
        {{1, 3}, 8},
        {{1, 6}, 8},
        {{1, 0}, std::nullopt},
        {{1, 7}, std::nullopt},
        {{1, 0x2B}, std::nullopt},
        {{1, 0x83}, std::nullopt},
        {{1, 15, 0, 0, 0, 10}, std::nullopt},
        {{1, 15, 0, 0, 0, 10, 2}, 11},
        {{1, 16, 0, 0, 0, 2, 4}, 13},
        {{1, 16, 0, 0, 0, 2, 255}, 264},
    };
    for (const auto& c : cases) EXPECT_EQ(rtu_request_length(c.buf), c.want) << ::testing::PrintToString(c.buf);
}

TEST(SimRtuFraming, NextStep) {
    const Bytes fc03 = rtu({1, 3, 0, 0, 0, 2});
    const Bytes fc16 = rtu({1, 16, 0, 0, 0, 2, 4, 0, 1, 0, 2});
    const Bytes fc2b = rtu({1, 0x2B, 0x0E, 1, 0});
    struct Case {
        const char* name;
        Bytes buf;
        bool gap_passed;
        RtuSlaveStep want;
    };
    // The gap decides only where the bytes do not give a length: then everything held is served,
    // even a single byte. With a known length the step covers that one request, so 8 of the 10
    // bytes in the last row.
    const Case cases[] = {
        {"nothing held", {}, false, WaitForBytes{}},
        {"nothing held after the gap", {}, true, WaitForBytes{}},
        {"one byte", {1}, false, WaitForGapOrBytes{}},
        {"one byte after the gap", {1}, true, Serve{1}},
        {"FC03 complete", fc03, false, Serve{8}},
        {"two requests back to back", cat(fc03, fc03), false, Serve{8}},
        {"FC03 partial", Bytes(fc03.begin(), fc03.begin() + 5), false, WaitForGapOrBytes{}},
        {"FC16 complete", fc16, false, Serve{13}},
        {"FC16 partial", Bytes(fc16.begin(), fc16.begin() + 6), false, WaitForGapOrBytes{}},
        {"unknown length waits for the gap", fc2b, false, WaitForGapOrBytes{}},
        {"unknown length after the gap", fc2b, true, Serve{7}},
        {"known length wins over the gap", cat(fc03, {1, 2}), true, Serve{8}},
    };
    for (const auto& c : cases) EXPECT_EQ(next_rtu_slave_step(c.buf, c.gap_passed), c.want) << c.name;
}

TEST(SimRtuFraming, InputPastTheCapacityDropsWhatWasHeld) {
    Bytes buf(500, 0x11);
    append_rtu_input(buf, Bytes(12, 0x22));
    // 500 + 12 fills the buffer exactly, which is still allowed. The next byte does not fit, so
    // all 512 held bytes go and only the new one stays.
    EXPECT_EQ(buf.size(), rtu_receive_capacity);
    append_rtu_input(buf, Bytes{0x33});
    EXPECT_EQ(buf, Bytes{0x33});
}

TEST(SimRtuFraming, RequestChecks) {
    EXPECT_TRUE(std::holds_alternative<rtu_request_check::Empty>(check_rtu_request({})));
    // Three bytes are still too short, because unit, function and two CRC bytes need four.
    for (const Bytes& b : {Bytes{1}, Bytes{1, 3}, Bytes{1, 3, 0}}) {
        EXPECT_TRUE(std::holds_alternative<rtu_request_check::TooShort>(check_rtu_request(b))) << b.size();
    }
    Bytes bad = rtu({1, 3, 0, 0, 0, 2});
    // The CRC travels low byte first, so index 6 holds its low half.
    const auto computed = static_cast<std::uint16_t>(bad[6] | bad[7] << 8);
    // Flipping a bit of the CRC rather than of the data leaves the computed value as it was and
    // changes the received one by exactly that bit.
    bad[6] ^= 1;
    const auto mismatch = std::get<rtu_request_check::CrcMismatch>(check_rtu_request(bad));
    EXPECT_EQ(mismatch.computed, computed);
    EXPECT_EQ(mismatch.received, static_cast<std::uint16_t>(computed ^ 1));
    const Bytes good = rtu({7, 3, 0, 0, 0, 2});
    const auto g = std::get<rtu_request_check::Good>(check_rtu_request(good));
    EXPECT_EQ(g.unit, 7);
    EXPECT_EQ(Bytes(g.pdu.begin(), g.pdu.end()), (Bytes{3, 0, 0, 0, 2}));
    // The smallest frame with a good CRC: unit and one PDU byte.
    const Bytes tiny = rtu({1, 0x11});
    EXPECT_EQ(std::get<rtu_request_check::Good>(check_rtu_request(tiny)).pdu.size(), 1u);
}

TEST(SimTcpFraming, HeaderChecks) {
    struct Case {
        std::array<std::uint8_t, mbap_header_size> header;
        std::optional<MbapRequestHeader> want;
    };
    // The length field counts the unit byte plus the PDU, so 2 to 254 is accepted. Both protocol
    // bytes must be zero, and both length bytes count: {1, 6} means 262, not 6.
    const Case cases[] = {
        {{0x12, 0x34, 0, 0, 0, 6, 1}, MbapRequestHeader{0x1234, 6, 1}},
        {{0, 1, 0, 0, 0, 2, 255}, MbapRequestHeader{1, 2, 255}},
        {{0, 1, 0, 0, 0, 254, 1}, MbapRequestHeader{1, 254, 1}},
        {{0, 1, 0, 1, 0, 6, 1}, std::nullopt},
        {{0, 1, 0x80, 0, 0, 6, 1}, std::nullopt},
        {{0, 1, 0, 0, 0, 0, 1}, std::nullopt},
        {{0, 1, 0, 0, 0, 1, 1}, std::nullopt},
        {{0, 1, 0, 0, 0, 255, 1}, std::nullopt},
        {{0, 1, 0, 0, 1, 6, 1}, std::nullopt},
        {{0, 1, 0, 0, 0xFF, 0xFF, 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_mbap_request_header(c.header), c.want) << ::testing::PrintToString(c.header);
    }
    EXPECT_EQ(MbapRequestHeader({1, 2, 1}).pdu_length(), 1u);
    EXPECT_EQ(MbapRequestHeader({1, 254, 1}).pdu_length(), 253u);
    // The longest request, 7 header bytes plus a 253-byte PDU, has to fit the receive buffer
    // whole.
    EXPECT_LE(mbap_header_size + 253, mbap_request_capacity);
}

TEST(SimTcpFraming, SplitsWhatWasRead) {
    using Kind = MbapSplit::Kind;
    const Bytes fc03 = core::build_tcp_frame(0x0102, 1, Bytes{3, 0, 3, 0, 7});  // 12 bytes
    struct Case {
        Bytes held;
        MbapSplit want;
    };
    // A default split means more bytes are needed, even when a valid header is already complete.
    // For a request the last number is the size of the whole frame, 6 plus the length field: 6
    // gives 12, 254 gives 260.
    const Case cases[] = {
        {{}, {}},
        {Bytes(fc03.begin(), fc03.begin() + 6), {}},
        {Bytes(fc03.begin(), fc03.begin() + 7), {}},
        {Bytes(fc03.begin(), fc03.end() - 1), {}},
        {fc03, {Kind::Request, MbapRequestHeader{0x0102, 6, 1}, 12}},
        // A second request, whole or in part, after the first: the first is taken alone.
        {cat(fc03, fc03), {Kind::Request, MbapRequestHeader{0x0102, 6, 1}, 12}},
        {cat(fc03, {0, 9}), {Kind::Request, MbapRequestHeader{0x0102, 6, 1}, 12}},
        // The longest request there may be, and a header that ends the connection before its PDU came.
        {cat({0, 1, 0, 0, 0, 254, 1}, Bytes(253, 0)), {Kind::Request, MbapRequestHeader{1, 254, 1}, 260}},
        {{0, 1, 0, 0, 0, 255, 1}, {Kind::Bad, {}, 0}},
        {{0, 1, 0, 1, 0, 6, 1, 3}, {Kind::Bad, {}, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(next_mbap_request(c.held), c.want) << ::testing::PrintToString(c.held);
    }
}

}  // namespace
}  // namespace korvel::sim
