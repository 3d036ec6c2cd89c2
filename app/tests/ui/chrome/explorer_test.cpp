// The Explorer panel drawn over the demo world: its rows and badges, the search, the header buttons
// and the row menus queuing their actions.
#include "ui/chrome/explorer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "model/fixture/fixture.hpp"
#include "model/workbench/rows.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using app::TreeNode;
using app::TreeNodeKind;
using app::WorkbenchState;
namespace act = app::action;
using testing::KitHarness;

TreeNode node(TreeNodeKind k, std::size_t i, std::uint8_t u = 0) {
    return TreeNode{k, u, i};
}

struct ExplorerScene {
    KitHarness& h;
    WorkbenchState state;
    std::vector<app::AppAction> actions;
    bool recording = false;
    std::string recording_id;
    Rect panel{0, 0, 320, 700};

    explicit ExplorerScene(KitHarness& harness) : h(harness) {
        const app::StatusSnapshot snap = app::build_fixture();
        std::vector<engine::ConnectionProfile> profiles;
        for (const auto& c : snap.connections) profiles.push_back(c.profile);
        app::refresh_problem_summaries(state, profiles, snap.connections, snap.changed_at);
        for (std::size_t i = 0; i < state.sites.size(); ++i)
            state.expanded.insert(node(TreeNodeKind::Site, i));
        h.scene([this](Ui& ui) {
            Ui body = ui.child(panel, Flow::TopDown, 5);
            ExplorerContext ctx{state, state.explorer_filter, recording, recording_id, actions};
            show_explorer(body, ctx);
        });
        h.frame();
    }
    std::size_t row_of(std::string_view name) const {
        for (std::size_t i = 0; i < state.rows.size(); ++i)
            if (state.rows[i].name == name) return i;
        ADD_FAILURE() << name;
        return 0;
    }
};

TEST(ExplorerPanel, DemoWorldShowsSitesConnectionsUnitsAndBadges) {
    KitHarness h;
    ExplorerScene sc(h);
    ASSERT_EQ(sc.state.sites.size(), 3u);
    for (const char* label : {"Decoder", "Bench", "Cold storage plant", "Irrigation farm", "Bench RS-485",
                              "Simulator", "Cold rooms, line A", "Irrigation PLC", "Pump house"})
        EXPECT_TRUE(h.item(label)) << label;
    EXPECT_FALSE(h.item("EEV controller"));  // connections start closed
    EXPECT_EQ(h.texts("Explorer").size(), 1u);
    EXPECT_EQ(h.require("Bench").rect.height, kExplorerRowHeight);
    // The failed pump house shows its problem word in the danger colour.
    ASSERT_FALSE(h.texts("refused").empty());
    EXPECT_EQ(h.texts("refused")[0].color, dark_theme.danger);

    // Opening the bench connection shows its views and units with their badges.
    h.click("Bench RS-485");
    ASSERT_FALSE(sc.actions.empty());
    const TreeNode bench = node(TreeNodeKind::Connection, sc.row_of("Bench RS-485"));
    EXPECT_EQ(sc.actions.back(), (app::AppAction{act::ToggleTreeNode{bench}}));
    sc.state.expanded.insert(bench);
    h.frame();
    for (const char* label : {"Bus", "Traffic", "Scan", "Cold room 1 controller", "EEV controller"})
        EXPECT_TRUE(h.item(label)) << label;
    ASSERT_FALSE(h.texts("no reply").empty());
    EXPECT_EQ(h.texts("no reply")[0].color, dark_theme.danger);
    EXPECT_FALSE(h.texts("10").empty());  // the unit pill

    sc.actions.clear();
    h.click("EEV controller");
    ASSERT_EQ(sc.actions.size(), 1u);
    EXPECT_EQ(sc.actions[0], (app::AppAction{act::OpenTab{node(TreeNodeKind::Device, bench.index, 41)}}));
}

