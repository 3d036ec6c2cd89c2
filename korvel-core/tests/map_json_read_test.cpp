/*
 * Reads map documents with map_from_json and checks the resulting map, or the error's text and
 * position. Small helpers wrap a register's JSON in a one-register document and turn the result
 * into a map, a register or an error text. A large table covers refused documents. The later tests
 * cover what is accepted: defaults, the object and array forms, optional values, value labels,
 * unknown keys, the schema number and the nesting limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "korvel/core/map_json.hpp"

namespace korvel::core {
namespace {

// The display text of a failed read, or "" when the read succeeded.
std::string load_error(std::string_view text) {
    // An empty result stands for success, so a test can check for a good read by comparing with
    // "".
    const auto r = map_from_json(text);
    return r.ok() ? std::string() : fmt_map_load_error(r.error());
}

// Records a failure without ending the test and then hands back a default map, so the caller can
// go on. The error is only asked for when the read failed.
Map load(std::string_view text) {
    const auto r = map_from_json(text);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : fmt_map_load_error(r.error()));
    return r.ok() ? r.value() : Map{};
}

// A document holding one register given as its JSON text.
std::string one_register(std::string_view reg) {
    // The wrapper puts 14 characters before the register, so its opening brace is at column 15 and
    // its first key at column 16. The columns in the refused-document table rely on this, so any
    // change to the wrapper shifts them.
    return "{\"registers\":[" + std::string(reg) + "]}";
}

// If the read fails, the list is empty, the size check reports it, and a default register is
// returned so that front() is not called on an empty vector.
Register load_register(std::string_view reg) {
    const Map m = load(one_register(reg));
    EXPECT_EQ(m.registers.size(), 1u);
    return m.registers.empty() ? Register{} : m.registers.front();
}

// Builds the ending of an error text. Lines and columns both count from 1.
std::string at(std::uint32_t line, std::uint32_t column) {
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// One document that must be refused, with a part of the expected message and the place it must
// name.
struct MapBadCase {
    std::string text;
    std::string words;  // must appear in the description
    // The place of the offending key or value, or of the closing bracket when something is
    // missing. For {"accepts":[1]} in a register the range starts at column 26 and its closing
    // bracket, where the second number is missing, is at 28.
    std::uint32_t line;
    std::uint32_t column;
};

// A bad value is reported where it starts: for "address" that is 16 + 7 + 3 = 26. A repeated or
// unknown key is reported at the key itself, so the second "address" in {"address":1,"address":2}
// is at 28.
TEST(MapJsonReadTest, RefusedDocumentsReportTheFirstProblemWithItsPosition) {
    // Register keys in one_register() start at column 16; its value at 16 + key length + 3.
    const MapBadCase cases[] = {
        // Document kinds.
        {"\"x\"", "expected struct Map", 1, 1},
        {"2", "expected struct Map", 1, 1},
        {"null", "expected struct Map", 1, 1},
        {"true", "expected struct Map", 1, 1},
        {"@", "expected value", 1, 1},
        {"", "EOF while parsing a value", 1, 1},
        {"  \n", "EOF while parsing a value", 2, 1},
        {"[1,\"t\",\"c\",0,64,null,[],1]", "struct Map with at most 7 elements", 1, 25},
        {"{\"registers\":[5]}", "expected struct Register", 1, 15},
        {"{\"registers\":[\"r\"]}", "expected struct Register", 1, 15},
        {"{\"registers\":null}", "expected a sequence of registers", 1, 14},
        {"{\"registers\":5}", "expected a sequence of registers", 1, 14},
        // Strictness.
        {"\xEF\xBB\xBF{}", "byte-order mark", 1, 1},
        {"{} {}", "trailing characters", 1, 4},
        {"[]x", "trailing characters", 1, 3},
        {"{\"title\":\"a\",}", "trailing comma", 1, 14},
        {"{\"title\":\"a\" /* c */}", "expected `,` or `}`", 1, 14},
        {"{'title':'a'}", "key must be a string", 1, 2},
        {"{\"registers\":[{\"offset\":NaN}]}", "expected value", 1, 25},
        {"{\"registers\":[{\"offset\":Infinity}]}", "expected value", 1, 25},
        // Duplicate keys.
        {"{\"title\":\"a\",\"title\":\"b\"}", "duplicate field `title`", 1, 14},
        {"{\n  \"title\": \"a\",\n  \"title\": \"b\"\n}", "duplicate field `title`", 3, 3},
        {one_register("{\"address\":1,\"address\":2}"), "duplicate field `address`", 1, 28},
        {one_register("{\"invalid_when\":{\"address\":1,\"address\":2,\"bit\":0}}"),
         "duplicate field `address`", 1, 44},
        // Integer fields.
        {one_register("{\"address\":65536}"), "65536", 1, 26},
        {one_register("{\"address\":-1}"), "-1", 1, 26},
        {one_register("{\"address\":1.0}"), "1.0", 1, 26},
        {one_register("{\"address\":1e3}"), "1e3", 1, 26},
        {one_register("{\"address\":\"5\"}"), "expected an integer", 1, 26},
        {"{\"schema\":4294967296}", "4294967296", 1, 11},
        {"{\"schema\":-1}", "-1", 1, 11},
        {"{\"address_base\":256}", "256", 1, 17},
        {"{\"max_per_read\":65536}", "65536", 1, 17},
        {one_register("{\"sentinel\":[9223372036854775808]}"), "9223372036854775808", 1, 28},
        {one_register("{\"sentinel\":[1.5]}"), "1.5", 1, 28},
        // String and other fields.
        {"{\"title\":null}", "expected a string", 1, 10},
        {one_register("{\"name\":null}"), "expected a string", 1, 23},
        {one_register("{\"writable\":\"yes\"}"), "expected a boolean", 1, 27},
        {one_register("{\"offset\":null}"), "expected a number", 1, 25},
        {one_register("{\"bits\":[1]}"), "expected a string", 1, 24},
        // Enumerations.
        {one_register("{\"kind\":\"Holding\"}"), "`coil`, `discrete`, `input`, `holding`", 1, 23},
        {one_register("{\"kind\":5}"), "`coil`, `discrete`, `input`, `holding`", 1, 23},
        {one_register("{\"kind\":null}"), "invalid type: null", 1, 23},
        {one_register("{\"kind\":{\"Holding\":null}}"), "\"Holding\"", 1, 24},
        {one_register("{\"kind\":{\"input\":1}}"), "expected null", 1, 32},
        {one_register("{\"kind\":{\"input\":null,\"coil\":null}}"), "more than one key", 1, 37},
        {one_register("{\"kind\":{}}"), "empty object", 1, 23},
        {one_register("{\"order\":\"abcd\"}"), "`ABCD`, `CDAB`, `BADC`, `DCBA`", 1, 24},
        // Data type.
        {one_register("{\"type\":\"Holding\"}"),
         "unknown data type \"Holding\" (int16, uint16, int32, uint32, float32, int64, uint64, float64, "
         "bits, "
         "enum, time_of_day, bcd16, bool, ascii:N)",
         1, 23},
        {one_register("{\"type\":\"ascii:0\"}"), "unknown data type \"ascii:0\"", 1, 23},
        {one_register("{\"type\":7}"), "expected a data type name", 1, 23},
        // Scale.
        {one_register("{\"scale\":\"div\"}"), "without a factor", 1, 24},
        {one_register("{\"scale\":{\"mul\":1,\"div\":2}}"), "second key", 1, 33},
        {one_register("{\"scale\":{\"pow\":2}}"), "`mul` or `div`", 1, 25},
        {one_register("{\"scale\":\"pow\"}"), "`mul` or `div`", 1, 24},
        {one_register("{\"scale\":{}}"), "empty object", 1, 24},
        {one_register("{\"scale\":5}"), "scale object", 1, 24},
        {one_register("{\"scale\":{\"div\":null}}"), "expected a number", 1, 31},
        // Bit reference.
        {one_register("{\"invalid_when\":{\"address\":3}}"), "missing field `bit`", 1, 43},
        {one_register("{\"invalid_when\":{}}"), "missing field `address`", 1, 32},
        {one_register("{\"invalid_when\":{\"bit\":1}}"), "missing field `address`", 1, 39},
        {one_register("{\"invalid_when\":[3]}"), "invalid length 1, expected struct BitRef with 2 elements",
         1, 33},
        {one_register("{\"invalid_when\":[]}"), "invalid length 0, expected struct BitRef with 2 elements", 1,
         32},
        {one_register("{\"invalid_when\":[3,4,5]}"), "struct BitRef with 2 elements", 1, 36},
        {one_register("{\"invalid_when\":\"x\"}"), "expected struct BitRef", 1, 31},
        {one_register("{\"invalid_when\":5}"), "expected struct BitRef", 1, 31},
        {one_register("{\"invalid_when\":{\"address\":3,\"bit\":300}}"), "300", 1, 50},
        {one_register("{\"invalid_when\":[65536,0]}"), "65536", 1, 32},
        // Range.
        {one_register("{\"accepts\":[1]}"), "invalid length 1", 1, 28},
        {one_register("{\"accepts\":[1,2,3]}"), "invalid length 3", 1, 31},
        {one_register("{\"accepts\":\"x\"}"), "expected a pair of two numbers", 1, 26},
        {one_register("{\"accepts\":{\"a\":1}}"), "expected a pair of two numbers", 1, 26},
        {one_register("{\"accepts\":[1,null]}"), "expected a number", 1, 29},
        // Value labels.
        {one_register("{\"enum\":{\"a\":\"x\"}}"), "\"a\"", 1, 24},
        {one_register("{\"enum\":{\"+1\":\"x\"}}"), "\"+1\"", 1, 24},
        {one_register("{\"enum\":{\"1.5\":\"x\"}}"), "\"1.5\"", 1, 24},
        {one_register("{\"enum\":{\"\":\"x\"}}"), "\"\"", 1, 24},
        {one_register("{\"enum\":{\"-\":\"x\"}}"), "\"-\"", 1, 24},
        {one_register("{\"enum\":{\" 1\":\"x\"}}"), "\" 1\"", 1, 24},
        {one_register("{\"enum\":{\"9223372036854775808\":\"x\"}}"), "9223372036854775808", 1, 24},
        {one_register("{\"enum\":{\"1\":2}}"), "expected a string", 1, 28},
        {one_register("{\"enum\":null}"), "invalid type: null", 1, 23},
        {one_register("{\"enum\":[\"a\"]}"), "invalid type: array", 1, 23},
        // Unknown keys must still hold well-formed JSON.
        {one_register("{\"x\":[1,]}"), "trailing comma", 1, 23},
        {"{\"x\":{\"a\":1 \"b\":2}}", "expected `,` or `}`", 1, 13},
        // Schema is checked only on an otherwise good document.
        {"{\"schema\":5,\"registers\":1}", "expected a sequence of registers", 1, 25},
    };
    for (const auto& c : cases) {
        // Adds the document to any failure message of this round, since the cases share the same
        // checks.
        SCOPED_TRACE(c.text);
        const auto r = map_from_json(c.text);
        // Has to stop the test on failure, because the lines below use error(), which needs a
        // failed result.
        ASSERT_FALSE(r.ok());
        // Tells a problem in the document apart from SchemaTooNew, the other kind of error, which
        // carries no position.
        ASSERT_TRUE(std::holds_alternative<MapLoadError::Json>(r.error().kind));
        const std::string text = fmt_map_load_error(r.error());
        EXPECT_TRUE(text.starts_with("map JSON: ")) << text;
        // Only a part of the message is compared, while the prefix and the position are pinned at
        // both ends of the text.
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with(at(c.line, c.column))) << text;
    }
}

