// The command palette's rows, matching, keys and activation.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "korvel/core/address.hpp"
#include "korvel/core/log.hpp"
#include "korvel/core/text.hpp"
#include "model/actions/actions_detail.hpp"
#include "model/chrome/palette.hpp"
#include "model/desktop/opener.hpp"

namespace korvel::app {

namespace {

// A label's position here is its rank in the palette's base order, which also settles the order of
// groups whose best scores tie. The labels are compared as text with each item's group, so a
// spelling changed here has to change where the items are built too.
constexpr std::array<std::string_view, 6> group_order = {"Actions",   "Connections", "Devices",
                                                         "Registers", "Go to",       "Maps"};

// A label missing from the list gets 6, the array's size, and so sorts after "Maps" instead of
// failing.
std::size_t group_rank(std::string_view g) {
    const auto it = std::find(group_order.begin(), group_order.end(), g);
    return static_cast<std::size_t>(it - group_order.begin());
}

// Every row goes in through `add`, which keeps `items` and `actions` parallel: index i in one
// belongs to index i in the other. Activation relies on that, so neither list may be pushed to
// alone.
struct Builder {
    PaletteState& p;
    void add(PaletteItem item, PaletteAction action) {
        p.items.push_back(std::move(item));
        p.actions.push_back(std::move(action));
    }
    // A `search_only` action stays out of the list while the query is empty and turns up only once
    // typed words match it.
    void add_action(Glyph icon, std::string title, std::optional<std::string> shortcut,
                    PaletteAction action, std::string detail = {}, bool search_only = false) {
        PaletteItem item("Actions", icon, std::move(title), std::move(detail));
        item.shortcut = std::move(shortcut);
        item.search_only = search_only;
        add(std::move(item), std::move(action));
    }
};

// The register's address text; input and holding registers wider than a word show their range.
std::string register_address_text(const core::Register& r, core::AddressNotation notation) {
    const std::string first = core::format_register_address(r.address, r.kind, notation);
    if (r.kind != core::RegisterKind::Input && r.kind != core::RegisterKind::Holding) return first;
    // A type that reports zero words counts as one, so the subtraction below cannot go under zero.
    const std::uint32_t words = std::max<std::uint32_t>(1, core::data_type_words(r.type));
    if (words <= 1) return first;
    // The sum is taken in 32 bits and capped before it is narrowed. Two words at address 10 end at
    // 11; two words at 65535 would end at 65536, which the cast alone would wrap to 0, so the
    // range ends at 65535.
    const auto last = static_cast<std::uint16_t>(std::min<std::uint32_t>(r.address + words - 1, 65535));
    return fmt::format("{}-{}", first, core::format_register_address(last, r.kind, notation));
}

}  // namespace

// Fills the lists from the current state and leaves `matches` and `selected` alone. Matches hold
// indexes into `items`, so `match_palette` has to run after a rebuild before they are used again.
void rebuild_palette_items(PaletteState& palette, const WorkbenchState& app, const Store& store) {
    palette.items.clear();
    palette.actions.clear();
    Builder b{palette};
    using namespace palette_action;
    b.add_action(Glyph::Plus, "New connection\xE2\x80\xA6", "Ctrl N", NewConnection{});
    b.add_action(Glyph::Binary, "Decode a hex blob or frame", std::nullopt,
                 OpenTab{Tab{std::nullopt, tab_kind::Decoder{}}});
    b.add_action(Glyph::CircleDot, "Record this connection", std::nullopt, Action{action::ToggleRecording{}});
    // The label names what the toggle will do, judged from the state at the time of the rebuild;
    // it follows a later change of polling only after another rebuild. The theme entry works the
    // same way.
    b.add_action(app.polling ? Glyph::Pause : Glyph::Play, app.polling ? "Pause polling" : "Resume polling",
                 std::nullopt, Action{action::TogglePolling{}});
    b.add_action(app.light ? Glyph::Moon : Glyph::Sun,
                 app.light ? "Switch to dark theme" : "Switch to light theme", "Ctrl Shift L",
                 Action{action::ToggleTheme{}});
    b.add_action(Glyph::ArrowLeftRight, "Import connections\xE2\x80\xA6", std::nullopt,
                 Action{action::OpenTransferDialog{TransferMode::Import}});
    b.add_action(Glyph::ArrowLeftRight, "Export connections\xE2\x80\xA6", std::nullopt,
                 Action{action::OpenTransferDialog{TransferMode::Export}});
    b.add_action(Glyph::RefreshCw, "Refresh", "F5", RefreshDevice{}, "the device in the active tab");
    b.add_action(Glyph::PanelRight, "Open the tab to the side", "Ctrl \\", OpenTabToSide{});
    b.add_action(Glyph::LayoutGrid, "Editor: single pane", "Ctrl Alt 1", SetLayout{PaneLayout::Single});
    b.add_action(Glyph::LayoutGrid, pane_layout_hover_text(PaneLayout::Columns2), "Ctrl Alt 2",
                 SetLayout{PaneLayout::Columns2});
    b.add_action(Glyph::LayoutGrid, pane_layout_hover_text(PaneLayout::Columns3), "Ctrl Alt 3",
                 SetLayout{PaneLayout::Columns3});
    b.add_action(Glyph::LayoutGrid, pane_layout_hover_text(PaneLayout::Grid2x2), "Ctrl Alt 4",
                 SetLayout{PaneLayout::Grid2x2});
    b.add_action(Glyph::FileText, "Open logs folder", std::nullopt, OpenLogsFolder{});
    b.add_action(Glyph::CircleDot, "Recordings", std::nullopt,
                 OpenTab{Tab{std::nullopt, tab_kind::Recordings{}}});
    b.add_action(Glyph::Hash, "Show addresses as Protocol (0-based)", std::nullopt,
                 Action{action::SetNotation{core::AddressNotation::Protocol}}, {}, true);
    b.add_action(Glyph::Hash, "Show addresses as 1-based", std::nullopt,
                 Action{action::SetNotation{core::AddressNotation::OneBased}}, {}, true);
    b.add_action(Glyph::Hash, "Show addresses as 4xxxx", std::nullopt,
                 Action{action::SetNotation{core::AddressNotation::Modicon}}, {}, true);

    // The tabs built here store the connection as its index in `app.rows`, so they point at the
    // right connection only while the rows keep their order.
    for (std::size_t i = 0; i < app.rows.size(); ++i) {
        const ConnRow& row = app.rows[i];
        const bool sim = std::holds_alternative<row_transport::Simulator>(row.transport);
        {
            PaletteItem item("Connections", Glyph::Network, row.name, transport_summary(row));
            item.tag = PaletteTag{row.colour, row.initials};
            b.add(std::move(item),
                  OpenTab{Tab{i, sim ? TabKind{tab_kind::Simulator{}} : TabKind{tab_kind::Bus{}}}});
        }
        for (const UnitRow& unit : row.units) {
            const Tab device_tab{i, tab_kind::Device{unit.unit}};
            PaletteItem item("Devices", Glyph::Cpu, fmt::format("unit {} \xC2\xB7 {}", unit.unit, unit.name),
                             row.name);
            item.marker = row.colour;
            b.add(std::move(item), OpenTab{device_tab});
            // A unit whose map file is not in the store, or whose entry holds no map, keeps its
            // "Devices" row and just gets no register rows. The `continue` moves on to the next
            // unit, so the connection's remaining rows are still added.
            const auto entry = store.map_files.find(unit.map_file);
            if (entry == store.map_files.end()) continue;
            const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&entry->second);
            if (map == nullptr || !*map) continue;
            const auto& regs = (*map)->registers;
            for (std::size_t r = 0; r < regs.size(); ++r) {
                PaletteItem reg(
                    "Registers", regs[r].writable ? Glyph::Pencil : Glyph::Hash, regs[r].name,
                    fmt::format("{} \xC2\xB7 unit {} \xC2\xB7 {}",
                                register_address_text(regs[r], app.notation), unit.unit, row.name));
                reg.marker = row.colour;
                // `r` is the register's position in the map's own list, not its address.
                b.add(std::move(reg), OpenRegister{r, device_tab});
            }
        }
        if (!sim) {
            b.add(
                PaletteItem("Go to", Glyph::ArrowLeftRight, fmt::format("Traffic \xC2\xB7 {}", row.name), ""),
                OpenTab{Tab{i, tab_kind::Traffic{}}});
            b.add(PaletteItem("Go to", Glyph::Radar, fmt::format("Scan \xC2\xB7 {}", row.name), ""),
                  OpenTab{Tab{i, tab_kind::Scan{}}});
        }
    }
    // Each file key is listed, including those whose entry holds no map.
    for (const auto& [file, entry] : store.map_files) {
        (void)entry;
        b.add(PaletteItem("Maps", Glyph::FileBraces, file, ""),
              OpenTab{Tab{std::nullopt, tab_kind::Map{file}}});
    }

