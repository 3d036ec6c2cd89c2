// The link's reply reader: how an MBAP or RTU reply is found in the received bytes, the echo check, and the
// verdict on a delimited frame.
#include <gtest/gtest.h>

#include <vector>

#include "korvel/core/frame.hpp"
#include "reply_reader.hpp"

namespace korvel::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;
using reply_step::Complete;
using reply_step::Drop;
using reply_step::NeedMore;
using reply_step::OutOfStep;
using reply_step::UnexpectedFunction;

// The length field is written as given and not worked out from rest, so a case can announce a size
// that its bytes don't have. mbap(5, 0, 5, {1, 3, 2, 0, 42}) gives 0 5 0 0 0 5 1 3 2 0 42: six
// header bytes, high byte first, then five more.
Bytes mbap(std::uint16_t tid, std::uint16_t protocol, std::uint16_t length, Bytes rest) {
    Bytes b{static_cast<std::uint8_t>(tid >> 8),      static_cast<std::uint8_t>(tid),
            static_cast<std::uint8_t>(protocol >> 8), static_cast<std::uint8_t>(protocol),
            static_cast<std::uint8_t>(length >> 8),   static_cast<std::uint8_t>(length)};
    for (std::uint8_t x : rest) b.push_back(x);
    return b;
}

// The first argument is a copy, so the shared frames a table joins stay unchanged for its later
// rows.
Bytes cat(Bytes a, const Bytes& b) {
    for (std::uint8_t x : b) a.push_back(x);
    return a;
}

// The first byte is the unit and the rest is the PDU, so b must not be empty. The builder adds two
// CRC bytes: five bytes in give a frame of seven.
Bytes rtu(Bytes b) {
    return core::build_rtu_frame(b[0], core::ByteView(b).subspan(1));
}

TEST(MbapReplyStep, Cases) {
    // Length 5 counts what follows the length field: unit, function, byte count and two data
    // bytes. The whole frame is 6 + 5 = 11 bytes, the count that Complete and Drop carry below.
    const Bytes ok = mbap(5, 0, 5, {1, 3, 2, 0, 42});
    const Bytes stale = mbap(4, 0, 5, {1, 3, 2, 0, 7});
    struct Case {
        const char* name;
        Bytes rx;
        MbapReplyStep want;
    };
    // The end of a frame is 6 + length, and lengths 2 to 254 are taken, which gives frames of 8 to
    // 260 bytes. A length outside that range is OutOfStep from the header alone, without waiting
    // for a body, and its count can pass 16 bits: 6 + 65535 = 65541. A stale frame is dropped only
    // once it is there in full; until then the step asks for more bytes.
    const Case cases[] = {
        {"empty", {}, NeedMore{}},
        {"five bytes", {0, 5, 0, 0, 0}, NeedMore{}},
        {"header only", Bytes(ok.begin(), ok.begin() + 6), NeedMore{}},
        {"one byte short", Bytes(ok.begin(), ok.end() - 1), NeedMore{}},
        {"complete", ok, Complete{11}},
        {"complete with the next frame behind", cat(ok, stale), Complete{11}},
        {"stale transaction", cat(stale, ok), Drop{11}},
        {"stale and partial", Bytes(stale.begin(), stale.end() - 2), NeedMore{}},
        {"wrong protocol id is still delimited", mbap(5, 1, 5, {1, 3, 2, 0, 42}), Complete{11}},
        {"length 0", mbap(5, 0, 0, {}), OutOfStep{6}},
        {"length 1", mbap(5, 0, 1, {1}), OutOfStep{7}},
        {"length 2", mbap(5, 0, 2, {1, 0x83}), Complete{8}},
        {"length 254", mbap(5, 0, 254, Bytes(254, 0)), Complete{260}},
        {"length 255", mbap(5, 0, 255, {}), OutOfStep{261}},
        {"length 65535", mbap(5, 0, 0xFFFF, {}), OutOfStep{65541}},
        {"out of step behind a stale frame is met after it", cat(stale, mbap(5, 0, 0, {})), Drop{11}},
    };
    // The 5 is the transaction id being waited for, which is why the frame with id 4 counts as
    // stale.
    for (const auto& c : cases) EXPECT_EQ(mbap_reply_step(c.rx, 5), c.want) << c.name;
}