// In the array form a register is a list of up to 20 values in fixed order. The document spells
// out all 20 defaults and adds a 21st, which must be refused at its own position.
TEST(MapJsonReadTest, TwentyFirstRegisterElementIsRefused) {
    const std::string doc =
        "[1,\"\",\"\",0,64,null,[[0,\"\",\"\",\"holding\",\"uint16\",\"ABCD\",{\"mul\":1},0,\"\",false,"
        "null,null,null,null,[],{},[],null,null,null,1]]]";
    const std::string text = load_error(doc);
    EXPECT_NE(text.find("struct Register with at most 20 elements"), std::string::npos) << text;
    // The document is a single line, so the zero-based offset plus one is the column. Searching
    // from the end finds the extra element and not an earlier 1.
    const auto column = static_cast<std::uint32_t>(doc.rfind("1]]]") + 1);
    EXPECT_TRUE(text.ends_with(at(1, column))) << text;
    // The same twenty elements without the extra one read as a default register.
    std::string twenty = doc;
    // Removes the comma and the 1, two characters, and leaves the brackets in place.
    twenty.erase(doc.rfind(",1]]]"), 2);
    // Also proves that the 20 spelled-out values are the defaults, with null for the absent
    // optional ones.
    EXPECT_EQ(load(twenty).registers, std::vector<Register>{Register{}});
}

