#pragma once
// The narrow strip at the window's left edge: four buttons that choose the side panel's content (and
// hide the panel when the shown one is pressed again), and the import / export button at its bottom.
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

inline constexpr float activity_item_side = 30;
inline constexpr float activity_item_top = 6;          // the first item's top below the strip's top
inline constexpr float activity_item_pitch = 34;       // from one item's top to the next
inline constexpr float activity_transfer_bottom = 36;  // the import / export item's top above the bottom
inline constexpr float activity_item_radius = 6;

// One button of the strip: its glyph, its tip text and key hint, and the panel it shows (none: the
// import / export button).
struct ActivityItem {
    std::string_view glyph;
    std::string_view tip;
    std::optional<std::string_view> key_hint;
    std::optional<app::ExplorerPanel> panel;
};
// Top to bottom; the last one sits at the bottom of the strip.
const std::array<ActivityItem, 5>& activity_items();

// The square of panel item `index` (0 … 3) in `strip`, centred across it.
Rect activity_item_rect(const Rect& strip, int index);
// The import / export item's square.
Rect activity_transfer_rect(const Rect& strip);
// The active item's marker bar: 2 × 16 px, 5 px to 3 px left of the square, 7 px in from top and bottom.
Rect activity_marker_rect(const Rect& item);
// Whether a panel item shows as active: the side panel is shown and shows its panel.
bool activity_item_active(bool side_panel_open, app::ExplorerPanel shown, app::ExplorerPanel item);
// The action a press on `item` queues.
app::AppAction activity_item_action(const ActivityItem& item);

// Draws the strip over the ui's whole rect; a click or a keyboard activation of an item appends its
// action to `actions` (at most one per item and frame).
void show_activity_bar(Ui& ui, bool side_panel_open, app::ExplorerPanel shown,
                       std::vector<app::AppAction>& actions);

}  // namespace korvel::ui
