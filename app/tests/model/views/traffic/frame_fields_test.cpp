/*
 * Checks how a raw Modbus frame is split into lines, one per field, with the field's bytes in hex,
 * its name, a readable value and how it is to be shown. The main table lists only the lines of the
 * PDU; two builders wrap them in the RTU or MBAP lines, so one table covers both framings. The
 * optional request passed along decides whether a frame is read as a request or a reply, and gives
 * read replies their start address. Further tests cover damaged and cut frames, map lookups,
 * suspect values and address notations.
 */
#include "model/views/traffic/frame_fields.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "korvel/core/frame.hpp"
#include "model/views/traffic/frame_summary.hpp"

namespace korvel::app {
namespace {

using core::AddressNotation;
using core::DataType;
using core::DataTypeKind;
using core::RegisterKind;
using Bytes = std::vector<std::uint8_t>;
using FfRows = std::vector<FieldRow>;

constexpr Tone kFfNum = Tone::Number;
constexpr Tone kFfPlain = Tone::Muted;
constexpr Tone kFfBad = Tone::Danger;

// A line without a check; most lines have plain hex.
FieldRow ff_row(std::string hex, std::string name, std::string value, Tone kind = kFfNum,
                FieldHexClass hex_class = FieldHexClass::Plain) {
    return FieldRow{std::move(hex), std::move(name), {}, std::move(value), FieldCheck::None, kind, hex_class};
}
// For the words of a register. The address has a column of its own, and a register that spans two
// words is still one line, with both words in its hex.
FieldRow ff_reg(std::string hex, std::string name, std::string address, std::string value,
                Tone kind = kFfNum) {
    return FieldRow{std::move(hex),      std::move(name),  std::move(address),
                    std::move(value),    FieldCheck::None, kind,
                    FieldHexClass::Plain};
}
FieldRow ff_function(std::string hex, std::string value, Tone kind = kFfNum) {
    return ff_row(std::move(hex), "function", std::move(value), kind, FieldHexClass::Function);
}
// The same line name covers two things: a field that is missing altogether has no hex and says
// "frame ends early", while bytes too few for their field, or left over after an exception code,
// are shown with their count.
FieldRow ff_truncated(std::string hex, std::string value) {
    return ff_row(std::move(hex), "truncated", std::move(value), kFfBad);
}

std::string ff_dump(const FfRows& rows) {
    std::string s;
    for (const auto& r : rows)
        s += fmt::format("  [{}] {} | {} | {} | check {} kind {} class {}\n", r.hex, r.name, r.address,
                         r.value, int(r.check), int(r.value_tone), int(r.hex_class));
    return s;
}

// Without a request the frame is decoded as a request itself; with one it is a reply. Exception
// replies are the exception to this: the high bit of the function code marks them, with or without
// a request.
FfRows ff_decode(const Bytes& frame, bool mbap, const std::optional<core::Request>& request = std::nullopt,
                 const core::Map* map = nullptr, AddressNotation notation = AddressNotation::Protocol) {
    return decode_frame_fields(frame, mbap, request, map, notation);
}

// The PDU lines of every function code, requests and replies, complete and damaged. Each case runs in
// both framings: the header lines and the CRC line around them are checked once, in the test below.
struct FfPduCase {
    const char* name;
    Bytes pdu;
    // Set for replies. A read reply carries no address, so the first address of its registers or
    // bits has to come from here.
    std::optional<core::Request> request;
    FfRows want;
};

// Bit lines cover eight addresses per byte, even past the quantity asked for: the FC02 reply
// answers 22 bits from 196, and its third byte still reads 212..219. The bits are printed highest
// first while the addresses count from the lowest, so 00000101 from address 19 means that 19 and
// 21 are on and 20 is off.
std::vector<FfPduCase> ff_pdu_cases() {
    const std::string dot = "\xC2\xB7";
    // The code is printed in hex, so 16 appears as 10 and 23 as 17, just as in the frame's bytes.
    const auto fn = [&](std::string hex, int code, const char* long_name) {
        return ff_function(std::move(hex), fmt::format("{:02X} {} {}", code, dot, long_name));
    };
    // The bytes 10 00 01 00 02 appear twice: with a request they are a complete FC16 reply,
    // without one a request that lacks its byte count. A field cut in the middle gives two lines,
    // its leftover bytes and an early end; a field missing whole gives one. So 03 00 yields three:
    // two for the start address, one for the quantity. An odd byte count loses its half register
    // without a line: 3 bytes make 1 register. An exception names the function less 0x80, in hex,
    // so 0x90 is FC10.
    return {
        {"FC01 request",
         {0x01, 0x00, 0x13, 0x00, 0x25},
         std::nullopt,
         {fn("01", 1, "Read coils"), ff_row("00 13", "start address", "19"),
          ff_row("00 25", "quantity", "37 bits")}},
        {"FC01 reply",
         {0x01, 0x01, 0x05},
         core::ReadCoils{19, 3},
         {fn("01", 1, "Read coils"), ff_row("01", "byte count", "1"),
          ff_row("05", "bits", "19..26: 00000101 (LSB first)")}},
        {"FC02 request",
         {0x02, 0x00, 0xC4, 0x00, 0x16},
         std::nullopt,
         {fn("02", 2, "Read discrete inputs"), ff_row("00 C4", "start address", "196"),
          ff_row("00 16", "quantity", "22 bits")}},
        {"FC02 reply",
         {0x02, 0x03, 0xAC, 0xDB, 0x35},
         core::ReadDiscreteInputs{196, 22},
         {fn("02", 2, "Read discrete inputs"), ff_row("03", "byte count", "3"),
          ff_row("AC", "bits", "196..203: 10101100 (LSB first)"),
          ff_row("DB", "bits", "204..211: 11011011 (LSB first)"),
          ff_row("35", "bits", "212..219: 00110101 (LSB first)")}},
        {"FC03 request",
         {0x03, 0x00, 0x6B, 0x00, 0x03},
         std::nullopt,
         {fn("03", 3, "Read holding registers"), ff_row("00 6B", "start address", "107"),
          ff_row("00 03", "quantity", "3 registers")}},
        {"FC03 reply without a map",
         {0x03, 0x04, 0x02, 0x2B, 0xFF, 0xFF},
         core::ReadHoldingRegisters{107, 2},
         {fn("03", 3, "Read holding registers"), ff_row("04", "byte count", "4 = 2 registers"),
          ff_reg("02 2B", "not in map", "107", "555  0x022B", kFfPlain),
          ff_reg("FF FF", "not in map", "108", "65535  0xFFFF", kFfPlain)}},
        {"FC03 reply with an odd byte count drops the half register",
         {0x03, 0x03, 0x00, 0x0A, 0x01},
         core::ReadHoldingRegisters{0, 1},
         {fn("03", 3, "Read holding registers"), ff_row("03", "byte count", "3 = 1 registers"),
          ff_reg("00 0A", "not in map", "0", "10  0x000A", kFfPlain)}},
        {"FC03 reply shorter than its byte count ends early at the frame's end",
         {0x03, 0x04, 0x00, 0x0A},
         core::ReadHoldingRegisters{5, 2},
         {fn("03", 3, "Read holding registers"), ff_row("04", "byte count", "4 = 2 registers"),
          ff_reg("00 0A", "not in map", "5", "10  0x000A", kFfPlain), ff_truncated("", "frame ends early")}},
        {"FC03 request cut inside its start address",
         {0x03, 0x00},
         std::nullopt,
         {fn("03", 3, "Read holding registers"), ff_truncated("00", "1 unexpected bytes"),
          ff_truncated("", "frame ends early"), ff_truncated("", "frame ends early")}},
        {"FC04 request",
         {0x04, 0x00, 0x08, 0x00, 0x01},
         std::nullopt,
         {fn("04", 4, "Read input registers"), ff_row("00 08", "start address", "8"),
          ff_row("00 01", "quantity", "1 registers")}},
        {"FC04 reply",
         {0x04, 0x02, 0x80, 0x00},
         core::ReadInputRegisters{8, 1},
         {fn("04", 4, "Read input registers"), ff_row("02", "byte count", "2 = 1 registers"),
          ff_reg("80 00", "not in map", "8", "32768  0x8000", kFfPlain)}},
        {"FC05 request",
         {0x05, 0x00, 0xAC, 0xFF, 0x00},
         std::nullopt,
         {fn("05", 5, "Write single coil"), ff_row("00 AC", "coil address", "172"),
          ff_row("FF 00", "value", "FF00 (ON)")}},
        {"FC05 reply echoes the request",
         {0x05, 0x00, 0xAC, 0x00, 0x00},
         core::WriteSingleCoil{172, false},
         {fn("05", 5, "Write single coil"), ff_row("00 AC", "coil address", "172"),
          ff_row("00 00", "value", "0000 (OFF)")}},
        {"FC05 request with a bad coil value",
         {0x05, 0x00, 0x01, 0x12, 0x34},
         std::nullopt,
         {fn("05", 5, "Write single coil"), ff_row("00 01", "coil address", "1"),
          ff_row("12 34", "value", "1234 (invalid)")}},
        {"FC06 request",
         {0x06, 0x00, 0x01, 0x00, 0x03},
         std::nullopt,
         {fn("06", 6, "Write single register"), ff_row("00 01", "register address", "1"),
          ff_row("00 03", "value", "3 (0x0003)")}},
        {"FC06 request with a stray byte",
         {0x06, 0x00, 0x01, 0x00, 0x03, 0xEE},
         std::nullopt,
         {fn("06", 6, "Write single register"), ff_row("00 01", "register address", "1"),
          ff_row("00 03", "value", "3 (0x0003)"), ff_row("EE", "extra", "1 unexpected bytes", kFfBad)}},
        {"FC15 request",
         {0x0F, 0x00, 0x13, 0x00, 0x0A, 0x02, 0xCD, 0x01},
         std::nullopt,
         {fn("0F", 15, "Write multiple coils"), ff_row("00 13", "start address", "19"),
          ff_row("00 0A", "quantity", "10 bits"), ff_row("02", "byte count", "2"),
          ff_row("CD", "coils", "19..26: 11001101 (LSB first)"),
          ff_row("01", "coils", "27..34: 00000001 (LSB first)")}},
        {"FC15 reply",
         {0x0F, 0x00, 0x13, 0x00, 0x0A},
         core::WriteMultipleCoils{19, std::vector<bool>(10)},
         {fn("0F", 15, "Write multiple coils"), ff_row("00 13", "start address", "19"),
          ff_row("00 0A", "quantity", "10 bits")}},
        {"FC16 request numbers its words from its own start address",
         {0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02},
         std::nullopt,
         {fn("10", 16, "Write multiple registers"), ff_row("00 01", "start address", "1"),
          ff_row("00 02", "quantity", "2 registers"), ff_row("04", "byte count", "4 = 2 registers"),
          ff_reg("00 0A", "not in map", "1", "10  0x000A", kFfPlain),
          ff_reg("01 02", "not in map", "2", "258  0x0102", kFfPlain)}},
        {"FC16 reply",
         {0x10, 0x00, 0x01, 0x00, 0x02},
         core::WriteMultipleRegisters{1, {10, 258}},
         {fn("10", 16, "Write multiple registers"), ff_row("00 01", "start address", "1"),
          ff_row("00 02", "quantity", "2 registers")}},
        {"FC16 request missing its byte count",
         {0x10, 0x00, 0x01, 0x00, 0x02},
         std::nullopt,
         {fn("10", 16, "Write multiple registers"), ff_row("00 01", "start address", "1"),
          ff_row("00 02", "quantity", "2 registers"), ff_truncated("", "frame ends early")}},
        {"FC23 is named and its data counted",
         {0x17, 0x00, 0x01, 0x00, 0x02},
         std::nullopt,
         {fn("17", 23, "Read/write multiple registers"), ff_row("00 01 00 02", "data", "4 bytes")}},
        {"an unknown function",
         {0x41, 0x99},
         std::nullopt,
         {fn("41", 0x41, "Unknown function"), ff_row("99", "data", "1 bytes")}},
        {"exception reply",
         {0x83, 0x02},
         core::ReadHoldingRegisters{0, 1},
         {ff_function("83", "83 " + dot + " exception reply to FC03", kFfBad),
          ff_row("02", "exception code", "02 " + dot + " Illegal data address", kFfBad)}},
        {"exception with a code outside the table",
         {0x90, 0x0C},
         core::WriteMultipleRegisters{0, {1}},
         {ff_function("90", "90 " + dot + " exception reply to FC10", kFfBad),
          ff_row("0C", "exception code", "0C " + dot + " Non-standard exception", kFfBad)}},
        {"exception reply without its code",
         {0x81},
         std::nullopt,
         {ff_function("81", "81 " + dot + " exception reply to FC01", kFfBad),
          ff_truncated("", "frame ends early")}},
        {"exception reply with stray bytes",
         {0x84, 0x04, 0x00, 0x00},
         std::nullopt,
         {ff_function("84", "84 " + dot + " exception reply to FC04", kFfBad),
          ff_row("04", "exception code", "04 " + dot + " Server device failure", kFfBad),
          ff_truncated("00 00", "2 unexpected bytes")}},
    };
}

// The frame has to hold at least its two CRC bytes, or the size minus 2 would wrap around. The
// unit must not be 0, since the decoder adds "broadcast" to that address.
FfRows ff_rtu_frame_rows(std::uint8_t unit, const Bytes& frame, FfRows pdu_rows) {
    FfRows rows{ff_row(fmt::format("{:02X}", unit), "slave address", fmt::format("{}", unit), kFfNum,
                       FieldHexClass::SlaveAddress)};
    rows.insert(rows.end(), pdu_rows.begin(), pdu_rows.end());
    const std::uint16_t crc = core::crc16(std::span(frame).first(frame.size() - 2));
    // The CRC travels low byte first but is shown as a number: a CRC of 0x7185 has the hex "85 71"
    // and the value "0x7185".
    rows.push_back(FieldRow{fmt::format("{:02X} {:02X}", crc & 0xFF, crc >> 8),
                            "CRC",
                            {},
                            fmt::format("0x{:04X}", crc),
                            FieldCheck::Passed,
                            Tone::Success,
                            FieldHexClass::Crc});
    return rows;
}

// The length counts the unit id as well as the PDU, so a PDU of five bytes gives "00 06" and "6
// bytes follow". The high byte is fixed at 00, which holds for a PDU of up to 254 bytes, and the
// unit must not be 0, which would read "0 (broadcast)".
FfRows ff_mbap_frame_rows(std::uint16_t tid, std::uint8_t unit, std::size_t pdu_size, bool reply,
                          FfRows pdu_rows) {
    const auto mb = [](std::string hex, std::string name, std::string value) {
        return ff_row(std::move(hex), std::move(name), std::move(value), kFfNum, FieldHexClass::MbapHeader);
    };
    FfRows rows{
        mb(fmt::format("{:02X} {:02X}", tid >> 8, tid & 0xFF), "transaction id",
           fmt::format("{}  matches {}", tid, reply ? "the request" : "the reply")),
        mb("00 00", "protocol", "0 (Modbus)"),
        mb(fmt::format("00 {:02X}", pdu_size + 1), "length", fmt::format("{} bytes follow", pdu_size + 1)),
        mb(fmt::format("{:02X}", unit), "unit id", fmt::format("{} (0x{:02X})", unit, unit))};
    rows.insert(rows.end(), pdu_rows.begin(), pdu_rows.end());
    return rows;
}

TEST(DecodeFrameFields, EveryFunctionInBothFramings) {
    for (const FfPduCase& c : ff_pdu_cases()) {
        // The decoder has to set the last two bytes apart as the CRC before it reads the PDU, or a
        // cut PDU would take them for its missing fields.
        const Bytes rtu = core::build_rtu_frame(17, c.pdu);
        const FfRows rtu_rows = ff_decode(rtu, false, c.request);
        EXPECT_EQ(rtu_rows, ff_rtu_frame_rows(17, rtu, c.want)) << "RTU " << c.name << "\n"
                                                                << ff_dump(rtu_rows);

        // The two bytes of 0x0102 differ, so a mix-up of their order would show: the line must
        // read "01 02" and 258.
        const Bytes tcp = core::build_tcp_frame(0x0102, 17, c.pdu);
        const FfRows tcp_rows = ff_decode(tcp, true, c.request);
        EXPECT_EQ(tcp_rows, ff_mbap_frame_rows(0x0102, 17, c.pdu.size(), c.request.has_value(), c.want))
            << "MBAP " << c.name << "\n"
            << ff_dump(tcp_rows);
    }
}

// Frames too short for their header, broken headers and a damaged CRC.
TEST(DecodeFrameFields, HeadersOfShortAndDamagedFrames) {
    const auto slave = [](std::string hex, std::string value) {
        return ff_row(std::move(hex), "slave address", std::move(value), kFfNum, FieldHexClass::SlaveAddress);
    };
    const auto mb = [](std::string hex, std::string name, std::string value) {
        return ff_row(std::move(hex), std::move(name), std::move(value), kFfNum, FieldHexClass::MbapHeader);
    };
    Bytes swapped = core::build_rtu_frame(1, Bytes{0x03, 0x00, 0x00, 0x00, 0x01});
    // Taken before the swap and over the bytes in front of the CRC, so it stays the right value to
    // compare with. It is 0x0A84, sent as 84 0A; after the swap the frame ends in 0A 84 and the
    // received value reads 0x840A.
    const std::uint16_t crc = core::crc16(std::span(swapped).first(swapped.size() - 2));
    std::swap(swapped[swapped.size() - 2], swapped[swapped.size() - 1]);
    const std::string dot = "\xC2\xB7";
    struct Case {
        const char* name;
        Bytes frame;
        bool mbap;
        FfRows want;
    };
    // The two-byte RTU frame 01 03 shows its address but not its function, and the MBAP frame of
    // three bytes gets one line for what it has. In the last case the length says 6, but 11 bytes
    // less the 6 up to the end of the length field leave 5, so the line names both numbers.
    // Neither that nor the foreign protocol id stops the decoding: the PDU 03 00 00 00 still gives
    // a start address, one leftover byte and an early end.
    const std::vector<Case> cases = {
        {"empty RTU frame", {}, false, {ff_truncated("", "frame ends early")}},
        {"RTU broadcast address alone",
         {0x00},
         false,
         {slave("00", "0 broadcast"), ff_truncated("", "frame ends early")}},
        {"RTU frame of two bytes has no CRC line",
         {0x01, 0x03},
         false,
         {slave("01", "1"), ff_truncated("", "frame ends early")}},
        {"RTU frame with its CRC bytes swapped",
         swapped,
         false,
         {slave("01", "1"), ff_function("03", "03 " + dot + " Read holding registers"),
          ff_row("00 00", "start address", "0"), ff_row("00 01", "quantity", "1 registers"),
          FieldRow{fmt::format("{:02X} {:02X}", crc >> 8, crc & 0xFF),
                   "CRC",
                   {},
                   fmt::format("received 0x{:04X} \xE2\x89\xA0 computed 0x{:04X}",
                               std::uint16_t((crc >> 8) | ((crc & 0xFF) << 8)), crc),
                   FieldCheck::Failed,
                   kFfBad,
                   FieldHexClass::Crc}}},
        {"empty MBAP frame", {}, true, {ff_truncated("", "frame ends early")}},
        {"MBAP frame of three bytes",
         {0x00, 0x01, 0x00},
         true,
         {ff_truncated("00 01 00", "3 unexpected bytes")}},
        {"MBAP header alone",
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00},
         true,
         {mb("00 01", "transaction id", "1  matches the reply"), mb("00 00", "protocol", "0 (Modbus)"),
          mb("00 01", "length", "1 bytes follow"), mb("00", "unit id", "0 (broadcast)"),
          ff_truncated("", "frame ends early")}},
        {"MBAP length that does not match, another protocol",
         {0xFF, 0xFF, 0x00, 0x02, 0x00, 0x06, 0xF7, 0x03, 0x00, 0x00, 0x00},
         true,
         {mb("FF FF", "transaction id", "65535  matches the reply"),
          mb("00 02", "protocol", "2 (not Modbus)"),
          mb("00 06", "length", "6 (but 5 bytes follow) bytes follow"), mb("F7", "unit id", "247 (0xF7)"),
          ff_function("03", "03 " + dot + " Read holding registers"), ff_row("00 00", "start address", "0"),
          ff_truncated("00", "1 unexpected bytes"), ff_truncated("", "frame ends early")}},
    };
    for (const Case& c : cases) {
        const FfRows rows = ff_decode(c.frame, c.mbap, std::nullopt);
        EXPECT_EQ(rows, c.want) << c.name << "\n" << ff_dump(rows);
    }
    // With the request given, the frame is a reply whose transaction id matches the request's.
    const FfRows reply = ff_decode(core::build_tcp_frame(9, 1, Bytes{0x06, 0x00, 0x01, 0x00, 0x03}), true,
                                   core::WriteSingleRegister{1, 3});
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[0].value, "9  matches the request");
}

