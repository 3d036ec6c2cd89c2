// The numeric decode gives exactly the value of the full decode, over generated registers and words.
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"

using namespace korvel::core;
namespace dv = korvel::core::display_value;

namespace {

using Words = std::vector<std::uint16_t>;

// Equal variants; floats compared by their bits, so NaN payloads and signed zeros count.
bool same(const DisplayValue& a, const DisplayValue& b) {
    const auto* fa = std::get_if<dv::Float>(&a);
    const auto* fb = std::get_if<dv::Float>(&b);
    // Ordinary comparison would call a NaN different from itself and 0.0 the same as -0.0;
    // comparing the 64 bits avoids both.
    if (fa && fb) return std::bit_cast<std::uint64_t>(fa->value) == std::bit_cast<std::uint64_t>(fb->value);
    // Reached when at least one side is not a Float. A Float against another kind is unequal by
    // the variant's index, so no NaN is compared here.
    return a == b;
}

// Builds the full product of the lists below: 16 types, 4 orders, 9 scales, 5 offsets and 2
// settings of the extras, or 5760 registers. Adding one entry to a list multiplies through all the
// others.
std::vector<Register> registers() {
    const DataType types[] = {
        DataType::of(DataTypeKind::Bool),
        DataType::of(DataTypeKind::Int16),
        DataType::of(DataTypeKind::Uint16),
        DataType::of(DataTypeKind::Int32),
        DataType::of(DataTypeKind::Uint32),
        DataType::of(DataTypeKind::Float32),
        DataType::of(DataTypeKind::Int64),
        DataType::of(DataTypeKind::Uint64),
        DataType::of(DataTypeKind::Float64),
        DataType::of(DataTypeKind::Bits),
        DataType::of(DataTypeKind::Enum),
        DataType::of(DataTypeKind::TimeOfDay),
        DataType::of(DataTypeKind::Bcd16),
        DataType::ascii(1),
        DataType::ascii(4),
        DataType::ascii(255),
    };
    // Multiplying and dividing by 1 both leave a number as it is, dividing by 0 yields infinity or
    // NaN, and 1e300 overflows with large raw numbers.
    const Scale scales[] = {{ScaleKind::Mul, 1.0},  {ScaleKind::Div, 1.0},   {ScaleKind::Div, 10.0},
                            {ScaleKind::Mul, 0.01}, {ScaleKind::Mul, -2.5},  {ScaleKind::Div, 0.0},
                            {ScaleKind::Mul, 0.0},  {ScaleKind::Mul, 1e300}, {ScaleKind::Div, 3.0}};
    // Both zeros are listed because they add differently: -0.0 + 0.0 is 0.0, while -0.0 + -0.0
    // stays -0.0. The bitwise comparison in `same` would show the difference.
    const double offsets[] = {0.0, -0.0, 0.5, -273.15, 1e6};
    const WordOrder orders[] = {WordOrder::ABCD, WordOrder::CDAB, WordOrder::BADC, WordOrder::DCBA};
    std::vector<Register> out;
    for (const DataType& t : types) {
        for (const WordOrder o : orders) {
            for (const Scale& s : scales) {
                for (const double off : offsets) {
                    for (int extras = 0; extras < 2; ++extras) {
                        Register r;
                        r.name = "r";
                        r.type = t;
                        r.order = o;
                        r.scale = s;
                        r.offset = off;
                        // Names, labels and sentinels are set whatever the type is, so the test
                        // also shows that they do not make the two decodes differ.
                        if (extras == 1) {
                            r.bits = {"Run", "", "Alarm"};
                            r.enum_labels = {{0, "Stopped"}, {3, "Running"}, {-1, "Fault"}};
                            r.sentinel = {-1, 0x7FFF, 32767};
                        }
                        out.push_back(std::move(r));
                    }
                }
            }
        }
    }
    return out;
}

std::vector<Words> word_sets() {
    // The empty and short sets leave wider types without some of their words. 0x9999 is the
    // largest BCD word, and 0x99A9 holds a digit that is not decimal, which turns a BCD value into
    // text.
    std::vector<Words> out = {
        {},
        {0x0000},
        {0x0001},
        {0x1234},
        {0x9999},
        {0x99A9},
        {0xFFFF},
        {0x8000},
        {0x7FFF, 0xFFFF},
        {0x8000, 0x0000, 0x0000, 0x0000},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0x7FF0, 0x0000, 0x0000, 0x0000},  // +inf as float64 ABCD
        {0x7FC0, 0x0001},                  // NaN as float32 ABCD
        {0x7FF8, 0x0000, 0x0000, 0x0001},
        {0x0000, 0x0000, 0x0000, 0x0001},  // subnormals
        {0x4865, 0x6C6C, 0x6F00, 0x2020},  // "Hello"
        {0x00FF, 0x1F7F, 0x0D0A},
        {0x0005, 0x0003, 0x0000, 0x0000, 0x0000},  // more words than any type but ascii needs
    };
    // With a fixed seed this generator gives the same sequence on each run and platform, so a
    // failing combination can be reproduced.
    std::mt19937_64 rng(0x6e756d626572ULL);
    for (int i = 0; i < 24; ++i) {
        Words w(1 + rng() % 6);
        for (auto& x : w) x = static_cast<std::uint16_t>(rng());
        out.push_back(std::move(w));
    }
    return out;
}

}  // namespace

