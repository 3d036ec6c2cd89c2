/*
 * Checks the two directions between register words and text, and the texts around them: addresses,
 * write outcomes, probe results and mbpoll commands. For display, raw words are decoded by the
 * core library and then formatted into a main text, a suffix and a style. For writing, typed text
 * is parsed, checked against the register and unit, and turned into words and a request PDU, or
 * into an error message. Small builders supply registers, outcomes, probe rows and connection
 * profiles, and the tables hold the exact expected strings.
 */
#include "model/texts/register_text.hpp"

#include <bit>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "korvel/engine/shared.hpp"

#include "korvel/core/frame.hpp"

namespace korvel::app {
namespace {

using core::AddressNotation;
using core::DataType;
using core::DataTypeKind;
using core::Register;
using core::RegisterKind;

// Registers start out writable, so a write test reaches the later checks unless it clears the flag
// itself.
Register reg(RegisterKind kind, DataType type, std::uint16_t address = 0) {
    Register r;
    r.name = "value";
    r.kind = kind;
    r.type = type;
    r.address = address;
    r.writable = true;
    return r;
}

DataType t(DataTypeKind k) {
    return DataType::of(k);
}

TEST(RegisterText, AddressesInTheThreeNotations) {
    struct Case {
        RegisterKind kind;
        DataType type;
        std::uint16_t address;
        const char* protocol;
        const char* one_based;
        const char* modicon;
    };
    const auto H = RegisterKind::Holding;
    // Modicon notation puts the kind's digit (0 coil, 1 discrete, 3 input, 4 holding) before the
    // one-based number, padded to four digits: 9998 gives 49999 and 9999 gives 410000. A range
    // covers the words of the type, so five ASCII characters take three words, 10 to 12. Coils and
    // discrete inputs show one address whatever the type. A range is cut at 65535, as for the
    // Uint64 at 65534, and one-based 65536 no longer fits 16 bits.
    const std::vector<Case> cases = {
        {H, t(DataTypeKind::Uint16), 0, "0", "1", "40001"},
        {H, t(DataTypeKind::Uint16), 65535, "65535", "65536", "465536"},
        {H, t(DataTypeKind::Int16), 9998, "9998", "9999", "49999"},
        {H, t(DataTypeKind::Int16), 9999, "9999", "10000", "410000"},
        {RegisterKind::Coil, t(DataTypeKind::Bool), 0, "0", "1", "00001"},
        {RegisterKind::Discrete, t(DataTypeKind::Bool), 0, "0", "1", "10001"},
        {RegisterKind::Input, t(DataTypeKind::Uint16), 0, "0", "1", "30001"},
        {H, t(DataTypeKind::Float32), 100, "100\u2013101", "101\u2013102", "40101\u201340102"},
        {H, t(DataTypeKind::Uint64), 65534, "65534\u201365535", "65535\u201365536", "465535\u2013465536"},
        {H, t(DataTypeKind::Float64), 9997, "9997\u201310000", "9998\u201310001", "49998\u2013410001"},
        {RegisterKind::Input, DataType::ascii(5), 10, "10\u201312", "11\u201313", "30011\u201330013"},
        {RegisterKind::Input, DataType::ascii(1), 10, "10", "11", "30011"},
        {RegisterKind::Coil, t(DataTypeKind::Uint32), 5, "5", "6", "00006"},
        {RegisterKind::Discrete, t(DataTypeKind::Float64), 5, "5", "6", "10006"},
    };
    for (const Case& c : cases) {
        const Register r = reg(c.kind, c.type, c.address);
        const std::pair<AddressNotation, const char*> notations[] = {
            {AddressNotation::Protocol, c.protocol},
            {AddressNotation::OneBased, c.one_based},
            {AddressNotation::Modicon, c.modicon},
        };
        for (const auto& [n, expected] : notations) {
            // The leading mark shows that the address is appended and does not replace earlier
            // text.
            std::string out = ">";
            push_register_address(out, r, n);
            EXPECT_EQ(out, std::string(">") + expected) << c.address << " notation " << static_cast<int>(n);
        }
    }
}

TEST(RegisterText, ParseU16Number) {
    // Blanks around the number are trimmed, including the no-break space and the em space given
    // here as UTF-8 bytes. Decimal input runs from -32768 to 65535, with negatives stored as two's
    // complement, so -1 is 65535 and -32768 is 32768. Hex takes a plus sign but no minus, and its
    // limit is on the value, not the digit count: 0x0000ffff passes and 0x10000 does not. Leading
    // zeros do not mean octal, so 0012 is 12.
    const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases = {
        {" 0x1F ", 31},
        {"\xC2\xA0"
         "0x1F\xE2\x80\x83",
         31},
        {"0X+ff", 255},
        {"0xFFFF", 65535},
        {"0x0000ffff", 65535},
        {"0x-1", std::nullopt},
        {"0x10000", std::nullopt},
        {"0x", std::nullopt},
        {"0x+", std::nullopt},
        {"0x1g", std::nullopt},
        {"-1", 65535},
        {"-32768", 32768},
        {"-32769", std::nullopt},
        {"65535", 65535},
        {"65536", std::nullopt},
        {"+7", 7},
        {"0012", 12},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"1.0", std::nullopt},
        {"1 2", std::nullopt},
        {"+-1", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_u16_number(text), value) << text;
}

TEST(RegisterText, ParseU16List) {
    // One bad entry rejects the whole list, so a caller cannot get a shortened one. An empty list
    // is a valid result and differs from no result.
    EXPECT_EQ(parse_u16_list(std::vector<std::string>{"1", "x"}), std::nullopt);
    EXPECT_EQ(parse_u16_list(std::vector<std::string>{}), std::vector<std::uint16_t>{});
    EXPECT_EQ(parse_u16_list(std::vector<std::string>{"1", "0x2", "-1"}),
              (std::vector<std::uint16_t>{1, 2, 65535}));
}

// The suffix includes its leading blank, as in "run" with " 1", so joining the two parts needs no
// separator.
struct ValueCase {
    const char* what;
    Register reg;
    std::vector<std::uint16_t> words;
    std::string text;
    std::string suffix;
    ValueStyle style;
};

Register scaled(DataType type, core::ScaleKind kind, double factor) {
    Register r = reg(RegisterKind::Holding, type);
    r.scale = core::Scale{kind, factor};
    return r;
}

// The names themselves do not show in the pattern; their number helps to decide its width.
Register with_bits(std::size_t n) {
    Register r = reg(RegisterKind::Holding, t(DataTypeKind::Bits));
    for (std::size_t i = 0; i < n; ++i) r.bits.push_back(fmt::format("b{}", i));
    return r;
}

// Value 7 in the tests is left out here on purpose, to reach the text for a value without a label.
Register with_enum() {
    Register r = reg(RegisterKind::Holding, t(DataTypeKind::Enum));
    r.enum_labels = {{1, "run"}, {2, "fault"}};
    return r;
}

TEST(RegisterText, ValueTexts) {
    using core::ScaleKind;
    // Splits the float's bits with the high word first, the word order these registers decode
    // with: 1.5f has the bits 0x3FC00000 and becomes 0x3FC0, 0x0000.
    const auto words_of = [](float f) {
        const auto b = std::bit_cast<std::uint32_t>(f);
        return std::vector<std::uint16_t>{static_cast<std::uint16_t>(b >> 16), static_cast<std::uint16_t>(b)};
    };
    // The Int64 case is 2^53 + 1, which a double cannot hold, so integers without a scale must not
    // pass through one; it would end in 992. With a scale, the decimals follow the factor: 0xFFFB
    // is -5, and ÷1000 gives -0.005. A bit pattern is 8 digits wide unless more than 8 names or a
    // value above 255, such as 300, calls for 16. A time of day counts minutes: 605 = 10 × 60 + 5.
    // A word that is not BCD falls back to its hex form as free text.
    const std::vector<ValueCase> cases = {
        {"coil on", reg(RegisterKind::Coil, t(DataTypeKind::Bool)), {1}, "ON", "", ValueStyle::Word},
        {"coil off", reg(RegisterKind::Coil, t(DataTypeKind::Bool)), {0}, "OFF", "", ValueStyle::Word},
        {"int16",
         reg(RegisterKind::Holding, t(DataTypeKind::Int16)),
         {0xFB2E},
         "-1,234",
         "",
         ValueStyle::Number},
        {"int64 beyond a double",
         reg(RegisterKind::Holding, t(DataTypeKind::Int64)),
         {0x0020, 0, 0, 1},
         "9,007,199,254,740,993",
         "",
         ValueStyle::Number},
        {"uint64 maximum",
         reg(RegisterKind::Holding, t(DataTypeKind::Uint64)),
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
         "18,446,744,073,709,551,615",
         "",
         ValueStyle::Number},
        {"×0.1",
         scaled(t(DataTypeKind::Uint16), ScaleKind::Mul, 0.1),
         {12345},
         "1,234.5",
         "",
         ValueStyle::Number},
        {"÷1000",
         scaled(t(DataTypeKind::Int16), ScaleKind::Div, 1000),
         {0xFFFB},
         "-0.005",
         "",
         ValueStyle::Number},
        {"×0.001 zero",
         scaled(t(DataTypeKind::Int16), ScaleKind::Mul, 0.001),
         {0},
         "0.000",
         "",
         ValueStyle::Number},
        {"×0.25",
         scaled(t(DataTypeKind::Uint16), ScaleKind::Mul, 0.25),
         {10},
         "2.50",
         "",
         ValueStyle::Number},
        {"×0.5", scaled(t(DataTypeKind::Uint16), ScaleKind::Mul, 0.5), {5}, "2.5", "", ValueStyle::Number},
        {"×1.5", scaled(t(DataTypeKind::Uint16), ScaleKind::Mul, 1.5), {3}, "4.5", "", ValueStyle::Number},
        {"×2", scaled(t(DataTypeKind::Uint16), ScaleKind::Mul, 2), {600}, "1,200", "", ValueStyle::Number},
        {"float32", reg(RegisterKind::Holding, t(DataTypeKind::Float32)), words_of(1234.56f), "1,234.56", "",
         ValueStyle::Number},
        {"float32 ÷100", scaled(t(DataTypeKind::Float32), ScaleKind::Div, 100), words_of(12345.0f), "123.45",
         "", ValueStyle::Number},
        {"float32 NaN",
         reg(RegisterKind::Holding, t(DataTypeKind::Float32)),
         {0x7FC0, 0},
         "NaN",
         "",
         ValueStyle::Number},
        {"bits, 3 names", with_bits(3), {5}, "0000 0101", "", ValueStyle::BitPattern},
        {"bits, 9 names", with_bits(9), {5}, "0000 0000 0000 0101", "", ValueStyle::BitPattern},
        {"bits, large value", with_bits(0), {300}, "0000 0001 0010 1100", "", ValueStyle::BitPattern},
        {"enum label", with_enum(), {1}, "run", " 1", ValueStyle::Word},
        {"enum without label", with_enum(), {7}, "unknown", " 7", ValueStyle::Word},
        {"time of day",
         reg(RegisterKind::Holding, t(DataTypeKind::TimeOfDay)),
         {605},
         "10:05",
         "",
         ValueStyle::Number},
        {"ascii",
         reg(RegisterKind::Holding, DataType::ascii(4)),
         {0x4142, 0x4300},
         "ABC",
         "",
         ValueStyle::FreeText},
        {"bcd16",
         reg(RegisterKind::Holding, t(DataTypeKind::Bcd16)),
         {0x1234},
         "1,234",
         "",
         ValueStyle::Number},
        {"bcd16 not bcd",
         reg(RegisterKind::Holding, t(DataTypeKind::Bcd16)),
         {0x00FA},
         "0x00FA",
         "",
         ValueStyle::FreeText},
    };
    for (const ValueCase& c : cases) {
        const core::DecodedValue decoded = core::decode_register_value(c.reg, c.words);
        // Both strings start with a mark of their own, so the checks below catch a formatter that
        // clears either one or writes to the wrong one.
        std::string text = "[";
        std::string suffix = "(";
        EXPECT_EQ(format_register_value(c.reg, decoded, text, suffix), c.style) << c.what;
        EXPECT_EQ(text, "[" + c.text) << c.what;
        EXPECT_EQ(suffix, "(" + c.suffix) << c.what;
    }
}

// An unscaled float shows the shortest text that reads back as the same float32 (not widened) or
// float64: in the grid with grouping, in files plain.
TEST(RegisterText, UnscaledFloatsShowTheShortestTextThatReadsBack) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const auto words32 = [](float f) {
        const auto b = std::bit_cast<std::uint32_t>(f);
        return std::vector<std::uint16_t>{static_cast<std::uint16_t>(b >> 16), static_cast<std::uint16_t>(b)};
    };
    // The same split for a double: four words, highest first.
    const auto words64 = [](double d) {
        const auto b = std::bit_cast<std::uint64_t>(d);
        return std::vector<std::uint16_t>{static_cast<std::uint16_t>(b >> 48), static_cast<std::uint16_t>(b >> 32),
                                          static_cast<std::uint16_t>(b >> 16), static_cast<std::uint16_t>(b)};
    };
    struct Case {
        double v;
        const char* grouped;
        const char* plain;
    };
    // The rows hold for both widths, since each value's shortest text is the same as a float32 and
    // as a float64. Negative zero keeps its sign here because dropping it would not read back as
    // the same value. Small numbers switch to exponent form, as 1e-7 does.
    const Case cases[] = {
        {0.025, "0.025", "0.025"},
        {1.23, "1.23", "1.23"},
        {1e-7, "1e-7", "1e-7"},
        {123456.7, "123,456.7", "123456.7"},
        {-1234567.5, "-1,234,567.5", "-1234567.5"},
        {-0.0, "-0", "-0"},
        {std::nan(""), "NaN", "NaN"},
        {inf, "inf", "inf"},
        {-inf, "-inf", "-inf"},
    };
    for (const bool single : {true, false}) {
        const Register r = reg(RegisterKind::Holding, t(single ? DataTypeKind::Float32 : DataTypeKind::Float64));
        for (const Case& c : cases) {
            // The cast rounds to the nearest float32 before the bits are taken; formatting must
            // then work from the float32 and not from its widened double.
            const auto words = single ? words32(static_cast<float>(c.v)) : words64(c.v);
            const core::DecodedValue decoded = core::decode_register_value(r, words);
            std::string grid, plain, suffix;
            EXPECT_EQ(format_register_value(r, decoded, grid, suffix), ValueStyle::Number);
            // The last argument turns grouping off, which is the form meant for files. The suffix
            // string is shared by both calls and must still be empty afterwards.
            format_register_value(r, decoded, plain, suffix, false);
            EXPECT_EQ(grid, c.grouped) << single << " " << c.plain;
            EXPECT_EQ(plain, c.plain) << single << " " << c.plain;
            EXPECT_EQ(suffix, "");
        }
    }
    // The float32 nearest 0.1 is not widened into 0.10000000149011612.
    const Register f32 = reg(RegisterKind::Holding, t(DataTypeKind::Float32));
    std::string text, suffix;
    format_register_value(f32, core::decode_register_value(f32, words32(0.1f)), text, suffix);
    EXPECT_EQ(text, "0.1");
    // A scale or an offset keeps the register's display decimals.
    Register scaled = f32;
    // An offset alone is enough to leave the shortest form: 1.23 + 0.5 = 1.73, which one decimal
    // shows as 1.7.
    scaled.offset = 0.5;
    // The text still holds "0.1" from the check above, and the formatter would append to it.
    text.clear();
    format_register_value(scaled, core::decode_register_value(scaled, words32(1.23f)), text, suffix);
    EXPECT_EQ(text, "1.7");
}

// Folds success and failure into one string, so a single comparison also shows the message when a
// write is refused unexpectedly.
std::string write_error(const Register& r, std::uint8_t unit, std::string_view text) {
    auto w = parse_write_value(r, unit, text);
    return w ? std::string("ok") : w.error();
}

TEST(RegisterText, WriteValueNumbers) {
    const Register plain = reg(RegisterKind::Holding, t(DataTypeKind::Int32));
    // Commas are accepted only as proper thousands groups in the whole part: one to three digits,
    // then exactly three in each group. So "1,5" is refused and not read as a decimal comma. An
    // exponent may follow, and "1,000e1" is 10000. A number too small for a double becomes 0, but
    // one too large is refused, as are inf and NaN. Hex is not read here, unlike in
    // parse_u16_number.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"1,250", 1250},
        {"-1,250", -1250},
        {"1,234,567", 1234567},
        {" 42 ", 42},
        {"+5", 5},
        {"5.", 5},
        {"1e3", 1000},
        {"1,000e1", 10000},
        {"1e-400", 0},
        {"1,2,3", std::nullopt},
        {"1,5", std::nullopt},
        {"12,34", std::nullopt},
        {"1,2345", std::nullopt},
        {",5", std::nullopt},
        {"1,", std::nullopt},
        {"1.5,0", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"NaN", std::nullopt},
        {"1e400", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"0x10", std::nullopt},
        {"+-5", std::nullopt},
        {"5 5", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        auto w = parse_write_value(plain, 1, text);
        if (value) {
            // An assertion and not an expectation, because the next line reads the value, which
            // exists only on success.
            ASSERT_TRUE(w.ok()) << text << ": " << w.error();
            EXPECT_EQ(w->value, *value) << text;
        } else {
            ASSERT_FALSE(w.ok()) << text;
            EXPECT_EQ(w.error(), "Not a number") << text;
        }
    }
    // Fractions are tried on a float register, where they are kept as typed.
    Register f64 = reg(RegisterKind::Holding, t(DataTypeKind::Float64));
    EXPECT_EQ(parse_write_value(f64, 1, "1,234,567.5")->value, 1234567.5);
    EXPECT_EQ(parse_write_value(f64, 1, ".5")->value, 0.5);
}

TEST(RegisterText, WriteValueChecksInOrder) {
    Register celsius = reg(RegisterKind::Holding, t(DataTypeKind::Int16));
    celsius.unit = "\u00B0C";
    celsius.min = 0;
    celsius.max = 12.5;
    // The limits have a small tolerance, so rounding noise does not refuse a value at the limit:
    // -0.0000000001 passes a minimum of 0, while -0.001 does not.
    EXPECT_EQ(write_error(celsius, 1, "-0.0000000001"), "ok");
    // The message repeats the limit with the register's unit after a blank; the register below
    // without a unit ends at the number.
    EXPECT_EQ(write_error(celsius, 1, "-0.001"), "Below the map minimum 0 \u00B0C");
    EXPECT_EQ(write_error(celsius, 1, "12.5000000001"), "ok");
    EXPECT_EQ(write_error(celsius, 1, "13"), "Above the map maximum 12.5 \u00B0C");
    celsius.min = -40;
    EXPECT_EQ(write_error(celsius, 1, "-50"), "Below the map minimum -40 \u00B0C");

    Register bare = reg(RegisterKind::Holding, t(DataTypeKind::Uint16));
    bare.max = 100;
    EXPECT_EQ(write_error(bare, 1, "101"), "Above the map maximum 100");

    Register setpoint = reg(RegisterKind::Holding, t(DataTypeKind::Uint16));
    setpoint.name = "temp_setpoint";
    setpoint.writable = false;
    setpoint.min = 5;
    EXPECT_EQ(write_error(setpoint, 250, "1"), "Below the map minimum 5");  // the limits come first
    // With the limit met, the write flag is reported before the unit, although unit 250 is out of
    // range as well. The name's first letter is put in upper case.
    EXPECT_EQ(write_error(setpoint, 250, "6"), "Temp_setpoint is not writable");

    // The builder marked this register writable, but discrete inputs and input registers are
    // read-only in Modbus, so the kind overrides the flag.
    Register door = reg(RegisterKind::Discrete, t(DataTypeKind::Bool));
    door.name = "door";
    EXPECT_EQ(write_error(door, 1, "1"), "Door is not writable");
    Register input = reg(RegisterKind::Input, t(DataTypeKind::Uint16));
    // Upper case must work on the whole UTF-8 character: é takes two bytes and becomes É.
    input.name = "\u00E9mission";
    EXPECT_EQ(write_error(input, 1, "1"), "\u00C9mission is not writable");

    // Both ends of the unit range are allowed, 0 being the broadcast address; 248 is the first one
    // refused.
    EXPECT_EQ(write_error(bare, 0, "1"), "ok");
    EXPECT_EQ(write_error(bare, 247, "1"), "ok");
    EXPECT_EQ(write_error(bare, 248, "1"), "Unit 248 is outside 0 to 247");
    EXPECT_EQ(write_error(bare, 250, "1"), "Unit 250 is outside 0 to 247");

    Register tenths = scaled(t(DataTypeKind::Uint16), core::ScaleKind::Mul, 0.1);
    tenths.writable = true;
    // The range check is on the raw value after the scale is undone: 6553.6 / 0.1 = 65536 is one
    // too many for uint16, and 6553.5 gives 65535, which just fits.
    EXPECT_EQ(write_error(tenths, 1, "6553.6"), "Raw value 65536 outside 0 to 65535 for uint16");
    EXPECT_EQ(write_error(tenths, 1, "6553.5"), "ok");
    Register huge = scaled(t(DataTypeKind::Float64), core::ScaleKind::Div, 1e300);
    huge.writable = true;
    // Undoing ÷1e300 multiplies, and 1e300 × 1e300 exceeds a double. The typed number is finite,
    // so the raw value needs its own check.
    EXPECT_EQ(write_error(huge, 1, "1e300"), "Value is not a finite number");
    EXPECT_EQ(write_error(reg(RegisterKind::Holding, DataType::ascii(8)), 1, "1"),
              "Ascii:8 is not written as a number");
    // A request the engine would refuse is refused here, before it is offered for writing.
    EXPECT_EQ(write_error(reg(RegisterKind::Holding, t(DataTypeKind::Int32), 65535), 1, "1"),
              "Address 65535 + quantity 2 runs past 65535");
    // Two words from 65534 end exactly at 65535, the last address.
    EXPECT_EQ(write_error(reg(RegisterKind::Holding, t(DataTypeKind::Int32), 65534), 1, "1"), "ok");
}

TEST(RegisterText, PreparedWrites) {
    const Register one_word = reg(RegisterKind::Holding, t(DataTypeKind::Int16), 0x0010);
    auto w = parse_write_value(one_word, 3, "-2");
    ASSERT_TRUE(w.ok());
    // A single holding word goes out with function 6, write single register.
    EXPECT_EQ(w->function_code, 6);
    EXPECT_EQ(w->words, std::vector<std::uint16_t>{0xFFFE});
    // A signed value is sign-extended to 64 bits: the word 0xFFFE is -2, so the upper 48 bits are
    // ones.
    EXPECT_EQ(w->value_back, 0xFFFFFFFFFFFFFFFEu);
    EXPECT_EQ(w->pdu, core::encode_request_pdu(core::WriteSingleRegister{0x0010, 0xFFFE}));
    // The literal bytes check the encoder as well: function code, address high and low, then value
    // high and low. The comparison above would still pass if both sides shared a mistake.
    EXPECT_EQ(w->pdu, (std::vector<std::uint8_t>{6, 0x00, 0x10, 0xFF, 0xFE}));

    auto f = parse_write_value(reg(RegisterKind::Holding, t(DataTypeKind::Float32), 7), 1, "1.5");
    ASSERT_TRUE(f.ok());
    // A value of more than one word needs function 16, which writes its words in one request, so
    // no other request can come between the halves.
    EXPECT_EQ(f->function_code, 16);
    EXPECT_EQ(f->words, (std::vector<std::uint16_t>{0x3FC0, 0x0000}));
    // For floats this is the bit pattern, not the number: 1.5f is 0x3FC00000 with the upper half
    // zero.
    EXPECT_EQ(f->value_back, 0x3FC00000u);
    EXPECT_EQ(f->pdu, core::encode_request_pdu(core::WriteMultipleRegisters{7, {0x3FC0, 0x0000}}));

    auto d = parse_write_value(reg(RegisterKind::Holding, t(DataTypeKind::Float64)), 1, "0.1");
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d->value_back, std::bit_cast<std::uint64_t>(0.1));

