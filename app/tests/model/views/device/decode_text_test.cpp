/*
 * Checks the texts the register inspector shows: decoded values, byte-order tables, validity
 * warnings, write previews, write progress and past writes. Most tests build a register
 * description, decode raw 16-bit words or parse typed text with it, then compare the resulting
 * strings, flags and tones with fixed expectations. The helpers at the top create registers and
 * flatten styled pieces into a single string. Tests share no mutable state, so they can run in any
 * order. Multi-word values are listed high word first unless a register sets another order, and
 * non-ASCII symbols are written as UTF-8 byte escapes.
 */
#include "model/views/device/decode_text.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "korvel/engine/shared.hpp"
#include "support/float_words.hpp"

namespace korvel::app {
namespace {

using core::DataType;
using core::DataTypeKind;
using core::Register;
using core::RegisterKind;
using core::WordOrder;
using testing::float32_words;

// Sets only the fields named here; scale, offset, unit, labels and the rest keep the defaults of
// Register, so a test that needs them changes its own copy afterwards.
Register reg(DataType type, RegisterKind kind = RegisterKind::Holding, std::uint16_t address = 0) {
    Register r;
    r.name = "Value";
    r.kind = kind;
    r.type = type;
    r.address = address;
    r.writable = true;
    return r;
}
// Shortcut for types that a kind alone describes. Text also needs a length, so those cases pass
// DataType::ascii(n) to the overload above.
Register reg(DataTypeKind k) {
    return reg(DataType::of(k));
}

// Brackets make the piece boundaries part of the comparison: "[raw ][5]" and "[raw 5]" differ
// although they read the same on screen. Tones are not included, so tests that care about them
// check the pieces directly.
std::string texts(const std::vector<TextPiece>& pieces) {
    std::string s;
    for (const auto& p : pieces) s += "[" + p.text + "]";
    return s;
}

TEST(FormatDecodedValue, GivesTheEditableNumberOfEveryType) {
    struct Case {
        const char* name;
        Register r;
        std::vector<std::uint16_t> words;
        std::string want;
    };
    // 500 x 0.1 = 50, and adding the offset of -40 gives 10. The expected "10.0" keeps one decimal
    // because the factor resolves tenths.
    Register tenths = reg(DataTypeKind::Uint16);
    tenths.scale.factor = 0.1;
    tenths.offset = -40;
    Register thousandth = reg(DataTypeKind::Int32);
    // With ScaleKind::Div the second member is the divisor itself, so raw 1234 becomes 1234 / 1000
    // = 1.234.
    thousandth.scale = core::Scale{core::ScaleKind::Div, 1000};
    Register tens = reg(DataTypeKind::Uint16);
    tens.scale.factor = 10;
    Register hundredth_float = reg(DataTypeKind::Float32);
    hundredth_float.scale.factor = 0.01;
    Register bcd = reg(DataTypeKind::Bcd16);
    // The words of each case are raw register contents. 0xFFFE as int16 is 65534 - 65536 = -2; {1,
    // 0} as uint32 is 1 x 65536 + 0; 0x1234 as BCD is read digit by digit as 1234, not as 4660;
    // 0x4142 holds 'A' in its high byte and 'B' in its low byte. A whole float still shows a
    // decimal, "3.0", while a whole integer does not.
    const std::vector<Case> cases = {
        {"bool on", reg(DataTypeKind::Bool), {1}, "1"},
        {"bool off", reg(DataTypeKind::Bool), {0}, "0"},
        {"int16 negative", reg(DataTypeKind::Int16), {0xFFFE}, "-2"},
        {"uint16", reg(DataTypeKind::Uint16), {65535}, "65535"},
        {"uint16 x0.1 -40", tenths, {500}, "10.0"},
        {"uint16 x10", tens, {7}, "70"},
        {"int32 div 1000", thousandth, {0, 1234}, "1.234"},
        {"uint32", reg(DataTypeKind::Uint32), {1, 0}, "65536"},
        {"float32", reg(DataTypeKind::Float32), float32_words(3.14f), "3.14"},
        {"float32 whole", reg(DataTypeKind::Float32), float32_words(3.0f), "3.0"},
        {"float32 x0.01", hundredth_float, float32_words(1234.0f), "12.34"},
        {"int64", reg(DataTypeKind::Int64), {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, "-1"},
        {"uint64", reg(DataTypeKind::Uint64), {0, 0, 0, 5}, "5"},
        {"bits", reg(DataTypeKind::Bits), {0x0003}, "3"},
        {"enum", reg(DataTypeKind::Enum), {3}, "3"},
        {"time of day", reg(DataTypeKind::TimeOfDay), {90}, "90"},
        {"bcd16", bcd, {0x1234}, "1234"},
        {"ascii", reg(DataType::ascii(2)), {0x4142}, "AB"},
    };
    for (const auto& c : cases) {
        // Formatting needs both the register, for its type and scale, and the value decoded from
        // the words, so decoding comes first.
        const auto d = core::decode_register_value(c.r, c.words);
        EXPECT_EQ(format_decoded_value(c.r, d), c.want) << c.name;
    }
}

TEST(DecodeReadingSlot, DecodesTheFilledSlotAndNothingElse) {
    const Register r = reg(DataTypeKind::Int16);
    engine::UnitStatus unit;
    // Two slots exist, so index 1 tests a slot without a reading and index 7 tests an index past
    // the end.
    unit.values.resize(2);
    unit.values[0].present = true;
    unit.values[0].count = 1;
    unit.values[0].words[0] = 0xFFFF;
    // The 5 is there to be ignored: a decoder that skipped the present flag would return "5"
    // instead of "0".
    unit.values[1].words[0] = 0x0005;  // not filled
    EXPECT_EQ(decode_reading_slot(unit, 0, r), "-1");
    EXPECT_EQ(decode_reading_slot(unit, 1, r), "0");
    // An index outside the vector must give the same "0" as an empty slot, not an out-of-bounds
    // read.
    EXPECT_EQ(decode_reading_slot(unit, 7, r), "0");
}

// The exponent form has two decimals and an exponent without plus sign or zero padding: 1.23e-5,
// where printf's %e style would give 1.23e-05. Infinity has no mantissa to show and becomes "inf".
TEST(DecodeNumbers, ExponentFormAndPlausibility) {
    EXPECT_EQ(format_exponent2(1e12), "1.00e12");
    EXPECT_EQ(format_exponent2(1.23e-5), "1.23e-5");
    EXPECT_EQ(format_exponent2(-4.5e9), "-4.50e9");
    EXPECT_EQ(format_exponent2(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_TRUE(implausible_number(1e12));
    EXPECT_TRUE(implausible_number(1e-5));
    EXPECT_TRUE(implausible_number(std::nan("")));
    // Zero needs its own exception: its magnitude is below 1e-5, which counts as implausible, yet
    // zero is an ordinary reading. The 1e7 case below keeps the upper limit above ten million.
    EXPECT_FALSE(implausible_number(0));
    EXPECT_FALSE(implausible_number(3.14));
    EXPECT_FALSE(implausible_number(1e7));
}

// The choice follows the width and meaning of the type. Single-word values open with the decode
// section, and numbers of two or four words open with the byte orders. Bits and text longer than
// one register get neither. Two characters fit in a register, so ascii(2) is decoded as one word
// while ascii(3) needs a second register and gives None.
TEST(FirstDecodeSection, IsChosenByType) {
    struct Case {
        DataType type;
        FirstSection want;
    };
    const std::vector<Case> cases = {
        {DataType::of(DataTypeKind::Bool), FirstSection::Decode},
        {DataType::of(DataTypeKind::Int16), FirstSection::Decode},
        {DataType::of(DataTypeKind::Uint16), FirstSection::Decode},
        {DataType::of(DataTypeKind::Enum), FirstSection::Decode},
        {DataType::of(DataTypeKind::TimeOfDay), FirstSection::Decode},
        {DataType::of(DataTypeKind::Bcd16), FirstSection::Decode},
        {DataType::ascii(2), FirstSection::Decode},
        {DataType::ascii(3), FirstSection::None},
        {DataType::of(DataTypeKind::Bits), FirstSection::None},
        {DataType::of(DataTypeKind::Int32), FirstSection::ByteOrder},
        {DataType::of(DataTypeKind::Uint32), FirstSection::ByteOrder},
        {DataType::of(DataTypeKind::Float32), FirstSection::ByteOrder},
        {DataType::of(DataTypeKind::Int64), FirstSection::ByteOrder},
        {DataType::of(DataTypeKind::Uint64), FirstSection::ByteOrder},
        {DataType::of(DataTypeKind::Float64), FirstSection::ByteOrder},
    };
    for (const auto& c : cases)
        EXPECT_EQ(first_decode_section(c.type), c.want) << core::fmt_data_type(c.type);
}

TEST(DecodeLine, ShowsTheWordItsReadingAndTheScale) {
    Register tenths = reg(DataTypeKind::Uint16);
    tenths.scale.factor = 0.1;
    tenths.offset = -40;
    // The literal is split because a hex escape takes in every hex digit that follows. Written as
    // one string, the C would become part of the escape after \xB0.
    tenths.unit =
        "\xC2\xB0"
        "C";
    Register labelled = reg(DataTypeKind::Enum);
    labelled.enum_labels = {{1, "Heating"}};
    Register divided = reg(DataTypeKind::Uint16);
    divided.scale = core::Scale{core::ScaleKind::Div, 100};
    // The raw value is whole, but a step of 0.5 needs one decimal: 3 x 0.5 must show as 1.5.
    Register halves = reg(DataTypeKind::Int16);
    halves.scale.factor = 0.5;
    struct Case {
        const char* name;
        Register r;
        std::uint16_t word;
        std::string want;
    };
    // The line runs from hex word to type to raw number, then shows the scale and result if there
    // is one. For example 500 is 0x01F4, and 500 x 0.1 - 40 gives 10.0. An enum puts its label
    // after "=", or "?" when no label matches. Bool, BCD and text have no scaling step and stop at
    // the reading; BCD 0x0042 reads 42 there, not 66.
    const std::vector<Case> cases = {
        {"int16", reg(DataTypeKind::Int16), 0xFFFE, "[0xFFFE][\xE2\x86\x92][int16][-2]"},
        {"uint16 scaled", tenths, 500,
         "[0x01F4][\xE2\x86\x92][uint16][500][\xE2\x86\x92][\xC3\x97"
         "0.1 + -40][=][10.0][\xC2\xB0"
         "C]"},
        {"divided", divided, 1234,
         "[0x04D2][\xE2\x86\x92][uint16][1234][\xE2\x86\x92][\xC3\xB7"
         "100][=][12.34]"},
        {"halves: the decimals that show the scale", halves, 3,
         "[0x0003][\xE2\x86\x92][int16][3][\xE2\x86\x92][\xC3\x97"
         "0.5][=][1.5]"},
        {"enum without label", reg(DataTypeKind::Enum), 3, "[0x0003][\xE2\x86\x92][uint16][3][=][?]"},
        {"enum with label", labelled, 1, "[0x0001][\xE2\x86\x92][uint16][1][=][Heating]"},
        {"bool", reg(DataTypeKind::Bool), 1, "[0x0001][\xE2\x86\x92][uint16][1]"},
        {"bcd", reg(DataTypeKind::Bcd16), 0x0042, "[0x0042][\xE2\x86\x92][uint16][42]"},
        {"ascii", reg(DataType::ascii(2)), 0x4142, "[0x4142][\xE2\x86\x92][uint16][AB]"},
    };
    for (const auto& c : cases) {
        // The decoder takes a list of words while decode_line takes the bare word, so both must be
        // built from the same value.
        const std::vector<std::uint16_t> w = {c.word};
        EXPECT_EQ(texts(decode_line(c.r, c.word, core::decode_register_value(c.r, w))), c.want) << c.name;
    }
    // The time of day shows its decoded text after "=".
    const Register t = reg(DataTypeKind::TimeOfDay);
    const std::vector<std::uint16_t> w = {90};
    const auto d = core::decode_register_value(t, w);
    const auto line = decode_line(t, 90, d);
    // The fatal check stops the test here if the line is shorter, since indexes 4 and 5 are read
    // next.
    ASSERT_EQ(line.size(), 6u);
    EXPECT_EQ(line[4].text, "=");
    // Comparing with d.text ties the line to whatever the decoder produced, so this test does not
    // fix the time format itself.
    EXPECT_EQ(line[5].text, d.text);
    EXPECT_EQ(line[5].tone, ui::Tone::Number);
}

// One word, three readings: 0xFFFE is -2 signed and 65534 unsigned. Swapping its bytes gives
// 0xFEFF, which is 254 x 256 + 255 = 65279.
TEST(DecodeTable, ReadsTheWordThreeWays) {
    const auto t = decode_table(0xFFFE);
    EXPECT_EQ(t[0], (LabelledText{"int16", "-2"}));
    EXPECT_EQ(t[1], (LabelledText{"uint16", "65534"}));
    EXPECT_EQ(t[2], (LabelledText{"byte-swapped (BA)", "0xFEFF = 65279"}));
}

// The four rows keep a fixed order: the bytes as sent, words swapped, bytes swapped within each
// word, and both swapped. map_order marks the row that matches the register's own word order.
TEST(ByteOrder, Float32ShowsTheBytesOfEachOrderAndTheUnsignedReadings) {
    const Register r = reg(DataTypeKind::Float32);
    const auto words = float32_words(3.14f);  // 4048 F5C3
    EXPECT_EQ(wire_bytes_text(words), "40 48 F5 C3");
    EXPECT_EQ(byte_order_header(r.type), (ByteOrderHeader{"bytes", "as uint32"}));
    const auto rows = byte_order_rows(r, words);
    EXPECT_EQ(rows[0].name, "ABCD");
    EXPECT_TRUE(rows[0].map_order);
    EXPECT_FALSE(rows[1].map_order);
    EXPECT_EQ(rows[0].second, "40 48 F5 C3");
    EXPECT_EQ(rows[1].second, "F5 C3 40 48");
    EXPECT_EQ(rows[2].second, "48 40 C3 F5");
    EXPECT_EQ(rows[3].second, "C3 F5 48 40");
    EXPECT_EQ(rows[0].value, "3.14");
    // A float's alternative column reads the same four bytes as an unsigned integer: 0x4048F5C3 is
    // 1078523331.
    EXPECT_EQ(rows[0].alternative, "1078523331");
    EXPECT_EQ(rows[1].alternative, std::to_string(0xF5C34048u));
    // With the words swapped, the bits 0xF5C34048 make a float of about -4.95e32, which is why
    // this row is expected in exponent form.
    EXPECT_EQ(rows[1].value, format_exponent2(std::bit_cast<float>(0xF5C34048u)));
    const auto note = byte_order_note(r);
    ASSERT_EQ(note.size(), 3u);
    EXPECT_EQ(note[1], (NoteSection{"ABCD", true}));
    // Without a label on the register the sentence ends in the generic "value"; the integer test
    // below shows the label taking its place.
    EXPECT_EQ(note[2].text, ", big endian, high word first. Only one row reads a plausible value.");
}

TEST(ByteOrder, IntegerRowsReadTheValueInEachOrderWithScaleAndUnit) {
    Register r = reg(DataTypeKind::Int32);
    // Word swap means the first word is the low one. {0x0001, 0x0000} therefore reads 1 in the
    // register's own order, and 65536 when the first word is taken as the high one.
    r.order = WordOrder::CDAB;
    r.scale.factor = 0.1;
    r.unit = "kWh";
    r.label = "Energy Total";
    const std::vector<std::uint16_t> words = {0x0001, 0x0000};
    // Integer types show their own unscaled reading in the second column and a float of the same
    // width as the alternative. Float types show bytes and an unsigned integer instead. Changing a
    // type's group changes both headings and row contents together.
    EXPECT_EQ(byte_order_header(r.type), (ByteOrderHeader{"int32", "as float32"}));
    const auto rows = byte_order_rows(r, words);
    EXPECT_TRUE(rows[1].map_order);
    // The second column stays raw, while the value column applies the scale, groups thousands and
    // adds the unit: 65536 x 0.1 becomes "6,553.6 kWh".
    EXPECT_EQ(rows[0].second, "65536");
    EXPECT_EQ(rows[0].value, "6,553.6 kWh");
    EXPECT_EQ(rows[1].second, "1");
    EXPECT_EQ(rows[1].value, "0.1 kWh");
    // The register's label "Energy Total" is put in lower case to fit inside the sentence.
    EXPECT_EQ(byte_order_note(r)[2].text,
              ", word swap, low word first. Only one row reads a plausible energy total.");
    EXPECT_EQ(byte_order_header(DataType::of(DataTypeKind::Float64)),
              (ByteOrderHeader{"bytes", "as uint64"}));
    EXPECT_EQ(byte_order_header(DataType::of(DataTypeKind::Uint64)),
              (ByteOrderHeader{"uint64", "as float64"}));
}

TEST(Bits, SideTextAndNamedBitStates) {
    EXPECT_EQ(bits_side_text(std::vector<std::uint16_t>{0x0003}), "0x0003");
    EXPECT_EQ(bits_side_text(std::vector<std::uint16_t>{0x0003, 0xA000}), "0x0003 0xA000");
    Register r = reg(DataTypeKind::Bits);
    // Names are listed from bit 0 upwards. 0x0003 sets bits 0 and 1, so the first two are active
    // and "defrost" is off. An active bit whose name holds an alarm word gets Alarm instead of On.
    r.bits = {"door open too long", "compressor", "defrost"};
    const auto rows = bit_name_rows(r, 0x0003);
    ASSERT_EQ(rows.size(), 3u);
    // Three names in two columns need two rows, rounding up. The grid fills downwards first: index
    // 1 lies under index 0, and index 2 starts the second column.
    EXPECT_EQ(bit_name_row_count(r), 2u);
    EXPECT_EQ(rows[0].state, BitState::Alarm);
    EXPECT_EQ(rows[1].state, BitState::On);
    EXPECT_EQ(rows[2].state, BitState::Off);
    EXPECT_EQ(rows[1].column, 0u);
    EXPECT_EQ(rows[1].row, 1u);
    EXPECT_EQ(rows[2].column, 1u);
    EXPECT_EQ(rows[2].row, 0u);
    // Only a bits register lists its names, and the alarm words are matched case-sensitively.
    Register plain = reg(DataTypeKind::Uint16);
    plain.bits = {"a"};
    EXPECT_TRUE(bit_name_rows(plain, 1).empty());
    // Bit 0 is set and the name begins with a capital, so the state stays On.
    r.bits = {"Fail"};
    EXPECT_EQ(bit_name_rows(r, 1)[0].state, BitState::On);
}

TEST(Validity, SentinelAndStatusBitLines) {
    Register none = reg(DataTypeKind::Int16);
    EXPECT_FALSE(has_validity_section(none));

    Register s = reg(DataTypeKind::Int16);
    s.sentinel = {32767, -1};
    s.note = "probe disconnected";
    // The second argument is the reason the current value is invalid, or nullopt when it is valid.
    // A reason turns the hint to "now" and starts the warning, followed by the register's note.
    const auto now = validity_lines(s, std::string_view("sentinel 32767"));
    EXPECT_EQ(now.sentinel, "32767, -1 means no reading");
    EXPECT_EQ(now.sentinel_hint, "now");
    EXPECT_EQ(
        now.warning,
        "sentinel 32767 \xC2\xB7 probe disconnected. The grid marks the value instead of showing a plausible "
        "number.");
    // For a valid value the sentinel line has no hint at all, unlike the status-bit line below,
    // which then says "clear".
    EXPECT_FALSE(validity_lines(s, std::nullopt).sentinel_hint.has_value());

    Register b = reg(DataTypeKind::Uint16);
    b.invalid_when = core::BitRef{10, 3};
    // The note is joined to a sentinel warning only; the warning expected for the set status bit
    // must not contain this text.
    b.note = "ignored for a status bit";
    EXPECT_TRUE(has_validity_section(b));
    const auto clear = validity_lines(b, std::nullopt);
    EXPECT_EQ(clear.invalid_when, "register 10 bit 3 set");
    EXPECT_EQ(clear.invalid_when_hint, "clear");
    EXPECT_FALSE(clear.warning.has_value());
    const auto set = validity_lines(b, std::string_view("status bit 3 of register 10 is set"));
    EXPECT_EQ(set.invalid_when_hint, "now");
    EXPECT_EQ(set.warning,
              "status bit 3 of register 10 is set. The grid marks the value instead of showing a "
              "plausible number.");
}

TEST(WriteEditorTexts, HeadingRawLineAndRange) {
    const Register i16 = reg(DataTypeKind::Int16);
    // The parse result carries the words to be written, and both the heading and the raw line are
    // built from it.
    const auto parsed = parse_write_value(i16, 1, "-1");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(write_heading_side(i16, &parsed.value()), "FC06 \xC2\xB7 single register");
    // A negative number is stored as two's complement, so -1 becomes 0xFFFF and the line adds the
    // unsigned form 65535. For a positive number such as 5 the hex word says enough and both
    // extras are left out.
    EXPECT_EQ(texts(raw_write_line(i16, parsed.value())),
              "[raw ][-1][ two's complement][ \xE2\x86\x92 ][0xFFFF][ (65535)]");
    const auto positive = parse_write_value(i16, 1, "5");
    EXPECT_EQ(texts(raw_write_line(i16, positive.value())), "[raw ][5][ \xE2\x86\x92 ][0x0005]");

    const Register f = reg(DataTypeKind::Float32);
    const auto pf = parse_write_value(f, 1, "10");
    ASSERT_TRUE(pf.ok());
    EXPECT_EQ(write_heading_side(f, &pf.value()), "FC16 \xC2\xB7 2 registers");
    // Without a parse the heading follows the type's width.
    EXPECT_EQ(write_heading_side(f, nullptr), "FC16 \xC2\xB7 2 registers");
    EXPECT_EQ(write_heading_side(reg(DataTypeKind::Float64), nullptr), "FC16 \xC2\xB7 4 registers");
    // Five characters at two per register round up to three registers, hence FC16. ascii(2) fits
    // in one and uses FC06 like any other single register.
    EXPECT_EQ(write_heading_side(reg(DataType::ascii(5)), nullptr), "FC16 \xC2\xB7 3 registers");
    EXPECT_EQ(write_heading_side(reg(DataType::ascii(2)), nullptr), "FC06 \xC2\xB7 single register");
    EXPECT_EQ(write_heading_side(reg(DataTypeKind::Enum), nullptr), "FC06 \xC2\xB7 single register");
    const Register coil = reg(DataType::of(DataTypeKind::Bool), RegisterKind::Coil);
    const auto pc = parse_write_value(coil, 1, "1");
    ASSERT_TRUE(pc.ok());
    EXPECT_EQ(write_heading_side(coil, &pc.value()), "FC05 \xC2\xB7 single coil");

    Register ranged = reg(DataTypeKind::Int16);
    ranged.min = 0;
    ranged.max = 100;
    ranged.unit =
        "\xC2\xB0"
        "C";
    EXPECT_EQ(write_range_text(ranged),
              "range 0 \xE2\x80\xA6 100 \xC2\xB0"
              "C");
    // A range needs both limits: with only a minimum left, no text is given.
    ranged.max.reset();
    EXPECT_FALSE(write_range_text(ranged).has_value());

    EXPECT_EQ(read_with_function_text(RegisterKind::Coil), "FC01 Read coils, packed 8 per byte, LSB first");
    EXPECT_EQ(read_with_function_text(RegisterKind::Discrete),
              "FC02 Read discrete inputs, packed 8 per byte, LSB first");
}

// A typed number with more decimals than the register's step is written as the nearest step: the
// preview says so, and to what.
TEST(WriteEditorTexts, RoundingToTheStepIsSaid) {
    const auto scaled = [](DataTypeKind k, core::ScaleKind kind, double factor) {
        Register r = reg(k);
        r.scale = core::Scale{kind, factor};
        return r;
    };
    // The typed number is converted to raw units, rounded to a whole raw value and converted back.
    // With a divisor of 10, 5.57 becomes 55.7, then 56, shown as 5.6. With a factor of 0.5, 1.3
    // becomes 2.6, then 3, shown as 1.5. With a divisor of 3, 1.1 becomes 3.3, then 3, shown as
    // 1.0000, and the step is given as 1/3 because it has no finite decimal form. Numbers already
    // on a step, and floats, report nothing.
    const struct {
        const char* what;
        Register reg;
        const char* typed;
        std::optional<std::string> said;
    } cases[] = {
        {"tenths, one decimal too many", scaled(DataTypeKind::Uint16, core::ScaleKind::Div, 10), "5.57",
         "rounded to 5.6 (step 0.1)"},
        {"tenths, on the step", scaled(DataTypeKind::Uint16, core::ScaleKind::Div, 10), "5.5", std::nullopt},
        {"whole numbers", reg(DataTypeKind::Int16), "7.4", "rounded to 7 (step 1)"},
        {"whole numbers, negative", reg(DataTypeKind::Int32), "-7.6", "rounded to -8 (step 1)"},
        {"halves", scaled(DataTypeKind::Int32, core::ScaleKind::Mul, 0.5), "1.3",
         "rounded to 1.5 (step 0.5)"},
        {"thirds", scaled(DataTypeKind::Uint16, core::ScaleKind::Div, 3), "1.1",
         "rounded to 1.0000 (step 1/3)"},
        {"a float takes the number as typed", reg(DataTypeKind::Float32), "0.1", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_write_value(c.reg, 1, c.typed);
        ASSERT_TRUE(parsed.ok()) << c.what;
        EXPECT_EQ(write_rounding_text(c.reg, parsed.value()), c.said) << c.what;
        // The preview line carries it after the words.
        const std::string line = texts(raw_write_line(c.reg, parsed.value()));
        // Checks both directions: the notice must appear when rounding happened and must be absent
        // when it did not.
        EXPECT_EQ(line.find("rounded") != std::string::npos, c.said.has_value()) << c.what << ": " << line;
    }
    const Register tenths = scaled(DataTypeKind::Uint16, core::ScaleKind::Div, 10);
    const auto rounded = parse_write_value(tenths, 1, "5.57");
    ASSERT_TRUE(rounded.ok());
    const auto pieces = raw_write_line(tenths, rounded.value());
    EXPECT_EQ(texts(pieces), "[raw ][56][ \xE2\x86\x92 ][0x0038][ \xC2\xB7 rounded to 5.6 (step 0.1)]");
    // The rounding notice comes last in the line and carries the warning tone, so it stands out
    // from the neutral words before it.
    EXPECT_EQ(pieces.back().tone, ui::Tone::Warning);
}

TEST(CoilWriteStatus, FollowsTheProgress) {
    struct Case {
        WriteLookup progress;
        std::uint8_t unit;
        CoilWriteStatus want;
    };
    // The first flag is set once the write has ended, the second only when it failed. A missing
    // request reads the same as a pending one. The read-back state comes from the first word,
    // where any nonzero value means ON: 0xFF00 gives ON, {0, 1} gives OFF, and an empty list adds
    // no state. Unit 0 is the Modbus broadcast address, which no device answers, so its text has
    // neither an echo nor a time.
    const std::vector<Case> cases = {
        {write_lookup::NoRequest{}, 3, {false, false, "Sending FC05 to unit 3\xE2\x80\xA6"}},
        {write_lookup::Pending{}, 3, {false, false, "Sending FC05 to unit 3\xE2\x80\xA6"}},
        {write_lookup::Written{std::nullopt, 12},
         3,
         {true, false, "Unit 3 echoed the request \xC2\xB7 12 ms"}},
        {write_lookup::Written{std::vector<std::uint16_t>{1}, 4},
         3,
         {true, false, "Unit 3 echoed the request \xC2\xB7 4 ms \xC2\xB7 read back ON"}},
        {write_lookup::Written{std::vector<std::uint16_t>{0}, 4},
         3,
         {true, false, "Unit 3 echoed the request \xC2\xB7 4 ms \xC2\xB7 read back OFF"}},
        {write_lookup::Written{std::vector<std::uint16_t>{0xFF00}, 4},
         3,
         {true, false, "Unit 3 echoed the request \xC2\xB7 4 ms \xC2\xB7 read back ON"}},
        {write_lookup::Written{std::vector<std::uint16_t>{0, 1}, 4},
         3,
         {true, false, "Unit 3 echoed the request \xC2\xB7 4 ms \xC2\xB7 read back OFF"}},
        {write_lookup::Written{std::vector<std::uint16_t>{}, 4},
         3,
         {true, false, "Unit 3 echoed the request \xC2\xB7 4 ms"}},
        {write_lookup::Written{std::nullopt, 0},
         0,
         {true, false, "Broadcast sent \xC2\xB7 no reply expected"}},
        {write_lookup::Failed{"no reply in 300 ms"}, 3, {true, true, "Write failed: no reply in 300 ms"}},
    };
    for (const auto& c : cases) EXPECT_EQ(coil_write_status(c.progress, c.unit), c.want) << c.want.text;
}

TEST(AddressNotations, RowsInEveryNotation) {
    // Wire address 99 with two registers covers 99 to 100. One-based numbering adds 1, and the
    // Modicon form adds the 40000 of holding registers, giving 40100 to 40101. The hex row shows
    // just the first address, 0x0063. The range literals are split after the dash so that its last
    // escape does not swallow the digits that follow.
    const auto f = address_notation_rows(99, RegisterKind::Holding, 2);
    EXPECT_EQ(f[0], (NotationRow{"Protocol (0-based)",
                                 "99\xE2\x80\x93"
                                 "100",
                                 "wire"}));
    EXPECT_EQ(f[1], (NotationRow{"1-based",
                                 "100\xE2\x80\x93"
                                 "101",
                                 "manuals"}));
    EXPECT_EQ(f[2], (NotationRow{"4xxxx",
                                 "40100\xE2\x80\x93"
                                 "40101",
                                 "Modicon"}));
    EXPECT_EQ(f[3], (NotationRow{"Hex (wire)", "0x0063", "PDU"}));
    // Four registers from 65534 would run to 65537; the shown range stops at 65535, the highest
    // 16-bit address.
    EXPECT_EQ(address_notation_rows(65534, RegisterKind::Holding, 4)[0].address,
              "65534\xE2\x80\x93"
              "65535");
    EXPECT_EQ(address_notation_rows(0, RegisterKind::Coil, 1)[2].address, "00001");
    EXPECT_EQ(address_notation_rows(0, RegisterKind::Input, 1)[2].address, "30001");
    EXPECT_EQ(address_notation_rows(5, RegisterKind::Discrete, 1)[1].address, "6");
    // These indexes must match the row order of address_notation_rows, or the wrong row would be
    // picked for the chosen notation.
    EXPECT_EQ(notation_row(core::AddressNotation::Protocol), 0u);
    EXPECT_EQ(notation_row(core::AddressNotation::OneBased), 1u);
    EXPECT_EQ(notation_row(core::AddressNotation::Modicon), 2u);
    EXPECT_EQ(inspector_register_width(reg(DataTypeKind::Float64)), 4u);
    EXPECT_EQ(inspector_register_width(reg(DataType::ascii(5))), 3u);
    EXPECT_EQ(inspector_register_width(reg(DataType::of(DataTypeKind::Bool), RegisterKind::Coil)), 1u);
}

// The defaults describe a pending write of one word, so tests that filter by unit, address or
// function code need not spell out an outcome.
engine::WriteOutcomeEntry entry(std::uint8_t unit, std::uint16_t address, std::uint8_t fc, std::uint64_t id,
                                engine::WriteOutcome o = engine::write_outcome::Pending{},
                                std::vector<std::uint16_t> words = {1}) {
    engine::WriteOutcomeEntry e;
    e.unit = unit;
    e.address = address;
    e.function_code = fc;
    e.request_id = id;
    e.outcome = std::move(o);
    e.words = std::move(words);
    return e;
}

TEST(RegisterWrites, TheNewestFourOfTheUnitAddressAndKind) {
    std::deque<engine::WriteOutcomeEntry> list;
    // New writes are added at the back, so a higher id means a newer write. Of ids 1 to 6 the
    // result should hold 6, 5, 4 and 3, newest first.
    for (std::uint64_t i = 1; i <= 6; ++i) list.push_back(entry(1, 10, 6, i));
    list.push_back(entry(2, 10, 6, 7));   // another unit
    list.push_back(entry(1, 10, 5, 8));   // a coil at the same address
    list.push_back(entry(1, 11, 6, 9));   // another address
    list.push_back(entry(1, 10, 0, 10));  // refused before its register was known
    // Entries 7 to 10 are newer than the expected ones, so a filter that missed the unit, the kind
    // or the address would show up at the front of the result.
    const auto got = register_writes(list, 1, 10, RegisterKind::Holding);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0]->request_id, 6u);
    EXPECT_EQ(got[3]->request_id, 3u);
    const auto coils = register_writes(list, 1, 10, RegisterKind::Coil);
    ASSERT_EQ(coils.size(), 1u);
    EXPECT_EQ(coils[0]->request_id, 8u);
    EXPECT_TRUE(register_writes(list, 1, 10, RegisterKind::Input).empty());
    EXPECT_TRUE(register_writes(list, 3, 10, RegisterKind::Holding).empty());
    // Both the single and the multiple write functions count for a kind: 6 and 16 for holding
    // registers, 5 and 15 for coils.
    EXPECT_TRUE(write_matches_kind(16, RegisterKind::Holding));
    EXPECT_TRUE(write_matches_kind(15, RegisterKind::Coil));
    EXPECT_FALSE(write_matches_kind(6, RegisterKind::Coil));
}

TEST(RegisterWrites, TimeOfDayIsLocalNowLessTheAge) {
    // Local time is passed in seconds and the two record times in microseconds. A whole multiple
    // of the day length is midnight, so the remainder added to 20000 days is the time of day.
    const std::int64_t day = 86400;
    // Viewed 3 s after midnight, a write 5 s old was made at 23:59:58.
    EXPECT_EQ(write_time_of_day(20000 * day + 3, 10'000'000, 5'000'000), "23:59:58");
    EXPECT_EQ(write_time_of_day(20000 * day + 9 * 3600 + 5 * 60 + 30, 1'000'000, 1'000'000), "09:05:30");
    // A record later than the status's change time counts as new; fractions of a second are dropped.
    EXPECT_EQ(write_time_of_day(20000 * day + 60, 1'000'000, 9'000'000), "00:01:00");
    // The age of 1.999999 s is cut to 1 s before it is subtracted, giving 60 - 1 = 59. Rounding
    // the age, or cutting the final result instead, would give 58.
    EXPECT_EQ(write_time_of_day(20000 * day + 60, 2'999'999, 1'000'000), "00:00:59");
}

TEST(RegisterWrites, EntryTextsByOutcome) {
    using namespace engine::write_outcome;
    // Two words are printed as one hex number, 0x41200000. The same words serve as the read-back
    // in the matching case.
    const std::vector<std::uint16_t> w = {0x4120, 0x0000};
    struct Case {
        engine::WriteOutcome o;
        std::string want;
        ui::Tone last;
    };
    // A read-back must equal the written words in full: {0x4120} agrees with the first word but
    // lacks the second, so it diverges. Without a read-back there is nothing to compare, and the
    // entry says just "written" in a muted tone.
    const std::vector<Case> cases = {
        {Pending{}, "[0x41200000][ \xC2\xB7 pending]", ui::Tone::Faint},
        {NotWritten{"exception 02 (illegal data address)"},
         "[0x41200000][ \xC2\xB7 failed: exception 02 (illegal data address)]", ui::Tone::Danger},
        {Written{std::nullopt, 10}, "[0x41200000][ \xC2\xB7 written]", ui::Tone::Muted},
        {Written{w, 10}, "[0x41200000][ \xC2\xB7 read back 0x41200000][ matches]", ui::Tone::Success},
        {Written{std::vector<std::uint16_t>{0x4120}, 10},
         "[0x41200000][ \xC2\xB7 read back 0x4120][ diverges]", ui::Tone::Danger},
    };
    for (const auto& c : cases) {
        const auto pieces = write_entry_pieces(entry(1, 0, 16, 1, c.o, w));
        EXPECT_EQ(texts(pieces), c.want);
        // The bracketed text leaves out tones, so the last piece, which states the result, is
        // checked on its own.
        EXPECT_EQ(pieces.back().tone, c.last) << c.want;
    }
}

}  // namespace
}  // namespace korvel::app
