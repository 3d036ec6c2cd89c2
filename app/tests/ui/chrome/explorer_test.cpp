// The Explorer: the query and the unit filter, the rows of the tree for the expansion and the query,
// the badges, the row menus per connection kind and state, and the panel drawn over the demo world
// with its clicks and menus queuing their actions.
#include "ui/chrome/explorer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/fixture/fixture.hpp"
#include "model/workbench/rows.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using app::ConnRow;
using app::TreeNode;
using app::TreeNodeKind;
using app::UnitRow;
using app::UnitRowState;
using app::WorkbenchState;
namespace rt = app::row_transport;
namespace act = app::action;
using testing::KitHarness;

UnitRow unit(std::uint8_t id, std::string name, std::string map = "meter.json") {
    UnitRow u;
    u.unit = id;
    u.name = std::move(name);
    u.map_file = std::move(map);
    u.state = UnitRowState::Answering;
    u.response_ms = 12;
    return u;
}

ConnRow conn(std::string name, app::RowTransport t, std::size_t site, std::vector<UnitRow> units = {}) {
    ConnRow r;
    r.id = name;
    r.name = std::move(name);
    r.initials = r.name.substr(0, 1);
    r.transport = std::move(t);
    r.site = site;
    r.units = std::move(units);
    return r;
}

TreeNode node(TreeNodeKind k, std::size_t i, std::uint8_t u = 0) {
    return TreeNode{k, u, i};
}

// Two sites: Plant with a serial bus of two units and a simulator; Lab with a Modbus TCP connection.
WorkbenchState small_world() {
    WorkbenchState s;
    s.sites = {"Plant", "Lab", "Empty"};
    s.rows.push_back(conn("Feed pumps", rt::Serial{"/dev//dev/ttyUSB0", "8N1", "", 9600}, 0,
                          {unit(7, "Flow meter"), unit(12, "Boiler")}));
    s.rows.push_back(conn("Bench sim", rt::Simulator{}, 0, {unit(1, "Sim unit")}));
    s.rows.push_back(conn("Lab PLC", rt::Tcp{"10.0.0.5", 502}, 1, {unit(3, "Press")}));
    s.expanded = {node(TreeNodeKind::Site, 0), node(TreeNodeKind::Site, 1), node(TreeNodeKind::Connection, 0),
                  node(TreeNodeKind::Connection, 1)};
    return s;
}

std::vector<std::string> labels(const std::vector<ExplorerRowSpec>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(std::string(r.indent, ' ') + r.label);
    return out;
}

std::vector<std::string> item_labels(const std::vector<ExplorerMenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.kind == ExplorerMenuItem::Kind::Separator ? "-" : i.label);
    return out;
}

// ---- Query and filter ----

