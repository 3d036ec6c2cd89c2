/*
 * Turns the workbench state into the explorer's flat list of rows, with their badges, context
 * menus and pixel positions. The raw query is normalised first, since the matching functions
 * expect lower case; the tree is then built from it, or taken from the cache while its inputs are
 * unchanged. Rows refer to sites and connections by index, and a menu is later made by looking
 * those indices up in the current state. Nothing here changes the workbench: clicks and menu items
 * carry actions for others to run.
 */
#include "model/chrome/explorer.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/text.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {
namespace {

// ASCII blanks only, so the bytes of a multi-byte character such as a no-break space are left
// alone.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Lowers the text but not the query, which must arrive in lower case: "Pump" as a query finds
// nothing, even in "Pump". Only ASCII letters are folded. An empty query is found in any text.
bool contains_lower(std::string_view text, std::string_view query) {
    return core::to_ascii_lower(text).find(query) != std::string::npos;
}

// "7", "+7", "07": a whole unsigned number of at most 255.
std::optional<std::uint8_t> read_unit_number(std::string_view t) {
    // Drops a single sign: "++7" fails at the second plus, and a lone "+" leaves nothing and is
    // rejected below.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned value = 0;
    for (char c : t) {
        value = value * 10 + unsigned(c - '0');
        // Tested after each digit, so a long run of digits is turned down before the value can
        // overflow. For "256" the last step gives 25 * 10 + 6 = 256, which is refused.
        if (value > 255) return std::nullopt;
    }
    return std::uint8_t(value);
}

// Puts the arguments into TreeNode's own order, where the unit comes before the index. Nodes other
// than devices keep unit 0.
TreeNode node(TreeNodeKind kind, std::size_t index, std::uint8_t unit = 0) {
    return TreeNode{kind, unit, index};
}

bool is_simulator(const RowTransport& t) {
    return std::holds_alternative<row_transport::Simulator>(t);
}

// The three badge helpers leave the tip empty; callers that want one fill it in afterwards.
RowBadge note(std::string text) {
    return {RowBadgeKind::Note, Tone::Faint, Glyph::None, std::move(text), {}};
}
RowBadge mono(std::string text) {
    return {RowBadgeKind::Mono, Tone::Faint, Glyph::None, std::move(text), {}};
}
RowBadge mark(Glyph glyph, Tone tone) {
    return {RowBadgeKind::Icon, tone, glyph, {}, {}};
}

// Headings and separators carry a default action, so the kind must be checked before the action is
// used.
ExplorerMenuItem heading(std::string text) {
    return {ExplorerMenuItem::Kind::Heading, Glyph::None, std::move(text), false, {}};
}
ExplorerMenuItem separator() {
    return {ExplorerMenuItem::Kind::Separator, Glyph::None, {}, false, {}};
}
ExplorerMenuItem item(Glyph glyph, std::string label, AppAction action, bool danger = false) {
    return {ExplorerMenuItem::Kind::Item, glyph, std::move(label), danger, std::move(action)};
}

}  // namespace