TEST(MbapReplyStep, StaleFramesAreDroppedUntilTheMatchingOne) {
    Bytes rx =
        cat(cat(mbap(1, 0, 3, {1, 0x83, 2}), mbap(2, 0, 5, {1, 3, 2, 0, 1})), mbap(3, 0, 5, {1, 3, 2, 0, 9}));
    // Works the way a caller has to: cut off the dropped bytes and ask again. The drops are 6 + 3
    // = 9 and then 6 + 5 = 11 bytes, so the third frame ends up at the front. Each drop must be
    // larger than zero or the loop would not end.
    for (;;) {
        const MbapReplyStep step = mbap_reply_step(rx, 3);
        const auto* drop = std::get_if<Drop>(&step);
        if (!drop) break;
        rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(drop->count));
    }
    EXPECT_EQ(mbap_reply_step(rx, 3), MbapReplyStep(Complete{11}));
    // Index 10 is the low byte of the register, after six header bytes, unit, function, byte count
    // and the high byte. The value 9 occurs there only in the third frame; the second has 1.
    EXPECT_EQ(rx[10], 9);
}

TEST(MbapReplyJudge, Cases) {
    const core::Request read = core::ReadHoldingRegisters{0, 1};
    {
        // The judge gets the request and the unit but no transaction id, as matching the id
        // belongs to the step before it. The data bytes 0 and 42 are one register, high byte
        // first.
        const auto o = judge_mbap_reply(read, 1, mbap(5, 0, 5, {1, 3, 2, 0, 42}));
        const auto& ok = std::get<exchange_outcome::Ok>(o);
        EXPECT_EQ(std::get<core::reply::Words>(*ok.reply).words, std::vector<std::uint16_t>{42});
    }
    // 0x83 is function 3 with the top bit set, which marks an exception; the byte after it is the
    // code.
    EXPECT_EQ(
        std::get<exchange_outcome::Exception>(judge_mbap_reply(read, 1, mbap(5, 0, 3, {1, 0x83, 2}))).code,
        2);
    struct Case {
        Bytes frame;
        std::string text;
    };
    // The first row is the frame that the step still delimits as Complete; the protocol id is
    // refused only here. The last one stops after the unit, so it has no function code to look at.
    const Case malformed[] = {
        {mbap(5, 1, 5, {1, 3, 2, 0, 42}), "MBAP protocol id 1, expected 0"},
        {mbap(5, 0, 5, {2, 3, 2, 0, 42}), "reply from unit 2"},
        {Bytes{0, 5, 0, 0, 0, 2, 1}, "frame too short"},
    };
    for (const auto& c : malformed) {
        // std::get throws when the outcome is another kind, so a wrong verdict fails here before
        // any text is compared.
        EXPECT_EQ(std::get<exchange_outcome::Malformed>(judge_mbap_reply(read, 1, c.frame)).text, c.text);
    }
    // A PDU of the wrong size is the PDU check's finding.
    EXPECT_TRUE(std::holds_alternative<exchange_outcome::Malformed>(
        judge_mbap_reply(read, 1, mbap(5, 0, 4, {1, 3, 2, 0}))));
}

TEST(EchoCheck, Cases) {
    const Bytes sent = rtu({1, 3, 0, 0, 0, 1});
    struct Case {
        const char* name;
        Bytes rx;
        EchoCheck want;
    };
    // The received bytes are compared with the sent ones as far as both go. Bytes behind a whole
    // echo are left for the reply, and one wrong byte decides at once: the reply 1 3 2 differs
    // from 1 3 0 at its third byte, although it is shorter than the echo. The last row needs a
    // sent frame whose final byte is not 0.
    const Case cases[] = {
        {"nothing yet", {}, EchoCheck::NeedMore},
        {"first bytes", {1, 3, 0}, EchoCheck::NeedMore},
        {"whole echo", sent, EchoCheck::Complete},
        {"echo and the reply's start", cat(sent, {1, 3}), EchoCheck::Complete},
        {"no echo, the reply instead", rtu({1, 3, 2, 0, 42}), EchoCheck::Differs},
        {"first byte differs", {2}, EchoCheck::Differs},
        {"last byte differs", cat(Bytes(sent.begin(), sent.end() - 1), {0}), EchoCheck::Differs},
    };
    for (const auto& c : cases) EXPECT_EQ(check_echo(c.rx, sent), c.want) << c.name;
}

