/*
 * Checks how chart values are written with grouped thousands, how many decimals a register's scale
 * and offset call for, and which registers of a map are offered for charting. The candidate tests
 * build a map and a unit status whose histories and readings are matched to the map's registers by
 * index, so the expected results are register indexes. Most checks run a table of inputs and
 * expected results through one function, with small builders filling in the rest of the register
 * or unit.
 */
#include "model/texts/chart_numbers.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "korvel/engine/shared.hpp"

namespace korvel::app {
namespace {

using core::DataType;
using core::DataTypeKind;
using core::Register;
using core::RegisterKind;
using core::ScaleKind;

TEST(ChartNumbers, GroupedDecimals) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::uint16_t decimals;
        const char* text;
    };
    // The sign goes when the rounded value is zero: -0.004 at two decimals is "0.00", but -0.006
    // is "-0.01". Grouping has to follow rounding, since 999.9999 at three decimals gains a digit
    // and becomes "1,000.000". NaN and both infinities give a dash whatever the decimals.
    const std::vector<Case> cases = {
        {1234567.891, 2, "1,234,567.89"},
        {1000, 0, "1,000"},
        {12.5, 3, "12.500"},
        {-0.004, 2, "0.00"},
        {-0.006, 2, "-0.01"},
        {-1234.5, 1, "-1,234.5"},
        {-0.0, 0, "0"},
        {-0.0, 2, "0.00"},
        {0, 0, "0"},
        {999, 0, "999"},
        {999.9999, 3, "1,000.000"},
        {123456, 0, "123,456"},
        {0.000123456, 6, "0.000123"},
        {1e21, 0, "1,000,000,000,000,000,000,000"},
        {-1234567.25, 4, "-1,234,567.2500"},
        {nan, 2, "\u2014"},
        {inf, 0, "\u2014"},
        {-inf, 3, "\u2014"},
    };
    for (const Case& c : cases) {
        // Text already in the string must survive: the formatter appends.
        std::string out = "x";
        format_grouped_decimal(out, c.decimals, c.value);
        EXPECT_EQ(out, std::string("x") + c.text) << c.value << " with " << c.decimals;
    }
    std::string many;
    // The largest count a 16-bit argument can hold: "1." and 65535 digits, so the output may not
    // be cut to a fixed buffer.
    format_grouped_decimal(many, 65535, 1.5);
    EXPECT_EQ(many.size(), 2u + 65535u);
    EXPECT_EQ(many.substr(0, 4), "1.50");
}

Register scaled(DataTypeKind type, ScaleKind kind, double factor) {
    Register r;
    r.type = DataType::of(type);
    r.scale = core::Scale{kind, factor};
    return r;
}