    // Stable sort of both lists together by group.
    std::vector<std::size_t> order(palette.items.size());
    // Indexes are sorted instead of items so that one order can be applied to both lists. Rows
    // arrive connection by connection, as in connection A, its units, connection B, its units; the
    // stable sort gives A, B, then A's units before B's.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t c) {
        return group_rank(palette.items[a].group) < group_rank(palette.items[c].group);
    });
    std::vector<PaletteItem> items;
    std::vector<PaletteAction> actions;
    items.reserve(order.size());
    actions.reserve(order.size());
    for (const auto i : order) {
        // `order` holds each index exactly once, so no element is moved from twice.
        items.push_back(std::move(palette.items[i]));
        actions.push_back(std::move(palette.actions[i]));
    }
    palette.items = std::move(items);
    palette.actions = std::move(actions);
}

// Scores each item against the query, collects the groups that have a match, orders groups and
// then matches, and cuts each group to the limit. `selected` is not touched here;
// `apply_palette_keys` brings it back into range.
void match_palette(PaletteState& palette) {
    palette.query_lower = to_lower_text(core::trim(palette.query));
    palette.matches.clear();
    palette.groups.clear();
    const auto words = core::split_whitespace(palette.query_lower);
    const bool empty = palette.query_lower.empty();
    for (std::size_t i = 0; i < palette.items.size(); ++i) {
        const PaletteItem& item = palette.items[i];
        std::uint8_t score = 0;
        if (empty) {
            // With an empty query only actions and connections are offered, all with the same
            // score, so they stay in the order of the rebuild.
            if (item.search_only || (item.group != "Actions" && item.group != "Connections")) continue;
            score = 3;
        } else {
            // Each word has to occur somewhere in the search text, in any order and also inside
            // longer words.
            const bool all = std::all_of(words.begin(), words.end(), [&](std::string_view w) {
                return w.empty() || item.search.find(w) != std::string::npos;
            });
            if (!all) continue;
            // The title is the first `title_len` bytes of the search text, so `title_len` must not
            // exceed its length. Against a title part "refresh", the query "ref" scores 3 and
            // "fresh" scores 2; "tab refresh" scores 1 if both words occur in the search text.
            const std::string_view title(item.search.data(), item.title_len);
            if (title.starts_with(palette.query_lower)) {
                score = 3;
            } else if (title.find(palette.query_lower) != std::string_view::npos) {
                score = 2;
            } else {
                score = 1;
            }
        }
        palette.matches.push_back({i, score});
        auto g = std::find_if(palette.groups.begin(), palette.groups.end(),
                              [&](const PaletteGroup& pg) { return pg.label == item.group; });
        if (g == palette.groups.end()) {
            palette.groups.push_back({item.group, score});
        } else {
            g->best = std::max(g->best, score);
        }
    }
    // A group moves up by its best match: Devices with a 3 goes before Actions with a 1. Groups
    // that tie keep the order in which they were first met, which is that of the sorted items.
    if (!empty && palette.groups.size() > 1) {
        std::stable_sort(palette.groups.begin(), palette.groups.end(),
                         [](const PaletteGroup& a, const PaletteGroup& c) { return a.best > c.best; });
    }
    // Reads a group's place from `groups`, so it is meaningful only after the sort above. Each
    // match had its group added in the loop, so the search finds it.
    const auto rank = [&](std::size_t item) {
        const auto& label = palette.items[item].group;
        const auto it = std::find_if(palette.groups.begin(), palette.groups.end(),
                                     [&](const PaletteGroup& pg) { return pg.label == label; });
        return static_cast<std::size_t>(it - palette.groups.begin());
    };
    // The item index breaks the last tie and is unique, so the result is fully determined without
    // a stable sort.
    std::sort(palette.matches.begin(), palette.matches.end(),
              [&](const PaletteMatch& a, const PaletteMatch& c) {
                  const auto ra = rank(a.item);
                  const auto rc = rank(c.item);
                  if (ra != rc) return ra < rc;
                  if (a.score != c.score) return a.score > c.score;
                  return a.item < c.item;
              });
    std::vector<PaletteMatch> kept;
    kept.reserve(palette.matches.size());
    std::size_t in_group = 0;
    for (std::size_t i = 0; i < palette.matches.size(); ++i) {
        // Matches of one group are adjacent after the sort, so a change of rank marks the start of
        // the next group and restarts the count.
        if (i > 0 && rank(palette.matches[i].item) != rank(palette.matches[i - 1].item)) in_group = 0;
        if (in_group < palette_group_limit) kept.push_back(palette.matches[i]);
        ++in_group;
    }
    palette.matches = std::move(kept);
}

