// The Bus tab in frames on the demo world: the device table of a serial line, a clicked row that the
// inspector follows, a double-click that asks for the unit's device tab, and the Modbus TCP note.
#include "ui/views/bus/bus_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/fixture/fixture.hpp"
#include "model/views/bus/bus_view.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/table_layout.hpp"
#include "ui/support/view_world.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {
namespace {

using testing::joined_texts;
using testing::KitHarness;
using testing::Views;

struct BusWorld {
    Views v;
    app::TabViewState tab;
    float width = 1500;
    KitHarness h;

    // The harness's display is at least as wide as the view.
    explicit BusWorld(std::string connection, float w = 1500)
        : tab(app::BusViewState{std::move(connection)}), width(w), h(Size{std::max(w, 1440.0f), 900}) {
        v.status = app::build_fixture();
        h.scene([this](Ui& ui) {
            ViewContext ctx = v.context();
            Ui area = ui.child(Rect{0, 0, width, 760}, Flow::TopDown, 0xB05u);
            show_tab_body(area, ctx, tab);
        });
    }
    app::BusViewState& state() { return std::get<app::BusViewState>(tab); }
    const engine::ConnStatus& conn() {
        return *engine::find_conn_status(v.status.connections, state().connection);
    }
    // Moves onto the row whose device cell shows `name`: the table is drawn after the bus panel, whose
    // timeline names the units too.
    void to_row(std::string_view name) {
        const auto cell = h.texts(name);
        ASSERT_FALSE(cell.empty()) << name;
        h.move_to(Point{cell.back().a.x + 4, cell.back().a.y + 4});
    }
};

TEST(BusView, SerialLineShowsEveryUnitAndSelectsTheSilentOne) {
    BusWorld w("bench", 1880);  // every column at its width beside the inspector
    w.h.frame();
    for (const engine::UnitStatus& u : w.conn().units) EXPECT_EQ(w.h.texts(u.name).size(), 1u) << u.name;
    for (const char* header : {"unit", "device", "map file", "interval", "reads", "/cycle", "backoff", "occupancy",
                               "of 10 s", "last error"})
        EXPECT_FALSE(w.h.texts(header).empty()) << header;
    EXPECT_TRUE(w.h.texts("Modbus TCP: no shared bus.").empty());
    // The unit that does not answer is selected first, and the inspector shows it.
    EXPECT_EQ(w.state().selected_unit, 41);
    EXPECT_EQ(w.h.texts("Unit 41").size(), 1u);
    EXPECT_FALSE(w.h.texts("Scheduler").empty());
    EXPECT_FALSE(w.h.texts("Live").empty());
    // Its back-off: the fixture's next try is 5 s after the frozen "now".
    bool backoff = false;
    for (const PaintOp& op : w.h.ops_of(PaintKind::Text))
        backoff = backoff || op.text.ends_with(" s \xC2\xB7 next in 5 s");
    EXPECT_TRUE(backoff);
    EXPECT_NE(w.state().seen_revision, 0u);
    EXPECT_EQ(w.state().reads_per_unit.size(), w.conn().units.size());
}

TEST(BusView, ClickedRowIsInspectedAndADoubleClickAsksToOpenIt) {
    BusWorld w("bench");
    // The port is described after the first frame, and the head takes the height of its content from
    // the frame before: the table settles in the third.
    w.h.frame();
    w.h.frame();
    w.h.frame();
    w.to_row("Main panel meter");
    w.h.press();
    w.h.release();
    w.h.frame();
    EXPECT_EQ(w.state().selected_unit, 21);
    EXPECT_EQ(w.h.texts("Unit 21").size(), 1u);
    EXPECT_TRUE(w.h.texts("Unit 41").empty());
    EXPECT_FALSE(w.state().open_unit) << "a single click only selects";

    w.to_row("Phase monitor");
    w.h.press();
    w.h.release();
    w.h.press();
    w.h.release();
    EXPECT_EQ(w.state().open_unit, 30);
    EXPECT_EQ(w.state().selected_unit, 30);
}

TEST(BusView, TheInspectorsFooterOpensTheUnitAndSaysHowUnitsShareTheLink) {
    struct Case {
        const char* connection;
        std::uint8_t selected;
        const char* note;
    };
    const Case cases[] = {
        {"bench", 41, "Units share one line: one transaction at a time"},
        {"irr", 0, "Each unit is its own socket transaction"},
    };
    for (const Case& c : cases) {
        BusWorld w(c.connection);
        w.h.frames(3);
        ASSERT_TRUE(w.state().selected_unit) << c.connection;
        const std::uint8_t selected = c.selected != 0 ? c.selected : *w.state().selected_unit;
        EXPECT_EQ(w.state().selected_unit, selected) << c.connection;
        const auto note = w.h.texts(c.note);
        ASSERT_EQ(note.size(), 1u) << c.connection;
        EXPECT_EQ(note[0].font_size, 11.0f) << c.connection;
        EXPECT_EQ(note[0].color, current_theme().text_faint) << c.connection;
        // The footer sits at the bottom of the panel, the note after the button.
        const ItemRecord& open = w.h.require("Open");
        EXPECT_GT(open.rect.y, 600) << c.connection;
        EXPECT_GT(note[0].a.x, open.rect.x + open.rect.width) << c.connection;
        EXPECT_FALSE(w.state().open_unit) << c.connection;
        w.h.click("Open");
        EXPECT_EQ(w.state().open_unit, selected) << c.connection;
    }
}

TEST(BusView, ModbusTcpShowsTheNoteAndTheSummaryWithoutOccupancy) {
    BusWorld w("irr");
    w.h.frame();
    EXPECT_EQ(w.h.texts("Modbus TCP: no shared bus.").size(), 1u);
    EXPECT_NE(joined_texts(w.h, current_theme().text_muted).find("transaction to 192.168.50.10:502, matched by MBAP"),
              std::string::npos);
    EXPECT_EQ(w.h.texts("2").size() >= 1, true);
    EXPECT_EQ(w.h.texts(" units").size(), 1u);
    EXPECT_EQ(w.h.texts("polled every 5 s \xC2\xB7 timeout 300 ms").size(), 1u);
    EXPECT_TRUE(w.h.texts("occupancy").empty());
    EXPECT_FALSE(w.h.texts("Fertigation PLC").empty());
    // The inspector has no inter-frame gap on TCP.
    EXPECT_EQ(w.h.texts("n/a on TCP").size(), 1u);
    EXPECT_FALSE(w.state().adapter_latency_us);
}

TEST(BusView, SimulatorWithAndWithoutLineSettings) {
    BusWorld w("sim");
    w.h.frame();
    EXPECT_TRUE(w.h.texts("Modbus TCP: no shared bus.").empty());
    EXPECT_FALSE(w.h.texts("occupancy").empty());

    auto& sim = std::get<engine::SimulatorTransport>(
        engine::find_conn_status(w.v.status.connections, "sim")->profile.transport);
    sim.line.reset();
    ++w.v.status.revision;
    w.h.frame();
    EXPECT_EQ(w.h.texts("Modbus TCP: no shared bus.").size(), 1u);
    EXPECT_NE(joined_texts(w.h, current_theme().text_muted).find("transaction to 127.0.0.1:5020, matched"),
              std::string::npos);
    EXPECT_TRUE(w.h.texts("occupancy").empty());
    EXPECT_FALSE(w.state().adapter_latency_us);
}

TEST(BusView, SelectionMovesWhenItsUnitLeaves) {
    BusWorld w("bench");
    w.h.frame();
    w.state().selected_unit = 21;
    w.h.frame();
    EXPECT_EQ(w.h.texts("Unit 21").size(), 1u);
    auto& units = engine::find_conn_status(w.v.status.connections, "bench")->units;
    std::erase_if(units, [](const engine::UnitStatus& u) { return u.unit == 21; });
    ++w.v.status.revision;
    w.h.frame();
    EXPECT_EQ(w.state().selected_unit, 41) << "the unit that does not answer";
    EXPECT_EQ(w.h.texts("Unit 41").size(), 1u);
}

// What the table is opened for (each unit, its state and its last error) lies in view without scrolling
// sideways at the usual window sizes and in a pane of a split; the other columns give way.
TEST(BusView, TheAnswerColumnsStayInViewInNarrowAreas) {
    for (const testing::TabArea& area : testing::tab_areas()) {
        SCOPED_TRACE(area.what);
        BusWorld w("bench");
        w.width = area.rect.width;
        w.h.frames(3);
        for (std::string_view title : {"unit", "device", "last error"})
            testing::expect_header_in_view(w.h, title);
    }
}

}  // namespace
}  // namespace korvel::ui

namespace korvel::ui {
namespace {

// The tab as the program draws it, the timeline inside the tab's scroll area: hovering a bar describes
// its exchange.
TEST(BusView, HoveringATimelineBarInTheTabShowsItsTip) {
    BusWorld w("bench", 1280);
    w.h.frames(3);  // the head's scroll area takes its content's height
    std::vector<PaintOp> tx;
    for (const PaintOp& op : w.h.ops_of(PaintKind::Fill))
        if (op.color == current_theme().primary && op.rect.height == 14) tx.push_back(op);
    ASSERT_FALSE(tx.empty());
    w.h.move_to(Point{tx.front().rect.x + 0.4f, tx.front().rect.y + 7});
    w.h.frame();
    w.h.frame();
    bool tip = false;
    for (const PaintOp& op : w.h.ops_of(PaintKind::Text))
        tip = tip || (op.text.starts_with("unit ") && op.text.find(" \xc2\xb7 ") != std::string::npos);
    EXPECT_TRUE(tip);
}

}  // namespace
}  // namespace korvel::ui
