// Frames built by the core, read back by Wireshark's Modbus dissectors (tshark).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "korvel/core/frame.hpp"
#include "korvel/core/pdu.hpp"
#include "tshark_capture.hpp"

using namespace korvel::core;

namespace {

// Packets are sent to these two ports and the same constants go to tshark as dissector
// preferences, so a changed port moves both sides together. 502 is the registered Modbus TCP port;
// the RTU-over-UDP port just has to differ from what another dissector would claim.
constexpr std::uint16_t kMbapPort = 502;
constexpr std::uint16_t kRtuUdpPort = 5020;

using korvel::testing::tcp_packet;
using korvel::testing::TsharkDissection;
using korvel::testing::TsharkRow;
using korvel::testing::udp_packet;

// A field must be listed here before a test can look it up in a row. MBAP and RTU captures share
// the one list, so in each capture the other framing's columns have nothing to show.
const std::vector<std::string> kFields = {
    "mbtcp.trans_id",  "mbtcp.prot_id",      "mbtcp.len",        "mbtcp.unit_id",        "mbrtu.unit_id",
    "mbrtu.crc16",     "mbrtu.crc16.status", "modbus.func_code", "modbus.reference_num", "modbus.bit_cnt",
    "modbus.word_cnt", "modbus.byte_cnt",    "modbus.data",      "modbus.regval_uint16",
};

using Row = TsharkRow;

// CRC checking is switched on explicitly because the RTU tests read mbrtu.crc16.status, which
// carries a verdict only when Wireshark verifies the checksum.
TsharkDissection dissect_with_tshark(const std::vector<Bytes>& packets) {
    return korvel::testing::run_tshark_fields(
        packets,
        {"-o", "mbrtu.crc_verification:TRUE", "-o", fmt::format("mbrtu.udp.port:{}", kRtuUdpPort), "-o",
         fmt::format("mbtcp.tcp.port:{}", kMbapPort)},
        kFields);
}

// Wireshark shows the CRC field as its two wire bytes read high byte first (our CRC is sent low byte first).
std::string wireshark_crc(std::uint16_t crc) {
    // For example, crc 0x0A84 travels as 84 then 0A, so the expected text is "0x840a".
    return fmt::format("0x{:02x}{:02x}", crc & 0xFF, crc >> 8);
}

// Two lower-case digits per byte with no separator, so 05 FF becomes "05ff", the form in which
// tshark prints modbus.data.
std::string hex(ByteView bytes) {
    std::string s;
    for (auto b : bytes) s += fmt::format("{:02x}", b);
    return s;
}

// What Wireshark should report for a request: the quantity field it fills and the value data it shows.
struct Expected {
    // A member left empty is still compared: it says that Wireshark must show nothing in that
    // column for this request.
    std::string bit_count;
    std::string word_count;
    std::string data;
    std::string registers;
};

// Works from the function code and fills just the columns that code uses. Counts come from the
// request, while coil and single-write data are cut out of the encoded PDU, because Wireshark
// shows those as raw bytes.
Expected expected_fields(const Request& r) {
    Expected e;
    const std::string qty = std::to_string(request_quantity(r));
    switch (function_code(r)) {
        case 1:
        case 2:
            e.bit_count = qty;
            break;
        case 3:
        case 4:
            e.word_count = qty;
            break;
        case 5:
        case 6: {
            const Bytes pdu = encode_request_pdu(r);
            // The PDU is one function byte, two address bytes and two value bytes, so the value
            // starts at offset 3. WriteSingleCoil{172, true} gives "ff00" and
            // WriteSingleRegister{1, 3} gives "0003".
            e.data = hex(ByteView(pdu).subspan(3, 2));
            break;
        }
        case 15: {
            e.bit_count = qty;
            const Bytes pdu = encode_request_pdu(r);
            // Six bytes come before the coil data: function, address (2), quantity (2) and byte
            // count. Coils are packed lowest bit first, so the ten-coil sample gives "cd01".
            e.data = hex(ByteView(pdu).subspan(6));
            break;
        }
        case 16: {
            e.word_count = qty;
            // Register values are expected as decimal numbers joined by commas, so {10, 258}
            // becomes "10,258"; data stays empty for this function.
            for (auto w : std::get<WriteMultipleRegisters>(r).values) {
                if (!e.registers.empty()) e.registers += ",";
                e.registers += std::to_string(w);
            }
            break;
        }
    }
    return e;
}

// Mixes ordinary requests with the protocol's edges: address 65535, a read that ends exactly there
// (65411 + 125 = 65536), and the largest quantities, 2000 bits or 125 words read, 1968 coils or
// 123 registers written.
std::vector<Request> sample_requests() {
    std::vector<bool> many_coils(1968);
    // Every third coil on gives the repeating bytes 49 92 24, so a shifted or reordered byte
    // changes the text.
    for (std::size_t i = 0; i < many_coils.size(); ++i) many_coils[i] = (i % 3) == 0;
    std::vector<std::uint16_t> many_words(123);
    // The largest value is 122 * 517 = 63074, so the cast loses nothing.
    for (std::size_t i = 0; i < many_words.size(); ++i) many_words[i] = static_cast<std::uint16_t>(i * 517);
    return {
        ReadCoils{0, 1},
        ReadCoils{19, 37},
        ReadCoils{65535, 1},
        ReadDiscreteInputs{196, 22},
        ReadDiscreteInputs{1000, 2000},
        ReadHoldingRegisters{107, 3},
        ReadHoldingRegisters{65411, 125},
        ReadHoldingRegisters{0, 1},
        ReadInputRegisters{8, 1},
        ReadInputRegisters{300, 125},
        WriteSingleCoil{172, true},
        WriteSingleCoil{0, false},
        WriteSingleCoil{65535, true},
        WriteSingleRegister{1, 3},
        WriteSingleRegister{65535, 0xFFFF},
        WriteMultipleCoils{19, {true, false, true, true, false, false, true, true, true, false}},
        WriteMultipleCoils{65000, {true}},
        WriteMultipleCoils{0, many_coils},
        WriteMultipleRegisters{1, {10, 258}},
        WriteMultipleRegisters{65535, {7}},
        WriteMultipleRegisters{0, many_words},
    };
}

// Shared by both framings, since the PDU columns don't depend on how the frame was carried. EXPECT
// rather than ASSERT lets one bad request report all its wrong columns.
void expect_request_fields(const Row& row, const Request& r, const std::string& what) {
    const Expected e = expected_fields(r);
    EXPECT_EQ(row.at("modbus.func_code"), std::to_string(function_code(r))) << what;
    EXPECT_EQ(row.at("modbus.reference_num"), std::to_string(request_address(r))) << what;
    EXPECT_EQ(row.at("modbus.bit_cnt"), e.bit_count) << what;
    EXPECT_EQ(row.at("modbus.word_cnt"), e.word_count) << what;
    EXPECT_EQ(row.at("modbus.data"), e.data) << what;
    EXPECT_EQ(row.at("modbus.regval_uint16"), e.registers) << what;
}

}  // namespace