    auto u = parse_write_value(reg(RegisterKind::Holding, t(DataTypeKind::Uint32)), 1, "70000");
    // An unsigned value fills the upper bits with zeros. It also needs more than 16 bits, so a
    // lost high word would show.
    EXPECT_EQ(u->value_back, 70000u);

    auto coil = parse_write_value(reg(RegisterKind::Coil, t(DataTypeKind::Bool), 4), 9, "1");
    ASSERT_TRUE(coil.ok());
    // Coils have a function code of their own, 5, and the typed 1 or 0 becomes on or off in the
    // request.
    EXPECT_EQ(coil->function_code, 5);
    EXPECT_EQ(coil->pdu, core::encode_request_pdu(core::WriteSingleCoil{4, true}));
    auto off = parse_write_value(reg(RegisterKind::Coil, t(DataTypeKind::Bool), 4), 9, "0");
    EXPECT_EQ(off->pdu, core::encode_request_pdu(core::WriteSingleCoil{4, false}));
}

TEST(RegisterText, Thousands) {
    // Covers both sides of the first comma, at 999 and 1000, and the largest 64-bit value.
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(format_thousands(n), text);
}

TEST(RegisterText, F64Texts) {
    // Whole numbers have no decimals and no grouping; others have two below 10 and one from 10 on.
    // That choice comes before rounding, so 9.999 keeps its two and becomes "10.00". The minus is
    // the character U+2212, not a hyphen, and it is dropped when the rounded text is zero, as for
    // -0.001.
    const std::vector<std::pair<double, std::string>> cases = {
        {5, "5"},
        {-0.25, "\u22120.25"},
        {12.34, "12.3"},
        {-120.5, "\u2212120.5"},
        {0, "0"},
        {-0.0, "0"},
        {-0.001, "0.00"},
        {9.999, "10.00"},
        {1e6, "1000000"},
        {-3, "\u22123"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto& [v, text] : cases) {
        std::string out = "=";
        push_f64_text(out, v);
        EXPECT_EQ(out, "=" + text) << v;
    }
}

engine::WriteOutcomeEntry outcome(std::uint64_t id, engine::WriteOutcome o) {
    engine::WriteOutcomeEntry e;
    e.request_id = id;
    e.outcome = std::move(o);
    return e;
}

TEST(RegisterText, WriteOutcomes) {
    namespace wo = engine::write_outcome;
    // Id 2 appears twice with different outcomes, to fix which entry counts when an id is
    // repeated.
    const std::deque<engine::WriteOutcomeEntry> outcomes = {
        outcome(1, wo::Pending{}),
        outcome(2, wo::NotWritten{"timeout"}),
        outcome(3, wo::Written{std::vector<std::uint16_t>{7, 8}, 1}),
        outcome(4, wo::Written{std::nullopt, 1000}),
        outcome(5, wo::Written{std::nullopt, 1001}),
        outcome(6, wo::Written{std::nullopt, 0}),
        outcome(2, wo::Written{std::nullopt, 5}),
    };
    EXPECT_EQ(find_write_outcome(std::nullopt, outcomes), WriteLookup(write_lookup::NoRequest{}));
    // An id with no entry counts as pending, the same as one listed as pending, since its result
    // may still come.
    EXPECT_EQ(find_write_outcome(99, outcomes), WriteLookup(write_lookup::Pending{}));
    EXPECT_EQ(find_write_outcome(1, outcomes), WriteLookup(write_lookup::Pending{}));
    // The first entry in the queue wins, so the later success under the same id does not replace
    // the failure.
    EXPECT_EQ(find_write_outcome(2, outcomes), WriteLookup(write_lookup::Failed{"timeout"}));
    EXPECT_EQ(find_write_outcome(3, outcomes),
              WriteLookup(write_lookup::Written{std::vector<std::uint16_t>{7, 8}, 1}));
    // The entry's count is divided by 1000 and rounded up: 1000 gives 1, 1001 gives 2, and 1 in
    // the check above gives 1. Only an exact 0 stays 0.
    EXPECT_EQ(find_write_outcome(4, outcomes), WriteLookup(write_lookup::Written{std::nullopt, 1}));
    EXPECT_EQ(find_write_outcome(5, outcomes), WriteLookup(write_lookup::Written{std::nullopt, 2}));
    EXPECT_EQ(find_write_outcome(6, outcomes), WriteLookup(write_lookup::Written{std::nullopt, 0}));
}

// Rows cover ten addresses from the first one. Without an exception code the range counts as
// answered.
engine::RangeProbeRow probe(RegisterKind kind, std::uint16_t first, std::optional<std::uint8_t> exception) {
    engine::RangeProbeRow r;
    r.kind = kind;
    r.first = first;
    // The sum is computed as an int, so the cast back to 16 bits is explicit; the first address
    // must be at most 65526 for the range not to wrap.
    r.last = static_cast<std::uint16_t>(first + 9);
    if (exception) {
        r.result = engine::ScanException{*exception};
    } else {
        r.result = engine::RangeAnswered{};
    }
    return r;
}

TEST(RegisterText, ProbeRowsOfKind) {
    // Each kind stands for one situation: holding registers partly answered, coils refused once,
    // input registers refused with two different codes, and discrete inputs not probed.
    const std::vector<engine::RangeProbeRow> results = {
        probe(RegisterKind::Holding, 0, std::nullopt),
        probe(RegisterKind::Coil, 0, 2),
        probe(RegisterKind::Holding, 20, std::nullopt),
        probe(RegisterKind::Holding, 40, 2),
        probe(RegisterKind::Input, 0, 2),
        probe(RegisterKind::Input, 10, 3),
    };
    const auto holding = probe_rows_of_kind(results, RegisterKind::Holding);
    ASSERT_EQ(holding.rows.size(), 2u);
    // The rows are pointers into the list passed in, not copies, so that list must outlive the
    // result and not be resized meanwhile.
    EXPECT_EQ(holding.rows[0], &results[0]);
    EXPECT_EQ(holding.rows[1], &results[2]);
    // The refused range at 40 is left out, and its code is not reported because other holding
    // ranges answered.
    EXPECT_FALSE(holding.failure_code.has_value());
    const auto coil = probe_rows_of_kind(results, RegisterKind::Coil);
    EXPECT_TRUE(coil.rows.empty());
    EXPECT_EQ(coil.failure_code, 2);
    // With two refusals, 2 and then 3, the first code in list order is kept.
    EXPECT_EQ(probe_rows_of_kind(results, RegisterKind::Input).failure_code, 2);
    const auto discrete = probe_rows_of_kind(results, RegisterKind::Discrete);
    EXPECT_TRUE(discrete.rows.empty());
    // No rows and no code together mean the kind was not probed, which a caller can tell from a
    // refusal.
    EXPECT_FALSE(discrete.failure_code.has_value());
}

engine::ConnectionProfile serial(std::string path, core::LineSettings line) {
    engine::ConnectionProfile p;
    p.transport = engine::RtuTransport{std::move(path), line, false};
    return p;
}

// A tunnel fills in an SSH profile, the one difference between a connection that mbpoll can open
// directly and one it cannot.
engine::ConnectionProfile tcp(std::string host, std::uint16_t port, bool tunnel = false) {
    engine::ConnectionProfile p;
    engine::TcpTransport t{std::move(host), port, std::nullopt};
    if (tunnel) t.ssh = engine::SshProfile{"bastion", 22, "me", engine::SshAuthPassword{}};
    p.transport = t;
    return p;
}

TEST(RegisterText, MbpollCommands) {
    using core::Parity;
    const core::ReadBlock holding{0, 12, RegisterKind::Holding};
    // The number after -t selects the table: 0 coils, 1 discrete inputs, 3 input registers, 4
    // holding registers, the last two in hex. With -0 the start after -r is the protocol address,
    // so block 5 is passed as 5 and not 6. Data bits are written only when they are not 8, and 6
    // gives no command. The device or host comes last and is quoted if it has characters special
    // to a shell. A quote inside closes the string, is escaped and reopens it; an empty host
    // becomes '' so that the argument is not lost.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {build_mbpoll_command(serial("/dev/ttyUSB0", {19200, 8, Parity::Even, 1}), 10, holding),
         "mbpoll -m rtu -b 19200 -P even -s 1 -a 10 -t 4:hex -0 -r 0 -c 12 -1 /dev/ttyUSB0"},
        {build_mbpoll_command(serial("/dev/ttyS1", {9600, 8, Parity::None, 2}), 1,
                              {5, 8, RegisterKind::Coil}),
         "mbpoll -m rtu -b 9600 -P none -s 2 -a 1 -t 0 -0 -r 5 -c 8 -1 /dev/ttyS1"},
        {build_mbpoll_command(serial("/dev/ttyS1", {9600, 7, Parity::Odd, 1}), 1,
                              {5, 8, RegisterKind::Discrete}),
         "mbpoll -m rtu -b 9600 -d 7 -P odd -s 1 -a 1 -t 1 -0 -r 5 -c 8 -1 /dev/ttyS1"},
        {build_mbpoll_command(serial("/dev/ttyS1", {9600, 6, Parity::Odd, 1}), 1, holding), std::nullopt},
        {build_mbpoll_command(tcp("127.0.0.1", 5020), 1, {100, 4, RegisterKind::Input}),
         "mbpoll -m tcp -p 5020 -a 1 -t 3:hex -0 -r 100 -c 4 -1 127.0.0.1"},
        {build_mbpoll_command(tcp("::1", 502), 0, holding),
         "mbpoll -m tcp -p 502 -a 0 -t 4:hex -0 -r 0 -c 12 -1 ::1"},
        {build_mbpoll_command(tcp("10.0.0.5", 502, true), 1, holding), std::nullopt},
        {build_mbpoll_command(serial("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0",
                                     {19200, 8, Parity::Even, 1}),
                              2, holding),
         "mbpoll -m rtu -b 19200 -P even -s 1 -a 2 -t 4:hex -0 -r 0 -c 12 -1 "
         "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"},
        // Imported texts never reach the shell as commands.
        {build_mbpoll_command(tcp("plc;rm -rf ~", 502), 1, holding),
         "mbpoll -m tcp -p 502 -a 1 -t 4:hex -0 -r 0 -c 12 -1 'plc;rm -rf ~'"},
        {build_mbpoll_command(tcp("$(reboot)", 502), 1, holding),
         "mbpoll -m tcp -p 502 -a 1 -t 4:hex -0 -r 0 -c 12 -1 '$(reboot)'"},
        {build_mbpoll_command(serial("/dev/tty'x", {9600, 8, Parity::None, 1}), 1, holding),
         "mbpoll -m rtu -b 9600 -P none -s 1 -a 1 -t 4:hex -0 -r 0 -c 12 -1 '/dev/tty'\\''x'"},
        {build_mbpoll_command(tcp("", 502), 1, holding),
         "mbpoll -m tcp -p 502 -a 1 -t 4:hex -0 -r 0 -c 12 -1 ''"},
    };
    for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);

    engine::ConnectionProfile rot;
    rot.transport = engine::RtuOverTcpTransport{"gw", 4001, {}, std::nullopt};
    // The RTU frames here travel over TCP, which neither the rtu nor the tcp mode used above
    // expresses, so there is no command to offer.
    EXPECT_EQ(build_mbpoll_command(rot, 1, holding), std::nullopt);
    engine::ConnectionProfile sim;
    sim.transport = engine::SimulatorTransport{};
    // A simulator has no port or host that a separate program could be pointed at.
    EXPECT_EQ(build_mbpoll_command(sim, 1, holding), std::nullopt);
}

}  // namespace
}  // namespace korvel::app
