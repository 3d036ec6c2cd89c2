/*
 * Checks how Modbus bytes are split into labelled fields, each with a text and a half-open byte
 * range. dissect_pdu appends the fields of one PDU to a vector, and dissect_frame adds the RTU or
 * MBAP header around it and, for RTU, the CRC. The optional request is the one being answered:
 * with it a PDU is read as a reply, without it as a request. Damaged input does not stop the work
 * but yields Truncated or Extra rows, so the tests compare whole lists, including their order.
 */
#include "korvel/core/dissect.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "korvel/core/frame.hpp"

using namespace korvel::core;

namespace {

// Treats the whole vector as one PDU, so the expected ranges count from its function byte. Leaving
// out ctx has normal PDUs read as requests.
std::vector<FrameField> dissect(const Bytes& pdu, const std::optional<Request>& ctx = std::nullopt) {
    std::vector<FrameField> fields;
    dissect_pdu(fields, pdu, 0, pdu.size(), ctx);
    return fields;
}

// Builds an expected row with the label first, while FrameField takes its text first. The end is
// exclusive: a one-byte field at 0 is 0, 1, and a row with equal start and end covers no bytes.
FrameField F(std::string_view label, std::string text, std::size_t start, std::size_t end) {
    return FrameField{std::move(text), label, start, end};
}

}  // namespace

namespace korvel::core {
// Readable failures: label, range and text of each field.
void PrintTo(const FrameField& f, std::ostream* os) {
    *os << f.label << " [" << f.start << "," << f.end << ") \"" << f.text << "\"";
}
}  // namespace korvel::core

