/*
 * Drives the tab and pane actions on a WorkbenchState held in memory and compares the outcome as a
 * compact Shape. In the large table a case builds its tabs, runs a setup, synchronises panes with
 * tabs, runs one action and synchronises again, so the expectations describe the state after a
 * frame and not straight after the action. Separate tests cover what a Shape does not show: the
 * toast, the view states kept per tab, titles and labels, tab equality and the layout texts. Tabs,
 * panes and connections are addressed by zero-based index throughout.
 */
#include "model/workbench/workspace.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/workbench/app_state.hpp"

namespace korvel::app {
namespace {

// A map tab has no connection, so its file name alone tells it from another map tab. Two calls
// with the same name give equal tabs, which is how the cases refer to a tab that is already open.
Tab map_tab(const std::string& file) {
    return Tab{std::nullopt, tab_kind::Map{file}};
}

// Tabs named by map file names, so that every tab reads as one letter in the expectations.
WorkbenchState with_tabs(const std::vector<std::string>& names, std::size_t active) {
    WorkbenchState app;
    for (const auto& n : names) app.tabs.push_back(map_tab(n));
    // The index is written directly, so no action runs here. The synchronisation that follows
    // records this tab as the last active one, and later synchronisations then react to what a
    // case changes.
    app.active_tab = active;
    sync_panes_with_tabs(app);  // what the first frame does
    return app;
}

std::string name_of(const Tab& t) {
    // get_if gives null for another kind of tab, so an unexpected one shows up as "?" in a failed
    // comparison instead of throwing.
    if (const auto* m = std::get_if<tab_kind::Map>(&t.kind)) return m->file;
    return "?";
}

// Holds names in place of tabs, so that an expectation fits on one line and a failure is readable.
// Panes are compared by the tab they show, which makes a pane that changed its content visible
// even when the indexes happen to match.
struct Shape {
    std::vector<std::string> tabs;
    std::size_t active = 0;
    PaneLayout layout = PaneLayout::Single;
    std::vector<std::string> panes;  // "" for an empty slot
    std::size_t focused = 0;
    std::optional<std::size_t> maximized;
    bool operator==(const Shape&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup, so it has to stay in the namespace
// of Shape; without it a failure would print raw bytes. An empty slot prints as "-" and no
// maximized pane as -1, which cannot be mistaken for a pane index.
std::ostream& operator<<(std::ostream& os, const Shape& s) {
    os << "tabs [";
    for (const auto& t : s.tabs) os << t << ' ';
    os << "] active " << s.active << " layout " << static_cast<int>(s.layout) << " panes [";
    for (const auto& p : s.panes) os << (p.empty() ? "-" : p) << ' ';
    os << "] focused " << s.focused << " max " << (s.maximized ? static_cast<int>(*s.maximized) : -1);
    return os;
}

// Reads the state without changing it, so it can be taken before and after an action. In the
// single layout the pane list is expected to be empty, while an empty slot of a split becomes "".
Shape shape_of(const WorkbenchState& app) {
    Shape s;
    for (const auto& t : app.tabs) s.tabs.push_back(name_of(t));
    s.active = app.active_tab;
    s.layout = app.editor.layout;
    for (const auto& p : app.editor.panes) s.panes.push_back(p ? name_of(*p) : "");
    s.focused = app.editor.focused_pane;
    s.maximized = app.editor.maximized_pane;
    return s;
}

using P = PaneLayout;

// Case names count panes from 1, but the calls count from 0: "put a tab from pane 1 into pane 3"
// is apply_put_tab_in_pane(a, 0, 2).
struct Case {
    const char* name;
    std::vector<std::string> tabs;
    std::size_t active;
    std::function<void(WorkbenchState&)> setup;   // runs before the action, followed by a synchronisation
    std::function<void(WorkbenchState&)> action;  // followed by a synchronisation, as in a frame
    Shape expect;
};

TEST(Workspace, ActionsAndTheirEdgeCases) {
    // A case without a setup still needs something to call, because calling an empty std::function
    // throws std::bad_function_call.
    const auto none = [](WorkbenchState&) {};
    // An expectation reads: tabs, active index, layout, panes, focused pane, maximized pane. The
    // {} in fourth place means no slots at all, and the last {} means that no pane is maximized.
    // With no tabs left, the active index is 0.
    const std::vector<Case> cases = {
        {"open an open tab activates it",
         {"a", "b", "c"},
         2,
         none,
         [](WorkbenchState& a) { open_tab(a, map_tab("a")); },
         {{"a", "b", "c"}, 0, P::Single, {}, 0, {}}},
        {"open a new tab appends it",
         {"a", "b"},
         0,
         none,
         [](WorkbenchState& a) { open_tab(a, map_tab("c")); },
         {{"a", "b", "c"}, 2, P::Single, {}, 0, {}}},
        {"close the active middle tab",
         {"a", "b", "c"},
         1,
         none,
         [](WorkbenchState& a) { apply_close_tab(a, 1); },
         {{"a", "c"}, 1, P::Single, {}, 0, {}}},
        {"close the active last tab",
         {"a", "b", "c"},
         2,
         none,
         [](WorkbenchState& a) { apply_close_tab(a, 2); },
         {{"a", "b"}, 1, P::Single, {}, 0, {}}},
        {"close a tab before the active one",
         {"a", "b", "c"},
         2,
         none,
         [](WorkbenchState& a) { apply_close_tab(a, 0); },
         {{"b", "c"}, 1, P::Single, {}, 0, {}}},
        {"close a tab out of range",
         {"a"},
         0,
         none,
         [](WorkbenchState& a) { apply_close_tab(a, 5); },
         {{"a"}, 0, P::Single, {}, 0, {}}},
        {"close others",
         {"a", "b", "c"},
         0,
         none,
         [](WorkbenchState& a) { apply_close_other_tabs(a, 2); },
         {{"c"}, 0, P::Single, {}, 0, {}}},
        {"close all returns a split editor to single",
         {"a", "b"},
         0,
         [](WorkbenchState& a) { apply_set_layout(a, P::Columns3); },
         [](WorkbenchState& a) { apply_close_all_tabs(a); },
         {{}, 0, P::Single, {}, 0, {}}},
        {"close the only tab of a split editor",
         {"a"},
         0,
         [](WorkbenchState& a) { apply_set_layout(a, P::Columns2); },
         [](WorkbenchState& a) { apply_close_tab(a, 0); },
         {{}, 0, P::Single, {}, 0, {}}},
        {"closing a shown tab leaves its pane empty",
         {"a", "b", "c"},
         0,
         [](WorkbenchState& a) {
             // The split starts as {a, empty} with pane 0 focused, because the active tab goes
             // into the first slot.
             apply_set_layout(a, P::Columns2);
             // Puts b into the second pane and moves the focus there. Once b is closed, index 1
             // means c, and after the synchronisation c stands in the focused pane, hence {a, c}.
             // In the next case the closed tab sits in the pane without focus and b stays active,
             // so that slot remains empty.
             apply_put_tab_in_pane(a, 1, 1);
         },
         [](WorkbenchState& a) { apply_close_tab(a, 1); },
         {{"a", "c"}, 1, P::Columns2, {"a", "c"}, 1, {}}},
        {"closing a tab in another pane leaves that pane empty",
         {"a", "b", "c"},
         0,
         [](WorkbenchState& a) { apply_open_tab_to_side(a, 1); },
         [](WorkbenchState& a) { apply_close_tab(a, 0); },
         {{"b", "c"}, 0, P::Columns2, {"", "b"}, 1, {}}},
        {"split with no tab open falls back to single",
         {},
         0,
         none,
         [](WorkbenchState& a) { apply_set_layout(a, P::Grid2x2); },
         {{}, 0, P::Single, {}, 0, {}}},
        {"split puts the active tab in pane 1",
         {"a", "b"},
         1,
         none,
         [](WorkbenchState& a) { apply_set_layout(a, P::Columns3); },
         {{"a", "b"}, 1, P::Columns3, {"b", "", ""}, 0, {}}},
        {"single keeps the focused pane's tab",
         {"a", "b", "c"},
         0,
         [](WorkbenchState& a) {
             apply_set_layout(a, P::Columns2);
             // Now the panes are {a, c} with the second one focused and c active.
             apply_put_tab_in_pane(a, 2, 1);
             apply_activate_tab(a, 0);   // pane 1 shows a; focus moves there
             // Set by hand because focus_pane would make c the active tab as well, and the case
             // needs the two to disagree. The synchronisation after the setup does not undo this,
             // as the active tab has not changed since it was last recorded. Going to single must
             // then pick c, index 2, and not a.
             a.editor.focused_pane = 1;  // focus pane 2 (c) while a stays active
         },
         [](WorkbenchState& a) { apply_set_layout(a, P::Single); },
         {{"a", "b", "c"}, 2, P::Single, {}, 0, {}}},
        {"a smaller split drops the slots beyond it and clears the maximized pane",
         {"a", "b", "c", "d"},
         0,
         [](WorkbenchState& a) {
             // Grows the editor one step per tab: {a, b} in two columns, {a, b, c} in three, then
             // {a, b, c, d} in the grid with the last pane focused.
             for (std::size_t i = 1; i < 4; ++i) apply_open_tab_to_side(a, i);
             // Both the maximized and the focused index are now 3, beyond the two slots that the
             // action leaves. The focus must fall back to pane 1, which makes b active, and the
             // maximized index must be cleared.
             apply_toggle_maximize_pane(a, 3);
         },
         [](WorkbenchState& a) { apply_set_layout(a, P::Columns2); },
         {{"a", "b", "c", "d"}, 1, P::Columns2, {"a", "b"}, 1, {}}},
        {"maximize in single does nothing",
         {"a", "b"},
         1,
         none,
         [](WorkbenchState& a) { apply_toggle_maximize_pane(a, 0); },
         {{"a", "b"}, 1, P::Single, {}, 0, {}}},
        {"maximize a pane out of range keeps the split",
         {"a", "b"},
         0,
         [](WorkbenchState& a) { apply_open_tab_to_side(a, 1); },
         [](WorkbenchState& a) { apply_toggle_maximize_pane(a, 5); },
         {{"a", "b"}, 1, P::Columns2, {"a", "b"}, 1, {}}},
        {"open to the side the active tab of a single pane",
         {"a", "b"},
         0,
         none,
         [](WorkbenchState& a) { apply_open_tab_to_side(a, 0); },
         {{"a", "b"}, 0, P::Columns2, {"a", ""}, 1, {}}},
        {"open to the side another tab of a single pane",
         {"a", "b"},
         0,
         none,
         [](WorkbenchState& a) { apply_open_tab_to_side(a, 1); },
         {{"a", "b"}, 1, P::Columns2, {"a", "b"}, 1, {}}},
        {"open to the side into the first empty slot",
         {"a", "b", "c"},
         0,
         [](WorkbenchState& a) { apply_set_layout(a, P::Columns3); },
         [](WorkbenchState& a) { apply_open_tab_to_side(a, 2); },
         {{"a", "b", "c"}, 2, P::Columns3, {"a", "c", ""}, 1, {}}},
        {"open to the side with two full columns grows to three",
         {"a", "b", "c"},
         0,
         [](WorkbenchState& a) { apply_open_tab_to_side(a, 1); },
         [](WorkbenchState& a) { apply_open_tab_to_side(a, 2); },
         {{"a", "b", "c"}, 2, P::Columns3, {"a", "b", "c"}, 2, {}}},
        {"open to the side with three full columns grows to the grid",
         {"a", "b", "c", "d"},
         0,
         [](WorkbenchState& a) {
             // From a single pane this gives two columns, {a, b}.
             apply_open_tab_to_side(a, 1);
             // No slot is empty, so the layout grows to three columns, {a, b, c}. The action then
             // has to take the last step, to the grid.
             apply_open_tab_to_side(a, 2);
         },
         [](WorkbenchState& a) { apply_open_tab_to_side(a, 3); },
         {{"a", "b", "c", "d"}, 3, P::Grid2x2, {"a", "b", "c", "d"}, 3, {}}},
        {"put a tab from pane 1 into pane 3",
         {"a", "b"},
         0,
         [](WorkbenchState& a) { apply_set_layout(a, P::Columns3); },
         [](WorkbenchState& a) { apply_put_tab_in_pane(a, 0, 2); },
         {{"a", "b"}, 0, P::Columns3, {"", "", "a"}, 2, {}}},
        {"put a tab into a pane from single",
         {"a", "b"},
         0,
         none,
         [](WorkbenchState& a) { apply_put_tab_in_pane(a, 1, 1); },
         {{"a", "b"}, 1, P::Columns2, {"a", "b"}, 1, {}}},
        {"put a tab into a pane out of range still activates it",
         {"a", "b"},
         0,
         [](WorkbenchState& a) { apply_set_layout(a, P::Columns2); },
         [](WorkbenchState& a) { apply_put_tab_in_pane(a, 1, 7); },
         // activating records the tab as synced, so no pane changes
         {{"a", "b"}, 1, P::Columns2, {"a", ""}, 0, {}}},
        {"close pane 1 of three with pane 3 focused",
         {"a", "b", "c"},
         0,
         [](WorkbenchState& a) {
             // Builds {a, b, c} with the third pane focused. Closing pane 0 shifts the others
             // left, so the focused index drops from 2 to 1 to stay on c. Tab a itself remains
             // open, which is why the active index is still 2.
             apply_open_tab_to_side(a, 1);
             apply_open_tab_to_side(a, 2);
         },
         [](WorkbenchState& a) { apply_close_pane(a, 0); },
         {{"a", "b", "c"}, 2, P::Columns2, {"b", "c"}, 1, {}}},
        {"close the focused one of two panes",
         {"a", "b"},
         0,
         [](WorkbenchState& a) { apply_open_tab_to_side(a, 1); },
         [](WorkbenchState& a) { apply_close_pane(a, 1); },
         {{"a", "b"}, 0, P::Single, {}, 0, {}}},
        {"close the other one of two panes",
         {"a", "b"},
         0,
         [](WorkbenchState& a) { apply_open_tab_to_side(a, 1); },
         [](WorkbenchState& a) { apply_close_pane(a, 0); },
         {{"a", "b"}, 1, P::Single, {}, 0, {}}},
        {"close a pane in single does nothing",
         {"a"},
         0,
         none,
         [](WorkbenchState& a) { apply_close_pane(a, 0); },
         {{"a"}, 0, P::Single, {}, 0, {}}},
        {"maximize a pane",
         {"a", "b"},
         0,
         [](WorkbenchState& a) { apply_open_tab_to_side(a, 1); },
         [](WorkbenchState& a) { apply_toggle_maximize_pane(a, 0); },
         {{"a", "b"}, 0, P::Columns2, {"a", "b"}, 0, 0}},
        {"maximize while another pane is maximized ends it",
         {"a", "b"},
         0,
         [](WorkbenchState& a) {
             apply_open_tab_to_side(a, 1);
             // Maximizing also focuses pane 0 and makes a active. The action names the other pane:
             // it ends the maximized state instead of handing it over, yet the focus still moves
             // to pane 1.
             apply_toggle_maximize_pane(a, 0);
         },
         [](WorkbenchState& a) { apply_toggle_maximize_pane(a, 1); },
         {{"a", "b"}, 1, P::Columns2, {"a", "b"}, 1, {}}},
        {"activating a tab shown elsewhere moves the maximized pane",
         {"a", "b"},
         0,
         [](WorkbenchState& a) {
             apply_open_tab_to_side(a, 1);
             // With pane 0 maximized, b is open but out of sight. Activating it must carry the
             // maximized index to pane 1, or the active tab would stay hidden.
             apply_toggle_maximize_pane(a, 0);
         },
         [](WorkbenchState& a) { apply_activate_tab(a, 1); },
         {{"a", "b"}, 1, P::Columns2, {"a", "b"}, 1, 1}},
        {"activating a hidden tab replaces the focused pane's tab",
         {"a", "b", "c"},
         0,
         [](WorkbenchState& a) { apply_open_tab_to_side(a, 1); },
         [](WorkbenchState& a) { apply_activate_tab(a, 2); },
         {{"a", "b", "c"}, 2, P::Columns2, {"a", "c"}, 1, {}}},
        {"opening a tab shows it in the focused pane",
         {"a", "b"},
         0,
         [](WorkbenchState& a) { apply_open_tab_to_side(a, 1); },
         [](WorkbenchState& a) { apply_open_map(a, "z"); },
         {{"a", "b", "z"}, 2, P::Columns2, {"a", "z"}, 1, {}}},
        {"move tab 0 onto tab 2",
         {"A", "B", "C", "D"},
         1,
         none,
         [](WorkbenchState& a) { apply_move_tab(a, 0, 2); },
         {{"B", "C", "A", "D"}, 0, P::Single, {}, 0, {}}},
        {"move tab 3 onto tab 1",
         {"A", "B", "C", "D"},
         3,
         none,
         [](WorkbenchState& a) { apply_move_tab(a, 3, 1); },
         {{"A", "D", "B", "C"}, 1, P::Single, {}, 0, {}}},
        {"move a tab beyond the end",
         {"A", "B", "C"},
         0,
         none,
         [](WorkbenchState& a) { apply_move_tab(a, 0, 9); },
         {{"B", "C", "A"}, 2, P::Single, {}, 0, {}}},
        {"move a tab onto itself",
         {"A", "B"},
         1,
         none,
         [](WorkbenchState& a) { apply_move_tab(a, 1, 1); },
         {{"A", "B"}, 1, P::Single, {}, 0, {}}},
        {"press a pane to focus it",
         {"a", "b", "c"},
         0,
         [](WorkbenchState& a) { apply_open_tab_to_side(a, 1); },
         [](WorkbenchState& a) { focus_pane(a, 0); },
         {{"a", "b", "c"}, 0, P::Columns2, {"a", "b"}, 0, {}}},
    };
    // Each case gets a fresh state, so the order of the table does not matter.
    for (const Case& c : cases) {
        // Adds the case name to a failure of any check in this round of the loop; without it the
        // message would not tell which row failed.
        SCOPED_TRACE(c.name);
        WorkbenchState app = with_tabs(c.tabs, c.active);
        c.setup(app);
        // Lets the action start from settled panes, as it would between two frames.
        sync_panes_with_tabs(app);
        c.action(app);
        sync_panes_with_tabs(app);
        EXPECT_EQ(shape_of(app), c.expect);
        // Invalid indexes are ignored silently in this table. The toast for a full grid has its
        // own test below.
        EXPECT_FALSE(app.toast.has_value());
    }
}

TEST(Workspace, OpenToTheSideWithFourFullPanesShowsAToastAndChangesNothing) {
    WorkbenchState app = with_tabs({"a", "b", "c", "d", "e"}, 0);
    // Tabs 1 to 3 join tab 0 until the grid is full, which leaves e, index 4, without a pane.
    for (std::size_t i = 1; i < 4; ++i) apply_open_tab_to_side(app, i);
    // Settles the panes before the snapshot, so that a later difference can only come from the
    // call under test.
    sync_panes_with_tabs(app);
    const Shape before = shape_of(app);
    // Stops here if the grid was not reached, since a smaller layout would simply grow and the
    // rest would test nothing.
    ASSERT_EQ(before.layout, P::Grid2x2);
    apply_open_tab_to_side(app, 4);
    sync_panes_with_tabs(app);
    // The refused tab does not become active either: the active index is part of the comparison.
    EXPECT_EQ(shape_of(app), before);
    // An ASSERT, because the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(app.toast.has_value());
    EXPECT_EQ(app.toast->title, "All four panes are in use");
    EXPECT_EQ(app.toast->body, "Close a pane, or drop the tab onto one to replace it.");
    EXPECT_EQ(app.toast->icon, ui::Glyph::CircleCheck);
}

TEST(Workspace, ActionsOnTabsThatDoNotExistDoNothing) {
    // Two tabs make 2 the first invalid index, the one an off-by-one check would accept. Tab 1 is
    // active so that a silent fallback to tab 0 would be noticed.
    WorkbenchState app = with_tabs({"a", "b"}, 1);
    const Shape before = shape_of(app);
    apply_activate_tab(app, 2);
    apply_close_other_tabs(app, 2);
    apply_open_tab_to_side(app, 2);
    // A bad tab index stops the action completely, whereas a bad pane index, as in the table
    // above, still activates the tab.
    apply_put_tab_in_pane(app, 2, 0);
    // Here the source is bad and nothing moves. A target beyond the end is treated differently:
    // the table expects the tab to land in last place.
    apply_move_tab(app, 2, 0);
    sync_panes_with_tabs(app);
    EXPECT_EQ(shape_of(app), before);
}

TEST(Workspace, ClosingTabsDropsTheirViewStates) {
    WorkbenchState app = with_tabs({"a", "b", "c"}, 0);
    // Loops over a copy because open_tab_view takes the state by mutable reference and can add to
    // app.tabs, which would invalidate the iterators of a loop over the original.
    for (const auto& t : std::vector<Tab>(app.tabs)) open_tab_view(app, t);
    apply_close_tab(app, 1);
    // View states are keyed by the tab itself and not by its index, so the entries of a and c stay
    // valid when closing b shifts the indexes.
    EXPECT_EQ(app.tab_views.count(map_tab("b")), 0u);
    EXPECT_EQ(app.tab_views.size(), 2u);
    // With b gone, index 1 is c, the tab to keep.
    apply_close_other_tabs(app, 1);
    ASSERT_EQ(app.tab_views.size(), 1u);
    EXPECT_EQ(app.tab_views.count(map_tab("c")), 1u);
    apply_close_all_tabs(app);
    EXPECT_TRUE(app.tab_views.empty());
}

// Initials and colour are the same for each row built here, and the label test below expects
// exactly these values.
ConnRow row(std::string id, std::string name, RowTransport transport, std::vector<UnitRow> units = {}) {
    ConnRow r;
    r.id = std::move(id);
    r.name = std::move(name);
    r.initials = "XY";
    r.colour = Color32::rgb(1, 2, 3);
    r.transport = std::move(transport);
    r.units = std::move(units);
    return r;
}

UnitRow unit_row(std::uint8_t unit, std::string name) {
    UnitRow u;
    u.unit = unit;
    u.name = std::move(name);
    return u;
}

TEST(Workspace, TabTitles) {
    // Unit 3 appears twice on purpose: the title must take the first match, "Boiler". The position
    // in this vector is the connection index that a tab carries.
    const std::vector<ConnRow> rows = {
        row("plc", "PLC", row_transport::Tcp{"10.0.0.5", 502},
            {unit_row(3, "Boiler"), unit_row(3, "Second")}),
        row("line", "Line", row_transport::Serial{"ttyUSB0", "8N1", "", 9600}),
    };
    struct TitleCase {
        Tab tab;
        std::string title;
    };
    // The escapes are the UTF-8 bytes of a middle dot. The space after them matters: a hex escape
    // swallows all hex digits that follow, so "\xB7Boiler" would read the B as part of the number.
    // An unknown unit, a connection past the rows and no connection at all leave the name empty
    // but keep the separator. A bus tab reads "Devices" on the TCP row and "Bus" on the serial one
    // or on a missing row.
    const std::vector<TitleCase> cases = {
        {{0, tab_kind::Device{3}}, "unit 3 \xC2\xB7 Boiler"},
        {{0, tab_kind::Device{9}}, "unit 9 \xC2\xB7 "},
        {{7, tab_kind::Device{3}}, "unit 3 \xC2\xB7 "},
        {{std::nullopt, tab_kind::Device{3}}, "unit 3 \xC2\xB7 "},
        {{0, tab_kind::Bus{}}, "Devices"},
        {{1, tab_kind::Bus{}}, "Bus"},
        {{9, tab_kind::Bus{}}, "Bus"},
        {{0, tab_kind::Traffic{}}, "Traffic"},
        {{0, tab_kind::Scan{}}, "Scan"},
        {{0, tab_kind::Simulator{}}, "Simulator"},
        {{std::nullopt, tab_kind::Decoder{}}, "Decoder"},
        {{std::nullopt, tab_kind::Map{"pump.korvelmap.json"}}, "pump.korvelmap.json"},
        {{std::nullopt, tab_kind::Recordings{}}, "Recordings"},
    };
    for (const auto& c : cases) EXPECT_EQ(tab_title(rows, c.tab), c.title);

    EXPECT_EQ(tab_connection_label(rows, Tab{1, tab_kind::Bus{}}),
              (TabConnectionLabel{"Line", Color32::rgb(1, 2, 3), "XY"}));
    // The fallback label, used both for a tab without a connection and for an index past the rows;
    // with two rows, 2 is the first such index.
    const TabConnectionLabel workspace{"Workspace", Color32::rgb(0x6E, 0x73, 0x80), "W"};
    EXPECT_EQ(tab_connection_label(rows, Tab{2, tab_kind::Bus{}}), workspace);
    EXPECT_EQ(tab_connection_label(rows, Tab{std::nullopt, tab_kind::Decoder{}}), workspace);
}

TEST(Workspace, TabEqualityTakesKindPayloadAndConnection) {
    // The extra parentheses are needed because the preprocessor splits macro arguments at commas
    // inside braces. Equality matters beyond this test, since it decides whether an open tab is
    // reused and which view state belongs to it.
    EXPECT_EQ((Tab{1, tab_kind::Device{3}}), (Tab{1, tab_kind::Device{3}}));
    EXPECT_NE((Tab{1, tab_kind::Device{3}}), (Tab{1, tab_kind::Device{4}}));
    EXPECT_NE((Tab{1, tab_kind::Device{3}}), (Tab{2, tab_kind::Device{3}}));
    EXPECT_NE((Tab{1, tab_kind::Bus{}}), (Tab{std::nullopt, tab_kind::Bus{}}));
    EXPECT_NE((Tab{1, tab_kind::Bus{}}), (Tab{1, tab_kind::Traffic{}}));
    // File names are compared with case, so these two would open as separate tabs.
    EXPECT_NE(map_tab("a.json"), map_tab("A.json"));
}

TEST(Workspace, OpenConnectionOpensTheBusOrSimulatorTab) {
    WorkbenchState app;
    app.rows = {row("sim", "Sim", row_transport::Simulator{}), row("tcp", "Tcp", row_transport::Tcp{"h", 1})};
    apply_open_connection(app, 0);
    apply_open_connection(app, 1);
    // There is no row 5, yet a bus tab with that index is opened; only a simulator row leads to
    // the other kind.
    apply_open_connection(app, 5);
    // Opening row 0 again adds nothing and goes back to its tab, which explains three tabs after
    // four calls and the active index 0.
    apply_open_connection(app, 0);
    ASSERT_EQ(app.tabs.size(), 3u);
    EXPECT_EQ(app.tabs[0], (Tab{0, tab_kind::Simulator{}}));
    EXPECT_EQ(app.tabs[1], (Tab{1, tab_kind::Bus{}}));
    EXPECT_EQ(app.tabs[2], (Tab{5, tab_kind::Bus{}}));
    EXPECT_EQ(app.active_tab, 0u);
}

TEST(Workspace, OpenTabViewCreatesTheFirstStateOnce) {
    WorkbenchState app;
    app.rows = {row("plc", "PLC", row_transport::Tcp{"h", 502})};
    const Tab device{0, tab_kind::Device{4}};
    // Has to be a reference: a copy would take the change to sub_tab made below, and the stored
    // state would never see it.
    auto& state = open_tab_view(app, device);
    ASSERT_TRUE(std::holds_alternative<DeviceViewState>(state));
    // The view keeps the row's id, while the tab keeps the row's index.
    EXPECT_EQ(std::get<DeviceViewState>(state).connection, "plc");
    EXPECT_EQ(std::get<DeviceViewState>(state).unit, 4);
    EXPECT_EQ(std::get<DeviceViewState>(state).sub_tab, std::nullopt);
    std::get<DeviceViewState>(state).sub_tab = DeviceView::Chart;
    // Chart survives the second call, which shows that an existing state is returned as it is and
    // not built anew.
    EXPECT_EQ(std::get<DeviceViewState>(open_tab_view(app, device)).sub_tab, DeviceView::Chart);
    // open_tab_view also opens the tab, but two calls for an equal tab add it only once.
    EXPECT_EQ(app.tabs.size(), 1u);

    // A connection index past the rows gives an empty connection id; tabs without one keep none.
    EXPECT_EQ(std::get<BusViewState>(open_tab_view(app, Tab{3, tab_kind::Bus{}})).connection, "");
    EXPECT_EQ(std::get<MapEditorState>(open_tab_view(app, map_tab("m.korvelmap.json"))).file_name,
              "m.korvelmap.json");
    EXPECT_TRUE(
        std::holds_alternative<DecoderViewState>(open_tab_view(app, Tab{std::nullopt, tab_kind::Decoder{}})));
}

TEST(Workspace, ShowRegisterInTabSelectsOnlyOnDeviceTabs) {
    WorkbenchState app;
    app.rows = {row("plc", "PLC", row_transport::Tcp{"h", 502})};
    const Tab device{0, tab_kind::Device{4}};
    // Starts on another sub-tab, so that the switch to Registers can be observed.
    std::get<DeviceViewState>(open_tab_view(app, device)).sub_tab = DeviceView::Traffic;
    show_register_in_tab(app, device, 17);
    // at() throws if the state is missing, where operator[] would quietly create one and hide the
    // error.
    const auto& s = std::get<DeviceViewState>(app.tab_views.at(device));
    EXPECT_EQ(s.selection, 17u);
    EXPECT_TRUE(s.reveal_selection);
    EXPECT_EQ(s.sub_tab, DeviceView::Registers);

    // Creates the state without opening the tab; other kinds are left as they are.
    const Tab bus{0, tab_kind::Bus{}};
    show_register_in_tab(app, bus, 3);
    EXPECT_EQ(app.tab_views.count(bus), 1u);
    // The one tab is the device tab, opened by open_tab_view at the start.
    EXPECT_EQ(app.tabs.size(), 1u);
}

TEST(Workspace, SynchronisationRecordsTheActiveTab) {
    WorkbenchState app = with_tabs({"a", "b"}, 1);
    EXPECT_EQ(app.editor.last_active_tab, map_tab("b"));
    apply_close_all_tabs(app);
    // The record is cleared by this call. An index cannot express "no active tab", as it is 0 both
    // for the first tab and for an empty list, so the record is an optional.
    sync_panes_with_tabs(app);
    EXPECT_FALSE(app.editor.last_active_tab.has_value());
}

TEST(Workspace, LayoutTexts) {
    // The escapes are the UTF-8 bytes of the multiplication sign; the space before the 2 keeps
    // that digit out of the escape.
    EXPECT_EQ(pane_layout_name(P::Grid2x2), "Grid 2 \xC3\x97 2");
    EXPECT_EQ(pane_layout_hover_text(P::Columns2), "Split the editor: 2 columns");
    EXPECT_EQ(pane_layout_hover_text(P::Single), "Split the editor: Single");
    EXPECT_EQ(pane_count(P::Columns3), 3u);
    // Goes the opposite way to pane_count: from a number of panes to the layout that holds them.
    EXPECT_EQ(layout_of_panes(4), P::Grid2x2);
    // The grid icon has one rectangle for each of its four panes.
    EXPECT_EQ(pane_layout_icon(P::Grid2x2).size(), 4u);
    EXPECT_EQ(pane_layout_icon(P::Columns2)[1], (IconRect{8.5f, 2, 5.5f, 12}));
    EXPECT_EQ(tab_kind_icon(tab_kind::Device{}), ui::Glyph::Cpu);
    EXPECT_EQ(tab_kind_icon(tab_kind::Recordings{}), ui::Glyph::CircleDot);
}

}  // namespace
}  // namespace korvel::app
