/*
 * Runs diff_maps on pairs of small maps and compares the returned change list with one written by
 * hand. The table-driven test starts both sides from the same base map, lets a case edit one or
 * both, and checks the result, including its order. It then writes both maps as JSON to see that
 * the call left its inputs alone. Two further tests look at register_diff_fields, the JSON object
 * of a register's members, and pin which members it leaves out; the texts in the expected register
 * changes follow the same rules.
 */
#include "korvel/core/map_diff.hpp"
#include "korvel/core/map_json.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

using namespace korvel::core;
using namespace korvel::core::map_change;

namespace {

// Sets only the name and the address. The rest stays at the defaults, so an expected change list
// needs to mention only what a case sets itself.
Register make(std::string name, std::uint16_t address) {
    Register r;
    r.name = std::move(name);
    r.address = address;
    return r;
}

// Returns a new map on each call, so a case may edit its copy freely and the expected lists can
// call this again for untouched registers. Only "flow" has a label, type, scale and unit away from
// the defaults, which lets cases show such a value changing or going away.
Map base_map() {
    Map m;
    m.title = "Boiler";
    m.category = "Heating";
    Register flow = make("flow", 10);
    flow.label = "Flow temperature";
    flow.type = DataType::of(DataTypeKind::Int16);
    flow.scale = Scale{ScaleKind::Mul, 0.1};
    flow.unit = "\u00B0C";
    m.registers = {make("status", 0), flow, make("pump", 20)};
    return m;
}

// Finds the first register of that name, which matters in cases with repeated names. The reference
// points into the vector, so it must not be used after registers are inserted, added or cleared.
Register& reg(Map& m, std::string_view name) {
    for (auto& r : m.registers)
        if (r.name == name) return r;
    // A mistyped name in a case ends the test here, so it cannot pass as an edit that did nothing.
    throw std::logic_error("no such register");
}

// A register holding this value is not equal to its own copy, so such registers have to be
// compared through their JSON text.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Pins how registers are paired, how values are written and in what order changes come out.
// Registers pair by name first; address and list order only decide between registers that share a
// name.
TEST(DiffMaps, WorkedExamples) {
    struct Case {
        const char* what;
        std::function<void(Map& old_map, Map& new_map)> edit;
        // Compared as a whole list, so order and count matter. A MapField holds plain text
        // (Boiler), a RegisterField holds JSON text ("int16" with its quotes). In a RegisterField
        // an empty text means that the member is left out on that side.
        std::vector<MapChange> want;
    };
    const Case cases[] = {
        {"identical maps", [](Map&, Map&) {}, {}},
        {"same registers in another order",
         [](Map&, Map& n) { std::swap(n.registers[0], n.registers[2]); },
         {}},
        {"register moved from 10 to 12",
         [](Map&, Map& n) { reg(n, "flow").address = 12; },
         {RegisterField{"flow", "address", "10", "12"}}},
        {"only the title",
         [](Map&, Map& n) { n.title = "Boiler 2"; },
         {MapField{"title", "Boiler", "Boiler 2"}}},
        {"note removed", [](Map& o, Map&) { o.note = "old note"; }, {MapField{"note", "old note", ""}}},
        {"note from absent to empty", [](Map&, Map& n) { n.note = ""; }, {}},
        {"every map field, in order",
         [](Map&, Map& n) {
             // Assigned in another order than the expected list, which shows that the output
             // follows a fixed field order and not the order of the edits. The title stays the
             // same and so has no entry.
             n.note = "n";
             n.max_per_read = 125;
             n.address_base = 1;
             n.category = "";
             n.schema = 2;
         },
         {MapField{"schema", "1", "2"}, MapField{"category", "Heating", ""},
          MapField{"address_base", "0", "1"}, MapField{"max_per_read", "64", "125"},
          MapField{"note", "", "n"}}},
        {"register renamed",
         [](Map&, Map& n) { reg(n, "flow").name = "flow_temp"; },
         {RegisterAdded{[] {
              // The name is the pairing key, so a rename is one added and one removed register.
              // The added one keeps address 10 and the other values of "flow".
              Register r = base_map().registers[1];
              r.name = "flow_temp";
              return r;
          }()},
          RegisterRemoved{base_map().registers[1]}}},
        {"made writable",
         [](Map&, Map& n) { reg(n, "pump").writable = true; },
         {RegisterField{"pump", "writable", "", "true"}}},
        {"scale from x1 to /1",
         [](Map&, Map& n) {
             // Dividing by 1 and multiplying by 1 are both neutral and left out of the compared
             // members, so two unequal Scale values give no change.
             reg(n, "pump").scale = Scale{ScaleKind::Div, 1};
         },
         {}},
        {"kind holding to input",
         [](Map&, Map& n) { reg(n, "pump").kind = RegisterKind::Input; },
         {RegisterField{"pump", "kind", "", "\"input\""}}},
        {"several members in name order",
         [](Map&, Map& n) {
             // Edits type, address and label in that order, but the changes come sorted by member
             // name. The emptied label is left out of the members, hence the empty new text.
             Register& r = reg(n, "flow");
             r.type = DataType::of(DataTypeKind::Uint32);
             r.address = 11;
             r.label = "";
         },
         {RegisterField{"flow", "address", "10", "11"},
          RegisterField{"flow", "label", "\"Flow temperature\"", ""},
          RegisterField{"flow", "type", "\"int16\"", "\"uint32\""}}},
        {"two old registers named alike, one left: the other is removed",
         [](Map& o, Map& n) {
             // An equal address pairs before list order does: the new register at 2 takes the
             // second old one, and the one at 1 is left over. Pairing by position would report an
             // address change from 1 to 2 and remove the wrong register.
             o.registers = {make("a", 1), make("a", 2)};
             n.registers = {make("a", 2)};
         },
         {RegisterRemoved{make("a", 1)}}},
        {"new map without registers",
         [](Map&, Map& n) { n.registers.clear(); },
         {RegisterRemoved{base_map().registers[0]}, RegisterRemoved{base_map().registers[1]},
          RegisterRemoved{base_map().registers[2]}}},
        {"old map without registers",
         [](Map& o, Map&) { o.registers.clear(); },
         {RegisterAdded{base_map().registers[0]}, RegisterAdded{base_map().registers[1]},
          RegisterAdded{base_map().registers[2]}}},
        {"added and changed interleave in new order, removed last",
         [](Map& o, Map& n) {
             // The new order becomes status, fresh, flow, pump. The changes follow it, with no
             // entry for the unchanged "flow", and "gone" comes last because it has no place in
             // the new map.
             o.registers.push_back(make("gone", 30));
             n.registers.insert(n.registers.begin() + 1, make("fresh", 5));
             reg(n, "pump").address = 21;
             reg(n, "status").unit = "bar";
         },
         {RegisterField{"status", "unit", "", "\"bar\""}, RegisterAdded{make("fresh", 5)},
          RegisterField{"pump", "address", "20", "21"}, RegisterRemoved{make("gone", 30)}}},
        {"names are case-sensitive",
         [](Map&, Map& n) { reg(n, "pump").name = "Pump"; },
         {RegisterAdded{make("Pump", 20)}, RegisterRemoved{make("pump", 20)}}},
        {"empty names pair with each other",
         [](Map& o, Map& n) {
             // An empty name is a key like any other. The addresses 1 and 3 differ, yet the two
             // still pair, so the result is a change and not an add with a remove.
             o.registers = {make("", 1)};
             n.registers = {make("", 3)};
         },
         {RegisterField{"", "address", "1", "3"}}},
        {"scale divides by ten",
         [](Map&, Map& n) {
             // Multiplying by 0.1 and dividing by 10 mean the same arithmetic, but the comparison
             // looks at the written form, so this counts as a change.
             reg(n, "flow").scale = Scale{ScaleKind::Div, 10};
         },
         {RegisterField{"flow", "scale", "{\"mul\":0.1}", "{\"div\":10.0}"}}},
        {"offset, min, max, step as numbers",
         [](Map& o, Map& n) {
             // Only min exists on the old side, so the other three go from empty text to a value.
             // Whole numbers keep a decimal part (100.0), and large or tiny ones use an exponent
             // with a sign (1e+16, 1.5e-7).
             reg(o, "pump").min = 0.1;
             Register& r = reg(n, "pump");
             r.offset = -0.5;
             r.min = 1e16;
             r.max = 1.5e-7;
             r.step = 100.0;
         },
         {RegisterField{"pump", "max", "", "1.5e-7"}, RegisterField{"pump", "min", "0.1", "1e+16"},
          RegisterField{"pump", "offset", "", "-0.5"}, RegisterField{"pump", "step", "", "100.0"}}},
        {"negative zero offset is no offset", [](Map&, Map& n) { reg(n, "pump").offset = -0.0; }, {}},
        {"non-finite numbers become null",
         [](Map& o, Map& n) {
             // Comparing the doubles themselves would report max as changed, since NaN differs
             // from NaN. A min that was absent and is now null does count as a change.
             reg(o, "pump").max = kNaN;
             reg(n, "pump").max = kNaN;  // null on both sides: equal
             reg(n, "pump").min = std::numeric_limits<double>::infinity();
         },
         {RegisterField{"pump", "min", "", "null"}}},
        {"accepts, sentinel, invalid_when",
         [](Map&, Map& n) {
             Register& r = reg(n, "pump");
             // The range holds doubles and is written with decimals, the sentinels are integers
             // and are written without.
             r.accepts = std::pair{-30.0, 10.0};
             r.sentinel = {32767, -1};
             r.invalid_when = BitRef{5, 6};
         },
         {RegisterField{"pump", "accepts", "", "[-30.0,10.0]"},
          RegisterField{"pump", "invalid_when", "", "{\"address\":5,\"bit\":6}"},
          RegisterField{"pump", "sentinel", "", "[32767,-1]"}}},
        {"bits and enum labels",
         [](Map&, Map& n) {
             Register& r = reg(n, "pump");
             r.bits = {"run", "al\"arm"};
             // The integer keys become JSON strings and sort as text, so "10" comes before "2" in
             // the expected output although the numeric order is the reverse.
             r.enum_labels = {{0, "off"}, {1, "on"}, {2, "fault"}, {10, "test"}};
         },
         {RegisterField{"pump", "bits", "", "[\"run\",\"al\\\"arm\"]"},
          RegisterField{"pump", "enum", "", "{\"0\":\"off\",\"1\":\"on\",\"10\":\"test\",\"2\":\"fault\"}"}}},
        {"group and note also when empty",
         [](Map& o, Map& n) {
             // A group or note that is present but empty is written as a quoted empty string,
             // which differs from being absent. An empty label or unit, and an empty note of the
             // map itself, count as absent.
             reg(o, "pump").group = "clock";
             reg(n, "pump").group = "";
             reg(n, "pump").note = "";
         },
         {RegisterField{"pump", "group", "\"clock\"", "\"\""}, RegisterField{"pump", "note", "", "\"\""}}},
        {"texts keep the map file's escapes",
         [](Map&, Map& n) { reg(n, "flow").label = "a\tb\n\u00B0\x01"; },
         {RegisterField{"flow", "label", "\"Flow temperature\"", "\"a\\tb\\n\u00B0\\u0001\""}}},
        {"two registers of one name, unchanged",
         [](Map& o, Map& n) {
             // Shares its name with the register at 0 but has another address and kind. Matching
             // by name alone could cross the two and report false changes.
             Register twin = make("status", 30);
             twin.kind = RegisterKind::Coil;
             o.registers.push_back(twin);
             n.registers.push_back(twin);
         },
         {}},
        {"two registers of one name at one address, unchanged",
         [](Map& o, Map& n) {
             // Name and address are both the same here, so only the type tells the two apart.
             // Crossing them would report two type changes.
             Register twin = make("pump", 20);
             twin.type = DataType::of(DataTypeKind::Bits);
             o.registers.push_back(twin);
             n.registers.push_back(twin);
         },
         {}},
        {"two registers of one name, listed the other way round",
         [](Map& o, Map& n) {
             // The register at 30 is last in the old map and first in the new one. Pairing by
             // address gives no change; pairing by position would give two address changes.
             o.registers.push_back(make("status", 30));
             n.registers.insert(n.registers.begin(), make("status", 30));
         },
         {}},
        {"two registers of one name, the second one changed",
         [](Map& o, Map& n) {
             o.registers.push_back(make("status", 30));
             Register changed = make("status", 30);
             changed.unit = "V";
             n.registers.push_back(changed);
         },
         {RegisterField{"status", "unit", "", "\"V\""}}},
        {"two registers of one name, one moved: paired in their order",
         [](Map& o, Map& n) {
             // The registers at 0 pair by address first. What remains, 30 and 31, is then paired
             // in list order and gives a move, not an add with a remove.
             o.registers.push_back(make("status", 30));
             n.registers.push_back(make("status", 31));
         },
         {RegisterField{"status", "address", "30", "31"}}},
        {"a third register of a name is added",
         [](Map& o, Map& n) {
             // Addresses 0 and 30 find their partners, so the one at 40 has no old register left
             // to pair with and is added.
             o.registers.push_back(make("status", 30));
             n.registers.push_back(make("status", 30));
             n.registers.push_back(make("status", 40));
         },
         {RegisterAdded{make("status", 40)}}},
        {"one of two registers of a name is removed",
         [](Map& o, Map& n) {
             o.registers.push_back(make("status", 30));
             (void)n;
         },
         {RegisterRemoved{make("status", 30)}}},
        {"word order and ascii type",
         [](Map&, Map& n) {
             reg(n, "pump").order = WordOrder::DCBA;
             reg(n, "pump").type = DataType::ascii(8);
         },
         {RegisterField{"pump", "order", "", "\"DCBA\""},
          RegisterField{"pump", "type", "\"uint16\"", "\"ascii:8\""}}},
    };
    for (const auto& c : cases) {
        Map old_map = base_map(), new_map = base_map();
        c.edit(old_map, new_map);
        // Taken after the edit and before the call, so a later difference could only come from
        // diff_maps.
        const Map old_copy = old_map, new_copy = new_map;
        EXPECT_EQ(diff_maps(old_map, new_map), c.want) << c.what;
        // Neither map is changed (a NaN never equals itself, so those maps are compared as written).
        EXPECT_EQ(map_to_json(old_map), map_to_json(old_copy)) << c.what;
        EXPECT_EQ(map_to_json(new_map), map_to_json(new_copy)) << c.what;
    }
}

// Sets each member to something that is written out, so the name list below is the full set. The
// stored enum_labels appear under the shorter name "enum".
TEST(RegisterDiffFields, MembersInByteOrder) {
    Register r = make("full", 7);
    r.label = "L";
    r.kind = RegisterKind::Coil;
    r.type = DataType::of(DataTypeKind::Enum);
    r.order = WordOrder::CDAB;
    r.scale = Scale{ScaleKind::Mul, 2};
    r.offset = 1;
    r.unit = "u";
    r.writable = true;
    // Zero is enough here because min is optional and its presence decides. The offset above needs
    // a non-zero value, since a zero offset is left out.
    r.min = 0;
    r.max = 1;
    r.step = 1;
    r.accepts = std::pair{0.0, 1.0};
    r.bits = {"b0"};
    r.enum_labels = {{-1, "neg"}};
    r.sentinel = {-1};
    r.invalid_when = BitRef{1, 2};
    r.group = "g";
    r.note = "n";
    std::vector<std::string> names;
    // Kept in a named variable because items() only refers to the object; calling it on a
    // temporary would leave the loop reading a destroyed value.
    const nlohmann::json fields = register_diff_fields(r);
    for (const auto& [name, v] : fields.items()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"accepts",      "address", "bits",   "enum",  "group",
                                               "invalid_when", "kind",    "label",  "max",   "min",
                                               "name",         "note",    "offset", "order", "scale",
                                               "sentinel",     "step",    "type",   "unit",  "writable"}));
    EXPECT_EQ(
        json_diff_text(register_diff_fields(r)),
        "{\"accepts\":[0.0,1.0],\"address\":7,\"bits\":[\"b0\"],\"enum\":{\"-1\":\"neg\"},\"group\":\"g\","
        "\"invalid_when\":{\"address\":1,\"bit\":2},\"kind\":\"coil\",\"label\":\"L\",\"max\":1.0,\"min\":0."
        "0,"
        "\"name\":\"full\",\"note\":\"n\",\"offset\":1.0,\"order\":\"CDAB\",\"scale\":{\"mul\":2.0},"
        "\"sentinel\":[-1],\"step\":1.0,\"type\":\"enum\",\"unit\":\"u\",\"writable\":true}");

    // A default register has only the members that are always there.
    EXPECT_EQ(json_diff_text(register_diff_fields(Register{})),
              "{\"address\":0,\"name\":\"\",\"type\":\"uint16\"}");
}

// Covers the neutral test for scales: a factor of exactly 1 is left out for both kinds, while 0
// and NaN are still written, NaN as null.
TEST(RegisterDiffFields, ScaleShownOnlyWhenNotNeutral) {
    struct Case {
        Scale scale;
        const char* text;  // empty when the member is left out
    };
    const Case cases[] = {
        {{ScaleKind::Mul, 1}, ""},
        {{ScaleKind::Div, 1}, ""},
        {{ScaleKind::Div, 4}, "{\"div\":4.0}"},
        {{ScaleKind::Mul, 0.01}, "{\"mul\":0.01}"},
        {{ScaleKind::Div, 0}, "{\"div\":0.0}"},
        {{ScaleKind::Mul, kNaN}, "{\"mul\":null}"},
    };
    for (const auto& c : cases) {
        Register r;
        r.scale = c.scale;
        const auto o = register_diff_fields(r);
        // The object is const, and its operator[] requires the key to exist, so contains() has to
        // come first.
        const std::string text = o.contains("scale") ? json_diff_text(o["scale"]) : "";
        EXPECT_EQ(text, c.text) << fmt_scale(c.scale);
    }
}
