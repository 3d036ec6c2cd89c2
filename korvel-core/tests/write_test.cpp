/*
 * Feeds blocks of 16-bit words and a register map to validate_write_blocks and compares what comes
 * back with hand-worked results. Small builders at the top make registers and split floating-point
 * values into words, and the tests combine them into maps and blocks. One table-driven test covers
 * most rules by comparing the rendered text of the findings in order; the later tests look at how
 * checks add up, at the typed fields and result order, and at the exact wording. Running through
 * them is the rule that a block gets either findings or a ready write request, never both.
 */
#include "korvel/core/write.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace korvel::core;
namespace we = korvel::core::write_error;

namespace {

using Words = std::vector<std::uint16_t>;

// Cases that leave out the type count on the default one filling a single address and reading its
// word as a plain number: word 5 against a minimum of 10 is reported as "5 is outside 10 to inf".
Register holding(std::uint16_t address, std::string name, DataType type = DataType{}, bool writable = true) {
    Register r;
    r.address = address;
    r.name = std::move(name);
    r.kind = RegisterKind::Holding;
    r.type = type;
    r.writable = writable;
    return r;
}

// Either bound may be nullopt. The value is then unbounded on that side, and the expected texts
// print the absent bound as -inf or inf.
Register with_limits(Register r, std::optional<double> min, std::optional<double> max) {
    r.min = min;
    r.max = max;
    return r;
}

// Like with_limits, this takes the register by value and returns it, so the builders nest inside
// an initializer list.
Register in_group(Register r, std::string g) {
    r.group = std::move(g);
    return r;
}

// Splits the bit pattern with the most significant word first; each cast keeps the low 16 bits of
// the shifted value. For example 1.0, which is 0x3FF0000000000000, becomes 0x3FF0, 0, 0, 0. The
// order has to match how the validator reads a kFloat64 register, or the limit cases would compare
// a different number.
Words f64_words(double v) {
    const auto b = std::bit_cast<std::uint64_t>(v);
    return {static_cast<std::uint16_t>(b >> 48), static_cast<std::uint16_t>(b >> 32),
            static_cast<std::uint16_t>(b >> 16), static_cast<std::uint16_t>(b)};
}

// Same high-word-first order as f64_words, in two words: 1.0f is 0x3F800000 and becomes 0x3F80,
// 0x0000.
Words f32_words(float v) {
    const auto b = std::bit_cast<std::uint32_t>(v);
    return {static_cast<std::uint16_t>(b >> 16), static_cast<std::uint16_t>(b)};
}

// Keeps the order of the findings, so comparing the result with a list also checks the order in
// which they were reported.
std::vector<std::string> texts(const WriteBlockResult& r) {
    std::vector<std::string> out;
    for (const auto& f : r.findings) out.push_back(to_string(f));
    return out;
}

// Builds n adjacent one-address registers, so a block of n words at the same start is fully
// covered and only its length can matter. Keep from + n at or below 65536: beyond that the cast
// wraps the address to 0 while the name goes on counting.
std::vector<Register> run_of_uint16(std::uint16_t from, int n) {
    std::vector<Register> regs;
    for (int i = 0; i < n; ++i) {
        regs.push_back(holding(static_cast<std::uint16_t>(from + i), fmt::format("r{}", from + i)));
    }
    return regs;
}

const DataType kFloat32 = DataType::of(DataTypeKind::Float32);
const DataType kFloat64 = DataType::of(DataTypeKind::Float64);

}  // namespace

