#pragma once
// The window's keyboard shortcuts as pure functions: which key presses of a frame they take before any
// widget sees them, and what the taken presses ask of the application object.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/engine/commands.hpp"
#include "model/actions/actions.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/chrome/palette.hpp"
#include "model/workbench/workspace.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// The shortcuts pressed in a frame. The pane chords are recorded whether or not a modal is open;
// `plan_shortcuts` decides what they do.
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
    bool save = false;       // Ctrl+S, for the view that takes it
    bool duplicate = false;  // Ctrl+D, likewise
    std::optional<int> layout;  // 1 … 4: the last pane chord
    bool open_to_side = false;
    bool operator==(const ShortcutHits&) const = default;
};

// The shortcuts a tab's view takes for itself in a frame; the first view that takes one clears it.
struct ViewKeys {
    bool save = false;
    bool duplicate = false;
};

// Marks the pane chords and the shortcuts as consumed and reports them.
ShortcutHits take_shortcuts(std::vector<KeyPress>& presses);
// Several batches of input before one frame: every hit is kept, the later pane chord wins.
void merge_shortcut_hits(ShortcutHits& into, const ShortcutHits& more);

// What the shortcuts read of the application object.
struct ShortcutContext {
    std::size_t tab_count = 0;
    std::size_t active_tab = 0;
    std::optional<Tab> active;                        // the active tab, when one is open
    std::optional<std::string> active_connection_id;  // its connection's row id, when within the rows
    bool palette_open = false;
    bool modal_open = false;
};
ShortcutContext shortcut_context(const WorkbenchState& app, bool palette_open, bool modal_open);

struct ShortcutOutcome : ViewOutcome {
    bool close_palette = false;
};
// The pane chords first (nothing while a modal is open), then the shortcuts in their fixed order.
ShortcutOutcome plan_shortcuts(const ShortcutHits& hits, const ShortcutContext& ctx);

// The palette's keys of a frame, taken only while it is open.
struct PaletteKeyHits {
    PaletteKeys keys;
    bool escape = false;
};
PaletteKeyHits take_palette_keys(std::vector<KeyPress>& presses);
void merge_palette_key_hits(PaletteKeyHits& into, const PaletteKeyHits& more);

// The keyboard-navigation flag after a frame's input: set when a navigation key (arrows, Tab) was
// pressed and no pointer button was; unchanged when neither happened.
bool next_keyboard_nav_flag(bool current, bool nav_key_pressed, bool pointer_pressed);
bool is_nav_key(Key key);

}  // namespace korvel::app