TEST(RtuReplyStep, Cases) {
    const core::Request coils = core::ReadCoils{0, 10};
    const core::Request discrete = core::ReadDiscreteInputs{0, 3};
    const core::Request holding = core::ReadHoldingRegisters{0, 1};
    const core::Request inputs = core::ReadInputRegisters{0, 2};
    const core::Request coil = core::WriteSingleCoil{5, true};
    const core::Request reg = core::WriteSingleRegister{1, 0x1234};
    const core::Request coils_w = core::WriteMultipleCoils{0, {true, false}};
    const core::Request regs_w = core::WriteMultipleRegisters{9, {1, 2}};
    const Bytes ok03 = rtu({1, 3, 2, 0, 42});
    struct Case {
        const char* name;
        core::Request request;
        Bytes rx;
        RtuReplyStep want;
    };
    // RTU has no length field, so the size follows from the function. A read reply takes 3 + byte
    // count + 2 CRC bytes: 3 + 2 + 2 = 7 for one register, 3 + 255 + 2 = 260 at most. A write
    // reply is always 8 bytes and an exception 5. Bytes ahead of the first one that equals the
    // unit are dropped. An unexpected function is reported after three bytes for a read, but after
    // two for a write.
    const Case cases[] = {
        {"empty", holding, {}, NeedMore{}},
        {"unit only", holding, {1}, NeedMore{}},
        {"junk before the unit", holding, cat({0xAA, 0x55}, ok03), Drop{2}},
        {"junk only", holding, {0xAA, 0x55, 0x00}, Drop{3}},
        {"read, function only", holding, {1, 3}, NeedMore{}},
        {"read, partial", holding, {1, 3, 2, 0}, NeedMore{}},
        {"FC03 complete", holding, ok03, Complete{7}},
        {"FC03 with bytes behind", holding, cat(ok03, {9, 9}), Complete{7}},
        {"FC03 byte count 255 waits for 260", holding, cat({1, 3, 255}, Bytes(200, 0)), NeedMore{}},
        {"FC01", coils, rtu({1, 1, 2, 0xFF, 3}), Complete{7}},
        {"FC02", discrete, rtu({1, 2, 1, 5}), Complete{6}},
        {"FC04", inputs, rtu({1, 4, 4, 0, 1, 0, 2}), Complete{9}},
        {"FC05", coil, rtu({1, 5, 0, 5, 0xFF, 0}), Complete{8}},
        {"FC06", reg, rtu({1, 6, 0, 1, 0x12, 0x34}), Complete{8}},
        {"FC15", coils_w, rtu({1, 15, 0, 0, 0, 2}), Complete{8}},
        {"FC16", regs_w, rtu({1, 16, 0, 9, 0, 2}), Complete{8}},
        {"write, partial", reg, {1, 6, 0, 1}, NeedMore{}},
        {"exception of a read", holding, {1, 0x83, 2, 0xC0, 0xF1}, Complete{5}},
        {"exception of a write", regs_w, rtu({1, 0x90, 2}), Complete{5}},
        {"exception, partial", holding, {1, 0x83}, NeedMore{}},
        {"read, other function, two bytes", holding, {1, 7}, NeedMore{}},
        {"read, other function", holding, {1, 7, 0}, UnexpectedFunction{7}},
        {"write, other function", reg, {1, 3}, UnexpectedFunction{3}},
    };
    for (const auto& c : cases) EXPECT_EQ(rtu_reply_step(c.rx, c.request, 1), c.want) << c.name;
}

TEST(RtuReplyJudge, Cases) {
    const core::Request holding = core::ReadHoldingRegisters{0, 1};
    {
        const auto o = judge_rtu_reply(holding, rtu({1, 3, 2, 0, 42}));
        EXPECT_EQ(std::get<core::reply::Words>(*std::get<exchange_outcome::Ok>(o).reply).words,
                  std::vector<std::uint16_t>{42});
    }
    EXPECT_EQ(
        std::get<exchange_outcome::Exception>(judge_rtu_reply(holding, Bytes{1, 0x83, 2, 0xC0, 0xF1})).code,
        2);
    Bytes bad = rtu({1, 3, 2, 0, 42});
    // The CRC is sent low byte first, at indexes 5 and 6 of this seven-byte frame. It must be read
    // before the next line spoils it.
    const std::uint16_t computed = static_cast<std::uint16_t>(bad[5] | bad[6] << 8);
    // Only the received CRC changes, by its top bit. The data stays as it was, so the computed
    // value must still be the one saved above.
    bad[6] ^= 0x80;
    const auto crc = std::get<exchange_outcome::CrcMismatch>(judge_rtu_reply(holding, bad));
    EXPECT_EQ(crc.computed, computed);
    EXPECT_EQ(crc.received, static_cast<std::uint16_t>(bad[5] | bad[6] << 8));
    EXPECT_EQ(std::get<exchange_outcome::Malformed>(judge_rtu_reply(holding, Bytes{1, 3, 0})).text,
              "frame too short");
    // Good CRC, but two words for a read of one.
    EXPECT_TRUE(std::holds_alternative<exchange_outcome::Malformed>(
        judge_rtu_reply(holding, rtu({1, 3, 4, 0, 1, 0, 2}))));
}

}  // namespace
}  // namespace korvel::engine
