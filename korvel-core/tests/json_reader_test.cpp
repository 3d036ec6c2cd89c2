/*
 * Checks a strict JSON reader in its two forms: parse_json_strict, which turns a whole text into a
 * tree, and JsonReader, which is pulled through a text value by value. With the reader,
 * next_member or next_element comes before each value and returns false at the end of the
 * container, and finish confirms that nothing is left over. The first error stays in the reader
 * and stops later calls, so a false return is told apart from a normal end by ok or finish.
 * Positions count from 1, in lines and characters.
 */
#include "korvel/core/json_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace korvel::core {
namespace {

struct JsonBadCase {
    std::string text;
    std::string message;  // part of the message that must appear
    std::uint32_t line;
    std::uint32_t column;
};

// Documents that are not strict JSON: the first problem in text order, with its position.
TEST(JsonReaderTest, RefusesWhatIsNotStrictJson) {
    // A position names where the problem starts: the second key's opening quote for a duplicate,
    // the backslash for a bad escape, the number's first digit when it is out of range. For input
    // that ends early it is one past the last character, so "[nul" gives column 5. CR LF counts as
    // one line break.
    const JsonBadCase cases[] = {
        {"", "EOF while parsing a value", 1, 1},
        {"  \n ", "EOF while parsing a value", 2, 2},
        {"\xEF\xBB\xBF{}", "byte-order mark", 1, 1},
        {"{} {}", "trailing characters", 1, 4},
        {"[1] x", "trailing characters", 1, 5},
        {"[1,]", "trailing comma", 1, 4},
        {"{\"a\":1,}", "trailing comma", 1, 8},
        {"// c\n{}", "expected value", 1, 1},
        {"[1 /* c */]", "expected `,` or `]`", 1, 4},
        {"{'a':1}", "key must be a string", 1, 2},
        {"['a']", "expected value", 1, 2},
        {"[NaN]", "expected value", 1, 2},
        {"[Infinity]", "expected value", 1, 2},
        {"[-Infinity]", "invalid number", 1, 3},
        {"[01]", "invalid number", 1, 3},
        {"[1.]", "invalid number", 1, 4},
        {"[1e]", "invalid number", 1, 4},
        {"[.5]", "expected value", 1, 2},
        {"[+1]", "expected value", 1, 2},
        {"[tru]", "expected value", 1, 2},
        {"[nul", "EOF while parsing a value", 1, 5},
        {"{\"a\" 1}", "expected `:`", 1, 6},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
        {"[\"a\tb\"]", "control character", 1, 4},
        {"[\"a\\x\"]", "invalid escape", 1, 4},
        {"[\"\\u12G4\"]", "invalid escape", 1, 3},
        {"[\"\\ud800\"]", "lone leading surrogate", 1, 3},
        {"[\"\\udc00\"]", "lone trailing surrogate", 1, 3},
        {"[\"ab", "EOF while parsing a string", 1, 5},
        {"[\"\xC3\"]", "invalid UTF-8", 1, 3},
        {"[\"\xC0\xAF\"]", "invalid UTF-8", 1, 3},          // overlong
        {"[\"\xED\xA0\x80\"]", "invalid UTF-8", 1, 3},      // encoded surrogate
        {"[\"\xF4\x90\x80\x80\"]", "invalid UTF-8", 1, 3},  // above U+10FFFF
        {"[1e999]", "number out of range", 1, 2},
        {"{\"a\":1,\"a\":2}", "duplicate key \"a\"", 1, 8},
        {"[1,\n  2,\n  ]", "trailing comma", 3, 3},
        {"{\"é\": x}", "expected value", 1, 7},  // columns count characters
        {"[1,\r\n2,]", "trailing comma", 2, 3},
        {"{\"a\":{\"b\":1,\"b\":2}}", "duplicate key \"b\"", 1, 13},
        {"[1", "EOF while parsing a list", 1, 3},
        {"{\"a\":1", "EOF while parsing an object", 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = parse_json_strict(c.text);
        // error() is read below only after this has established that there is one.
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
        EXPECT_EQ(r.error().pos, (JsonPos{c.line, c.column})) << r.error().text();
    }
}

TEST(JsonReaderTest, ErrorTextNamesLineAndColumn) {
    const auto r = parse_json_strict("{\n  \"a\": 1,\n  \"a\": 2\n}");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "duplicate key \"a\" at line 3 column 3");
}

TEST(JsonReaderTest, NestingLimitIs128) {
    // Gives n opening and n closing brackets, a well-formed text whose only possible fault is its
    // depth.
    const auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    EXPECT_TRUE(parse_json_strict(nested(128)).ok());
    const auto r = parse_json_strict(nested(129));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("nesting deeper than 128"), std::string::npos);
    // The error sits on the bracket that goes too deep, the 129th character.
    EXPECT_EQ(r.error().pos, (JsonPos{1, 129}));
    // Skipping counts the same depth.
    const std::string deep = nested(200);
    JsonReader skip(deep);
    // skip_value's outcome is read from the reader's state, not from a return value.
    skip.skip_value();
    EXPECT_FALSE(skip.ok());
    // Very deep input fails without exhausting the stack.
    EXPECT_FALSE(parse_json_strict(std::string(100000, '[')).ok());
}