TEST(ExplorerPanel, SearchNarrowsTheTreeAndEscapeClearsIt) {
    KitHarness h;
    ExplorerScene sc(h);
    h.click("Search devices, unit IDs, registers");
    h.type("Valve");
    h.frame();
    EXPECT_EQ(sc.state.explorer_filter, "Valve");
    EXPECT_TRUE(h.item("Irrigation farm"));
    EXPECT_TRUE(h.item("Irrigation PLC"));
    EXPECT_TRUE(h.item("Valve module, sectors C-D"));
    EXPECT_FALSE(h.item("Fertigation PLC"));
    EXPECT_FALSE(h.item("Bench"));
    EXPECT_FALSE(h.item("Decoder"));
    EXPECT_FALSE(h.item("Devices"));
    // The match is drawn in the link colour.
    EXPECT_FALSE(h.texts("Valve").empty());
    EXPECT_EQ(h.texts("Valve")[0].color, dark_theme.link);

    h.type("zzz");
    h.frame();
    EXPECT_FALSE(h.texts("Nothing matches \xE2\x80\x9CValvezzz\xE2\x80\x9D.").empty());
    h.key(ImGuiKey_Escape);
    EXPECT_EQ(sc.state.explorer_filter, "");
    h.frame();
    EXPECT_TRUE(h.item("Decoder"));

    // Escape clears even a query the field did not start empty with (the editor alone would revert it).
    sc.state.explorer_filter = "pump";
    h.wait(1);  // so that the next click is not a double click
    h.click("Search devices, unit IDs, registers");
    h.type("s");
    EXPECT_EQ(sc.state.explorer_filter, "pumps");
    h.key(ImGuiKey_Escape);
    EXPECT_EQ(sc.state.explorer_filter, "");
}

TEST(ExplorerPanel, EscapeWithoutFocusKeepsTheQuery) {
    KitHarness h;
    ExplorerScene sc(h);
    sc.state.explorer_filter = "pump";
    h.frame();
    h.key(ImGuiKey_Escape);
    EXPECT_EQ(sc.state.explorer_filter, "pump");
}

TEST(ExplorerPanel, HeaderButtonsQueueTheirActions) {
    KitHarness h;
    ExplorerScene sc(h);
    h.click("New connection (Ctrl N)");
    h.click("Scan for serial ports");
    h.click("New site");
    EXPECT_EQ(sc.actions, (std::vector<app::AppAction>{act::NewConnection{}, act::NewConnectionScanPorts{},
                                                       act::NewConnection{}}));
}

TEST(ExplorerPanel, ContextMenusQueueTheirActions) {
    KitHarness h;
    ExplorerScene sc(h);
    const std::size_t irr = sc.row_of("Irrigation PLC");
    sc.state.expanded.insert(node(TreeNodeKind::Connection, irr));
    h.frame();

    // A secondary click on a connection row opens its menu at the pointer.
    h.click("Irrigation PLC", 1);
    h.frame();
    ASSERT_TRUE(h.item("Scan unit IDs"));
    EXPECT_FALSE(h.item("Connect"));
    EXPECT_TRUE(h.item("Disconnect"));
    EXPECT_TRUE(h.item("Record this connection"));
    h.click("Scan unit IDs");
    ASSERT_EQ(sc.actions.size(), 1u);
    EXPECT_EQ(sc.actions[0], (app::AppAction{act::OpenTab{node(TreeNodeKind::Scan, irr)}}));
    h.frame();
    EXPECT_FALSE(h.item("Scan unit IDs"));  // the click closed it

    // While a recording runs the item names the recorded connection.
    sc.recording = true;
    sc.recording_id = "bench";
    h.click("Irrigation PLC", 1);
    h.frame();
    ASSERT_TRUE(h.item("Stop recording Bench RS-485"));
    sc.actions.clear();
    h.click("Stop recording Bench RS-485");
    EXPECT_EQ(sc.actions, (std::vector<app::AppAction>{act::ToggleConnectionRecording{irr}}));

    // The menu button of a read-only unit: no block write; a click queues the view.
    h.move_to("Fertigation PLC");
    h.click("Fertigation PLC menu");
    h.frame();
    ASSERT_TRUE(h.item("Registers"));
    EXPECT_FALSE(h.item("Block write"));
    EXPECT_TRUE(h.item("Copy as mbpoll command"));
    sc.actions.clear();
    h.click("Chart");
    EXPECT_EQ(sc.actions, (std::vector<app::AppAction>{act::OpenDeviceView{irr, 1, app::DeviceView::Chart}}));

    // The site menu.
    h.click("Irrigation farm", 1);
    h.frame();
    sc.actions.clear();
    h.click("Rename site\xE2\x80\xA6");
    ASSERT_EQ(sc.actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<act::AskRenameSite>(sc.actions[0]));
}

