// The block write without a frame: the blocks it starts from, the values that follow this computer's
// clock, the checks and their texts, the result of each sent block and what the clicks queue.
#include "model/views/device/block_write.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/fixture/fixture.hpp"
#include "support/fixture_status.hpp"
#include "support/reading_slot.hpp"

namespace korvel::app {
namespace {

using core::DataTypeKind;
using core::RegisterKind;
using BlockValues = std::vector<std::string>;
// The UTF-8 bytes of an em dash, the text that stands where a result has no exception code.
const std::string kBlockDash = "\xE2\x80\x94";

// The defaults give a writable, ungrouped register of one word, so a test names just the property
// it is about.
core::Register block_holding(std::uint16_t address, std::string name, bool writable = true,
                       std::optional<std::string> group = std::nullopt,
                       DataTypeKind type = DataTypeKind::Uint16) {
    core::Register r;
    r.kind = RegisterKind::Holding;
    r.address = address;
    r.name = std::move(name);
    r.writable = writable;
    r.group = std::move(group);
    r.type.kind = type;
    return r;
}

// A unit whose readings are `words` (one slot per register, 0 leaves it unread).
engine::UnitStatus block_unit_of(const core::Map& map, std::uint8_t id, const std::vector<std::uint16_t>& words = {}) {
    engine::UnitStatus u;
    u.unit = id;
    // The unit owns a copy of the map, so the test's own map and the unit's are separate objects
    // with equal registers.
    u.map = std::make_shared<core::Map>(map);
    // One slot per register even when no words are given, because readings are found by the
    // register's index in the map.
    u.values.resize(map.registers.size());
    for (std::size_t i = 0; i < words.size() && i < u.values.size(); ++i)
        if (words[i] != 0) u.values[i] = testing::reading_slot({words[i]});
    return u;
}

core::Map block_map_of(std::vector<core::Register> regs) {
    core::Map m;
    m.registers = std::move(regs);
    return m;
}

// A clock group in its map, with a weekday register among it.
core::Map block_clock_map() {
    // The weekday sits in the middle at address 23. It has to be written with its group, though
    // the computer's time gives it no value.
    return block_map_of({block_holding(20, "rtc_year", true, "clock"), block_holding(21, "rtc_month", true, "clock"),
                   block_holding(22, "rtc_day", true, "clock"), block_holding(23, "rtc_weekday", true, "clock"),
                   block_holding(24, "rtc_hour", true, "clock"), block_holding(25, "rtc_min", true, "clock"),
                   block_holding(26, "rtc_sec", true, "clock")});
}

// ---- The blocks ----

TEST(BlockWrite, FirstBlockFromTheFirstWritableGroup) {
    StatusSnapshot status = build_fixture();
    // A reference into the snapshot, so the snapshot has to outlive it.
    const engine::UnitStatus& room = testing::fixture_unit(status, "linea", 1);
    const BlockWriteDialog d = make_block_write_dialog(room, *room.map);
    ASSERT_EQ(d.blocks.size(), 1u);
    // The values are texts, one for each register from address 15 to 19, as the dialog edits them.
    // The group "clock" gets its own title and the clock mark, and the block goes to the unit's
    // own id.
    EXPECT_EQ(d.blocks[0], (WriteBlockDraft{"Controller clock", {"13", "10", "26", "14", "23"}, 15, true, 1}));
    EXPECT_FALSE(d.request);
    EXPECT_FALSE(d.extra_block);
    EXPECT_FALSE(d.use_computer_time);

    // Another group keeps its name and is no clock; members are taken by address, unread ones as "0";
    // the group starts from its first writable member, in map order.
    const core::Map recipe = block_map_of({block_holding(9, "speed", false, "recipe"), block_holding(4, "temp", true, "recipe"),
                                     block_holding(1, "fill", true, "other")});
    // The words follow map order: speed is unread, temp reads 65535 and fill reads 3. Fill has the
    // lowest address, but temp is the first writable member in the map, so its group is taken.
    const BlockWriteDialog r = make_block_write_dialog(block_unit_of(recipe, 7, {0, 65535, 3}), recipe);
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_EQ(r.blocks[0], (WriteBlockDraft{"recipe", {"65535", "0"}, 4, false, 7}));

    // The first register has no group and the second one's group has no writable member, so the
    // dialog opens without a block.
    const core::Map none = block_map_of({block_holding(0, "a"), block_holding(1, "b", false, "g")});
    EXPECT_TRUE(make_block_write_dialog(block_unit_of(none, 1), none).blocks.empty());
}

TEST(BlockWrite, ExtraBlockForUnitZero) {
    struct Case {
        const char* what;
        core::Map map;
        std::optional<WriteBlockDraft> block;
    };
    core::Register labelled = block_holding(3, "sp");
    labelled.label = "Set point";
    // A 32-bit value takes two registers, so it cannot be one entry of a block that holds one word
    // per row.
    core::Register wide = block_holding(11, "total", true, std::nullopt, DataTypeKind::Uint32);
    core::Register text2 = block_holding(13, "tag", true, std::nullopt, DataTypeKind::Ascii);
    // Two characters fill exactly one register and qualify; the three of the next text need a
    // second register and do not.
    text2.type.ascii_chars = 2;
    core::Register text3 = text2;
    text3.address = 12;
    text3.type.ascii_chars = 3;
    // In the first case the usable addresses are 3, 4, 6, 7 and 8. The pair 3, 4 is too short, so
    // the block starts at 6 and is named after the register there. In the second case 3 and 5 do
    // not touch, so the lowest one goes alone and "Set point" is cut to "Set".
    const std::vector<Case> cases = {
        {"the first run of three", block_map_of({labelled, block_holding(4, "b"), block_holding(8, "x"), block_holding(7, "w"), block_holding(6, "v")}),
         WriteBlockDraft{"v (3 registers)", {"0", "0", "0"}, 6, false, 0}},
        {"no run: the first alone, by its label's first word", block_map_of({block_holding(5, "e"), labelled}),
         WriteBlockDraft{"Set (1 register)", {"0"}, 3, false, 0}},
        {"grouped, read-only, wide and long texts are left out",
         block_map_of({block_holding(1, "g", true, "grp"), block_holding(2, "ro", false), wide, text3, text2}),
         WriteBlockDraft{"tag (1 register)", {"0"}, 13, false, 0}},
        {"no candidate", block_map_of({block_holding(1, "g", true, "grp"), block_holding(2, "ro", false)}), std::nullopt},
    };
    for (const Case& c : cases) {
        BlockWriteDialog d;
        // Set beforehand to show that adding a block drops the earlier request, whose results no
        // longer match the blocks.
        d.request = 5;
        // The unit is 9, yet the expected blocks go to unit 0: the extra block does not take over
        // the unit's id.
        add_extra_block(d, block_unit_of(c.map, 9), c.map);
        if (!c.block) {
            EXPECT_TRUE(d.blocks.empty()) << c.what;
            EXPECT_FALSE(d.extra_block) << c.what;
            continue;
        }
        ASSERT_EQ(d.blocks.size(), 1u) << c.what;
        EXPECT_EQ(d.blocks[0], *c.block) << c.what;
        EXPECT_TRUE(d.extra_block) << c.what;
        EXPECT_FALSE(d.request) << c.what;
    }

    // The cold-room controller: its defrost settings, with their readings.
    StatusSnapshot status = build_fixture();
    engine::UnitStatus& room = testing::fixture_unit(status, "linea", 1);
    BlockWriteState state;
    state.extra_block = true;
    // Makes the dialog with its clock block first, then adds the extra block that the state's flag
    // asks for.
    const BlockWriteDialog& d = ensure_block_write_dialog(state, room, *room.map);
    ASSERT_EQ(d.blocks.size(), 2u);
    BlockValues readings;
    // The expected texts come from the fixture's own readings, so the test holds if those numbers
    // change.
    for (const char* name : {"defrost_interval", "defrost_end_temp", "defrost_max_time"})
        readings.push_back(std::to_string(room.values[testing::fixture_register_index(room, name)].words[0]));
    EXPECT_EQ(d.blocks[1], (WriteBlockDraft{"Defrost (3 registers)", readings, 7, false, 0}));
    EXPECT_FALSE(state.extra_block);  // taken once
}

// ---- This computer's time ----

TEST(BlockWrite, ClockComponentByTheEndOfTheName) {
    // Year, month, day, hour, minute and second, each with a different value so that a mixed-up
    // part would show.
    const LocalDateTime now{2031, 7, 4, 9, 58, 17};
    struct Case {
        const char* name;
        std::optional<int> value;
    };
    // The last part of the name decides, whatever its case. "weekday" ends in "day" but is not the
    // day, and "hours" is no match for "hour". The year has two digits, so 2031 gives 31.
    const std::vector<Case> cases = {
        {"clock_day", 4},     {"Clock_Weekday", std::nullopt}, {"weekday", std::nullopt}, {"DAY", 4},
        {"clock_month", 7},   {"year", 31},                    {"clock_hour", 9},        {"minute", 58},
        {"rtc_min", 58},      {"second", 17},                  {"t_sec", 17},            {"clock_dst", std::nullopt},
        {"hours", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(clock_component(c.name, now), c.value) << c.name;
    // The year 2000 gives 0, which is a value and must not be confused with having none.
    EXPECT_EQ(clock_component("year", LocalDateTime{2000, 1, 1, 0, 0, 0}), 0);
}

TEST(BlockWrite, ComputerTimeFillsTheClockRowsAndKeepsTheWeekday) {
    const core::Map map = block_clock_map();
    BlockWriteDialog d = make_block_write_dialog(block_unit_of(map, 1), map);
    ASSERT_EQ(d.blocks.size(), 1u);
    ASSERT_TRUE(d.blocks[0].clock);
    // Each value differs from the time applied below, so a row that was filled can be told from
    // one that was kept.
    d.blocks[0].values = {"1", "2", "3", "6", "5", "6", "7"};
    const LocalDateTime now{2026, 12, 16, 8, 42, 59};

    apply_computer_time(d, map, now);  // not ticked: nothing moves
    EXPECT_EQ(d.blocks[0].values, (BlockValues{"1", "2", "3", "6", "5", "6", "7"}));

    d.use_computer_time = true;
    apply_computer_time(d, map, now);
    // Row 3, the weekday, keeps its 6 while its neighbours change.
    EXPECT_EQ(d.blocks[0].values, (BlockValues{"26", "12", "16", "6", "8", "42", "59"}));
    // The same rule answers for each row whether it follows the clock, so it has to agree with the
    // rows that were just filled.
    for (std::size_t row = 0; row < 7; ++row)
        EXPECT_EQ(row_follows_computer_time(d, map, 0, row), row != 3) << row;

    // A block that is not the clock never follows it.
    d.blocks[0].clock = false;
    d.blocks[0].values[0] = "1";
    apply_computer_time(d, map, now);
    EXPECT_EQ(d.blocks[0].values[0], "1");
    EXPECT_FALSE(row_follows_computer_time(d, map, 0, 0));
}

// ---- Checks ----

TEST(BlockWrite, CheckTextsByFinding) {
    StatusSnapshot status = build_fixture();
    // The map belongs to the unit in the snapshot, which stays alive to the end of the test.
    const core::Map& map = *testing::fixture_unit(status, "linea", 1).map;
    struct Case {
        const char* what;
        WriteBlockDraft block;
        bool allow_broadcast;
        BlockCheck check;
    };
    // The literal is split before 247 because a hex escape takes in all hex digits after it;
    // unsplit, the digits would become part of the dash's last byte.
    const BlockCheckItem unit1{"unit 1 in 1\xE2\x80\x93" "247", true};
    const BlockCheckItem regs_ok{"every register writable and in range", true};
    const auto count = [](int n) { return BlockCheckItem{std::to_string(n) + " values (1\xE2\x80\x93" "123)", true}; };
    const BlockValues clock{"13", "10", "26", "14", "23"};
    // A check has three parts: unit, count and registers. They are judged separately, so one may
    // fail while the others pass. "-1" becomes 65535 and is then out of range for its register,
    // while 65536 does not fit 16 bits and is no number at all. "0x0A" is 10.
    const std::vector<Case> cases = {
        {"clean", {"c", clock, 15, true, 1}, false, {unit1, count(5), regs_ok}},
        {"-1 and hex parse", {"d", {"-1", "0x0A", "1"}, 7, false, 1}, false,
         {unit1, count(3), {"defrost_interval: 65535 is outside 1 to 24", false}}},
        {"unit 0 without broadcast", {"d", {"6", "80", "30"}, 7, false, 0}, false,
         {{"unit 0 is broadcast: every device on the bus would take this write, and none replies", false},
          count(3),
          regs_ok}},
        {"unit 0 with broadcast", {"d", {"6", "80", "30"}, 7, false, 0}, true,
         {{"unit 0 in 1\xE2\x80\x93" "247", true}, count(3), regs_ok}},
        {"unit 248", {"d", {"6"}, 7, false, 248}, false,
         {{"unit 248 is outside 1 to 247", false}, count(1), regs_ok}},
        {"65536 is not a number", {"c", {"13", "65536", "26", "14", "23"}, 15, true, 1}, false,
         {unit1, count(5), {std::string(not_a_number_text), false}}},
        {"no values", {"c", {}, 15, true, 1}, false, {unit1, {"no values", false}, regs_ok}},
        {"not writable", {"s", {"1"}, 5, false, 1}, false, {unit1, count(1), {"status is not writable", false}}},
        {"not in the map", {"s", {"1"}, 40, false, 1}, false,
         {unit1, count(1), {"address 40 is not in the map", false}}},
        {"out of the map's range", {"c", {"13", "13", "26", "14", "23"}, 15, true, 1}, false,
         {unit1, count(5), {"clock_month: 13 is outside 1 to 12", false}}},
        {"group split", {"c", {"13", "10"}, 15, true, 1}, false,
         {unit1, count(2),
          {"group \"clock\" must be written together; the block covers only part of it", false}}},
    };
    for (const Case& c : cases) {
        BlockWriteDialog d;
        // One block per dialog, so the first check belongs to it: checks come in the order of the
        // blocks.
        d.blocks = {c.block};
        const std::vector<BlockCheck> checks = block_checks(d, map, c.allow_broadcast);
        ASSERT_EQ(checks.size(), 1u) << c.what;
        EXPECT_EQ(checks[0], c.check) << c.what;
        // With a single block, the answer for the whole dialog has to equal that block's own.
        EXPECT_EQ(all_blocks_valid(checks), c.check.passes()) << c.what;
    }

    // 124 values: the count says so, once the values parse.
    BlockWriteDialog big;
    // One more than FC16 allows: 123 registers are 246 bytes, which with the 6 bytes before them
    // still fit the 253 bytes of a Modbus PDU. The other two parts of the check are not compared
    // here.
    big.blocks = {{"big", BlockValues(124, "1"), 100, false, 1}};
    EXPECT_EQ(block_checks(big, map, false)[0].count,
              (BlockCheckItem{"124 values: one FC16 carries at most 123", false}));

    // The words that go out: -1 as FFFF, and none when a value does not parse.
    EXPECT_EQ(block_item({"d", {"-1", "0x0A"}, 7, false, 1}).words, (std::vector<std::uint16_t>{0xFFFF, 0x000A}));
    // One bad value empties the whole list. Leaving out just that word would move the later ones
    // to the wrong registers.
    EXPECT_TRUE(block_item({"d", {"1", "x"}, 7, false, 1}).words.empty());
    // No checks count as valid, so this answer alone does not say that there is anything to write.
    EXPECT_TRUE(all_blocks_valid({}));

    // The request frame in RTU framing: unit, FC16, start, count, bytes, words, CRC; in MBAP framing the
    // header (transaction id given at send, protocol 0, length), unit and the same PDU. No words while one
    // does not parse.
    using Bytes = std::vector<std::uint8_t>;
    // Function 0x10, start 15, count 5, 10 data bytes, then 13, 10, 26, 14 and 23 with the high
    // byte first: 16 bytes in all.
    const Bytes pdu{0x10, 0x00, 0x0F, 0x00, 0x05, 0x0A, 0x00, 0x0D, 0x00, 0x0A, 0x00, 0x1A, 0x00, 0x0E, 0x00, 0x17};
    const RequestFrame rtu = block_frame({"c", clock, 15, true, 1}, core::Framing::Rtu);
    // One byte for the unit, 16 for the PDU and 2 for the CRC. The CRC bytes are counted but not
    // compared below.
    ASSERT_EQ(rtu.bytes.size(), 19u);
    EXPECT_EQ(rtu.bytes[0], 0x01);
    EXPECT_EQ(Bytes(rtu.bytes.begin() + 1, rtu.bytes.begin() + 17), pdu);
    const RequestFrame mbap = block_frame({"c", clock, 15, true, 1}, core::Framing::Mbap);
    ASSERT_EQ(mbap.bytes.size(), 23u);
    // The length field counts what follows it: the unit and the 16 bytes of the PDU, so 17.
    EXPECT_EQ(Bytes(mbap.bytes.begin(), mbap.bytes.begin() + 7), (Bytes{0, 0, 0, 0, 0, 17, 0x01}));
    EXPECT_EQ(Bytes(mbap.bytes.begin() + 7, mbap.bytes.end()), pdu);
    // Byte 1 belongs to the transaction id, which is not known before sending; the zeros in the
    // frame are not its real value.
    EXPECT_TRUE(assigned_at_send(mbap, 1));
    // The frame keeps its fixed fields without words: unit 1, function 1, start 2, count 2, byte
    // count 1 and CRC 2 make 9. In MBAP framing the 7 header bytes and 6 of the PDU make 13.
    EXPECT_EQ(block_frame({"c", {"x"}, 15, true, 1}, core::Framing::Rtu).bytes.size(), 9u);
    EXPECT_EQ(block_frame({"c", {"x"}, 15, true, 1}, core::Framing::Mbap).bytes.size(), 13u);
}

TEST(BlockWrite, ConfirmationTextAndButtonLabel) {
    BlockWriteDialog d;
    EXPECT_EQ(block_confirmation_text(d), "");
    d.blocks = {{"Controller clock", {}, 0, true, 1}};
    // This is the text the user has to type. A clock block asks for the short "clock", whatever
    // its title; another block asks for its name.
    EXPECT_EQ(block_confirmation_text(d), "clock");
    d.blocks[0].clock = false;
    EXPECT_EQ(block_confirmation_text(d), "Controller clock");
    EXPECT_EQ(write_blocks_label(0), "Write 0 blocks");
    EXPECT_EQ(write_blocks_label(1), "Write 1 block");
    EXPECT_EQ(write_blocks_label(2), "Write 2 blocks");
}

// ---- Results ----

TEST(BlockWrite, ResultCodeIsTheExceptionsTwoHexDigits) {
    struct Case {
        const char* text;
        const char* code;
    };
    // The text has to begin with "exception", in lower case, followed by two hex digits. One
    // digit, other letters or an exception mentioned later in the text give the dash.
    const std::vector<Case> cases = {
        {"exception 02 (illegal data address)", "02"},
        {"exception 0B (gateway target device failed to respond)", "0B"},
        {"exception 03", "03"},
        {"exception 3 (short)", "\xE2\x80\x94"},
        {"exception ZZ", "\xE2\x80\x94"},
        {"Exception 02", "\xE2\x80\x94"},
        {"no reply within 300 ms", "\xE2\x80\x94"},
        {"not sent: exception 02 earlier", "\xE2\x80\x94"},
        {"", "\xE2\x80\x94"},
    };
    for (const Case& c : cases) EXPECT_EQ(block_result_code(c.text), c.code) << c.text;
}

TEST(BlockWrite, ResultOfEachBlockByRequestStartAndUnit) {
    namespace wo = engine::write_outcome;
    std::deque<engine::WriteOutcomeEntry> outcomes;
    // Records one outcome under the request id, start address and unit it is later looked up by.
    const auto add = [&](std::uint64_t id, std::uint16_t start, std::uint8_t unit, engine::WriteOutcome o) {
        engine::WriteOutcomeEntry e;
        e.request_id = id;
        e.address = start;
        e.unit = unit;
        e.outcome = std::move(o);
        outcomes.push_back(std::move(e));
    };
    // The times are in microseconds and are shown in whole milliseconds, rounded up: 1001 reads "2
    // ms" and 1000 reads "1 ms".
    add(7, 15, 1, wo::Written{std::nullopt, 1001});
    add(7, 7, 0, wo::NotWritten{"exception 02 (illegal data address)"});
    add(8, 15, 1, wo::Pending{});
    add(6, 20, 1, wo::Written{std::nullopt, 1000});
    // Request 7 has two records and request 8 has the same start and unit as one of them, so it
    // takes all three keys to find the right one.
    EXPECT_EQ(block_result(7, 15, 1, outcomes), (BlockResult{false, true, kBlockDash, "2 ms"}));
    EXPECT_EQ(block_result(6, 20, 1, outcomes), (BlockResult{false, true, kBlockDash, "1 ms"}));
    EXPECT_EQ(block_result(7, 7, 0, outcomes),
              (BlockResult{false, false, "02", "exception 02 (illegal data address)"}));
    EXPECT_EQ(block_result(8, 15, 1, outcomes), (BlockResult{true, false, kBlockDash, "Pending"}));
    // A block without a record reads the same as one that is still pending, so a sent block has a
    // result before its first outcome arrives.
    EXPECT_EQ(block_result(7, 15, 2, outcomes), (BlockResult{true, false, kBlockDash, "Pending"}));  // no record
}

// ---- One frame ----

struct StepScene {
    // Declared before the two references because members are set up in the order of declaration,
    // and the references point into it.
    StatusSnapshot status = build_fixture();
    // The step takes this by reference and raises it for a send, so the first request gets id 42.
    std::uint64_t last_request_id = 41;
    BlockWriteState state;
    engine::ConnStatus& conn;
    engine::UnitStatus& unit;
    explicit StepScene(std::string_view id, std::uint8_t u)
        : conn(testing::fixture_conn(status, id)), unit(testing::fixture_unit(status, id, u)) {}
    // Makes the dialog on the first call and returns the same one afterwards, so what a test edits
    // here is what the next step and facts see.
    BlockWriteDialog& dialog() { return ensure_block_write_dialog(state, unit, *unit.map); }
    ViewOutcome step(const BlockWriteInput& in) {
        return block_write_step(dialog(), in, conn, unit, *unit.map, last_request_id).outcome;
    }
    // Worked out anew on each call, so a change to the connection or the unit shows at once.
    BlockWriteFacts facts() { return block_write_facts(dialog(), conn, unit, *unit.map); }
};

// Picks the block writes out of the queued commands, so an empty list means that no write was
// sent, not that nothing was queued.
std::vector<engine::cmd::WriteBlocks> block_sends(const ViewOutcome& o) {
    std::vector<engine::cmd::WriteBlocks> out;
    for (const auto& c : o.commands)
        if (const auto* w = std::get_if<engine::cmd::WriteBlocks>(&c)) out.push_back(*w);
    return out;
}

TEST(BlockWriteStep, TheFramesFollowTheConnectionsFraming) {
    StepScene s("linea", 1);  // RTU over TCP
    EXPECT_EQ(s.facts().framing, core::Framing::Rtu);
    // Plain TCP uses MBAP framing. The facts read the connection's current profile, so the dialog
    // need not be made again.
    s.conn.profile.transport = engine::TcpTransport{"127.0.0.1", 502, std::nullopt};
    EXPECT_EQ(s.facts().framing, core::Framing::Mbap);
}

TEST(BlockWriteStep, WriteQueuesEveryBlockOnceWhenAllowed) {
    StepScene s("linea", 1);
    // Off a live plant no name has to be typed, so the click alone decides.
    s.conn.profile.live_plant = false;
    EXPECT_TRUE(s.facts().can_write);
    EXPECT_FALSE(s.facts().asks_confirmation);
    const auto w = block_sends(s.step({.write_clicked = true}));
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].conn, "linea");
    EXPECT_EQ(w[0].request_id, 42u);
    ASSERT_EQ(w[0].blocks.size(), 1u);
    EXPECT_EQ(w[0].blocks[0], (engine::BlockWriteItem{{13, 10, 26, 14, 23}, 15, 1}));
    EXPECT_EQ(s.dialog().request, 42u);
    // No outcome carries the new request's id yet, so its one block shows the default result.
    EXPECT_EQ(s.facts().results, (std::vector<BlockResult>{BlockResult{}}));
    // Off a live plant a new send replaces the request.
    EXPECT_EQ(block_sends(s.step({.write_clicked = true})).at(0).request_id, 43u);
    EXPECT_EQ(s.dialog().request, 43u);
}

TEST(BlockWriteStep, NothingIsQueuedUntilTheLivePlantNameIsTyped) {
    StepScene s("linea", 1);
    // The rest of the test rests on the fixture's connection being a live plant.
    ASSERT_TRUE(s.conn.profile.live_plant);
    EXPECT_TRUE(s.facts().asks_confirmation);
    EXPECT_EQ(s.facts().expected, "clock");
    // Another case, the block's title and a part of the name are refused: the text has to match
    // the expected one exactly.
    for (const char* typed : {"", "Clock", "Controller clock", "cloc"}) {
        s.dialog().confirm_text = typed;
        EXPECT_FALSE(s.facts().can_write) << typed;
        // The step checks the permission itself, so a click that gets through while Write is off
        // still sends nothing.
        EXPECT_TRUE(block_sends(s.step({.write_clicked = true})).empty()) << typed;
    }
    // Refused clicks use up no request id.
    EXPECT_EQ(s.last_request_id, 41u);
    // Spaces around the name are ignored.
    s.dialog().confirm_text = "  clock ";
    EXPECT_TRUE(s.facts().can_write);
    EXPECT_EQ(block_sends(s.step({.write_clicked = true})).size(), 1u);
    // Cleared by the send, so one typed confirmation does not cover a second write.
    EXPECT_TRUE(s.dialog().confirm_text.empty());
    // Sent: the confirmation is hidden and Write stays off, even with the name typed again.
    s.dialog().confirm_text = "clock";
    EXPECT_FALSE(s.facts().asks_confirmation);
    EXPECT_FALSE(s.facts().can_write);
    EXPECT_TRUE(block_sends(s.step({.write_clicked = true})).empty());
    // Add block clears the request; the new unit-0 block fails, so nothing can go and nothing is asked.
    s.step({.add_clicked = true});
    EXPECT_FALSE(s.dialog().request);
    EXPECT_FALSE(s.facts().all_valid);
    EXPECT_FALSE(s.facts().asks_confirmation);
    EXPECT_TRUE(block_sends(s.step({.write_clicked = true})).empty());
}

TEST(BlockWriteStep, InvalidBlocksAndADisabledUnitSendNothing) {
    StepScene s("linea", 1);
    s.conn.profile.live_plant = false;
    s.dialog().blocks[0].values[1] = "month";
    EXPECT_FALSE(s.facts().all_valid);
    EXPECT_TRUE(block_sends(s.step({.write_clicked = true})).empty());
    s.dialog().blocks[0].values[1] = "10";
    s.unit.enabled = false;
    // Validity is about the blocks and does not depend on the unit being enabled; permission to
    // write needs both.
    EXPECT_TRUE(s.facts().all_valid);
    EXPECT_FALSE(s.facts().can_write);
    EXPECT_TRUE(block_sends(s.step({.write_clicked = true})).empty());
    EXPECT_EQ(s.last_request_id, 41u);
}

TEST(BlockWriteStep, TheFrameMakesTheDialogOnceAndTheTimeFollowsTheClock) {
    StepScene s("linea", 1);
    const LocalDateTime now{2026, 3, 14, 15, 9, 26};
    const BlockWriteFrame f = block_write_frame(s.state, s.conn, s.unit, *s.unit.map, now);
    ASSERT_TRUE(s.state.dialog.has_value());
    // The frame refers to the dialog kept in the state and is not a copy, so the state has to
    // outlive it.
    EXPECT_EQ(&f.dialog, &*s.state.dialog);
    EXPECT_FALSE(f.ticking);
    EXPECT_EQ(f.facts.checks, s.facts().checks);
    EXPECT_EQ(f.facts.can_write, s.facts().can_write);
    // A copy, because the frame's dialog is the live one and its values change below.
    const std::vector<std::string> read = f.dialog.blocks[0].values;
    // The step turns the switch but is given no time. The values change in the next frame, which
    // gets it.
    s.step({.time_toggled = true});
    const BlockWriteFrame ticking = block_write_frame(s.state, s.conn, s.unit, *s.unit.map, now);
    EXPECT_TRUE(ticking.ticking);
    EXPECT_NE(ticking.dialog.blocks[0].values, read);  // the clock's parts are the computer's now
    EXPECT_EQ(&ticking.dialog, &*s.state.dialog);      // made once
}

TEST(BlockWriteStep, TypingAndEveryClickRedrawTheFrame) {
    struct Case {
        const char* what;
        BlockWriteInput in;
        bool redraw;
    };
    // The write case redraws although the live plant's name was not typed and nothing is sent: the
    // click itself is enough.
    const Case cases[] = {
        {"nothing", {}, false},
        {"typed", {.typed = true}, true},
        {"time", {.time_toggled = true}, true},
        {"add", {.add_clicked = true}, true},
        {"write", {.write_clicked = true}, true},
    };
    for (const Case& c : cases) {
        // A new scene for each case, so an earlier click leaves nothing behind.
        StepScene s("linea", 1);
        EXPECT_EQ(block_write_step(s.dialog(), c.in, s.conn, s.unit, *s.unit.map, s.last_request_id).redraw,
                  c.redraw)
            << c.what;
    }
}

TEST(BlockWriteStep, AddRemoveAndTheTimeSwitch) {
    StepScene s("linea", 1);
    s.conn.profile.live_plant = false;
    // Sends first, so that there is a request for the added block to clear.
    s.step({.write_clicked = true});
    // Both inputs arrive in one step and both take effect.
    s.step({.time_toggled = true, .add_clicked = true});
    EXPECT_TRUE(s.dialog().use_computer_time);
    EXPECT_EQ(s.dialog().blocks.size(), 2u);
    EXPECT_TRUE(s.dialog().extra_block);
    EXPECT_FALSE(s.dialog().request);
    s.step({.add_clicked = true});  // only one extra block
    EXPECT_EQ(s.dialog().blocks.size(), 2u);
    // With allow-broadcast the unit-0 block passes and goes out to unit 0.
    s.conn.profile.allow_broadcast = true;
    const auto w = block_sends(s.step({.write_clicked = true}));
    ASSERT_EQ(w.size(), 1u);
    // The two blocks travel in one command under one request id, in the dialog's order.
    ASSERT_EQ(w[0].blocks.size(), 2u);
    EXPECT_EQ(w[0].blocks[1].unit, 0u);
    // Removes the extra block and keeps the clock block. The request goes too, as its results were
    // for two blocks.
    s.step({.remove_clicked = true});
    EXPECT_EQ(s.dialog().blocks.size(), 1u);
    EXPECT_FALSE(s.dialog().extra_block);
    EXPECT_FALSE(s.dialog().request);
    s.step({.time_toggled = true});
    EXPECT_FALSE(s.dialog().use_computer_time);
}

}  // namespace
}  // namespace korvel::app