// The same function code has two layouts. In 03 00 6B 00 03 without a request, bytes 1 to 2 are
// the start address; in 03 04 00 0A 01 02 with a request, byte 1 is a byte count and registers
// follow. Exceptions need no request, because the 0x80 bit marks them: 0x90 is an exception to
// function 0x10.
TEST(DissectPdu, Cases) {
    struct Case {
        const char* what;
        Bytes pdu;
        // A read reply does not carry its own address, so numbering starts from this request:
        // ReadHoldingRegisters{100, 2} labels the two words 100 and 101. A write request is
        // numbered from its own start address instead, as 0x0013 gives coils 19..26 and 27..34.
        std::optional<Request> ctx;
        // Bit rows cover whole bytes, whatever quantity was asked for: ReadCoils{20, 3} gives
        // 20..27. The digits are printed with the highest bit on the left, so in 00000101 coil 20
        // is the rightmost one. Numbers may pass 65535 without wrapping, as in 65538..65545.
        std::vector<FrameField> want;
    };
    // Registers are shown as hex, unsigned and signed, so 0x8000 reads 32768 / -32768. A byte past
    // the stated count is an Extra row, but an odd last byte inside the count of a read reply gets
    // no row. When fields are missing, several Truncated rows can follow one another: 10 00
    // reports the lone address byte at 1..2, then empty rows at 3 and 5, where the quantity and
    // the byte count would begin. Rows therefore need not end at the last byte of the PDU.
    const std::vector<Case> cases = {
        {"read request",
         {0x03, 0x00, 0x6B, 0x00, 0x03},
         std::nullopt,
         {F("Function", "0x03 Read holding registers", 0, 1), F("Start address", "107 (0x006B)", 1, 3),
          F("Quantity", "3 (0x0003)", 3, 5)}},
        {"register reply",
         {0x03, 0x04, 0x00, 0x0A, 0x01, 0x02},
         ReadHoldingRegisters{100, 2},
         {F("Function", "0x03 Read holding registers", 0, 1), F("Byte count", "4", 1, 2),
          F("Register", "100: 0x000A = 10 / 10", 2, 4), F("Register", "101: 0x0102 = 258 / 258", 4, 6)}},
        {"signed register",
         {0x04, 0x02, 0xFF, 0xFF},
         ReadInputRegisters{0, 1},
         {F("Function", "0x04 Read input registers", 0, 1), F("Byte count", "2", 1, 2),
          F("Register", "0: 0xFFFF = 65535 / -1", 2, 4)}},
        {"coil reply",
         {0x01, 0x01, 0x05},
         ReadCoils{20, 3},
         {F("Function", "0x01 Read coils", 0, 1), F("Byte count", "1", 1, 2),
          F("Bits", "20..27: 00000101 (LSB first)", 2, 3)}},
        {"input reply two bytes",
         {0x02, 0x02, 0x80, 0x01},
         ReadDiscreteInputs{65530, 9},
         {F("Function", "0x02 Read discrete inputs", 0, 1), F("Byte count", "2", 1, 2),
          F("Bits", "65530..65537: 10000000 (LSB first)", 2, 3),
          F("Bits", "65538..65545: 00000001 (LSB first)", 3, 4)}},
        {"reply short of its byte count",
         {0x03, 0x04, 0x00, 0x0A},
         ReadHoldingRegisters{100, 2},
         {F("Function", "0x03 Read holding registers", 0, 1), F("Byte count", "4", 1, 2),
          F("Register", "100: 0x000A = 10 / 10", 2, 4), F("Truncated", "frame ends early", 4, 4)}},
        {"reply odd byte not shown",
         {0x03, 0x03, 0x00, 0x0A, 0x01},
         ReadHoldingRegisters{0, 1},
         {F("Function", "0x03 Read holding registers", 0, 1), F("Byte count", "3", 1, 2),
          F("Register", "0: 0x000A = 10 / 10", 2, 4)}},
        {"reply with stray byte",
         {0x03, 0x02, 0x00, 0x0A, 0x99},
         ReadHoldingRegisters{0, 1},
         {F("Function", "0x03 Read holding registers", 0, 1), F("Byte count", "2", 1, 2),
          F("Register", "0: 0x000A = 10 / 10", 2, 4), F("Extra", "1 unexpected bytes", 4, 5)}},
        {"reply without byte count",
         {0x03},
         ReadHoldingRegisters{0, 1},
         {F("Function", "0x03 Read holding registers", 0, 1), F("Truncated", "frame ends early", 1, 1)}},
        {"exception",
         {0x83, 0x02},
         ReadHoldingRegisters{0, 1},
         {F("Function", "0x83 exception to Read holding registers", 0, 1),
          F("Exception code", "0x02 Illegal data address", 1, 2)}},
        {"exception alone",
         {0x83},
         std::nullopt,
         {F("Function", "0x83 exception to Read holding registers", 0, 1),
          F("Truncated", "frame ends early", 1, 1)}},
        {"exception with stray bytes",
         {0x90, 0x0C, 0x00, 0x00},
         std::nullopt,
         {F("Function", "0x90 exception to Write multiple registers", 0, 1),
          F("Exception code", "0x0C Non-standard exception", 1, 2),
          F("Truncated", "2 unexpected bytes", 2, 4)}},
        {"exception of unknown function",
         {0xAB, 0x01},
         std::nullopt,
         {F("Function", "0xAB exception to Unknown function", 0, 1),
          F("Exception code", "0x01 Illegal function", 1, 2)}},
        {"coil invalid",
         {0x05, 0x00, 0x01, 0x12, 0x34},
         std::nullopt,
         {F("Function", "0x05 Write single coil", 0, 1), F("Address", "1 (0x0001)", 1, 3),
          F("Value", "1234 (invalid)", 3, 5)}},
        {"coil on",
         {0x05, 0x00, 0xAC, 0xFF, 0x00},
         std::nullopt,
         {F("Function", "0x05 Write single coil", 0, 1), F("Address", "172 (0x00AC)", 1, 3),
          F("Value", "FF00 (ON)", 3, 5)}},
        {"coil off echo",
         {0x05, 0x00, 0xAC, 0x00, 0x00},
         WriteSingleCoil{172, false},
         {F("Function", "0x05 Write single coil", 0, 1), F("Address", "172 (0x00AC)", 1, 3),
          F("Value", "0000 (OFF)", 3, 5)}},
        {"coil value cut",
         {0x05, 0x00, 0x01, 0xFF},
         std::nullopt,
         {F("Function", "0x05 Write single coil", 0, 1), F("Address", "1 (0x0001)", 1, 3),
          F("Truncated", "frame ends early", 4, 4)}},
        {"register write",
         {0x06, 0x00, 0x01, 0x00, 0x03, 0xEE},
         std::nullopt,
         {F("Function", "0x06 Write single register", 0, 1), F("Address", "1 (0x0001)", 1, 3),
          F("Value", "3 (0x0003)", 3, 5), F("Extra", "1 unexpected bytes", 5, 6)}},
        {"unknown function",
         {0x2B, 0x0E, 0x01, 0x00},
         std::nullopt,
         {F("Function", "0x2B Unknown function", 0, 1), F("Data", "3 bytes", 1, 4)}},
        {"unknown function alone",
         {0x17},
         ReadHoldingRegisters{0, 1},
         {F("Function", "0x17 Read/write multiple registers", 0, 1)}},
        {"request with stray bytes",
         {0x03, 0x00, 0x00, 0x00, 0x01, 0xAA, 0xBB},
         std::nullopt,
         {F("Function", "0x03 Read holding registers", 0, 1), F("Start address", "0 (0x0000)", 1, 3),
          F("Quantity", "1 (0x0001)", 3, 5), F("Extra", "2 unexpected bytes", 5, 7)}},
        {"request cut after 03 00",
         {0x03, 0x00},
         std::nullopt,
         {F("Function", "0x03 Read holding registers", 0, 1), F("Truncated", "1 unexpected bytes", 1, 2),
          F("Truncated", "frame ends early", 3, 3), F("Truncated", "frame ends early", 2, 2)}},
        {"coils write request",
         {0x0F, 0x00, 0x13, 0x00, 0x0A, 0x02, 0xCD, 0x01},
         std::nullopt,
         {F("Function", "0x0F Write multiple coils", 0, 1), F("Start address", "19 (0x0013)", 1, 3),
          F("Quantity", "10 (0x000A)", 3, 5), F("Byte count", "2", 5, 6),
          F("Coils", "19..26: 11001101 (LSB first)", 6, 7),
          F("Coils", "27..34: 00000001 (LSB first)", 7, 8)}},
        {"coils write cut short",
         {0x0F, 0x00, 0x00, 0x00, 0x10, 0x02, 0xFF},
         std::nullopt,
         {F("Function", "0x0F Write multiple coils", 0, 1), F("Start address", "0 (0x0000)", 1, 3),
          F("Quantity", "16 (0x0010)", 3, 5), F("Byte count", "2", 5, 6),
          F("Coils", "0..7: 11111111 (LSB first)", 6, 7)}},
        {"registers write request",
         {0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x80, 0x00, 0x55},
         std::nullopt,
         {F("Function", "0x10 Write multiple registers", 0, 1), F("Start address", "1 (0x0001)", 1, 3),
          F("Quantity", "2 (0x0002)", 3, 5), F("Byte count", "4", 5, 6),
          F("Register", "1: 0x000A = 10 / 10", 6, 8), F("Register", "2: 0x8000 = 32768 / -32768", 8, 10),
          F("Extra", "1 unexpected bytes", 10, 11)}},
        {"registers write odd data",
         {0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x80},
         std::nullopt,
         {F("Function", "0x10 Write multiple registers", 0, 1), F("Start address", "1 (0x0001)", 1, 3),
          F("Quantity", "2 (0x0002)", 3, 5), F("Byte count", "4", 5, 6),
          F("Register", "1: 0x000A = 10 / 10", 6, 8), F("Extra", "1 unexpected bytes", 8, 9)}},
        {"registers write without byte count",
         {0x10, 0x00, 0x01, 0x00, 0x02},
         std::nullopt,
         {F("Function", "0x10 Write multiple registers", 0, 1), F("Start address", "1 (0x0001)", 1, 3),
          F("Quantity", "2 (0x0002)", 3, 5), F("Truncated", "frame ends early", 5, 5)}},
        {"registers write without start",
         {0x10, 0x00},
         std::nullopt,
         {F("Function", "0x10 Write multiple registers", 0, 1), F("Truncated", "1 unexpected bytes", 1, 2),
          F("Truncated", "frame ends early", 3, 3), F("Truncated", "frame ends early", 5, 5)}},
        {"multi write echo",
         {0x10, 0x00, 0x01, 0x00, 0x02},
         WriteMultipleRegisters{1, {1, 2}},
         {F("Function", "0x10 Write multiple registers", 0, 1), F("Start address", "1 (0x0001)", 1, 3),
          F("Quantity", "2 (0x0002)", 3, 5)}},
        {"multi coil echo cut",
         {0x0F, 0x00, 0x01, 0x00},
         WriteMultipleCoils{1, {true}},
         {F("Function", "0x0F Write multiple coils", 0, 1), F("Start address", "1 (0x0001)", 1, 3),
          F("Truncated", "1 unexpected bytes", 3, 4), F("Truncated", "frame ends early", 4, 4)}},
    };
    for (const auto& c : cases) {
        // Adds the case name to a failure inside this iteration; the ranges alone would not tell
        // which row of the table broke.
        SCOPED_TRACE(c.what);
        // EXPECT rather than ASSERT, so one broken case does not hide the ones after it.
        EXPECT_EQ(dissect(c.pdu, c.ctx), c.want);
    }
}