TEST(MapJsonReadTest, EmptyObjectAndEmptyArrayAreTheDefaultMap) {
    // Spaces, tabs, line feeds and carriage returns are accepted around the document; other text
    // after it is refused as trailing characters.
    for (const char* text : {"{}", "[]", " \n\t{}\n\n", "\r\n[ ]\r\n"}) {
        SCOPED_TRACE(text);
        const Map m = load(text);
        EXPECT_EQ(m, Map{});
        // Comparing with Map{} would still pass if a default changed, so the values that matter
        // are pinned as numbers too.
        EXPECT_EQ(m.schema, 1u);
        EXPECT_EQ(m.max_per_read, 64);
        EXPECT_FALSE(m.note.has_value());
    }
}

// Schema 1 is the newest one understood. Lower numbers, including 0, are accepted and kept as
// read.
TEST(MapJsonReadTest, SchemaCheck) {
    // In the array form the schema is the first element, so this short document is valid in form
    // and fails only on its schema.
    const auto r = map_from_json("[2]");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), MapLoadError{MapLoadError::SchemaTooNew{2}});
    EXPECT_EQ(fmt_map_load_error(r.error()), "map schema 2 is newer than this version understands (1)");
    EXPECT_EQ(load("[0]").schema, 0u);
    EXPECT_EQ(load("{\"schema\":1}").schema, 1u);
    // The largest 32-bit value still reads as a number and is then refused as too new. One more,
    // 4294967296, is refused earlier as a JSON error with a position.
    const auto big = map_from_json("{\"schema\":4294967295}");
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(fmt_map_load_error(big.error()),
              "map schema 4294967295 is newer than this version understands (1)");
}

