// The rows of the registers table: their texts for every data type and notation, bit rows, validity
// rules and their order, the summaries of the read plan, and when the cache rebuilds.
#include "model/views/device/register_rows.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "support/reading_slot.hpp"

namespace korvel::app {
namespace {

using core::AddressNotation;
using core::DataType;
using core::DataTypeKind;
using core::RegisterKind;
using State = RowValidity::State;

// It must exceed the largest age the tests subtract from it (3,000,001 µs), as the subtraction is
// unsigned and would wrap.
constexpr std::uint64_t kNow = 50'000'000;  // the unit's newest reading, µs
// For the tests that call rebuild_register_rows directly: with the link up, a stale row can only
// come from the unit's state or the age of its reading.
const engine::LinkState kUp = engine::link_state::Connected{};

// Scale, word order, sentinels and the invalid_when rule keep the defaults of core::Register; a
// test that needs one sets it on the returned copy.
core::Register reg(std::uint16_t address, RegisterKind kind, DataType type, std::string name = "r") {
    core::Register r;
    r.address = address;
    r.kind = kind;
    r.type = type;
    r.name = std::move(name);
    return r;
}
core::Register holding(std::uint16_t address, DataTypeKind type) {
    return reg(address, RegisterKind::Holding, DataType::of(type));
}

// An empty list still gives a slot that counts as read at `at`, only without words. That differs
// from engine::ValueSlot{}, which stands for a register never read: the first is judged Ok, the
// second Stale.
engine::ValueSlot slot(std::initializer_list<std::uint16_t> words, std::uint64_t at = kNow) {
    return testing::reading_slot(words, at);
}

// A unit answering every second, with a map and one slot per register.
struct PolledUnitWorld {
    // The cache takes the identity of this object as part of its key. Registers added in place
    // keep the same object, so it is the new revision in build() that makes them show.
    std::shared_ptr<core::Map> map = std::make_shared<core::Map>();
    engine::UnitStatus unit;
    // Handed over at each build, so a test can change it between two builds and see the effect on
    // the rows.
    engine::LinkState link = engine::link_state::Connected{};
    RegisterRowCache cache;
    // Goes up with each build, so no call made through build() meets an unchanged key and is
    // skipped. Tests of the key itself call rebuild_register_rows with fixed revisions instead.
    std::uint64_t revision = 1;

