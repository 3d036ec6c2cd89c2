/*
 * Feeds key presses to take_shortcuts, which reports the chords it finds as ShortcutHits and marks
 * the presses it takes as consumed in the caller's vector. Taking a press and acting on it are
 * separate results, so the tests check both, above all while a modal is open. The last test covers
 * the flag for keyboard navigation, which is worked out from its previous value.
 */
#include "ui/application/shortcuts.hpp"

#include <gtest/gtest.h>

namespace korvel::ui {
namespace {

// By default the physical key is Key::Other, as when none is reported, and chords are then matched
// on the logical key.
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
        bool modal;
        bool consumed;
        bool ShortcutHits::*hit;  // nullptr: no flag
    };
    const Case cases[] = {
        {"Ctrl+K", press(Key::K, true), false, true, &ShortcutHits::ctrl_k},
        {"Ctrl+Shift+K still matches", press(Key::K, true, true), false, true, &ShortcutHits::ctrl_k},
        {"K alone", press(Key::K, false), false, false, nullptr},
        {"Ctrl+P", press(Key::P, true), false, true, &ShortcutHits::ctrl_p},
        {"Ctrl+Shift+L", press(Key::L, true, true), false, true, &ShortcutHits::toggle_theme},
        {"Ctrl+L needs Shift", press(Key::L, true), false, false, nullptr},
        {"Ctrl+N", press(Key::N, true), false, true, &ShortcutHits::new_connection},
        {"Ctrl+N with a modal", press(Key::N, true), true, true, &ShortcutHits::new_connection},
        {"Ctrl+Alt+B", press(Key::B, true, false, true), false, true, &ShortcutHits::toggle_side_panel},
        {"Ctrl+W", press(Key::W, true), false, true, &ShortcutHits::close_tab},
        {"Ctrl+Tab", press(Key::Tab, true), false, true, &ShortcutHits::next_tab},
        {"Ctrl+Shift+Tab", press(Key::Tab, true, true), false, true, &ShortcutHits::previous_tab},
        {"Tab alone", press(Key::Tab, false), false, false, nullptr},
        {"F5", press(Key::F5, false), false, true, &ShortcutHits::read_now},
        {"Shift+F5", press(Key::F5, false, true), false, true, &ShortcutHits::read_now},
        {"Ctrl+F5 is no chord", press(Key::F5, true), false, false, nullptr},
        {"Ctrl+\\", press(Key::Backslash, true), false, true, &ShortcutHits::open_to_side},
        {"Ctrl+\\ with a modal: taken, no effect", press(Key::Backslash, true), true, true, nullptr},
        {"Ctrl+Shift+\\ is no chord", press(Key::Backslash, true, true), false, false, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<KeyPress> keys{c.key};
        const ShortcutHits h = take_shortcuts(keys, c.modal);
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
    EXPECT_EQ(take_shortcuts(keys, false).layout, 3);
    EXPECT_TRUE(keys[0].consumed);

    // The last chord of the frame counts.
    keys = {press(Key::Digit2, true, false, true), press(Key::Digit4, true, false, true)};
    EXPECT_EQ(take_shortcuts(keys, false).layout, 4);

    // With a modal open the chord is taken from the input and does nothing.
    keys = {press(Key::Digit3, true, false, true)};
    EXPECT_EQ(take_shortcuts(keys, true).layout, std::nullopt);
    EXPECT_TRUE(keys[0].consumed);

    // Shift held: no pane chord.
    keys = {press(Key::Digit1, true, true, true)};
    EXPECT_EQ(take_shortcuts(keys, false).layout, std::nullopt);
    EXPECT_FALSE(keys[0].consumed);
}

TEST(Shortcuts, CtrlKHidesCtrlPInTheSameFrame) {
    // P comes first in the vector and still loses, so the outcome does not hang on the order of
    // the presses. It is left unconsumed.
    std::vector<KeyPress> keys{press(Key::P, true), press(Key::K, true)};
    const ShortcutHits h = take_shortcuts(keys, false);
    EXPECT_TRUE(h.ctrl_k);
    EXPECT_FALSE(h.ctrl_p);
    EXPECT_FALSE(keys[0].consumed);
    EXPECT_TRUE(keys[1].consumed);
}

TEST(Shortcuts, KeyboardNavigationFlag) {
    // The first argument is the flag so far. A true third argument clears it even when the second
    // is true; otherwise a true second argument sets it, and with both false it keeps its value.
    EXPECT_TRUE(next_keyboard_nav_flag(false, true, false));
    EXPECT_FALSE(next_keyboard_nav_flag(true, true, true));
    EXPECT_FALSE(next_keyboard_nav_flag(true, false, true));
    EXPECT_TRUE(next_keyboard_nav_flag(true, false, false));
    EXPECT_FALSE(next_keyboard_nav_flag(false, false, false));
    EXPECT_TRUE(is_nav_key(Key::Tab));
    EXPECT_FALSE(is_nav_key(Key::K));
}

}  // namespace
}  // namespace korvel::ui
