/*
 * Checks the encoding and parsing of Modbus PDUs, that is, the function code and its data without
 * any transport framing. Requests are encoded to bytes and parsed back, then parsed at their
 * limits and with faults that each must yield one particular PduError. Replies are parsed together
 * with the request they answer, because the expected function, length and echo follow from it. The
 * remaining tests cover the display names, the one-line summary, the unpacking of bits and words,
 * and the accessors. Most tests are tables, where a new case is one more row.
 */
#include "korvel/core/pdu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvel::core;
namespace pe = korvel::core::pdu_error;

namespace {

// Takes the head by value and returns it with n fill bytes appended. The head already carries its
// byte count, so a caller can make the count and the real data length agree or differ.
Bytes with_data(Bytes head, std::size_t n, std::uint8_t fill = 0) {
    head.insert(head.end(), n, fill);
    return head;
}

}  // namespace

TEST(PduError, EveryDisplayText) {
    struct Case {
        PduError e;
        const char* text;
    };
    // Function codes are shown with two hex digits and coil values with four, padded with zeros
    // and in upper case. Lengths, counts and addresses are decimal.
    const Case cases[] = {
        {pe::EmptyPdu{}, "empty PDU"},
        {pe::PduLength{3, 2}, "PDU length 3, expected 2"},
        {pe::ByteCount{248, 400}, "byte count 248, expected 400"},
        {pe::FunctionCode{0x04, 0x03}, "function code 0x04 in reply, expected 0x03"},
        {pe::UnsupportedFunction{0x07}, "unsupported function code 0x07"},
        {pe::UnsupportedFunction{0xAB}, "unsupported function code 0xAB"},
        {pe::Quantity{126, 125}, "quantity 126 outside 1 to 125"},
        {pe::PastEnd{65535, 2}, "address 65535 + quantity 2 runs past 65535"},
        {pe::CoilValue{0x1234}, "coil value 0x1234 is neither FF00 nor 0000"},
        {pe::CoilValue{0x00AB}, "coil value 0x00AB is neither FF00 nor 0000"},
        {pe::NoEcho{}, "reply does not echo the request"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_string(c.e), c.text);
}

TEST(EncodeRequestPdu, EveryFunction) {
    struct Case {
        Request r;
        Bytes pdu;
    };
    // Addresses, quantities and register values go out high byte first: address 107 is 00 6B. A
    // coil is switched on by FF 00 and off by 00 00. The two multiple writes put a byte count
    // before their data, so two registers give 04.
    const Case cases[] = {
        {ReadCoils{0x0013, 0x0025}, {0x01, 0x00, 0x13, 0x00, 0x25}},
        {ReadDiscreteInputs{0x00C4, 22}, {0x02, 0x00, 0xC4, 0x00, 0x16}},
        {ReadHoldingRegisters{107, 3}, {0x03, 0x00, 0x6B, 0x00, 0x03}},
        {ReadInputRegisters{8, 1}, {0x04, 0x00, 0x08, 0x00, 0x01}},
        {WriteSingleCoil{172, true}, {0x05, 0x00, 0xAC, 0xFF, 0x00}},
        {WriteSingleCoil{65535, false}, {0x05, 0xFF, 0xFF, 0x00, 0x00}},
        {WriteSingleRegister{1, 0x0003}, {0x06, 0x00, 0x01, 0x00, 0x03}},
        // 10 coils: 1 0 1 1 0 0 1 1 | 1 0 -> CD 01, the unused high bits zero.
        {WriteMultipleCoils{19, {true, false, true, true, false, false, true, true, true, false}},
         {0x0F, 0x00, 0x13, 0x00, 0x0A, 0x02, 0xCD, 0x01}},
        {WriteMultipleRegisters{1, {0x000A, 0x0102}},
         {0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_request_pdu(c.r), c.pdu) << format_request_summary(c.r);
        // Appends behind what the caller already put in the buffer.
        Bytes out{0x11};
        encode_request_pdu(c.r, out);
        // The size is asserted first because the std::equal call below trusts that out holds one
        // byte more than the expected PDU.
        ASSERT_EQ(out.size(), c.pdu.size() + 1);
        EXPECT_EQ(out[0], 0x11);
        EXPECT_TRUE(std::equal(c.pdu.begin(), c.pdu.end(), out.begin() + 1));
        // What the encoder writes, the parser reads back.
        auto back = parse_request_pdu(c.pdu);
        ASSERT_TRUE(back.ok()) << to_string(back.error());
        EXPECT_EQ(back.value(), c.r);
    }
}

TEST(ParseRequestPdu, AcceptsLimits) {
    struct Case {
        Bytes pdu;
        Request want;
    };
    // Addresses count from 0 to 65535, and the last one touched may be 65535 itself: 125 registers
    // from 65411 end at 65411 + 125 - 1 = 65535. The read limits are 2000 bits and 125 registers.
    std::vector<Case> cases = {
        {{0x01, 0xFF, 0xFF, 0x00, 0x01}, ReadCoils{65535, 1}},
        {{0x02, 0x00, 0x00, 0x07, 0xD0}, ReadDiscreteInputs{0, 2000}},
        {{0x03, 0x00, 0x00, 0x00, 0x7D}, ReadHoldingRegisters{0, 125}},
        {{0x04, 0xFF, 0x83, 0x00, 0x7D}, ReadInputRegisters{65411, 125}},
        {{0x05, 0xFF, 0xFF, 0xFF, 0x00}, WriteSingleCoil{65535, true}},
        {{0x05, 0x00, 0x02, 0x00, 0x00}, WriteSingleCoil{2, false}},
        {{0x06, 0xFF, 0xFF, 0xAB, 0xCD}, WriteSingleRegister{65535, 0xABCD}},
    };
    {
        // 1968 coils fill exactly 1968 / 8 = 246 bytes, the count given in the last byte of the
        // head.
        Bytes p = with_data({0x0F, 0x00, 0x00, 0x07, 0xB0, 246}, 246, 0xFF);
        cases.push_back({p, WriteMultipleCoils{0, std::vector<bool>(1968, true)}});
        // 123 registers take 123 * 2 = 246 bytes, and from 65413 the last one lands on 65535.
        Bytes q = with_data({0x10, 0xFF, 0x85, 0x00, 0x7B, 246}, 246, 0x00);
        cases.push_back({q, WriteMultipleRegisters{65413, std::vector<std::uint16_t>(123, 0)}});
    }
    for (const auto& c : cases) {
        auto r = parse_request_pdu(c.pdu);
        ASSERT_TRUE(r.ok()) << to_string(r.error());
        EXPECT_EQ(r.value(), c.want);
    }
}

// A PDU can be wrong in several ways at once, and the parser reports just one finding. These rows
// fix which one wins, so reordering the checks in the parser shows up here even if each check
// still works.
TEST(ParseRequestPdu, FindingsInCheckOrder) {
    struct Case {
        const char* what;
        Bytes pdu;
        PduError want;
    };
    // For the multiple writes the byte count is compared with the quantity before the quantity is
    // held against its limit. 200 words need 400 bytes, so a count of 248 gives ByteCount{248,
    // 400}; 124 words with a matching 248 get past that and give Quantity{124, 123}. The needed
    // count must not be cut to one byte: 128 words need 256, whose low byte is 0, yet a count of 0
    // is refused. The range check comes after the limit: 65412 + 125 - 1 = 65536 is one too far.
    const std::vector<Case> cases = {
        {"empty", {}, pe::EmptyPdu{}},
        {"fc 0x07", {0x07}, pe::UnsupportedFunction{0x07}},
        {"fc 0x00 with data", {0x00, 1, 2, 3, 4}, pe::UnsupportedFunction{0x00}},
        {"exception bit", {0x83, 0x02}, pe::UnsupportedFunction{0x83}},
        {"fc only", {0x03}, pe::PduLength{1, 5}},
        {"short read", {0x03, 0x00, 0x00, 0x00}, pe::PduLength{4, 5}},
        {"long read", {0x03, 0x00, 0x00, 0x00, 0x01, 0x00}, pe::PduLength{6, 5}},
        {"126 registers", {0x03, 0x00, 0x00, 0x00, 0x7E}, pe::Quantity{126, 125}},
        {"0 registers", {0x03, 0x00, 0x00, 0x00, 0x00}, pe::Quantity{0, 125}},
        {"126 input registers", {0x04, 0x00, 0x00, 0x00, 0x7E}, pe::Quantity{126, 125}},
        {"2001 coils", {0x01, 0x00, 0x00, 0x07, 0xD1}, pe::Quantity{2001, 2000}},
        {"0 inputs", {0x02, 0x00, 0x00, 0x00, 0x00}, pe::Quantity{0, 2000}},
        {"coils past end", {0x01, 0xFF, 0xFF, 0x00, 0x02}, pe::PastEnd{65535, 2}},
        {"registers past end", {0x03, 0xFF, 0x84, 0x00, 0x7D}, pe::PastEnd{65412, 125}},
        {"coil 0x1234", {0x05, 0x00, 0x01, 0x12, 0x34}, pe::CoilValue{0x1234}},
        {"coil 0x00FF", {0x05, 0x00, 0x01, 0x00, 0xFF}, pe::CoilValue{0x00FF}},
        {"coil long", {0x05, 0x00, 0x01, 0xFF, 0x00, 0x00}, pe::PduLength{6, 5}},
        {"register long", {0x06, 0x00, 0x01, 0x00, 0x01, 0x00}, pe::PduLength{6, 5}},
        {"fc15 without byte count", {0x0F, 0x00, 0x00, 0x00, 0x01}, pe::PduLength{5, 6}},
        {"fc16 without byte count", {0x10, 0x00, 0x00, 0x00, 0x01}, pe::PduLength{5, 6}},
        {"fc15 zero coils", {0x0F, 0x00, 0x00, 0x00, 0x00, 0x00}, pe::Quantity{0, 1968}},
        {"fc16 zero words", {0x10, 0x00, 0x00, 0x00, 0x00, 0x00}, pe::Quantity{0, 123}},
        {"fc15 byte count", {0x0F, 0x00, 0x00, 0x00, 0x09, 0x01, 0xFF}, pe::ByteCount{1, 2}},
        {"fc15 data short", {0x0F, 0x00, 0x00, 0x00, 0x09, 0x02, 0xFF}, pe::PduLength{7, 8}},
        {"fc15 data long", {0x0F, 0x00, 0x00, 0x00, 0x08, 0x01, 0xFF, 0x00}, pe::PduLength{8, 7}},
        {"fc16 byte count", {0x10, 0x00, 0x00, 0x00, 0x02, 0x03, 0, 0, 0}, pe::ByteCount{3, 4}},
        {"fc16 data short", {0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0, 0, 0}, pe::PduLength{9, 10}},
        {"fc16 200 words", with_data({0x10, 0x00, 0x00, 0x00, 0xC8, 0xF8}, 248), pe::ByteCount{248, 400}},
        {"fc16 128 words", with_data({0x10, 0x00, 0x00, 0x00, 0x80, 0x00}, 0), pe::ByteCount{0, 256}},
        {"fc16 124 words", with_data({0x10, 0x00, 0x00, 0x00, 0x7C, 0xF8}, 248), pe::Quantity{124, 123}},
        {"fc16 past end", with_data({0x10, 0xFF, 0xFF, 0x00, 0x02, 0x04}, 4), pe::PastEnd{65535, 2}},
        {"fc15 1969 coils", with_data({0x0F, 0x00, 0x00, 0x07, 0xB1, 0xF7}, 247), pe::Quantity{1969, 1968}},
        {"fc15 past end", with_data({0x0F, 0xFF, 0xF9, 0x00, 0x08, 0x01}, 1), pe::PastEnd{65529, 8}},
    };
    for (const auto& c : cases) {
        auto r = parse_request_pdu(c.pdu);
        // Asserted because the next line reads error(), which has meaning only for a failed
        // result.
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.want) << c.what << ": " << to_string(r.error());
    }
}

TEST(MakeWriteRegistersRequest, Limits) {
    // The largest write that fits: 123 values from 65413 end exactly at 65535.
    auto ok = make_write_registers_request(65413, std::vector<std::uint16_t>(123, 7));
    ASSERT_TRUE(ok.ok());
    // The outer parentheses keep the commas inside the braces from being taken as separate macro
    // arguments. Naming Request gives both sides of the comparison the same type.
    EXPECT_EQ(ok.value(), (Request{WriteMultipleRegisters{65413, std::vector<std::uint16_t>(123, 7)}}));

    auto none = make_write_registers_request(0, {});
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), (PduError{pe::Quantity{0, 123}}));

    // One value over the limit. The address is 0, so the range check cannot be the cause of the
    // failure.
    auto many = make_write_registers_request(0, std::vector<std::uint16_t>(124));
    ASSERT_FALSE(many.ok());
    EXPECT_EQ(many.error(), (PduError{pe::Quantity{124, 123}}));

    // Two values are well within the limit, but the second one would need address 65536.
    auto past = make_write_registers_request(65535, {1, 2});
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error(), (PduError{pe::PastEnd{65535, 2}}));
}