    // Polled at 1000 ms makes readings go stale when they are more than 3 s older than the newest
    // one. Slots made with the default time are all at kNow and so stay fresh.
    PolledUnitWorld() {
        unit.state = engine::unit_state::Polled{};
        unit.interval = 1000;
    }
    // Adds a register and its slot (an empty slot when `words` is none).
    PolledUnitWorld& add(core::Register r, std::optional<engine::ValueSlot> s = std::nullopt) {
        // Registers and slots are matched by index, so both lists must grow together. A test that
        // wants a register without a slot pushes to the map alone.
        map->registers.push_back(std::move(r));
        unit.values.push_back(s.value_or(engine::ValueSlot{}));
        return *this;
    }
    // Returns the world's one cache, which the next build overwrites; a reference taken from it
    // shows the later rows, not a snapshot.
    const RegisterRowCache& build(RegisterKind kind, AddressNotation n = AddressNotation::Protocol) {
        rebuild_register_rows(cache, revision++, n, kind, unit, map, link);
        return cache;
    }
    // For worlds with one register of the given kind. The reference points into the cache's rows,
    // so read what you need from it before the next build.
    const RegisterRow& only(RegisterKind kind = RegisterKind::Holding) {
        build(kind);
        // EXPECT and not ASSERT, since ASSERT macros return without a value and can't be used in a
        // function that returns one.
        EXPECT_EQ(cache.rows.size(), 1u);
        // Gives the caller a valid object to refer to after the size check has failed, so the test
        // goes on to report and doesn't index an empty vector.
        static const RegisterRow none;
        return cache.rows.empty() ? none : cache.rows[0];
    }
};

TEST(RegisterRows, TextsOfEveryDataType) {
    // One register at address 0, its raw words and each text the row must show. `what` is printed
    // on failure to tell the cases apart.
    struct Case {
        const char* what;
        core::Register r;
        std::vector<std::uint16_t> words;
        std::string type, scale, order, hex, dec, value, suffix;
        ValueStyle style;
    };
    using enum ValueStyle;
    // The scale acts on the value text alone: 0x00FB is 251 in the raw decimal and 251 × 0.1 =
    // 25.1 in the value.
    core::Register scaled_int = holding(0, DataTypeKind::Int16);
    scaled_int.scale = {core::ScaleKind::Mul, 0.1};
    core::Register divided = holding(0, DataTypeKind::Uint16);
    divided.scale = {core::ScaleKind::Div, 10};
    // Dividing by 1 changes nothing, so the row leaves the scale text empty although a scale is
    // set.
    core::Register div_one = holding(0, DataTypeKind::Uint16);
    div_one.scale = {core::ScaleKind::Div, 1};
    // A Bool ignores its scale both in the text and in the value: 0 stays OFF.
    core::Register scaled_bool = holding(0, DataTypeKind::Bool);
    scaled_bool.scale = {core::ScaleKind::Mul, 2};
    // The scale of 10 must not touch an enum: the word 2 finds the label "Stop" and the suffix
    // stays " 2", not " 20".
    core::Register en = holding(0, DataTypeKind::Enum);
    en.enum_labels = {{1, "Run"}, {2, "Stop"}};
    en.scale = {core::ScaleKind::Mul, 10};
    // CDAB sends the low word first: the words 0000 0001 give 0x00010000 = 65536. The hex text
    // keeps the order in which the words arrived.
    core::Register cdab = holding(0, DataTypeKind::Int32);
    cdab.order = core::WordOrder::CDAB;
    // Raw decimals have no scale and no grouping, while values group thousands with commas. The
    // order text appears only for types of more than one register. Time of day counts minutes: 498
    // = 8 × 60 + 18 gives 08:18. BCD reads the hex digits as decimal ones, so 0x1234 is 1234 in
    // both texts.
    const std::vector<Case> cases{
        {"bool", holding(0, DataTypeKind::Bool), {1}, "bool", "", "", "0001", "1", "ON", "", Word},
        {"bool with a scale shows none", scaled_bool, {0}, "bool", "", "", "0000", "0", "OFF", "", Word},
        {"int16", holding(0, DataTypeKind::Int16), {0xFFFE}, "int16", "", "", "FFFE", "-2", "-2", "", Number},
        {"int16 × 0.1", scaled_int, {0x00FB}, "int16", " \u00D70.1", "", "00FB", "251", "25.1", "", Number},
        {"uint16 ÷ 10", divided, {1234}, "uint16", " \u00F710", "", "04D2", "1234", "123.4", "", Number},
        {"uint16 ÷ 1 shows no scale", div_one, {7}, "uint16", "", "", "0007", "7", "7", "", Number},
        {"int32",
         holding(0, DataTypeKind::Int32),
         {0xFFFF, 0xFFFF},
         "int32",
         "",
         "ABCD",
         "FFFF FFFF",
         "-1",
         "-1",
         "",
         Number},
        {"int32 CDAB",
         cdab,
         {0x0000, 0x0001},
         "int32",
         "",
         "CDAB",
         "0000 0001",
         "65536",
         "65,536",
         "",
         Number},
        {"uint32",
         holding(0, DataTypeKind::Uint32),
         {0x0001, 0x0000},
         "uint32",
         "",
         "ABCD",
         "0001 0000",
         "65536",
         "65,536",
         "",
         Number},
        {"float32 has no raw decimal",
         holding(0, DataTypeKind::Float32),
         {0x3FC0, 0x0000},
         "float32",
         "",
         "ABCD",
         "3FC0 0000",
         "",
         "1.5",
         "",
         Number},
        {"int64",
         holding(0, DataTypeKind::Int64),
         {0, 0, 0, 5},
         "int64",
         "",
         "ABCD",
         "0000 0000 0000 0005",
         "5",
         "5",
         "",
         Number},
        {"uint64",
         holding(0, DataTypeKind::Uint64),
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
         "uint64",
         "",
         "ABCD",
         "FFFF FFFF FFFF FFFF",
         "18446744073709551615",
         "18,446,744,073,709,551,615",
         "",
         Number},
        {"float64",
         holding(0, DataTypeKind::Float64),
         {0x4000, 0, 0, 0},
         "float64",
         "",
         "ABCD",
         "4000 0000 0000 0000",
         "",
         "2",
         "",
         Number},
        {"bits: the raw decimal is the word",
         holding(0, DataTypeKind::Bits),
         {0x0005},
         "bits",
         "",
         "",
         "0005",
         "5",
         "0000 0101",
         "",
         BitPattern},
        {"enum with its number after the label",
         en,
         {2},
         "uint16 enum",
         "",
         "",
         "0002",
         "2",
         "Stop",
         " 2",
         Word},
        {"time of day",
         holding(0, DataTypeKind::TimeOfDay),
         {498},
         "uint16 h:mm",
         "",
         "",
         "01F2",
         "498",
         "08:18",
         "",
         Number},
        {"bcd16",
         holding(0, DataTypeKind::Bcd16),
         {0x1234},
         "bcd16",
         "",
         "",
         "1234",
         "1234",
         "1,234",
         "",
         Number},
        {"ascii:4",
         reg(0, RegisterKind::Holding, DataType::ascii(4)),
         {0x4142, 0x4344},
         "ascii:4",
         "",
         "ABCD",
         "4142 4344",
         "ABCD",
         "ABCD",
         "",
         FreeText},
    };
    for (const Case& c : cases) {
        PolledUnitWorld w;
        engine::ValueSlot s;
        s.present = true;
        s.at_us = kNow;
        // The slot is filled by hand because slot() takes an initializer list and the case holds a
        // vector. The count must end equal to the number of words written.
        for (const std::uint16_t word : c.words) s.words[s.count++] = word;
        w.add(c.r, s);
        const RegisterRow& r = w.only();
        EXPECT_EQ(r.type_text, c.type) << c.what;
        EXPECT_EQ(r.scale_text, c.scale) << c.what;
        EXPECT_EQ(r.order_text, c.order) << c.what;
        EXPECT_EQ(r.raw_hex, c.hex) << c.what;
        EXPECT_EQ(r.raw_decimal, c.dec) << c.what;
        EXPECT_EQ(r.value_text, c.value) << c.what;
        EXPECT_EQ(r.value_suffix, c.suffix) << c.what;
        EXPECT_EQ(r.value_style, c.style) << c.what;
        // The decoded value travels with the row, so nothing decodes the reading again.
        EXPECT_EQ(r.decoded, core::decode_register_value(c.r, c.words)) << c.what;
        // None of these registers has a sentinel or a status bit, and all readings are at kNow,
        // finite and valid BCD, so no rule may fire.
        EXPECT_EQ(r.validity, RowValidity::ok()) << c.what;
        // The bit fields belong to coils and discrete inputs. A Bool in a holding register leaves
        // bit_on false even when its value is ON.
        EXPECT_FALSE(r.bit_on) << c.what;
        EXPECT_EQ(r.register_index, 0u) << c.what;
    }
}

TEST(RegisterRows, AddressesInEachNotation) {
    struct Case {
        core::Register r;
        AddressNotation n;
        const char* address;
    };
    // Modicon adds 1 and puts the digit of the kind in front: holding 100 becomes 40101. When the
    // number needs five digits the text grows to six, so input 9999 is 310000. A range ends at the
    // last register of the type, as ascii:6 takes three registers (4 to 6), and is cut at 65535
    // where the type would run past it.
    const std::vector<Case> cases{
        {holding(100, DataTypeKind::Uint16), AddressNotation::Protocol, "100"},
        {holding(100, DataTypeKind::Uint16), AddressNotation::OneBased, "101"},
        {holding(100, DataTypeKind::Uint16), AddressNotation::Modicon, "40101"},
        {holding(100, DataTypeKind::Int32), AddressNotation::Protocol, "100\u2013101"},
        {holding(100, DataTypeKind::Int32), AddressNotation::OneBased, "101\u2013102"},
        {holding(100, DataTypeKind::Float64), AddressNotation::Modicon, "40101\u201340104"},
        {holding(65534, DataTypeKind::Float64), AddressNotation::Protocol, "65534\u201365535"},
        {reg(9999, RegisterKind::Input, DataType::of(DataTypeKind::Uint16)), AddressNotation::Modicon,
         "310000"},
        {reg(4, RegisterKind::Input, DataType::ascii(6)), AddressNotation::Protocol, "4\u20136"},
        // One bit per coil or discrete input, whatever the type says.
        {reg(0, RegisterKind::Coil, DataType::of(DataTypeKind::Int32)), AddressNotation::Modicon, "00001"},
        {reg(7, RegisterKind::Discrete, DataType::of(DataTypeKind::Bool)), AddressNotation::Modicon, "10008"},
    };
    for (const Case& c : cases) {
        PolledUnitWorld w;
        w.add(c.r);
        // The rows hold one kind at a time, so the build has to ask for the kind of the case's
        // register or it would find nothing.
        w.build(c.r.kind, c.n);
        ASSERT_EQ(w.cache.rows.size(), 1u);
        EXPECT_EQ(w.cache.rows[0].address_text, c.address);
        // With a single row its own address text is also the widest.
        EXPECT_EQ(w.cache.widest_address, c.address);
    }
}

TEST(RegisterRows, PlanRangeAndSummary) {
    PolledUnitWorld w;
    // Two runs with the addresses 10 to 19 missing between them: the planner doesn't read across
    // this gap, so two reads are expected. The coil added after them must not show up in the
    // holding plan.
    for (std::uint16_t a = 0; a < 10; ++a) w.add(holding(a, DataTypeKind::Uint16));
    for (std::uint16_t a = 20; a < 25; ++a) w.add(holding(a, DataTypeKind::Uint16));
    w.add(reg(3, RegisterKind::Coil, DataType::of(DataTypeKind::Bool)));

    w.build(RegisterKind::Holding);
    EXPECT_EQ(w.cache.plan.size(), 2u);
    EXPECT_EQ(w.cache.range_text, "0\u20139, 20\u201324");
    // Each read is its function code, its first address and its number of registers: 20+5 covers
    // 20 to 24.
    EXPECT_EQ(w.cache.plan_text, "2 reads \u00B7 FC03 0+10, FC03 20+5");
    w.build(RegisterKind::Holding, AddressNotation::Modicon);
    EXPECT_EQ(w.cache.range_text, "40001\u201340010, 40021\u201340025");
    EXPECT_EQ(w.cache.plan_text, "2 reads \u00B7 FC03 0+10, FC03 20+5");  // protocol numbers always
    w.build(RegisterKind::Coil, AddressNotation::OneBased);
    // A range is always written with both ends, even for one address, unlike the address text of a
    // one-register row.
    EXPECT_EQ(w.cache.range_text, "4\u20134");
    // The range follows the notation (4) while the plan keeps the protocol address (3). The
    // function code follows the kind: 01 coils, 02 discrete inputs, 03 holding registers, 04 input
    // registers.
    EXPECT_EQ(w.cache.plan_text, "1 read \u00B7 FC01 3+1");

    PolledUnitWorld inputs;
    // The last possible address: the end of the range, first + count - 1, must come out as 65535
    // and not wrap to 0.
    inputs.add(reg(65535, RegisterKind::Input, DataType::of(DataTypeKind::Uint16)));
    inputs.add(reg(2, RegisterKind::Discrete, DataType::of(DataTypeKind::Bool)));
    inputs.build(RegisterKind::Input);
    EXPECT_EQ(inputs.cache.range_text, "65535\u201365535");
    EXPECT_EQ(inputs.cache.plan_text, "1 read \u00B7 FC04 65535+1");
    inputs.build(RegisterKind::Discrete);
    EXPECT_EQ(inputs.cache.plan_text, "1 read \u00B7 FC02 2+1");
}

TEST(RegisterRows, NoRegistersOfTheKind) {
    PolledUnitWorld w;
    w.add(holding(0, DataTypeKind::Uint16), slot({1}));
    for (const RegisterKind kind : {RegisterKind::Coil, RegisterKind::Discrete, RegisterKind::Input}) {
        w.build(kind);
        EXPECT_TRUE(w.cache.rows.empty());
        EXPECT_TRUE(w.cache.plan.empty());
        EXPECT_EQ(w.cache.range_text, "");
        // The separator stays even when no reads follow it.
        EXPECT_EQ(w.cache.plan_text, "0 reads \u00B7 ");
        EXPECT_EQ(w.cache.widest_address, "");
        EXPECT_EQ(w.cache.newest_reading_us, kNow);  // every kind's slots count
    }
    // A unit without a map: nothing to show.
    RegisterRowCache c;
    // Without a map there are no registers to pair with the unit's slots, though the unit still
    // has one. The build must still complete and store the notation, since an empty notation is
    // how a cache says it was never built.
    rebuild_register_rows(c, 1, AddressNotation::Protocol, RegisterKind::Holding, w.unit, nullptr, kUp);
    EXPECT_TRUE(c.rows.empty());
    EXPECT_EQ(c.plan_text, "0 reads \u00B7 ");
    EXPECT_EQ(c.notation, AddressNotation::Protocol);
}

TEST(RegisterRows, CoilsAndDiscreteBits) {
    for (const RegisterKind kind : {RegisterKind::Coil, RegisterKind::Discrete}) {
        PolledUnitWorld w;
        w.add(reg(0, kind, DataType::of(DataTypeKind::Bool)), slot({1}));
        w.add(reg(1, kind, DataType::of(DataTypeKind::Bool)), slot({0}));
        w.add(reg(2, kind, DataType::of(DataTypeKind::Bool)));            // never read
        w.add(reg(3, kind, DataType::of(DataTypeKind::Bool)), slot({}));  // filled without words
        // The Int32 type and the second word are ignored: a coil row is one bit, and 0xFF00 counts
        // as on just as 1 does.
        w.add(reg(4, kind, DataType::of(DataTypeKind::Int32)), slot({0xFF00, 0}));
        w.build(kind);
        ASSERT_EQ(w.cache.rows.size(), 5u);
        // The three arrays go by row index. Row 3 is the odd one: its slot was filled, so it isn't
        // stale, but without a word there is no bit to show as read.
        const bool on[] = {true, false, false, false, true};
        const bool read[] = {true, true, false, false, true};
        const State state[] = {State::Ok, State::Ok, State::Stale, State::Ok, State::Ok};
        for (std::size_t i = 0; i < 5; ++i) {
            const RegisterRow& r = w.cache.rows[i];
            EXPECT_EQ(r.bit_on, on[i]) << i;
            EXPECT_EQ(r.bit_read, read[i]) << i;
            // The hex text is made from the bit and not copied from the word: a reading of 1 shows
            // as FF00. Rows without a bit show 0000 too, so only bit_read tells them from a bit
            // that is off.
            EXPECT_EQ(r.raw_hex, on[i] ? "FF00" : "0000") << i;
            // Validity is optional; the assertion stops the test before the next line reads an
            // empty one.
            ASSERT_TRUE(r.validity) << i;
            EXPECT_EQ(r.validity->state, state[i]) << i;
            EXPECT_EQ(r.value_style, std::nullopt) << i;
            EXPECT_EQ(r.decoded, std::nullopt) << i;
            // Coil and discrete rows are drawn from the bit alone, so every text that describes a
            // typed value stays empty.
            for (const std::string* t :
                 {&r.type_text, &r.scale_text, &r.order_text, &r.raw_decimal, &r.value_text, &r.value_suffix})
                EXPECT_EQ(*t, "") << i;
        }
    }
}

TEST(RegisterRows, RegistersWithoutAReading) {
    PolledUnitWorld w;
    w.add(holding(0, DataTypeKind::Float32));                     // empty slot
    w.add(holding(2, DataTypeKind::Uint16), slot({}));            // filled without words: nothing to judge
    // Only the map grows here, so index 2 has no slot. The build must check the index against the
    // number of slots and treat the register as never read.
    w.map->registers.push_back(holding(3, DataTypeKind::Int16));  // beyond the unit's slots
    w.build(RegisterKind::Holding);
    ASSERT_EQ(w.cache.rows.size(), 3u);
    const State state[] = {State::Stale, State::Ok, State::Stale};
    for (std::size_t i = 0; i < 3; ++i) {
        const RegisterRow& r = w.cache.rows[i];
        EXPECT_EQ(r.validity->state, state[i]) << i;
        EXPECT_EQ(r.raw_hex, "") << i;
        EXPECT_EQ(r.raw_decimal, "") << i;
        EXPECT_EQ(r.value_text, "") << i;
        EXPECT_EQ(r.value_style, std::nullopt) << i;
        EXPECT_EQ(r.decoded, std::nullopt) << i;
        // The registers were added in address order, so sorting leaves each row at its map index.
        EXPECT_EQ(r.register_index, i) << i;
    }
    EXPECT_EQ(w.cache.rows[0].type_text, "float32");  // the description is there without a reading
    EXPECT_EQ(w.cache.rows[0].order_text, "ABCD");
}

TEST(RegisterRows, StaleByUnitStateAndByAge) {
    // A unit that backs off, answered with an exception or is disabled: every row is stale, with its
    // last texts still shown.
    for (const engine::UnitState st : {engine::UnitState{engine::unit_state::BackingOff{3, 0}},
                                       engine::UnitState{engine::unit_state::Exception{2}},
                                       engine::UnitState{engine::unit_state::Disabled{}}}) {
        PolledUnitWorld w;
        w.add(holding(0, DataTypeKind::Uint16), slot({42}));
        w.unit.state = st;
        const RegisterRow& r = w.only();
        EXPECT_EQ(r.validity, RowValidity::stale()) << st.index();
        EXPECT_EQ(r.value_text, "42");
        EXPECT_EQ(r.raw_hex, "002A");
    }
    {
        PolledUnitWorld w;
        w.add(holding(0, DataTypeKind::Uint16), slot({1}));
        // Waiting, unlike the three states above, doesn't make a reading stale.
        w.unit.state = engine::unit_state::Waiting{};
        EXPECT_EQ(w.only().validity, RowValidity::ok());
    }
    struct Case {
        std::uint32_t interval_ms;
        std::uint64_t age_us;
        State state;
    };
    // The limit is three times the interval, with the interval taken as at least 100 ms, and an
    // age equal to the limit is still Ok. At 1000 ms it is 3,000,000 µs; at 50 ms and at 0 it is 3
    // × 100 ms = 300,000 µs.
    const Case cases[] = {
        {1000, 3'000'000, State::Ok}, {1000, 3'000'001, State::Stale}, {50, 300'000, State::Ok},
        {50, 300'001, State::Stale},  {50, 200'000, State::Ok},  // 100 ms at least, not 3 × 50
        {0, 300'001, State::Stale},
    };
    for (const Case& c : cases) {
        PolledUnitWorld w;
        w.unit.interval = c.interval_ms;
        w.add(holding(0, DataTypeKind::Uint16), slot({1}, kNow - c.age_us));
        // Ages are measured from the unit's newest reading and not from a clock, so a second
        // register at kNow is needed to make the first one old.
        w.add(holding(1, DataTypeKind::Uint16), slot({1}, kNow));
        w.build(RegisterKind::Holding);
        EXPECT_EQ(w.cache.newest_reading_us, kNow);
        EXPECT_EQ(w.cache.rows[0].validity->state, c.state) << c.interval_ms << " " << c.age_us;
        EXPECT_EQ(w.cache.rows[1].validity->state, State::Ok);
    }
    // The newest reading of another kind ages this kind's rows too.
    PolledUnitWorld w;
    // Read at 1 s while the coil was read at 50 s: 49 s apart, far over the 3 s limit. With the
    // holding register alone, it would itself be the newest and Ok.
    w.add(holding(0, DataTypeKind::Uint16), slot({1}, 1'000'000));
    w.add(reg(0, RegisterKind::Coil, DataType::of(DataTypeKind::Bool)), slot({1}, kNow));
    EXPECT_EQ(w.only().validity, RowValidity::stale());
}

TEST(RegisterRows, StaleWhileTheLinkCarriesNoReadings) {
    // The unit's state and its newest reading stand still when the link goes down, so only the link
    // tells that the values are the last ones read. A simulator serving in process is live.
    struct Case {
        const char* what;
        engine::LinkState link;
        State state;
    };
    // The link states in which readings can arrive are Connected and Serving; each other one makes
    // the rows stale.
    const Case cases[] = {
        {"connected", engine::link_state::Connected{}, State::Ok},
        {"serving", engine::link_state::Serving{}, State::Ok},
        {"disconnected", engine::link_state::Disconnected{}, State::Stale},
        {"connecting", engine::link_state::Connecting{}, State::Stale},
        {"failed", engine::link_state::Failed{"Connection refused", std::nullopt, 0}, State::Stale},
    };
    for (const Case& c : cases) {
        PolledUnitWorld w;
        w.link = c.link;
        // Both readings are at kNow and the unit stays Polled, so age and unit state can't make a
        // row stale here and the link alone decides.
        w.add(holding(0, DataTypeKind::Uint16), slot({42}));
        w.add(reg(0, RegisterKind::Coil, DataType::of(DataTypeKind::Bool)), slot({1}));
        const RegisterRow& r = w.only();
        EXPECT_EQ(r.validity->state, c.state) << c.what;
        EXPECT_EQ(r.value_text, "42") << c.what;  // the last value stays in sight
        EXPECT_EQ(w.only(RegisterKind::Coil).validity->state, c.state) << c.what;
        EXPECT_EQ(row_value_tone(r), c.state == State::Ok ? ui::Tone::Number : ui::Tone::Faint) << c.what;
    }
}

TEST(RegisterRows, Sentinels) {
    struct Case {
        const char* what;
        DataType type;
        std::vector<std::int64_t> sentinel;
        std::vector<std::uint16_t> words;
        std::string text;  // empty: Ok
    };
    // A sentinel is compared with the decoded value and, for types of one register, also with the
    // raw word: 0xFFFF as int16 matches both -1 and 65535. Entries are tried in list order, and
    // the text names the entry that matched. Wider types match on the whole value only. A uint64
    // of all ones must not match -1, which a plain cast to a signed type would allow.
    const std::vector<Case> cases{
        {"int16 value", DataType::of(DataTypeKind::Int16), {-1}, {0xFFFF}, "sentinel -1"},
        {"int16 raw word", DataType::of(DataTypeKind::Int16), {65535}, {0xFFFF}, "sentinel 65535"},
        {"uint16", DataType::of(DataTypeKind::Uint16), {0x7FFF}, {0x7FFF}, "sentinel 32767"},
        {"first entry that matches",
         DataType::of(DataTypeKind::Int16),
         {5, 65535, -1},
         {0xFFFF},
         "sentinel 65535"},
        {"no match", DataType::of(DataTypeKind::Int16), {1, 2}, {3}, ""},
        {"int32 low word alone does not match",
         DataType::of(DataTypeKind::Int32),
         {65535},
         {0x0001, 0xFFFF},
         ""},
        {"int32 whole value", DataType::of(DataTypeKind::Int32), {65535}, {0x0000, 0xFFFF}, "sentinel 65535"},
        {"int32 first word is no sentinel", DataType::of(DataTypeKind::Int32), {1}, {0x0001, 0x0002}, ""},
        {"uint64 above the i64 range",
         DataType::of(DataTypeKind::Uint64),
         {-1},
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
         ""},
        {"uint64 inside it", DataType::of(DataTypeKind::Uint64), {7}, {0, 0, 0, 7}, "sentinel 7"},
        {"bits as their number", DataType::of(DataTypeKind::Bits), {0x8001}, {0x8001}, "sentinel 32769"},
        {"float value never", DataType::of(DataTypeKind::Float32), {0}, {0, 0}, ""},
        {"ascii:2 takes one register: its word", DataType::ascii(2), {0x4142}, {0x4142}, "sentinel 16706"},
        {"ascii:4 spans two: no word match", DataType::ascii(4), {0x4142}, {0x4142, 0x4344}, ""},
        {"bcd16 valid value", DataType::of(DataTypeKind::Bcd16), {9999}, {0x9999}, "sentinel 9999"},
        {"bcd16 word", DataType::of(DataTypeKind::Bcd16), {0x9999}, {0x9999}, "sentinel 39321"},
        {"enum", DataType::of(DataTypeKind::Enum), {3}, {3}, "sentinel 3"},
    };
    for (const Case& c : cases) {
        PolledUnitWorld w;
        core::Register r = reg(0, RegisterKind::Holding, c.type);
        r.sentinel = c.sentinel;
        engine::ValueSlot s;
        s.present = true;
        s.at_us = kNow;
        for (const std::uint16_t word : c.words) s.words[s.count++] = word;
        w.add(r, s);
        const RegisterRow& row = w.only();
        EXPECT_EQ(row.validity, c.text.empty() ? RowValidity::ok() : RowValidity::invalid(c.text)) << c.what;
    }
}

TEST(RegisterRows, StatusBitsNonFiniteFloatsAndBadBcd) {
    // Takes the register by value and returns the changed copy, so one base register serves many
    // cases.
    const auto invalid_when = [](core::Register r, std::uint16_t address, std::uint8_t bit) {
        r.invalid_when = core::BitRef{address, bit};
        return r;
    };
    struct Case {
        const char* what;
        // The order is the map order, which some cases rely on: the judged register must come
        // last, and of two status registers at one address the later one counts.
        std::vector<std::pair<core::Register, engine::ValueSlot>> regs;  // the last one is judged
        std::string text;
    };
    // Status sits at address 10 and the judged registers at 0, so their rows sort before the
    // status row although they are added after it.
    const core::Register status = holding(10, DataTypeKind::Uint16);
    const core::Register value = holding(0, DataTypeKind::Uint16);
    const core::Register flt = holding(0, DataTypeKind::Float32);
    // The rule looks up the word at an address among registers of the same kind, then tests one
    // bit: 0x0004 has bit 2 set and bit 1 clear. A uint32 at 9 also covers address 10, where its
    // second word 0x8000 has bit 15 set. When the word can't be found, has no reading or the bit
    // is beyond 15, the rule doesn't fire and the row stays Ok.
    const std::vector<Case> cases{
        {"status bit set",
         {{status, slot({0x0004})}, {invalid_when(value, 10, 2), slot({1})}},
         "status bit 2 of register 10 is set"},
        {"status bit clear", {{status, slot({0x0004})}, {invalid_when(value, 10, 1), slot({1})}}, ""},
        {"bit 16 never fires", {{status, slot({0xFFFF})}, {invalid_when(value, 10, 16), slot({1})}}, ""},
        {"the status register of another kind is not found",
         {{reg(10, RegisterKind::Input, DataType::of(DataTypeKind::Uint16)), slot({0xFFFF})},
          {invalid_when(value, 10, 0), slot({1})}},
         ""},
        {"a status register without a reading", {{status, {}}, {invalid_when(value, 10, 0), slot({1})}}, ""},
        {"the second word of a wide status register",
         {{holding(9, DataTypeKind::Uint32), slot({0, 0x8000})}, {invalid_when(value, 10, 15), slot({1})}},
         "status bit 15 of register 10 is set"},
        {"the later of two registers at an address wins",
         {{status, slot({0x0001})}, {status, slot({0x0000})}, {invalid_when(value, 10, 0), slot({1})}},
         ""},
        {"a reading without words is Ok before any rule",
         {{status, slot({0x0001})}, {invalid_when(value, 10, 0), slot({})}},
         ""},
        {"NaN", {{flt, slot({0x7FC0, 0})}}, "NaN"},
        {"inf", {{flt, slot({0x7F80, 0})}}, "inf"},
        {"-inf", {{flt, slot({0xFF80, 0})}}, "-inf"},
        {"bad BCD", {{holding(0, DataTypeKind::Bcd16), slot({0x12A4})}}, "0x12A4 is not BCD"},
    };
    for (const Case& c : cases) {
        PolledUnitWorld w;
        for (const auto& [r, s] : c.regs) w.add(r, s);
        w.build(RegisterKind::Holding);
        ASSERT_FALSE(w.cache.rows.empty());
        const RegisterRow* judged = nullptr;
        // Rows are sorted by address, so the judged row is found by its index in the map and not
        // by its place in the table.
        for (const RegisterRow& row : w.cache.rows)
            if (row.register_index == c.regs.size() - 1) judged = &row;
        ASSERT_NE(judged, nullptr);
        EXPECT_EQ(judged->validity, c.text.empty() ? RowValidity::ok() : RowValidity::invalid(c.text))
            << c.what;
    }
    // A NaN has no raw decimal and still shows its value text.
    PolledUnitWorld nan;
    nan.add(flt, slot({0x7FC0, 0}));
    EXPECT_EQ(nan.only().raw_decimal, "");
    EXPECT_EQ(nan.only().raw_hex, "7FC0 0000");

    // Precedence: a sentinel before a set status bit, a set status bit before a non-finite float.
    PolledUnitWorld both;
    // Two rules apply at once: the word 0xFFFF is -1, a sentinel, and bit 0 of register 10 is set.
    // Only the first in the order of precedence gives the text.
    core::Register s1 = invalid_when(holding(0, DataTypeKind::Int16), 10, 0);
    s1.sentinel = {-1};
    both.add(status, slot({1})).add(s1, slot({0xFFFF}));
    both.build(RegisterKind::Holding);
    EXPECT_EQ(both.cache.rows[0].validity, RowValidity::invalid("sentinel -1"));
    PolledUnitWorld nan_bit;
    // The float is NaN and its status bit is set. The status text must win, as it tells why the
    // value can't be used.
    nan_bit.add(status, slot({1})).add(invalid_when(flt, 10, 0), slot({0x7FC0, 0}));
    nan_bit.build(RegisterKind::Holding);
    EXPECT_EQ(nan_bit.cache.rows[0].validity, RowValidity::invalid("status bit 0 of register 10 is set"));
}

TEST(RegisterRows, OrderByAddressKeepingMapOrderAndWidestAddress) {
    PolledUnitWorld w;
    w.add(holding(1000, DataTypeKind::Uint16));  // "1000": 4 characters, 4 bytes
    w.add(holding(5, DataTypeKind::Uint16));
    w.add(holding(0, DataTypeKind::Int32));  // "0–1": 3 characters, 5 bytes
    core::Register twin = holding(5, DataTypeKind::Int16);
    twin.name = "twin";
    w.add(twin);
    w.add(reg(1, RegisterKind::Coil, DataType::of(DataTypeKind::Bool)));
    w.build(RegisterKind::Holding);
    std::vector<std::uint64_t> order;
    for (const RegisterRow& r : w.cache.rows) order.push_back(r.register_index);
    // Sorted by address 0, 5, 5, 1000. The two registers at 5 keep their map order (1 before 3),
    // so the sort has to be stable, and the coil is left out. register_index still refers to the
    // unsorted map.
    EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 1, 3, 0}));
    EXPECT_EQ(w.cache.widest_address, "1000");