// Returns a view into the caller's text, which must outlive it. Text made up of blanks alone comes
// back empty.
std::string_view trim_explorer_query(std::string_view raw) {
    while (!raw.empty() && is_blank(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && is_blank(raw.back())) raw.remove_suffix(1);
    return raw;
}

// Gives the form of the query that the matching functions and the tree need.
std::string normalise_explorer_query(std::string_view raw) {
    return core::to_ascii_lower(trim_explorer_query(raw));
}

// Matches part of the name or of the map file, or the whole unit number. So "1" finds unit 1 but
// not unit 11, unless the name or file of unit 11 contains a 1.
bool explorer_filter_matches(const UnitRow& unit, std::string_view query) {
    if (query.empty()) return true;
    if (contains_lower(unit.name, query) || contains_lower(unit.map_file, query)) return true;
    std::string_view t = query;
    // Five bytes go, including the blank, and the trim below removes further blanks: "unit  7"
    // leaves " 7" and then 7. A bare "unit" keeps its text and is no number.
    if (t.size() > 4 && t.substr(0, 5) == "unit ") t.remove_prefix(5);
    const auto number = read_unit_number(trim_explorer_query(t));
    return number && *number == unit.unit;
}

// One matching unit is enough to keep its connection in the tree.
bool explorer_connection_matches(const ConnRow& row, std::string_view query) {
    if (query.empty() || contains_lower(row.name, query)) return true;
    return std::any_of(row.units.begin(), row.units.end(),
                       [&](const UnitRow& u) { return explorer_filter_matches(u, query); });
}

// A failed connection shows its failure alone. Otherwise the badges come in a fixed order:
// problems, safety mark, live dot.
std::vector<RowBadge> connection_badges(const ConnRow& row) {
    if (row.problem) {
        return {RowBadge{
            RowBadgeKind::Danger, Tone::Danger, Glyph::CircleAlert, *row.problem,
            fmt::format("The connection failed ({}); nothing is polled until it connects", *row.problem)}};
    }
    std::vector<RowBadge> out;
    // Hints alone raise no badge, but they are counted once something else does: one problem and
    // two hints read "3 problems", two hints by themselves show nothing. Alarms without a problem
    // get the warning tone.
    if (row.problems + row.alarms > 0) {
        RowBadge b = mark(Glyph::TriangleAlert, row.problems > 0 ? Tone::Danger : Tone::Warning);
        const std::size_t n = row.problems + row.alarms + row.hints;
        b.tip = fmt::format("{} {} on this connection; the Problems panel lists {}", n,
                            n == 1 ? "problem" : "problems", n == 1 ? "it" : "them");
        out.push_back(std::move(b));
    }
    if (const std::optional<SafetyMark> safety = safety_mark(row)) {
        RowBadge b = mark(safety_glyph(*safety), Tone::Faint);
        b.tip = std::string(safety_tip(*safety));
        out.push_back(std::move(b));
    }
    if (row.live) {
        const bool sim = is_simulator(row.transport);
        out.push_back({RowBadgeKind::Dot,
                       sim ? Tone::Series4 : Tone::Success,
                       Glyph::None,
                       {},
                       sim ? "Simulator serving" : "Connected"});
    }
    return out;
}

// Starts from a faint note with the reply text and adjusts it by state. A disabled unit returns
// before the switch, so its last state, even an alarm, doesn't show.
RowBadge unit_badge(const UnitRow& unit) {
    std::string text = unit_reply_text(unit);
    RowBadge b = note(std::move(text));
    if (!unit.enabled) {
        b.tip = "Polling is off for this unit";
        return b;
    }
    switch (unit.state) {
        case UnitRowState::Answering:
            b.kind = RowBadgeKind::Mono;
            b.tip = "Mean response time";
            break;
        case UnitRowState::NoReply:
            // The new badge is complete before it is assigned, so the text moved out of the old
            // one is kept.
            b = {RowBadgeKind::Danger, Tone::Danger, Glyph::CircleX, std::move(b.text),
                 "The unit does not answer; polling backs off"};
            break;
        // The reply text gives way to the word "alarm" here.
        case UnitRowState::Alarm:
            b = {RowBadgeKind::Warning, Tone::Warning, Glyph::TriangleAlert, "alarm",
                 "The unit reports an alarm; the Problems panel lists it"};
            break;
        case UnitRowState::NotPolled:
            b.tip = "Not polled yet";
            break;
        case UnitRowState::Offline:
            b.tip = "The connection is not connected; values are the last read";
            break;
    }
    return b;
}

// The short text beside the Bus or Devices row: port, line settings or host. A simulator has none
// and gives an empty string.
std::string bus_endpoint(const RowTransport& transport) {
    return std::visit(
        [](const auto& t) -> std::string {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, row_transport::Serial>) {
                // Shortens the path for display, so "/dev/ttyUSB0" becomes "ttyUSB0".
                std::string_view path = t.port_label;
                while (path.substr(0, 5) == "/dev/") path.remove_prefix(5);
                return std::string(path);
            } else if constexpr (std::is_same_v<T, row_transport::RtuOverTcp>) {
                return fmt::format("{} {}", t.baud, t.framing);
            } else if constexpr (std::is_same_v<T, row_transport::Tcp>) {
                return t.host;
            } else {
                return {};
            }
        },
        transport);
}

