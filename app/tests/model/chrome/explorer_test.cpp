// The Explorer's pure parts: the query and the unit filter, the rows of the tree for the expansion and
// the query, the badges, and the row menus per connection kind and state.
#include "model/chrome/explorer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "model/workbench/rows.hpp"

namespace korvel::app {
namespace {

using ui::Glyph;
using ui::Tone;
namespace rt = row_transport;
namespace act = action;

// A unit that answers in 12 ms, with polling left at its default, which is on. Tests that need
// another state overwrite the fields afterwards.
UnitRow unit(std::uint8_t id, std::string name, std::string map = "meter.json") {
    UnitRow u;
    u.unit = id;
    u.name = std::move(name);
    u.map_file = std::move(map);
    u.state = UnitRowState::Answering;
    u.response_ms = 12;
    return u;
}

// The order of the assignments matters: `id` copies the name before it is moved from, and
// `initials` reads `r.name`, since `name` no longer holds the text by then. Id and name are
// therefore equal in these tests.
ConnRow conn(std::string name, RowTransport t, std::size_t site, std::vector<UnitRow> units = {}) {
    ConnRow r;
    r.id = name;
    r.name = std::move(name);
    r.initials = r.name.substr(0, 1);
    r.transport = std::move(t);
    r.site = site;
    r.units = std::move(units);
    return r;
}

// Takes the index before the unit, the reverse of the field order in `TreeNode`, so that the unit
// can be left out for rows that are not devices. `node(TreeNodeKind::Device, 0, 12)` is unit 12 on
// connection 0.
TreeNode node(TreeNodeKind k, std::size_t i, std::uint8_t u = 0) {
    return TreeNode{k, u, i};
}

// Two sites: Plant with a serial bus of two units and a simulator; Lab with a Modbus TCP connection.
WorkbenchState small_world() {
    // Connections point to their site by index, and tree nodes to both by index, so the order of
    // the pushes matters. Sites 0 and 1 and connections 0 and 1 are expanded. Lab PLC, connection
    // 2, is left closed, which lets the tests tell a row opened by the query from one opened by
    // the expansion.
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

// Writes the indent as leading spaces, so comparing the strings checks the depth of each row as
// well as its text and order.
std::vector<std::string> labels(const std::vector<ExplorerRowSpec>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(std::string(r.indent, ' ') + r.label);
    return out;
}

// Separators become "-", and headings keep their label, so a menu's first string is its heading.
std::vector<std::string> item_labels(const std::vector<ExplorerMenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.kind == ExplorerMenuItem::Kind::Separator ? "-" : i.label);
    return out;
}

// ---- Query and filter ----

TEST(ExplorerQuery, TrimmedAndAsciiLowered) {
    EXPECT_EQ(normalise_explorer_query("  Feed PUMPS \t"), "feed pumps");
    // Trimming alone keeps the case, for showing the query back to the user; matching uses the
    // lowered form.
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
    // The text part looks for the query in the lowered name and map file. The number part accepts
    // a plus sign, leading zeros and the word "unit" with one or more spaces, so "+7", "0007" and
    // "unit  7" all find unit 7. "unit" or "+" without digits is no number and must not match
    // every unit. The queries are already lower case, as the filter receives them after
    // normalising.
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
    // The host "h" is a letter found in neither the connection's name nor its unit's name or map
    // file, so a match on it could come only from the endpoint.
    const ConnRow c = conn("Feed Pumps", rt::Tcp{"h", 1}, 0, {unit(7, "Flow meter")});
    EXPECT_TRUE(explorer_connection_matches(c, ""));
    EXPECT_TRUE(explorer_connection_matches(c, "pumps"));
    EXPECT_TRUE(explorer_connection_matches(c, "flow"));
    EXPECT_TRUE(explorer_connection_matches(c, "unit 7"));
    EXPECT_FALSE(explorer_connection_matches(c, "h"));  // endpoints are not searched
    EXPECT_FALSE(explorer_connection_matches(c, "lab"));
}

// ---- Badges ----

// Each row state, with and without a mean response time and with polling off.
TEST(ExplorerBadges, UnitBadgeByState) {
    // Named because the cases below use them more than once. An alarm replaces the response time:
    // with 12 ms measured the badge still reads "alarm".
    const RowBadge not_polled{RowBadgeKind::Note, Tone::Faint, Glyph::None, "not polled", "Not polled yet"};
    const RowBadge alarm{RowBadgeKind::Warning, Tone::Warning, Glyph::TriangleAlert, "alarm",
                         "The unit reports an alarm; the Problems panel lists it"};
    struct Case {
        UnitRowState state;
        std::optional<std::uint32_t> response_ms;
        bool enabled;
        RowBadge badge;
    };
    const RowBadge polling_off{RowBadgeKind::Note, Tone::Faint, Glyph::None, "not polled",
                               "Polling is off for this unit"};
    const std::string offline_tip = "The connection is not connected; values are the last read";
    // The enabled flag is looked at before the state, so an answering unit with 12 ms shows "not
    // polled" once polling is off. A mean of 0 reads "< 1 ms" and not "0 ms".
    const Case cases[] = {
        {UnitRowState::Answering,
         12,
         true,
         {RowBadgeKind::Mono, Tone::Faint, Glyph::None, "12 ms", "Mean response time"}},
        // Answering in process, with no timing: the simulator's own unit.
        {UnitRowState::Answering,
         0,
         true,
         {RowBadgeKind::Mono, Tone::Faint, Glyph::None, "< 1 ms", "Mean response time"}},
        {UnitRowState::NoReply,
         std::nullopt,
         true,
         {RowBadgeKind::Danger, Tone::Danger, Glyph::CircleX, "no reply",
          "The unit does not answer; polling backs off"}},
        {UnitRowState::Alarm, 12, true, alarm},
        {UnitRowState::Offline,
         std::nullopt,
         true,
         {RowBadgeKind::Note, Tone::Faint, Glyph::None, "offline", offline_tip}},
        // On a link that is up (or not yet up) the engine has not polled the unit yet.
        {UnitRowState::NotPolled, std::nullopt, true, not_polled},
        // Polling off: not polled, whatever the last state.
        {UnitRowState::Answering, 12, false, polling_off},
        {UnitRowState::NoReply, 12, false, polling_off},
        {UnitRowState::Offline, std::nullopt, false, polling_off},
    };
    for (const Case& c : cases) {
        UnitRow u = unit(1, "A");
        u.state = c.state;
        u.response_ms = c.response_ms;
        u.enabled = c.enabled;
        EXPECT_EQ(unit_badge(u), c.badge) << static_cast<int>(c.state) << " enabled " << c.enabled;
    }
}

TEST(ExplorerBadges, ConnectionBadges) {
    using Mark = std::tuple<RowBadgeKind, Glyph, Tone>;
    // Keeps kind, glyph and tone and drops text and tip, which are checked elsewhere. The row `r`
    // is changed step by step below, so each expectation includes everything set before it.
    const auto marks = [](const ConnRow& r) {
        std::vector<Mark> out;
        for (const RowBadge& b : connection_badges(r)) out.emplace_back(b.kind, b.glyph, b.tone);
        return out;
    };
    using V = std::vector<Mark>;
    const auto icon = [](Glyph g, Tone t) { return Mark{RowBadgeKind::Icon, g, t}; };
    const auto dot = [](Tone t) { return Mark{RowBadgeKind::Dot, Glyph::None, t}; };
    ConnRow r = conn("A", rt::Tcp{"h", 1}, 0);
    EXPECT_EQ(marks(r), V{});
    r.alarms = 1;
    EXPECT_EQ(marks(r), (V{icon(Glyph::TriangleAlert, Tone::Warning)}));
    // Problems and alarms share one mark: with 1 alarm and 2 problems the triangle turns from
    // warning to danger instead of a second one appearing.
    r.problems = 2;
    EXPECT_EQ(marks(r), (V{icon(Glyph::TriangleAlert, Tone::Danger)}));
    r.live_plant = true;
    EXPECT_EQ(marks(r), (V{icon(Glyph::TriangleAlert, Tone::Danger), icon(Glyph::Lock, Tone::Faint)}));
    r.read_only = true;  // the read-only mark replaces the live-plant one
    r.live = true;
    EXPECT_EQ(marks(r), (V{icon(Glyph::TriangleAlert, Tone::Danger), icon(Glyph::Eye, Tone::Faint),
                           dot(Tone::Success)}));
    ConnRow sim = conn("S", rt::Simulator{}, 0);
    // A serving simulator is live too, but its dot has its own tone in place of the success tone
    // of a connected link.
    sim.live = sim.serving = true;
    EXPECT_EQ(marks(sim), (V{dot(Tone::Series4)}));
    // The row still has its alarm, problems, read-only and live flags set here, and all of those
    // marks give way to the one badge for the failure.
    r.problem = "refused";  // a failed link: its word alone
    EXPECT_EQ(
        connection_badges(r),
        (std::vector<RowBadge>{{RowBadgeKind::Danger, Tone::Danger, Glyph::CircleAlert, "refused",
                                "The connection failed (refused); nothing is polled until it connects"}}));
}

// Every status mark of a connection row says what it means; the safety mark in the status bar's words.
TEST(ExplorerBadges, ConnectionMarksHaveTips) {
    ConnRow r = conn("A", rt::Tcp{"h", 1}, 0);
    // The tip adds problems and hints: 1 and 1 give "2 problems". The badge order is problems,
    // safety mark, live dot, and the indexes below rely on it.
    r.problems = 1;
    r.hints = 1;
    r.live_plant = true;
    r.live = true;
    const std::vector<RowBadge> badges = connection_badges(r);
    ASSERT_EQ(badges.size(), 3u);
    EXPECT_EQ(badges[0].tip, "2 problems on this connection; the Problems panel lists them");
    EXPECT_EQ(badges[1].glyph, safety_glyph(SafetyMark::LivePlant));
    EXPECT_EQ(badges[1].tip, safety_tip(SafetyMark::LivePlant));
    EXPECT_EQ(badges[2].tip, "Connected");
    r.read_only = true;
    // Index 1 still holds the safety mark, since read-only takes the place of live plant and does
    // not add a badge.
    EXPECT_EQ(connection_badges(r)[1].tip, safety_tip(SafetyMark::ReadOnly));
}

TEST(ExplorerBadges, BusEndpointAndLabel) {
    // The "/dev/" prefix is taken off the front, more than once if it repeats: "/dev//dev/ttyS1"
    // leaves "/dev/ttyS1" and then "ttyS1". "/dev/dev/ttyS1" stops at "dev/ttyS1", which no longer
    // starts with a slash, and a "/dev/" later in the text is left alone.
    EXPECT_EQ(bus_endpoint(rt::Serial{"/dev/ttyUSB0", "8N1", "", 9600}), "ttyUSB0");
    EXPECT_EQ(bus_endpoint(rt::Serial{"/dev//dev/ttyS1", "8N1", "", 9600}), "ttyS1");
    EXPECT_EQ(bus_endpoint(rt::Serial{"/dev/dev/ttyS1", "8N1", "", 9600}), "dev/ttyS1");
    EXPECT_EQ(bus_endpoint(rt::Serial{"COM3 /dev/", "8N1", "", 9600}), "COM3 /dev/");
    // RTU over TCP shows its line settings, since the bus behind the gateway is serial, and counts
    // as a bus for the label below. Plain TCP shows the host without the port.
    EXPECT_EQ(bus_endpoint(rt::RtuOverTcp{"h", 4001, "8E1", 19200}), "19200 8E1");
    EXPECT_EQ(bus_endpoint(rt::Tcp{"10.0.0.5", 502}), "10.0.0.5");
    EXPECT_EQ(bus_label(rt::Tcp{"10.0.0.5", 502}), "Devices");
    EXPECT_EQ(bus_label(rt::Serial{}), "Bus");
    EXPECT_EQ(bus_label(rt::RtuOverTcp{}), "Bus");
}

// ---- Tree rows ----

TEST(ExplorerTree, RowsFromExpansionAndQuery) {
    // The expected rows depend on the expansion in `small_world`. Lab PLC is closed, so with no
    // query it has no children, yet the query "lab plc" shows all of them. The Decoder row appears
    // only while the query is empty.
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

    // With nothing expanded the sites remain as closed rows, and their connections are left out.
    s.expanded.clear();
    EXPECT_EQ(labels(explorer_tree(s, "", std::nullopt)),
              (std::vector<std::string>{"Decoder", "Plant", "Lab", "Empty"}));
}

TEST(ExplorerTree, KeptTreeFollowsEveryInput) {
    WorkbenchState s = small_world();
    std::string query;
    std::optional<TreeNode> selected;
    ExplorerTreeCache cache;
    ASSERT_EQ(kept_explorer_tree(cache, s, query, selected), explorer_tree(s, query, selected));
    // The first call fills an empty cache and counts as one build; the cases below compare against
    // this counter.
    EXPECT_EQ(cache.builds, 1u);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool rebuilt;
    };
    // The cases run in order on one shared world and their changes add up, so moving one can alter
    // what a later one tests. Setting the same selection again must not rebuild, which means the
    // inputs are compared by value and not by whether they were written.
    const std::vector<Case> cases = {
        {"nothing", [] {}, false},
        {"what the tree does not read", [&] { s.explorer_filter = "typed"; }, false},
        {"a response time", [&] { s.rows[0].units[1].response_ms = 40; }, true},
        {"a unit's state", [&] { s.rows[0].units[0].state = UnitRowState::NoReply; }, true},
        {"a connection's problems", [&] { s.rows[2].problems = 1; }, true},
        {"a failed link", [&] { s.rows[2].problem = "refused"; }, true},
        {"a connection renamed", [&] { s.rows[1].name = "Bench"; }, true},
        {"a connection more",
         [&] {
             s.rows.push_back(conn("New", rt::Tcp{"h", 502}, 2));
         },
         true},
        {"a site renamed", [&] { s.sites[1] = "Laboratory"; }, true},
        {"a node opened", [&] { s.expanded.insert(node(TreeNodeKind::Connection, 2)); }, true},
        {"a node closed", [&] { s.expanded.erase(node(TreeNodeKind::Site, 0)); }, true},
        {"a query", [&] { query = "press"; }, true},
        {"a selection", [&] { selected = node(TreeNodeKind::Device, 2, 3); }, true},
        {"the same selection", [&] { selected = node(TreeNodeKind::Device, 2, 3); }, false},
        {"no query", [&] { query.clear(); }, true},
        {"no selection", [&] { selected.reset(); }, true},
    };
    for (const Case& c : cases) {
        c.change();
        // Read after the change and before the call, so the difference shows what this one call
        // did.
        const std::uint64_t before = cache.builds;
        EXPECT_EQ(kept_explorer_tree(cache, s, query, selected), explorer_tree(s, query, selected)) << c.what;
        // The comparison with a fresh tree catches a stale cache; the counter catches a rebuild
        // that was not needed, which equal trees would hide.
        EXPECT_EQ(cache.builds != before, c.rebuilt) << c.what;
    }
}

TEST(ExplorerTree, SiteConnectionAndUnitRows) {
    WorkbenchState s = small_world();
    const auto rows = explorer_tree(s, "", node(TreeNodeKind::Device, 0, 12));
    // Returns a copy of the first row with that label and dereferences the result without a check,
    // so the label must be in the tree. Only one open connection has bus rows here, which keeps
    // "Bus" unambiguous.
    const auto find = [&](std::string_view label) {
        return *std::find_if(rows.begin(), rows.end(),
                             [&](const ExplorerRowSpec& r) { return r.label == label; });
    };
    const ExplorerRowSpec plant = find("Plant");
    // Counts the connections of the site and not the units: Plant has two connections with three
    // units between them.
    EXPECT_EQ(plant.badges.at(0).text, "2");
    EXPECT_EQ(plant.chevron, RowChevron::Open);
    EXPECT_EQ(plant.icon, Glyph::FolderOpen);
    EXPECT_EQ(plant.on_click, (AppAction{act::ToggleTreeNode{node(TreeNodeKind::Site, 0)}}));
    EXPECT_EQ(find("Empty").badges.at(0).text, "0");
    EXPECT_EQ(find("Empty").icon, Glyph::Folder);
    EXPECT_EQ(find("Lab PLC").chevron, RowChevron::Closed);
    EXPECT_TRUE(find("Feed pumps").chip.has_value());
    EXPECT_TRUE(find("Feed pumps").medium);
    // The serial port in `small_world` is "/dev//dev/ttyUSB0"; the badge shows it shortened, as
    // `bus_endpoint` gives it.
    EXPECT_EQ(find("Bus").badges.at(0).text, "ttyUSB0");
    EXPECT_EQ(find("Bus").on_click, (AppAction{act::OpenTab{node(TreeNodeKind::Bus, 0)}}));
    const ExplorerRowSpec boiler = find("Boiler");
    EXPECT_TRUE(boiler.selected);
    EXPECT_FALSE(find("Flow meter").selected);
    // The pill and the click action carry the unit number, 12, while `unit_index` is the position
    // in the connection's list, 1. Mixing the two would open or change another unit.
    EXPECT_EQ(boiler.pill, 12);
    EXPECT_EQ(boiler.menu, ExplorerMenu::Device);
    EXPECT_EQ(boiler.unit_index, 1u);
    EXPECT_EQ(boiler.on_click, (AppAction{act::OpenTab{node(TreeNodeKind::Device, 0, 12)}}));
    EXPECT_EQ(find("Simulator").badges.at(0).text, "stopped");
    EXPECT_EQ(find("Decoder").badges.at(0).text, "paste hex");
}

TEST(ExplorerTree, FailedConnectionHasNoChildrenAndDoesNotOpen) {
    WorkbenchState s = small_world();
    // The connection stays in the expanded set, so its missing children come from the failure and
    // not from a closed row.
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
        // Stops the test when the row is missing, because the next lines dereference the iterator.
        ASSERT_NE(it, rows.end()) << c.query;
        EXPECT_EQ(it->chevron, RowChevron::None);
        EXPECT_FALSE(it->on_click.has_value());
    }
}