// An exception sent by the device counts as a successful parse and arrives as a value. Errors are
// kept for replies that do not fit the request.
TEST(ParseReplyPdu, GoodReplies) {
    struct Case {
        const char* what;
        Request r;
        Bytes pdu;
        Reply want;
    };
    // Bits are unpacked from the lowest upwards: FD is 1111 1101, so the ninth and tenth coils are
    // on and off, and the rest is ignored because the request asked for 10. An exception reply
    // sets the top bit of the function code, so 83 gives function 3 and 90 gives 16. The raw
    // exception code is kept beside the enum, so 0 and 7 can still be told apart although both map
    // to Other.
    const std::vector<Case> cases = {
        // 10 coils in two bytes; the six padding bits of the second byte are dropped.
        {"fc01 10 coils",
         ReadCoils{20, 10},
         {0x01, 0x02, 0xCD, 0xFD},
         reply::Bits{{true, false, true, true, false, false, true, true, true, false}}},
        {"fc02", ReadDiscreteInputs{0, 3}, {0x02, 0x01, 0x05}, reply::Bits{{true, false, true}}},
        {"fc03",
         ReadHoldingRegisters{100, 2},
         {0x03, 0x04, 0x00, 0x0A, 0x01, 0x02},
         reply::Words{{10, 0x0102}}},
        {"fc04", ReadInputRegisters{0, 1}, {0x04, 0x02, 0xFF, 0xFF}, reply::Words{{0xFFFF}}},
        {"fc05 on",
         WriteSingleCoil{65535, true},
         {0x05, 0xFF, 0xFF, 0xFF, 0x00},
         reply::CoilEcho{65535, true}},
        {"fc05 off", WriteSingleCoil{3, false}, {0x05, 0x00, 0x03, 0x00, 0x00}, reply::CoilEcho{3, false}},
        {"fc06",
         WriteSingleRegister{1, 0x1234},
         {0x06, 0x00, 0x01, 0x12, 0x34},
         reply::RegisterEcho{1, 0x1234}},
        {"fc15",
         WriteMultipleCoils{19, std::vector<bool>(10)},
         {0x0F, 0x00, 0x13, 0x00, 0x0A},
         reply::MultiEcho{19, 10}},
        {"fc16", WriteMultipleRegisters{1, {1, 2}}, {0x10, 0x00, 0x01, 0x00, 0x02}, reply::MultiEcho{1, 2}},
        {"exception 83 02",
         ReadHoldingRegisters{0, 1},
         {0x83, 0x02},
         reply::Exception{3, 2, ExceptionCode::IllegalDataAddress}},
        {"exception 83 07",
         ReadHoldingRegisters{0, 1},
         {0x83, 0x07},
         reply::Exception{3, 7, ExceptionCode::Other}},
        {"exception code 0",
         WriteMultipleRegisters{1, {1}},
         {0x90, 0x00},
         reply::Exception{16, 0, ExceptionCode::Other}},
        {"exception 8F 0B",
         WriteMultipleCoils{0, {true}},
         {0x8F, 0x0B},
         reply::Exception{15, 11, ExceptionCode::GatewayTargetFailedToRespond}},
    };
    for (const auto& c : cases) {
        auto r = parse_reply_pdu(c.r, c.pdu);
        // The error streams as it is, without to_string: this parser returns finished text,
        // whereas parse_request_pdu returns a PduError.
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
        EXPECT_EQ(r.value(), c.want) << c.what;
    }
}