TEST(DecodeRegisterNumber, EqualsTheFullDecodesValue) {
    std::size_t numbers = 0;
    std::size_t texts = 0;
    const auto sets = word_sets();
    for (const Register& r : registers()) {
        for (const Words& w : sets) {
            const DecodedValue full = decode_register_value(r, w);
            const std::optional<DisplayValue> number = decode_register_number(r, w);
            // Names the whole combination, since the fatal checks below stop at the first mismatch
            // and nothing else would tell which register and words caused it.
            const std::string what =
                fmt::format("{} {} {} offset {} words {:04X}", fmt_data_type(r.type), fmt_word_order(r.order),
                            fmt_scale(r.scale), fmt_f64(r.offset), fmt::join(w, " "));
            // The full decode decides which case applies: where it gives text there must be no
            // number, otherwise the number must be present and equal.
            if (std::holds_alternative<dv::Text>(full.value)) {
                ASSERT_FALSE(number.has_value()) << what;
                ++texts;
            } else {
                ASSERT_TRUE(number.has_value()) << what;
                ASSERT_TRUE(same(*number, full.value)) << what;
                ++numbers;
            }
        }
    }
    // Both kinds of result were reached: every numeric type and the BCD and ascii texts.
    EXPECT_GT(numbers, 10000u);
    // The three ascii types alone account for 1080 registers, which with 42 word sets make 45360
    // texts, so this bound fails only if the lists shrink a lot or a kind of result disappears.
    EXPECT_GT(texts, 1000u);
}

TEST(DecodeRegisterNumber, NoNumberForTexts) {
    Register bcd;
    bcd.type = DataType::of(DataTypeKind::Bcd16);
    // The hex digits are read as decimal ones: 0x1234 is 1234, not 4660.
    EXPECT_EQ(decode_register_number(bcd, Words{0x1234}), DisplayValue{dv::Int{1234}});
    EXPECT_EQ(decode_register_number(bcd, Words{0x12A4}), std::nullopt);
    bcd.order = WordOrder::BADC;
    // This order swaps the two bytes, so 0x3412 is read as 0x1234.
    EXPECT_EQ(decode_register_number(bcd, Words{0x3412}), DisplayValue{dv::Int{1234}});
    bcd.scale = Scale{ScaleKind::Div, 10.0};
    // With a scale the result changes kind from Int to Float, as 1234 / 10 is 123.4.
    EXPECT_EQ(decode_register_number(bcd, Words{0x3412}), DisplayValue{dv::Float{123.4}});

    Register text;
    text.type = DataType::ascii(2);
    // The word holds the characters "12". Even digits stored as ascii do not count as a number.
    EXPECT_EQ(decode_register_number(text, Words{0x3132}), std::nullopt);
}