std::string_view bus_label(const RowTransport& transport) {
    return std::holds_alternative<row_transport::Tcp>(transport) ? "Devices" : "Bus";
}

// Finds the tree node that stands for the active tab, for the row highlight. Tabs without a row in
// the tree, such as maps and recordings, give none.
std::optional<TreeNode> explorer_selected_node(const WorkbenchState& app) {
    // Also covers an empty tab list, where no index is valid.
    if (app.active_tab >= app.tabs.size()) return std::nullopt;
    const Tab& tab = app.tabs[app.active_tab];
    // Tested before the connection, because the decoder tab has none and would otherwise be
    // dropped by the next check.
    if (std::holds_alternative<tab_kind::Decoder>(tab.kind)) return node(TreeNodeKind::Decoder, 0);
    if (!tab.connection) return std::nullopt;
    const std::size_t c = *tab.connection;
    return std::visit(
        [&](const auto& k) -> std::optional<TreeNode> {
            using T = std::decay_t<decltype(k)>;
            (void)k;
            if constexpr (std::is_same_v<T, tab_kind::Device>) return node(TreeNodeKind::Device, c, k.unit);
            if constexpr (std::is_same_v<T, tab_kind::Bus>) return node(TreeNodeKind::Bus, c);
            if constexpr (std::is_same_v<T, tab_kind::Traffic>) return node(TreeNodeKind::Traffic, c);
            if constexpr (std::is_same_v<T, tab_kind::Scan>) return node(TreeNodeKind::Scan, c);
            if constexpr (std::is_same_v<T, tab_kind::Simulator>) return node(TreeNodeKind::Simulator, c);
            return std::nullopt;
        },
        tab.kind);
}