TEST(ParseReplyPdu, MalformedRepliesGiveTheirText) {
    struct Case {
        const char* what;
        Request r;
        Bytes pdu;
        const char* text;
    };
    // Expected sizes come from the request: 10 coils need 2 data bytes and so a PDU of 4, and 3
    // registers need 2 + 6 = 8. The byte count is checked before the total length, so 01 01 FF is
    // reported as byte count 1 although it is also one byte short. With no byte count present at
    // all, the length is reported instead. A write echo must match in address and in value or
    // quantity; an impossible coil value such as 0x1234 is treated as a plain mismatch and gets no
    // message of its own.
    const std::vector<Case> cases = {
        {"empty", ReadHoldingRegisters{0, 1}, {}, "empty PDU"},
        {"exception too long", ReadHoldingRegisters{0, 1}, {0x83, 0x02, 0x00}, "PDU length 3, expected 2"},
        {"exception too short", ReadHoldingRegisters{0, 1}, {0x83}, "PDU length 1, expected 2"},
        {"other function",
         ReadHoldingRegisters{0, 1},
         {0x04, 0x02, 0x00, 0x01},
         "function code 0x04 in reply, expected 0x03"},
        {"exception of other function",
         ReadHoldingRegisters{0, 1},
         {0x84, 0x02},
         "function code 0x84 in reply, expected 0x03"},
        {"fc only", ReadCoils{0, 10}, {0x01}, "PDU length 1, expected 4"},
        {"fc03 fc only", ReadHoldingRegisters{0, 3}, {0x03}, "PDU length 1, expected 8"},
        {"byte count", ReadCoils{0, 10}, {0x01, 0x01, 0xFF}, "byte count 1, expected 2"},
        {"data short", ReadCoils{0, 10}, {0x01, 0x02, 0xFF}, "PDU length 3, expected 4"},
        {"data long", ReadHoldingRegisters{0, 1}, {0x03, 0x02, 0x00, 0x01, 0x00}, "PDU length 5, expected 4"},
        {"word byte count", ReadInputRegisters{0, 2}, {0x04, 0x02, 0x00, 0x01}, "byte count 2, expected 4"},
        {"echo short", WriteSingleRegister{1, 2}, {0x06, 0x00, 0x01, 0x00}, "PDU length 4, expected 5"},
        {"echo long",
         WriteMultipleRegisters{1, {2}},
         {0x10, 0x00, 0x01, 0x00, 0x01, 0x00},
         "PDU length 6, expected 5"},
        {"coil echo other value",
         WriteSingleCoil{1, false},
         {0x05, 0x00, 0x01, 0xFF, 0x00},
         "reply does not echo the request"},
        {"coil echo invalid",
         WriteSingleCoil{1, true},
         {0x05, 0x00, 0x01, 0x12, 0x34},
         "reply does not echo the request"},
        {"coil echo address",
         WriteSingleCoil{1, true},
         {0x05, 0x00, 0x02, 0xFF, 0x00},
         "reply does not echo the request"},
        {"register echo value",
         WriteSingleRegister{1, 2},
         {0x06, 0x00, 0x01, 0x00, 0x03},
         "reply does not echo the request"},
        {"multi echo quantity",
         WriteMultipleCoils{0, std::vector<bool>(9)},
         {0x0F, 0x00, 0x00, 0x00, 0x08},
         "reply does not echo the request"},
        {"multi echo address",
         WriteMultipleRegisters{5, {1}},
         {0x10, 0x00, 0x04, 0x00, 0x01},
         "reply does not echo the request"},
    };
    for (const auto& c : cases) {
        auto r = parse_reply_pdu(c.r, c.pdu);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.text) << c.what;
    }
}