TEST(ExplorerTree, SelectedNodeFromTheActiveTab) {
    WorkbenchState s = small_world();
    namespace tk = tab_kind;
    EXPECT_EQ(explorer_selected_node(s), std::nullopt);
    // One tab for each outcome. Device, simulator and scan tabs give a node on their connection,
    // and the decoder gives its node without one. A map has no row in the tree, and a bus tab with
    // no connection has no row to point to, so both give nothing.
    s.tabs = {Tab{0, tk::Device{7}},           Tab{1, tk::Simulator{}},      Tab{std::nullopt, tk::Decoder{}},
              Tab{std::nullopt, tk::Map{"m"}}, Tab{std::nullopt, tk::Bus{}}, Tab{2, tk::Scan{}}};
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
    // An index past the six tabs means no selection and must not read beyond the list.
    s.active_tab = 9;
    EXPECT_EQ(explorer_selected_node(s), std::nullopt);
    // The connection row is never the selected one, even while its bus tab is active.
    s.tabs = {Tab{0, tk::Bus{}}};
    s.active_tab = 0;
    // Goes through every row, so a second selected row fails as well as a missing one.
    for (const auto& r : explorer_tree(s, "", explorer_selected_node(s)))
        EXPECT_EQ(r.selected, r.label == "Bus") << r.label;
}

