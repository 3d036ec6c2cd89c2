// Properties of encoding and decoding on seeded random inputs.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"

using namespace korvel::core;
namespace dv = korvel::core::display_value;
namespace rv = korvel::core::raw_value;

namespace {

using Words = std::vector<std::uint16_t>;

// One scale and offset to run each numeric type with. The expected decimals follow the effective
// multiplier, not the factor as written: dividing by 10 acts like 0.1 and shows 1 decimal,
// dividing by 400 acts like 0.0025 and shows 3.
struct ScaleCase {
    Scale scale;
    double offset;
    int decimals;  // of a scaled integer register
};

// Two rows, multiplying by 1 and dividing by 1 with no offset, leave numbers unscaled and get the
// exact checks. The row with factor 1 and offset 0.5 counts as scaled.
const ScaleCase kScales[] = {
    {{ScaleKind::Mul, 1.0}, 0.0, 0},   {{ScaleKind::Div, 10.0}, 0.0, 1},   {{ScaleKind::Mul, 0.1}, 2.0, 1},
    {{ScaleKind::Mul, 2.5}, 0.0, 0},   {{ScaleKind::Div, 3.0}, -7.25, 0},  {{ScaleKind::Mul, -0.5}, 0.0, 0},
    {{ScaleKind::Mul, 1.0}, 0.5, 0},   {{ScaleKind::Mul, 1000.0}, 0.0, 0}, {{ScaleKind::Div, 1.0}, 0.0, 0},
    {{ScaleKind::Mul, 0.001}, 1e6, 3}, {{ScaleKind::Div, 400.0}, 0.0, 3},
};

const WordOrder kOrders[] = {WordOrder::ABCD, WordOrder::CDAB, WordOrder::BADC, WordOrder::DCBA};

// Ascii is left out because a number cannot be encoded into it.
const DataTypeKind kNumericTypes[] = {
    DataTypeKind::Bool,    DataTypeKind::Int16,   DataTypeKind::Uint16, DataTypeKind::Int32,
    DataTypeKind::Uint32,  DataTypeKind::Float32, DataTypeKind::Int64,  DataTypeKind::Uint64,
    DataTypeKind::Float64, DataTypeKind::Bits,    DataTypeKind::Enum,   DataTypeKind::TimeOfDay,
    DataTypeKind::Bcd16,
};

// Both ends belong to the range.
struct Range {
    double lo;
    double hi;
};

// Gives the raw numbers from which values are drawn, all of which the encoder must accept. A raw
// number outside its limits would make the round trip stop on an error instead of testing the
// decode.
Range raw_range(DataTypeKind k) {
    switch (k) {
        case DataTypeKind::Int16:
            return {-32768, 32767};
        case DataTypeKind::Uint16:
        case DataTypeKind::Bits:
        case DataTypeKind::TimeOfDay:
            return {0, 65535};
        case DataTypeKind::Enum:
            // An enum word may be written signed or unsigned, so the range joins both: -1 and
            // 65535 both encode to 0xFFFF.
            return {-32768, 65535};
        case DataTypeKind::Bcd16:
            return {0, 9999};
        case DataTypeKind::Int32:
            return {-2147483648.0, 2147483647.0};
        case DataTypeKind::Uint32:
            return {0, 4294967295.0};
        // Kept off 2^63 so that the inverse scaling cannot round past it.
        case DataTypeKind::Int64:
            return {-9.2e18, 9.2e18};
        case DataTypeKind::Uint64:
            // The encoder's upper limit for uint64 is 2^63, about 9.22e18, although the decoder
            // also reads larger numbers.
            return {0, 9.2e18};
        default:
            // Of the types used here only Bool gets this far, because `random_raw` deals with the
            // two float types before it asks for a range.
            return {-1e6, 1e6};
    }
}

// For these types the value is the raw word even when the register has a scale and offset. Bool
// ignores them too, but the round trip treats it separately because it keeps only on or off.
bool is_unscaled_type(DataTypeKind k) {
    return k == DataTypeKind::Bits || k == DataTypeKind::Enum || k == DataTypeKind::TimeOfDay;
}

// The forward formula, worked out here without calling the decoder: scale first, then offset. Raw
// 30 divided by 3 with offset -7.25 gives 2.75.
double engineering(double raw, const Register& r) {
    const double s = r.scale.kind == ScaleKind::Mul ? raw * r.scale.factor : raw / r.scale.factor;
    return s + r.offset;
}

// A raw number for the type: whole or with a fraction, often near the ends of the range.
double random_raw(DataTypeKind k, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    if (k == DataTypeKind::Float32 || k == DataTypeKind::Float64) {
        // Stays well below the largest float (3.4e38) and double (1.8e308). Even after multiplying
        // by 1000, the largest factor in the table, the value remains finite and can be scaled
        // back.
        const double limit = k == DataTypeKind::Float32 ? 37.0 : 300.0;
        // The exponent is drawn evenly, so small and large magnitudes come up equally often;
        // drawing the number itself evenly would give almost only values near the top. For a
        // float, a draw of 0.5 gives 10^3.5, about 3162.
        const double mag = std::pow(10.0, -30.0 + unit(rng) * (limit + 30.0));
        switch (rng() % 4) {
            case 0:
                return 0.0;
            case 1:
                // Eighths from -125 to 125, which both float types hold exactly.
                return std::round(unit(rng) * 2000.0 - 1000.0) / 8.0;
            default:
                return (rng() % 2 ? -1.0 : 1.0) * mag;
        }
    }
    const Range range = raw_range(k);
    // Half of the draws are an end of the range, where rounding and limit checks matter most; the
    // rest are split between whole numbers and fractions.
    switch (rng() % 4) {
        case 0:
            return range.lo;
        case 1:
            return range.hi;
        case 2:
            return std::round(range.lo + unit(rng) * (range.hi - range.lo));
        default: {
            // A fraction, kept inside the range after rounding.
            const double x = range.lo + unit(rng) * (range.hi - range.lo);
            return std::clamp(x, range.lo, range.hi);
        }
    }
}

// Reduces the numeric display kinds to one double so that they can share the comparisons below.
// Text gives NaN, which fails both the equality and the tolerance check, so an unexpected text
// cannot pass.
double display_number(const DisplayValue& v) {
    if (const auto* b = std::get_if<dv::Bool>(&v)) return b->value ? 1.0 : 0.0;
    if (const auto* i = std::get_if<dv::Int>(&v)) return static_cast<double>(i->value);
    if (const auto* f = std::get_if<dv::Float>(&v)) return f->value;
    if (const auto* b = std::get_if<dv::Bits>(&v)) return b->value;
    if (const auto* e = std::get_if<dv::Enum>(&v)) return static_cast<double>(e->key);
    if (const auto* t = std::get_if<dv::TimeOfDay>(&v)) return t->minutes;
    return std::nan("");
}

// The words of `abcd` as another word order lays them out.
Words reorder(const Words& abcd, WordOrder o) {
    Words out = abcd;
    // Reverses the whole list of words, for four-word types too: 1 2 3 4 becomes 4 3 2 1, not a
    // swap within pairs.
    if (o == WordOrder::CDAB || o == WordOrder::DCBA) std::reverse(out.begin(), out.end());
    if (o == WordOrder::BADC || o == WordOrder::DCBA) {
        // The shift is done in int, so the cast is needed to drop the bits above 16: 0x1234
        // becomes 0x123412 and then 0x3412.
        for (auto& w : out) w = static_cast<std::uint16_t>((w << 8) | (w >> 8));
    }
    return out;
}

}  // namespace

