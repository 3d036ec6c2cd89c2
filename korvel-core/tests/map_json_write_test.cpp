/*
 * Pins down the exact bytes map_to_json writes and checks that map_from_json turns them back into
 * the same map. The first tests compare literal documents: which members are left out, their
 * order, how numbers look, how strings are escaped and what happens to non-finite values.
 * register_line cuts one register out of a document so that a test can look at a single line. The
 * last test draws maps from a seeded generator, writes them, reads them back and writes them
 * again. The writer drops neutral scales and the sign of a zero offset, so as_written applies that
 * same loss to the expected map first.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "korvel/core/map_json.hpp"

namespace korvel::core {
namespace {

TEST(MapJsonWriteTest, WorkedExampleByteForByte) {
    Map m;
    m.title = "Boiler";
    m.category = "HVAC";
    m.max_per_read = 32;
    Register temp;
    temp.address = 0;
    temp.name = "temp";
    temp.type = DataType::of(DataTypeKind::Int16);
    temp.scale = Scale{ScaleKind::Div, 10.0};
    // The literal is split because C is a hex digit: written in one piece, \xB0C would be taken as
    // a single escape instead of the byte B0 followed by the letter C.
    temp.unit =
        "\xC2\xB0"
        "C";
    temp.sentinel = {32767};
    Register mode;
    mode.address = 4;
    mode.name = "mode";
    mode.kind = RegisterKind::Input;
    mode.type = DataType::of(DataTypeKind::Enum);
    mode.enum_labels = {{0, "Off"}, {1, "On"}};
    // Bit 0 still has to appear in the output, so what decides is whether invalid_when is set, not
    // whether its numbers are zero.
    mode.invalid_when = BitRef{9, 0};
    m.registers = {temp, mode};
    EXPECT_EQ(
        map_to_json(m),
        "{\n"
        "  \"schema\": 1,\n"
        "  \"title\": \"Boiler\",\n"
        "  \"category\": \"HVAC\",\n"
        "  \"address_base\": 0,\n"
        "  \"max_per_read\": 32,\n"
        "  \"registers\": [\n"
        "    { \"address\": 0, \"name\": \"temp\", \"type\": \"int16\", \"scale\": { \"div\": 10.0 }, "
        "\"unit\": \"\xC2\xB0"
        "C\", \"sentinel\": [32767] },\n"
        "    { \"address\": 4, \"name\": \"mode\", \"kind\": \"input\", \"type\": \"enum\", "
        "\"enum\": { \"0\": \"Off\", \"1\": \"On\" }, \"invalid_when\": { \"address\": 9, \"bit\": 0 } }\n"
        "  ]\n"
        "}\n");
    EXPECT_EQ(map_from_json(map_to_json(m)).value(), m);
}

// schema, title, address_base and registers are written even in an untouched map, while category,
// max_per_read and note disappear. An empty register list stays on one line as [].
TEST(MapJsonWriteTest, DefaultMapIsSixLines) {
    EXPECT_EQ(map_to_json(Map{}),
              "{\n  \"schema\": 1,\n  \"title\": \"\",\n  \"address_base\": 0,\n  \"registers\": []\n}\n");
    // An empty note differs from no note and is written as "". Likewise a max_per_read of 0 is
    // written out, so zero does not stand for unset.
    Map noted;
    noted.note = "";
    noted.schema = 0;
    noted.address_base = 1;
    noted.max_per_read = 0;
    EXPECT_EQ(map_to_json(noted),
              "{\n  \"schema\": 0,\n  \"title\": \"\",\n  \"address_base\": 1,\n  \"max_per_read\": 0,\n"
              "  \"note\": \"\",\n  \"registers\": []\n}\n");
}

// The line of one register in a map holding only it (no comma: it is the last one).
std::string register_line(const Register& r) {
    Map m;
    m.registers = {r};
    const std::string doc = map_to_json(m);
    // The search text is six characters long (bracket, line feed, four spaces), so adding 6 lands
    // on the opening brace of the register. The end marker cannot match inside a name or note,
    // because line feeds in strings are escaped. The map must hold a register, as an empty list
    // has neither marker.
    const auto begin = doc.find("[\n    ") + 6;
    const auto end = doc.find("\n  ]");
    return doc.substr(begin, end - begin);
}

TEST(MapJsonWriteTest, RegisterMembersAtTheirDefaultAreLeftOut) {
    Register r;
    EXPECT_EQ(register_line(r), "{ \"address\": 0, \"name\": \"\", \"type\": \"uint16\" }");
    // Dividing by 1 changes nothing and -0.0 compares equal to 0.0, so both are dropped although
    // neither was left untouched.
    r.scale = Scale{ScaleKind::Div, 1.0};
    r.offset = -0.0;
    r.writable = false;
    EXPECT_EQ(register_line(r), "{ \"address\": 0, \"name\": \"\", \"type\": \"uint16\" }");
    // A divisor of 0 is not neutral. The writer keeps it as it stands and passes no judgement on
    // whether it makes sense.
    r.scale = Scale{ScaleKind::Div, 0.0};
    EXPECT_EQ(register_line(r),
              "{ \"address\": 0, \"name\": \"\", \"type\": \"uint16\", \"scale\": { \"div\": 0.0 } }");
    r = Register{};
    r.group = "";
    r.note = "";
    r.writable = true;
    EXPECT_EQ(register_line(r),
              "{ \"address\": 0, \"name\": \"\", \"type\": \"uint16\", \"writable\": true, \"group\": \"\", "
              "\"note\": \"\" }");
    r = Register{};
    // Labels come out in numeric order of their keys, not in insertion order and not in text
    // order, which would put "10" before "2".
    r.enum_labels = {{10, "ten"}, {-1, "minus"}, {2, "two"}};
    EXPECT_EQ(register_line(r),
              "{ \"address\": 0, \"name\": \"\", \"type\": \"uint16\", "
              "\"enum\": { \"-1\": \"minus\", \"2\": \"two\", \"10\": \"ten\" } }");
}

// Sets each optional member to something that must be written, so the expected line fixes the
// complete member order. A new member needs a place in this line, and moving one changes the bytes
// of existing files.
TEST(MapJsonWriteTest, EveryRegisterMemberInOrder) {
    Register r;
    r.address = 65535;
    r.name = "n";
    r.label = "l";
    r.kind = RegisterKind::Coil;
    r.type = DataType::ascii(8);
    r.order = WordOrder::DCBA;
    r.scale = Scale{ScaleKind::Mul, 0.1};
    r.offset = 12.5;
    r.unit = "V";
    r.writable = true;
    // The limits straddle the switch between number forms: 1e15 is written out in full with a
    // trailing .0, while -1e16 already takes an exponent.
    r.min = -1e16;
    r.max = 1e15;
    r.step = 0.00001;
    r.accepts = std::pair{0.0, 100.0};
    r.bits = {"a", "b"};
    r.enum_labels = {{0, "x"}};
    // The two extremes of int64 must keep all 19 digits. Passing them through a double would round
    // the maximum up to 9223372036854775808.
    r.sentinel = {std::numeric_limits<std::int64_t>::min(), 0, std::numeric_limits<std::int64_t>::max()};
    r.invalid_when = BitRef{3, 255};
    r.group = "g";
    r.note = "o";
    EXPECT_EQ(
        register_line(r),
        "{ \"address\": 65535, \"name\": \"n\", \"label\": \"l\", \"kind\": \"coil\", \"type\": \"ascii:8\", "
        "\"order\": \"DCBA\", \"scale\": { \"mul\": 0.1 }, \"offset\": 12.5, \"unit\": \"V\", "
        "\"writable\": true, \"min\": -1e+16, \"max\": 1000000000000000.0, \"step\": 0.00001, "
        "\"accepts\": [0.0, 100.0], \"bits\": [\"a\", \"b\"], \"enum\": { \"0\": \"x\" }, "
        "\"sentinel\": [-9223372036854775808, 0, 9223372036854775807], "
        "\"invalid_when\": { \"address\": 3, \"bit\": 255 }, \"group\": \"g\", \"note\": \"o\" }");
    // A second register covers enum texts the first one cannot show, as a register has just one
    // kind, type and order.
    Register t;
    t.type = DataType::of(DataTypeKind::TimeOfDay);
    t.order = WordOrder::CDAB;
    t.kind = RegisterKind::Discrete;
    EXPECT_EQ(register_line(t),
              "{ \"address\": 0, \"name\": \"\", \"kind\": \"discrete\", \"type\": \"time_of_day\", "
              "\"order\": \"CDAB\" }");
}

// A comma follows each register except the last, and each stands on a line of its own, so changing
// one register touches few lines of a file.
TEST(MapJsonWriteTest, RegistersAreOneLineEachWithCommas) {
    Map m;
    m.registers.resize(3);
    m.registers[1].address = 1;
    m.registers[2].address = 2;
    EXPECT_EQ(map_to_json(m),
              "{\n  \"schema\": 1,\n  \"title\": \"\",\n  \"address_base\": 0,\n  \"registers\": [\n"
              "    { \"address\": 0, \"name\": \"\", \"type\": \"uint16\" },\n"
              "    { \"address\": 1, \"name\": \"\", \"type\": \"uint16\" },\n"
              "    { \"address\": 2, \"name\": \"\", \"type\": \"uint16\" }\n"
              "  ]\n}\n");
}

TEST(MapJsonWriteTest, NumbersWithAFraction) {
    // Plain notation holds from 0.00001 up to just below 1e16: 9.999999999999998e15 is spelled
    // out, 1e16 is not, and 0.000001 becomes 1e-6. Plain numbers always carry a fraction, hence
    // 10.0. The digits are the fewest that read back to the same double, which is why 0.1 + 0.2
    // needs seventeen of them. Infinities and NaN have no JSON form and give null.
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {10.0, "10.0"},
        {100.0, "100.0"},
        {1500.0, "1500.0"},
        {12.5, "12.5"},
        {-2.5, "-2.5"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.25e20, "1.25e+20"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {0.000012345, "0.000012345"},
        {123456789012345.6, "123456789012345.6"},
        {9.999999999999998e15, "9999999999999998.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {-1e100, "-1e+100"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json_number_text(c.v), c.text);
    }
}

TEST(MapJsonWriteTest, StringEscapes) {
    Map m;
    m.title = "a\"b\tc\xC3\xA9";
    EXPECT_NE(map_to_json(m).find("\"title\": \"a\\\"b\\tc\xC3\xA9\""), std::string::npos);
    EXPECT_EQ(json_string_text(std::string("\\/\b\f\n\r\x01\x1f\x7f\0", 10)),
              "\"\\\\/\\b\\f\\n\\r\\u0001\\u001f\x7f\\u0000\"");
    // Bytes that are not UTF-8 never reach the file (the reader would refuse it).
    EXPECT_EQ(json_string_text("a\xFF"
                               "b\xC3"),
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"");
    EXPECT_EQ(json_string_text("\xF0\x9F\x98\x80"), "\"\xF0\x9F\x98\x80\"");
}

TEST(MapJsonWriteTest, NonFiniteNumbersAreWrittenAsNull) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Register r;
    // The optional is set, so the member is written even though its value has no JSON number.
    r.min = nan;
    r.max = std::numeric_limits<double>::infinity();
    Map m;
    m.registers = {r};
    const std::string doc = map_to_json(m);
    EXPECT_NE(doc.find("\"min\": null, \"max\": null"), std::string::npos);
    // null reads back as absent for min, max and step ...
    const auto back = map_from_json(doc);
    ASSERT_TRUE(back.ok());
    EXPECT_FALSE(back->registers[0].min.has_value());
    EXPECT_FALSE(back->registers[0].max.has_value());
    // ... and is refused for the offset.
    m.registers[0] = Register{};
    // NaN is unequal to 0, so this offset is not dropped as a default. Were it left out, the
    // document would load and the expectation below would fail.
    m.registers[0].offset = nan;
    EXPECT_FALSE(map_from_json(map_to_json(m)).ok());
}

TEST(MapJsonWriteTest, SameMapSameBytes) {
    Map m;
    m.registers.resize(2);
    EXPECT_EQ(map_to_json(m), map_to_json(m));
}

// ---- Round trip on generated maps ----

class MapGenerator {
  public:
    // The same seed gives the same maps with the same standard library. Another library may give
    // others, since the standard fixes the output of mt19937_64 but not that of
    // uniform_int_distribution.
    explicit MapGenerator(std::uint64_t seed) : rng_(seed) {}

    Map map() {
        Map m;
        m.schema = pick(2) ? 1 : 0;
        m.title = text();
        if (pick(2)) m.category = text();
        m.address_base = static_cast<std::uint8_t>(pick(256));
        m.max_per_read = pick(2) ? 64 : static_cast<std::uint16_t>(pick(65536));
        if (pick(2)) m.note = text();
        // Gives 0 to 11 registers, so the empty list comes up too. Addresses are drawn
        // independently and may repeat.
        const std::size_t n = pick(12);
        for (std::size_t i = 0; i < n; ++i) m.registers.push_back(reg());
        return m;
    }

  private:
    // Returns 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest size_t. Callers
    // use pick(2) as a coin toss.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    std::string text() {
        // Each piece is well-formed UTF-8 by itself, so any joining of them is too. A broken byte
        // would be written as U+FFFD and could not read back equal.
        static const char* const pieces[] = {"a",
                                             "Z",
                                             " ",
                                             "\"",
                                             "\\",
                                             "/",
                                             "\t",
                                             "\n",
                                             "\x01",
                                             "\x1f",
                                             "\x7f",
                                             "\xC3\xA9",
                                             "\xC2\xB0",
                                             "\xE2\x82\xAC",
                                             "\xF0\x9F\x98\x80",
                                             "0",
                                             "{",
                                             "]",
                                             ",",
                                             ":",
                                             "\xEF\xBB\xBF"};
        std::string s;
        const std::size_t n = pick(6);
        for (std::size_t i = 0; i < n; ++i) s += pieces[pick(std::size(pieces))];
        return s;
    }

    double number() {
        switch (pick(6)) {
            case 0:
                return 0.0;
            case 1:
                return -0.0;
            case 2:
                // Tenths from -10000.0 to 10000.0. The cast to a signed type comes before the
                // subtraction, because an unsigned result below zero would wrap.
                return static_cast<double>(static_cast<std::int64_t>(pick(200001)) - 100000) / 10.0;
            case 3:
                // A whole number below 2^20 times a power of two from 2^-100 to 2^99, which
                // reaches both sides of the switch to exponent form.
                return std::ldexp(static_cast<double>(pick(1 << 20)), static_cast<int>(pick(200)) - 100);
            default: {
                // Any finite bit pattern, subnormals included.
                for (;;) {
                    // Infinities and NaN are drawn again because they would be written as null.
                    // That is about one pattern in 2048, so the loop rarely repeats.
                    const double d = std::bit_cast<double>(rng_());
                    if (std::isfinite(d)) return d;
                }
            }
        }
    }

    std::int64_t integer() {
        switch (pick(3)) {
            case 0:
                // Small values from -10 to 10, which also make repeated enum keys likely enough to
                // occur.
                return static_cast<std::int64_t>(pick(21)) - 10;
            case 1:
                return pick(2) ? std::numeric_limits<std::int64_t>::min()
                               : std::numeric_limits<std::int64_t>::max();
            default:
                return static_cast<std::int64_t>(rng_());
        }
    }

    Register reg() {
        Register r;
        r.address = static_cast<std::uint16_t>(pick(65536));
        r.name = text();
        if (pick(2)) r.label = text();
        // The casts here and below rely on the enumerators being numbered from 0 without gaps. The
        // bounds do not follow the enums: a value added to one is not drawn until its number is
        // raised.
        r.kind = static_cast<RegisterKind>(pick(4));
        const auto type_kind = static_cast<DataTypeKind>(pick(14));
        // Lengths run from 1 to 255, the range parse_data_type accepts; ascii:0 could not be read
        // back.
        r.type = type_kind == DataTypeKind::Ascii ? DataType::ascii(static_cast<std::uint8_t>(1 + pick(255)))
                                                  : DataType::of(type_kind);
        r.order = static_cast<WordOrder>(pick(4));
        // One quarter keeps the default, one quarter takes a neutral divisor that must vanish from
        // the file, and half take any number, zero and negative ones included.
        switch (pick(4)) {
            case 0:
                break;
            case 1:
                r.scale = Scale{ScaleKind::Div, 1.0};
                break;
            default:
                r.scale = Scale{pick(2) ? ScaleKind::Mul : ScaleKind::Div, number()};
        }
        if (pick(2)) r.offset = number();
        if (pick(2)) r.unit = text();
        r.writable = pick(2);
        if (pick(2)) r.min = number();
        if (pick(2)) r.max = number();
        if (pick(3) == 0) r.step = number();
        if (pick(3) == 0) r.accepts = std::pair{number(), number()};
        for (std::size_t i = pick(4); i > 0; --i) r.bits.push_back(text());
        // A repeated key overwrites the earlier label, so fewer labels than draws may remain.
        for (std::size_t i = pick(4); i > 0; --i) r.enum_labels[integer()] = text();
        for (std::size_t i = pick(4); i > 0; --i) r.sentinel.push_back(integer());
        if (pick(2))
            r.invalid_when =
                BitRef{static_cast<std::uint16_t>(pick(65536)), static_cast<std::uint8_t>(pick(256))};
        if (pick(2)) r.group = text();
        if (pick(2)) r.note = text();
        return r;
    }

    // Shared by all draws, so adding, removing or moving one changes all values that come after
    // it.
    std::mt19937_64 rng_;
};

// What a written file keeps of a map: a neutral scale becomes mul 1 and a negative-zero offset 0.
Map as_written(Map m) {
    for (Register& r : m.registers) {
        // Catches a factor of 1 in either form: Scale{Div, 1.0} turns into the default Scale{},
        // which is what a reader finds when the member is missing.
        if (r.scale.effective_multiplier() == 1.0) r.scale = Scale{};
        // Not without effect: -0.0 == 0.0 holds, so a negative zero is replaced by a positive one.
        if (r.offset == 0.0) r.offset = 0.0;
    }
    return m;
}

TEST(MapJsonWriteTest, GeneratedMapsReadBackEqual) {
    MapGenerator gen(20261214);
    for (int i = 0; i < 500; ++i) {
        const Map m = gen.map();
        const std::string doc = map_to_json(m);
        const auto back = map_from_json(doc);
        ASSERT_TRUE(back.ok()) << fmt_map_load_error(back.error()) << "\n" << doc;
        // Assertions that stop the test are used because the code below indexes into back, and the
        // document is printed to make a failing map reproducible.
        ASSERT_EQ(back.value(), as_written(m)) << doc;
        // Floats come back bit for bit (negative zero included where it is written).
        for (std::size_t k = 0; k < m.registers.size(); ++k) {
            // Compared as bits because == takes -0.0 and 0.0 for equal and would hide a lost sign.
            if (m.registers[k].min) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(*m.registers[k].min),
                          std::bit_cast<std::uint64_t>(*back->registers[k].min));
            }
        }
        // Writing the map that was read must give the same document, so loading and saving a file
        // again leaves it unchanged.
        ASSERT_EQ(map_to_json(back.value()), doc);
    }
}

}  // namespace
}  // namespace korvel::core