    // A tie goes to the first row.
    PolledUnitWorld tie;
    // Both texts have two characters. After sorting, 10 is the first row and wins, although 12 was
    // added first.
    tie.add(holding(12, DataTypeKind::Uint16)).add(holding(10, DataTypeKind::Uint16));
    tie.build(RegisterKind::Holding);
    EXPECT_EQ(tie.cache.widest_address, "10");
}

// A new revision of the same unit rebuilds only the rows whose reading changed: whatever changes, the
// rows equal those a fresh cache builds from the same unit.
TEST(RegisterRowCache, ANewRevisionEqualsAFreshBuild) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing and change
        // only the world they are given.
        void (*change)(PolledUnitWorld&);
    };
    // Several changes alter rows whose own slot stays the same, through age, unit state, link or
    // another register's word. A cache that compared slots alone would keep wrong rows for these.
    const Case cases[] = {
        {"one reading changes", [](PolledUnitWorld& w) { w.unit.values[1] = slot({0x8000}); }},
        {"a reading is read for the first time", [](PolledUnitWorld& w) { w.unit.values[3] = slot({9}); }},
        {"a reading goes", [](PolledUnitWorld& w) { w.unit.values[0] = engine::ValueSlot{}; }},
        {"the others move on, one stays behind",
         [](PolledUnitWorld& w) {
             // Slot 0 stays at kNow while the newest reading moves 10 s ahead, over the 3 s limit.
             // Row 0 must turn stale although nothing in its own slot changed.
             for (std::size_t i = 1; i < w.unit.values.size(); ++i)
                 if (w.unit.values[i].present) w.unit.values[i].at_us = kNow + 10'000'000;
         }},
        {"the unit backs off",
         [](PolledUnitWorld& w) {
             w.unit.state = engine::unit_state::BackingOff{3, 0};
         }},
        {"the interval grows past the gap",
         [](PolledUnitWorld& w) {
             // The same 10 s gap, but the interval of 5000 ms raises the limit to 15 s in the same
             // step, so the rows left behind stay Ok.
             w.unit.values[1].at_us = kNow + 10'000'000;
             w.unit.interval = 5000;
         }},
        {"the link goes down", [](PolledUnitWorld& w) { w.link = engine::link_state::Disconnected{}; }},
        {"a sentinel is read", [](PolledUnitWorld& w) { w.unit.values[2] = slot({0xFFFF}); }},
        {"the status word a row's validity reads",
         [](PolledUnitWorld& w) {
             // The map is copied and not edited in place, so the cache sees a new map object. Row
             // 1 keeps its reading of 5 and becomes invalid only because bit 0 of register 0 is
             // now set.
             w.map = std::make_shared<core::Map>(*w.map);
             w.map->registers[1].invalid_when = core::BitRef{0, 0};
             w.unit.map = w.map;
             w.unit.values[0] = slot({1});
         }},
    };
    for (const Case& c : cases) {
        PolledUnitWorld w;
        core::Register sentinel = holding(2, DataTypeKind::Uint16);
        sentinel.sentinel = {65535};
        w.add(holding(0, DataTypeKind::Uint16), slot({0}))
            .add(holding(1, DataTypeKind::Int16), slot({5}))
            .add(sentinel, slot({7}))
            .add(holding(3, DataTypeKind::Uint16));
        // Keeps the unit's own map pointer the same as the map handed to the rebuild; a change
        // that replaces the map has to set both.
        w.unit.map = w.map;
        // This first build fills the cache with the rows that the second one may keep. Without it,
        // both sides of the comparison would be built from nothing and prove little.
        w.build(RegisterKind::Holding);
        c.change(w);
        w.build(RegisterKind::Holding);
        // Has no earlier rows to keep, so all of its rows come from the changed unit. Its revision
        // may differ, as only the rows and the newest reading are compared.
        RegisterRowCache fresh;
        rebuild_register_rows(fresh, 1, AddressNotation::Protocol, RegisterKind::Holding, w.unit, w.map,
                              w.link);
        EXPECT_EQ(w.cache.rows, fresh.rows) << c.what;
        EXPECT_EQ(w.cache.newest_reading_us, fresh.newest_reading_us) << c.what;
    }
}