// Object keys may come in any order. The array form has to follow schema, title, category,
// address_base, max_per_read, note, registers.
TEST(MapJsonReadTest, ObjectAndArrayFormsOfTheMap) {
    const Map a = load(
        "{\"registers\":[], \"note\":\"n\", \"max_per_read\":32, \"address_base\":1, \"category\":\"HVAC\","
        " \"title\":\"Boiler\", \"schema\":1}");
    const Map b = load("[1, \"Boiler\", \"HVAC\", 1, 32, \"n\", []]");
    EXPECT_EQ(a, b);
    // Equality alone would also hold if both forms were read wrongly in the same way, so one side
    // is checked field by field.
    EXPECT_EQ(a.title, "Boiler");
    EXPECT_EQ(a.category, "HVAC");
    EXPECT_EQ(a.address_base, 1);
    EXPECT_EQ(a.max_per_read, 32);
    EXPECT_EQ(a.note, "n");
    // A null note is the same as no note, while an empty string is a note that is present.
    EXPECT_FALSE(load("{\"note\":null}").note.has_value());
    EXPECT_EQ(load("{\"note\":\"\"}").note, "");
    // An array may stop early; the elements that are not given keep their defaults.
    Map partial;
    partial.title = "T";
    EXPECT_EQ(load("[1,\"T\"]"), partial);
}

TEST(MapJsonReadTest, DefaultRegisterForms) {
    EXPECT_EQ(load_register("{}"), Register{});
    EXPECT_EQ(load_register("[]"), Register{});
    Register r;
    r.address = 5;
    r.name = "temp";
    EXPECT_EQ(load_register("[5, \"temp\"]"), r);
    // Pins the default values themselves, since the comparisons with Register{} above would follow
    // any change to them.
    const Register d = load_register("{}");
    EXPECT_EQ(d.address, 0);
    EXPECT_EQ(d.kind, RegisterKind::Holding);
    EXPECT_EQ(d.type, DataType::of(DataTypeKind::Uint16));
    EXPECT_EQ(d.order, WordOrder::ABCD);
    EXPECT_EQ(d.scale, (Scale{ScaleKind::Mul, 1.0}));
    EXPECT_EQ(d.offset, 0.0);
    EXPECT_FALSE(d.writable);
}

