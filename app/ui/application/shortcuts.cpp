/*
 * Turns a frame's key presses into shortcut hits and marks the presses it used as consumed. Pane
 * chords go first in their own pass, then each remaining chord searches the same list, so a
 * consumed press cannot trigger a second shortcut.
 */
#include "ui/application/shortcuts.hpp"

namespace korvel::ui {
namespace {

struct Chord {
    Key key;
    bool ctrl;
    std::optional<bool> shift;  // unset: either
};

// Named modifiers must be held; a chord without Ctrl needs Ctrl released; Shift and Alt held in
// addition are allowed unless the chord says otherwise.
bool matches(const KeyPress& k, const Chord& c) {
    if (k.consumed || k.key != c.key) return false;
    if (k.ctrl != c.ctrl) return false;
    if (c.shift && k.shift != *c.shift) return false;
    return true;
}

bool take(std::vector<KeyPress>& presses, const Chord& c) {
    bool hit = false;
    // Goes on after a hit, so repeats of the chord in one frame are consumed too and count once.
    for (KeyPress& k : presses)
        if (matches(k, c)) k.consumed = hit = true;
    return hit;
}

// Prefers the physical key, so the digit row works on layouts where it types other characters.
Key pane_key(const KeyPress& k) {
    return k.physical != Key::Other ? k.physical : k.key;
}

}  // namespace

bool is_nav_key(Key key) {
    return key == Key::ArrowUp || key == Key::ArrowDown || key == Key::ArrowLeft || key == Key::ArrowRight ||
           key == Key::Tab;
}

bool next_keyboard_nav_flag(bool current, bool nav_key_pressed, bool pointer_pressed) {
    if (!nav_key_pressed && !pointer_pressed) return current;
    // A click wins over a key: Tab and a press in the same frame give false.
    return nav_key_pressed && !pointer_pressed;
}

ShortcutHits take_shortcuts(std::vector<KeyPress>& presses, bool modal_open) {
    ShortcutHits h;
    for (KeyPress& k : presses) {
        if (k.consumed || !k.ctrl || k.shift) continue;
        const Key pk = pane_key(k);
        int layout = 0;
        if (k.alt) {
            if (pk == Key::Digit1) layout = 1;
            if (pk == Key::Digit2) layout = 2;
            if (pk == Key::Digit3) layout = 3;
            if (pk == Key::Digit4) layout = 4;
            // Left unconsumed for the chords below, which ignore Alt: Ctrl+Alt+K still counts as
            // Ctrl+K.
            if (layout == 0) continue;
            k.consumed = true;
            if (!modal_open) h.layout = layout;
        } else if (pk == Key::Backslash || k.key == Key::Backslash) {
            k.consumed = true;
            if (!modal_open) h.open_to_side = true;
        }
    }
    h.ctrl_k = take(presses, {Key::K, true, std::nullopt});
    // Not tried after a Ctrl+K hit, so a Ctrl+P of that frame stays unconsumed.
    if (!h.ctrl_k) h.ctrl_p = take(presses, {Key::P, true, std::nullopt});
    h.toggle_theme = take(presses, {Key::L, true, true});
    h.new_connection = take(presses, {Key::N, true, std::nullopt});
    h.toggle_side_panel = take(presses, {Key::B, true, std::nullopt});
    h.close_tab = take(presses, {Key::W, true, std::nullopt});
    // Shift is fixed here and in the next line, since it alone separates the two directions.
    h.next_tab = take(presses, {Key::Tab, true, false});
    h.previous_tab = take(presses, {Key::Tab, true, true});
    h.read_now = take(presses, {Key::F5, false, std::nullopt});
    return h;
}

}  // namespace korvel::ui
