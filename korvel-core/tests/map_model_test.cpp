/*
 * Checks how data type names are parsed, how types and scales are shown as text, and how many
 * 16-bit words a register takes up. Parsing is tried with tolerated spellings first and then with
 * refused ones, whose error is the input itself, ready to be put into a message.
 */
#include "korvel/core/map.hpp"

#include <gtest/gtest.h>

using namespace korvel::core;

TEST(ParseDataType, AliasesCaseAndBlanks) {
    struct Case {
        const char* in;
        DataType want;
    };
    // Letter case and outer blanks do not matter, and the no-break space (C2 A0) counts as a
    // blank. The ascii length is read as a number, so 8, +8 and 008 are the same type.
    const Case ok[] = {
        {" U16 ", DataType::of(DataTypeKind::Uint16)},
        {"Float", DataType::of(DataTypeKind::Float32)},
        {"COIL", DataType::of(DataTypeKind::Bool)},
        {"BCD", DataType::of(DataTypeKind::Bcd16)},
        {"tod", DataType::of(DataTypeKind::TimeOfDay)},
        {"double", DataType::of(DataTypeKind::Float64)},
        {"ASCII: 12", DataType::ascii(12)},
        {"ascii:+8", DataType::ascii(8)},
        {"ascii:008", DataType::ascii(8)},
        {"ascii:255", DataType::ascii(255)},
        {"\xC2\xA0time_of_day\t", DataType::of(DataTypeKind::TimeOfDay)},
    };
    for (const auto& c : ok) {
        auto r = parse_data_type(c.in);
        ASSERT_TRUE(r.ok()) << c.in;
        EXPECT_EQ(r.value(), c.want) << c.in;
    }
}

TEST(ParseDataType, FailuresCarryTrimmedInput) {
    struct Case {
        const char* in;
        const char* carried;
    };
    // The carried text is trimmed but keeps its letter case, so the user sees what was typed: "
    // Int17 " gives "Int17".
    const Case bad[] = {
        {"ascii:0", "ascii:0"},
        {"ascii:256", "ascii:256"},
        {"ascii:-1", "ascii:-1"},
        {"ascii:", "ascii:"},
        {"ascii:1 2", "ascii:1 2"},
        {"ascii:+", "ascii:+"},
        {"", ""},
        {"   ", ""},
        {" Int17 ", "Int17"},
        {"ascii:99999999999999999999", "ascii:99999999999999999999"},
    };
    for (const auto& c : bad) {
        auto r = parse_data_type(c.in);
        ASSERT_FALSE(r.ok()) << c.in;
        EXPECT_EQ(r.error(), c.carried);
    }
    EXPECT_EQ(
        unknown_data_type_message("Int17"),
        "unknown data type \"Int17\" (int16, uint16, int32, uint32, float32, int64, uint64, float64, bits, "
        "enum, time_of_day, bcd16, bool, ascii:N)");
}

TEST(MapModel, TextsAndWidths) {
    EXPECT_EQ(fmt_data_type(DataType::ascii(8)), "ascii:8");
    EXPECT_EQ(fmt_data_type(DataType::of(DataTypeKind::TimeOfDay)), "time_of_day");
    EXPECT_EQ(fmt_scale({ScaleKind::Div, 4}), "\u00F74");
    EXPECT_EQ(fmt_scale({ScaleKind::Mul, 0.01}), "\u00D70.01");
    EXPECT_EQ(fmt_scale({ScaleKind::Mul, 1500}), "\u00D71500");
    EXPECT_EQ(fmt_scale({}), "\u00D71");
    // Never in exponent form, however small or large the factor.
    EXPECT_EQ(fmt_scale({ScaleKind::Mul, 0.00001}), "\u00D70.00001");
    EXPECT_EQ(fmt_scale({ScaleKind::Div, 1e20}), "\u00F7100000000000000000000");
    // The kind outweighs the type: a coil has width 1 even when its type would need two words.
    Register coil;
    coil.kind = RegisterKind::Coil;
    coil.type = DataType::of(DataTypeKind::Uint32);
    EXPECT_EQ(register_width(coil), 1u);
    Register ascii;
    // Two characters share a word and an odd one takes a whole word: 5 characters need 3.
    ascii.type = DataType::ascii(5);
    EXPECT_EQ(register_width(ascii), 3u);
    for (auto t : {DataTypeKind::Int64, DataTypeKind::Uint64, DataTypeKind::Float64})
        EXPECT_EQ(data_type_words(DataType::of(t)), 4u);
}