// A cut frame's fields may start past its last byte: they show no bytes and read none (the buffer below
// is exactly the frame, so a read past it would be caught by the address sanitizer).
TEST(DecodeFrameFields, EmptyFieldsPastTheEndReadNothing) {
    for (const bool mbap : {false, true}) {
        // Both frames lack data even before they are cut: the MBAP one announces 4 data bytes and
        // brings 2, and the RTU one stops after its start address.
        const Bytes whole =
            mbap ? core::build_tcp_frame(1, 1, Bytes{0x10, 0x00, 0x05, 0x00, 0x02, 0x04, 0x00, 0x01})
                 : core::build_rtu_frame(1, Bytes{0x10, 0x00, 0x05});
        // Runs from the empty frame up to and including the whole one, so the cut falls inside
        // fields as well as between them.
        for (std::size_t n = 0; n <= whole.size(); ++n) {
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
            const FfRows rows = ff_decode(cut, mbap, std::nullopt);
            ASSERT_FALSE(rows.empty()) << n;
            // A line showing k bytes has 3k - 1 characters of hex, so (size + 1) / 3 gives k: "00
            // 01 00" has 8 characters and 3 bytes.
            std::size_t hex_bytes = 0;
            for (const FieldRow& r : rows)
                if (!r.hex.empty()) hex_bytes += (r.hex.size() + 1) / 3;
            // At most n, not exactly n: a byte may go unshown, as the second one of a two-byte RTU
            // frame does, but the lines together must not show more bytes than the cut frame
            // holds.
            EXPECT_LE(hex_bytes, n) << (mbap ? "MBAP " : "RTU ") << n << "\n" << ff_dump(rows);
        }
    }
}

