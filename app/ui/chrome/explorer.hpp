#pragma once
// The Explorer: the side panel's body with its header, the search field and the tree of sites, their
// connections and each connection's views and units, with a context menu on every site, connection
// and unit row. The tree is rebuilt every frame from the connection rows; the only state it reads
// besides them is the set of expanded nodes. Every reaction is an action on the queue. The rows, the
// filter, the badges and the menu items are pure functions below the widget.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

struct ExplorerContext {
    const app::WorkbenchState& app;
    std::string& query;                // the raw search text, edited by the search field
    bool recording_running = false;    // a recording runs (of any connection)
    std::string recording_connection;  // the id of the connection being recorded, when known
    std::vector<app::AppAction>& actions;
};

// Draws the Explorer over `ui`'s whole rect.
void show_explorer(Ui& ui, ExplorerContext& ctx);

// ---- Pure parts ----

inline constexpr float kExplorerHeaderHeight = 36;
inline constexpr float kExplorerRowHeight = 24;
inline constexpr float kExplorerSearchHeight = 28;

// The query as the tree uses it: blanks trimmed at both ends, ASCII letters in lower case.
std::string normalise_explorer_query(std::string_view raw);
// The raw query with blanks trimmed at both ends, case kept.
std::string_view trim_explorer_query(std::string_view raw);
// Whether a unit matches a normalised query: its name or map file contains it (ASCII case folded),
// or the query reads as its unit ID ("7", "+7", "07", "unit 7"; at most 255). An empty query matches.
bool explorer_filter_matches(const app::UnitRow& unit, std::string_view query);
// A connection matches when its name contains the query or one of its units matches.
bool explorer_connection_matches(const app::ConnRow& row, std::string_view query);

enum class RowBadgeKind : std::uint8_t { Note, Mono, Danger, Warning, Icon, Dot };
// The theme colour a badge takes.
enum class BadgeTone : std::uint8_t { Faint, Danger, Warning, Success, Series4 };

// One trailing mark of a row: the text of Note and Mono, the glyph of Danger, Warning and Icon; the
// words after the glyph of Danger and Warning.
struct RowBadge {
    RowBadgeKind kind = RowBadgeKind::Note;
    BadgeTone tone = BadgeTone::Faint;
    std::string text;
    std::string detail;
    bool operator==(const RowBadge&) const = default;
};

// A failed link: only its problem word. Otherwise the problems mark, the read-only (or live-plant)
// mark and the dot of a live link, left to right.
std::vector<RowBadge> connection_badges(const app::ConnRow& row);
// "not polled", the mean response time, "no reply", "alarm" or "offline".
RowBadge unit_badge(const app::UnitRow& unit);
// What the bus row shows of the endpoint: the serial port without its "/dev/" prefixes, the baud rate
// and framing of RTU over TCP, the Modbus TCP host; empty for a simulator.
std::string bus_endpoint(const app::RowTransport& transport);
// "Devices" for Modbus TCP, "Bus" otherwise.
std::string_view bus_label(const app::RowTransport& transport);

enum class RowChevron : std::uint8_t { Closed, Open, None };
enum class ExplorerMenu : std::uint8_t { None, Site, Connection, Device };

// One row of the tree.
struct ExplorerRowSpec {
    std::optional<app::Color32> chip;  // a colour chip (connection rows) showing `icon` as its text
    std::string icon;
    std::string label;
    std::vector<RowBadge> badges;      // painted from the last to the first, right to left
    bool highlight = false;            // the label shows the query's first occurrence in bold
    std::size_t indent = 0;            // 0 sites, 1 connections, 2 what lies under a connection
    std::optional<std::uint8_t> pill;  // the unit ID before the label
    bool medium = false;
    bool selected = false;
    RowChevron chevron = RowChevron::None;
    app::TreeNode node;                      // what the row stands for
    std::optional<app::AppAction> on_click;  // none: a click does nothing
    ExplorerMenu menu = ExplorerMenu::None;
    std::size_t unit_index = 0;  // unit rows: index into the connection's units
    bool operator==(const ExplorerRowSpec&) const = default;
};

// The node the active tab stands for; none for map and recordings tabs and without an active tab.
std::optional<app::TreeNode> explorer_selected_node(const app::WorkbenchState& app);
// The rows of the tree for a normalised query, in drawing order.
std::vector<ExplorerRowSpec> explorer_tree(const app::WorkbenchState& app, std::string_view query,
                                           const std::optional<app::TreeNode>& selected);
// "Nothing matches “{}”." with the trimmed raw query, when the query is not empty and no site shows.
std::optional<std::string> explorer_nothing_matches(std::string_view raw_query,
                                                    const std::vector<ExplorerRowSpec>& rows);

// One entry of a row's menu.
struct ExplorerMenuItem {
    enum class Kind : std::uint8_t { Heading, Item, Separator };
    Kind kind = Kind::Item;
    std::string icon;
    std::string label;
    bool danger = false;
    std::optional<app::AppAction> action;
    bool operator==(const ExplorerMenuItem&) const = default;
};

std::vector<ExplorerMenuItem> site_menu_items(std::string_view name, std::size_t site);
// `recording`: none while nothing records, else the name of the connection being recorded (empty when
// it is not among the rows).
std::vector<ExplorerMenuItem> connection_menu_items(const app::ConnRow& row, std::size_t conn,
                                                    const std::optional<std::string>& recording);
std::vector<ExplorerMenuItem> device_menu_items(const app::ConnRow& row, std::size_t conn,
                                                const app::UnitRow& unit);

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

}  // namespace korvel::ui