TEST(ExplorerTree, NothingMatchesLine) {
    WorkbenchState s = small_world();
    EXPECT_EQ(explorer_nothing_matches("", explorer_tree(s, "", std::nullopt)), std::nullopt);
    // The message quotes the typed text, trimmed but with its capital, so the function takes the
    // raw query. The tree beside it is built from the normalised one, as in real use.
    EXPECT_EQ(explorer_nothing_matches("  Zebra ", explorer_tree(s, "zebra", std::nullopt)),
              "Nothing matches \xE2\x80\x9CZebra\xE2\x80\x9D.");
    EXPECT_EQ(explorer_nothing_matches("Boiler", explorer_tree(s, "boiler", std::nullopt)), std::nullopt);
    // An empty workbench shows the Decoder row while there is no query. Any query hides it, so the
    // tree is empty and the line appears.
    WorkbenchState none;
    EXPECT_EQ(labels(explorer_tree(none, "", std::nullopt)), (std::vector<std::string>{"Decoder"}));
    EXPECT_TRUE(explorer_nothing_matches("x", explorer_tree(none, "x", std::nullopt)).has_value());
}

TEST(ExplorerTree, LabelMatchIsTheFirstAsciiFoldedOccurrence) {
    // The result is a begin offset and an end offset just past the match: "Feed " takes 5 bytes
    // and "Pumps" another 5, giving 5 and 10. The second "pumps", at 11, is ignored. An empty
    // query gives no match, not an empty one.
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
    // The 2 is the site index given to `site_menu_items`; the name serves for the heading.
    EXPECT_EQ(items[1].action, (AppAction{act::NewConnectionInSite{2}}));
    EXPECT_EQ(items[2].action, (AppAction{act::AskRenameSite{2}}));
}