TEST(RegisterRowCache, RebuildsOnlyWhenTheKeyChanges) {
    PolledUnitWorld w;
    w.add(holding(0, DataTypeKind::Uint16), slot({1}));
    rebuild_register_rows(w.cache, 7, AddressNotation::Protocol, RegisterKind::Holding, w.unit, w.map, kUp);
    EXPECT_EQ(w.cache.revision, 7u);
    EXPECT_EQ(w.cache.notation, AddressNotation::Protocol);
    EXPECT_EQ(w.cache.kind, RegisterKind::Holding);
    ASSERT_EQ(w.cache.rows[0].value_text, "1");

    // The same key: nothing changes, even with other readings handed in.
    engine::UnitStatus other = w.unit;
    // A different reading under an unchanged key is the probe: if the text stays "1", the rebuild
    // was skipped. It also means that whoever changes the readings must raise the revision for
    // them to show.
    other.values[0] = slot({2});
    rebuild_register_rows(w.cache, 7, AddressNotation::Protocol, RegisterKind::Holding, other, w.map, kUp);
    EXPECT_EQ(w.cache.rows[0].value_text, "1");

    // The link going down at the same revision rebuilds: every row turns stale.
    rebuild_register_rows(w.cache, 7, AddressNotation::Protocol, RegisterKind::Holding, other, w.map,
                          engine::link_state::Disconnected{});
    EXPECT_EQ(w.cache.rows[0].validity, RowValidity::stale());
    // The link coming back must rebuild as well, at the same revision, or the rows would stay
    // stale until the next reading.
    rebuild_register_rows(w.cache, 7, AddressNotation::Protocol, RegisterKind::Holding, w.unit, w.map, kUp);
    EXPECT_EQ(w.cache.rows[0].validity, RowValidity::ok());

    // Each part of the key rebuilds: the revision, the notation, the kind, the map object.
    rebuild_register_rows(w.cache, 8, AddressNotation::Protocol, RegisterKind::Holding, other, w.map, kUp);
    EXPECT_EQ(w.cache.rows[0].value_text, "2");
    // The reading changes before each step, so a skipped rebuild would leave the old text "2" and
    // be noticed.
    other.values[0] = slot({3});
    rebuild_register_rows(w.cache, 8, AddressNotation::OneBased, RegisterKind::Holding, other, w.map, kUp);
    EXPECT_EQ(w.cache.rows[0].value_text, "3");
    EXPECT_EQ(w.cache.rows[0].address_text, "1");
    // The map has no input registers, so empty rows prove that the kind alone caused a rebuild.
    // The next call goes back to Holding and must bring the row back.
    rebuild_register_rows(w.cache, 8, AddressNotation::OneBased, RegisterKind::Input, other, w.map, kUp);
    EXPECT_TRUE(w.cache.rows.empty());
    rebuild_register_rows(w.cache, 8, AddressNotation::OneBased, RegisterKind::Holding, other, w.map, kUp);
    EXPECT_EQ(w.cache.rows.size(), 1u);
    other.values[0] = slot({4});
    // A map with equal content in a new object must still rebuild: the key goes by which object it
    // is, not by comparing registers.
    auto same_content = std::make_shared<core::Map>(*w.map);  // equal, but a reloaded object
    rebuild_register_rows(w.cache, 8, AddressNotation::OneBased, RegisterKind::Holding, other, same_content,
                          kUp);
    EXPECT_EQ(w.cache.rows[0].value_text, "4");

    // The cached map freed and a new one made (possibly where the old one lived): rebuilt.
    other.values[0] = slot({5});
    // Keeps the content alive for the new map below, once the cached object has been released.
    const std::shared_ptr<core::Map> copy = std::make_shared<core::Map>(*same_content);
    std::shared_ptr<const core::Map> gone = same_content;
    rebuild_register_rows(w.cache, 9, AddressNotation::OneBased, RegisterKind::Holding, other, gone, kUp);
    // Both references the test holds to the cached map must go, this one and same_content, so that
    // its memory can be freed and perhaps used again by the next map.
    gone.reset();
    same_content.reset();
    other.values[0] = slot({6});
    const auto replaced = std::make_shared<core::Map>(*copy);
    // Revision, notation, kind and link are the same as in the last build, so only the map can
    // cause a rebuild. A key that held just the old address could take the new map for the old one
    // and keep showing "5".
    rebuild_register_rows(w.cache, 9, AddressNotation::OneBased, RegisterKind::Holding, other, replaced, kUp);
    EXPECT_EQ(w.cache.rows[0].value_text, "6");

    // A fresh cache always builds, also at revision 0 with the default kind.
    RegisterRowCache fresh;
    // The empty notation marks a cache that was never built. Without it, revision 0 could match
    // the cache's initial values and the first build would be skipped.
    EXPECT_FALSE(fresh.notation.has_value());
    w.map->registers.push_back(reg(0, RegisterKind::Coil, DataType::of(DataTypeKind::Bool)));
    // The slot is added together with the register, so both are at index 1 and the coil finds its
    // reading.
    w.unit.values.push_back(slot({1}));
    rebuild_register_rows(fresh, 0, AddressNotation::Protocol, RegisterKind::Coil, w.unit, w.map, kUp);
    ASSERT_EQ(fresh.rows.size(), 1u);
    EXPECT_TRUE(fresh.rows[0].bit_on);
}

