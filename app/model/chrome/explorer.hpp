#pragma once
// The Explorer's pure parts: the query and the unit filter, the rows of the tree with their badges,
// the items of the row menus, and where a row's parts go. The chrome draws the rows; nothing here draws.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/color.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// The query as the tree uses it: blanks trimmed at both ends, ASCII letters in lower case.
std::string normalise_explorer_query(std::string_view raw);
// The raw query with blanks trimmed at both ends, case kept.
std::string_view trim_explorer_query(std::string_view raw);
// Whether a unit matches a normalised query: its name or map file contains it (ASCII case folded),
// or the query reads as its unit ID ("7", "+7", "07", "unit 7"; at most 255). An empty query matches.
bool explorer_filter_matches(const UnitRow& unit, std::string_view query);
// A connection matches when its name contains the query or one of its units matches.
bool explorer_connection_matches(const ConnRow& row, std::string_view query);

enum class RowBadgeKind : std::uint8_t { Note, Mono, Danger, Warning, Icon, Dot };

// One trailing mark of a row: the text of Note and Mono; the glyph of Danger, Warning and Icon, with
// the words after it for Danger and Warning. Status marks carry a tip that says what they mean.
struct RowBadge {
    RowBadgeKind kind = RowBadgeKind::Note;
    Tone tone = Tone::Faint;
    Glyph glyph = Glyph::None;
    std::string text;
    std::string tip;  // what the mark means, shown while the pointer rests on it; empty: none
    bool operator==(const RowBadge&) const = default;
};

// A failed link: only its problem word. Otherwise the problems mark, the read-only (or live-plant)
// mark and the dot of a live link, left to right.
std::vector<RowBadge> connection_badges(const ConnRow& row);
// "not polled" (disabled, or not polled yet), the mean response time, "no reply", "alarm" or "offline".
RowBadge unit_badge(const UnitRow& unit);
// What the bus row shows of the endpoint: the serial port without its "/dev/" prefixes, the baud rate
// and framing of RTU over TCP, the Modbus TCP host; empty for a simulator.
std::string bus_endpoint(const RowTransport& transport);
// "Devices" for Modbus TCP, "Bus" otherwise.
std::string_view bus_label(const RowTransport& transport);

enum class RowChevron : std::uint8_t { Closed, Open, None };
enum class ExplorerMenu : std::uint8_t { None, Site, Connection, Device };

// One row of the tree.
struct ExplorerRowSpec {
    std::optional<Color32> chip;  // connection rows: a colour chip showing `initials` in place of the icon
    std::string initials;
    Glyph icon = Glyph::None;
    std::string label;
    std::vector<RowBadge> badges;      // painted from the last to the first, right to left
    bool highlight = false;            // the label shows the query's first occurrence in bold
    std::size_t indent = 0;            // 0 sites, 1 connections, 2 what lies under a connection
    std::optional<std::uint8_t> pill;  // the unit ID before the label
    bool medium = false;
    bool selected = false;
    RowChevron chevron = RowChevron::None;
    TreeNode node;                      // what the row stands for
    std::optional<AppAction> on_click;  // none: a click does nothing
    ExplorerMenu menu = ExplorerMenu::None;
    std::size_t unit_index = 0;  // unit rows: index into the connection's units
    bool operator==(const ExplorerRowSpec&) const = default;
};

// The node the active tab stands for; none for map and recordings tabs and without an active tab.
std::optional<TreeNode> explorer_selected_node(const WorkbenchState& app);
// The rows of the tree for a normalised query, in drawing order.
std::vector<ExplorerRowSpec> explorer_tree(const WorkbenchState& app, std::string_view query,
                                           const std::optional<TreeNode>& selected);
// The rows of the tree kept with what they were built from (the sites, the connection rows, the expanded
// nodes, the query and the selection): built again only when one of those changed.
struct ExplorerTreeCache {
    std::vector<std::string> sites;
    std::vector<ConnRow> rows;
    std::set<TreeNode> expanded;
    std::string query;
    std::optional<TreeNode> selected;
    std::vector<ExplorerRowSpec> tree;
    std::uint64_t builds = 0;  // moves with every build; 0: never built
};
// `explorer_tree` of the same arguments, from `cache` when they are the ones it was built from.
const std::vector<ExplorerRowSpec>& kept_explorer_tree(ExplorerTreeCache& cache, const WorkbenchState& app,
                                                       std::string_view query,
                                                       const std::optional<TreeNode>& selected);
// "Nothing matches “{}”." with the trimmed raw query, when the query is not empty and no site shows.
std::optional<std::string> explorer_nothing_matches(std::string_view raw_query,
                                                    const std::vector<ExplorerRowSpec>& rows);

// One entry of a row's menu.
struct ExplorerMenuItem {
    enum class Kind : std::uint8_t { Heading, Item, Separator };
    Kind kind = Kind::Item;
    Glyph icon = Glyph::None;
    std::string label;
    bool danger = false;
    std::optional<AppAction> action;
    bool operator==(const ExplorerMenuItem&) const = default;
};

std::vector<ExplorerMenuItem> site_menu_items(std::string_view name, std::size_t site);
// `recording`: none while nothing records, else the name of the connection being recorded (empty when
// it is not among the rows).
std::vector<ExplorerMenuItem> connection_menu_items(const ConnRow& row, std::size_t conn,
                                                    const std::optional<std::string>& recording);
std::vector<ExplorerMenuItem> device_menu_items(const ConnRow& row, std::size_t conn, const UnitRow& unit);
// The menu of a tree row, from the rows as they are now; empty for a row without a menu or one whose
// site, connection or unit is gone. `recording_connection` is the id of the connection being recorded
// while `recording_running`, empty when unknown.
std::vector<ExplorerMenuItem> explorer_menu_items(const WorkbenchState& app, const ExplorerRowSpec& row,
                                                  bool recording_running,
                                                  std::string_view recording_connection);

// The label's first occurrence of the normalised query, as a byte range; none when absent or empty.
struct LabelMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const LabelMatch&) const = default;
};
std::optional<LabelMatch> explorer_label_match(std::string_view label, std::string_view query);

// Where a row's parts go, from its rect and nesting: chevron centre x, icon left x, and the 20 px
// menu button square (8 px inside the right edge, vertically centred).
float explorer_row_chevron_x(const Rect& row, std::size_t indent);
float explorer_row_icon_x(const Rect& row, std::size_t indent);
Rect explorer_menu_button_rect(const Rect& row);

}  // namespace korvel::app