TEST(ExplorerQuery, TrimmedAndAsciiLowered) {
    EXPECT_EQ(normalise_explorer_query("  Feed PUMPS \t"), "feed pumps");
    EXPECT_EQ(trim_explorer_query("  Feed PUMPS \t"), "Feed PUMPS");
    EXPECT_EQ(normalise_explorer_query("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");  // É kept, T lowered
    EXPECT_EQ(normalise_explorer_query("   "), "");
}

TEST(ExplorerFilter, UnitMatchesByNameMapOrNumber) {
    const UnitRow u = unit(7, "Flow Meter", "three-phase.json");
    struct Case {
        const char* query;
        bool matches;
    };
    const Case cases[] = {
        {"", true},       {"flow", true},    {"meter", true},  {"three-phase", true}, {"7", true},
        {"+7", true},     {"07", true},      {"unit 7", true}, {"unit  7", true},     {"unit", false},
        {"unit ", false}, {"+", false},      {"256", false},   {"-7", false},         {"8", false},
        {"pump", false},  {"unit 07", true}, {"0007", true},
    };
    for (const Case& c : cases) EXPECT_EQ(explorer_filter_matches(u, c.query), c.matches) << c.query;
    // The "unit " form also matches by substring.
    EXPECT_TRUE(explorer_filter_matches(unit(1, "unit 7 pump"), "unit 7"));
    // No case folding past ASCII.
    EXPECT_FALSE(explorer_filter_matches(unit(1, "\xC3\xA9tage"), normalise_explorer_query("\xC3\x89TAGE")));
}

TEST(ExplorerFilter, ConnectionMatchesByNameOrUnit) {
    const ConnRow c = conn("Feed Pumps", rt::Tcp{"h", 1}, 0, {unit(7, "Flow meter")});
    EXPECT_TRUE(explorer_connection_matches(c, ""));
    EXPECT_TRUE(explorer_connection_matches(c, "pumps"));
    EXPECT_TRUE(explorer_connection_matches(c, "flow"));
    EXPECT_TRUE(explorer_connection_matches(c, "unit 7"));
    EXPECT_FALSE(explorer_connection_matches(c, "h"));  // endpoints are not searched
    EXPECT_FALSE(explorer_connection_matches(c, "lab"));
}

// ---- Badges ----

TEST(ExplorerBadges, UnitBadgeByState) {
    UnitRow u = unit(1, "A");
    EXPECT_EQ(unit_badge(u), (RowBadge{RowBadgeKind::Mono, BadgeTone::Faint, "12 ms", {}}));
    u.response_ms.reset();
    EXPECT_EQ(unit_badge(u), (RowBadge{RowBadgeKind::Mono, BadgeTone::Faint, "", {}}));
    u.state = UnitRowState::NoReply;
    EXPECT_EQ(unit_badge(u),
              (RowBadge{RowBadgeKind::Danger, BadgeTone::Danger, std::string(icon::circle_x), "no reply"}));
    u.state = UnitRowState::Alarm;
    EXPECT_EQ(unit_badge(u), (RowBadge{RowBadgeKind::Warning, BadgeTone::Warning,
                                       std::string(icon::triangle_alert), "alarm"}));
    u.state = UnitRowState::Offline;
    EXPECT_EQ(unit_badge(u), (RowBadge{RowBadgeKind::Note, BadgeTone::Faint, "offline", {}}));
    u.enabled = false;  // not polled, whatever the last state
    EXPECT_EQ(unit_badge(u), (RowBadge{RowBadgeKind::Note, BadgeTone::Faint, "not polled", {}}));
}

TEST(ExplorerBadges, ConnectionBadges) {
    const auto kinds = [](const ConnRow& r) {
        std::vector<std::pair<std::string, BadgeTone>> out;
        for (const RowBadge& b : connection_badges(r))
            out.emplace_back(b.kind == RowBadgeKind::Dot ? std::string("dot") : b.text, b.tone);
        return out;
    };
    using V = std::vector<std::pair<std::string, BadgeTone>>;
    const std::string warn(icon::triangle_alert), eye(icon::eye), lock(icon::lock);
    ConnRow r = conn("A", rt::Tcp{"h", 1}, 0);
    EXPECT_EQ(kinds(r), V{});
    r.alarms = 1;
    EXPECT_EQ(kinds(r), (V{{warn, BadgeTone::Warning}}));
    r.problems = 2;
    EXPECT_EQ(kinds(r), (V{{warn, BadgeTone::Danger}}));
    r.live_plant = true;
    EXPECT_EQ(kinds(r), (V{{warn, BadgeTone::Danger}, {lock, BadgeTone::Faint}}));
    r.read_only = true;  // the read-only mark replaces the live-plant one
    r.live = true;
    EXPECT_EQ(kinds(r), (V{{warn, BadgeTone::Danger}, {eye, BadgeTone::Faint}, {"dot", BadgeTone::Success}}));
    ConnRow sim = conn("S", rt::Simulator{}, 0);
    sim.live = sim.serving = true;
    EXPECT_EQ(kinds(sim), (V{{"dot", BadgeTone::Series4}}));
    r.problem = "refused";  // a failed link: its word alone
    EXPECT_EQ(connection_badges(r), (std::vector<RowBadge>{{RowBadgeKind::Danger, BadgeTone::Danger,
                                                            std::string(icon::circle_alert), "refused"}}));
}

TEST(ExplorerBadges, BusEndpointAndLabel) {
    EXPECT_EQ(bus_endpoint(rt::Serial{"/dev/ttyUSB0", "8N1", "", 9600}), "ttyUSB0");
    EXPECT_EQ(bus_endpoint(rt::Serial{"/dev//dev/ttyS1", "8N1", "", 9600}), "ttyS1");
    EXPECT_EQ(bus_endpoint(rt::Serial{"/dev/dev/ttyS1", "8N1", "", 9600}), "dev/ttyS1");
    EXPECT_EQ(bus_endpoint(rt::Serial{"COM3 /dev/", "8N1", "", 9600}), "COM3 /dev/");
    EXPECT_EQ(bus_endpoint(rt::RtuOverTcp{"h", 4001, "8E1", 19200}), "19200 8E1");
    EXPECT_EQ(bus_endpoint(rt::Tcp{"10.0.0.5", 502}), "10.0.0.5");
    EXPECT_EQ(bus_label(rt::Tcp{"10.0.0.5", 502}), "Devices");
    EXPECT_EQ(bus_label(rt::Serial{}), "Bus");
    EXPECT_EQ(bus_label(rt::RtuOverTcp{}), "Bus");
}

// ---- Tree rows ----

TEST(ExplorerTree, RowsFromExpansionAndQuery) {
    WorkbenchState s = small_world();
    struct Case {
        const char* query;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"",
         {"Decoder", "Plant", " Feed pumps", "  Bus", "  Traffic", "  Scan", "  Flow meter", "  Boiler",
          " Bench sim", "  Simulator", "  Sim unit", "Lab", " Lab PLC", "Empty"}},
        // A unit alone: its connection without the bus rows, its site open; the simulator row stays.
        {"boiler", {"Plant", " Feed pumps", "  Boiler"}},
        {"sim unit", {"Plant", " Bench sim", "  Simulator", "  Sim unit"}},
        // The connection's name: everything under it, opened whatever the expansion says.
        {"lab plc", {"Lab", " Lab PLC", "  Devices", "  Traffic", "  Scan", "  Press"}},
        {"unit 3", {"Lab", " Lab PLC", "  Press"}},
        // A site's name alone shows nothing.
        {"plant", {}},
        {"nothing", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(labels(explorer_tree(s, c.query, std::nullopt)), c.rows) << c.query;

    s.expanded.clear();
    EXPECT_EQ(labels(explorer_tree(s, "", std::nullopt)),
              (std::vector<std::string>{"Decoder", "Plant", "Lab", "Empty"}));
}

TEST(ExplorerTree, SiteConnectionAndUnitRows) {
    WorkbenchState s = small_world();
    const auto rows = explorer_tree(s, "", node(TreeNodeKind::Device, 0, 12));
    const auto find = [&](std::string_view label) {
        return *std::find_if(rows.begin(), rows.end(),
                             [&](const ExplorerRowSpec& r) { return r.label == label; });
    };
    const ExplorerRowSpec plant = find("Plant");
    EXPECT_EQ(plant.badges.at(0).text, "2");
    EXPECT_EQ(plant.chevron, RowChevron::Open);
    EXPECT_EQ(plant.icon, icon::folder_open);
    EXPECT_EQ(plant.on_click, (app::AppAction{act::ToggleTreeNode{node(TreeNodeKind::Site, 0)}}));
    EXPECT_EQ(find("Empty").badges.at(0).text, "0");
    EXPECT_EQ(find("Empty").icon, icon::folder);
    EXPECT_EQ(find("Lab PLC").chevron, RowChevron::Closed);
    EXPECT_TRUE(find("Feed pumps").chip.has_value());
    EXPECT_TRUE(find("Feed pumps").medium);
    EXPECT_EQ(find("Bus").badges.at(0).text, "ttyUSB0");
    EXPECT_EQ(find("Bus").on_click, (app::AppAction{act::OpenTab{node(TreeNodeKind::Bus, 0)}}));
    const ExplorerRowSpec boiler = find("Boiler");
    EXPECT_TRUE(boiler.selected);
    EXPECT_FALSE(find("Flow meter").selected);
    EXPECT_EQ(boiler.pill, 12);
    EXPECT_EQ(boiler.menu, ExplorerMenu::Device);
    EXPECT_EQ(boiler.unit_index, 1u);
    EXPECT_EQ(boiler.on_click, (app::AppAction{act::OpenTab{node(TreeNodeKind::Device, 0, 12)}}));
    EXPECT_EQ(find("Simulator").badges.at(0).text, "stopped");
    EXPECT_EQ(find("Decoder").badges.at(0).text, "paste hex");
}

TEST(ExplorerTree, FailedConnectionHasNoChildrenAndDoesNotOpen) {
    WorkbenchState s = small_world();
    s.rows[0].problem = "refused";
    struct Case {
        const char* query;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"",
         {"Decoder", "Plant", " Feed pumps", " Bench sim", "  Simulator", "  Sim unit", "Lab", " Lab PLC",
          "Empty"}},
        {"boiler", {"Plant", " Feed pumps"}},  // even a unit that matches stays hidden
    };
    for (const Case& c : cases) {
        const auto rows = explorer_tree(s, c.query, std::nullopt);
        EXPECT_EQ(labels(rows), c.rows) << c.query;
        const auto it =
            std::find_if(rows.begin(), rows.end(), [](auto& r) { return r.label == "Feed pumps"; });
        ASSERT_NE(it, rows.end()) << c.query;
        EXPECT_EQ(it->chevron, RowChevron::None);
        EXPECT_FALSE(it->on_click.has_value());
    }
}

TEST(ExplorerTree, SelectedNodeFromTheActiveTab) {
    WorkbenchState s = small_world();
    namespace tk = app::tab_kind;
    EXPECT_EQ(explorer_selected_node(s), std::nullopt);
    s.tabs = {app::Tab{0, tk::Device{7}},
              app::Tab{1, tk::Simulator{}},
              app::Tab{std::nullopt, tk::Decoder{}},
              app::Tab{std::nullopt, tk::Map{"m"}},
              app::Tab{std::nullopt, tk::Bus{}},
              app::Tab{2, tk::Scan{}}};
    const std::optional<TreeNode> want[] = {node(TreeNodeKind::Device, 0, 7),
                                            node(TreeNodeKind::Simulator, 1),
                                            node(TreeNodeKind::Decoder, 0),
                                            std::nullopt,
                                            std::nullopt,
                                            node(TreeNodeKind::Scan, 2)};
    for (std::size_t i = 0; i < s.tabs.size(); ++i) {
        s.active_tab = i;
        EXPECT_EQ(explorer_selected_node(s), want[i]) << i;
    }
    s.active_tab = 9;
    EXPECT_EQ(explorer_selected_node(s), std::nullopt);
    // The connection row is never the selected one, even while its bus tab is active.
    s.tabs = {app::Tab{0, tk::Bus{}}};
    s.active_tab = 0;
    for (const auto& r : explorer_tree(s, "", explorer_selected_node(s)))
        EXPECT_EQ(r.selected, r.label == "Bus") << r.label;
}

TEST(ExplorerTree, NothingMatchesLine) {
    WorkbenchState s = small_world();
    EXPECT_EQ(explorer_nothing_matches("", explorer_tree(s, "", std::nullopt)), std::nullopt);
    EXPECT_EQ(explorer_nothing_matches("  Zebra ", explorer_tree(s, "zebra", std::nullopt)),
              "Nothing matches \xE2\x80\x9CZebra\xE2\x80\x9D.");
    EXPECT_EQ(explorer_nothing_matches("Boiler", explorer_tree(s, "boiler", std::nullopt)), std::nullopt);
    WorkbenchState none;
    EXPECT_EQ(labels(explorer_tree(none, "", std::nullopt)), (std::vector<std::string>{"Decoder"}));
    EXPECT_TRUE(explorer_nothing_matches("x", explorer_tree(none, "x", std::nullopt)).has_value());
}

TEST(ExplorerTree, LabelMatchIsTheFirstAsciiFoldedOccurrence) {
    EXPECT_EQ(explorer_label_match("Feed Pumps pumps", "pumps"), (LabelMatch{5, 10}));
    EXPECT_EQ(explorer_label_match("Feed", ""), std::nullopt);
    EXPECT_EQ(explorer_label_match("Feed", "x"), std::nullopt);
}

// ---- Menus ----

TEST(ExplorerMenus, SiteMenu) {
    const auto items = site_menu_items("Plant", 2);
    EXPECT_EQ(item_labels(items), (std::vector<std::string>{"Plant", "New connection here\xE2\x80\xA6",
                                                            "Rename site\xE2\x80\xA6"}));
    EXPECT_EQ(items[0].kind, ExplorerMenuItem::Kind::Heading);
    EXPECT_EQ(items[1].action, (app::AppAction{act::NewConnectionInSite{2}}));
    EXPECT_EQ(items[2].action, (app::AppAction{act::AskRenameSite{2}}));
}

TEST(ExplorerMenus, ConnectionMenuByKindAndState) {
    const std::string dots = "\xE2\x80\xA6";
    struct Case {
        ConnRow row;
        std::optional<std::string> recording;
        std::vector<std::string> items;
    };
    ConnRow serving = conn("Sim", rt::Simulator{}, 0);
    serving.serving = serving.live = true;
    ConnRow live = conn("Lab", rt::Tcp{"h", 1}, 0);
    live.live = true;
    const Case cases[] = {
        {conn("Feed", rt::Serial{}, 0),
         std::nullopt,
         {"Feed", "Bus", "Traffic", "Scan unit IDs", "Record this connection", "-", "Edit connection" + dots,
          "Duplicate", "Connect", "Delete connection" + dots}},
        {conn("Line", rt::RtuOverTcp{}, 0),
         std::string("Feed"),
         {"Line", "Bus", "Traffic", "Scan unit IDs", "Stop recording Feed", "-", "Edit connection" + dots,
          "Duplicate", "Connect", "Delete connection" + dots}},
        {live,
         std::string(""),
         {"Lab", "Devices", "Traffic", "Scan unit IDs", "Stop recording", "-", "Edit connection" + dots,
          "Duplicate", "Disconnect", "Delete connection" + dots}},
        {serving,
         std::nullopt,
         {"Sim", "Simulator", "Record this connection", "-", "Edit connection" + dots, "Duplicate",
          "Disconnect", "Delete connection" + dots}},
    };
    for (const Case& c : cases) EXPECT_EQ(item_labels(connection_menu_items(c.row, 4, c.recording)), c.items);

    const auto items = connection_menu_items(cases[1].row, 4, std::string("Feed"));
    const std::vector<std::optional<app::AppAction>> actions = {
        std::nullopt,
        act::OpenTab{node(TreeNodeKind::Bus, 4)},
        act::OpenTab{node(TreeNodeKind::Traffic, 4)},
        act::OpenTab{node(TreeNodeKind::Scan, 4)},
        act::ToggleConnectionRecording{4},  // the menu's own connection
        std::nullopt,
        act::EditConnection{4},
        act::DuplicateConnection{4},
        act::Connect{4},
        act::AskDeleteConnection{4}};
    ASSERT_EQ(items.size(), actions.size());
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].action, actions[i]) << i;
    EXPECT_TRUE(items.back().danger);
    EXPECT_EQ(connection_menu_items(serving, 1, std::nullopt)[1].action,
              (app::AppAction{act::OpenTab{node(TreeNodeKind::Simulator, 1)}}));
}