// A panel too small for its tree draws no row and nothing outside itself: an empty one no text at
// all, a 30 × 20 one only its header's title and first button.
TEST(ExplorerPanel, TinyPanelDrawsOnlyWhatFits) {
    KitHarness h;
    ExplorerScene sc(h);
    const auto texts = [&] {
        std::vector<std::string> out;
        for (const PaintOp& op : h.ops_of(PaintKind::Text)) out.push_back(op.text);
        return out;
    };
    const auto drawn_inside = [&](const Rect& panel) {
        for (const PaintOp& op : h.ops()) {
            const Rect& c = op.clip;
            if (c.width <= 0 || c.height <= 0) continue;  // clipped away entirely
            if (c.x < panel.x || c.y < panel.y || c.x + c.width > panel.x + panel.width ||
                c.y + c.height > panel.y + panel.height)
                return ::testing::AssertionFailure()
                       << "an op clipped to " << c.x << "," << c.y << " " << c.width << "x" << c.height;
        }
        return ::testing::AssertionSuccess();
    };

    sc.panel = Rect{0, 0, 0, 0};
    h.frame();
    EXPECT_EQ(texts(), std::vector<std::string>{});
    EXPECT_TRUE(drawn_inside(sc.panel));

    sc.panel = Rect{0, 0, 30, 20};
    h.frame();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Explorer", std::string(icon::plus)}));
    EXPECT_TRUE(drawn_inside(sc.panel));
    // The rows are there to be reached, below what the panel shows.
    EXPECT_TRUE(h.item("Decoder"));
    EXPECT_GE(h.require("Decoder").rect.y, sc.panel.height);
}

// Each engine state of a unit as its row shows it: an exception reply still answered, a unit backing
// off has no reply, a unit the engine does not poll and one it has not polled yet say so.
// What a frame painted, in order: each op's kind, place, colour, font and text.
std::vector<std::string> explorer_paint(const std::vector<PaintOp>& ops) {
    std::vector<std::string> out;
    for (const PaintOp& op : ops)
        out.push_back(fmt::format("{} {},{} {}x{} {},{} {} {} {}", int(op.kind), op.rect.x, op.rect.y,
                                  op.rect.width, op.rect.height, op.a.x, op.a.y, op.packed,
                                  reinterpret_cast<std::uintptr_t>(op.font), op.text));
    return out;
}