TEST(Names, ExceptionNames) {
    struct Case {
        std::uint8_t code;
        ExceptionCode kind;
        const char* name;
    };
    // 7 and 9 lie between known codes and still count as non-standard, so the mapping cannot be a
    // simple range test. 0 and 255 cover the ends of the byte.
    const Case cases[] = {
        {1, ExceptionCode::IllegalFunction, "Illegal function"},
        {2, ExceptionCode::IllegalDataAddress, "Illegal data address"},
        {3, ExceptionCode::IllegalDataValue, "Illegal data value"},
        {4, ExceptionCode::ServerDeviceFailure, "Server device failure"},
        {5, ExceptionCode::Acknowledge, "Acknowledge"},
        {6, ExceptionCode::ServerDeviceBusy, "Server device busy"},
        {8, ExceptionCode::MemoryParityError, "Memory parity error"},
        {10, ExceptionCode::GatewayPathUnavailable, "Gateway path unavailable"},
        {11, ExceptionCode::GatewayTargetFailedToRespond, "Gateway target failed to respond"},
        {0, ExceptionCode::Other, "Non-standard exception"},
        {7, ExceptionCode::Other, "Non-standard exception"},
        {9, ExceptionCode::Other, "Non-standard exception"},
        {12, ExceptionCode::Other, "Non-standard exception"},
        {255, ExceptionCode::Other, "Non-standard exception"},
    };
    for (const auto& c : cases) {
        // The cast to int makes a failure print the number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(exception_code_from(c.code), c.kind) << int(c.code);
        EXPECT_EQ(exception_name(c.code), c.name) << int(c.code);
    }
}