core::Register ff_register(std::uint16_t address, std::string name, DataType type,
                           RegisterKind kind = RegisterKind::Holding) {
    core::Register r;
    r.address = address;
    r.name = std::move(name);
    r.type = type;
    r.kind = kind;
    return r;
}

TEST(DecodeFrameFields, RegistersOfTheMapInAReadReply) {
    core::Map map;
    auto pressure = ff_register(102, "pressure", DataType::of(DataTypeKind::Float32));
    pressure.unit = "bar";
    auto level = ff_register(105, "level", DataType::of(DataTypeKind::Uint16));
    level.sentinel = {65535};
    // The reply brings ten words from address 100 on. 100 itself is not found, as in_100 is an
    // input register and the reply is about holding ones. pressure takes 102 and 103 in one line.
    // tail starts at 109, the last word, but needs two, so that word is shown raw.
    map.registers = {
        ff_register(100, "in_100", DataType::of(DataTypeKind::Uint16), RegisterKind::Input),  // another table
        pressure,
        ff_register(104, "count", DataType::of(DataTypeKind::Int16)),
        level,
        ff_register(106, "ok_level", DataType::of(DataTypeKind::Uint16)),
        ff_register(109, "tail", DataType::of(DataTypeKind::Float32)),  // one word left: not a register here
    };
    // Index 4 is ok_level. It gets the same sentinel as level, but its word is 7, so of the two
    // only level turns bad.
    map.registers[4].sentinel = {65535};
    // The 20 is decimal, the byte count of ten registers. 40 48 F5 C3 is 3.14 as a float32 with
    // the high word first, FF FE is -2 as an int16, and 41 20 is 16672 as a plain word.
    Bytes pdu{0x03, 20,   0x00, 0x01, 0x00, 0x02, 0x40, 0x48, 0xF5, 0xC3, 0xFF,
              0xFE, 0xFF, 0xFF, 0x00, 0x07, 0x00, 0x08, 0x00, 0x09, 0x41, 0x20};
    const FfRows rows =
        ff_decode(core::build_rtu_frame(1, pdu), false, core::ReadHoldingRegisters{100, 10}, &map);
    const FfRows want_registers = {
        ff_reg("00 01", "not in map", "100", "1  0x0001", kFfPlain),
        ff_reg("00 02", "not in map", "101", "2  0x0002", kFfPlain),
        ff_reg("40 48 F5 C3", "pressure", "102", "3.14 bar"),
        ff_reg("FF FE", "count", "104", "-2"),
        ff_reg("FF FF", "level", "105", "65535", kFfBad),
        ff_reg("00 07", "ok_level", "106", "7"),
        ff_reg("00 08", "not in map", "107", "8  0x0008", kFfPlain),
        ff_reg("00 09", "not in map", "108", "9  0x0009", kFfPlain),
        ff_reg("41 20", "not in map", "109", "16672  0x4120", kFfPlain),
    };
    // Slave address, function and byte count come before the registers and the CRC after them. Ten
    // words make nine register lines because pressure covers two.
    ASSERT_EQ(rows.size(), 3 + want_registers.size() + 1) << ff_dump(rows);
    EXPECT_EQ(FfRows(rows.begin() + 3, rows.end() - 1), want_registers) << ff_dump(rows);
}