TEST(ChartNumbers, RegisterDecimals) {
    struct Case {
        DataTypeKind type;
        ScaleKind kind;
        double factor;
        std::uint8_t decimals;
    };
    const auto U16 = DataTypeKind::Uint16;
    const auto F32 = DataTypeKind::Float32;
    const auto Mul = ScaleKind::Mul;
    const auto Div = ScaleKind::Div;
    // Enough decimals to show one raw step: ×0.25 needs 2 and ÷1000 needs 3, with a cap of 4 for
    // factors such as 1/3 or 1e-12. The sign of the factor does not count, and a zero, infinite or
    // NaN factor gives 0. A float with factor 1 gets 1 decimal, where an integer gets 0.
    const std::vector<Case> cases = {
        {U16, Div, 10, 1},
        {U16, Mul, 0.001, 3},
        {U16, Mul, 0.00001, 4},
        {U16, Mul, 0.3, 1},
        {U16, Mul, 2, 0},
        {F32, Mul, 1, 1},
        {F32, Div, 100, 2},
        {F32, Div, 1, 1},
        {DataTypeKind::Float64, Mul, 1, 1},
        {F32, Mul, 2, 0},
        {U16, Mul, 1, 0},
        {U16, Mul, 0.1, 1},
        {U16, Mul, 0.01, 2},
        {U16, Div, 1000, 3},
        {U16, Mul, 0.5, 1},
        {U16, Mul, 0.25, 2},
        {U16, Mul, 1.5, 1},
        {U16, Mul, 0.125, 3},
        {U16, Div, 3, 4},
        {U16, Mul, -0.1, 1},
        {U16, Mul, 0, 0},
        {U16, Div, 0, 0},
        {U16, Mul, std::numeric_limits<double>::infinity(), 0},
        {U16, Mul, std::numeric_limits<double>::quiet_NaN(), 0},
        {U16, Mul, 1e-12, 4},
        {U16, Mul, 1e12, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(register_chart_decimals(scaled(c.type, c.kind, c.factor)), c.decimals)
            << static_cast<int>(c.type) << (c.kind == Mul ? " ×" : " ÷") << c.factor;
    }
}

TEST(ChartNumbers, RegisterDecimalsShowTheOffsetToo) {
    struct Case {
        DataTypeKind type;
        ScaleKind kind;
        double factor;
        double offset;
        std::uint8_t decimals;
    };
    const auto U16 = DataTypeKind::Uint16;
    // The finer of factor and offset decides: ×0.5 needs 1 decimal and +0.25 needs 2, so the
    // result is 2. The cap of 4 holds for the offset too. A float with factor 1 stays at 1 decimal
    // even with an offset of 0.25.
    const std::vector<Case> cases = {
        {U16, ScaleKind::Mul, 1, 0.5, 1},
        {U16, ScaleKind::Mul, 0.1, -40, 1},
        {U16, ScaleKind::Mul, 0.5, 0.25, 2},
        {U16, ScaleKind::Mul, 2, 0.3, 1},
        {U16, ScaleKind::Div, 4, 0.125, 3},
        {U16, ScaleKind::Mul, 0.001, 0.5, 3},
        {U16, ScaleKind::Mul, 1, 1e-7, 4},
        {U16, ScaleKind::Mul, 1, -273.15, 2},
        {DataTypeKind::Float32, ScaleKind::Mul, 1, 0.25, 1},
    };
    for (const Case& c : cases) {
        Register r = scaled(c.type, c.kind, c.factor);
        r.offset = c.offset;
        EXPECT_EQ(register_chart_decimals(r), c.decimals) << c.factor << " + " << c.offset;
    }
}

Register chartable(RegisterKind kind, DataType type) {
    Register r;
    r.kind = kind;
    r.type = type;
    return r;
}

// With n = 0 the history has its capacity but no samples, as for a register not polled yet.
engine::History samples(std::size_t n) {
    engine::History h;
    h.capacity = engine::history_capacity;
    for (std::size_t i = 0; i < n; ++i) h.push(static_cast<float>(i));
    return h;
}

engine::ValueSlot reading(std::vector<std::uint16_t> words) {
    engine::ValueSlot s;
    s.present = true;
    s.count = static_cast<std::uint8_t>(words.size());
    // The copy writes into existing elements, so a reading may not have more words than the slot
    // holds.
    std::copy(words.begin(), words.end(), s.words.begin());
    return s;
}

// A unit whose every register has one sample and the given readings.
engine::UnitStatus unit_with(const core::Map& map, std::vector<engine::ValueSlot> values) {
    engine::UnitStatus u;
    u.histories.assign(map.registers.size(), samples(1));
    u.values = std::move(values);
    // Registers without a given reading get a default slot, so an empty list is enough where
    // readings do not matter.
    u.values.resize(map.registers.size());
    return u;
}

TEST(ChartNumbers, SentinelsHideInvalidReadings) {
    const auto H = RegisterKind::Holding;
    core::Map map;
    Register low = chartable(H, DataType::of(DataTypeKind::Int16));
    low.sentinel = {-32768};
    Register through_word = chartable(H, DataType::of(DataTypeKind::Int16));
    // No int16 value equals 32768, so this sentinel can match only through the raw word 0x8000,
    // which decodes to -32768.
    through_word.sentinel = {32768};
    Register wide = chartable(H, DataType::of(DataTypeKind::Uint32));
    wide.sentinel = {4294967295};
    Register flt = chartable(H, DataType::of(DataTypeKind::Float32));
    flt.sentinel = {65535};
    Register bcd = chartable(H, DataType::of(DataTypeKind::Bcd16));
    bcd.sentinel = {9999};
    Register bits_like = chartable(RegisterKind::Input, DataType::of(DataTypeKind::Uint16));
    bits_like.sentinel = {0};
    map.registers = {low, through_word, wide, flt, bcd, bits_like};

    // The float word pair is a NaN and 0x00FA holds digits above 9; neither equals its sentinel,
    // yet having a sentinel is enough to hide them. The last register has no reading at all.
    const auto invalid = unit_with(map, {reading({0x8000}), reading({0x8000}), reading({0xFFFF, 0xFFFF}),
                                         reading({0x7FC0, 0x0000}), reading({0x00FA}), engine::ValueSlot{}});
    EXPECT_EQ(chart_candidates(map, invalid), std::vector<std::size_t>{});

    // One step away from a sentinel is valid again: 0x7FFF is 32767, next to 32768.
    const auto valid = unit_with(map, {reading({0x0001}), reading({0x7FFF}), reading({0, 5}),
                                       reading({0x3F80, 0}), reading({0x1234}), reading({7})});
    EXPECT_EQ(chart_candidates(map, valid), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));

    // Without sentinels a NaN or a bad BCD word is still charted.
    core::Map plain;
    plain.registers = {chartable(H, DataType::of(DataTypeKind::Float32)),
                       chartable(H, DataType::of(DataTypeKind::Bcd16))};
    EXPECT_EQ(chart_candidates(plain, unit_with(plain, {reading({0x7FC0, 0}), reading({0x00FA})})),
              (std::vector<std::size_t>{0, 1}));
}