TEST(Names, FunctionNames) {
    struct Case {
        std::uint8_t code;
        const char* name;
    };
    // 23 has a name although no Request in these tests uses it, so having a name does not mean
    // that a function can be encoded.
    const Case cases[] = {
        {1, "Read coils"},
        {2, "Read discrete inputs"},
        {3, "Read holding registers"},
        {4, "Read input registers"},
        {5, "Write single coil"},
        {6, "Write single register"},
        {15, "Write multiple coils"},
        {16, "Write multiple registers"},
        {23, "Read/write multiple registers"},
        {0, "Unknown function"},
        {7, "Unknown function"},
        {0x2B, "Unknown function"},
        {127, "Unknown function"},
    };
    for (const auto& c : cases) EXPECT_EQ(function_name(c.code), c.name) << int(c.code);
}

TEST(RequestSummary, EveryKind) {
    struct Case {
        Request r;
        const char* text;
    };
    // The summary checks nothing and must cope with requests the parser refuses. The last address
    // is worked out in more than 16 bits, so 65535 with quantity 2 ends at 65536 and does not wrap
    // to 0. A quantity of 0 puts the end one below the start, as in 5..4, except at address 0,
    // where it stays at 0.
    const std::vector<Case> cases = {
        {ReadHoldingRegisters{100, 10}, "Read HR 100..109 (10)"},
        {ReadCoils{0, 1}, "Read CO 0..0 (1)"},
        {ReadDiscreteInputs{20, 8}, "Read DI 20..27 (8)"},
        {ReadInputRegisters{65535, 2}, "Read IR 65535..65536 (2)"},
        {ReadInputRegisters{0, 0}, "Read IR 0..0 (0)"},
        {ReadHoldingRegisters{5, 0}, "Read HR 5..4 (0)"},
        {WriteMultipleCoils{19, std::vector<bool>(10)}, "Write CO\u00D7N 19..28 (10)"},
        {WriteMultipleRegisters{65535, {1, 2}}, "Write HR\u00D7N 65535..65536 (2)"},
        {WriteSingleCoil{5, true}, "Write CO 5 = ON"},
        {WriteSingleCoil{65535, false}, "Write CO 65535 = OFF"},
        {WriteSingleRegister{7, 258}, "Write HR 7 = 258 (0x0102)"},
        {WriteSingleRegister{0, 0xFFFF}, "Write HR 0 = 65535 (0xFFFF)"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_request_summary(c.r), c.text);
    // The multiplication sign is U+00D7 in UTF-8.
    EXPECT_EQ(format_request_summary(WriteMultipleRegisters{0, {1}}), "Write HR\xC3\x97N 0..0 (1)");
}

TEST(Bytes, UnpackCoilBitsAndWords) {
    // 0x05 has bits 0 and 2 set, which gives on, off, on. In the second byte just the top bit is
    // set, so of the last two coils index 15 is on and index 14 is off.
    const Bytes bits{0x05, 0x80};
    EXPECT_EQ(unpack_coil_bits(bits, 3), (std::vector<bool>{true, false, true}));
    auto all = unpack_coil_bits(bits, 16);
    EXPECT_TRUE(all[15]);
    EXPECT_FALSE(all[14]);
    EXPECT_TRUE(unpack_coil_bits({}, 0).empty());

    // Bytes are joined in pairs with the high one first. A byte left over at the end, here 0x77,
    // is dropped without an error, so a caller that cares about odd lengths has to check
    // beforehand.
    EXPECT_EQ(words_from_be_bytes(Bytes{0x01, 0x02, 0xFF, 0xFE, 0x77}),
              (std::vector<std::uint16_t>{0x0102, 0xFFFE}));
    EXPECT_TRUE(words_from_be_bytes(Bytes{0x01}).empty());
}

TEST(RequestAccessors, CodeAddressQuantity) {
    // The code depends on the request type alone, so even an empty write, which the parser would
    // refuse, has one.
    EXPECT_EQ(function_code(WriteMultipleCoils{}), 15);
    EXPECT_EQ(function_code(WriteMultipleRegisters{}), 16);
    EXPECT_EQ(request_address(WriteSingleRegister{42, 1}), 42);
    EXPECT_EQ(request_quantity(ReadCoils{0, 2000}), 2000u);
    // A single write carries no quantity field and counts as 1. For a multiple write the quantity
    // is the number of values it holds.
    EXPECT_EQ(request_quantity(WriteSingleCoil{0, true}), 1u);
    EXPECT_EQ(request_quantity(WriteMultipleRegisters{0, {1, 2, 3}}), 3u);
}