// Emits each parent directly before its children, so the list can be drawn from top to bottom with
// the indent giving the depth: 0 for sites, 1 for connections, 2 for what lies under them. The
// query must already be normalised.
std::vector<ExplorerRowSpec> explorer_tree(const WorkbenchState& app, std::string_view query,
                                           const std::optional<TreeNode>& selected) {
    std::vector<ExplorerRowSpec> out;
    // Built every frame: room for the usual rows at once rather than moving them as the list grows
    // (the sites, the connections, and about four rows under each open node).
    out.reserve(1 + app.sites.size() + app.rows.size() + 4 * app.expanded.size());
    const bool filtering = !query.empty();
    const auto is_selected = [&](const TreeNode& n) { return selected && *selected == n; };
    // Common base for the rows that open a tab. It assumes depth 2; callers override what differs.
    const auto view_row = [&](TreeNode n, Glyph glyph, std::string label) {
        ExplorerRowSpec s;
        s.icon = glyph;
        s.label = std::move(label);
        s.indent = 2;
        s.selected = is_selected(n);
        s.node = n;
        s.on_click = action::OpenTab{n};
        return s;
    };

    // The decoder belongs to no site and is left out while filtering, whatever the query says.
    if (!filtering) {
        ExplorerRowSpec s = view_row(node(TreeNodeKind::Decoder, 0), Glyph::Binary, "Decoder");
        s.indent = 0;
        s.badges = {note("paste hex")};
        out.push_back(std::move(s));
    }

    for (std::size_t i = 0; i < app.sites.size(); ++i) {
        std::size_t count = 0;
        bool any_match = false;
        for (const ConnRow& row : app.rows) {
            // Connections are found through their site index, so a row whose site is not in the
            // list appears nowhere.
            if (row.site != i) continue;
            // Counts all connections of the site, not just the matching ones: with two matches out
            // of five the badge still says 5.
            ++count;
            any_match = any_match || explorer_connection_matches(row, query);
        }
        if (filtering && !any_match) continue;
        const TreeNode site = node(TreeNodeKind::Site, i);
        // A filter opens the site without touching the expanded set, so clearing the query brings
        // back the earlier folding.
        const bool open = filtering || app.expanded.count(site) > 0;
        ExplorerRowSpec s;
        s.icon = open ? Glyph::FolderOpen : Glyph::Folder;
        s.label = app.sites[i];
        s.badges = {note(std::to_string(count))};
        s.highlight = true;
        s.chevron = open ? RowChevron::Open : RowChevron::Closed;
        s.node = site;
        s.on_click = action::ToggleTreeNode{site};
        s.menu = ExplorerMenu::Site;
        out.push_back(std::move(s));
        if (!open) continue;

        // The node gets the index in app.rows, not the place among the rows shown, because menus
        // and actions look the connection up by it.
        for (std::size_t r = 0; r < app.rows.size(); ++r) {
            const ConnRow& row = app.rows[r];
            if (row.site != i || !explorer_connection_matches(row, query)) continue;
            const TreeNode conn = node(TreeNodeKind::Connection, r);
            const bool failed = row.problem.has_value();
            // A failed connection stays closed even when it is in the expanded set or a filter
            // matches one of its units.
            const bool conn_open = !failed && (filtering || app.expanded.count(conn) > 0);
            ExplorerRowSpec c;
            c.chip = row.colour;
            c.initials = row.initials;
            c.label = row.name;
            c.badges = connection_badges(row);
            c.highlight = true;
            c.indent = 1;
            c.medium = true;
            c.chevron = failed ? RowChevron::None : conn_open ? RowChevron::Open : RowChevron::Closed;
            c.node = conn;
            // A failed link shows no children, so there is nothing to open.
            if (!failed) c.on_click = action::ToggleTreeNode{conn};
            c.menu = ExplorerMenu::Connection;
            out.push_back(std::move(c));
            if (!conn_open) continue;

            // Decides how much appears below the connection. If its name matches, all its units
            // and views are listed; if it was kept for a unit alone, just the matching units
            // follow, without Bus, Traffic and Scan.
            const bool name_match = !filtering || contains_lower(row.name, query);
            // The simulator's own row is shown in either case.
            if (is_simulator(row.transport)) {
                ExplorerRowSpec v =
                    view_row(node(TreeNodeKind::Simulator, r), Glyph::FlaskConical, "Simulator");
                v.badges = {note(row.serving ? "serving" : "stopped")};
                out.push_back(std::move(v));
            } else if (name_match) {
                ExplorerRowSpec b = view_row(node(TreeNodeKind::Bus, r), Glyph::Activity,
                                             std::string(bus_label(row.transport)));
                b.badges = {mono(bus_endpoint(row.transport))};
                out.push_back(std::move(b));
                out.push_back(view_row(node(TreeNodeKind::Traffic, r), Glyph::ArrowLeftRight, "Traffic"));
                out.push_back(view_row(node(TreeNodeKind::Scan, r), Glyph::Radar, "Scan"));
            }
            for (std::size_t u = 0; u < row.units.size(); ++u) {
                const UnitRow& unit = row.units[u];
                if (!name_match && !explorer_filter_matches(unit, query)) continue;
                // The node holds the unit number, while unit_index below holds the position in
                // row.units: unit 17 may well sit at position 0. The menu needs the position, the
                // tab the number.
                const TreeNode dev = node(TreeNodeKind::Device, r, unit.unit);
                ExplorerRowSpec d = view_row(dev, Glyph::Cpu, unit.name);
                d.pill = unit.unit;
                d.badges = {unit_badge(unit)};
                d.highlight = true;
                d.menu = ExplorerMenu::Device;
                d.unit_index = u;
                out.push_back(std::move(d));
            }
        }
    }
    return out;
}

// Rebuilds the tree only when something it depends on has changed. The comparison covers all that
// explorer_tree reads; if that function comes to read another part of the state, the part must be
// compared and stored here too, or old rows stay on screen. The returned reference points into the
// cache, and the next rebuild replaces its contents.
const std::vector<ExplorerRowSpec>& kept_explorer_tree(ExplorerTreeCache& cache, const WorkbenchState& app,
                                                       std::string_view query,
                                                       const std::optional<TreeNode>& selected) {
    // The build count guards the first call: a fresh cache can equal an empty workbench, and its
    // empty tree would lack the decoder row.
    if (cache.builds != 0 && cache.query == query && cache.selected == selected && cache.rows == app.rows &&
        cache.sites == app.sites && cache.expanded == app.expanded)
        return cache.tree;
    cache.tree = explorer_tree(app, query, selected);
    cache.sites = app.sites;
    cache.rows = app.rows;
    cache.expanded = app.expanded;
    // Stored as a copy, because the view may not outlive the call.
    cache.query = std::string(query);
    cache.selected = selected;
    ++cache.builds;
    return cache.tree;
}