// The object lists its keys in exactly the reverse of the array order, so a reader that depended
// on key order would fail here.
TEST(MapJsonReadTest, EveryRegisterFieldInBothForms) {
    // The degree sign is split from the C after it, because a hex escape takes in all hex digits
    // that follow and C is one of them.
    const Register obj = load_register(
        "{\"note\":\"n\",\"group\":\"g\",\"invalid_when\":{\"bit\":4,\"address\":3},\"sentinel\":[-1,32767],"
        "\"enum\":{\"1\":\"On\",\"0\":\"Off\"},\"bits\":[\"a\",\"b\"],\"accepts\":[0,100.5],\"step\":0.5,"
        "\"max\":100,\"min\":-5,\"writable\":true,\"unit\":\"\xC2\xB0"
        "C\",\"offset\":-2.5,"
        "\"scale\":{\"div\":10},\"order\":\"CDAB\",\"type\":\"float32\",\"kind\":\"input\",\"label\":\"L\","
        "\"name\":\"temp\",\"address\":7}");
    const Register arr = load_register(
        "[7,\"temp\",\"L\",\"input\",\"float32\",\"CDAB\",{\"div\":10},-2.5,\"\xC2\xB0"
        "C\",true,-5,100,0.5,"
        "[0,100.5],[\"a\",\"b\"],{\"0\":\"Off\",\"1\":\"On\"},[-1,32767],[3,4],\"g\",\"n\"]");
    EXPECT_EQ(obj, arr);
    // Built without the reader, so an error common to both forms shows up as well.
    Register want;
    want.address = 7;
    want.name = "temp";
    want.label = "L";
    want.kind = RegisterKind::Input;
    want.type = DataType::of(DataTypeKind::Float32);
    want.order = WordOrder::CDAB;
    want.scale = Scale{ScaleKind::Div, 10.0};
    want.offset = -2.5;
    want.unit =
        "\xC2\xB0"
        "C";
    want.writable = true;
    // The document gives -5 and 100 as integers; fields that hold doubles accept them and convert.
    want.min = -5.0;
    want.max = 100.0;
    want.step = 0.5;
    want.accepts = std::pair{0.0, 100.5};
    want.bits = {"a", "b"};
    want.enum_labels = {{0, "Off"}, {1, "On"}};
    want.sentinel = {-1, 32767};
    // Address first, then bit, as in the array form [3,4]. The object form above names bit first
    // and must give the same value.
    want.invalid_when = BitRef{3, 4};
    want.group = "g";
    want.note = "n";
    EXPECT_EQ(obj, want);
}

TEST(MapJsonReadTest, EnumerationsScalesAndTypes) {
    // Besides the plain string, an enumeration may be written as an object with one key whose
    // value is null.
    EXPECT_EQ(load_register("{\"kind\":{\"input\":null}}").kind, RegisterKind::Input);
    EXPECT_EQ(load_register("{\"kind\":\"coil\"}").kind, RegisterKind::Coil);
    EXPECT_EQ(load_register("{\"kind\":\"discrete\"}").kind, RegisterKind::Discrete);
    EXPECT_EQ(load_register("{\"order\":{\"DCBA\":null}}").order, WordOrder::DCBA);
    EXPECT_EQ(load_register("{\"order\":\"BADC\"}").order, WordOrder::BADC);
    // Data type names allow surrounding spaces, capitals and short forms such as U16. Kinds and
    // word orders are matched exactly: "Holding" and "abcd" are refused.
    EXPECT_EQ(load_register("{\"type\":\" U16 \"}").type, DataType::of(DataTypeKind::Uint16));
    EXPECT_EQ(load_register("{\"type\":\"ASCII: 12\"}").type, DataType::ascii(12));
    EXPECT_EQ(load_register("{\"scale\":{\"div\":10}}").scale, (Scale{ScaleKind::Div, 10.0}));
    // A zero factor is read and kept as it is; the reader does not judge whether a scale is
    // useful.
    EXPECT_EQ(load_register("{\"scale\":{\"mul\":0}}").scale, (Scale{ScaleKind::Mul, 0.0}));
    EXPECT_EQ(load_register("{\"scale\":{\"div\":-2.5e1}}").scale, (Scale{ScaleKind::Div, -25.0}));
    const Register off = load_register("{\"offset\":5}");
    EXPECT_EQ(off.offset, 5.0);
}