// The tree and its rows' texts are kept between frames: after every change of what they show, a frame
// paints what a frame with nothing kept paints.
TEST(ExplorerPanel, KeptRowsPaintAsRowsBuiltAnew) {
    KitHarness h;
    ExplorerScene sc(h);
    const std::size_t bench = sc.row_of("Bench RS-485");
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"unchanged", [] {}},
        {"connection opened", [&] { sc.state.expanded.insert(node(TreeNodeKind::Connection, bench)); }},
        {"a response time", [&] { sc.state.rows[bench].units[0].response_ms = 987; }},
        {"a unit's state", [&] { sc.state.rows[bench].units[0].state = app::UnitRowState::NoReply; }},
        {"a unit renamed", [&] { sc.state.rows[bench].units[0].name = "Renamed controller"; }},
        {"problems", [&] { sc.state.rows[bench].problems = 2; }},
        {"link down", [&] { sc.state.rows[bench].live = false; }},
        {"connection renamed", [&] { sc.state.rows[bench].name = "A much longer name for the bench line"; }},
        {"site renamed", [&] { sc.state.sites[0] = "Workbench"; }},
        {"site closed", [&] { sc.state.expanded.erase(node(TreeNodeKind::Site, 0)); }},
        {"query", [&] { sc.state.explorer_filter = "irr"; }},
        {"query longer, the same rows", [&] { sc.state.explorer_filter = "irri"; }},
        {"query cleared", [&] { sc.state.explorer_filter.clear(); }},
        {"narrower", [&] { sc.panel.width = 200; }},
        {"light theme", [&] { set_dark_mode(false); }},
        {"dark theme", [&] { set_dark_mode(true); }},
    };
    for (const Case& c : cases) {
        c.change();
        h.frame();
        const auto kept = explorer_paint(h.ops());
        h.kit().layouts().clear();
        h.kit().memory().clear();
        h.frame();
        EXPECT_FALSE(kept.empty()) << c.what;
        EXPECT_EQ(kept, explorer_paint(h.ops())) << c.what;
    }
}

TEST(ExplorerPanel, UnitBadgesFollowTheEngineStates) {
    app::StatusSnapshot snap = app::build_fixture();
    engine::ConnStatus* bench = nullptr;
    for (auto& c : snap.connections)
        if (c.profile.name == "Bench RS-485") bench = &c;
    ASSERT_NE(bench, nullptr);
    ASSERT_GE(bench->units.size(), 4u);
    ASSERT_TRUE(std::holds_alternative<engine::link_state::Connected>(bench->link));
    bench->units[0].state = engine::unit_state::Exception{2};
    bench->units[1].state = engine::unit_state::BackingOff{3, 0};
    bench->units[2].state = engine::unit_state::Disabled{};
    bench->units[2].enabled = false;
    bench->units[3].state = engine::unit_state::Waiting{};

    KitHarness h;
    WorkbenchState state;
    std::vector<engine::ConnectionProfile> profiles;
    for (const auto& c : snap.connections) profiles.push_back(c.profile);
    app::refresh_problem_summaries(state, profiles, snap.connections, snap.changed_at);
    for (std::size_t i = 0; i < state.sites.size(); ++i) state.expanded.insert(node(TreeNodeKind::Site, i));
    for (std::size_t i = 0; i < state.rows.size(); ++i)
        if (state.rows[i].name == "Bench RS-485") state.expanded.insert(node(TreeNodeKind::Connection, i));
    std::vector<app::AppAction> actions;
    const std::string no_recording;
    h.scene([&](Ui& ui) {
        Ui body = ui.child(Rect{0, 0, 360, 900}, Flow::TopDown, 5);
        ExplorerContext ctx{state, state.explorer_filter, false, no_recording, actions};
        show_explorer(body, ctx);
    });
    h.frame();
    const auto row_text = [&](const std::string& name, std::string_view text) {
        const ItemRecord& row = h.require(name);
        for (const auto& t : h.texts(text))
            if (const float y = t.rect.y + t.rect.height / 2;
                y >= row.rect.y && y < row.rect.y + row.rect.height)
                return true;
        return false;
    };
    EXPECT_TRUE(row_text(bench->units[0].name, "27 ms")) << "an exception reply is an answer";
    EXPECT_TRUE(row_text(bench->units[1].name, "no reply"));
    EXPECT_TRUE(row_text(bench->units[2].name, "not polled"));
    EXPECT_TRUE(row_text(bench->units[3].name, "not polled")) << "connected, not polled yet";
    const std::string waiting_ms = fmt::format("{} ms", (bench->units[3].stats.avg_us + 999) / 1000);
    EXPECT_FALSE(row_text(bench->units[3].name, waiting_ms));
}

}  // namespace
}  // namespace korvel::ui
