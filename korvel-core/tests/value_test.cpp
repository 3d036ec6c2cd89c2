/*
 * Fixes, by worked examples, how register words become raw numbers, display values and texts, and
 * how a number becomes words again. Decoding puts the bytes in order, reads the raw number by
 * type, then applies scale and offset and picks the number of decimals; encoding undoes the scale,
 * rounds, checks the range and lays out the words. The tables build their registers with the small
 * `reg`, `mul` and `div` helpers, so a row states only what differs from a plain register. Later
 * tests check single stages on their own: byte order, raw value, sentinels, decimals and scaling.
 */
#include "korvel/core/value.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "korvel/core/text.hpp"

using namespace korvel::core;
namespace dv = korvel::core::display_value;
namespace rv = korvel::core::raw_value;

namespace {

using Words = std::vector<std::uint16_t>;

// Short names keep the table rows readable. They are set up before main runs and never change, so
// the tests can share them.
const DataType kBool = DataType::of(DataTypeKind::Bool);
const DataType kI16 = DataType::of(DataTypeKind::Int16);
const DataType kU16 = DataType::of(DataTypeKind::Uint16);
const DataType kI32 = DataType::of(DataTypeKind::Int32);
const DataType kU32 = DataType::of(DataTypeKind::Uint32);
const DataType kF32 = DataType::of(DataTypeKind::Float32);
const DataType kI64 = DataType::of(DataTypeKind::Int64);
const DataType kU64 = DataType::of(DataTypeKind::Uint64);
const DataType kF64 = DataType::of(DataTypeKind::Float64);
const DataType kBits = DataType::of(DataTypeKind::Bits);
const DataType kEnum = DataType::of(DataTypeKind::Enum);
const DataType kTod = DataType::of(DataTypeKind::TimeOfDay);
const DataType kBcd = DataType::of(DataTypeKind::Bcd16);

// ABCD takes the words as they come, CDAB reverses the words, BADC swaps the two bytes in each
// word, and DCBA does both. For a single word, CDAB therefore changes nothing and DCBA acts like
// BADC.
constexpr WordOrder ABCD = WordOrder::ABCD;
constexpr WordOrder CDAB = WordOrder::CDAB;
constexpr WordOrder BADC = WordOrder::BADC;
constexpr WordOrder DCBA = WordOrder::DCBA;

// The unscaled rows rely on a default Scale leaving numbers unchanged.
constexpr Scale kOne{};
Scale mul(double f) {
    return Scale{ScaleKind::Mul, f};
}
// The factor is not checked, so rows can also build a division by zero.
Scale div(double f) {
    return Scale{ScaleKind::Div, f};
}

// Without further arguments this gives an ABCD register with no scaling. Names, labels and
// sentinels stay empty; tests that need them set them afterwards.
Register reg(DataType t, WordOrder o = ABCD, Scale s = kOne, double offset = 0.0) {
    Register r;
    r.name = "R";
    r.type = t;
    r.order = o;
    r.scale = s;
    r.offset = offset;
    return r;
}

// Writes the kind next to the content, so comparing two strings checks both at once and a mismatch
// reads clearly, for instance Int(5) against Bits(5).
std::string describe(const DisplayValue& v) {
    struct V {
        std::string operator()(const dv::Bool& x) const { return fmt::format("Bool({})", x.value); }
        std::string operator()(const dv::Int& x) const { return fmt::format("Int({})", x.value); }
        std::string operator()(const dv::Float& x) const { return "Float(" + fmt_f64(x.value) + ")"; }
        std::string operator()(const dv::Bits& x) const { return fmt::format("Bits({})", x.value); }
        std::string operator()(const dv::Enum& x) const { return fmt::format("Enum({})", x.key); }
        std::string operator()(const dv::TimeOfDay& x) const {
            return fmt::format("TimeOfDay({})", x.minutes);
        }
        std::string operator()(const dv::Text& x) const { return "Text(" + x.text + ")"; }
    };
    // Each kind has its own overload and there is no catch-all, so a kind added to the variant has
    // to be described here before the tests compile.
    return std::visit(V{}, v);
}

}  // namespace

