#pragma once
// The tab row's buttons: one per open tab, side by side, each activating, closing, reordering and
// dragging its tab, with a hover tip and a context menu.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/scroll_area.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// The kit's drag payload while a tab is dragged.
struct TabDragPayload {
    std::string title;
    std::size_t index = 0;
};

struct TabStripInput {
    const app::WorkbenchState& app;
    std::optional<app::Tab> current;
    bool split = false;
    bool current_changed = false;  // the current tab differs from last frame's
    std::optional<TabDragPayload> payload_at_start;
    std::vector<app::AppAction>& actions;
};

// ---- Geometry and texts, pure ----

inline constexpr float kTabButtonHeight = 35.0f;
inline constexpr float kTabButtonMaxWidth = 300.0f;

// The room a pane badge takes in a tab button, the 7 px after it included; 0 for a tab in no pane.
float tab_badge_advance(std::optional<float> pane_number_width);

// A button's fixed part and what is left of its 300 px for the title, from the measured widths.
struct TabButtonMetrics {
    float fixed = 0;        // name + badge advance + 88 px
    float title_limit = 0;  // the widest the title may be shown; a wider one is elided
    bool operator==(const TabButtonMetrics&) const = default;
};
TabButtonMetrics tab_button_metrics(float name_width, float badge_advance);
// The button's width with a title shown `shown_title_width` px wide.
float tab_button_width(const TabButtonMetrics& m, float shown_title_width);

// Where the parts of a button go, from its left edge.
struct TabButtonParts {
    float square = 0;  // the colour square's left
    float icon = 0;    // the kind icon's centre
    float title = 0;   // the title's left
    float name = 0;    // the connection name's left
    float badge = 0;   // the pane badge's left
    float close = 0;   // the close button's left
    bool operator==(const TabButtonParts&) const = default;
};
TabButtonParts tab_button_parts(float shown_title_width, float name_width, float badge_advance);

// The button's hover tip: title and connection name, the transport of a valid connection, the pane.
std::string tab_tip_text(std::string_view title, std::string_view connection_name,
                         const std::optional<std::string>& transport, std::optional<std::size_t> pane);

// One row of a tab's context menu: an action row, or a separator line.
struct TabMenuItem {
    bool separator = false;
    std::string label;
    std::optional<std::string> icon;
    std::optional<std::string> shortcut;
    bool enabled = true;
    std::optional<app::AppAction> action;
    bool operator==(const TabMenuItem&) const = default;
};
// The context menu of tab `tab` among `tab_count` open tabs. In a split layout, `panes` are the slots
// and `shown_in` the one that shows this tab (skipped).
std::vector<TabMenuItem> tab_menu_items(std::size_t tab, std::size_t tab_count, bool split,
                                        const std::vector<std::optional<app::Tab>>& panes,
                                        std::optional<std::size_t> shown_in);

// ---- Measured with the fonts ----

// The widths of all open tab buttons in tab order, as the strip lays them out.
std::vector<float> tab_button_widths(const app::WorkbenchState& app, bool split);
// Their sum: the strip's content width.
float tab_strip_width(const app::WorkbenchState& app, bool split);

// ---- The widgets ----

// The content of the tab strip's scroll area: the buttons left to right, touching, vertically centred.
// `ui` is `area`'s content scope; `area` brings the current tab into view when it changed.
void show_tab_strip_row(Ui& ui, ScrollArea& area, TabStripInput& in);

}  // namespace korvel::ui
