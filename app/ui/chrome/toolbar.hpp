#pragma once
// The bar across the top of the window: the logo, the connection switcher with its popup list, the
// breadcrumb of the active tab, the search box that opens the command palette, and the theme, Connect
// all, New connection and Record buttons. It only reads the application object; every request becomes
// an action on the queue. The geometry and the texts are pure functions below the widget.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

struct ToolbarContext {
    const app::WorkbenchState& app;
    std::vector<app::AppAction>& actions;
};

// Draws the toolbar over `ui`'s whole rect (the 40 px region across the window). The search box's width
// and the breadcrumb follow the usable width of the kit's screen.
void show_toolbar(Ui& ui, ToolbarContext& ctx);
// The id the switcher's popup is kept under, for a toolbar drawn in `ui`.
WidgetId toolbar_switcher_popup_id(const Ui& ui);

// ---- Pure parts ----

// From this usable window width on, the breadcrumb is shown.
inline constexpr float kToolbarBreadcrumbMinWidth = 960;

// The search box: min(0.28 W, 320) wide (at least 1 px), 28 high, centred 2 px right of the bar's
// centre and on its middle line.
Rect toolbar_search_box(const Rect& bar, float usable_width);
// The "Ctrl K" badge for a text `text_width` wide: 12 px wider than the text, 18 high, its right edge
// 7 px inside the box's, its top on a whole pixel.
Rect toolbar_search_badge(const Rect& box, float text_width);
// Where the placeholder starts, and the width it may take: up to 8 px before the badge.
float toolbar_placeholder_x(const Rect& box);
float toolbar_placeholder_width(const Rect& box, const Rect& badge);

// The groups either side of the search box, 12 px from it; the bottom line stays free. At least
// 1 px wide.
Rect toolbar_left_group(const Rect& bar, const Rect& search_box);
Rect toolbar_right_group(const Rect& bar, const Rect& search_box);

// The row of the active tab's connection, when the active tab has one within the rows.
std::optional<std::size_t> toolbar_active_connection(const app::WorkbenchState& app);

// Rows counted as connected (the link is up, or the simulator serves) and the others.
std::size_t toolbar_connected_count(const std::vector<app::ConnRow>& rows);
std::size_t toolbar_not_connected_count(const std::vector<app::ConnRow>& rows);

bool toolbar_shows_breadcrumb(float usable_width, bool has_active_connection);

enum class SwitcherCase : std::uint8_t { Connection, Workspace, SomeConnected, NoneConnected };
struct ToolbarSwitcher {
    SwitcherCase kind = SwitcherCase::NoneConnected;
    std::string label;
    float lead = 0;      // the width before the label
    bool muted = false;  // the label in `text_muted` rather than `text`
    std::optional<std::size_t> row;
    bool operator==(const ToolbarSwitcher&) const = default;
};
ToolbarSwitcher toolbar_switcher(const app::WorkbenchState& app);
// The label's width, the lead and 34 px of margins and the popup indicator.
float toolbar_switcher_width(float label_width, float lead);

// A connection row of the switcher popup: the larger of what the popup offers and
// max(278, name + site + 60).
float switcher_row_width(float available, float name_width, float site_width);
// The site name of a row; empty when its index is past the list.
std::string_view switcher_site_name(const app::WorkbenchState& app, std::size_t row);

struct ToolbarCrumb {
    std::string glyph;
    std::string text;
    bool monospace = false;
    bool operator==(const ToolbarCrumb&) const = default;
};
// A path with every leading "/dev/" removed.
std::string_view without_dev_prefix(std::string_view path);
// Texts naming a port, a number or a file are set in monospace.
bool crumb_is_monospace(std::string_view text);
// The transport crumb and the tab crumb of the active tab, those that apply; none without an active
// connection.
std::vector<ToolbarCrumb> toolbar_crumbs(const app::WorkbenchState& app);
// A crumb's natural width from its text's.
float crumb_natural_width(float text_width);
// The factor every crumb's width is multiplied by: 1 when the crumbs, their separators (`separator`
// wide each) and the 2 px gaps fit in `available`, else what makes them fit, down to 0.
float breadcrumb_shrink_factor(std::span<const float> natural_widths, float separator, float available);
// The width a crumb's text is cut to inside a cell `cell_width` wide.
float crumb_text_width(float cell_width);

// "REC mm:ss" for a recording that started at `start` (toolkit seconds); minutes do not wrap.
std::string record_timer_text(double now, double start);
// Seconds from `now` to the next whole second of the toolkit clock, at whole-millisecond precision.
double record_repaint_delay(double now);
// Idle: label + 36; recording: label + 48.
float record_button_width(float label_width, bool recording);

}  // namespace korvel::ui