TEST(ValidateWriteBlocks, FindingsOfWorkedExamples) {
    struct Case {
        const char* what;
        // Initialized as words, start address, unit.
        BlockWriteItem block;
        // Order matters here: findings about registers follow the map's order, not the address
        // order, as the case with z at 2 before y at 0 shows.
        std::vector<Register> map;
        // Lifts the check for unit 0 only; unit 248 is still refused when this is true.
        bool allow_broadcast;
        std::vector<std::string> findings;  // empty: the block passes
    };
    // An input register sits at address 0, yet the case using it expects address 0 to be reported
    // as not in the map, because only holding registers count as covering a block.
    Register input = holding(0, "in");
    input.kind = RegisterKind::Input;
    // Worked example, "past the end": ten words from 65530 would reach 65539, so the end is
    // reported once, and of 65530 to 65535 only the addresses without a register (65532 and 65535
    // have one) are listed. In "float32 partly inside" the register needs 101 and 102 but the
    // block stops at 101. The pair 100.00000005 and 100.001 shows that a maximum tolerates a tiny
    // excess but not a visible one.
    const Case cases[] = {
        {"124 words",
         {Words(124, 1), 0, 1},
         run_of_uint16(0, 124),
         false,
         {"124 values: one FC16 carries at most 123"}},
        {"123 words pass", {Words(123, 1), 0, 1}, run_of_uint16(0, 123), false, {}},
        {"past the end",
         {Words(10, 0), 65530, 1},
         {holding(65532, "a"), holding(65535, "b")},
         false,
         {"block runs past address 65535", "address 65530 is not in the map",
          "address 65531 is not in the map", "address 65533 is not in the map",
          "address 65534 is not in the map"}},
        {"float32 partly inside",
         {Words{0, 0}, 100, 1},
         {holding(101, "F", kFloat32)},
         false,
         {"address 100 is not in the map", "F is only partly inside the block"}},
        {"register runs past the block's end",
         {Words{0, 0}, 65534, 1},
         {holding(65534, "D", kFloat64)},
         false,
         {"D is only partly inside the block"}},
        {"max 100 takes 100.00000005",
         {f64_words(100.00000005), 0, 1},
         {with_limits(holding(0, "P1", kFloat64), std::nullopt, 100)},
         false,
         {}},
        {"max 100 refuses 100.001",
         {f64_words(100.001), 0, 1},
         {with_limits(holding(0, "P1", kFloat64), std::nullopt, 100)},
         false,
         {"P1: 100.001 is outside -inf to 100"}},
        {"min without max",
         {Words{5}, 7, 1},
         {with_limits(holding(7, "M"), 10, std::nullopt)},
         false,
         {"M: 5 is outside 10 to inf"}},
        {"limits apply after scale",
         {Words{501}, 3, 1},
         {[] {
             // Raw 501 divided by 10 is 50.1, just over the maximum of 50, and the finding quotes
             // the scaled value.
             Register r = with_limits(holding(3, "T", DataType::of(DataTypeKind::Int16)), -20, 50);
             r.scale = Scale{ScaleKind::Div, 10};
             return r;
         }()},
         false,
         {"T: 50.1 is outside -20 to 50"}},
        {"scaled value within limits",
         {Words{500}, 3, 1},
         {[] {
             // Raw 500 would break the maximum of 50 if it were compared unscaled. Scaled it is
             // exactly 50, so this case also pins down that the bound itself is allowed.
             Register r = with_limits(holding(3, "T", DataType::of(DataTypeKind::Int16)), -20, 50);
             r.scale = Scale{ScaleKind::Div, 10};
             return r;
         }()},
         false,
         {}},
        {"bool counts as 0 or 1",
         {Words{7}, 0, 1},
         {with_limits(holding(0, "B", DataType::of(DataTypeKind::Bool)), std::nullopt, 0)},
         false,
         {"B: 1 is outside -inf to 0"}},
        {"time of day as its minutes",
         {Words{754}, 0, 1},
         {with_limits(holding(0, "TOD", DataType::of(DataTypeKind::TimeOfDay)), 0, 720)},
         false,
         {"TOD: 754 is outside 0 to 720"}},
        {"NaN is always outside",
         {f32_words(std::nanf("")), 0, 1},
         {holding(0, "N", kFloat32)},
         false,
         {"N: NaN is outside -inf to inf"}},
        {"infinity against a max",
         {f32_words(std::numeric_limits<float>::infinity()), 0, 1},
         {with_limits(holding(0, "P", kFloat32), std::nullopt, 100)},
         false,
         {"P: inf is outside -inf to 100"}},
        {"-infinity against a min",
         {f32_words(-std::numeric_limits<float>::infinity()), 0, 1},
         {with_limits(holding(0, "P", kFloat32), 0, std::nullopt)},
         false,
         {"P: -inf is outside 0 to inf"}},
        {"infinity without limits",
         {f32_words(std::numeric_limits<float>::infinity()), 0, 1},
         {holding(0, "P", kFloat32)},
         false,
         {}},
        {"a text is not checked",
         {Words{0x4142, 0x4344}, 0, 1},
         {with_limits(holding(0, "S", DataType::ascii(4)), 0, 0)},
         false,
         {}},
        {"bcd16 with a bad digit is text",
         {Words{0x00F0}, 0, 1},
         {with_limits(holding(0, "BCD", DataType::of(DataTypeKind::Bcd16)), 0, 1)},
         false,
         {}},
        {"unit 0 with broadcast allowed", {Words{1}, 0, 0}, {holding(0, "a")}, true, {}},
        {"unit 0 without broadcast",
         {Words{1}, 0, 0},
         {holding(0, "a")},
         false,
         {"unit 0 is broadcast: every device on the line would apply it, and none answers"}},
        {"unit 248 and the other checks",
         {Words{1, 2}, 0, 248},
         {holding(1, "a", DataType{}, false)},
         true,
         {"unit 248 is outside 1 to 247", "address 0 is not in the map", "a is not writable"}},
        {"unit 247 passes", {Words{1}, 0, 247}, {holding(0, "a")}, false, {}},
        {"group split",
         {Words{1}, 10, 1},
         {in_group(holding(10, "g10"), "pump"), in_group(holding(11, "g11"), "pump"),
          in_group(holding(12, "g12"), "pump")},
         false,
         {"group \"pump\" must be written together; the block covers only part of it"}},
        {"whole group",
         {Words{1, 2, 3}, 10, 1},
         {in_group(holding(10, "g10"), "pump"), in_group(holding(11, "g11"), "pump"),
          in_group(holding(12, "g12"), "pump")},
         false,
         {}},
        {"group with a member elsewhere",
         {Words{1}, 10, 1},
         {in_group(holding(10, "a"), "x"), in_group(holding(3, "b", DataType{}, false), "x"),
          in_group(holding(10, "c"), "y"), in_group(holding(20, "d"), "y")},
         false,
         {"group \"x\" must be written together; the block covers only part of it",
          "group \"y\" must be written together; the block covers only part of it"}},
        {"group of an input register does not count",
         {Words{1}, 10, 1},
         {in_group(holding(10, "a"), "x"),
          [] {
              // The block covers only address 10 of group "x", but the other member is an input
              // register, so the group is not split. The lambda is called on the spot because the
              // kind has to be changed after the builder has returned.
              Register r = in_group(holding(11, "i"), "x");
              r.kind = RegisterKind::Input;
              return r;
          }()},
         false,
         {}},
        {"no words", {Words{}, 0, 1}, {holding(0, "a")}, false, {"no values"}},
        {"no words after a unit finding",
         {Words{}, 0, 0},
         {},
         false,
         {"unit 0 is broadcast: every device on the line would apply it, and none answers", "no values"}},
        {"read-only register's limits not checked",
         {Words{500}, 0, 1},
         {with_limits(holding(0, "RO", DataType{}, false), 0, 1)},
         false,
         {"RO is not writable"}},
        {"map without holding registers",
         {Words{1, 2}, 0, 1},
         {input},
         false,
         {"address 0 is not in the map", "address 1 is not in the map"}},
        {"registers in map order",
         {Words{1, 2, 3}, 0, 1},
         {holding(2, "z", DataType{}, false), holding(0, "y", DataType{}, false), holding(1, "x")},
         false,
         {"z is not writable", "y is not writable"}},
        {"overlapping registers at one address",
         {Words{0xFFFF, 0xFFFF}, 0, 1},
         {with_limits(holding(0, "u32", DataType::of(DataTypeKind::Uint32)), 0, 10), holding(0, "u16")},
         false,
         {"u32: 4294967295 is outside 0 to 10"}},
    };
    for (const auto& c : cases) {
        // One block per call, so findings of different cases cannot mix.
        const BlockWriteItem blocks[] = {c.block};
        const auto res = validate_write_blocks(blocks, c.map, c.allow_broadcast);
        // Has to be an ASSERT: the lines below index res[0].
        ASSERT_EQ(res.size(), 1u) << c.what;
        EXPECT_EQ(texts(res[0]), c.findings) << c.what;
        // A request is present exactly when the list of findings is empty.
        EXPECT_EQ(res[0].request.has_value(), c.findings.empty()) << c.what;
        if (res[0].request) {
            // get_if gives null when the request holds another alternative, so the ASSERT below
            // must come before w is used.
            const auto* w = std::get_if<WriteMultipleRegisters>(&*res[0].request);
            ASSERT_NE(w, nullptr) << c.what;
            EXPECT_EQ(w->address, c.block.address) << c.what;
            // The request carries the raw words as given: the passing scaled case still sends 500,
            // not 50.
            EXPECT_EQ(w->values, c.block.words) << c.what;
        }
    }
}