TEST(TsharkPeer, MbapRequestsReadBack) {
    const auto requests = sample_requests();
    std::vector<Bytes> packets;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Bytes pdu = encode_request_pdu(requests[i]);
        // Ids start at 256 so that swapped bytes would show: 0x0100 read the wrong way round is 1.
        const auto tid = static_cast<std::uint16_t>(0x0100 + i);
        // One connection per request, so no frame depends on reassembly across packets.
        packets.push_back(
            tcp_packet(static_cast<std::uint16_t>(40000 + i), kMbapPort, build_tcp_frame(tid, 17, pdu)));
    }
    const TsharkDissection d = dissect_with_tshark(packets);
    // Both asserts must come before the loop, which indexes rows by request number and relies on
    // one row per packet in sending order.
    ASSERT_TRUE(d.problem.empty()) << d.problem;
    ASSERT_EQ(d.rows.size(), requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Row& row = d.rows[i];
        const std::string what = format_request_summary(requests[i]);
        EXPECT_EQ(row.at("mbtcp.trans_id"), std::to_string(0x0100 + i)) << what;
        EXPECT_EQ(row.at("mbtcp.prot_id"), "0") << what;
        // The MBAP length counts the unit id as well as the PDU, so a five-byte read request
        // reports 6.
        EXPECT_EQ(row.at("mbtcp.len"), std::to_string(encode_request_pdu(requests[i]).size() + 1)) << what;
        EXPECT_EQ(row.at("mbtcp.unit_id"), "17") << what;
        expect_request_fields(row, requests[i], what);
    }
}

