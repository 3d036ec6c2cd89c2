// The simulator's register grid: the value, raw and params texts of every type and generator, the
// sentinel and clock marks, and what each cell offers to edit.
#include "model/views/simulator/sim_columns.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace korvel::app {
namespace {

using core::DataType;
using core::DataTypeKind;
using core::RegisterKind;
using engine::Generator;
using engine::GeneratorKind;

// Fed to the writers as input only. Their results are compared as text, so the rule that NaN is
// unequal to itself never affects an expectation.
const double kSimNan = std::numeric_limits<double>::quiet_NaN();
const double kSimInf = std::numeric_limits<double>::infinity();

// A holding register of the type, built up field by field.
struct Reg {
    // Starts as a default register, so whatever a case does not set keeps the default of
    // core::Register; several tests below depend on that for the scale and the address.
    core::Register r;
    // The kind is always Holding at first; at() is the only setter that changes it. The name
    // matters only to tests that look at the Name column.
    explicit Reg(DataType type, std::string name = "r") {
        r.kind = RegisterKind::Holding;
        r.type = type;
        r.name = std::move(name);
    }
    explicit Reg(DataTypeKind kind, std::string name = "r") : Reg(DataType::of(kind), std::move(name)) {}
    // Returns the object itself so that setters chain. mul() and div() write the same field, so
    // the last call wins and the two never combine.
    Reg& mul(double f) {
        r.scale = {core::ScaleKind::Mul, f};
        return *this;
    }
    Reg& div(double f) {
        r.scale = {core::ScaleKind::Div, f};
        return *this;
    }
    Reg& group(std::string g) {
        r.group = std::move(g);
        return *this;
    }
    Reg& unit(std::string u) {
        r.unit = std::move(u);
        return *this;
    }
    Reg& order(core::WordOrder o) {
        r.order = o;
        return *this;
    }
    // Appends instead of replacing, so repeated calls give a register several sentinels, as the
    // "second sentinel" case does with 7 and -32768.
    Reg& sentinel(std::int64_t s) {
        r.sentinel.push_back(s);
        return *this;
    }
    // Sets the kind as well as the address: called without a kind, it puts the register back to
    // Holding.
    Reg& at(std::uint16_t address, RegisterKind kind = RegisterKind::Holding) {
        r.address = address;
        r.kind = kind;
        return *this;
    }
    // Lets a finished chain stand wherever a core::Register is expected. The reference points into
    // this Reg, usually a temporary that dies at the end of the statement, so the receiver has to
    // copy it, as the case tables and SimRowsWorld::add() do.
    operator const core::Register&() const { return r; }
};

// One register and value, and the text one of the cell writers makes of them.
struct RegTextCase {
    const char* what;
    core::Register r;
    double value;
    std::string text;
};
// Takes the writer as a function pointer so that one loop serves both the value and the raw
// tables.
void expect_texts(void (*push)(std::string&, const core::Register&, double),
                  std::span<const RegTextCase> cases) {
    for (const auto& c : cases) {
        // A new string for each case, so text from one case can't leak into the next comparison.
        std::string out;
        push(out, c.r, c.value);
        EXPECT_EQ(out, c.text) << c.what;
    }
}
std::string sim_params_text(const core::Register& r, double v, Generator g) {
    std::string out;
    push_sim_params_text(out, r, v, g);
    return out;
}

// A simulator's published rows over registers of its own.
struct SimRowsWorld {
    // The map, values and generators are parallel lists indexed by row. add() keeps them the same
    // length; a test that wants them to differ pushes into the map directly.
    core::Map map;
    std::vector<double> values;
    std::vector<Generator> generators;
    core::AddressNotation notation = core::AddressNotation::Protocol;

    // Without a generator argument the row gets a default Generator, which the grid shows as
    // "fixed".
    SimRowsWorld& add(const core::Register& r, double v, Generator g = {}) {
        map.registers.push_back(r);
        values.push_back(v);
        generators.push_back(g);
        return *this;
    }
    std::optional<std::vector<bool>> clock_driven;  // the simulator's flags, when it published them