TEST(ExplorerMenus, ConnectionMenuByKindAndState) {
    const std::string dots = "\xE2\x80\xA6";
    struct Case {
        ConnRow row;
        // No value means nothing is being recorded, and the menu offers to start. A name means a
        // recording is running, perhaps on another connection: the menu of "Line" says "Stop
        // recording Feed". An empty name also means one is running, with no name to show.
        std::optional<std::string> recording;
        std::vector<std::string> items;
    };
    ConnRow serving = conn("Sim", rt::Simulator{}, 0);
    serving.serving = serving.live = true;
    ConnRow live = conn("Lab", rt::Tcp{"h", 1}, 0);
    live.live = true;
    // A simulator has one "Simulator" entry where the others have their bus, traffic and scan
    // entries. Connect or Disconnect follows the live flag.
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
    // Lines up with the menu by position, with no action for the heading and the separator. The 4
    // is the index passed in, so an action with any other number would hit the wrong connection.
    const std::vector<std::optional<AppAction>> actions = {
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
    // Must stop the test on a mismatch, because the loop indexes `actions` by the length of
    // `items`.
    ASSERT_EQ(items.size(), actions.size());
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].action, actions[i]) << i;
    EXPECT_TRUE(items.back().danger);
    EXPECT_EQ(connection_menu_items(serving, 1, std::nullopt)[1].action,
              (AppAction{act::OpenTab{node(TreeNodeKind::Simulator, 1)}}));
}