TEST(DissectPdu, EmptyAndOutOfRange) {
    // Shared by the three calls and not cleared between them, so the test also shows that
    // dissect_pdu appends.
    std::vector<FrameField> fields;
    const Bytes frame{0x01, 0x03};
    // The start equals the frame size, so there is no function byte to read.
    dissect_pdu(fields, frame, 2, 2, std::nullopt);
    // Both bounds lie beyond the two bytes. The row keeps the requested start 9 and is not moved
    // back to the end of the frame.
    dissect_pdu(fields, frame, 9, 20, std::nullopt);
    dissect_pdu(fields, {}, 0, 0, std::nullopt);
    const std::vector<FrameField> want = {F("Truncated", "frame ends early", 2, 2),
                                          F("Truncated", "frame ends early", 9, 9),
                                          F("Truncated", "frame ends early", 0, 0)};
    EXPECT_EQ(fields, want);
}

TEST(DissectPdu, RangesAreInTheWholeFrame) {
    // An RTU frame: the PDU runs from 1 to the length minus the CRC.
    const Bytes rtu = request_to_rtu_frame(1, ReadHoldingRegisters{107, 3});
    std::vector<FrameField> fields;
    // The frame has 8 bytes: unit, five of PDU and two of CRC. Ending at 6 keeps the CRC out;
    // otherwise its bytes would appear as an Extra row.
    dissect_pdu(fields, rtu, 1, rtu.size() - 2, std::nullopt);
    // The same request as the first row of the case table, with each range moved up by 1 for the
    // unit byte.
    const std::vector<FrameField> want = {F("Function", "0x03 Read holding registers", 1, 2),
                                          F("Start address", "107 (0x006B)", 2, 4),
                                          F("Quantity", "3 (0x0003)", 4, 6)};
    EXPECT_EQ(fields, want);

    // A Modbus TCP reply: the PDU starts at 7.
    const Bytes tcp = build_tcp_frame(1, 1, Bytes{0x03, 0x02, 0xFF, 0xFE});
    // Without this the three request fields would still stand before the reply fields.
    fields.clear();
    // Seven header bytes and four PDU bytes make 11, the end of the last field. The request
    // supplies the register number 40, which is not in the frame.
    dissect_pdu(fields, tcp, 7, tcp.size(), ReadHoldingRegisters{40, 1});
    const std::vector<FrameField> reply = {F("Function", "0x03 Read holding registers", 7, 8),
                                           F("Byte count", "2", 8, 9),
                                           F("Register", "40: 0xFFFE = 65534 / -2", 9, 11)};
    EXPECT_EQ(fields, reply);
}

