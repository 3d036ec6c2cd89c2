/*
 * Checks the way from raw key presses to what the application does. take_shortcuts turns a frame's
 * presses into flags and marks the ones it used as consumed; plan_shortcuts then combines those
 * flags with the tabs, the palette and modal state into actions, engine commands and a request to
 * close the palette. The helper outcome() runs both steps on a small workbench, while other tests
 * look at the flags alone. take_palette_keys is tested apart, as it reads the keys that belong to
 * an open palette.
 */
#include "model/chrome/shortcuts.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "model/workbench/app_state.hpp"

namespace korvel::app {
namespace {

// Builds a key press with its modifiers. The physical key defaults to Other, the case of a window
// system that reports none, so the chords then go by the logical key.
KeyPress press(Key k, bool ctrl, bool shift = false, bool alt = false, Key physical = Key::Other) {
    KeyPress p;
    p.key = k;
    p.physical = physical;
    p.ctrl = ctrl;
    p.shift = shift;
    p.alt = alt;
    return p;
}

TEST(Shortcuts, ChordTable) {
    struct Case {
        const char* what;
        KeyPress key;
        bool consumed;
        // A pointer to member lets one loop check a different flag for each row.
        bool ShortcutHits::*hit;  // nullptr: no flag
    };
    const Case cases[] = {
        {"Ctrl+K", press(Key::K, true), true, &ShortcutHits::ctrl_k},
        {"Ctrl+Shift+K still matches", press(Key::K, true, true), true, &ShortcutHits::ctrl_k},
        {"K alone", press(Key::K, false), false, nullptr},
        {"Ctrl+P", press(Key::P, true), true, &ShortcutHits::ctrl_p},
        {"Ctrl+Shift+L", press(Key::L, true, true), true, &ShortcutHits::toggle_theme},
        {"Ctrl+L needs Shift", press(Key::L, true), false, nullptr},
        {"Ctrl+N", press(Key::N, true), true, &ShortcutHits::new_connection},
        {"Ctrl+Alt+B", press(Key::B, true, false, true), true, &ShortcutHits::toggle_side_panel},
        {"Ctrl+W", press(Key::W, true), true, &ShortcutHits::close_tab},
        {"Ctrl+Tab", press(Key::Tab, true), true, &ShortcutHits::next_tab},
        {"Ctrl+Shift+Tab", press(Key::Tab, true, true), true, &ShortcutHits::previous_tab},
        {"Tab alone", press(Key::Tab, false), false, nullptr},
        {"F5", press(Key::F5, false), true, &ShortcutHits::read_now},
        {"Shift+F5", press(Key::F5, false, true), true, &ShortcutHits::read_now},
        {"Ctrl+F5 is no chord", press(Key::F5, true), false, nullptr},
        {"Ctrl+\\", press(Key::Backslash, true), true, &ShortcutHits::open_to_side},
        {"Ctrl+Shift+\\ is no chord", press(Key::Backslash, true, true), false, nullptr},
        {"Escape is no shortcut", press(Key::Escape, false), false, nullptr},
    };
    for (const Case& c : cases) {
        // The presses are kept in a named vector because take_shortcuts reports back through their
        // consumed marks as well as through its result.
        std::vector<KeyPress> keys{c.key};
        const ShortcutHits h = take_shortcuts(keys);
        EXPECT_EQ(keys[0].consumed, c.consumed) << c.what;
        if (c.hit != nullptr) {
            EXPECT_TRUE(h.*c.hit) << c.what;
        }
        if (c.hit != &ShortcutHits::open_to_side) {
            EXPECT_FALSE(h.open_to_side) << c.what;
        }
    }
}

TEST(Shortcuts, PaneChords) {
    // The physical key counts when the window system reports one: a layout whose digit row gives
    // other characters still switches panes.
    std::vector<KeyPress> keys{press(Key::Other, true, false, true, Key::Digit3)};
    // The logical key is Other, so the 3 can only have come from the physical key.
    EXPECT_EQ(take_shortcuts(keys).layout, 3);
    EXPECT_TRUE(keys[0].consumed);

    // The last chord of the frame counts, also across batches of input.
    keys = {press(Key::Digit2, true, false, true), press(Key::Digit4, true, false, true)};
    ShortcutHits merged = take_shortcuts(keys);
    EXPECT_EQ(merged.layout, 4);
    keys = {press(Key::Digit1, true, false, true)};
    // The later batch wins over the stored one: 4 becomes 1.
    merge_shortcut_hits(merged, take_shortcuts(keys));
    EXPECT_EQ(merged.layout, 1);

    // Shift held: no pane chord.
    keys = {press(Key::Digit1, true, true, true)};
    EXPECT_EQ(take_shortcuts(keys).layout, std::nullopt);
    // A refused chord stays unconsumed, so the press is still there for whoever reads the keys
    // next.
    EXPECT_FALSE(keys[0].consumed);
}

// Ctrl+P comes first in the batch, yet Ctrl+K wins: the order of the presses does not decide
// between them. The losing press is not consumed either.
TEST(Shortcuts, CtrlKHidesCtrlPInTheSameFrame) {
    std::vector<KeyPress> keys{press(Key::P, true), press(Key::K, true)};
    const ShortcutHits h = take_shortcuts(keys);
    EXPECT_TRUE(h.ctrl_k);
    EXPECT_FALSE(h.ctrl_p);
    EXPECT_FALSE(keys[0].consumed);
    EXPECT_TRUE(keys[1].consumed);
}

// The first argument is the flag so far, the second turns it on and the third turns it off. When
// both come in one frame, off wins; when neither does, the flag keeps its value.
TEST(Shortcuts, KeyboardNavigationFlag) {
    EXPECT_TRUE(next_keyboard_nav_flag(false, true, false));
    EXPECT_FALSE(next_keyboard_nav_flag(true, true, true));
    EXPECT_FALSE(next_keyboard_nav_flag(true, false, true));
    EXPECT_TRUE(next_keyboard_nav_flag(true, false, false));
    EXPECT_FALSE(next_keyboard_nav_flag(false, false, false));
    EXPECT_TRUE(is_nav_key(Key::Tab));
    EXPECT_FALSE(is_nav_key(Key::K));
}

// The open tabs and the active one, of a workbench with the connection rows "plc" and "meter".
struct Tabs {
    std::vector<Tab> tabs;
    std::size_t active = 0;
};
Tabs workbench(std::vector<Tab> tabs, std::size_t active) {
    return Tabs{std::move(tabs), active};
}

const Tab map_tab{std::nullopt, tab_kind::Map{"pump.korvelmap.json"}};
// The first field is an index into the connection rows, so this tab belongs to row 1, "meter", and
// the bus tab below to row 0, "plc". The map tab belongs to no row.
const Tab device_tab{1, tab_kind::Device{7}};
const Tab bus_tab{0, tab_kind::Bus{}};

// Presses the keys against the workbench and plans what they do.
ShortcutOutcome outcome(std::vector<KeyPress> keys, const Tabs& t, bool palette_open = false,
                        bool modal_open = false) {
    // A fresh state is built on each call, so nothing carries over between calls; whether the
    // palette or a modal is open is whatever the caller passes in.
    WorkbenchState s;
    s.rows.resize(2);
    s.rows[0].id = "plc";
    s.rows[1].id = "meter";
    s.tabs = t.tabs;
    s.active_tab = t.active;
    return plan_shortcuts(take_shortcuts(keys), shortcut_context(s, palette_open, modal_open));
}

TEST(Shortcuts, OutcomeTable) {
    struct Case {
        const char* what;
        std::vector<KeyPress> keys;
        Tabs state;
        bool palette_open;
        bool modal_open;
        // Compared as a list, so the order of the actions matters as well as their content.
        std::vector<AppAction> actions;
        bool close_palette;
    };
    const std::vector<Case> cases = {
        {"Ctrl+Tab with one tab", {press(Key::Tab, true)}, workbench({bus_tab}, 0), false, false, {}, false},
        {"Ctrl+Tab from the last of three",
         {press(Key::Tab, true)},
         workbench({bus_tab, map_tab, device_tab}, 2),
         false,
         false,
         {action::ActivateTab{0}},
         false},
        {"Ctrl+Tab from the first",
         {press(Key::Tab, true)},
         workbench({bus_tab, map_tab, device_tab}, 0),
         false,
         false,
         {action::ActivateTab{1}},
         false},
        {"Ctrl+Shift+Tab from the first",
         {press(Key::Tab, true, true)},
         workbench({bus_tab, map_tab, device_tab}, 0),
         false,
         false,
         {action::ActivateTab{2}},
         false},
        {"Ctrl+Shift+Tab with one tab",
         {press(Key::Tab, true, true)},
         workbench({bus_tab}, 0),
         false,
         false,
         {},
         false},
        {"Ctrl+P with the palette open", {press(Key::P, true)}, workbench({}, 0), true, false, {}, true},
        {"Ctrl+K with the palette closed",
         {press(Key::K, true)},
         workbench({}, 0),
         false,
         false,
         {action::OpenPalette{}},
         false},
        {"Ctrl+Alt+3 with a modal",
         {press(Key::Digit3, true, false, true)},
         workbench({}, 0),
         false,
         true,
         {},
         false},
        {"Ctrl+Alt+3",
         {press(Key::Digit3, true, false, true)},
         workbench({}, 0),
         false,
         false,
         {action::SetLayout{PaneLayout::Columns3}},
         false},
        {"Ctrl+\\ with a modal",
         {press(Key::Backslash, true)},
         workbench({bus_tab}, 0),
         false,
         true,
         {},
         false},
        {"Ctrl+\\ with no tab", {press(Key::Backslash, true)}, workbench({}, 0), false, false, {}, false},
        {"Ctrl+\\",
         {press(Key::Backslash, true)},
         workbench({bus_tab, map_tab}, 1),
         false,
         false,
         {action::OpenTabToSide{1}},
         false},
        {"Ctrl+N with a modal",
         {press(Key::N, true)},
         workbench({}, 0),
         false,
         true,
         {action::NewConnection{}},
         false},
        {"Ctrl+W with no tab", {press(Key::W, true)}, workbench({}, 0), false, false, {}, false},
        {"Ctrl+W",
         {press(Key::W, true)},
         workbench({bus_tab, map_tab}, 1),
         false,
         false,
         {action::CloseTab{1}},
         false},
        {"Ctrl+B",
         {press(Key::B, true)},
         workbench({}, 0),
         false,
         false,
         {action::ToggleSidePanel{ExplorerPanel::Explorer}},
         false},
        {"Ctrl+Shift+L",
         {press(Key::L, true, true)},
         workbench({}, 0),
         false,
         false,
         {action::ToggleTheme{}},
         false},
        {"Ctrl+Alt+L is not the theme",
         {press(Key::L, true, false, true)},
         workbench({}, 0),
         false,
         false,
         {},
         false},
        {"Ctrl+Shift+N still a new connection",
         {press(Key::N, true, true)},
         workbench({}, 0),
         false,
         false,
         {action::NewConnection{}},
         false},
        {"Ctrl+Alt+W still closes",
         {press(Key::W, true, false, true)},
         workbench({bus_tab}, 0),
         false,
         false,
         {action::CloseTab{0}},
         false},
        {"Ctrl+Alt+Tab still the next tab",
         {press(Key::Tab, true, false, true)},
         workbench({bus_tab, map_tab}, 0),
         false,
         false,
         {action::ActivateTab{1}},
         false},
        {"Ctrl+Alt+Shift+1 is no pane chord",
         {press(Key::Digit1, true, true, true)},
         workbench({}, 0),
         false,
         false,
         {},
         false},
        {"the chords first, then the shortcuts in order",
         {press(Key::N, true), press(Key::L, true, true), press(Key::Digit2, true, false, true),
          press(Key::K, true)},
         workbench({}, 0),
         false,
         false,
         {action::SetLayout{PaneLayout::Columns2}, action::OpenPalette{}, action::ToggleTheme{},
          action::NewConnection{}},
         false},
    };
    for (const Case& c : cases) {
        const ShortcutOutcome out = outcome(c.keys, c.state, c.palette_open, c.modal_open);
        EXPECT_EQ(out.actions, c.actions) << c.what;
        EXPECT_EQ(out.close_palette, c.close_palette) << c.what;
        // None of these chords may reach the engine; the command that F5 sends has its own test
        // below.
        EXPECT_TRUE(out.commands.empty()) << c.what;
    }
}

// The state between the two presses is passed by hand: the second call says the palette is closed,
// as it would be once the first request to close had been carried out.
TEST(Shortcuts, PaletteOpenThenClosedByCtrlPThenOpenedByCtrlK) {
    const Tabs s = workbench({}, 0);
    EXPECT_TRUE(outcome({press(Key::P, true)}, s, true).close_palette);
    const ShortcutOutcome reopened = outcome({press(Key::K, true)}, s, false);
    EXPECT_FALSE(reopened.close_palette);
    EXPECT_EQ(reopened.actions, (std::vector<AppAction>{action::OpenPalette{}}));
}

TEST(Shortcuts, F5ReadsOnlyTheDeviceOfADeviceTab) {
    struct Case {
        const char* what;
        Tabs state;
        std::size_t reads;
    };
    // The last case has a tab for row 2 while the workbench has only rows 0 and 1. The read is
    // left out and the rows are not indexed past their end.
    const std::vector<Case> cases = {
        {"device tab", workbench({map_tab, device_tab}, 1), 1},
        {"map tab", workbench({map_tab, device_tab}, 0), 0},
        {"bus tab", workbench({bus_tab}, 0), 0},
        {"no tab", workbench({}, 0), 0},
        {"device tab past the rows", workbench({Tab{2, tab_kind::Device{7}}}, 0), 0},
    };
    for (const Case& c : cases) {
        const ShortcutOutcome out = outcome({press(Key::F5, false)}, c.state);
        ASSERT_EQ(out.commands.size(), c.reads) << c.what;
        EXPECT_TRUE(out.actions.empty()) << c.what;
        if (c.reads == 1) {
            // The command names the connection by its id, found through the tab's row (row 1 is
            // "meter"), and takes the unit from the tab itself.
            const auto* read = std::get_if<engine::cmd::ReadUnitNow>(&out.commands[0]);
            ASSERT_NE(read, nullptr) << c.what;
            EXPECT_EQ(read->conn, "meter");
            EXPECT_EQ(read->unit, 7);
        }
    }
    // With a modal open F5 still reads.
    EXPECT_EQ(outcome({press(Key::F5, false)}, workbench({device_tab}, 0), false, true).commands.size(), 1u);
}

// Presses the palette does not use must stay unconsumed, since the text field and the window still
// need them: a plain J is typed, ArrowLeft moves the cursor.
TEST(Shortcuts, PaletteKeys) {
    struct Case {
        const char* what;
        KeyPress key;
        bool consumed;
        bool PaletteKeys::*hit;
        // Escape is reported beside the key flags and not as one of them, so it has its own
        // column.
        bool escape;
    };
    const Case cases[] = {
        {"ArrowDown", press(Key::ArrowDown, false), true, &PaletteKeys::down, false},
        {"Shift+ArrowDown", press(Key::ArrowDown, false, true), true, &PaletteKeys::down, false},
        {"Ctrl+ArrowDown is not the palette's", press(Key::ArrowDown, true), false, nullptr, false},
        {"Ctrl+J", press(Key::J, true), true, &PaletteKeys::ctrl_j, false},
        {"J alone is typing", press(Key::J, false), false, nullptr, false},
        {"ArrowUp", press(Key::ArrowUp, false), true, &PaletteKeys::up, false},
        {"Home", press(Key::Home, false), true, &PaletteKeys::home, false},
        {"End", press(Key::End, false), true, &PaletteKeys::end, false},
        {"Alt+Enter", press(Key::Enter, false, false, true), true, &PaletteKeys::enter, false},
        {"Escape", press(Key::Escape, false), true, nullptr, true},
        {"ArrowLeft stays with the field", press(Key::ArrowLeft, false), false, nullptr, false},
        {"Tab stays with the window", press(Key::Tab, false), false, nullptr, false},
    };
    for (const Case& c : cases) {
        std::vector<KeyPress> keys{c.key};
        const PaletteKeyHits h = take_palette_keys(keys);
        EXPECT_EQ(keys[0].consumed, c.consumed) << c.what;
        if (c.hit != nullptr) {
            EXPECT_TRUE(h.keys.*c.hit) << c.what;
        }
        EXPECT_EQ(h.escape, c.escape) << c.what;
    }
}

}  // namespace
}  // namespace korvel::app