TEST(ExplorerMenus, DeviceMenuByKindAndState) {
    const std::string dot = "\xC2\xB7";
    UnitRow polled = unit(7, "Meter", "meter.json");
    // Has no map file and polling off, so one row checks two things: the "Edit" entry goes away
    // and the polling entry turns to "Enable".
    UnitRow idle = unit(7, "Meter", "");
    idle.enabled = false;
    ConnRow read_only = conn("RO", rt::Tcp{"h", 502}, 0);
    read_only.read_only = true;
    struct Case {
        ConnRow row;
        UnitRow unit;
        std::vector<std::string> items;
    };
    // Each row drops the entries that do not apply to it. Read-only drops "Block write", and the
    // simulator drops the address scan. The mbpoll command is offered for a serial port and for
    // direct TCP, but not for a tunnel, RTU over TCP or the simulator.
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
    // `SetDevicePolling` carries the state to set and not the current one: a polled unit gets
    // false under "Disable polling". Device actions name the connection by index, 2, and the unit
    // by its number, 7.
    const std::vector<std::optional<AppAction>> actions = {std::nullopt,
                                                           act::OpenDeviceView{2, 7, DeviceView::Registers},
                                                           act::OpenDeviceView{2, 7, DeviceView::Chart},
                                                           act::OpenDeviceView{2, 7, DeviceView::Traffic},
                                                           act::OpenDeviceView{2, 7, DeviceView::BlockWrite},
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
    // Index 7 holds the polling entry here, against 9 in the full menu, because the read-only row
    // has no "Block write" and the unit has no map to edit.
    EXPECT_EQ(device_menu_items(read_only, 2, idle)[7].action,
              (AppAction{act::SetDevicePolling{2, 7, true}}));
}

TEST(ExplorerGeometry, RowParts) {
    // The row starts at x 100 and is 300 wide. The chevron sits 14 in, plus 16 for each level: 100
    // + 14 + 2 * 16 = 146 at depth 2. The icon is 14 further right, so depth 1 gives 100 + 14 + 16
    // + 14 = 144.
    const ui::Rect row{100, 50, 300, 24};
    EXPECT_FLOAT_EQ(explorer_row_chevron_x(row, 0), 114);
    EXPECT_FLOAT_EQ(explorer_row_chevron_x(row, 2), 146);
    EXPECT_FLOAT_EQ(explorer_row_icon_x(row, 1), 144);
    // The button is a 20 by 20 square that ends 8 before the row's right edge at 400, so it starts
    // at 372. It is centred in the height of 24, which leaves 2 above it: 50 + 2 = 52.
    EXPECT_EQ(explorer_menu_button_rect(row), (ui::Rect{372, 52, 20, 20}));
}

}  // namespace
}  // namespace korvel::app