TEST(ExplorerMenus, DeviceMenuByKindAndState) {
    const std::string dot = "\xC2\xB7";
    UnitRow polled = unit(7, "Meter", "meter.json");
    UnitRow idle = unit(7, "Meter", "");
    idle.enabled = false;
    ConnRow read_only = conn("RO", rt::Tcp{"h", 502}, 0);
    read_only.read_only = true;
    struct Case {
        ConnRow row;
        UnitRow unit;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {conn("S", rt::Serial{}, 0),
         polled,
         {"unit 7 " + dot + " Meter", "Registers", "Chart", "Traffic", "Block write", "-",
          "Scan address ranges", "Edit meter.json", "Copy as mbpoll command", "Disable polling", "-",
          "Remove device"}},
        {read_only,
         idle,
         {"unit 7 " + dot + " Meter", "Registers", "Chart", "Traffic", "-", "Scan address ranges",
          "Copy as mbpoll command", "Enable polling", "-", "Remove device"}},
        {conn("T", rt::Tcp{"h", 502, true}, 0),
         polled,  // through an SSH tunnel: no mbpoll command
         {"unit 7 " + dot + " Meter", "Registers", "Chart", "Traffic", "Block write", "-",
          "Scan address ranges", "Edit meter.json", "Disable polling", "-", "Remove device"}},
        {conn("R", rt::RtuOverTcp{}, 0),
         polled,
         {"unit 7 " + dot + " Meter", "Registers", "Chart", "Traffic", "Block write", "-",
          "Scan address ranges", "Edit meter.json", "Disable polling", "-", "Remove device"}},
        {conn("Sim", rt::Simulator{}, 0),
         polled,
         {"unit 7 " + dot + " Meter", "Registers", "Chart", "Traffic", "Block write", "-", "Edit meter.json",
          "Disable polling", "-", "Remove device"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(item_labels(device_menu_items(c.row, 2, c.unit)), c.items) << c.row.name;

    const auto items = device_menu_items(cases[0].row, 2, polled);
    const std::vector<std::optional<app::AppAction>> actions = {std::nullopt,
                                                                act::OpenDeviceView{2, 7, 0},
                                                                act::OpenDeviceView{2, 7, 1},
                                                                act::OpenDeviceView{2, 7, 2},
                                                                act::OpenDeviceView{2, 7, 3},
                                                                std::nullopt,
                                                                act::ScanAddressRanges{2, 7},
                                                                act::OpenMap{"meter.json"},
                                                                act::CopyMbpollCommand{2, 7},
                                                                act::SetDevicePolling{2, 7, false},
                                                                std::nullopt,
                                                                act::RemoveDevice{2, 7}};
    ASSERT_EQ(items.size(), actions.size());
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].action, actions[i]) << i;
    EXPECT_TRUE(items.back().danger);
    EXPECT_EQ(device_menu_items(read_only, 2, idle)[7].action,
              (app::AppAction{act::SetDevicePolling{2, 7, true}}));
}

TEST(ExplorerGeometry, RowParts) {
    const Rect row{100, 50, 300, 24};
    EXPECT_FLOAT_EQ(explorer_row_chevron_x(row, 0), 114);
    EXPECT_FLOAT_EQ(explorer_row_chevron_x(row, 2), 146);
    EXPECT_FLOAT_EQ(explorer_row_icon_x(row, 1), 144);
    EXPECT_EQ(explorer_menu_button_rect(row), (Rect{372, 52, 20, 20}));
}

// ---- The panel over the demo world ----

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
        app::refresh_problem_summaries(state, profiles, snap.connections);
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
    EXPECT_EQ(sc.actions, (std::vector<app::AppAction>{act::OpenDeviceView{irr, 1, 1}}));

    // The site menu.
    h.click("Irrigation farm", 1);
    h.frame();
    sc.actions.clear();
    h.click("Rename site\xE2\x80\xA6");
    ASSERT_EQ(sc.actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<act::AskRenameSite>(sc.actions[0]));
}

