/*
 * Turns a frame's key presses into hits and the hits into actions and commands. Taking a chord
 * marks its presses consumed, and a consumed press matches nothing later, so whichever taker runs
 * first on a list of presses owns the key. The hits of several batches can be merged before they
 * are planned. Planning touches no application state: it reads a context snapshot and returns what
 * should happen, leaving the save and duplicate hits out of its result.
 */
#include "model/chrome/shortcuts.hpp"

#include <variant>

namespace korvel::app {
namespace {

// Alt is no part of a chord, so a press matches with Alt held or released.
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

// Runs through the whole list instead of stopping at the first match, so repeated presses of one
// chord in a batch are all consumed and count as a single hit.
bool take(std::vector<KeyPress>& presses, const Chord& c) {
    bool hit = false;
    for (KeyPress& k : presses)
        if (matches(k, c)) k.consumed = hit = true;
    return hit;
}

// Prefers the physical key, so the pane chords keep their place under keyboard layouts that put
// other characters there; the reported key serves only when the physical one is `Other`.
Key pane_key(const KeyPress& k) {
    return k.physical != Key::Other ? k.physical : k.key;
}

}  // namespace

bool is_nav_key(Key key) {
    return key == Key::ArrowUp || key == Key::ArrowDown || key == Key::ArrowLeft || key == Key::ArrowRight ||
           key == Key::Tab;
}

// A pointer press wins over a navigation key in the same frame and turns the flag off.
bool next_keyboard_nav_flag(bool current, bool nav_key_pressed, bool pointer_pressed) {
    if (!nav_key_pressed && !pointer_pressed) return current;
    return nav_key_pressed && !pointer_pressed;
}

ShortcutHits take_shortcuts(std::vector<KeyPress>& presses) {
    ShortcutHits h;
    for (KeyPress& k : presses) {
        // Pane chords need Ctrl without Shift. With Alt a press can only choose a layout, without
        // Alt it can only open to the side, so Ctrl+Alt+Backslash is left unconsumed.
        if (k.consumed || !k.ctrl || k.shift) continue;
        const Key pk = pane_key(k);
        if (k.alt) {
            int layout = 0;
            if (pk == Key::Digit1) layout = 1;
            if (pk == Key::Digit2) layout = 2;
            if (pk == Key::Digit3) layout = 3;
            if (pk == Key::Digit4) layout = 4;
            if (layout == 0) continue;
            k.consumed = true;
            h.layout = layout;
        } else if (pk == Key::Backslash || k.key == Key::Backslash) {
            k.consumed = true;
            h.open_to_side = true;
        }
    }
    h.ctrl_k = take(presses, {Key::K, true, std::nullopt});
    // Looked for only without a Ctrl+K; when both come in one batch, the P press stays unconsumed.
    if (!h.ctrl_k) h.ctrl_p = take(presses, {Key::P, true, std::nullopt});
    h.toggle_theme = take(presses, {Key::L, true, true});
    h.new_connection = take(presses, {Key::N, true, std::nullopt});
    h.toggle_side_panel = take(presses, {Key::B, true, std::nullopt});
    h.close_tab = take(presses, {Key::W, true, std::nullopt});
    // Shift is fixed in both Tab chords, so one press can never count as next and previous at
    // once.
    h.next_tab = take(presses, {Key::Tab, true, false});
    h.previous_tab = take(presses, {Key::Tab, true, true});
    h.read_now = take(presses, {Key::F5, false, std::nullopt});
    h.save = take(presses, {Key::S, true, false});
    h.duplicate = take(presses, {Key::D, true, false});
    return h;
}

void merge_shortcut_hits(ShortcutHits& into, const ShortcutHits& more) {
    into.ctrl_k |= more.ctrl_k;
    into.ctrl_p |= more.ctrl_p;
    into.toggle_theme |= more.toggle_theme;
    into.new_connection |= more.new_connection;
    into.toggle_side_panel |= more.toggle_side_panel;
    into.close_tab |= more.close_tab;
    into.next_tab |= more.next_tab;
    into.previous_tab |= more.previous_tab;
    into.read_now |= more.read_now;
    into.save |= more.save;
    into.duplicate |= more.duplicate;
    // An optional cannot be or-ed: a batch without a layout chord must leave the earlier choice
    // standing.
    if (more.layout) into.layout = more.layout;
    into.open_to_side |= more.open_to_side;
}

ShortcutContext shortcut_context(const WorkbenchState& app, bool palette_open, bool modal_open) {
    ShortcutContext c;
    c.tab_count = app.tabs.size();
    c.active_tab = app.active_tab;
    c.active = current_tab(app);
    // The tab's connection index may lie beyond the rows. The id then stays unset, and planning
    // drops the read-now request instead of indexing out of range.
    if (c.active && c.active->connection && *c.active->connection < app.rows.size())
        c.active_connection_id = app.rows[*c.active->connection].id;
    c.palette_open = palette_open;
    c.modal_open = modal_open;
    return c;
}

ShortcutOutcome plan_shortcuts(const ShortcutHits& h, const ShortcutContext& ctx) {
    ShortcutOutcome out;
    auto& q = out.actions;
    const std::size_t n = ctx.tab_count;
    if (!ctx.modal_open) {
        // The range check guards the table lookup below, where layout 1 reads index 0 and layout 4
        // reads index 3.
        if (h.layout && *h.layout >= 1 && *h.layout <= 4) {
            static constexpr PaneLayout layouts[] = {PaneLayout::Single, PaneLayout::Columns2,
                                                     PaneLayout::Columns3, PaneLayout::Grid2x2};
            q.emplace_back(action::SetLayout{layouts[*h.layout - 1]});
        }
        if (h.open_to_side && n > 0) q.emplace_back(action::OpenTabToSide{ctx.active_tab});
    }
    // Both chords share one branch, so together they toggle the palette once. Closing is reported
    // as a flag, opening as an action.
    if (h.ctrl_k || h.ctrl_p) {
        if (ctx.palette_open)
            out.close_palette = true;
        else
            q.emplace_back(action::OpenPalette{});
    }
    if (h.toggle_theme) q.emplace_back(action::ToggleTheme{});
    if (h.new_connection) q.emplace_back(action::NewConnection{});
    if (h.toggle_side_panel) q.emplace_back(action::ToggleSidePanel{ExplorerPanel::Explorer});
    if (h.close_tab && n > 0) q.emplace_back(action::CloseTab{ctx.active_tab});
    // Both directions wrap. With three tabs, next from 2 gives (2 + 1) % 3 = 0 and previous from 0
    // gives (0 + 3 - 1) % 3 = 2; adding `n` before subtracting keeps the unsigned index from
    // wrapping below zero. Next wins when both were hit, and a single tab has nowhere to go.
    if (n > 1 && h.next_tab)
        q.emplace_back(action::ActivateTab{(ctx.active_tab + 1) % n});
    else if (n > 1 && h.previous_tab)
        q.emplace_back(action::ActivateTab{(ctx.active_tab + n - 1) % n});
    if (h.read_now && ctx.active && ctx.active_connection_id) {
        // Only a device tab names a unit to read; for other kinds the press is consumed without a
        // command.
        if (const auto* dev = std::get_if<tab_kind::Device>(&ctx.active->kind))
            out.commands.emplace_back(engine::cmd::ReadUnitNow{*ctx.active_connection_id, dev->unit});
    }
    return out;
}

// Consumes the presses it reports, like the shortcuts, so both can work on the same list without
// handling a press twice.
PaletteKeyHits take_palette_keys(std::vector<KeyPress>& presses) {
    PaletteKeyHits h;
    // Every key but Ctrl+J matches only with Ctrl released; Shift or Alt held in addition is allowed.
    h.keys.down = take(presses, {Key::ArrowDown, false, std::nullopt});
    h.keys.ctrl_j = take(presses, {Key::J, true, std::nullopt});
    h.keys.up = take(presses, {Key::ArrowUp, false, std::nullopt});
    h.keys.home = take(presses, {Key::Home, false, std::nullopt});
    h.keys.end = take(presses, {Key::End, false, std::nullopt});
    h.keys.enter = take(presses, {Key::Enter, false, std::nullopt});
    h.escape = take(presses, {Key::Escape, false, std::nullopt});
    return h;
}

void merge_palette_key_hits(PaletteKeyHits& into, const PaletteKeyHits& more) {
    into.keys.down |= more.keys.down;
    into.keys.ctrl_j |= more.keys.ctrl_j;
    into.keys.up |= more.keys.up;
    into.keys.home |= more.keys.home;
    into.keys.end |= more.keys.end;
    into.keys.enter |= more.keys.enter;
    into.escape |= more.escape;
}

}  // namespace korvel::app
