// The map inspector's model: the "Used by" lines from the engine's status, and the rows of a register.
#include "model/views/map/map_inspector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::app {
namespace {

// Fills in just the id and name; the tests add a transport and units where a case needs them.
engine::ConnStatus map_insp_conn(std::string id, std::string name) {
    engine::ConnStatus c;
    c.profile.id = std::move(id);
    c.profile.name = std::move(name);
    return c;
}
engine::UnitStatus map_insp_unit(std::uint8_t unit, std::string map) {
    engine::UnitStatus u;
    u.unit = unit;
    u.map_file = std::move(map);
    return u;
}

TEST(MapUsedBy, ListsEachConnectionAndUnitOnceInTheEnginesOrder) {
    engine::ConnStatus sim = map_insp_conn("sim", "Simulator");
    engine::SimulatorTransport t;
    t.map_file = "m.korvelmap.json";
    t.unit = 10;
    sim.profile.transport = t;
    // Unit 10 is named both by the transport and by the unit list, yet one line is expected,
    // "serves unit 10".
    sim.units = {map_insp_unit(10, "m.korvelmap.json")};
    engine::ConnStatus bench = map_insp_conn("bench", "Bench RS-485");
    // Unit 3 is listed twice and must give a single line; unit 4 uses another map and must give
    // none.
    bench.units = {map_insp_unit(3, "m.korvelmap.json"), map_insp_unit(3, "m.korvelmap.json"),
                   map_insp_unit(4, "other.korvelmap.json")};
    const std::vector<engine::ConnStatus> conns{sim, bench};
    EXPECT_EQ(map_used_by_lines(conns, "m.korvelmap.json"),
              (std::vector<std::string>{"Simulator \xC2\xB7 serves unit 10", "Bench RS-485 \xC2\xB7 unit 3"}));
    EXPECT_TRUE(map_used_by_lines(conns, "none.korvelmap.json").empty());

    MapEditorState s;
    s.file_name = "m.korvelmap.json";
    // The first call for revision 7 builds the two lines and keeps them in the state.
    EXPECT_EQ(map_used_by(s, conns, 7).size(), 2u);
    // The same revision: the lines are not built again.
    EXPECT_EQ(map_used_by(s, {}, 7).size(), 2u);
    // A new revision forces a rebuild, here from no connections. Changed connections passed under
    // an old revision would go unnoticed.
    EXPECT_TRUE(map_used_by(s, {}, 8).empty());

    EXPECT_EQ(map_used_by_count(0), "0 devices");
    EXPECT_EQ(map_used_by_count(1), "1 device");
    EXPECT_EQ(map_used_by_count(3), "3 devices");
}

std::string map_insp_value(const std::vector<MapInspectorRow>& rows, std::string_view label) {
    for (const MapInspectorRow& r : rows)
        if (r.label == label) return r.value;
    return "<none>";
}

TEST(MapInspectorRows, ShowWhatIsSet) {
    core::Register r;
    r.name = "temp_room";
    r.address = 100;
    r.kind = core::RegisterKind::Holding;
    r.type = core::DataType::of(core::DataTypeKind::Float32);
    r.order = core::WordOrder::CDAB;
    // Division by 100 gives the range two decimals, so the minimum reads "0.00" and the unset
    // maximum a dash.
    r.scale = core::Scale{core::ScaleKind::Div, 100};
    r.min = 0;
    r.invalid_when = core::BitRef{100, 3};
    auto rows = map_inspector_rows(r, core::AddressNotation::Modicon);
    // Float32 takes two words, so address 100 reads 40101 to 40102. The literal is split because a
    // hex escape would otherwise swallow the digits after \x93.
    EXPECT_EQ(rows.front(), (MapInspectorRow{"address", "40101\xE2\x80\x93" "40102", ui::Tone::Number}));
    EXPECT_EQ(map_insp_value(rows, "order"), "CDAB \xC2\xB7 word swap, low word first");
    EXPECT_EQ(map_insp_value(rows, "range"), "0.00 \xE2\x80\xA6 \xE2\x80\x94");
    EXPECT_EQ(map_insp_value(rows, "invalid when"), "bit 3 of 40101");
    EXPECT_EQ(map_insp_value(rows, "offset"), "<none>");
    EXPECT_EQ(map_insp_value(rows, "label"), "<none>");
    EXPECT_EQ(map_insp_value(rows, "group"), "<none>");

    // The type is still Float32 and the order still CDAB; the coil kind alone removes the order
    // row.
    r.kind = core::RegisterKind::Coil;
    r.offset = -40;
    r.group = "";
    r.label = "Room temperature";
    rows = map_inspector_rows(r, core::AddressNotation::Protocol);
    EXPECT_EQ(map_insp_value(rows, "order"), "<none>");
    EXPECT_EQ(map_insp_value(rows, "offset"), "-40");
    EXPECT_EQ(map_insp_value(rows, "group"), "");
    EXPECT_EQ(map_insp_value(rows, "label"), "Room temperature");

    r.kind = core::RegisterKind::Input;
    // Two characters fit in one word, which has no word order; three need a second word, and the
    // row appears.
    r.type = core::DataType::ascii(2);
    EXPECT_EQ(map_insp_value(map_inspector_rows(r, core::AddressNotation::Protocol), "order"), "<none>");
    r.type = core::DataType::ascii(3);
    EXPECT_NE(map_insp_value(map_inspector_rows(r, core::AddressNotation::Protocol), "order"), "<none>");
}

TEST(MapInspectorRows, RangeDecimalsFromTheScale) {
    struct Case {
        core::Scale scale;
        int decimals;
    };
    // The count follows the factor's size: 0.001 gives 3, 1e-9 stops at 4, zero gives 0, and -0.05
    // gives 1 with its sign ignored.
    const Case cases[] = {{{core::ScaleKind::Div, 10}, 1},       {{core::ScaleKind::Mul, 1}, 0},
                          {{core::ScaleKind::Mul, 0.001}, 3},    {{core::ScaleKind::Mul, 1e-9}, 4},
                          {{core::ScaleKind::Mul, 0}, 0},        {{core::ScaleKind::Div, 0}, 0},
                          {{core::ScaleKind::Mul, -0.05}, 1}};
    for (const Case& c : cases) EXPECT_EQ(map_range_decimals(c.scale), c.decimals) << c.scale.factor;
}

}  // namespace
}  // namespace korvel::app