TEST(ExplorerPanel, TinyPanelDrawsWithoutFailing) {
    KitHarness h;
    ExplorerScene sc(h);
    sc.panel = Rect{0, 0, 0, 0};
    h.frame();
    sc.panel = Rect{0, 0, 30, 20};
    h.frame();
}


// Each engine state of a unit as its row shows it: an exception reply still answered, a unit backing
// off has no reply, a unit the engine does not poll says so.
TEST(ExplorerPanel, UnitBadgesFollowTheEngineStates) {
    app::StatusSnapshot snap = app::build_fixture();
    engine::ConnStatus* bench = nullptr;
    for (auto& c : snap.connections)
        if (c.profile.name == "Bench RS-485") bench = &c;
    ASSERT_NE(bench, nullptr);
    ASSERT_GE(bench->units.size(), 3u);
    bench->units[0].state = engine::unit_state::Exception{2};
    bench->units[1].state = engine::unit_state::BackingOff{3, 0};
    bench->units[2].state = engine::unit_state::Disabled{};
    bench->units[2].enabled = false;

    KitHarness h;
    WorkbenchState state;
    std::vector<engine::ConnectionProfile> profiles;
    for (const auto& c : snap.connections) profiles.push_back(c.profile);
    app::refresh_problem_summaries(state, profiles, snap.connections);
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
}

}  // namespace
}  // namespace korvel::ui
