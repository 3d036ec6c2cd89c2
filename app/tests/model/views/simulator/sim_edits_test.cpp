// Committed cells of the simulator's register grid: generator picks with their defaults, typed values
// and typed generator parameters, and the engine commands they queue in order, or their refusal.
#include "model/views/simulator/sim_edits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "korvel/core/text.hpp"

namespace korvel::app {
namespace {

using core::DataType;
using core::DataTypeKind;
using engine::Generator;
using engine::GeneratorKind;

// Serves as input and not as an expected result: NaN is unequal to itself, so an EXPECT_EQ against
// it would fail even when the code is right.
const double kEditNan = std::numeric_limits<double>::quiet_NaN();
// command_lines checks this name on number and generator commands, so the text lines can leave it
// out.
constexpr std::string_view kSimEditConn = "sim";

// Fields other than kind, type and group keep their defaults. The group matters in DroppedCommits,
// where "clock" makes a plain Uint16 uneditable.
core::Register reg_of(DataType type, std::optional<std::string> group = std::nullopt) {
    core::Register r;
    r.kind = core::RegisterKind::Holding;
    r.type = type;
    r.group = std::move(group);
    return r;
}
core::Register reg_of(DataTypeKind kind) {
    return reg_of(DataType::of(kind));
}

std::string kind_text(GeneratorKind k) {
    return std::string(generator_name(k));
}

// The commands as one line each: "number 3 -12.5", "generator 3 step 60 2".
std::vector<std::string> command_lines(const std::vector<engine::EngineCommand>& commands) {
    std::vector<std::string> out;
    for (const auto& c : commands) {
        if (const auto* n = std::get_if<engine::cmd::SimSetNumber>(&c)) {
            EXPECT_EQ(n->conn, kSimEditConn);
            out.push_back("number " + std::to_string(n->reg) + " " + core::fmt_f64(n->number));
        } else if (const auto* g = std::get_if<engine::cmd::SimSetGenerator>(&c)) {
            EXPECT_EQ(g->conn, kSimEditConn);
            out.push_back("generator " + std::to_string(g->reg) + " " + kind_text(g->generator.kind) + " " +
                          std::to_string(g->generator.period) + " " + core::fmt_f64(g->generator.amount));
        } else {
            // An unexpected command still yields a line, with its variant index, so the comparison
            // with the expected list fails instead of passing over it.
            out.push_back("other command " + std::to_string(c.index()));
        }
    }
    return out;
}

// One register of a running simulator, at row `kRow` behind two others.
constexpr std::size_t kRow = 2;
struct OneRegisterSim {
    core::Map map;
    std::vector<double> values;
    std::vector<Generator> generators;