// Looks for a site row, since each matching connection is listed below one. The message quotes the
// query trimmed but in the user's own capitals. A blank query gives no message, even with an empty
// tree.
std::optional<std::string> explorer_nothing_matches(std::string_view raw_query,
                                                    const std::vector<ExplorerRowSpec>& rows) {
    const std::string_view trimmed = trim_explorer_query(raw_query);
    if (trimmed.empty()) return std::nullopt;
    const bool any_site = std::any_of(
        rows.begin(), rows.end(), [](const ExplorerRowSpec& r) { return r.node.kind == TreeNodeKind::Site; });
    if (any_site) return std::nullopt;
    return fmt::format("Nothing matches \u201C{}\u201D.", trimmed);
}

std::vector<ExplorerMenuItem> site_menu_items(std::string_view name, std::size_t site) {
    return {heading(std::string(name)),
            item(Glyph::Plus, "New connection here\u2026", action::NewConnectionInSite{site}),
            item(Glyph::Pencil, "Rename site\u2026", action::AskRenameSite{site})};
}

// The recording argument has three cases: none offers to record, an empty name gives "Stop
// recording", and a name such as Boiler gives "Stop recording Boiler".
std::vector<ExplorerMenuItem> connection_menu_items(const ConnRow& row, std::size_t conn,
                                                    const std::optional<std::string>& recording) {
    std::vector<ExplorerMenuItem> out{heading(row.name)};
    if (is_simulator(row.transport)) {
        out.push_back(
            item(Glyph::FlaskConical, "Simulator", action::OpenTab{node(TreeNodeKind::Simulator, conn)}));
    } else {
        out.push_back(item(Glyph::Activity, std::string(bus_label(row.transport)),
                           action::OpenTab{node(TreeNodeKind::Bus, conn)}));
        out.push_back(
            item(Glyph::ArrowLeftRight, "Traffic", action::OpenTab{node(TreeNodeKind::Traffic, conn)}));
        out.push_back(item(Glyph::Radar, "Scan unit IDs", action::OpenTab{node(TreeNodeKind::Scan, conn)}));
    }
    // The recording toggle stops whichever connection records, so the label names that one.
    std::string record = "Record this connection";
    if (recording)
        record = recording->empty() ? "Stop recording" : fmt::format("Stop recording {}", *recording);
    out.push_back(item(Glyph::CircleDot, std::move(record), action::ToggleConnectionRecording{conn}));
    out.push_back(separator());
    out.push_back(item(Glyph::Pencil, "Edit connection\u2026", action::EditConnection{conn}));
    out.push_back(item(Glyph::Copy, "Duplicate", action::DuplicateConnection{conn}));
    // A serving simulator counts as connected here, so it is offered Disconnect.
    if (row.live || row.serving)
        out.push_back(item(Glyph::Unplug, "Disconnect", action::Disconnect{conn}));
    else
        out.push_back(item(Glyph::Plug, "Connect", action::Connect{conn}));
    out.push_back(item(Glyph::Trash2, "Delete connection\u2026", action::AskDeleteConnection{conn}, true));
    return out;
}