TEST(RegisterRows, ValueToneByValidityThenStyle) {
    struct Case {
        const char* what;
        std::optional<RowValidity> validity;
        std::optional<ValueStyle> style;
        ui::Tone tone;
    };
    // Validity is looked at first: stale or missing gives Faint and invalid gives Danger, whatever
    // the style. Only an Ok row gets the tone of its style, and one without a style falls back to
    // Number.
    const std::vector<Case> cases = {
        {"number", RowValidity::ok(), ValueStyle::Number, ui::Tone::Number},
        {"base-2 digits", RowValidity::ok(), ValueStyle::BitPattern, ui::Tone::Number},
        {"state label", RowValidity::ok(), ValueStyle::Word, ui::Tone::Keyword},
        {"text", RowValidity::ok(), ValueStyle::FreeText, ui::Tone::String},
        {"no reading", RowValidity::ok(), std::nullopt, ui::Tone::Number},
        {"invalid", RowValidity::invalid("sentinel 1"), ValueStyle::FreeText, ui::Tone::Danger},
        {"stale wins", RowValidity::stale(), ValueStyle::Word, ui::Tone::Faint},
        {"not assessed counts as stale", std::nullopt, ValueStyle::Number, ui::Tone::Faint},
    };
    for (const Case& c : cases) {
        // Set by hand, without a build, since the tone depends on these two fields alone.
        RegisterRow row;
        row.validity = c.validity;
        row.value_style = c.style;
        EXPECT_EQ(row_value_tone(row), c.tone) << c.what;
    }
}

