/*
 * Manages the open tabs, the split panes that show them and the view state kept for each tab.
 * Panes and view states refer to a tab by value, while active_tab is an index, so code that shifts
 * the tab list must correct the index. open_tab moves only active_tab; sync_panes_with_tabs then
 * sees that it differs from last_active_tab and puts the tab in the focused pane. activate_tab
 * also updates last_active_tab, so a pane arranged on purpose is left as it is. Closing a tab
 * leaves its pane copy behind until the next sync clears it.
 */
#include "model/workbench/workspace.hpp"

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "korvel/core/overloaded.hpp"
#include "model/texts/sample_image.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/device_presets.hpp"

namespace korvel::app {

// Equal tabs must give equal hashes, so only parts of the tab's identity are mixed in. The
// connection is shifted by one to tell connection 0 (adds 1) from no connection (adds 0).
std::size_t TabHash::operator()(const Tab& t) const noexcept {
    std::size_t h = t.kind.index();
    h = h * 31 + (t.connection ? *t.connection + 1 : 0);
    if (const auto* d = std::get_if<tab_kind::Device>(&t.kind)) h = h * 31 + d->unit;
    if (const auto* m = std::get_if<tab_kind::Map>(&t.kind)) h = h * 31 + std::hash<std::string>{}(m->file);
    return h;
}

// There is no catch-all case, so a new tab kind does not compile until it is given an icon here.
Glyph tab_kind_icon(const TabKind& kind) {
    using namespace tab_kind;
    return std::visit(core::Overloaded{
                          [](const Device&) { return Glyph::Cpu; },
                          [](const Bus&) { return Glyph::Activity; },
                          [](const Traffic&) { return Glyph::ArrowLeftRight; },
                          [](const Scan&) { return Glyph::Radar; },
                          [](const Simulator&) { return Glyph::FlaskConical; },
                          [](const Decoder&) { return Glyph::Binary; },
                          [](const Map&) { return Glyph::FileBraces; },
                          [](const Recordings&) { return Glyph::CircleDot; },
                      },
                      kind);
}

// Relies on the enumerators counting up from 0 in order of pane count: Single gives 1 and Grid2x2
// gives 4. layout_of_panes is the inverse and must change with it.
std::size_t pane_count(PaneLayout layout) {
    return static_cast<std::size_t>(layout) + 1;
}

// Counts outside 1 to 4 are accepted: 0 gives Single, and more than 4 gives the grid.
PaneLayout layout_of_panes(std::size_t n) {
    if (n < 2) return PaneLayout::Single;
    if (n == 2) return PaneLayout::Columns2;
    if (n == 3) return PaneLayout::Columns3;
    return PaneLayout::Grid2x2;
}

std::string_view pane_layout_name(PaneLayout layout) {
    switch (layout) {
        case PaneLayout::Single:
            return "Single";
        case PaneLayout::Columns2:
            return "2 columns";
        case PaneLayout::Columns3:
            return "3 columns";
        case PaneLayout::Grid2x2:
            return "Grid 2 \xC3\x97 2";
    }
    return "Single";
}

std::string pane_layout_hover_text(PaneLayout layout) {
    return fmt::format("Split the editor: {}", pane_layout_name(layout));
}

// Each rectangle is x, y, width, height. The shapes fill 2 to 14 both ways with gaps of about 1:
// in two columns the first ends at 2 + 5.5 = 7.5 and the second starts at 8.5.
std::vector<IconRect> pane_layout_icon(PaneLayout layout) {
    switch (layout) {
        case PaneLayout::Single:
            return {{2, 2, 12, 12}};
        case PaneLayout::Columns2:
            return {{2, 2, 5.5f, 12}, {8.5f, 2, 5.5f, 12}};
        case PaneLayout::Columns3:
            return {{2, 2, 3.33f, 12}, {6.33f, 2, 3.33f, 12}, {10.67f, 2, 3.33f, 12}};
        case PaneLayout::Grid2x2:
            return {
                {2, 2, 5.5f, 5.5f}, {8.5f, 2, 5.5f, 5.5f}, {2, 8.5f, 5.5f, 5.5f}, {8.5f, 8.5f, 5.5f, 5.5f}};
    }
    return {};
}

TabViewState init_tab_view_state(const Tab& tab, std::string connection_id) {
    struct Visitor {
        // A reference, so the const overloads can still move the id out. One overload runs per
        // visit, so it is moved at most once; the kinds without a connection leave it unused.
        std::string& conn;
        TabViewState operator()(const tab_kind::Device& d) const {
            DeviceViewState s;
            s.connection = std::move(conn);
            s.unit = d.unit;
            const DevicePresets p = read_device_presets();
            s.sub_tab = p.sub_tab;
            // A preset selection also asks for the row to be revealed, as show_register_in_tab
            // does; without a preset both members keep their defaults.
            if (p.selection) {
                s.selection = static_cast<std::size_t>(*p.selection);
                s.reveal_selection = true;
            }
            s.write_preset = p.write;
            s.block_write.extra_block = p.block_extra;
            return s;
        }
        TabViewState operator()(const tab_kind::Bus&) const {
            BusViewState s;
            s.connection = std::move(conn);
            return s;
        }
        TabViewState operator()(const tab_kind::Traffic&) const {
            TrafficViewState s;
            s.connection = std::move(conn);
            return s;
        }
        TabViewState operator()(const tab_kind::Scan&) const {
            ScanViewState s;  // the scan defaults are the members' own
            s.connection = std::move(conn);
            return s;
        }
        TabViewState operator()(const tab_kind::Simulator&) const {
            SimViewState s;
            s.connection_id = std::move(conn);
            return s;
        }
        TabViewState operator()(const tab_kind::Decoder&) const {
            DecoderViewState s;
            s.paste_text = sample_register_image(SampleImageForm::Blob);
            return s;
        }
        TabViewState operator()(const tab_kind::Map& m) const {
            MapEditorState s;
            s.file_name = m.file;
            return s;
        }
        TabViewState operator()(const tab_kind::Recordings&) const { return RecordingsViewState{}; }
    };
    return std::visit(Visitor{connection_id}, tab.kind);
}

namespace {

// Null for a tab without a connection and for an index past the last row. The pointer goes into
// `rows` and must not be kept across a rebuild of them.
const ConnRow* row_of(const std::vector<ConnRow>& rows, const Tab& tab) {
    if (!tab.connection || *tab.connection >= rows.size()) return nullptr;
    return &rows[*tab.connection];
}

std::optional<std::size_t> index_of(const std::vector<Tab>& tabs, const Tab& tab) {
    const auto it = std::find(tabs.begin(), tabs.end(), tab);
    if (it == tabs.end()) return std::nullopt;
    return static_cast<std::size_t>(it - tabs.begin());
}

bool is_open(const WorkbenchState& app, const Tab& tab) {
    return index_of(app.tabs, tab).has_value();
}

bool is_split(const EditorState& editor) {
    return editor.layout != PaneLayout::Single;
}

// Leaves active_tab and last_active_tab alone; callers that want another tab active read it from
// the panes before this clears them.
void return_to_single(EditorState& editor) {
    editor.panes.clear();
    editor.focused_pane = 0;
    editor.maximized_pane.reset();
    editor.layout = PaneLayout::Single;
}

// The focused slot's tab when split and filled.
std::optional<Tab> focused_slot_tab(const EditorState& editor) {
    if (!is_split(editor) || editor.focused_pane >= editor.panes.size()) return std::nullopt;
    return editor.panes[editor.focused_pane];
}

// To activate the focused pane's tab: its copy when there is one, else none (which keeps the active tab).
void activate_focused_pane_tab(WorkbenchState& app) {
    // With an empty focused pane this still records the active tab as seen, so the next sync does
    // not fill the pane with it.
    activate_tab(app, focused_slot_tab(app.editor));
}

}  // namespace

TabConnectionLabel tab_connection_label(const std::vector<ConnRow>& rows, const Tab& tab) {
    if (const ConnRow* row = row_of(rows, tab)) return {row->name, row->colour, row->initials};
    return {"Workspace", neutral_grey, "W"};
}

std::string tab_title(const std::vector<ConnRow>& rows, const Tab& tab) {
    const ConnRow* row = row_of(rows, tab);
    struct Visitor {
        const ConnRow* row;
        std::string operator()(const tab_kind::Device& d) const {
            std::string_view name;
            if (row) {
                for (const UnitRow& u : row->units) {
                    if (u.unit == d.unit) {
                        name = u.name;
                        break;
                    }
                }
            }
            // A unit that is not in the row, or a missing row, leaves the name empty; the number
            // alone still identifies the tab.
            return fmt::format("unit {} \xC2\xB7 {}", d.unit, name);
        }
        std::string operator()(const tab_kind::Bus&) const {
            return row && std::holds_alternative<row_transport::Tcp>(row->transport) ? "Devices" : "Bus";
        }
        std::string operator()(const tab_kind::Traffic&) const { return "Traffic"; }
        std::string operator()(const tab_kind::Scan&) const { return "Scan"; }
        std::string operator()(const tab_kind::Simulator&) const { return "Simulator"; }
        std::string operator()(const tab_kind::Decoder&) const { return "Decoder"; }
        std::string operator()(const tab_kind::Map& m) const { return m.file; }
        std::string operator()(const tab_kind::Recordings&) const { return "Recordings"; }
    };
    return std::visit(Visitor{row}, tab.kind);
}

std::optional<Tab> current_tab(const WorkbenchState& app) {
    if (app.active_tab >= app.tabs.size()) return std::nullopt;
    return app.tabs[app.active_tab];
}

std::optional<Tab> marked_tab(const WorkbenchState& app) {
    // An empty focused pane marks no tab, although active_tab may still name one.
    if (is_split(app.editor)) return focused_slot_tab(app.editor);
    return current_tab(app);
}

// A tab that is already open is selected, not added again. last_active_tab stays untouched so that
// the next sync notices the change and shows the tab in the focused pane.
std::size_t open_tab(WorkbenchState& app, Tab tab) {
    if (auto i = index_of(app.tabs, tab)) {
        app.active_tab = *i;
    } else {
        app.tabs.push_back(std::move(tab));
        app.active_tab = app.tabs.size() - 1;
    }
    return app.active_tab;
}

// A tab that is not open, or none, keeps the active one. In either case last_active_tab ends up
// equal to the active tab, which stops the next sync from placing it in a pane.
void activate_tab(WorkbenchState& app, const std::optional<Tab>& tab) {
    if (tab) {
        if (auto i = index_of(app.tabs, *tab)) app.active_tab = *i;
    }
    app.editor.last_active_tab = current_tab(app);
}

void remove_tab(WorkbenchState& app, std::size_t index) {
    if (index >= app.tabs.size()) return;
    app.tabs.erase(app.tabs.begin() + static_cast<std::ptrdiff_t>(index));
    // Keeps the same tab active when one before it goes: with A, B, C and C active at 2, removing
    // A gives 1. Removing an active last tab selects its left neighbour, while removing an active
    // one further left selects the tab that slides into its place. An emptied list leaves 0, which
    // current_tab reads as none.
    if ((index < app.active_tab || app.active_tab >= app.tabs.size()) && app.active_tab > 0) --app.active_tab;
}

std::optional<std::size_t> find_pane_with_tab(const EditorState& editor, const Tab& tab) {
    if (!is_split(editor)) return std::nullopt;
    for (std::size_t i = 0; i < editor.panes.size(); ++i) {
        if (editor.panes[i] && *editor.panes[i] == tab) return i;
    }
    return std::nullopt;
}

void show_tab_in_focused_pane(EditorState& editor, const Tab& tab) {
    if (!is_split(editor)) return;
    // A tab already in a pane gets the focus there instead of a second copy. A maximized view
    // moves along, or the newly focused pane would stay hidden behind it.
    if (auto slot = find_pane_with_tab(editor, tab)) {
        if (*slot != editor.focused_pane) {
            editor.focused_pane = *slot;
            if (editor.maximized_pane) editor.maximized_pane = *slot;
        }
        return;
    }
    // The tab replaced here only leaves the pane; it stays open in the tab list.
    if (editor.focused_pane < editor.panes.size()) editor.panes[editor.focused_pane] = tab;
}

void set_pane_layout(EditorState& editor, PaneLayout layout, const std::optional<Tab>& current) {
    if (layout == PaneLayout::Single) {
        return_to_single(editor);
        return;
    }
    const std::size_t n = pane_count(layout);
    // Only a change from Single uses `current`, which fills the first pane. Between split layouts
    // the panes keep their tabs, and resize adds empty ones or drops the last.
    if (!is_split(editor)) {
        editor.panes.clear();
        editor.panes.push_back(current);
    }
    editor.panes.resize(n);
    editor.layout = layout;
    // Shrinking can remove the focused pane: focus 3 in the grid becomes 1 in two columns.
    editor.focused_pane = std::min(editor.focused_pane, n - 1);
    editor.maximized_pane.reset();
}

void put_tab_in_pane(EditorState& editor, const Tab& tab, std::size_t slot,
                     const std::optional<Tab>& current) {
    if (!is_split(editor)) set_pane_layout(editor, PaneLayout::Columns2, current);
    if (slot >= editor.panes.size()) return;
    // Copies are cleared before the slot is filled, so a tab sits in one pane at most; the reverse
    // order would wipe the slot just set. Moving a tab from pane 0 to pane 1 leaves pane 0 empty.
    for (auto& p : editor.panes) {
        if (p && *p == tab) p.reset();
    }
    editor.panes[slot] = tab;
    editor.focused_pane = slot;
    editor.maximized_pane.reset();
}

void sync_panes_with_tabs(WorkbenchState& app) {
    EditorState& editor = app.editor;
    if (is_split(editor)) {
        // Closed tabs leave their panes first, so the active tab placed further down can take a
        // slot they held.
        for (auto& p : editor.panes) {
            if (p && !is_open(app, *p)) p.reset();
        }
    }
    if (app.tabs.empty() && is_split(editor)) return_to_single(editor);
    const std::optional<Tab> active = current_tab(app);
    if (!active) {
        // Forgetting the last tab makes the next one opened count as a change, even if it is the
        // same tab.
        editor.last_active_tab.reset();
        return;
    }
    // An unchanged active tab is not placed again, so a pane left empty on purpose stays empty.
    // After a close, the neighbour that became active differs and does fill the focused pane.
    if (editor.last_active_tab == active) return;
    show_tab_in_focused_pane(editor, *active);
    editor.last_active_tab = active;
}

namespace {

// The state is built on first use and later calls return the same one, so edits in a view survive
// switching tabs. The connection id is read from the row only at that first build. The reference
// ends when a close erases the entry.
TabViewState& view_state_for(WorkbenchState& app, const Tab& tab) {
    auto it = app.tab_views.find(tab);
    if (it == app.tab_views.end()) {
        const ConnRow* row = row_of(app.rows, tab);
        it = app.tab_views.emplace(tab, init_tab_view_state(tab, row ? row->id : std::string())).first;
    }
    return it->second;
}

}  // namespace

TabViewState& open_tab_view(WorkbenchState& app, const Tab& tab) {
    open_tab(app, tab);
    return view_state_for(app, tab);
}

// Prepares the view without opening or activating the tab. Tabs of other kinds get their state
// created but are otherwise unchanged.
void show_register_in_tab(WorkbenchState& app, const Tab& tab, std::size_t register_index) {
    TabViewState& state = view_state_for(app, tab);
    if (auto* device = std::get_if<DeviceViewState>(&state)) {
        device->selection = register_index;
        device->reveal_selection = true;
        device->sub_tab = DeviceView::Registers;
    }
}

void focus_pane(WorkbenchState& app, std::size_t pane) {
    EditorState& editor = app.editor;
    if (!is_split(editor) || pane >= editor.panes.size() || pane == editor.focused_pane) return;
    editor.focused_pane = pane;
    // An empty pane takes the focus while the active tab stays, so the next tab opened lands in
    // that pane.
    if (editor.panes[pane]) activate_tab(app, editor.panes[pane]);
}

void apply_activate_tab(WorkbenchState& app, std::size_t tab) {
    if (tab >= app.tabs.size()) return;
    const Tab t = app.tabs[tab];
    // Placing comes before activation, which records the tab as seen and leaves the next sync
    // nothing to do.
    show_tab_in_focused_pane(app.editor, t);
    activate_tab(app, t);
}

void apply_close_tab(WorkbenchState& app, std::size_t tab) {
    if (tab >= app.tabs.size()) return;
    // The view state goes first, because after remove_tab the same index names another tab or
    // none.
    app.tab_views.erase(app.tabs[tab]);
    remove_tab(app, tab);
}

void apply_close_other_tabs(WorkbenchState& app, std::size_t tab) {
    if (tab >= app.tabs.size()) return;
    Tab keep = app.tabs[tab];
    // Taking the node out before the clear keeps the remaining tab's view state without copying
    // it; a tab that was never viewed gives an empty node, which is not put back.
    auto node = app.tab_views.extract(keep);
    app.tab_views.clear();
    if (node) app.tab_views.insert(std::move(node));
    app.tabs.clear();
    app.tabs.push_back(std::move(keep));
    app.active_tab = 0;
}

void apply_close_all_tabs(WorkbenchState& app) {
    app.tab_views.clear();
    app.tabs.clear();
    app.active_tab = 0;
}

void apply_move_tab(WorkbenchState& app, std::size_t from, std::size_t to) {
    const std::size_t count = app.tabs.size();
    if (from >= count || from == to) return;
    // The active tab is remembered by value, before the move empties its source, because the
    // indices shift.
    const std::optional<Tab> active = current_tab(app);
    Tab moved = std::move(app.tabs[from]);
    app.tabs.erase(app.tabs.begin() + static_cast<std::ptrdiff_t>(from));
    // `to` is the position in the final order: moving 0 to 2 in A, B, C, D gives B, C, A, D.
    // Larger values mean the end.
    const std::size_t at = std::min(to, count - 1);
    app.tabs.insert(app.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
    if (active) {
        if (auto i = index_of(app.tabs, *active)) app.active_tab = *i;
    }
}

void apply_open_map(WorkbenchState& app, std::string file) {
    // Map tabs belong to no connection, so opening the same file twice selects the one tab.
    open_tab(app, Tab{std::nullopt, tab_kind::Map{std::move(file)}});
}

void apply_open_connection(WorkbenchState& app, std::size_t conn) {
    const bool simulator =
        conn < app.rows.size() && std::holds_alternative<row_transport::Simulator>(app.rows[conn].transport);
    open_tab(app, Tab{conn, simulator ? TabKind{tab_kind::Simulator{}} : TabKind{tab_kind::Bus{}}});
}

void apply_set_layout(WorkbenchState& app, PaneLayout layout) {
    if (layout != PaneLayout::Single) {
        set_pane_layout(app.editor, layout, current_tab(app));
        // Fewer panes can shift the focus, so the active tab is set to what the focused pane now
        // shows.
        activate_focused_pane_tab(app);
        return;
    }
    // Read before the panes are cleared. An empty focused pane falls back to the active tab.
    std::optional<Tab> keep = focused_slot_tab(app.editor);
    if (!keep) keep = current_tab(app);
    return_to_single(app.editor);
    activate_tab(app, keep);
}

void apply_open_tab_to_side(WorkbenchState& app, std::size_t tab) {
    if (tab >= app.tabs.size()) return;
    const Tab t = app.tabs[tab];
    EditorState& editor = app.editor;
    const std::optional<Tab> current = current_tab(app);
    if (!is_split(editor)) {
        set_pane_layout(editor, PaneLayout::Columns2, current);
        // The current tab already fills pane 0, and putting it in pane 1 would empty pane 0. Only
        // the focus moves, to the empty pane that waits for another tab.
        if (current == t) {
            editor.focused_pane = 1;
        } else {
            put_tab_in_pane(editor, t, 1, current);
        }
    } else {
        const auto empty = std::find_if(editor.panes.begin(), editor.panes.end(),
                                        [](const std::optional<Tab>& p) { return !p.has_value(); });
        // A free pane is used before the layout grows, and a full grid changes nothing but the
        // toast. Two full columns become three with the tab in pane 2; if another pane showed it,
        // that one becomes empty.
        if (empty != editor.panes.end()) {
            put_tab_in_pane(editor, t, static_cast<std::size_t>(empty - editor.panes.begin()), current);
        } else if (editor.panes.size() >= 4) {
            app.toast = make_toast("All four panes are in use",
                                   "Close a pane, or drop the tab onto one to replace it.");
            return;
        } else {
            set_pane_layout(editor, layout_of_panes(editor.panes.size() + 1), current);
            put_tab_in_pane(editor, t, editor.panes.size() - 1, current);
        }
    }
    activate_focused_pane_tab(app);
}

void apply_put_tab_in_pane(WorkbenchState& app, std::size_t tab, std::size_t pane) {
    if (tab >= app.tabs.size()) return;
    const Tab t = app.tabs[tab];
    // The current tab is read before `t` is activated, so a first split with A active and B
    // dropped on pane 1 shows A beside B.
    put_tab_in_pane(app.editor, t, pane, current_tab(app));
    activate_tab(app, t);
}

void apply_close_pane(WorkbenchState& app, std::size_t pane) {
    EditorState& editor = app.editor;
    if (!is_split(editor) || pane >= editor.panes.size()) {
        activate_focused_pane_tab(app);
        return;
    }
    // Found before the erase, while `pane` still names the closing slot. It matters when one pane
    // is left: its tab becomes active in the single view, and an empty one keeps the active tab.
    std::optional<Tab> other;
    for (std::size_t i = 0; i < editor.panes.size(); ++i) {
        if (i != pane && editor.panes[i]) {
            other = editor.panes[i];
            break;
        }
    }
    editor.panes.erase(editor.panes.begin() + static_cast<std::ptrdiff_t>(pane));
    const std::size_t left = editor.panes.size();
    if (left >= 2) {
        editor.layout = layout_of_panes(left);
        // The focus follows its pane when an earlier one closes: focus 2 becomes 1 after closing
        // pane 0. Closing a focused last pane moves it to the new last one.
        if (pane < editor.focused_pane) --editor.focused_pane;
        editor.focused_pane = std::min(editor.focused_pane, left - 1);
        editor.maximized_pane.reset();
        activate_focused_pane_tab(app);
        return;
    }
    return_to_single(editor);
    activate_tab(app, other);
}

void apply_toggle_maximize_pane(WorkbenchState& app, std::size_t pane) {
    EditorState& editor = app.editor;
    if (!is_split(editor)) {
        activate_tab(app, std::nullopt);
        return;
    }
    if (pane < editor.panes.size()) {
        editor.focused_pane = pane;
        // Any maximized pane is restored, whichever pane was asked for, so a second call never
        // maximizes another one directly.
        if (editor.maximized_pane) {
            editor.maximized_pane.reset();
        } else {
            editor.maximized_pane = pane;
        }
    }
    activate_focused_pane_tab(app);
}

}  // namespace korvel::app