TEST(MapJsonReadTest, BitReferencesAndRanges) {
    // The array form is address then bit, and both forms must read to the same reference.
    EXPECT_EQ(load_register("{\"invalid_when\":[3,4]}").invalid_when,
              load_register("{\"invalid_when\":{\"address\":3,\"bit\":4}}").invalid_when);
    EXPECT_EQ(load_register("{\"invalid_when\":[3,4]}").invalid_when, (BitRef{3, 4}));
    // The bit number is not limited to the 16 bits of a register; the reader takes what fits into
    // 0 to 255.
    EXPECT_EQ(load_register("{\"invalid_when\":{\"address\":3,\"bit\":20}}").invalid_when, (BitRef{3, 20}));
    // Both numbers are at their upper limits; 65536 and 300 are refused. The unknown keys around
    // them are skipped, also inside this nested object.
    EXPECT_EQ(
        load_register("{\"invalid_when\":{\"x\":[1],\"address\":65535,\"bit\":255,\"y\":{}}}").invalid_when,
        (BitRef{65535, 255}));
    EXPECT_FALSE(load_register("{\"invalid_when\":null}").invalid_when.has_value());
    EXPECT_FALSE(load_register("{\"accepts\":null}").accepts.has_value());
    // For optional numbers null means absent. The offset is not optional, so null is refused
    // there.
    EXPECT_FALSE(load_register("{\"min\":null,\"max\":null,\"step\":null}").min.has_value());
    EXPECT_EQ(load_register("{\"accepts\":[-1,2.5]}").accepts, (std::pair{-1.0, 2.5}));
    EXPECT_FALSE(load_register("{\"group\":null,\"note\":null}").group.has_value());
    // An empty group is present and must not be turned into an absent one.
    EXPECT_EQ(load_register("{\"group\":\"\"}").group, "");
}

TEST(MapJsonReadTest, ValueLabels) {
    // The label 7 is given twice and the last text wins. This differs from the named fields of a
    // register, where a repeated key is an error.
    const Register r =
        load_register("{\"enum\":{\"1\":\"b\",\"0\":\"a\",\"-5\":\"m\",\"7\":\"x\",\"7\":\"y\"}}");
    const std::map<std::int64_t, std::string> want = {{-5, "m"}, {0, "a"}, {1, "b"}, {7, "y"}};
    EXPECT_EQ(r.enum_labels, want);
    // The labels are ordered by number and not by their place in the document, so -5 comes first
    // although it was written third.
    EXPECT_EQ(r.enum_labels.begin()->first, -5);
    // An optional minus and digits: leading zeros are digits too.
    EXPECT_EQ(load_register("{\"enum\":{\"007\":\"x\",\"-0\":\"z\"}}").enum_labels,
              (std::map<std::int64_t, std::string>{{0, "z"}, {7, "x"}}));
    // Both ends of the signed 64-bit range are accepted as keys; 9223372036854775808, one above,
    // is refused.
    EXPECT_EQ(load_register("{\"enum\":{\"-9223372036854775808\":\"lo\",\"9223372036854775807\":\"hi\"}}")
                  .enum_labels.size(),
              2u);
}

// Only known fields are checked for repeats. Unknown keys may come twice, with values of different
// types, and may hold repeated keys themselves.
TEST(MapJsonReadTest, UnknownKeysAreSkippedEvenWhenRepeated) {
    const Map m = load(
        "{\"extra\":{\"a\":[1,{\"b\":null}],\"a\":2},\"title\":\"T\",\"extra\":[[],{}],"
        "\"registers\":[{\"x\":{\"name\":\"no\"},\"name\":\"r\",\"x\":[true,false,null,-1.5e3,\"s\"]}]}");
    EXPECT_EQ(m.title, "T");
    // Ends the test if the list is not of size one, because the next line reads element 0.
    ASSERT_EQ(m.registers.size(), 1u);
    // The "name" inside the skipped value "x" must not reach the register, so the whole value has
    // to be passed over.
    EXPECT_EQ(m.registers[0].name, "r");
    // Keys match exactly: "Title" is another, unknown key.
    EXPECT_EQ(load("{\"Title\":\"x\"}").title, "");
}

TEST(MapJsonReadTest, NoPartialMapOnFailure) {
    // The first register is fine, the second is not: the whole read fails.
    const auto r = map_from_json("{\"title\":\"T\",\"registers\":[{\"name\":\"a\"},{\"address\":70000}]}");
    // Address 70000 is above 65535. The result is then an error and not a map, so the good title
    // and first register are not handed out.
    ASSERT_FALSE(r.ok());
}

// Skipped values are still walked through, so the nesting limit has to hold for them too.
TEST(MapJsonReadTest, DeepUnknownValuesAreBounded) {
    // The brackets are balanced, so the document is valid JSON and depth is the only reason to
    // refuse it.
    const std::string deep = "{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}";
    EXPECT_NE(load_error(deep).find("nesting deeper than 128"), std::string::npos);
    // 100 levels stay below the limit of 128, so the same shape reads without an error.
    const std::string fine = "{\"x\":" + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_EQ(load_error(fine), "");
}

}  // namespace
}  // namespace korvel::core