    // The register under test goes in third, at index 2, which must equal kRow. Being off row 0
    // also shows that commands carry the right index: the first 2 in "generator 2 noise 0 5" is
    // the register.
    OneRegisterSim(core::Register r, double value, Generator g) {
        map.registers = {reg_of(DataTypeKind::Uint16), reg_of(DataTypeKind::Uint16), std::move(r)};
        values = {0, 0, value};
        generators = {{}, {}, g};
    }
    // The rows hold the address of this object's map, so the object must outlive them.
    SimGridRows rows() const {
        return SimGridRows{&map, values, generators, core::AddressNotation::Protocol};
    }
};

// The index counts through the pick list: 0 fixed, 1 ramp, 2 noise, 3 step, 4 sine; the tested
// indexes beyond it, 7 and 9, count as fixed. Noise and sine take 2 % of the value's magnitude as
// amount, with a floor of 0.1: both 250 and -250 give 5, while 1 would give 0.02 and is lifted to
// 0.1. A NaN value ends at the floor too, so the amount stays a number.
TEST(SimEdits, GeneratorPickDefaults) {
    struct Case {
        const char* what;
        std::size_t index;
        double value;
        Generator current;
        std::optional<Generator> picked;
    };
    const Generator fixed{};
    const Case cases[] = {
        {"ramp", 1, 250, fixed, Generator{GeneratorKind::Ramp, 0, 0.1}},
        {"noise 2 % of 250", 2, 250, fixed, Generator{GeneratorKind::Noise, 0, 5}},
        {"noise of a negative value", 2, -250, fixed, Generator{GeneratorKind::Noise, 0, 5}},
        {"noise at least 0.1", 2, 1, fixed, Generator{GeneratorKind::Noise, 0, 0.1}},
        {"noise of NaN", 2, kEditNan, fixed, Generator{GeneratorKind::Noise, 0, 0.1}},
        {"step", 3, 250, fixed, Generator{GeneratorKind::Step, 60, 1}},
        {"sine", 4, 250, fixed, Generator{GeneratorKind::Sine, 300, 5}},
        {"sine at zero", 4, 0, fixed, Generator{GeneratorKind::Sine, 300, 0.1}},
        {"fixed", 0, 250, Generator{GeneratorKind::Sine, 300, 5}, Generator{}},
        {"past the list means fixed", 9, 250, Generator{GeneratorKind::Ramp, 0, 1}, Generator{}},
        {"the same kind", 2, 250, Generator{GeneratorKind::Noise, 0, 3}, std::nullopt},
        {"fixed again", 0, 250, fixed, std::nullopt},
        {"past the list on a fixed one", 7, 250, fixed, std::nullopt},
    };
    // Nullopt stands for no change, and the kind alone decides: picking noise over noise with
    // amount 3 keeps the 3 instead of going back to the default 5.
    for (const auto& c : cases) EXPECT_EQ(picked_generator(c.index, c.value, c.current), c.picked) << c.what;
}

TEST(SimEdits, APickQueuesTheGeneratorOrNothing) {
    const OneRegisterSim sim(reg_of(DataTypeKind::Float32), 250, {GeneratorKind::Ramp, 0, 0.1});
    const SimEditResult noise = sim_generator_picked(sim.rows(), kSimEditConn, kRow, 2);
    EXPECT_EQ(command_lines(noise.commands), std::vector<std::string>{"generator 2 noise 0 5"});
    EXPECT_FALSE(noise.refused);
    EXPECT_TRUE(sim_generator_picked(sim.rows(), kSimEditConn, kRow, 1).commands.empty());  // already ramp
    // Row 3 is one past the map's three registers, so there is nothing to set.
    EXPECT_TRUE(sim_generator_picked(sim.rows(), kSimEditConn, kRow + 1, 2).commands.empty());

    // A row past the generator list counts as fixed.
    OneRegisterSim short_lists(reg_of(DataTypeKind::Float32), 0, {});
    // Cutting both lists to one entry leaves the map at three registers, so row 2 exists but has
    // neither value nor generator. Lookups have to check each list's own length, not the map's.
    short_lists.values.resize(1);
    short_lists.generators.resize(1);
    EXPECT_TRUE(sim_generator_picked(short_lists.rows(), kSimEditConn, kRow, 0).commands.empty());
    EXPECT_EQ(command_lines(sim_generator_picked(short_lists.rows(), kSimEditConn, kRow, 4).commands),
              std::vector<std::string>{"generator 2 sine 300 0.1"});
}

// Outside Bits, the text is trimmed, no-break space included, and must then be one finite decimal
// number; U+2212 counts as a minus only in front. Bits drops blanks and underscores and reads two
// or more binary digits in base two: "1010 0000" is 128 + 32 = 160, and "10" is 2 where Uint16
// reads 10. A single digit, or a text such as "12", is read as decimal.
TEST(SimEdits, ValueTexts) {
    struct Case {
        const char* what;
        DataType type;
        std::string text;
        std::optional<double> value;
    };
    const DataType f32 = DataType::of(DataTypeKind::Float32);
    const DataType bits = DataType::of(DataTypeKind::Bits);
    const DataType u16 = DataType::of(DataTypeKind::Uint16);
    // The limit for Bits is on the value and not the length: many leading zeros before a one still
    // give 1, while a one and sixteen zeros make 65536 and are refused, without a second try as
    // decimal.
    const Case cases[] = {
        {"minus sign", f32, "\u221212.5", -12.5},
        {"hyphen", f32, "-12.5", -12.5},
        {"trimmed", f32, " \t42\u00A0", 42},
        {"plus", u16, "+7", 7},
        {"point last", u16, "5.", 5},
        {"exponent", f32, "2.5e3", 2500},
        {"letters", f32, "abc", std::nullopt},
        {"infinite", f32, "1e999", std::nullopt},
        {"inf", f32, "inf", std::nullopt},
        {"nan", f32, "NaN", std::nullopt},
        {"hex", u16, "0x10", std::nullopt},
        {"empty", f32, "", std::nullopt},
        {"blank", f32, "   ", std::nullopt},
        {"inner blank", f32, "1 2", std::nullopt},
        {"minus sign inside", f32, "1\u22122", std::nullopt},
        {"bits with a blank", bits, "1010 0000", 160},
        {"bits two digits", bits, "10", 2},
        {"bits 0b and underscores", bits, "0b1111_0000", 240},
        {"bits leading zeros", bits, "0000000000000000000001", 1},
        {"bits largest", bits, "1111 1111 1111 1111", 65535},
        {"bits above 65535", bits, "1 0000 0000 0000 0000", std::nullopt},
        {"bits one digit after 0b is decimal", bits, "0b1", std::nullopt},
        {"bits lone 0b", bits, "0b", std::nullopt},
        {"bits one digit", bits, "1", 1},
        {"bits not binary", bits, "12", 12},
        {"bits negative decimal", bits, "\u22121", -1},
        {"binary on other types is decimal", u16, "10", 10},
        {"no blanks dropped on other types", u16, "1 0", std::nullopt},
    };
    for (const auto& c : cases) {
        core::Register r = reg_of(c.type);
        EXPECT_EQ(parse_sim_value(r, c.text), c.value) << c.what;
    }
}

// A refusal carries row, column and the raw text, with the blanks of " abc " still in it, so a
// reopened editor can show what was typed. It comes without commands, so value and generator stay
// as they were.
TEST(SimEdits, RefusedEditsReopenWithTheTextAsCommitted) {
    struct Case {
        const char* what;
        Generator current;
        SimColumn col;
        std::string text;
    };
    const Case cases[] = {
        {"letters", Generator{GeneratorKind::Ramp, 0, 1}, SimColumn::Value, " abc "},
        {"infinite", Generator{}, SimColumn::Value, "1e999"},
        {"params of a fixed generator", Generator{}, SimColumn::Params, "5"},
        {"params without a number", Generator{GeneratorKind::Ramp, 0, 1}, SimColumn::Params, " fast "},
        {"period rounds to 0", Generator{GeneratorKind::Step, 60, 1}, SimColumn::Params, "+2 every 0.4 s"},
    };
    for (const auto& c : cases) {
        const OneRegisterSim sim(reg_of(DataTypeKind::Float32), 20, c.current);
        const SimEditResult r = sim_cell_edited(sim.rows(), kSimEditConn, kRow, column_index(c.col), c.text);
        EXPECT_TRUE(r.commands.empty()) << c.what;
        EXPECT_EQ(r.refused, (SimEditRefusal{kRow, column_index(c.col), c.text})) << c.what;
    }
}

// Numbers are picked out of the surrounding text, so units and separators need no parsing. A sign
// right before a digit belongs to the number: "10-5" gives 10 and -5. A run with two points is
// skipped whole, which leaves the 4 of "1.2.3 and 4". In "+.5" the number starts at the digit,
// giving 5. Exponents are not read here, unlike in a typed value: "1e3" gives 1 and 3.
TEST(SimEdits, ParamNumbers) {
    struct Case {
        std::string text;
        std::vector<double> numbers;
    };
    const Case cases[] = {
        {"20 \u00B1 5 \u00B7 300 s", {20, 5, 300}},
        {"+1 every 60 s", {1, 60}},
        {"-0.50/min", {-0.5}},
        {"+0.10 \u00B0C/min", {0.1}},
        {"10-5", {10, -5}},
        {"1.2.3 and 4", {4}},
        {"+.5", {5}},
        {"a+b-", {}},
        {"", {}},
        {"1e3", {1, 3}},
    };
    for (const auto& c : cases) EXPECT_EQ(collect_param_numbers(c.text), c.numbers) << c.text;
}

// A value then a fixed generator for a typed value; a base then its generator for typed parameters.
TEST(SimEdits, AcceptedCommitsQueueTheirCommandsInOrder) {
    struct Case {
        const char* what;
        SimColumn col;
        double value;
        Generator current;
        std::string text;
        std::vector<std::string> commands;
    };
    const Generator ramp{GeneratorKind::Ramp, 0, 0.1};
    const Generator noise{GeneratorKind::Noise, 0, 5};
    const Generator noise_down{GeneratorKind::Noise, 0, -4};
    const Generator step{GeneratorKind::Step, 60, 1};
    const Generator sine{GeneratorKind::Sine, 300, 2};
    constexpr SimColumn V = SimColumn::Value, P = SimColumn::Params;
    // Step periods round half away from zero, 2.5 to 3, and stop at 4294967295, the largest 32-bit
    // unsigned value, instead of wrapping. Noise amounts lose their sign, even a held -4 that was
    // not retyped. A held NaN amount must count as unchanged when none is typed; a plain
    // comparison would find it different from itself and queue a command.
    const Case cases[] = {
        {"value", V, 20, Generator{}, "\u221212.5", {"number 2 -12.5"}},
        {"value of noise", V, 20, noise, "21", {"number 2 21", "generator 2 fixed 0 0"}},
        {"value of sine", V, 20, sine, "0", {"number 2 0", "generator 2 fixed 0 0"}},
        {"ramp amount", P, 20, ramp, "+0.5 \u00B0C/min", {"generator 2 ramp 0 0.5"}},
        {"ramp falling with the minus sign", P, 20, ramp, "\u22120.20/min", {"generator 2 ramp 0 -0.2"}},
        {"ramp as shown", P, 20, ramp, "+0.10 \u00B0C/min", {}},
        {"ramp keeps its period", P, 20, Generator{GeneratorKind::Ramp, 9, 1}, "2", {"generator 2 ramp 9 2"}},
        {"noise amount", P, 250, noise, "250 \u00B1 7", {"generator 2 noise 0 7"}},
        {"noise amount is positive", P, 250, noise, "250 \u00B1 \u22127", {"generator 2 noise 0 7"}},
        {"noise base", P, 250, noise, "260 \u00B1 5", {"number 2 260", "generator 2 noise 0 5"}},
        {"noise base alone", P, 250, noise, "260", {"number 2 260", "generator 2 noise 0 5"}},
        {"noise base and amount", P, 250, noise, "-3 \u00B1 1", {"number 2 -3", "generator 2 noise 0 1"}},
        {"noise amount made positive", P, 250, noise_down, "260", {"number 2 260", "generator 2 noise 0 4"}},
        {"noise as shown", P, 250, noise, "250 \u00B1 5", {}},
        {"noise NaN amount unchanged", P, 250, Generator{GeneratorKind::Noise, 0, kEditNan}, "250", {}},
        {"step amount", P, 0, step, "+2", {"generator 2 step 60 2"}},
        {"step amount and period", P, 0, step, "\u22123 every 30 s", {"generator 2 step 30 -3"}},
        {"step period rounds half away", P, 0, step, "+1 every 2.5 s", {"generator 2 step 3 1"}},
        {"step as shown", P, 0, step, "+1 every 60 s", {}},
        {"step period capped", P, 0, step, "+1 every 5000000000 s", {"generator 2 step 4294967295 1"}},
        {"sine as shown", P, 21.5, sine, "21.5 \u00B1 2 \u00B7 300 s", {}},
        {"sine base", P, 21.5, sine, "22 \u00B1 2 \u00B7 300 s", {"number 2 22", "generator 2 sine 300 2"}},
        {"sine amount", P, 21.5, sine, "21.5 \u00B1 3", {"generator 2 sine 300 3"}},
        {"sine period", P, 21.5, sine, "21.5 \u00B1 2 \u00B7 600 s", {"generator 2 sine 600 2"}},
        {"sine everything", P, 21.5, sine, "0 \u00B1 1 \u00B7 10 s", {"number 2 0", "generator 2 sine 10 1"}},
    };
    for (const auto& c : cases) {
        const OneRegisterSim sim(reg_of(DataTypeKind::Float32), c.value, c.current);
        const SimEditResult r = sim_cell_edited(sim.rows(), kSimEditConn, kRow, column_index(c.col), c.text);
        EXPECT_EQ(command_lines(r.commands), c.commands) << c.what;
        // Text equal to the shown state queues nothing, so an empty list alone could not tell it
        // from a refusal.
        EXPECT_FALSE(r.refused) << c.what;
    }
}

// The period check applies to the resulting generator and not just to typed numbers: "+2" on a
// step whose held period is 0 is refused although it names no period. A typed 0.49 rounds to 0 and
// fails the same way.
TEST(SimEdits, ParamsRefusals) {
    struct Case {
        const char* what;
        Generator current;
        std::string text;
    };
    const Case cases[] = {
        {"fixed", Generator{}, "5"},
        {"no number", Generator{GeneratorKind::Noise, 0, 1}, "\u00B1"},
        {"step period rounds to 0", Generator{GeneratorKind::Step, 60, 1}, "+2 every 0.4 s"},
        {"step period negative", Generator{GeneratorKind::Step, 60, 1}, "+2 every -5 s"},
        {"step keeps a period of 0", Generator{GeneratorKind::Step, 0, 1}, "+2"},
        {"sine period rounds to 0", Generator{GeneratorKind::Sine, 300, 1}, "1 \u00B1 1 \u00B7 0.49 s"},
        {"sine keeps a period of 0", Generator{GeneratorKind::Sine, 0, 1}, "1 \u00B1 1"},
        {"a kind without a name", Generator{static_cast<GeneratorKind>(7), 60, 1}, "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_sim_params(c.text, 0, c.current), std::nullopt) << c.what;
    // Ramp and noise do not use a period: one of 0 is no refusal.
    EXPECT_TRUE(parse_sim_params("2", 0, Generator{GeneratorKind::Ramp, 0, 1}));
    EXPECT_TRUE(parse_sim_params("2", 0, Generator{GeneratorKind::Noise, 0, 1}));
}

// A dropped commit gives neither a command nor a refusal, unlike bad text in an editable cell. It
// covers rows and columns outside the grid, the name and generator columns, and clock registers,
// marked by type TimeOfDay or by the group "clock".
TEST(SimEdits, DroppedCommits) {
    struct Case {
        const char* what;
        core::Register r;
        std::size_t row;
        SimColumn col;
    };
    const Case cases[] = {
        {"row past the map", reg_of(DataTypeKind::Float32), kRow + 1, SimColumn::Value},
        {"name column", reg_of(DataTypeKind::Float32), kRow, SimColumn::Name},
        {"generator column as text", reg_of(DataTypeKind::Float32), kRow, SimColumn::Generator},
        {"column past the grid", reg_of(DataTypeKind::Float32), kRow, SimColumn{9}},
        {"time of day value", reg_of(DataTypeKind::TimeOfDay), kRow, SimColumn::Value},
        {"clock group value", reg_of(DataType::of(DataTypeKind::Uint16), "clock"), kRow, SimColumn::Value},
        {"clock group params", reg_of(DataType::of(DataTypeKind::Uint16), "clock"), kRow, SimColumn::Params},
    };
    for (const auto& c : cases) {
        // With a ramp running, "12" would be accepted in an editable value or params cell, so the
        // empty result comes from the cell and not from the text.
        const OneRegisterSim sim(c.r, 5, Generator{GeneratorKind::Ramp, 0, 1});
        const SimEditResult edited =
            sim_cell_edited(sim.rows(), kSimEditConn, c.row, column_index(c.col), "12");
        EXPECT_TRUE(edited.commands.empty()) << c.what;
        EXPECT_FALSE(edited.refused) << c.what;
    }
    // Neither is a pick on a clock register.
    const OneRegisterSim clock(reg_of(DataTypeKind::TimeOfDay), 615, Generator{});
    // Index 1 over a fixed generator would queue a ramp on an ordinary register, so the missing
    // command is due to the type.
    EXPECT_TRUE(sim_generator_picked(clock.rows(), kSimEditConn, kRow, 1).commands.empty());
}

}  // namespace
}  // namespace korvel::app