TEST(TsharkPeer, RtuRequestsReadBackWithGoodCrc) {
    const auto requests = sample_requests();
    std::vector<Bytes> packets;
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // Unit ids run from 1 to 21 here, one per sample, so a row out of order is noticed.
        frames.push_back(request_to_rtu_frame(static_cast<std::uint8_t>(1 + i), requests[i]));
        packets.push_back(udp_packet(40001, kRtuUdpPort, frames.back()));
    }
    const TsharkDissection d = dissect_with_tshark(packets);
    ASSERT_TRUE(d.problem.empty()) << d.problem;
    ASSERT_EQ(d.rows.size(), requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Row& row = d.rows[i];
        const std::string what = format_request_summary(requests[i]);
        const Bytes& f = frames[i];
        // The last two bytes are the CRC itself and stay out of the sum.
        const std::uint16_t crc = crc16(ByteView(f).first(f.size() - 2));
        EXPECT_EQ(row.at("mbrtu.unit_id"), std::to_string(1 + i)) << what;
        EXPECT_EQ(row.at("mbrtu.crc16"), wireshark_crc(crc)) << what;
        EXPECT_EQ(row.at("mbrtu.crc16.status"), "1") << what << " (1 = good)";
        expect_request_fields(row, requests[i], what);
    }
}

TEST(TsharkPeer, RtuCrcVerdictsAgree) {
    // Damaged frames: both sides must call the CRC bad, and a good frame good.
    const Bytes good = request_to_rtu_frame(1, ReadHoldingRegisters{0, 1});
    Bytes swapped = good;
    // The read frame is eight bytes long, so 6 and 7 are its CRC; exchanging them simulates a
    // sender with the wrong CRC byte order.
    std::swap(swapped[6], swapped[7]);
    Bytes flipped = request_to_rtu_frame(9, WriteSingleRegister{4, 0x1234});
    // Damages the received CRC and leaves the contents intact.
    flipped.back() ^= 0x01;
    Bytes payload = request_to_rtu_frame(3, WriteMultipleRegisters{10, {1, 2, 3}});
    // Register data starts at index 7, so this turns the second value from 0x0002 into 0x8002
    // while the CRC stays as it was.
    payload[9] ^= 0x80;
    const std::vector<Bytes> frames = {good, swapped, flipped, payload};

    std::vector<Bytes> packets;
    for (const auto& f : frames) packets.push_back(udp_packet(40001, kRtuUdpPort, f));
    const TsharkDissection d = dissect_with_tshark(packets);
    ASSERT_TRUE(d.problem.empty()) << d.problem;
    ASSERT_EQ(d.rows.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto split_result = split_rtu_frame(frames[i]);
        const bool ours_good = split_result.ok();
        const bool theirs_good = d.rows[i].at("mbrtu.crc16.status") == "1";
        EXPECT_EQ(ours_good, theirs_good) << "frame " << i << ": " << hex(frames[i]);
        // Agreement alone would also pass if both sides were wrong together, so the verdict is
        // pinned as well: frame 0 is good, the others are bad.
        EXPECT_EQ(ours_good, i == 0);
        if (!ours_good) {
            // std::get throws if the error is of another type, so a damaged frame has to be
            // refused for its CRC and not for some other reason.
            const auto& mismatch = std::get<frame_error::CrcMismatch>(split_result.error());
            EXPECT_EQ(d.rows[i].at("mbrtu.crc16"), wireshark_crc(mismatch.received)) << i;
        }
    }
}