TEST(JsonReaderTest, ReadsTreesWithNumberKinds) {
    // Covers both 64-bit extremes and one value just past them, and a string with a two-byte
    // character, a surrogate pair and an escaped slash.
    const auto r = parse_json_strict(
        " {\"u\": 18446744073709551615, \"i\": -9223372036854775808, \"big\": 18446744073709551616,"
        " \"f\": 1.5, \"e\": 1e3, \"s\": \"a\\u00e9\\ud83d\\ude00\\/\", \"n\": null, \"b\": [true, false],"
        " \"o\": {}} \r\n\t");
    ASSERT_TRUE(r.ok()) << r.error().text();
    const auto& j = r.value();
    EXPECT_TRUE(j["u"].is_number_unsigned());
    EXPECT_EQ(j["u"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(j["i"].is_number_integer());
    EXPECT_EQ(j["i"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    // 2^64 fits no 64-bit integer, so it is kept as a floating-point number instead of failing or
    // wrapping.
    EXPECT_TRUE(j["big"].is_number_float());
    EXPECT_TRUE(j["f"].is_number_float());
    // The spelling decides the kind: an exponent makes a float, even though 1e3 is a whole number.
    EXPECT_TRUE(j["e"].is_number_float());
    EXPECT_EQ(j["e"].get<double>(), 1000.0);
    EXPECT_EQ(j["s"].get<std::string>(), "a\xC3\xA9\xF0\x9F\x98\x80/");
    EXPECT_TRUE(j["n"].is_null());
    EXPECT_EQ(j["b"], nlohmann::ordered_json::array({true, false}));
    EXPECT_TRUE(j["o"].is_object());
    // Key order is kept.
    EXPECT_EQ(j.begin().key(), "u");
}

TEST(JsonReaderTest, IntegerReadsAreExact) {
    // Gives a value only if the read succeeds and finish finds nothing after it, so a reader that
    // took just the "1" of "1.0" would still yield nullopt.
    const auto u64 = [](std::string t, std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) {
        JsonReader r(t);
        auto v = r.read_u64("an integer", max);
        return v && r.finish() ? v : std::nullopt;
    };
    EXPECT_EQ(u64("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(u64("18446744073709551616"), std::nullopt);
    // Minus zero is accepted as 0; every other negative number here is refused, not wrapped to a
    // large value.
    EXPECT_EQ(u64("-0"), 0u);
    EXPECT_EQ(u64("-1"), std::nullopt);
    EXPECT_EQ(u64("1.0"), std::nullopt);
    EXPECT_EQ(u64("1e3"), std::nullopt);
    // max is inclusive.
    EXPECT_EQ(u64("65535", 65535), 65535u);
    EXPECT_EQ(u64("65536", 65535), std::nullopt);

    const auto i64 = [](std::string t) {
        JsonReader r(t);
        auto v = r.read_i64("an integer");
        return v && r.finish() ? v : std::nullopt;
    };
    EXPECT_EQ(i64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    // One beyond either end of the range is refused, so no value is clamped or wrapped.
    EXPECT_EQ(i64("-9223372036854775809"), std::nullopt);
    EXPECT_EQ(i64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(i64("9223372036854775808"), std::nullopt);

    JsonReader r("[1.0]");
    ASSERT_TRUE(r.begin_array("a list"));
    ASSERT_TRUE(r.next_element());
    EXPECT_FALSE(r.read_u64("an integer from 0 to 65535", 65535));
    // The message quotes the number as written, `1.0`, and points to its first character. The
    // expected part is the caller's own wording.
    EXPECT_EQ(r.error()->text(),
              "invalid type: number `1.0`, expected an integer from 0 to 65535 at line 1 column 2");
}

TEST(JsonReaderTest, FloatReads) {
    const auto f = [](std::string t) {
        JsonReader r(t);
        auto v = r.read_f64("a number");
        return v && r.finish() ? v : std::nullopt;
    };
    // An integer spelling is fine where a float is wanted, while the integer reads refuse a float
    // spelling.
    EXPECT_EQ(f("5"), 5.0);
    EXPECT_EQ(f("-2.5E+2"), -250.0);
    // The smallest positive double, which must not be lost to the underflow rule tested below.
    EXPECT_EQ(f("4.9406564584124654e-324"), 4.9406564584124654e-324);
    EXPECT_EQ(f("1.7976931348623157e308"), std::numeric_limits<double>::max());
    EXPECT_EQ(f("1e-400"), 0.0);  // underflow reads as zero
    // -0.0 == 0.0 is true, so an equality check could not show that the sign survives; signbit
    // can.
    EXPECT_TRUE(std::signbit(*f("-1e-400")));
    EXPECT_TRUE(std::signbit(*f("-0")));
    // Too large is an error while too small becomes zero, so a successful read never yields
    // infinity from such text.
    EXPECT_EQ(f("1e400"), std::nullopt);
    EXPECT_EQ(f("123456789012345678901234567890"), 1.2345678901234568e29);
}

TEST(JsonReaderTest, TypedReadsNameWhatWasExpected) {
    JsonReader r("{\n \"title\": [1, 2],\n \"x\": 1}");
    ASSERT_TRUE(r.begin_object("struct Map"));
    std::string key;
    ASSERT_TRUE(r.next_member(key));
    EXPECT_EQ(key, "title");
    EXPECT_FALSE(r.read_string("a string"));
    EXPECT_EQ(r.error()->text(), "invalid type: array, expected a string at line 2 column 11");
    // Later calls do nothing once failed.
    EXPECT_FALSE(r.next_member(key));
    EXPECT_FALSE(r.finish());
    // The failed calls in between left the first error and its position in place.
    EXPECT_EQ(r.error()->pos, (JsonPos{2, 11}));

    JsonReader s("\"a\\nb\"");
    EXPECT_FALSE(s.begin_object("struct Map"));
    // The string is echoed with its escape, so a line break inside it does not break the message.
    EXPECT_EQ(s.error()->text(), "invalid type: string \"a\\nb\", expected struct Map at line 1 column 1");

    JsonReader n("  2");
    EXPECT_FALSE(n.begin_array("struct BitRef"));
    // Leading blanks are skipped before the position is taken, so the column is that of the 2.
    EXPECT_EQ(n.error()->text(), "invalid type: integer `2`, expected struct BitRef at line 1 column 3");
}

TEST(JsonReaderTest, SkipValueChecksWellFormedness) {
    // The skipped object repeats the key "a", which parse_json_strict would refuse. Skipping
    // checks syntax and depth but does not compare keys.
    JsonReader ok("[{\"a\": [1, {\"b\": null}], \"a\": \"dup keys are skipped\"}, 3]");
    ASSERT_TRUE(ok.begin_array(""));
    ASSERT_TRUE(ok.next_element());
    ok.skip_value();
    ASSERT_TRUE(ok.next_element());
    // Reading 3 here shows that skip_value stopped exactly behind the object.
    EXPECT_EQ(ok.read_u64(""), 3u);
    EXPECT_FALSE(ok.next_element());
    EXPECT_TRUE(ok.finish());

    JsonReader bad("[{\"a\": [1, 2,]}]");
    ASSERT_TRUE(bad.begin_array(""));
    ASSERT_TRUE(bad.next_element());
    bad.skip_value();
    ASSERT_FALSE(bad.ok());
    // The error lies two levels inside the skipped value, yet its position is counted from the
    // start of the whole text.
    EXPECT_EQ(bad.error()->text(), "trailing comma at line 1 column 14");
}

TEST(JsonReaderTest, ReadValueInsideTypedReading) {
    JsonReader r("{\"extra\": {\"k\": [1, \"x\"]}, \"n\": 2}");
    ASSERT_TRUE(r.begin_object(""));
    std::string key;
    ASSERT_TRUE(r.next_member(key));
    // Takes exactly one value as a tree and leaves the reader in the surrounding object, so typed
    // reading goes on with "n".
    const auto v = r.read_json_value();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->dump(), "{\"k\":[1,\"x\"]}");
    ASSERT_TRUE(r.next_member(key));
    EXPECT_EQ(key, "n");
    EXPECT_EQ(r.read_u64(""), 2u);
    // False at the closing brace is a normal end; finish returning true afterwards proves that no
    // error caused it.
    EXPECT_FALSE(r.next_member(key));
    EXPECT_TRUE(r.finish());
}

}  // namespace
}  // namespace korvel::core