TEST(RowRegister, OnlyInsideTheCurrentMap) {
    // Rows built from a map that a reload then shortened point past its end.
    PolledUnitWorld w;
    // Address, reading and map index are the same number here, so row 4 refers to index 4 of a map
    // of five registers.
    for (std::uint16_t a = 0; a < 5; ++a) w.add(holding(a, DataTypeKind::Uint16), slot({a}));
    w.build(RegisterKind::Holding);
    core::Map reloaded;
    reloaded.registers = {holding(0, DataTypeKind::Uint16), holding(1, DataTypeKind::Uint16)};
    // The result points into the map passed in, not into the one the rows were built from, so it
    // lives only as long as that map's register list stays unchanged.
    EXPECT_EQ(row_register(w.cache.rows[1], reloaded), &reloaded.registers[1]);
    // Index 2 equals the new number of registers and is the first one out of range, so the bounds
    // check must exclude it.
    EXPECT_EQ(row_register(w.cache.rows[2], reloaded), nullptr);
    EXPECT_EQ(row_register(w.cache.rows[4], reloaded), nullptr);
    // The cast gives the null its pointer type, so this call takes the same form as the next one,
    // which passes a real map pointer.
    EXPECT_EQ(row_register(w.cache.rows[0], static_cast<const core::Map*>(nullptr)), nullptr);
    EXPECT_EQ(row_register(w.cache.rows[4], w.map.get()), &w.map->registers[4]);
}

}  // namespace
}  // namespace korvel::app