// The entries depend on both the connection and the unit, so their positions vary from one device
// to the next.
std::vector<ExplorerMenuItem> device_menu_items(const ConnRow& row, std::size_t conn, const UnitRow& unit) {
    const std::uint8_t u = unit.unit;
    std::vector<ExplorerMenuItem> out{heading(fmt::format("unit {} \u00B7 {}", u, unit.name))};
    out.push_back(item(Glyph::Rows3, "Registers", action::OpenDeviceView{conn, u, DeviceView::Registers}));
    out.push_back(item(Glyph::ChartLine, "Chart", action::OpenDeviceView{conn, u, DeviceView::Chart}));
    out.push_back(
        item(Glyph::ArrowLeftRight, "Traffic", action::OpenDeviceView{conn, u, DeviceView::Traffic}));
    // A read-only connection is offered no way to write.
    if (!row.read_only)
        out.push_back(
            item(Glyph::ListOrdered, "Block write", action::OpenDeviceView{conn, u, DeviceView::BlockWrite}));
    out.push_back(separator());
    if (!is_simulator(row.transport))
        out.push_back(item(Glyph::Radar, "Scan address ranges", action::ScanAddressRanges{conn, u}));
    if (!unit.map_file.empty())
        out.push_back(
            item(Glyph::FileBraces, fmt::format("Edit {}", unit.map_file), action::OpenMap{unit.map_file}));
    // mbpoll talks to a serial line or a direct Modbus TCP socket only; a tunnel is beyond its reach.
    const auto* tcp = std::get_if<row_transport::Tcp>(&row.transport);
    // The pointer is null for the other transports, so it is tested before the tunnel field is
    // read. RTU over TCP and simulators fail both tests and get no entry.
    if (std::holds_alternative<row_transport::Serial>(row.transport) || (tcp != nullptr && !tcp->ssh))
        out.push_back(item(Glyph::Terminal, "Copy as mbpoll command", action::CopyMbpollCommand{conn, u}));
    // The last argument is the state to switch to, hence false for a unit that is polled now.
    if (unit.enabled)
        out.push_back(item(Glyph::Pause, "Disable polling", action::SetDevicePolling{conn, u, false}));
    else
        out.push_back(item(Glyph::Play, "Enable polling", action::SetDevicePolling{conn, u, true}));
    out.push_back(separator());
    out.push_back(item(Glyph::Trash2, "Remove device", action::RemoveDevice{conn, u}, true));
    return out;
}

// The row's indices date from when the tree was built, and the lists may have shrunk since, so
// each is checked first and a stale one gives an empty menu. Names and states are read from the
// current rows.
std::vector<ExplorerMenuItem> explorer_menu_items(const WorkbenchState& app, const ExplorerRowSpec& row,
                                                  bool recording_running,
                                                  std::string_view recording_connection) {
    const std::size_t i = row.node.index;
    switch (row.menu) {
        case ExplorerMenu::Site:
            if (i >= app.sites.size()) return {};
            return site_menu_items(app.sites[i], i);
        case ExplorerMenu::Connection: {
            if (i >= app.rows.size()) return {};
            std::optional<std::string> recording;
            if (recording_running) {
                // Starts as an empty name, meaning that a recording runs but its connection is
                // unknown. It stays empty if no id was given or the connection is no longer among
                // the rows.
                recording.emplace();
                const auto recorded =
                    recording_connection.empty() ? std::nullopt : find_row(app.rows, recording_connection);
                if (recorded) *recording = app.rows[*recorded].name;
            }
            return connection_menu_items(app.rows[i], i, recording);
        }
        case ExplorerMenu::Device:
            if (i >= app.rows.size() || row.unit_index >= app.rows[i].units.size()) return {};
            return device_menu_items(app.rows[i], i, app.rows[i].units[row.unit_index]);
        case ExplorerMenu::None:
            break;
    }
    return {};
}

// Gives the first match as a half-open byte range: "pump" in "Main Pump" yields 5 to 9. Lowering
// ASCII letters keeps the length, so the offsets found in the lowered copy also fit the label.
std::optional<LabelMatch> explorer_label_match(std::string_view label, std::string_view query) {
    if (query.empty()) return std::nullopt;
    const std::size_t at = core::to_ascii_lower(label).find(query);
    if (at == std::string::npos) return std::nullopt;
    return LabelMatch{at, at + query.size()};
}

// Each level moves the chevron 16 to the right: at indent 2 in a row starting at 0 it is 6 + 32 +
// 8 = 46.
float explorer_row_chevron_x(const Rect& row, std::size_t indent) {
    return row.x + 6 + 16 * float(indent) + 8;
}

// Uses the same step per level, so the icon stays 14 to the right of the chevron at any depth; at
// indent 2 that is 60.
float explorer_row_icon_x(const Rect& row, std::size_t indent) {
    return row.x + 6 + 16 * float(indent) + 22;
}

// A square of 20, set 8 in from the right edge and centred in height. A row at the origin, 240
// wide and 24 high, puts it at x 212, y 2.
Rect explorer_menu_button_rect(const Rect& row) {
    return Rect{row.x + row.width - 8 - 20, row.y + (row.height - 20) / 2, 20, 20};
}

}  // namespace korvel::app