TEST(ValidateWriteBlocks, EveryCheckThatAppliesAddsItsFinding) {
    // 125 words at 65500 on an empty map: too many, past the end, and every address up to 65535 uncovered.
    const BlockWriteItem blocks[] = {{Words(125, 0), 65500, 0}};
    // Broadcast is allowed here so that unit 0 adds no finding and the positions checked below
    // hold.
    const auto res = validate_write_blocks(blocks, {}, true);
    ASSERT_EQ(res.size(), 1u);
    const auto t = texts(res[0]);
    // Two findings about the block plus one for each address from 65500 to 65535, which is 65535 -
    // 65500 + 1 = 36. Addresses beyond the end are neither listed nor wrapped round to 0.
    ASSERT_EQ(t.size(), 2u + 36u);
    EXPECT_EQ(t[0], "125 values: one FC16 carries at most 123");
    EXPECT_EQ(t[1], "block runs past address 65535");
    EXPECT_EQ(t[2], "address 65500 is not in the map");
    EXPECT_EQ(t.back(), "address 65535 is not in the map");
    EXPECT_FALSE(res[0].request);
}

// Validates three blocks in one call: results come back in input order, each with its own index,
// and a refused block does not stop its neighbours from passing.
TEST(ValidateWriteBlocks, FindingFieldsAndBlockOrder) {
    const std::vector<Register> map = {with_limits(holding(0, "P1", kFloat64), std::nullopt, 100),
                                       holding(10, "a"), holding(11, "b", DataType{}, false)};
    // The third block starts at 11 with two words, so it meets the read-only "b" at 11 and nothing
    // at 12, on top of the disallowed unit 0.
    const std::vector<BlockWriteItem> blocks = {
        {f64_words(100.001), 0, 1},
        {Words{7}, 10, 1},
        {Words{1, 2}, 11, 0},
    };
    const auto res = validate_write_blocks(blocks, map, false);
    ASSERT_EQ(res.size(), 3u);
    for (std::size_t i = 0; i < res.size(); ++i) EXPECT_EQ(res[i].index, i);

    const double inf = std::numeric_limits<double>::infinity();
    // Compares the typed fields rather than the text. The value must equal 100.001 exactly, so it
    // has to survive the trip through four words bit for bit.
    EXPECT_EQ(res[0].findings, (std::vector<WriteError>{we::OutOfLimits{100.001, -inf, 100, "P1"}}));
    EXPECT_FALSE(res[0].request);
    EXPECT_TRUE(res[1].findings.empty());
    ASSERT_TRUE(res[1].request);
    EXPECT_EQ(*res[1].request, (Request{WriteMultipleRegisters{10, {7}}}));
    EXPECT_EQ(res[2].findings,
              (std::vector<WriteError>{we::BroadcastUnit{}, we::NotInMap{12}, we::NotWritable{"b"}}));

    // No blocks gives no results, unlike a block without words, which gets a "no values" finding.
    EXPECT_TRUE(validate_write_blocks({}, map, false).empty());
}