TEST(DecodeFrameFields, SuspectValuesShowBad) {
    struct Case {
        const char* name;
        DataType type;
        std::vector<std::int64_t> sentinel;
        Bytes words;
        Tone want;
    };
    const auto t = DataType::of;
    // A sentinel may match the raw word or the decoded value: FF FF as an int16 matches both 65535
    // and -1. A two-word register is compared as a whole: FF FF 80 00 is -32768 and matches that,
    // but not 0x8000, which is its low word alone. 12 3A is no valid BCD because of the digit A.
    // 7F C0 00 00 and 7F 80 00 00 are the float32 patterns of NaN and infinity; 3F 80 00 00 is 1.
    const std::vector<Case> cases = {
        {"uint16 sentinel", t(DataTypeKind::Uint16), {65535}, {0xFF, 0xFF}, kFfBad},
        {"uint16 other value", t(DataTypeKind::Uint16), {65535}, {0xFF, 0xFE}, kFfNum},
        {"int16 sentinel as its raw word", t(DataTypeKind::Int16), {65535}, {0xFF, 0xFF}, kFfBad},
        {"int16 sentinel as its value", t(DataTypeKind::Int16), {-1}, {0xFF, 0xFF}, kFfBad},
        {"int32 sentinel", t(DataTypeKind::Int32), {-32768}, {0xFF, 0xFF, 0x80, 0x00}, kFfBad},
        {"int32 sentinel is not matched by a single word",
         t(DataTypeKind::Int32),
         {0x8000},
         {0xFF, 0xFF, 0x80, 0x00},
         kFfNum},
        {"bits sentinel", t(DataTypeKind::Bits), {0x00FF}, {0x00, 0xFF}, kFfBad},
        {"bcd16 valid", t(DataTypeKind::Bcd16), {}, {0x12, 0x34}, kFfNum},
        {"bcd16 with a digit above 9", t(DataTypeKind::Bcd16), {}, {0x12, 0x3A}, kFfBad},
        {"float32 NaN", t(DataTypeKind::Float32), {}, {0x7F, 0xC0, 0x00, 0x00}, kFfBad},
        {"float32 infinity", t(DataTypeKind::Float32), {}, {0x7F, 0x80, 0x00, 0x00}, kFfBad},
        {"float32 finite", t(DataTypeKind::Float32), {}, {0x3F, 0x80, 0x00, 0x00}, kFfNum},
        {"ascii of one word, sentinel as its word", DataType::ascii(2), {0x4142}, {0x41, 0x42}, kFfBad},
    };
    for (const Case& c : cases) {
        core::Map map;
        map.registers = {ff_register(0, "r", c.type)};
        map.registers[0].sentinel = c.sentinel;
        Bytes pdu{0x04, std::uint8_t(c.words.size())};
        pdu.insert(pdu.end(), c.words.begin(), c.words.end());
        // The frame is an FC04 reply, so the register has to be an input one. With the helper's
        // default kind the lookup would miss it and the line would say "not in map".
        map.registers[0].kind = RegisterKind::Input;
        const auto count = std::uint16_t(c.words.size() / 2);
        const FfRows rows =
            ff_decode(core::build_tcp_frame(1, 1, pdu), true, core::ReadInputRegisters{0, count}, &map);
        // Four MBAP lines, the function, the byte count and one register line. This holds for the
        // two-word types too, since a register found in the map takes a single line, so index 6 is
        // the register here.
        ASSERT_EQ(rows.size(), 7u) << c.name << "\n" << ff_dump(rows);
        EXPECT_EQ(rows[6].name, "r") << c.name;
        EXPECT_EQ(rows[6].value_tone, c.want) << c.name << "\n" << ff_dump(rows);
    }
}

