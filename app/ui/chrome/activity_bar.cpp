/*
 * Lays out and draws the strip's items and turns presses on them into queued actions. One table
 * supplies each item's glyph, tip and panel, and the rect functions derive the squares from the
 * strip alone, so drawing and hit testing share the same geometry. On each call the strip's
 * background is painted first, then every item is interacted with and drawn. Nothing here changes
 * the side panel: a press only appends to the caller's list.
 */
#include "ui/chrome/activity_bar.hpp"

#include <string>

#include "ui/kit/button.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/hover_tip.hpp"
#include "ui/kit/lucide_icons.hpp"

namespace korvel::ui {
namespace {

constexpr float kMarkerWidth = 2;
constexpr float kMarkerHeight = 16;
constexpr float kMarkerLeft = 5;   // the marker's left edge, left of the square
// Inset, marker height and inset add up to the item's side: 7 + 16 + 7 = 30. Change one and the
// marker is no longer centred.
constexpr float kMarkerInset = 7;  // from the square's top and bottom
constexpr float kMarkerRadius = 2;

Rect centred_square(const Rect& strip, float top) {
    const float cx = strip.x + strip.width / 2;
    return Rect{cx - activity_item_side / 2, top, activity_item_side, activity_item_side};
}

// One item: its hover background, the marker when active, the glyph and its tip; true when pressed.
bool show_item(Ui& ui, const Rect& square, WidgetId id, const ActivityItem& item, bool active) {
    const Response r = show_hover_tip(ui.interact(square, id, Sense::Click, true, item.tip), item.tip,
                                      tip_beside, item.key_hint);
    // Only the painting depends on visibility; the interaction above has already run, so its click
    // is still returned.
    if (ui.is_visible(square)) {
        const ThemeColors& theme = ui.theme();
        Painter& p = ui.painter();
        const bool lit = active || r.hovered;
        if (lit) p.fill(square, theme.fill_hover, activity_item_radius);
        if (active) p.fill(activity_marker_rect(square), theme.primary, kMarkerRadius);
        p.icon(Point{square.x, square.y}, activity_item_side, font(text_style::icon_large),
               text_style::icon_large.size, lit ? theme.text : theme.text_muted, item.glyph);
        if (r.has_focus && ui.kit().focus_visible()) paint_focus_ring(p, theme, square, activity_item_radius);
    }
    return r.clicked;
}

}  // namespace

const std::array<ActivityItem, 5>& activity_items() {
    static const std::array<ActivityItem, 5> items{{
        {icon::network, "Explorer", "Ctrl B", app::ExplorerPanel::Explorer},
        {icon::file_braces, "Register maps", std::nullopt, app::ExplorerPanel::RegisterMaps},
        {icon::circle_dot, "Recordings", std::nullopt, app::ExplorerPanel::Recordings},
        {icon::bell, "Problems", std::nullopt, app::ExplorerPanel::Problems},
        {icon::arrow_left_right, "Import / export connections", std::nullopt, std::nullopt},
    }};
    return items;
}

Rect activity_item_rect(const Rect& strip, int index) {
    // With the strip's top at 0, item 3 starts at 6 + 34 * 3 = 108 and ends at 138; neighbouring
    // squares are 4 px apart.
    return centred_square(strip, strip.y + activity_item_top + activity_item_pitch * float(index));
}

Rect activity_transfer_rect(const Rect& strip) {
    // The square is 30 px high, so 6 px stay free beneath it, matching the gap above the first
    // item.
    return centred_square(strip, strip.y + strip.height - activity_transfer_bottom);
}

Rect activity_marker_rect(const Rect& item) {
    return Rect{item.x - kMarkerLeft, item.y + kMarkerInset, kMarkerWidth, kMarkerHeight};
}

bool activity_item_active(bool side_panel_open, app::ExplorerPanel shown, app::ExplorerPanel item) {
    // `shown` holds a panel even while the side panel is closed, hence the separate flag.
    return side_panel_open && shown == item;
}

app::AppAction activity_item_action(const ActivityItem& item) {
    if (item.panel) return app::action::ToggleSidePanel{*item.panel};
    return app::action::OpenTransferDialog{app::TransferMode::ImportAndExport};
}

void show_activity_bar(Ui& outer, bool side_panel_open, app::ExplorerPanel shown,
                       std::vector<app::AppAction>& actions) {
    const Rect strip = outer.max_rect();
    const ThemeColors& theme = outer.theme();
    Ui ui = outer.child(strip, Flow::TopDown, 0x5374726970u, true);
    Painter& p = ui.painter();
    p.fill(strip, theme.fill_panel);
    // The one-pixel right edge goes on after the background, which would otherwise cover it.
    p.fill(Rect{strip.x + strip.width - 1, strip.y, 1, strip.height}, theme.fill_chrome);

    const auto& items = activity_items();
    // Stops before the last entry, which has no panel: `*item.panel` below needs a value.
    for (int i = 0; i + 1 < int(items.size()); ++i) {
        const ActivityItem& item = items[std::size_t(i)];
        const bool active = activity_item_active(side_panel_open, shown, *item.panel);
        const WidgetId id = ui.id("stripe" + std::to_string(i));
        if (show_item(ui, activity_item_rect(strip, i), id, item, active))
            actions.push_back(activity_item_action(item));
    }
    const ActivityItem& transfer = items.back();
    // Passed as never active, so it gets no marker and lights up only under the pointer.
    if (show_item(ui, activity_transfer_rect(strip), ui.id("transfer"), transfer, false))
        actions.push_back(activity_item_action(transfer));
}

}  // namespace korvel::ui