TEST(ValidateWriteBlocks, TheElevenTexts) {
    // Listed in the order of the WriteError alternatives, because the loop below compares each
    // entry's index() with its position. Reordering the variant, or inserting an alternative
    // before the last one, breaks that check.
    const WriteError all[] = {
        we::BroadcastUnit{},
        we::UnitRange{250},
        we::NoValues{},
        we::TooManyValues{124},
        we::BlockPastEnd{},
        we::NotInMap{65535},
        we::NotWritable{"Setpoint"},
        we::PartlyInside{"Energy"},
        we::OutOfLimits{100.001, -std::numeric_limits<double>::infinity(), 100, "P1"},
        we::OtherFinding{"Flow", "checked by hand"},
        we::GroupSplit{"pump 1"},
    };
    // Runs parallel to the array above. The loop takes its length from that array, so a new entry
    // there needs its text here at the same position.
    const char* want[] = {
        "unit 0 is broadcast: every device on the line would apply it, and none answers",
        "unit 250 is outside 1 to 247",
        "no values",
        "124 values: one FC16 carries at most 123",
        "block runs past address 65535",
        "address 65535 is not in the map",
        "Setpoint is not writable",
        "Energy is only partly inside the block",
        "P1: 100.001 is outside -inf to 100",
        "Flow: checked by hand",
        "group \"pump 1\" must be written together; the block covers only part of it",
    };
    for (std::size_t i = 0; i < std::size(all); ++i) {
        EXPECT_EQ(all[i].index(), i);
        EXPECT_EQ(to_string(all[i]), want[i]);
        // Both functions must give the same text for a finding.
        EXPECT_EQ(fmt_write_error(all[i]), want[i]);
    }
}