TEST(ChartNumbers, OnlyNumericInputAndHoldingRegistersWithoutGroupAndWithSamples) {
    const auto H = RegisterKind::Holding;
    core::Map map;
    map.registers = {
        chartable(H, DataType::of(DataTypeKind::Bits)),
        chartable(H, DataType::of(DataTypeKind::Enum)),
        chartable(H, DataType::of(DataTypeKind::Bool)),
        chartable(H, DataType::of(DataTypeKind::TimeOfDay)),
        chartable(H, DataType::ascii(4)),
        chartable(RegisterKind::Coil, DataType::of(DataTypeKind::Uint16)),
        chartable(RegisterKind::Discrete, DataType::of(DataTypeKind::Uint16)),
        chartable(H, DataType::of(DataTypeKind::Uint16)),                     // 7: offered
        chartable(RegisterKind::Input, DataType::of(DataTypeKind::Float64)),  // 8: offered
        chartable(H, DataType::of(DataTypeKind::Int32)),                      // 9: grouped
        chartable(H, DataType::of(DataTypeKind::Int64)),                      // 10: no samples yet
    };
    map.registers[9].group = "setpoints";
    engine::UnitStatus unit = unit_with(map, {});
    // Replaces the one sample that unit_with gave this register, so its type and kind alone would
    // still qualify it.
    unit.histories[10] = samples(0);
    unit.histories.push_back(samples(3));  // a history beyond the map is no candidate

    EXPECT_EQ(chart_candidates(map, unit), (std::vector<std::size_t>{7, 8}));
    // The search starts at the given index and includes it: from 0 it finds 7, from 8 it finds 8
    // itself. It does not wrap round, and a start past the end of the map gives no result.
    EXPECT_EQ(next_chart_candidate(map, unit, 0), 7u);
    EXPECT_EQ(next_chart_candidate(map, unit, 8), 8u);
    EXPECT_EQ(next_chart_candidate(map, unit, 9), std::nullopt);
    EXPECT_EQ(next_chart_candidate(map, unit, 500), std::nullopt);

    // Before the first poll there are no samples and so no candidates.
    engine::UnitStatus fresh;
    // The status has no histories while the map has eleven registers, so the lookup must check the
    // index against both lengths.
    EXPECT_TRUE(chart_candidates(map, fresh).empty());
}

}  // namespace
}  // namespace korvel::app