// `selected` is a position in `matches`, whereas `activate` hands back an index into `items`. Keys
// that arrive together are applied in turn: down and up cancel out, and End wins over Home.
PaletteKeyOutcome apply_palette_keys(PaletteState& palette, const PaletteKeys& keys) {
    PaletteKeyOutcome out;
    const std::size_t n = palette.matches.size();
    // Without matches the modulo below would divide by zero.
    if (n > 0) {
        if (keys.down || keys.ctrl_j) palette.selected = (palette.selected + 1) % n;
        // Adding `n` first keeps the unsigned value from going below zero: with 5 matches, up from
        // 0 gives (5 + 0 - 1) % 5 = 4.
        if (keys.up) palette.selected = (n + palette.selected - 1) % n;
        if (keys.home) palette.selected = 0;
        if (keys.end) palette.selected = n - 1;
    }
    // The list may have shrunk since the last call: position 7 with 3 matches left becomes 2.
    palette.selected = n == 0 ? 0 : std::min(palette.selected, n - 1);
    // Enter is handled after the moves and the clamp, so it takes the row that is selected once
    // they are done.
    if (keys.enter && n > 0) out.activate = palette.matches[palette.selected].item;
    out.scroll_to_selection = keys.down || keys.ctrl_j || keys.up || keys.home || keys.end;
    return out;
}

