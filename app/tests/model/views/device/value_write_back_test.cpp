// A register's value as the inspector pre-fills it and the write review shows it: written back
// unchanged it must carry the same words, and two different words must never read as the same value.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel/core/value.hpp"
#include "model/texts/register_text.hpp"
#include "model/views/device/decode_text.hpp"
#include "model/views/device/review_text.hpp"
#include "support/float_words.hpp"

namespace korvel::app {
namespace {

using core::DataType;
using core::DataTypeKind;
using core::ScaleKind;
using testing::float32_words;
using testing::float64_words;
using Words = std::vector<std::uint16_t>;

// Takes register words to text and back, and requires the same words at the end. One table of
// registers and readings serves three tests: the inspector's pre-filled text parsed again, the
// review's value text parsed again, and the review's texts of one register compared with each
// other. The tests check words rather than numbers, so a text with too few digits fails even when
// it looks right. Each test builds the table anew.
struct WriteBackCase {
    const char* name;
    core::Register reg;
    // Each entry is one complete reading in the register's own word order. Readings within a case
    // must be different words, since the last test requires a different text for each pair.
    std::vector<Words> readings;
};

// Kind and address stay at the defaults of core::Register. The scale is set even for factor 1, so
// the unscaled cases take the same path as the scaled ones.
core::Register holding(DataTypeKind type, ScaleKind kind = ScaleKind::Mul, double factor = 1,
                       double offset = 0, core::WordOrder order = core::WordOrder::ABCD) {
    core::Register r;
    r.name = "value";
    r.type = DataType::of(type);
    r.scale = core::Scale{kind, factor};
    r.offset = offset;
    r.order = order;
    r.writable = true;
    return r;
}

// Makes one reading per number: {1, 2} becomes two readings of one word, not one reading of two
// words. Wider types have to list their words by hand.
std::vector<Words> one_word(std::initializer_list<std::uint16_t> raws) {
    std::vector<Words> out;
    for (const std::uint16_t r : raws) out.push_back({r});
    return out;
}

std::vector<WriteBackCase> write_back_cases() {
    const auto i16 = DataTypeKind::Int16;
    const auto u16 = DataTypeKind::Uint16;
    const auto Mul = ScaleKind::Mul;
    const auto Div = ScaleKind::Div;
    // Serves signed and unsigned types alike: 0x8000 is -32768 or 32768, and 0xFFFF is -1 or
    // 65535. The small neighbours show whether the text keeps enough decimals: at x0.25, raw 1 and
    // 2 are 0.25 and 0.5.
    const auto raws = one_word({0, 1, 2, 3, 4, 5, 7, 99, 1001, 32767, 0x8000, 0xFFFE, 0xFFFF});
    // Division by 3 has no finite decimal text, so the parser must get back to the raw integer
    // from a rounded one. At /30000 raw 1 and 2 are about 0.00003 and 0.00007, which four decimals
    // could not both show properly. BCD has its own list because each hex digit must be 0 to 9. In
    // CDAB the low word comes first, so {1, 0} is 1; in BADC the bytes of each word are swapped,
    // so {0x0100, 0} is 65536.
    std::vector<WriteBackCase> out = {
        {"int16 x0.5", holding(i16, Mul, 0.5), raws},
        {"int16 x0.25", holding(i16, Mul, 0.25), raws},
        {"int16 x0.1", holding(i16, Mul, 0.1), raws},
        {"int16 x0.001", holding(i16, Mul, 0.001), raws},
        {"int16 x0.05", holding(i16, Mul, 0.05), raws},
        {"int16 x0.00001", holding(i16, Mul, 0.00001), raws},
        {"int16 x3", holding(i16, Mul, 3), raws},
        {"int16 x1", holding(i16), raws},
        {"uint16 x1.5", holding(u16, Mul, 1.5), raws},
        {"uint16 /10", holding(u16, Div, 10), raws},
        {"uint16 /3", holding(u16, Div, 3), raws},
        {"uint16 /1000", holding(u16, Div, 1000), raws},
        {"uint16 /30000", holding(u16, Div, 30000), raws},
        {"int16 x1 +0.5", holding(i16, Mul, 1, 0.5), raws},
        {"uint16 x0.1 -40", holding(u16, Mul, 0.1, -40), raws},
        {"int16 x0.5 +0.25", holding(i16, Mul, 0.5, 0.25), raws},
        {"int16 x2 +0.3", holding(i16, Mul, 2, 0.3), raws},
        {"uint16 /4 +0.125", holding(u16, Div, 4, 0.125), raws},
        {"bcd16 x0.5", holding(DataTypeKind::Bcd16, Mul, 0.5), one_word({0, 1, 3, 5, 0x0999, 0x9999})},
        {"int32 x0.01 CDAB",
         holding(DataTypeKind::Int32, Mul, 0.01, 0, core::WordOrder::CDAB),
         {{0, 0}, {1, 0}, {3, 0}, {0xFFFF, 0xFFFF}, {0xFFFF, 0x7FFF}, {0x4567, 0x0123}}},
        {"uint32 /3 BADC",
         holding(DataTypeKind::Uint32, Div, 3, 0, core::WordOrder::BADC),
         {{0, 0}, {0x0100, 0}, {0x0200, 0}, {0xFFFF, 0xFFFF}, {0x1234, 0x5678}}},
    };
    std::vector<Words> floats32;
    // The values cover a very small and a nearly largest float. 16777217 is 2^24 + 1, which a
    // float cannot hold, so the reading is really 16777216.
    for (const float f : {0.0f, 0.1f, 21.37f, -3.14159f, 1e-7f, 123456.78f, 3.4e38f, 16777217.0f})
        floats32.push_back(float32_words(f));
    out.push_back({"float32", holding(DataTypeKind::Float32), floats32});
    out.push_back({"float32 x0.1", holding(DataTypeKind::Float32, Mul, 0.1), floats32});
    // The offset makes small readings hard to tell apart: 0 reads 0.5 and 1e-7 reads about
    // 0.5000001, so the text needs at least seven decimals here.
    out.push_back({"float32 x1 +0.5", holding(DataTypeKind::Float32, Mul, 1, 0.5), floats32});
    std::vector<Words> floats64;
    // One third needs about 17 significant digits to come back as the same double, and -2.5e-300
    // loses everything if the decimals are capped.
    for (const double d : {0.0, 0.1, 1.0 / 3.0, -2.5e-300, 123456789.123456789, 1e22})
        floats64.push_back(float64_words(d));
    out.push_back({"float64", holding(DataTypeKind::Float64), floats64});
    return out;
}

// The review's current value and its new value of the written words, as the Value row shows them.
std::string shown_value(const core::Register& reg, const Words& words) {
    return review_value_text(reg, words);
}

TEST(ValueWriteBack, ThePrefillWrittenBackUnchangedCarriesTheSameWords) {
    for (const WriteBackCase& c : write_back_cases()) {
        for (const Words& words : c.readings) {
            // The same two steps as the inspector: decode the words, then format the decoded value
            // as editable text.
            const std::string prefill =
                format_decoded_value(c.reg, core::decode_register_value(c.reg, words));
            const auto parsed = parse_write_value(c.reg, 1, prefill);
            ASSERT_TRUE(parsed.ok()) << c.name << ": \"" << prefill << "\" " << parsed.error();
            EXPECT_EQ(parsed.value().words, words) << c.name << ": \"" << prefill << "\"";
        }
    }
}

TEST(ValueWriteBack, TheReviewsValueTextWrittenBackCarriesTheSameWords) {
    for (const WriteBackCase& c : write_back_cases()) {
        for (const Words& words : c.readings) {
            // This text is made for reading and groups thousands, as in "65,536", so the parser
            // has to accept the commas as well.
            const std::string shown = shown_value(c.reg, words);
            const auto parsed = parse_write_value(c.reg, 1, shown);
            ASSERT_TRUE(parsed.ok()) << c.name << ": \"" << shown << "\" " << parsed.error();
            EXPECT_EQ(parsed.value().words, words) << c.name << ": \"" << shown << "\"";
        }
    }
}

TEST(ValueWriteBack, DifferentWordsNeverReadAsTheSameValue) {
    for (const WriteBackCase& c : write_back_cases()) {
        for (std::size_t i = 0; i < c.readings.size(); ++i) {
            // Starting at i + 1 compares each pair once and no reading with itself; 13 readings
            // give 78 pairs.
            for (std::size_t j = i + 1; j < c.readings.size(); ++j) {
                EXPECT_NE(shown_value(c.reg, c.readings[i]), shown_value(c.reg, c.readings[j]))
                    << c.name << ": readings " << i << " and " << j;
            }
        }
    }
}

}  // namespace
}  // namespace korvel::app