TEST(DissectHelpers, TailAndWordField) {
    std::vector<FrameField> fields;
    // Two bytes remain between 3 and 5, so they are counted and covered by the row.
    dissect_tail(fields, 3, 5);
    // Nothing remains, which gives the other text and an empty range.
    dissect_tail(fields, 5, 5);
    // A start past the end is treated like nothing remaining, and the row stays at 7.
    dissect_tail(fields, 7, 5);
    const Bytes frame{0x00, 0x12, 0x34, 0x56};
    // The high byte comes first: 0x12 and 0x34 give 0x1234, or 4660. The byte at 3 is left for the
    // caller.
    EXPECT_EQ(dissect_word_field(fields, frame, 1, 4, "Value"), std::optional<std::uint16_t>(0x1234));
    // One byte is too short for a word. The call returns nullopt and also adds the row for the
    // leftover byte, so a caller need not report it again.
    EXPECT_EQ(dissect_word_field(fields, frame, 3, 4, "Value"), std::nullopt);
    // A bound beyond the frame is cut to the frame.
    EXPECT_EQ(dissect_word_field(fields, frame, 3, 9, "Value"), std::nullopt);
    // Three rows come from dissect_tail, one from the word that was read and two from the words
    // that were not. The last two are equal because the bound 9 was cut to 4.
    const std::vector<FrameField> want = {
        F("Truncated", "2 unexpected bytes", 3, 5), F("Truncated", "frame ends early", 5, 5),
        F("Truncated", "frame ends early", 7, 7),   F("Value", "4660 (0x1234)", 1, 3),
        F("Truncated", "1 unexpected bytes", 3, 4), F("Truncated", "1 unexpected bytes", 3, 4),
    };
    EXPECT_EQ(fields, want);
}