TEST(DecodeRegisterValue, WorkedExamplesAndEdgeCases) {
    struct Case {
        const char* what;
        Register r;
        // Words in the order they arrive. Missing ones count as zero at the end: an int32 from
        // 0xFFFF alone is 0xFFFF0000, which is -65536. Words beyond the width of the type are not
        // looked at.
        Words words;
        // A std::string, because one row contains a NUL. With a length of 5, the words 0x4142
        // 0x4300 0x4445 give A, B, C, NUL, D and leave out the last byte; a C string would end
        // after the C.
        std::string text;
        // The kind matters as well as the number. Unscaled integers are Int, but a scale or offset
        // makes them Float even when the result is whole: 12 times 10 is Float 120. Unscaled
        // uint64 values from 2^63 up do not fit an int64 and are Float, with the exact digits kept
        // only in the text.
        DisplayValue value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Scaled texts are rounded to the decimals of the multiplier, ties to even: 7 with offset 0.5
    // is 7.5 and shows as 8, and 3 times 0.05 lies just above 0.15 and shows as 0.2. Scaled floats
    // get at least one decimal more than integers would: 7 plus 0.5 shows 7.5. A time of day
    // counts minutes without wrapping at 24 hours, so 65535 is 1092 hours and 15 minutes.
    const Case cases[] = {
        {"0x8000 as int16", reg(kI16), {0x8000}, "-32768", dv::Int{-32768}},
        {"0x8000 as uint16", reg(kU16), {0x8000}, "32768", dv::Int{32768}},
        {"one word BADC swaps bytes", reg(kU16, BADC), {0x8000}, "128", dv::Int{128}},
        {"one word DCBA swaps bytes", reg(kU16, DCBA), {0x8000}, "128", dv::Int{128}},
        {"one word CDAB unchanged", reg(kU16, CDAB), {0x8000}, "32768", dv::Int{32768}},
        {"extra words ignored", reg(kU16), {1, 2, 3}, "1", dv::Int{1}},
        {"no words count as zero", reg(kI16), {}, "0", dv::Int{0}},
        {"int32 -2", reg(kI32), {0xFFFF, 0xFFFE}, "-2", dv::Int{-2}},
        {"int32 missing second word", reg(kI32), {0xFFFF}, "-65536", dv::Int{-65536}},
        {"int32 CDAB", reg(kI32, CDAB), {0xFFFE, 0xFFFF}, "-2", dv::Int{-2}},
        {"uint32 max", reg(kU32), {0xFFFF, 0xFFFF}, "4294967295", dv::Int{4294967295}},
        {"int64 min",
         reg(kI64),
         {0x8000, 0, 0, 0},
         "-9223372036854775808",
         dv::Int{std::numeric_limits<std::int64_t>::min()}},
        {"int64 DCBA", reg(kI64, DCBA), {0xFEFF, 0xFFFF, 0xFFFF, 0xFFFF}, "-2", dv::Int{-2}},
        {"uint64 below 2^63",
         reg(kU64),
         {0x7FFF, 0xFFFF, 0xFFFF, 0xFFFF},
         "9223372036854775807",
         dv::Int{std::numeric_limits<std::int64_t>::max()}},
        // Unscaled uint64 from 2^63 up: exact digits, value kind Float.
        {"uint64 2^63",
         reg(kU64),
         {0x8000, 0, 0, 0},
         "9223372036854775808",
         dv::Float{9223372036854775808.0}},
        {"uint64 max",
         reg(kU64),
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
         "18446744073709551615",
         dv::Float{18446744073709551616.0}},
        {"uint64 max scaled",
         reg(kU64, ABCD, mul(2)),
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
         "36893488147419103232",
         dv::Float{36893488147419103232.0}},
        {"float32 3.14 ABCD",
         reg(kF32, ABCD),
         {0x4048, 0xF5C3},
         "3.14",
         dv::Float{static_cast<double>(3.14f)}},
        {"float32 3.14 CDAB",
         reg(kF32, CDAB),
         {0xF5C3, 0x4048},
         "3.14",
         dv::Float{static_cast<double>(3.14f)}},
        {"float32 3.14 BADC",
         reg(kF32, BADC),
         {0x4840, 0xC3F5},
         "3.14",
         dv::Float{static_cast<double>(3.14f)}},
        {"float32 3.14 DCBA",
         reg(kF32, DCBA),
         {0xC3F5, 0x4840},
         "3.14",
         dv::Float{static_cast<double>(3.14f)}},
        {"float32 0.1 at its own precision",
         reg(kF32),
         {0x3DCC, 0xCCCD},
         "0.1",
         dv::Float{static_cast<double>(0.1f)}},
        {"float32 negative zero", reg(kF32), {0x8000, 0x0000}, "-0", dv::Float{-0.0}},
        {"float32 NaN", reg(kF32), {0x7FC0, 0x0000}, "NaN", dv::Float{std::nan("")}},
        {"float32 -inf", reg(kF32), {0xFF80, 0x0000}, "-inf", dv::Float{-inf}},
        {"float32 1e10 without exponent", reg(kF32), {0x5015, 0x02F9}, "10000000000", dv::Float{1e10}},
        {"float64 0.1", reg(kF64), {0x3FB9, 0x9999, 0x9999, 0x999A}, "0.1", dv::Float{0.1}},
        {"float64 1e-7", reg(kF64), {0x3E7A, 0xD7F2, 0x9ABC, 0xAF48}, "0.0000001", dv::Float{1e-7}},
        {"float64 CDAB", reg(kF64, CDAB), {0x999A, 0x9999, 0x9999, 0x3FB9}, "0.1", dv::Float{0.1}},
        {"int16 215 div 10", reg(kI16, ABCD, div(10)), {215}, "21.5", dv::Float{21.5}},
        {"int16 -3 mul 0.1", reg(kI16, ABCD, mul(0.1)), {0xFFFD}, "-0.3", dv::Float{-3 * 0.1}},
        {"zero with a negative factor", reg(kI16, ABCD, mul(-0.1)), {0}, "0.0", dv::Float{0.0}},
        {"no negative zero", reg(kI16, ABCD, mul(0.00001)), {0xFFFF}, "0.0000", dv::Float{-0.00001}},
        {"offset alone, D = 0", reg(kU16, ABCD, mul(1), 0.5), {7}, "8", dv::Float{7.5}},
        {"float with offset has a decimal",
         reg(kF32, ABCD, mul(1), 0.5),
         {0x40E0, 0x0000},
         "7.5",
         dv::Float{7.5}},
        {"mul 0.01 gives 2 decimals", reg(kI16, ABCD, mul(0.01)), {1234}, "12.34", dv::Float{1234 * 0.01}},
        {"mul 0.05 gives 1 decimal", reg(kU16, ABCD, mul(0.05)), {3}, "0.2", dv::Float{3 * 0.05}},
        {"div 3 gives 0 decimals", reg(kU16, ABCD, div(3)), {10}, "3", dv::Float{10.0 / 3}},
        {"mul 0.00001 gives 4 decimals",
         reg(kU16, ABCD, mul(0.00001)),
         {12344},
         "0.1234",
         dv::Float{12344 * 0.00001}},
        {"mul 10 gives 0 decimals", reg(kU16, ABCD, mul(10)), {12}, "120", dv::Float{120}},
        {"float32 scaled keeps 2 decimals",
         reg(kF32, ABCD, mul(0.01)),
         {0x4048, 0xF5C3},
         "0.03",
         dv::Float{static_cast<double>(3.14f) * 0.01}},
        {"div 0 positive", reg(kI16, ABCD, div(0)), {5}, "inf", dv::Float{inf}},
        {"div 0 negative", reg(kI16, ABCD, div(0)), {0xFFFB}, "-inf", dv::Float{-inf}},
        {"div 0 of zero", reg(kI16, ABCD, div(0)), {0}, "NaN", dv::Float{std::nan("")}},
        {"mul 0", reg(kI16, ABCD, mul(0)), {5}, "0", dv::Float{0}},
        {"bcd16 0x0999", reg(kBcd), {0x0999}, "999", dv::Int{999}},
        {"bcd16 0x1234 BADC", reg(kBcd, BADC), {0x3412}, "1234", dv::Int{1234}},
        {"bcd16 bad digit", reg(kBcd), {0x0A00}, "0x0A00", dv::Text{"0x0A00"}},
        {"bcd16 bad digit scaled", reg(kBcd, ABCD, div(10)), {0x00F1}, "0x00F1", dv::Text{"0x00F1"}},
        {"bcd16 scaled", reg(kBcd, ABCD, div(10)), {0x0215}, "21.5", dv::Float{21.5}},
        {"ascii:5 keeps an inner NUL",
         reg(DataType::ascii(5)),
         {0x4142, 0x4300, 0x4445},
         std::string("ABC\0D", 5),
         dv::Text{std::string("ABC\0D", 5)}},
        {"ascii:4 trailing blanks", reg(DataType::ascii(4)), {0x4142, 0x2020}, "AB", dv::Text{"AB"}},
        {"ascii:3 BADC", reg(DataType::ascii(3), BADC), {0x4241, 0x0043}, "ABC", dv::Text{"ABC"}},
        {"ascii:4 CDAB", reg(DataType::ascii(4), CDAB), {0x4344, 0x4142}, "ABCD", dv::Text{"ABCD"}},
        {"ascii non-printable bytes", reg(DataType::ascii(4)), {0x417F, 0x8009}, "A...", dv::Text{"A..."}},
        {"ascii trailing NUL and blank mix", reg(DataType::ascii(4)), {0x4100, 0x2000}, "A", dv::Text{"A"}},
        {"ascii no words", reg(DataType::ascii(6)), {}, "", dv::Text{""}},
        {"time of day 754", reg(kTod), {754}, "12:34", dv::TimeOfDay{754}},
        {"time of day 5", reg(kTod), {5}, "00:05", dv::TimeOfDay{5}},
        {"time of day not wrapped", reg(kTod), {65535}, "1092:15", dv::TimeOfDay{65535}},
        {"time of day ignores scale", reg(kTod, ABCD, div(10)), {754}, "12:34", dv::TimeOfDay{754}},
        {"time of day BADC", reg(kTod, BADC), {0xF202}, "12:34", dv::TimeOfDay{754}},
        {"enum without label", reg(kEnum), {3}, "unknown (3)", dv::Enum{3}},
        {"enum taken unsigned", reg(kEnum), {0xFFFF}, "unknown (65535)", dv::Enum{65535}},
        {"bits without names", reg(kBits), {0x0000}, "0000000000000000", dv::Bits{0}},
        {"bits bit 15 first", reg(kBits), {0x8001}, "1000000000000001", dv::Bits{0x8001}},
        {"bits BADC", reg(kBits, BADC), {0x0100}, "0000000000000001", dv::Bits{1}},
        {"bool off", reg(kBool), {0}, "OFF", dv::Bool{false}},
        {"bool on", reg(kBool), {2}, "ON", dv::Bool{true}},
        {"bool ignores scale", reg(kBool, ABCD, mul(0)), {0x0100}, "ON", dv::Bool{true}},
        {"bool without words", reg(kBool), {}, "OFF", dv::Bool{false}},
    };
    for (const auto& c : cases) {
        const DecodedValue d = decode_register_value(c.r, c.words);
        EXPECT_EQ(d.text, c.text) << c.what;
        const auto* want_f = std::get_if<dv::Float>(&c.value);
        const auto* got_f = std::get_if<dv::Float>(&d.value);
        // NaN never compares equal, so an expected NaN is met by any NaN, whatever its bits.
        if (want_f && got_f && std::isnan(want_f->value)) {
            EXPECT_TRUE(std::isnan(got_f->value)) << c.what;
        } else if (want_f && got_f) {
            // Same bits, so that a negative zero is told apart.
            EXPECT_EQ(std::signbit(got_f->value), std::signbit(want_f->value)) << c.what;
            EXPECT_EQ(got_f->value, want_f->value) << c.what;
        } else {
            // Also reached when only one side is a Float; the two descriptions then start with
            // different kinds and the check fails.
            EXPECT_EQ(describe(d.value), describe(c.value)) << c.what;
        }
    }
}

TEST(DecodeRegisterValue, BitNamesAndEnumLabels) {
    Register bits = reg(kBits);
    // Names belong to bits by position, from bit 0 up. The empty string holds the place of bit 1,
    // so that "Alarm" stays on bit 2.
    bits.bits = {"Run", "", "Alarm"};
    // 0x0005 has bits 0 and 2 set. Named bits are listed from the lowest up, unlike the plain form
    // without names, which writes bit 15 first.
    EXPECT_EQ(decode_register_value(bits, Words{0x0005}).text, "Run, Alarm");
    // With names an empty word reads "none"; without names the same word shows sixteen zeros.
    EXPECT_EQ(decode_register_value(bits, Words{0x0000}).text, "none");
    EXPECT_EQ(decode_register_value(bits, Words{0x0002}).text, "bit 1");  // empty name
    // Bit 15 lies past the end of the name list and falls back to its number, just as an empty
    // name does.
    EXPECT_EQ(decode_register_value(bits, Words{0x8004}).text, "Alarm, bit 15");
    bits.bits = {"Run"};
    EXPECT_EQ(decode_register_value(bits, Words{0x0005}).text, "Run, bit 2");
    // Names change only the text; the value still holds the whole word.
    EXPECT_EQ(decode_register_value(bits, Words{0x0005}).value, DisplayValue{dv::Bits{5}});

    Register e = reg(kEnum);
    // The label for -1 is there to show that it is not found by the word 0xFFFF, although encoding
    // -1 into an enum writes that very word.
    e.enum_labels = {{-1, "Fault"}, {0, "Stopped"}, {3, "Running"}};
    EXPECT_EQ(decode_register_value(e, Words{3}).text, "Running");
    EXPECT_EQ(decode_register_value(e, Words{0}).text, "Stopped");
    EXPECT_EQ(decode_register_value(e, Words{4}).text, "unknown (4)");
    // The key is the word taken unsigned, so 0xFFFF never finds the label of -1.
    EXPECT_EQ(decode_register_value(e, Words{0xFFFF}).text, "unknown (65535)");
    // The value carries the key, not the label, so code comparing values does not depend on how a
    // state is named.
    EXPECT_EQ(decode_register_value(e, Words{3}).value, DisplayValue{dv::Enum{3}});
}

TEST(DecodeRegisterValue, SentinelsAndInvalidWhenAreNotJudgedHere) {
    Register r = reg(kI16, ABCD, div(10));
    // 0x8000 is -32768 as an int16, exactly this sentinel, yet decoding still gives a normal
    // value: -32768 / 10 is -3276.8. Whoever needs to know about the sentinel has to ask
    // separately.
    r.sentinel = {-32768};
    r.invalid_when = BitRef{1, 0};
    const DecodedValue d = decode_register_value(r, Words{0x8000});
    EXPECT_EQ(d.text, "-3276.8");
    // The raw value is the number before scaling, the one a sentinel is compared with.
    EXPECT_EQ(d.raw, Value{rv::Int{-32768}});
}

TEST(MatchingSentinel, RawValueOrTheWordOfAOneWordType) {
    struct Case {
        const char* name;
        DataType type;
        // Entries are tried against the raw number and, for a type of one word, also against the
        // word taken unsigned. So 0xFFFF in an int16 is matched by -1 as well as by 65535.
        std::vector<std::int64_t> sentinel;
        Words words;
        // The result is the entry as it stands in the list, so the same word can give -1 or 65535
        // depending on how the sentinel was written.
        std::optional<std::int64_t> want;
    };
    // In the int32 row the words form 0xFFFF8000, which is -32768. The entry 0x8000 equals the
    // second word but must not match, since words are compared only for one-word types. In the
    // uint64 row, all bits set must not be taken for -1. A float matches nothing, not even 0
    // against 0.
    const std::vector<Case> cases = {
        {"uint16 value", kU16, {7, 65535}, {0xFFFF}, 65535},
        {"no sentinel matches", kU16, {7}, {8}, std::nullopt},
        {"int16 by its value", kI16, {-1}, {0xFFFF}, -1},
        {"int16 by its word", kI16, {65535}, {0xFFFF}, 65535},
        {"int32 by its value only", kI32, {0x8000, -32768}, {0xFFFF, 0x8000}, -32768},
        {"uint64 above the signed range never matches",
         kU64,
         {-1},
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
         std::nullopt},
        {"one-word ascii by its word", DataType::ascii(2), {0x4142}, {0x4142}, 0x4142},
        {"float by nothing", kF32, {0}, {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        Register r = reg(c.type);
        r.sentinel = c.sentinel;
        // The raw value must come from the same words, type and order as the register, because the
        // match looks at both the words and the number decoded from them.
        const Value raw = decode_raw_value(c.words, r.type, r.order);
        EXPECT_EQ(matching_sentinel(r, c.words, raw), c.want) << c.name;
    }
}

TEST(DecodeRawValue, TypesAndOrders) {
    struct Case {
        Words words;
        DataType type;
        WordOrder order;
        Value want;
    };
    // A bool becomes 0 or 1 whatever the word holds, so 5 gives 1. In BADC order 0x0180 is read as
    // 0x8001, which is -32767 signed. An enum word is unsigned but stored in the signed kind:
    // 0xFFFF gives Int 65535. A BCD word with a digit above 9 becomes its hex text.
    const Case cases[] = {
        {{5}, kBool, ABCD, rv::UInt{1}},
        {{0}, kBool, DCBA, rv::UInt{0}},
        {{0xFFFF}, kI16, ABCD, rv::Int{-1}},
        {{0x0180}, kI16, BADC, rv::Int{-32767}},
        {{0x1234, 0x5678}, kU32, ABCD, rv::UInt{0x12345678}},
        {{0x1234, 0x5678}, kU32, CDAB, rv::UInt{0x56781234}},
        {{0x1234, 0x5678}, kU32, BADC, rv::UInt{0x34127856}},
        {{0x1234, 0x5678}, kU32, DCBA, rv::UInt{0x78563412}},
        {{0x0102, 0x0304, 0x0506, 0x0708}, kU64, CDAB, rv::UInt{0x0708050603040102}},
        {{0x0102, 0x0304, 0x0506, 0x0708}, kU64, DCBA, rv::UInt{0x0807060504030201}},
        {{0xFFFF}, kEnum, ABCD, rv::Int{65535}},
        {{0x1234}, kBits, ABCD, rv::Bits{0x1234}},
        {{754}, kTod, ABCD, rv::UInt{754}},
        {{0x1234}, kBcd, ABCD, rv::UInt{1234}},
        {{0x123F}, kBcd, ABCD, rv::Text{"0x123F"}},
        {{0x3FF8, 0, 0, 0}, kF64, ABCD, rv::Float{1.5}},
        {{0x4142}, DataType::ascii(1), ABCD, rv::Text{"A"}},
    };
    for (const auto& c : cases) {
        // The comparison covers the kind as well as the number, so Int 5 would not pass for UInt
        // 5.
        EXPECT_EQ(decode_raw_value(c.words, c.type, c.order), c.want)
            << fmt_data_type(c.type) << " " << fmt_word_order(c.order) << " " << fmt_raw_value(c.want);
    }
}

TEST(FmtRawValue, EveryKind) {
    EXPECT_EQ(fmt_raw_value(rv::Int{-5}), "-5");
    // The top of the uint64 range must print as unsigned; passed through an int64 it would read
    // -1.
    EXPECT_EQ(fmt_raw_value(rv::UInt{18446744073709551615u}), "18446744073709551615");
    EXPECT_EQ(fmt_raw_value(rv::Float{1.5}), "1.5");
    EXPECT_EQ(fmt_raw_value(rv::Float{100}), "100");
    // Raw floats are written without an exponent, as `fmt_f64` does, and keep the sign of zero on
    // the line for -0.0.
    EXPECT_EQ(fmt_raw_value(rv::Float{1e-7}), "0.0000001");
    EXPECT_EQ(fmt_raw_value(rv::Float{1e20}), "100000000000000000000");
    EXPECT_EQ(fmt_raw_value(rv::Float{std::nan("")}), "NaN");
    EXPECT_EQ(fmt_raw_value(rv::Float{-std::numeric_limits<double>::infinity()}), "-inf");
    EXPECT_EQ(fmt_raw_value(rv::Float{-0.0}), "-0");
    // The sixteen digits are written in full with the highest bit first, so the position of a bit
    // can be read off directly.
    EXPECT_EQ(fmt_raw_value(rv::Bits{5}), "0b0000000000000101");
    EXPECT_EQ(fmt_raw_value(rv::Text{"0x0A00"}), "0x0A00");
}

TEST(FormatFixedDecimals, RoundingAndNoNegativeZero) {
    struct Case {
        double v;
        int decimals;
        const char* want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding works on the binary value, not on the decimal text: 0.05 is stored slightly above
    // the tie and gives 0.1, while 1.005 lies below it and gives 1.00. The sign is dropped only
    // when no digit other than zero is left, so -0.4 becomes 0 but -0.06 stays -0.1. A negative
    // number of decimals counts as 0.
    const Case cases[] = {
        {0.125, 2, "0.12"},  // exact tie: even digit
        {0.375, 2, "0.38"},  // exact tie: even digit
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {-2.5, 0, "-2"},
        {1.005, 2, "1.00"},  // the binary value lies below the tie
        {2.675, 2, "2.67"},
        {0.05, 1, "0.1"},
        {-0.05, 1, "-0.1"},
        {-0.4, 0, "0"},
        {-0.001, 2, "0.00"},
        {-0.0, 1, "0.0"},
        {-0.0, 0, "0"},
        {-0.00004, 4, "0.0000"},
        {-1.5, 0, "-2"},
        {-10.0, 0, "-10"},
        {-0.06, 1, "-0.1"},
        {5, -1, "5"},
        {21.5, 1, "21.5"},
        {1e20, 1, "100000000000000000000.0"},
        {std::nan(""), 2, "NaN"},
        {inf, 1, "inf"},
        {-inf, 0, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_fixed_decimals(c.v, c.decimals), c.want) << fmt_f64(c.v) << " " << c.decimals;
    }
}

TEST(FormatI64, Extremes) {
    EXPECT_EQ(format_i64(0), "0");
    EXPECT_EQ(format_i64(-42), "-42");
    EXPECT_EQ(format_i64(1234567), "1234567");
    // The magnitude 2^63 does not fit an int64, so code that negates the number before writing its
    // digits would overflow here.
    EXPECT_EQ(format_i64(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(EncodeRegisterValue, WordsOfWorkedExamples) {
    struct Case {
        const char* what;
        Register r;
        // The value as displayed, not the raw number. The encoder takes off the offset and undoes
        // the scale: 10 with factor 0.1 and offset 2 is (10 - 2) / 0.1 = 80, or 0x0050.
        double v;
        // The words in the order they are to be sent, so they can be read against the decode
        // table: 0x4048 0xF5C3 is 3.14 in ABCD order in both.
        Words want;
    };
    // Raw integers round halves away from zero, 2.5 to 3 and -2.5 to -3, whereas displayed texts
    // round ties to even. The uint64 row uses 2^63 - 1024, the largest double below the limit.
    // Enum accepts both signed and unsigned numbers, so -1 and 65535 share a word. A bool is on
    // for anything but zero, so 0.3 must not be rounded down to 0 first.
    const Case cases[] = {
        {"int16 div 10", reg(kI16, ABCD, div(10)), 21.5, {0x00D7}},
        {"uint16 mul 0.1 offset 2", reg(kU16, ABCD, mul(0.1), 2), 10, {0x0050}},
        {"uint16 2.5 rounds away from zero", reg(kU16), 2.5, {3}},
        {"uint16 -0.4 rounds to zero", reg(kU16), -0.4, {0}},
        {"int16 -2.5 rounds away from zero", reg(kI16), -2.5, {0xFFFD}},
        {"int16 -1", reg(kI16), -1, {0xFFFF}},
        {"int16 BADC", reg(kI16, BADC), 0x0102, {0x0201}},
        {"float32 ABCD", reg(kF32, ABCD), 3.14, {0x4048, 0xF5C3}},
        {"float32 CDAB", reg(kF32, CDAB), 3.14, {0xF5C3, 0x4048}},
        {"float32 BADC", reg(kF32, BADC), 3.14, {0x4840, 0xC3F5}},
        {"float32 DCBA", reg(kF32, DCBA), 3.14, {0xC3F5, 0x4840}},
        {"float32 largest", reg(kF32), 3.4028234663852886e38, {0x7F7F, 0xFFFF}},
        {"float32 no integer rounding", reg(kF32), 0.5, {0x3F00, 0x0000}},
        {"float32 scaled", reg(kF32, ABCD, div(2)), 1.5, {0x4040, 0x0000}},
        {"float64 ABCD", reg(kF64), 1.5, {0x3FF8, 0, 0, 0}},
        {"float64 DCBA", reg(kF64, DCBA), 1.5, {0, 0, 0, 0xF83F}},
        {"float64 CDAB", reg(kF64, CDAB), 0.1, {0x999A, 0x9999, 0x9999, 0x3FB9}},
        {"int32 -2 DCBA", reg(kI32, DCBA), -2, {0xFEFF, 0xFFFF}},
        {"int32 -2 CDAB", reg(kI32, CDAB), -2, {0xFFFE, 0xFFFF}},
        {"uint32 BADC", reg(kU32, BADC), 0x12345678, {0x3412, 0x7856}},
        {"int64 min", reg(kI64), -9223372036854775808.0, {0x8000, 0, 0, 0}},
        {"uint64 below 2^63", reg(kU64), 9223372036854774784.0, {0x7FFF, 0xFFFF, 0xFFFF, 0xFC00}},
        {"bool 0.3", reg(kBool), 0.3, {1}},
        {"bool 0", reg(kBool), 0, {0}},
        {"bool -0", reg(kBool), -0.0, {0}},
        {"bool ignores scale and offset", reg(kBool, ABCD, mul(0), 5), 5, {1}},
        {"enum 65535", reg(kEnum), 65535, {0xFFFF}},
        {"enum -1", reg(kEnum), -1, {0xFFFF}},
        {"enum 40000", reg(kEnum), 40000, {0x9C40}},
        {"enum -32768", reg(kEnum), -32768, {0x8000}},
        {"enum ignores scale", reg(kEnum, ABCD, div(10)), 7, {7}},
        {"bits ignore scale and offset", reg(kBits, ABCD, mul(10), 3), 5, {5}},
        {"time of day ignores scale", reg(kTod, ABCD, div(60)), 754, {754}},
        {"bcd16 42", reg(kBcd), 42, {0x0042}},
        {"bcd16 1234", reg(kBcd), 1234, {0x1234}},
        {"bcd16 9999 BADC", reg(kBcd, BADC), 9999, {0x9999}},
        {"bcd16 scaled", reg(kBcd, ABCD, div(10)), 21.5, {0x0215}},
    };
    for (const auto& c : cases) {
        const auto got = encode_register_value(c.r, c.v);
        // Stops before `value()` is read from a result that holds an error.
        ASSERT_TRUE(got.ok()) << c.what << ": " << to_string(got.error());
        EXPECT_EQ(got.value(), c.want) << c.what;
    }
}

TEST(EncodeRegisterValue, ErrorsAndTheirTexts) {
    struct Case {
        const char* what;
        Register r;
        double v;
        // The whole error is compared: its kind, and for a range error also the type, the raw
        // number after rounding and both limits.
        EncodeError want;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    // The largest float written as a double. As a limit it is inclusive: the encode table expects
    // this same number to be accepted.
    const double f32max = 3.4028234663852886e38;
    // Rounding comes before the range check: -3276.85 times 10 is -32768.5, rounds to -32769 and
    // is reported as that. So -0.5 is refused for uint16 while -0.4 becomes 0. For int64 the upper
    // limit appears as 2^63 because a double cannot hold 2^63 - 1, yet 2^63 itself is refused. A
    // factor of 0 fails even for the value 0, since 0 / 0 is NaN. NaN into ascii reports the
    // number first, then the type.
    const Case cases[] = {
        {"int16 div 10 below range", reg(kI16, ABCD, div(10)), -3276.85,
         encode_error::OutOfRange{kI16, -32769, -32768, 32767},
         "raw value -32769 outside -32768 to 32767 for int16"},
        {"uint16 -0.5", reg(kU16), -0.5, encode_error::OutOfRange{kU16, -1, 0, 65535},
         "raw value -1 outside 0 to 65535 for uint16"},
        {"uint16 65536", reg(kU16), 65535.5, encode_error::OutOfRange{kU16, 65536, 0, 65535},
         "raw value 65536 outside 0 to 65535 for uint16"},
        {"enum 65536", reg(kEnum), 65536, encode_error::OutOfRange{kEnum, 65536, -32768, 65535},
         "raw value 65536 outside -32768 to 65535 for enum"},
        {"enum -32769", reg(kEnum), -32769, encode_error::OutOfRange{kEnum, -32769, -32768, 65535},
         "raw value -32769 outside -32768 to 65535 for enum"},
        {"bits 65536", reg(kBits), 65536, encode_error::OutOfRange{kBits, 65536, 0, 65535},
         "raw value 65536 outside 0 to 65535 for bits"},
        {"time of day -1", reg(kTod), -1, encode_error::OutOfRange{kTod, -1, 0, 65535},
         "raw value -1 outside 0 to 65535 for time_of_day"},
        {"bcd16 10000", reg(kBcd), 10000, encode_error::OutOfRange{kBcd, 10000, 0, 9999},
         "raw value 10000 outside 0 to 9999 for bcd16"},
        {"int32 2^31", reg(kI32), 2147483648.0,
         encode_error::OutOfRange{kI32, 2147483648.0, -2147483648.0, 2147483647.0},
         "raw value 2147483648 outside -2147483648 to 2147483647 for int32"},
        {"uint32 -1", reg(kU32), -1, encode_error::OutOfRange{kU32, -1, 0, 4294967295.0},
         "raw value -1 outside 0 to 4294967295 for uint32"},
        {"uint64 9.3e18", reg(kU64), 9.3e18, encode_error::OutOfRange{kU64, 9.3e18, 0, 9223372036854775808.0},
         "raw value 9300000000000000000 outside 0 to 9223372036854775808 for uint64"},
        {"int64 2^63", reg(kI64), 9223372036854775808.0,
         encode_error::OutOfRange{kI64, 9223372036854775808.0, -9223372036854775808.0, 9223372036854775808.0},
         "raw value 9223372036854775808 outside -9223372036854775808 to 9223372036854775808 for int64"},
        {"int64 below -2^63", reg(kI64), -1e19,
         encode_error::OutOfRange{kI64, -1e19, -9223372036854775808.0, 9223372036854775808.0},
         "raw value -10000000000000000000 outside -9223372036854775808 to 9223372036854775808 for int64"},
        {"float32 too large", reg(kF32), 3.5e38, encode_error::OutOfRange{kF32, 3.5e38, -f32max, f32max},
         "raw value 350000000000000001565567347835409530880 outside "
         "-340282346638528859811704183484516925440 to 340282346638528859811704183484516925440 for float32"},
        {"float32 too large after scale", reg(kF32, ABCD, div(1e10)), -1e30,
         encode_error::OutOfRange{kF32, -1e40, -f32max, f32max},
         "raw value -10000000000000000303786028427003666890752 outside "
         "-340282346638528859811704183484516925440 to 340282346638528859811704183484516925440 for float32"},
        {"bool NaN", reg(kBool), nan, encode_error::NotFinite{}, "value is not a finite number"},
        {"int16 inf", reg(kI16), inf, encode_error::NotFinite{}, "value is not a finite number"},
        {"float64 -inf", reg(kF64), -inf, encode_error::NotFinite{}, "value is not a finite number"},
        {"mul 0 makes every number fail", reg(kU16, ABCD, mul(0)), 5, encode_error::NotFinite{},
         "value is not a finite number"},
        {"mul 0 of zero", reg(kU16, ABCD, mul(0)), 0, encode_error::NotFinite{},
         "value is not a finite number"},
        {"mul 0 float64", reg(kF64, ABCD, mul(0)), 1, encode_error::NotFinite{},
         "value is not a finite number"},
        {"huge divisor overflows", reg(kI32, ABCD, div(1e300)), 1e300, encode_error::NotFinite{},
         "value is not a finite number"},
        {"tiny multiplier overflows", reg(kU16, ABCD, mul(1e-320)), 1, encode_error::NotFinite{},
         "value is not a finite number"},
        {"ascii:8 NaN is not finite first", reg(DataType::ascii(8)), nan, encode_error::NotFinite{},
         "value is not a finite number"},
        {"ascii:8", reg(DataType::ascii(8)), 5, encode_error::NotNumeric{DataType::ascii(8)},
         "ascii:8 is not written as a number"},
    };
    for (const auto& c : cases) {
        const auto got = encode_register_value(c.r, c.v);
        // An unexpected success must end the test here, because there would be no error to read
        // below.
        ASSERT_FALSE(got.ok()) << c.what;
        EXPECT_EQ(got.error(), c.want) << c.what << ": " << to_string(got.error());
        // The text is checked apart from the error itself, since it adds formatting of its own:
        // full digits without an exponent, and the lower-case type name.
        EXPECT_EQ(to_string(got.error()), c.text) << c.what;
    }
}

TEST(EncodeRegisterValue, WidthIsTheRegisterWidth) {
    // The width comes from the type and not from the size of the number: 1 still fills four words
    // as an int64, with the upper ones zero.
    EXPECT_EQ(encode_register_value(reg(kI64), 1).value().size(), 4u);
    EXPECT_EQ(encode_register_value(reg(kU32), 1).value().size(), 2u);
    EXPECT_EQ(encode_register_value(reg(kTod), 1).value().size(), 1u);
    EXPECT_EQ(encode_register_value(reg(kF64), 1).value().size(), 4u);
}

TEST(CopyWords, SameWordsNewList) {
    const Words w{1, 2, 0xFFFF};
    const Words c = copy_words(w);
    EXPECT_EQ(c, w);
    // The copy must have its own storage, so that changing one list leaves the other as it was.
    EXPECT_NE(c.data(), w.data());
    EXPECT_TRUE(copy_words({}).empty());
}

TEST(OrderedBytes, TheBytesTheDecoderReadsInEachOrder) {
    using Bytes = std::vector<std::uint8_t>;
    // Bytes are listed with the most significant first, after the word order has been undone. For
    // the uint64 row in CDAB the words 1 2 3 4 are read as 4 3 2 1, and each small number is
    // preceded by its zero high byte.
    const struct {
        DataType type;
        WordOrder order;
        Words words;
        Bytes bytes;
    } cases[] = {
        {kU32, ABCD, {0x1122, 0x3344}, {0x11, 0x22, 0x33, 0x44}},
        {kU32, CDAB, {0x1122, 0x3344}, {0x33, 0x44, 0x11, 0x22}},
        {kU32, BADC, {0x1122, 0x3344}, {0x22, 0x11, 0x44, 0x33}},
        {kU32, DCBA, {0x1122, 0x3344}, {0x44, 0x33, 0x22, 0x11}},
        {kU64, CDAB, {1, 2, 3, 4}, {0, 4, 0, 3, 0, 2, 0, 1}},
        {kU16, BADC, {0x1122}, {0x22, 0x11}},
        {kF32, ABCD, {0x4120}, {0x41, 0x20, 0, 0}},    // a missing word counts as 0
        {kU16, ABCD, {0x1122, 0x3344}, {0x11, 0x22}},  // extra words are not read
    };
    // The result is as long as the type needs, not as long as the input: four bytes for a float
    // with one word given, two for a uint16 with two words given.
    for (const auto& c : cases) EXPECT_EQ(ordered_bytes(c.words, c.type, c.order), c.bytes);
    // The decoder reads the same bytes as one number.
    EXPECT_EQ(decode_raw_value(Words{0x1122, 0x3344}, kU32, DCBA), Value(rv::UInt{0x44332211}));
}

// Gives any raw kind as a double for callers that need a plain number. Since text gives 0.0, the
// result alone cannot tell a text from a real zero.
TEST(RawValueNumber, NumbersAsTheyAreAndATextAsZero) {
    EXPECT_EQ(raw_value_number(rv::Int{-5}), -5.0);
    EXPECT_EQ(raw_value_number(rv::UInt{70000}), 70000.0);
    EXPECT_EQ(raw_value_number(rv::Float{0.25}), 0.25);
    // Bits are taken as an unsigned word: 0x8001 is 32769, not a negative number.
    EXPECT_EQ(raw_value_number(rv::Bits{0x8001}), 32769.0);
    // The text is not parsed, even when it consists of digits.
    EXPECT_EQ(raw_value_number(rv::Text{"12"}), 0.0);
}

TEST(ScaleDisplayDecimals, DigitsOfTheMultiplierBelowOne) {
    const double inf = std::numeric_limits<double>::infinity();
    // The rows fit the rounded negative power of ten of the multiplier, sign ignored: 0.05 is
    // 10^-1.3 and gives 1, 0.5 is 10^-0.3 and gives 0. The result stops at 4, as 1e-6 shows.
    // Multipliers of 1 and above, zero, infinity and NaN all give 0.
    const std::pair<double, int> cases[] = {
        {1.0, 0},   {10.0, 0},   {-2.0, 0}, {0.1, 1},       {0.5, 0}, {0.05, 1}, {0.01, 2},
        {0.001, 3}, {-0.001, 3}, {1e-6, 4}, {1.0 / 3.0, 0}, {0.0, 0}, {inf, 0},  {std::nan(""), 0},
    };
    for (const auto& [m, d] : cases) EXPECT_EQ(scale_display_decimals(m), d) << m;
}

TEST(ScaledValue, ScaleThenOffset) {
    // The order matters: 3 * 0.5 + 1 is 2.5, while adding the offset first would give 2.
    EXPECT_EQ(scaled_value(reg(kI16, ABCD, mul(0.5), 1.0), 3), 2.5);
    EXPECT_EQ(scaled_value(reg(kI16, ABCD, div(4), -1.0), 10), 1.5);
    EXPECT_EQ(scaled_value(reg(kI16), 7), 7.0);
    // The value the decoder shows is the same number.
    const Register tenths = reg(kI16, ABCD, mul(0.1), -40.0);
    // Compared exactly, without a tolerance. 500 * 0.1 - 40 has to be worked out in the same steps
    // on both sides, because a rearranged formula could differ in the last bit.
    EXPECT_EQ(decode_register_value(tenths, Words{500}).value,
              DisplayValue(dv::Float{scaled_value(tenths, 500)}));
}