    // Builds the view anew on each call. It carries pointers to this world's map and flags, so it
    // must not outlive the world. Unset flags become a null pointer, which leaves the choice of
    // clock rows to is_clock_register(), while a set list decides by itself.
    SimGridRows rows() const {
        return SimGridRows{&map, values, generators, notation, clock_driven ? &*clock_driven : nullptr};
    }
    // Starts from a fresh SimCell, so nothing is left over from an earlier cell. The test for
    // resetting a used cell therefore calls rows().cell() itself.
    SimCell cell(std::size_t row, SimColumn col) const {
        SimCell c;
        rows().cell(row, column_index(col), c);
        return c;
    }
};

TEST(SimColumns, TheSevenColumns) {
    struct Case {
        std::string_view title, hint;
        float width;
        bool grows;
    };
    const Case expected[] = {{"address", "", 80, false}, {"name", "", 230, false},
                             {"value", "", 200, true},   {"unit", "", 52, false},
                             {"raw", "hex", 108, false}, {"generator", "", 104, false},
                             {"params", "", 200, true}};
    // An assertion that stops the test, because the loop below indexes expected by the size of
    // kSimColumns and would read past its end if a column were added.
    ASSERT_EQ(kSimColumns.size(), std::size(expected));
    for (std::size_t i = 0; i < kSimColumns.size(); ++i) {
        EXPECT_EQ(kSimColumns[i].title, expected[i].title);
        EXPECT_EQ(kSimColumns[i].hint, expected[i].hint);
        EXPECT_EQ(kSimColumns[i].width, expected[i].width);
        EXPECT_EQ(kSimColumns[i].grows, expected[i].grows);
    }
}

// Rounding depends on the type: bool, enum and time of day round to nearest (59.5 minutes becomes
// 60, "01:00"), while bits truncate, 5.9 giving 5. Time of day and bits clamp to 0..65535, so 1e9
// minutes shows as 1092 * 60 + 15, "1092:15". An enum saturates at the ends of a signed 64-bit
// integer. A Bits value above 255 widens from eight digits to sixteen.
TEST(SimColumns, ValueTextOfEveryType) {
    // For plain numbers the scale sets the decimals: ×0.01 gives two, ×0.001 three, and ×1e-6
    // stops at four. Integers at ×1 show none, while floats keep at least one, so 21 reads "21.0".
    // The exact group name "clock" overrides this and rounds to a whole number: 7.5 is "8" there
    // but "7.5" under "Clock".
    const RegTextCase cases[] = {
        {"bool rounds", Reg(DataTypeKind::Bool), 0.6, "1"},
        {"bool NaN", Reg(DataTypeKind::Bool), kSimNan, "0"},
        {"enum shows its number", Reg(DataTypeKind::Enum), 3, "3"},
        {"enum half away from zero", Reg(DataTypeKind::Enum), -2.5, "-3"},
        {"enum saturates", Reg(DataTypeKind::Enum), 1e300, "9223372036854775807"},
        {"enum -inf", Reg(DataTypeKind::Enum), -kSimInf, "-9223372036854775808"},
        {"bits eight digits", Reg(DataTypeKind::Bits), 5, "00000101"},
        {"bits 255", Reg(DataTypeKind::Bits), 255, "11111111"},
        {"bits sixteen digits above 255", Reg(DataTypeKind::Bits), 300, "0000000100101100"},
        {"bits negative clamps to 0", Reg(DataTypeKind::Bits), -3, "00000000"},
        {"bits truncate", Reg(DataTypeKind::Bits), 5.9, "00000101"},
        {"bits clamp high", Reg(DataTypeKind::Bits), 70000, "1111111111111111"},
        {"bits NaN", Reg(DataTypeKind::Bits), kSimNan, "00000000"},
        {"time of day", Reg(DataTypeKind::TimeOfDay), 615, "10:15"},
        {"time of day not wrapped", Reg(DataTypeKind::TimeOfDay), 1440, "24:00"},
        {"time of day rounds", Reg(DataTypeKind::TimeOfDay), 59.5, "01:00"},
        {"time of day clamps", Reg(DataTypeKind::TimeOfDay), 1e9, "1092:15"},
        {"time of day below 0", Reg(DataTypeKind::TimeOfDay), -5, "00:00"},
        {"clock group integer", Reg(DataTypeKind::Uint16).group("clock"), 2024.4, "2024"},
        {"clock group float", Reg(DataTypeKind::Float32).group("clock"), 7.5, "8"},
        {"Clock is no clock group", Reg(DataTypeKind::Float32).group("Clock"), 7.5, "7.5"},
        {"float32 ×1 one decimal", Reg(DataTypeKind::Float32), 21, "21.0"},
        {"float64 ×10 one decimal", Reg(DataTypeKind::Float64).mul(10), 3.14159, "3.1"},
        {"float32 ×0.01 two decimals", Reg(DataTypeKind::Float32).mul(0.01), 3.14159, "3.14"},
        {"uint16 ÷10 one decimal", Reg(DataTypeKind::Uint16).div(10), 21.5, "21.5"},
        {"uint16 ×0.001 three", Reg(DataTypeKind::Uint16).mul(0.001), 1.2345678, "1.235"},
        {"int16 ×1 none", Reg(DataTypeKind::Int16), -12.4, "-12"},
        {"int32 ×1e-6 at most four", Reg(DataTypeKind::Int32).mul(1e-6), 0.123456, "0.1235"},
        {"uint32 ×0 none", Reg(DataTypeKind::Uint32).mul(0), 2.6, "3"},
        {"int64 no negative zero", Reg(DataTypeKind::Int64), -0.2, "0"},
        {"uint64", Reg(DataTypeKind::Uint64), 1e15, "1000000000000000"},
        {"bcd16", Reg(DataTypeKind::Bcd16), 1234, "1234"},
        {"ascii as a number", Reg(DataType::ascii(8)), 0, "0"},
        {"NaN", Reg(DataTypeKind::Float32), kSimNan, "NaN"},
        {"infinity", Reg(DataTypeKind::Int16), -kSimInf, "-inf"},
    };
    expect_texts(push_sim_value_text, cases);
}

// The words are what the register would hold after scaling: 21.5 under ÷10 is stored as 215, hex
// 00D7. Bits ignore the scale, so 5 stays 0005 even under ×10. BCD keeps its decimal digits, 1234
// reading as hex 1234, and the CDAB order swaps the two words of a float32. A value that can't be
// encoded, such as 70000 in a uint16 or NaN, gives empty text instead of a clamped word.
TEST(SimColumns, RawWordsOfEveryType) {
    const RegTextCase cases[] = {
        {"float32 ABCD", Reg(DataTypeKind::Float32), 21.5, "41AC 0000"},
        {"float32 CDAB", Reg(DataTypeKind::Float32).order(core::WordOrder::CDAB), 21.5, "0000 41AC"},
        {"float64", Reg(DataTypeKind::Float64), 1.0, "3FF0 0000 0000 0000"},
        {"uint16", Reg(DataTypeKind::Uint16), 65535, "FFFF"},
        {"int16 negative", Reg(DataTypeKind::Int16), -1, "FFFF"},
        {"int32", Reg(DataTypeKind::Int32), -2, "FFFF FFFE"},
        {"uint16 ÷10", Reg(DataTypeKind::Uint16).div(10), 21.5, "00D7"},
        {"bool", Reg(DataTypeKind::Bool), 0.6, "0001"},
        {"bits unscaled", Reg(DataTypeKind::Bits).mul(10), 5, "0005"},
        {"time of day", Reg(DataTypeKind::TimeOfDay), 615, "0267"},
        {"bcd16", Reg(DataTypeKind::Bcd16), 1234, "1234"},
        {"ascii: nothing", Reg(DataType::ascii(4)), 0, ""},
        {"out of range: nothing", Reg(DataTypeKind::Uint16), 70000, ""},
        {"NaN: nothing", Reg(DataTypeKind::Float32), kSimNan, ""},
    };
    expect_texts(push_sim_raw_words, cases);
}

// The comparison uses the stored integer, not the shown value: 3276.7 under ÷10 is stored as 32767
// and matches that sentinel. A one-word int16 also matches by its unsigned word, so -1 meets both
// -1 and 65535. This does not extend to int32, where -1 is FFFF FFFF and 65535 does not match.
TEST(SimColumns, SentinelMatches) {
    struct Case {
        const char* what;
        core::Register r;
        double value;
        bool marked;
    };
    // Floats never match, neither by value (0 against 0) nor by word (21.5 begins with 41AC). A
    // value outside the range is not clamped first: -5 in a uint16 does not become 0 and meet the
    // sentinel 0.
    const Case cases[] = {
        {"uint16 65535", Reg(DataTypeKind::Uint16).sentinel(65535), 65535, true},
        {"uint16 other value", Reg(DataTypeKind::Uint16).sentinel(65535), 65534, false},
        {"int16 -1", Reg(DataTypeKind::Int16).sentinel(-1), -1, true},
        {"int16 by its first word", Reg(DataTypeKind::Int16).sentinel(65535), -1, true},
        {"second sentinel", Reg(DataTypeKind::Int16).sentinel(7).sentinel(-32768), -32768, true},
        {"scaled words", Reg(DataTypeKind::Uint16).div(10).sentinel(32767), 3276.7, true},
        {"uint32", Reg(DataTypeKind::Uint32).sentinel(4294967295), 4294967295.0, true},
        {"int32 words are not one", Reg(DataTypeKind::Int32).sentinel(65535), -1, false},
        {"int64 -1", Reg(DataTypeKind::Int64).sentinel(-1), -1, true},
        {"uint64 above i64", Reg(DataTypeKind::Uint64).sentinel(-1), 18446744073709551615.0, false},
        {"bits", Reg(DataTypeKind::Bits).sentinel(255), 255, true},
        {"enum", Reg(DataTypeKind::Enum).sentinel(9), 9, true},
        {"float32 never", Reg(DataTypeKind::Float32).sentinel(0), 0, false},
        {"float32 bit pattern", Reg(DataTypeKind::Float32).sentinel(0x41AC), 21.5, false},
        {"not encodable", Reg(DataTypeKind::Uint16).sentinel(0), -5, false},
        {"no sentinel", Reg(DataTypeKind::Uint16), 0, false},
        {"time of day", Reg(DataTypeKind::TimeOfDay).sentinel(615), 615, true},
        {"clock group", Reg(DataTypeKind::Uint16).group("clock").sentinel(5), 5, true},
    };
    for (const auto& c : cases) EXPECT_EQ(matches_sentinel(c.r, c.value), c.marked) << c.what;
}

// Numbers here follow their size, not the register's scale: 0.1 is "0.10", 12.5 keeps one decimal,
// and whole numbers such as 250 or 2 show none. Ramp and step carry an explicit sign, with U+2212
// for minus; negative zero reads "+0" and NaN has no sign.
TEST(SimColumns, ParamsTextOfEveryGenerator) {
    const core::Register celsius = Reg(DataTypeKind::Float32).unit("\u00B0C");
    const core::Register plain = Reg(DataTypeKind::Float32);
    struct Case {
        const char* what;
        // A reference, so the registers must be named locals that outlive the table. A Reg
        // temporary here would leave it dangling.
        const core::Register& r;
        double value;
        Generator g;
        std::string text;
    };
    // In each generator the second field is the time in seconds and the third the amount, as in
    // "+1 every 60 s" from 60 and 1. Noise and sine also print the register's value as their
    // centre; ramp and step leave it out. Only the ramp shows the unit, so the step on the celsius
    // register reads without one.
    const Case cases[] = {
        {"ramp with unit", celsius, 0, {GeneratorKind::Ramp, 0, 0.1}, "+0.10 \u00B0C/min"},
        {"ramp falling", plain, 0, {GeneratorKind::Ramp, 0, -0.5}, "\u22120.50/min"},
        {"ramp from 10 on", plain, 0, {GeneratorKind::Ramp, 0, 12.5}, "+12.5/min"},
        {"ramp zero", plain, 0, {GeneratorKind::Ramp, 0, -0.0}, "+0/min"},
        {"ramp NaN", plain, 0, {GeneratorKind::Ramp, 0, kSimNan}, "NaN/min"},
        {"noise", plain, 250, {GeneratorKind::Noise, 0, 0.4}, "250 \u00B1 0.40"},
        {"noise below zero", plain, -3, {GeneratorKind::Noise, 0, 0.1}, "\u22123 \u00B1 0.10"},
        {"noise NaN", plain, 1.5, {GeneratorKind::Noise, 0, kSimNan}, "1.50 \u00B1 NaN"},
        {"step", plain, 0, {GeneratorKind::Step, 60, 1}, "+1 every 60 s"},
        {"step down", celsius, 0, {GeneratorKind::Step, 5, -2.5}, "\u22122.50 every 5 s"},
        {"step NaN", plain, 0, {GeneratorKind::Step, 60, kSimNan}, "NaN every 60 s"},
        {"sine", plain, 21.5, {GeneratorKind::Sine, 300, 2}, "21.5 \u00B1 2 \u00B7 300 s"},
        {"sine NaN", plain, 0, {GeneratorKind::Sine, 65536, kSimNan}, "0 \u00B1 NaN \u00B7 65536 s"},
        {"fixed", plain, 21.5, {GeneratorKind::Fixed, 0, 0}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sim_params_text(c.r, c.value, c.g), c.text) << c.what;
}

TEST(SimColumns, ClockRegistersShowTheHostClockAndOfferNoEdit) {
    SimRowsWorld w;
    // The clock's value is never marked as a sentinel.
    w.add(Reg(DataTypeKind::TimeOfDay, "time").sentinel(615), 615, {GeneratorKind::Sine, 300, 2});
    w.add(Reg(DataTypeKind::Uint16, "year").group("clock"), 2024.4);
    // Differs from the year row in the capital letter of its group, and so must behave as an
    // ordinary, editable register.
    w.add(Reg(DataTypeKind::Uint16, "count").group("Clock"), 2024.4, {GeneratorKind::Ramp, 0, 1});

    const SimCell time = w.cell(0, SimColumn::Value);
    EXPECT_EQ(time.text, "10:15");
    // The register's sentinel 615 equals its value, and matches_sentinel() does report a time of
    // day as a match. The cell has to test for the clock first, or this suffix would read
    // "sentinel".
    EXPECT_EQ(time.suffix, "host clock");
    EXPECT_EQ(w.cell(0, SimColumn::Name).suffix, "tod");
    const SimCell year = w.cell(1, SimColumn::Value);
    EXPECT_EQ(year.text, "2024");
    EXPECT_EQ(year.suffix, "host clock");
    // Every column of both clock rows must be read-only, the generator choice included, since the
    // host clock sets the value.
    for (std::size_t row : {0u, 1u}) {
        for (std::size_t col = 0; col < kSimColumnCount; ++col) {
            SimCell c;
            w.rows().cell(row, col, c);
            EXPECT_EQ(c.kind, SimCellKind::ReadOnly) << row << "," << col;
        }
        // Row 0 does have a sine generator, yet both cells show a dash: a generator on a clock
        // register is not displayed.
        for (SimColumn col : {SimColumn::Generator, SimColumn::Params}) {
            const SimCell c = w.cell(row, col);
            EXPECT_EQ(c.text, "\u2014");
            EXPECT_EQ(c.tone, ui::Tone::Faint);
        }
    }
    // No flags are set in this world, so these rules decide: a time of day type, or a group named
    // exactly "clock".
    EXPECT_TRUE(is_clock_register(w.map.registers[0]));
    EXPECT_TRUE(is_clock_register(w.map.registers[1]));
    // A group spelled otherwise is an ordinary register.
    EXPECT_FALSE(is_clock_register(w.map.registers[2]));
    // Reads "2024" as the year row does, but for another reason: an unscaled uint16 shows no
    // decimals. The empty suffix and the Text kind are what set it apart from a clock row.
    const SimCell count = w.cell(2, SimColumn::Value);
    EXPECT_EQ(count.text, "2024");
    EXPECT_EQ(count.suffix, "");
    EXPECT_EQ(count.kind, SimCellKind::Text);
    EXPECT_EQ(w.cell(2, SimColumn::Generator).text, "ramp");
}

// The simulator's own flags decide: a writable time of day and a clock-group name it does not drive
// are ordinary registers, as is a time of day a preset took out of the clock.
TEST(SimColumns, PublishedClockFlagsDecideWhatFollowsTheHostClock) {
    SimRowsWorld w;
    // Its type alone would make this a clock row if no flags were published. The flag false must
    // win, leaving 1260 minutes, "21:00", open to edit.
    w.add(Reg(DataTypeKind::TimeOfDay, "next_start"), 1260);
    w.add(Reg(DataTypeKind::Uint16, "clock_second").group("clock"), 7);
    w.add(Reg(DataTypeKind::Uint16, "clock_hour").group("clock"), 10);
    w.add(Reg(DataTypeKind::Uint16, "count"), 3);
    // Three flags for four rows: row 3 lies beyond the list and must count as not driven, without
    // a read past its end.
    w.clock_driven = std::vector<bool>{false, false, true};  // the last row is not covered
    const struct {
        std::size_t row;
        bool clock;
        std::string text, suffix;
    } cases[] = {{0, false, "21:00", ""}, {1, false, "7", ""}, {2, true, "10", "host clock"}, {3, false, "3", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(w.rows().clock(c.row), c.clock) << c.row;
        const SimCell v = w.cell(c.row, SimColumn::Value);
        EXPECT_EQ(v.text, c.text) << c.row;
        EXPECT_EQ(v.suffix, c.suffix) << c.row;
        EXPECT_EQ(v.kind, c.clock ? SimCellKind::ReadOnly : SimCellKind::Text) << c.row;
    }
    // Row 4 is past the map as well as the flags, and still answers false.
    EXPECT_FALSE(w.rows().clock(4));
}

TEST(SimColumns, CellsOfAnOrdinaryRow) {
    SimRowsWorld w;
    // Modicon numbers input registers from 30001, so the zero-based address 100 set below appears
    // as 30101.
    w.notation = core::AddressNotation::Modicon;
    w.add(Reg(DataTypeKind::Float32, "temp_room").unit("\u00B0C").at(100, RegisterKind::Input), 21.5,
          {GeneratorKind::Sine, 300, 2});
    struct Case {
        SimColumn col;
        std::string text, suffix;
        SimCellKind kind;
        ui::Tone tone;
    };
    const Case cases[] = {
        {SimColumn::Address, "30101", "", SimCellKind::ReadOnly, ui::Tone::Number},  // first address only
        {SimColumn::Name, "temp_room", "float32", SimCellKind::ReadOnly, ui::Tone::Text},
        {SimColumn::Value, "21.5", "", SimCellKind::Text, ui::Tone::Number},
        {SimColumn::Unit, "\u00B0C", "", SimCellKind::ReadOnly, ui::Tone::Faint},
        {SimColumn::Raw, "41AC 0000", "", SimCellKind::ReadOnly, ui::Tone::Muted},
        {SimColumn::Generator, "sine", "", SimCellKind::Choice, ui::Tone::Keyword},
        {SimColumn::Params, "21.5 \u00B1 2 \u00B7 300 s", "", SimCellKind::Text, ui::Tone::Number},
    };
    // One row read through every column, so a change to a single column's kind or tone fails here
    // with its index. Only Value and Params take typed text and only Generator offers a choice.
    for (const auto& c : cases) {
        const SimCell cell = w.cell(0, c.col);
        const auto col = column_index(c.col);
        EXPECT_EQ(cell.text, c.text) << col;
        EXPECT_EQ(cell.suffix, c.suffix) << col;
        EXPECT_EQ(cell.kind, c.kind) << col;
        EXPECT_EQ(cell.tone, c.tone) << col;
        EXPECT_EQ(cell.suffix_tone, ui::Tone::Faint) << col;
        EXPECT_FALSE(cell.struck) << col;
    }
    const SimCell generator = w.cell(0, SimColumn::Generator);
    // Stops the test on a wrong size, since the next checks index the list up to 4. The order
    // counts too: "fixed" comes first and "sine" last.
    ASSERT_EQ(generator.choices.size(), 5u);
    EXPECT_EQ(generator.choices[0], "fixed");
    EXPECT_EQ(generator.choices[4], "sine");
    EXPECT_EQ(w.cell(0, SimColumn::Name).suffix, "float32");
}

TEST(SimColumns, FixedGeneratorsAndSentinelsAndNameSuffixes) {
    SimRowsWorld w;
    // 65535 is both value and sentinel, so the value cell is marked. The row also has the default
    // generator, which lets it cover the fixed case below.
    w.add(Reg(DataTypeKind::Uint16, "status").sentinel(65535), 65535);
    w.add(Reg(DataType::ascii(8), "serial"), 0);
    const SimCell value = w.cell(0, SimColumn::Value);
    EXPECT_EQ(value.text, "65535");
    EXPECT_EQ(value.suffix, "sentinel");
    EXPECT_EQ(value.tone, ui::Tone::Danger);
    EXPECT_TRUE(value.struck);
    // A sentinel only changes how the value looks. It stays editable, unlike a clock value.
    EXPECT_EQ(value.kind, SimCellKind::Text);
    // A fixed generator has no parameters: its params text is empty, and the cell puts a read-only
    // dash in its place.
    const SimCell params = w.cell(0, SimColumn::Params);
    EXPECT_EQ(params.text, "\u2014");
    EXPECT_EQ(params.kind, SimCellKind::ReadOnly);
    EXPECT_EQ(params.tone, ui::Tone::Faint);
    const SimCell generator = w.cell(0, SimColumn::Generator);
    EXPECT_EQ(generator.text, "fixed");
    EXPECT_EQ(generator.kind, SimCellKind::Choice);
    EXPECT_EQ(w.cell(1, SimColumn::Name).suffix, "ascii:8");
    // The value column can show an ascii register as a number, but it has no raw words, so this
    // cell stays empty.
    EXPECT_EQ(w.cell(1, SimColumn::Raw).text, "");
}

TEST(SimColumns, ShortListsCountAsZeroAndFixed) {
    SimRowsWorld w;
    w.add(Reg(DataTypeKind::Int16, "a"), 5, {GeneratorKind::Ramp, 0, 1});
    // Goes past add() on purpose: the map now has two registers against one value and one
    // generator.
    w.map.registers.push_back(Reg(DataTypeKind::Int16, "b"));
    // The row count follows the map, not the shorter lists. Row 1 therefore exists and falls back
    // to value 0 and a default generator, and its cells read as if those had been published.
    ASSERT_EQ(w.rows().row_count(), 2u);
    EXPECT_EQ(w.rows().value(1), 0.0);
    EXPECT_EQ(w.rows().generator(1), Generator{});
    EXPECT_EQ(w.cell(1, SimColumn::Value).text, "0");
    EXPECT_EQ(w.cell(1, SimColumn::Raw).text, "0000");
    EXPECT_EQ(w.cell(1, SimColumn::Generator).text, "fixed");
    EXPECT_EQ(w.cell(1, SimColumn::Params).text, "\u2014");
}

TEST(SimColumns, ARowOrColumnPastTheEndIsEmptyAndACellIsResetBeforeUse) {
    SimRowsWorld w;
    w.add(Reg(DataTypeKind::Uint16, "s").sentinel(0), 0);
    // One cell reused for all the reads below, as a caller drawing many cells might do.
    SimCell c;
    w.rows().cell(0, column_index(SimColumn::Value), c);
    // Makes sure the cell really is marked before it is reused; otherwise the checks for a reset
    // could pass without proving anything.
    ASSERT_TRUE(c.struck);
    // First a row past the end with a valid column, then a valid row with a column past the end.
    // Each must return the cell to its defaults instead of leaving the struck sentinel in it.
    for (auto [row, col] : {std::pair<std::size_t, std::size_t>{1, 0}, {0, kSimColumnCount}}) {
        w.rows().cell(row, col, c);
        EXPECT_EQ(c.text, "");
        EXPECT_EQ(c.suffix, "");
        EXPECT_EQ(c.kind, SimCellKind::ReadOnly);
        EXPECT_EQ(c.tone, ui::Tone::Text);
        EXPECT_FALSE(c.struck);
        EXPECT_TRUE(c.choices.empty());
    }
    // A default view has no map, and must report zero rows and a null register instead of
    // following the null pointer.
    const SimGridRows none{};
    EXPECT_EQ(none.row_count(), 0u);
    EXPECT_EQ(none.register_at(0), nullptr);
}

TEST(SimColumns, RowsOfAPublishedStatus) {
    engine::SimStatus status;
    auto map = std::make_shared<core::Map>();
    map->registers.push_back(Reg(DataTypeKind::Uint16, "a"));
    map->registers.push_back(Reg(DataTypeKind::Uint16, "b"));
    status.map = map;
    // One value and one generator for two registers, so row 1 has neither and only its address is
    // read below.
    status.values = {7};
    status.generators = {{GeneratorKind::Step, 60, 1}};
    const SimGridRows rows = sim_grid_rows(status, core::AddressNotation::OneBased);
    EXPECT_EQ(rows.row_count(), 2u);
    EXPECT_EQ(rows.value(0), 7);
    EXPECT_EQ(rows.generator(0).kind, GeneratorKind::Step);
    SimCell c;
    rows.cell(1, column_index(SimColumn::Address), c);
    // Neither register sets an address, so both sit at the default 0, which the one-based notation
    // shows as 1.
    EXPECT_EQ(c.text, "1");
    // A status that has published nothing has a null map and counts as an empty grid.
    EXPECT_EQ(sim_grid_rows(engine::SimStatus{}, core::AddressNotation::Protocol).row_count(), 0u);
}

TEST(SimColumns, GeneratorNames) {
    EXPECT_EQ(generator_name(GeneratorKind::Noise), "noise");
    // A number outside the enumeration falls back to "fixed", the same name a row without a
    // generator gets.
    EXPECT_EQ(generator_name(static_cast<GeneratorKind>(9)), "fixed");
}

}  // namespace
}  // namespace korvel::app
