/*
 * Pins the exact text the traffic view shows for Modbus frames, by comparing whole strings against
 * tables of cases. Small helpers build RTU or TCP frames from a raw PDU and capture the appended
 * summary, so a case states just the bytes, the unit and the wanted text. Further tests cover
 * address ranges, reply outcomes, hex dumps, and the filter that turns a ring of frames into a
 * list of positions, newest first. Expectations are non-fatal, so one failing row still lets the
 * rest of its table run.
 */
#include "model/views/traffic/frame_summary.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel/core/frame.hpp"

namespace korvel::app {
namespace {

using core::AddressNotation;
using core::RegisterKind;
using Bytes = std::vector<std::uint8_t>;

std::string fs_summary(const Bytes& frame, std::uint8_t unit, bool mbap, const core::Map* map = nullptr,
                       AddressNotation notation = AddressNotation::Protocol) {
    // The seed bracket must survive in front of the result, so a summary that assigned to the
    // string instead of appending would fail every case.
    std::string out = "[";  // the summary appends
    summarize_request_frame(frame, unit, mbap, notation, map, out);
    return out;
}

Bytes fs_rtu(std::uint8_t unit, const Bytes& pdu) {
    return core::build_rtu_frame(unit, pdu);
}
// The fixed 7 appears in no expected summary, so TCP cases differ by unit and PDU alone.
Bytes fs_tcp(std::uint8_t unit, const Bytes& pdu) {
    return core::build_tcp_frame(7, unit, pdu);
}

core::Map fs_map_with(std::vector<std::pair<RegisterKind, std::uint16_t>> regs) {
    core::Map m;
    // Names follow list order across all kinds (reg0, reg1, ...), so an expected name tells
    // exactly which entry was picked.
    int n = 0;
    for (const auto& [kind, address] : regs) {
        core::Register r;
        r.kind = kind;
        r.address = address;
        r.name = "reg" + std::to_string(n++);
        m.registers.push_back(r);
    }
    return m;
}

TEST(SummarizeRequestFrame, NamesWhatEachRequestAsks) {
    // Three registers share address 40: reg0 is an input register, reg1 and reg2 are holding
    // registers. Expecting reg1 for a write to 40 proves both that the kind is matched and that
    // the first of two duplicates wins. The map must outlive the cases, which keep a pointer to
    // it.
    const core::Map map =
        fs_map_with({{RegisterKind::Input, 40}, {RegisterKind::Holding, 40}, {RegisterKind::Holding, 40}});
    struct Case {
        const char* name;
        Bytes frame;
        std::uint8_t unit;
        bool mbap;
        const core::Map* map;
        AddressNotation notation;
        std::string want;
    };
    const AddressNotation P = AddressNotation::Protocol;
    // The bytes E2 80 93 are an en dash in UTF-8. The literal is split after them because a hex
    // escape takes every hex digit that follows, so an unsplit \x93109 would be one invalid
    // character. Ranges end at start + quantity - 1, as in 100 + 10 - 1 = 109. From 65530 ten
    // registers would end at 65539, so the end is held at 65535 while the count still reads 10. A
    // frame too short to hold a function code is malformed, even for unit 0, whereas a truncated
    // PDU keeps its function name.
    const std::vector<Case> cases = {
        {"read ten holding", fs_rtu(1, {3, 0, 100, 0, 10}), 1, false, nullptr, P,
         "Read HR 100\xE2\x80\x93"
         "109 (10)"},
        {"read coils one-based", fs_rtu(1, {1, 0, 0, 0, 8}), 1, false, nullptr, AddressNotation::OneBased,
         "Read coils 1\xE2\x80\x93"
         "8 (8)"},
        {"read DI modicon", fs_tcp(9, {2, 0, 4, 0, 1}), 9, true, nullptr, AddressNotation::Modicon,
         "Read DI 10005 (1)"},
        {"read IR", fs_tcp(9, {4, 0, 0, 0, 2}), 9, true, nullptr, P,
         "Read IR 0\xE2\x80\x93"
         "1 (2)"},
        {"range held at 65535", fs_rtu(1, {3, 0xFF, 0xFA, 0, 10}), 1, false, nullptr, P,
         "Read HR 65530\xE2\x80\x93"
         "65535 (10)"},
        {"quantity 0 writes the start alone", fs_rtu(1, {3, 0, 5, 0, 0}), 1, false, nullptr, P,
         "Read HR 5 (0)"},
        {"write coils", fs_rtu(1, {15, 0, 2, 0, 3, 1, 5}), 1, false, nullptr, P,
         "Write coils 2\xE2\x80\x93"
         "4 (3)"},
        {"write registers", fs_rtu(1, {16, 0, 2, 0, 2, 4, 0, 1, 0, 2}), 1, false, nullptr, P,
         "Write HRs 2\xE2\x80\x93"
         "3 (2)"},
        {"coil on", fs_rtu(1, {5, 0, 7, 0xFF, 0}), 1, false, nullptr, P, "Write coil 7 ON"},
        {"coil off", fs_rtu(1, {5, 0, 7, 0, 0}), 1, false, nullptr, P, "Write coil 7 OFF"},
        {"coil invalid value reads off", fs_rtu(1, {5, 0, 7, 0x12, 0x34}), 1, false, nullptr, P,
         "Write coil 7 OFF"},
        {"write register without map", fs_rtu(1, {6, 0, 40, 0x01, 0x2C}), 1, false, nullptr, P,
         "Write HR 40 = 0x012C"},
        {"write register names the first holding register", fs_rtu(1, {6, 0, 40, 0, 1}), 1, false, &map, P,
         "Write HR 40 = 0x0001 reg1"},
        {"write register with no holding register there", fs_rtu(1, {6, 0, 41, 0, 1}), 1, false, &map, P,
         "Write HR 41 = 0x0001"},
        {"unnamed code with full PDU", fs_rtu(1, {8, 0, 0, 0x12, 0x34}), 1, false, nullptr, P, "FC 8"},
        {"named code without a fs_summary form", fs_rtu(1, {23, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0}), 1, false,
         nullptr, P, "R/W HRs"},
        {"short PDU keeps the name", fs_rtu(1, {3, 0}), 1, false, nullptr, P, "Read HR"},
        {"short PDU broadcast", fs_rtu(0, {3, 0}), 0, false, nullptr, P, "Read HR broadcast"},
        {"short unnamed PDU", fs_rtu(1, {0x41}), 1, false, nullptr, P, "FC 65"},
        {"broadcast write", fs_rtu(0, {6, 0, 1, 0, 2}), 0, false, nullptr, P,
         "Write HR 1 = 0x0002 broadcast"},
        {"RTU of 3 bytes", Bytes{0, 3, 0}, 0, false, nullptr, P, "malformed request"},
        {"MBAP of 7 bytes", Bytes{0, 1, 0, 0, 0, 1, 0}, 0, true, nullptr, P, "malformed request"},
        {"empty", Bytes{}, 1, true, nullptr, P, "malformed request"},
    };
    // The bracket added here matches the seed in fs_summary.
    for (const Case& c : cases)
        EXPECT_EQ(fs_summary(c.frame, c.unit, c.mbap, c.map, c.notation), "[" + c.want) << c.name;
}

TEST(FormatAddressRange, WritesTheFirstAndTheLastAddress) {
    struct Case {
        std::uint16_t start, count;
        RegisterKind kind;
        AddressNotation notation;
        std::string want;
    };
    // Counts 0 and 1 both give the start alone. In 16 bits 65530 + 9 would wrap to 3, hence the
    // case that stops at 65535. Kind matters for Modicon notation, where input register 0 reads
    // 30001, while one-based notation merely adds 1.
    const std::vector<Case> cases = {
        {100, 10, RegisterKind::Holding, AddressNotation::Protocol,
         "100\xE2\x80\x93"
         "109"},
        {100, 1, RegisterKind::Holding, AddressNotation::Protocol, "100"},
        {100, 0, RegisterKind::Holding, AddressNotation::Protocol, "100"},
        {65530, 10, RegisterKind::Holding, AddressNotation::Protocol,
         "65530\xE2\x80\x93"
         "65535"},
        {0, 2, RegisterKind::Input, AddressNotation::Modicon,
         "30001\xE2\x80\x93"
         "30002"},
        {0, 2, RegisterKind::Coil, AddressNotation::OneBased,
         "1\xE2\x80\x93"
         "2"},
    };
    for (const Case& c : cases) {
        std::string out;
        format_address_range(c.start, c.count, c.kind, c.notation, out);
        EXPECT_EQ(out, c.want) << c.start << " " << c.count;
    }
}

TEST(SummarizeReplyFrame, EveryOutcome) {
    namespace o = engine::frame_outcome;
    const struct {
        engine::FrameOutcome outcome;
        std::uint8_t unit;
        std::string text;
    } cases[] = {
        {o::Ok{}, 1, "ok"},
        {o::Ok{}, 0, "broadcast"},
        {o::Exception{0x02}, 1, "exception 02 Illegal data address"},
        {o::Exception{0x0B}, 1, "exception 0B Gateway target failed to respond"},
        {o::Exception{0x07}, 1, "exception 07 Non-standard exception"},
        {o::Exception{0xFF}, 1, "exception FF Non-standard exception"},
        {o::Timeout{}, 9, "timeout"},
        {o::CrcMismatch{0x1234, 0x3412}, 9, "CRC mismatch"},
        {o::Malformed{"byte count 5 for 2 registers"}, 9, "malformed: byte count 5 for 2 registers"},
    };
    for (const auto& c : cases) {
        std::string out = "[";
        summarize_reply_frame(c.outcome, c.unit, out);
        EXPECT_EQ(out, "[" + c.text) << c.text;
    }
}

TEST(FilterFrames, NewestFirstWithEveryFilterAtOnce) {
    engine::FrameRing ring;
    // The stale 99 shows that the output is replaced, even when the ring is empty.
    std::vector<std::uint32_t> got = {99};
    filter_frames(ring, FrameFilter{}, got);
    EXPECT_TRUE(got.empty());

    // seq, unit, function, failed
    const struct {
        std::uint64_t seq;
        std::uint8_t unit, function;
        bool failed;
    } frames[] = {{10, 1, 3, false}, {11, 2, 3, true}, {12, 1, 0x83, true}, {13, 1, 16, false}, {14, 1, 3, true}};
    // Frames go in oldest first, so position 0 holds seq 10 and position 4 holds seq 14.
    for (const auto& f : frames) {
        engine::FrameRecord r;
        r.seq = f.seq;
        r.unit = f.unit;
        r.function = f.function;
        // Frames that did not fail keep the default outcome, which the errors-only case relies on
        // not counting as an error.
        if (f.failed) r.outcome = engine::frame_outcome::Timeout{};
        ring.push(r);
    }
    // The limit is inclusive: 12 keeps seq 10 to 12, positions 2, 1, 0. Function 3 also accepts
    // 0x83, the same code with the exception bit set. With everything on, the limit of 13 drops
    // position 4, the unit drops 1, and the error filter drops 0 and 3, which leaves 2.
    const struct {
        const char* what;
        FrameFilter filter;
        std::vector<std::uint32_t> positions;
    } cases[] = {
        {"all", {}, {4, 3, 2, 1, 0}},
        {"paused at 12", {.limit_on = true, .limit = 12}, {2, 1, 0}},
        {"unit 2", {.unit_on = true, .unit = 2}, {1}},
        {"FC03 with its exception reply", {.function_on = true, .function = 3}, {4, 2, 1, 0}},
        {"errors only", {.errors_only = true}, {4, 2, 1}},
        {"all at once", {.limit_on = true, .limit = 13, .unit_on = true, .unit = 1, .function_on = true,
                         .function = 3, .errors_only = true}, {2}},
        {"nothing passes", {.unit_on = true, .unit = 7}, {}},
    };
    for (const auto& c : cases) {
        // The vector is reused from case to case, so leftovers of the previous result would show
        // up as a mismatch.
        filter_frames(ring, c.filter, got);
        EXPECT_EQ(got, c.positions) << c.what;
    }
}

TEST(FormatHexSpaced, UpperCaseSingleBlanks) {
    // The existing prefix has to stay, and no blank may follow the last byte. Values below 0x10
    // keep their leading zero, as in 0A.
    std::string out = "TX ";
    format_hex_spaced(Bytes{0x01, 0x03, 0x00, 0x0a, 0xff}, out);
    EXPECT_EQ(out, "TX 01 03 00 0A FF");
    out.clear();
    format_hex_spaced(Bytes{}, out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(hex_string(Bytes{0xab}), "AB");
    EXPECT_EQ(hex_string(Bytes{}), "");
}

}  // namespace
}  // namespace korvel::app