TEST(DissectFrame, HeaderPduAndCrc) {
    // One address byte and five PDU bytes put the CRC at indexes 6 and 7, which the lines below
    // rely on.
    const Bytes rtu = build_rtu_frame(0x11, Bytes{0x03, 0x00, 0x6B, 0x00, 0x03});
    Bytes swapped = rtu;
    std::swap(swapped[6], swapped[7]);
    // Rebuilt from the frame with the low byte first, so the expected text needs no fixed CRC
    // number.
    const std::uint16_t crc = static_cast<std::uint16_t>(rtu[6] | (rtu[7] << 8));
    // The swap changes what is received but not the bytes the CRC covers, so the computed value in
    // the mismatch row is still crc.
    const std::uint16_t bad = static_cast<std::uint16_t>(swapped[6] | (swapped[7] << 8));
    // Transaction 0x0102 is shown as 258, and unit 0 as broadcast. The length is 6: the unit byte
    // and five PDU bytes.
    const Bytes tcp = build_tcp_frame(0x0102, 0, Bytes{0x06, 0x00, 0x01, 0x00, 0x2A});
    Bytes short_length = tcp;
    // The header still says 6 while 5 bytes follow, and the value of the write loses its second
    // byte.
    short_length.pop_back();
    struct Case {
        const char* what;
        Bytes frame;
        Framing framing;
        std::vector<FrameField> want;
    };
    // A wrong CRC, a wrong length or a foreign protocol id is noted in its own row, and the fields
    // after it are still listed. Very short frames differ by framing: two RTU bytes still show the
    // address, with no CRC row, while three MBAP bytes become a single row for the whole frame.
    const std::vector<Case> cases = {
        {"RTU request with its CRC",
         rtu,
         Framing::Rtu,
         {F("Slave address", "17 (0x11)", 0, 1), F("Function", "0x03 Read holding registers", 1, 2),
          F("Start address", "107 (0x006B)", 2, 4), F("Quantity", "3 (0x0003)", 4, 6),
          F("CRC", fmt::format("{:04X} ok", crc), 6, 8)}},
        {"RTU CRC bytes swapped",
         swapped,
         Framing::Rtu,
         {F("Slave address", "17 (0x11)", 0, 1), F("Function", "0x03 Read holding registers", 1, 2),
          F("Start address", "107 (0x006B)", 2, 4), F("Quantity", "3 (0x0003)", 4, 6),
          F("CRC", fmt::format("received {:04X}, computed {:04X}: mismatch", bad, crc), 6, 8)}},
        {"RTU frame of 2 bytes", Bytes{0x00, 0x03}, Framing::Rtu,
         {F("Slave address", "0 (broadcast)", 0, 1), F("Truncated", "frame ends early", 1, 1)}},
        {"RTU frame of no bytes", Bytes{}, Framing::Rtu, {F("Truncated", "frame ends early", 0, 0)}},
        {"MBAP broadcast write",
         tcp,
         Framing::Mbap,
         {F("Transaction", "258", 0, 2), F("Protocol", "0 (Modbus)", 2, 4), F("Length", "6", 4, 6),
          F("Unit id", "0 (broadcast)", 6, 7), F("Function", "0x06 Write single register", 7, 8),
          F("Address", "1 (0x0001)", 8, 10), F("Value", "42 (0x002A)", 10, 12)}},
        {"MBAP length says more than follows",
         short_length,
         Framing::Mbap,
         {F("Transaction", "258", 0, 2), F("Protocol", "0 (Modbus)", 2, 4), F("Length", "6 (but 5 bytes follow)", 4, 6),
          F("Unit id", "0 (broadcast)", 6, 7), F("Function", "0x06 Write single register", 7, 8),
          F("Address", "1 (0x0001)", 8, 10), F("Truncated", "1 unexpected bytes", 10, 11),
          F("Truncated", "frame ends early", 11, 11)}},
        {"MBAP not Modbus", Bytes{0, 1, 0, 7, 0, 1, 5}, Framing::Mbap,
         {F("Transaction", "1", 0, 2), F("Protocol", "7 (not Modbus)", 2, 4), F("Length", "1", 4, 6),
          F("Unit id", "5 (0x05)", 6, 7), F("Truncated", "frame ends early", 7, 7)}},
        {"MBAP frame of 3 bytes", Bytes{0, 1, 0}, Framing::Mbap, {F("Truncated", "3 unexpected bytes", 0, 3)}},
    };
    // No request is passed, so the complete PDUs here are read as requests. The case name is
    // streamed into the failure message in place of a trace.
    for (const Case& c : cases) EXPECT_EQ(dissect_frame(c.frame, c.framing, std::nullopt), c.want) << c.what;
}