TEST(ValueRoundTrip, EncodeThenDecodeGivesTheValueBack) {
    std::mt19937_64 rng(0x6b6f7276656cULL);
    int checked = 0;
    for (const DataTypeKind kind : kNumericTypes) {
        for (const WordOrder order : kOrders) {
            for (const ScaleCase& sc : kScales) {
                Register r;
                r.name = "R";
                r.type = DataType::of(kind);
                r.order = order;
                r.scale = sc.scale;
                r.offset = sc.offset;
                const double mult = sc.scale.effective_multiplier();
                // Selects the strict checks. Without scaling, the value must come back exactly,
                // after rounding to the type; with it, a tolerance is allowed for the arithmetic.
                const bool unscaled = is_unscaled_type(kind) || (mult == 1.0 && sc.offset == 0.0);
                for (int trial = 0; trial < 150; ++trial) {
                    const double raw = random_raw(kind, rng);
                    // Starting from a raw number and scaling it forward keeps the value within
                    // reach of the register; a freely chosen value could fall outside the type
                    // after the scale is undone.
                    double v = is_unscaled_type(kind) ? raw : engineering(raw, r);
                    // Any number other than zero counts as on, so the raw number is used unscaled.
                    // Zero is put in for a third of the trials because it would hardly come up
                    // otherwise.
                    if (kind == DataTypeKind::Bool) v = rng() % 3 == 0 ? 0.0 : raw;
                    const std::string what = fmt::format(
                        "{} {} {} offset {}: raw {} value {}", fmt_data_type(r.type), fmt_word_order(order),
                        fmt_scale(sc.scale), fmt_f64(sc.offset), fmt_f64(raw), fmt_f64(v));
                    const auto enc = encode_register_value(r, v);
                    // Fatal, as the words read next exist only on success. The error text is built
                    // only when the check fails.
                    ASSERT_TRUE(enc.ok()) << what << ": " << to_string(enc.error());
                    const Words& words = enc.value();
                    ASSERT_EQ(words.size(), data_type_words(r.type)) << what;

                    // The same value in ABCD order, laid out by hand, gives the same words (a bool's
                    // one word is 0 or 1 in every order).
                    Register abcd = r;
                    abcd.order = WordOrder::ABCD;
                    // The value was just encoded successfully in another word order, and the order
                    // has no part in whether a number fits.
                    const Words laid_out = encode_register_value(abcd, v).value();
                    ASSERT_EQ(words, kind == DataTypeKind::Bool ? laid_out : reorder(laid_out, order))
                        << what;

                    const DecodedValue d = decode_register_value(r, words);
                    const double got = display_number(d.value);
                    ++checked;
                    switch (kind) {
                        case DataTypeKind::Bool:
                            // Compares on and off only: 0.3 and -1000000 both come back as true.
                            ASSERT_EQ(d.value, DisplayValue{dv::Bool{v != 0.0}}) << what;
                            break;
                        case DataTypeKind::Float64:
                            if (unscaled) {
                                // A double fills all four words, so an unscaled one returns
                                // unchanged and its text is the plain formatting of the input.
                                ASSERT_EQ(got, v) << what;
                                ASSERT_EQ(d.text, fmt_f64(v)) << what;
                            } else {
                                ASSERT_NEAR(got, v,
                                            std::fabs(v) * 1e-12 + std::fabs(sc.offset) * 1e-12 + 1e-300)
                                    << what;
                            }
                            break;
                        case DataTypeKind::Float32:
                            if (unscaled) {
                                // Encoding rounds to the nearest float, so the expected value is
                                // rounded the same way: 0.1 comes back as 0.10000000149011612,
                                // with the text still "0.1".
                                ASSERT_EQ(got, static_cast<double>(static_cast<float>(v))) << what;
                                ASSERT_EQ(d.text, fmt_f32(static_cast<float>(v))) << what;
                            } else {
                                // 24-bit mantissa, plus what subtracting the offset may cost.
                                ASSERT_NEAR(got, v, (std::fabs(v) + std::fabs(sc.offset)) * 1.2e-7 + 1e-30)
                                    << what;
                            }
                            break;
                        default: {
                            // Integers: the nearest whole raw number, halves away from zero.
                            if (unscaled) {
                                const double want = std::round(v);
                                if (kind == DataTypeKind::Enum) {
                                    // The key reads the word back unsigned: -1 comes back as 65535.
                                    ASSERT_EQ(got, want < 0 ? want + 65536 : want) << what;
                                } else {
                                    ASSERT_EQ(got, want) << what;
                                }
                                // Bits, enums and times have their own text forms, so only plain
                                // integers are compared with the integer formatting.
                                if (std::holds_alternative<dv::Int>(d.value)) {
                                    ASSERT_EQ(d.text, format_i64(std::get<dv::Int>(d.value).value)) << what;
                                }
                            } else {
                                // Within half a raw step, give or take the floating-point error of a big
                                // value.
                                const double tol = 0.5 * std::fabs(mult) * (1 + 1e-9) +
                                                   (std::fabs(v) + std::fabs(sc.offset)) * 1e-12;
                                // Dividing by 10 gives a tolerance of about 0.05: raw 12.3 makes
                                // the value 1.23, is stored as 12 and comes back as 1.2, off by
                                // 0.03. The second part of the tolerance matters for 64-bit
                                // values, where a double is coarser than the step.
                                ASSERT_NEAR(got, v, tol) << what;
                                // The text is checked against the decoded number, not the input,
                                // since rounding to a raw step may have changed the shown digits.
                                ASSERT_EQ(d.text, format_fixed_decimals(got, sc.decimals)) << what;
                            }
                            break;
                        }
                    }
                }
            }
        }
    }
    // 13 types, 4 orders, 11 scales and 150 trials make 85800 rounds; the bound catches a table or
    // loop that has lost much of its content.
    EXPECT_GT(checked, 50000);
}

