#pragma once
// The window's keyboard shortcuts, taken out of a frame's key presses before any widget sees them.
#include <cstdint>
#include <optional>
#include <vector>

namespace korvel::ui {

enum class Key : std::uint8_t {
    Other,
    K,
    P,
    L,
    N,
    B,
    W,
    Tab,
    F5,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Backslash,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
};

struct KeyPress {
    Key key = Key::Other;       // logical key
    Key physical = Key::Other;  // physical key, Other when the window system gave none we know
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool consumed = false;  // set when a shortcut took it
};

struct ShortcutHits {
    bool ctrl_k = false;
    bool ctrl_p = false;
    bool toggle_theme = false;
    bool new_connection = false;
    bool toggle_side_panel = false;
    bool close_tab = false;
    bool next_tab = false;
    bool previous_tab = false;
    bool read_now = false;
    std::optional<int> layout;  // 1 … 4: the last pane chord of the frame (no modal open)
    bool open_to_side = false;  // no modal open
};

// Marks the pane chords and the shortcuts as consumed and reports what they ask for. Pane chords
// are consumed also while a modal is open, but then do nothing.
ShortcutHits take_shortcuts(std::vector<KeyPress>& presses, bool modal_open);

// The keyboard-navigation flag after a frame's input: set when a navigation key (arrows, Tab) was
// pressed and no pointer button was; unchanged when neither happened.
bool next_keyboard_nav_flag(bool current, bool nav_key_pressed, bool pointer_pressed);
bool is_nav_key(Key key);

}  // namespace korvel::ui