namespace {

// Visitor with one overload for each kind of palette action. Opening tabs and registers changes
// the app at once; most others only queue an action in `ctx.ui.actions`, and a refresh goes to the
// engine queue.
struct Activate {
    ActionContext& ctx;

    void open(const Tab& tab) const {
        // Tabs without a connection, such as the decoder and the maps, skip the connect.
        if (tab.connection) queue_connect(ctx.app, *tab.connection);
        open_tab(ctx.app, tab);
    }
    void operator()(const palette_action::OpenTab& a) const { open(a.tab); }
    void operator()(const palette_action::OpenRegister& a) const {
        open(a.tab);
        // Comes after `open`, which has already asked for the device tab this register is to be
        // shown in.
        show_register_in_tab(ctx.app, a.tab, a.reg);
    }
    void operator()(const palette_action::Action& a) const {
        ctx.ui.actions.push_back(clone_app_action(a.action));
    }
    void operator()(const palette_action::NewConnection&) const {
        ctx.ui.actions.emplace_back(action::NewConnection{});
    }
    void operator()(const palette_action::OpenLogsFolder&) const {
        // Flushing first lets the files in the folder include the latest log lines.
        core::flush_logger();
        const auto& folder = ctx.store.folders.logs;
        // A handler set in the context takes precedence; otherwise the desktop's opener is used.
        // Either way a failure ends up as a toast.
        auto opened = ctx.open_folder ? ctx.open_folder(folder) : open_with_xdg_open(folder);
        if (!opened) {
            ctx.app.pending_toast = failed_toast("Logs folder not opened", opened.error().text);
        }
    }
    void operator()(const palette_action::OpenTabToSide&) const {
        // Without a valid active tab nothing is queued.
        if (ctx.app.active_tab < ctx.app.tabs.size())
            ctx.ui.actions.emplace_back(action::OpenTabToSide{ctx.app.active_tab});
    }
    void operator()(const palette_action::SetLayout& a) const {
        ctx.ui.actions.emplace_back(action::SetLayout{a.layout});
    }
    void operator()(const palette_action::RefreshDevice&) const {
        auto& app = ctx.app;
        // Refresh applies only to a device tab whose connection index still lies within the rows;
        // in any other case it does nothing and shows no message.
        if (app.active_tab >= app.tabs.size()) return;
        const Tab& tab = app.tabs[app.active_tab];
        const auto* device = std::get_if<tab_kind::Device>(&tab.kind);
        if (device == nullptr || !tab.connection || *tab.connection >= app.rows.size()) return;
        // The engine command carries the connection's id, not its row index.
        app.engine_queue.emplace_back(engine::cmd::ReadUnitNow{app.rows[*tab.connection].id, device->unit});
    }
};

}  // namespace

// `item` is an index into `items` and `actions`, as `PaletteKeyOutcome::activate` gives it, not a
// position in `matches`. The palette closes even when the index is out of range.
void activate_palette_item(ActionContext& ctx, std::size_t item) {
    ctx.ui.palette.open = false;
    if (item >= ctx.ui.palette.actions.size()) return;
    // Works on a copy, so the action stays valid even if a handler leads to the palette's lists
    // being changed.
    const PaletteAction action = ctx.ui.palette.actions[item];
    std::visit(Activate{ctx}, action);
}

}  // namespace korvel::app