// Arbitrary words, scales and numbers, the unusual ones included: decoding always gives a text, and
// encoding gives the register's width or an error. Run under UBSan this also shows that no
// conversion is undefined.
TEST(ValueRoundTrip, ArbitraryInputsNeverMisbehave) {
    std::mt19937_64 rng(20261214);
    const double inf = std::numeric_limits<double>::infinity();
    // Includes subnormals, whose reciprocals overflow, powers of two just past the 64-bit integer
    // ranges, and the largest float followed by the midpoint above it, where rounding to float no
    // longer gives a finite number.
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               0.5,
                               -0.5,
                               1e-320,
                               5e-324,
                               1e308,
                               -1e308,
                               inf,
                               -inf,
                               std::nan(""),
                               9223372036854775808.0,
                               -9223372036854775808.0,
                               18446744073709551616.0,
                               3.4028234663852886e38,
                               3.4028235677973366e38,
                               65535.5,
                               -32768.5,
                               1e19};
    // Holds the generator by reference, so a call also advances the shared sequence; adding or
    // moving a call changes the inputs of later rounds.
    auto special = [&] { return specials[rng() % std::size(specials)]; };
    for (int i = 0; i < 20000; ++i) {
        Register r;
        // Relies on the kinds being numbered 0 to 13 without gaps: thirteen numeric ones and
        // ascii. A kind added to the enum is not reached until this count is raised.
        const auto kind = static_cast<DataTypeKind>(rng() % 14);
        r.type = kind == DataTypeKind::Ascii ? DataType::ascii(static_cast<std::uint8_t>(1 + rng() % 255))
                                             : DataType::of(kind);
        r.order = static_cast<WordOrder>(rng() % 4);
        r.scale =
            Scale{rng() % 2 ? ScaleKind::Mul : ScaleKind::Div, rng() % 3 ? 0.1 * (rng() % 20) : special()};
        // Two thirds of the offsets are zero; otherwise registers without any scaling would be too
        // rare to exercise their own path.
        r.offset = rng() % 3 ? 0.0 : special();
        if (kind == DataTypeKind::Bits) r.bits = {"a", "", "c"};
        if (kind == DataTypeKind::Enum) r.enum_labels = {{1, "one"}, {-1, "minus one"}};

        // From none to sixteen words whatever the type needs, so both missing and surplus words
        // occur.
        Words words(rng() % 17);
        for (auto& w : words) w = static_cast<std::uint16_t>(rng());
        const DecodedValue d = decode_register_value(r, words);
        // Ascii is exempt because missing words or trailing blanks and NULs can leave an empty
        // text.
        if (kind != DataTypeKind::Ascii) {
            EXPECT_FALSE(d.text.empty()) << fmt_data_type(r.type);
        }
        // Only the shortest text of an unscaled float may read "-0".
        const bool shortest = (kind == DataTypeKind::Float32 || kind == DataTypeKind::Float64) &&
                              r.scale.effective_multiplier() == 1.0 && r.offset == 0.0;
        if (!shortest && kind != DataTypeKind::Ascii) {
            // True for a minus followed only by zeros and a point, such as "-0" or "-0.00". A text
            // like "-0.3" has another digit and is accepted.
            const bool negative_zero = d.text.size() > 1 && d.text[0] == '-' &&
                                       d.text.find_first_not_of("0.", 1) == std::string::npos;
            EXPECT_FALSE(negative_zero) << d.text;
        }
        EXPECT_FALSE(fmt_raw_value(d.raw).empty() && kind != DataTypeKind::Ascii);

        // Half special values, half whole numbers from -1000 to 999 times a power of two from
        // 2^-70 to 2^69, which spreads them from tiny fractions to beyond the 64-bit integers.
        const double v = rng() % 2 ? special()
                                   : std::ldexp(static_cast<double>(rng() % 2000) - 1000.0,
                                                static_cast<int>(rng() % 140) - 70);
        const auto enc = encode_register_value(r, v);
        // Both outcomes are accepted here, because the input may not fit; what is fixed is the
        // width on success and a readable text on failure.
        if (enc.ok()) {
            EXPECT_EQ(enc.value().size(), data_type_words(r.type))
                << fmt_data_type(r.type) << " " << fmt_f64(v);
        } else {
            EXPECT_FALSE(to_string(enc.error()).empty());
        }
    }
}