TEST(DecodeFrameFields, AddressesInTheNotationInForce) {
    const std::string dot = "\xC2\xB7";
    // A read request for the first holding register, in Modicon notation.
    const FfRows request = ff_decode(core::build_rtu_frame(1, Bytes{0x03, 0x00, 0x00, 0x00, 0x02}), false,
                                     std::nullopt, nullptr, AddressNotation::Modicon);
    // Slave address, function, start address, quantity and CRC, which puts the start address at
    // index 2. Modicon notation counts holding registers from 40001, so address 0 becomes 40001,
    // with the protocol address added behind it.
    ASSERT_EQ(request.size(), 5u) << ff_dump(request);
    EXPECT_EQ(FfRows(request.begin() + 2, request.begin() + 3),
              FfRows{ff_row("00 00", "start address", "40001  protocol 0")})
        << ff_dump(request);
    // A coil write, one-based.
    const FfRows coil = ff_decode(core::build_tcp_frame(1, 1, Bytes{0x05, 0x00, 0x09, 0xFF, 0x00}), true,
                                  std::nullopt, nullptr, AddressNotation::OneBased);
    ASSERT_EQ(coil.size(), 7u) << ff_dump(coil);
    EXPECT_EQ(FfRows(coil.begin() + 5, coil.begin() + 6),
              FfRows{ff_row("00 09", "coil address", "10  protocol 9")})
        << ff_dump(coil);
    // An FC16 request takes the base of its registers from its own start address; the map names them in
    // Modicon notation.
    core::Map map;
    map.registers = {ff_register(10, "setpoint", DataType::of(DataTypeKind::Uint16)),
                     ff_register(0, "first", DataType::of(DataTypeKind::Uint16))};
    // The two words start at address 9. The first has no register in the map; the second lies at
    // 10 and is setpoint, shown as 40001 + 10 = 40011. Register lines give the address in the
    // notation only, without the protocol address that the start address line adds.
    const FfRows write =
        ff_decode(core::build_rtu_frame(1, Bytes{0x10, 0x00, 0x09, 0x00, 0x02, 0x04, 0x00, 0x01, 0x00, 0x02}),
                  false, std::nullopt, &map, AddressNotation::Modicon);
    ASSERT_EQ(write.size(), 8u) << ff_dump(write);
    EXPECT_EQ(FfRows(write.begin() + 2, write.begin() + 3),
              FfRows{ff_row("00 09", "start address", "40010  protocol 9")})
        << ff_dump(write);
    EXPECT_EQ(FfRows(write.begin() + 5, write.begin() + 7),
              (FfRows{ff_reg("00 01", "not in map", "40010", "1  0x0001", kFfPlain),
                      ff_reg("00 02", "setpoint", "40011", "2")}))
        << ff_dump(write);
    // Register addresses wrap past 65535.
    const FfRows wrapped =
        ff_decode(core::build_tcp_frame(1, 1, Bytes{0x03, 0x04, 0x00, 0x01, 0x00, 0x02}), true,
                  core::ReadHoldingRegisters{65535, 2}, &map, AddressNotation::Protocol);
    // 65535 + 1 wraps to 0 in 16 bits, so the second word belongs to the register named first at
    // address 0. The eight lines are four of MBAP, function, byte count and two registers.
    ASSERT_EQ(wrapped.size(), 8u) << ff_dump(wrapped);
    EXPECT_EQ(FfRows(wrapped.begin() + 6, wrapped.end()),
              (FfRows{ff_reg("00 01", "not in map", "65535", "1  0x0001", kFfPlain),
                      ff_reg("00 02", "first", "0", "2")}))
        << ff_dump(wrapped);
    // An input register reply is looked up among input registers.
    core::Map inputs;
    // Both registers have address 7 and differ in kind and name. An FC04 reply must pick the input
    // one, which Modicon notation counts from 30001, hence 30008.
    inputs.registers = {ff_register(7, "holding_7", DataType::of(DataTypeKind::Uint16)),
                        ff_register(7, "input_7", DataType::of(DataTypeKind::Uint16), RegisterKind::Input)};
    const FfRows input = ff_decode(core::build_rtu_frame(1, Bytes{0x04, 0x02, 0x00, 0x2A}), false,
                                   core::ReadInputRegisters{7, 1}, &inputs, AddressNotation::Modicon);
    ASSERT_EQ(input.size(), 5u) << ff_dump(input);
    EXPECT_EQ(FfRows(input.begin() + 3, input.begin() + 4), FfRows{ff_reg("00 2A", "input_7", "30008", "42")})
        << ff_dump(input);
}

}  // namespace
}  // namespace korvel::app
