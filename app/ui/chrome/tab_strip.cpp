/*
 * Lays out, paints and handles the row of tab buttons. Each call measures the tabs afresh into
 * button records, which carry text layouts and widths from the measuring step to the drawing step,
 * so nothing measured is kept between frames. Clicks, drops and menu picks do not change the
 * application state here; they are appended to the caller's action list with tab indexes as they
 * stand in this frame. The width arithmetic is split into small pure functions, and measuring and
 * painting must agree on it. Only a menu's anchor point is put in the toolkit's memory.
 */
#include "ui/chrome/tab_strip.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/workbench/workspace.hpp"
#include "ui/chrome/connection_marks.hpp"
#include "ui/chrome/empty_pane.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/hover_tip.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/menu.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/popup.hpp"
#include "ui/kit/text_layout.hpp"

namespace korvel::ui {
namespace {

// From the left edge: the colour square, the kind icon's centre, the title.
constexpr float kTabSquareLeft = 12;
// A centre, not a left edge: at 14 px the icon spans 27 to 41, which leaves 7 px before the title
// at 48.
constexpr float kTabIconCentre = 34;
constexpr float kTabIconSize = 14;
constexpr float kTitleLeft = 48;
// After the title, after the name, the close button, and the room at the right end.
constexpr float kGap = 7;
constexpr float kClose = 20;
constexpr float kRightEnd = 6;
// The part of the width that does not depend on text. tab_button_parts adds up the same pieces one
// by one, so a piece added here must be added there too, or the close button drifts from the right
// end.
constexpr float kFixed = kTitleLeft + kGap + kGap + kClose + kRightEnd;  // 88

constexpr float kCloseGlyph = 12;
constexpr float kCloseRadius = 4;
constexpr float kUnderline = 2;
constexpr float kUnderlineInset = 6;
constexpr float kUnderlineRadius = 2;
constexpr float kInsertBar = 2;

constexpr std::string_view kCloseTip = "Close (middle-click)";

// Everything one button shows, measured.
struct TabButton {
    // Position in the application's tab list this frame; it also goes into the widget ids and the
    // queued actions.
    std::size_t index = 0;
    std::string title;
    app::TabConnectionLabel label;
    // Empty when the tab has no connection or its row index is past the end of the rows; the tip
    // then leaves the transport out.
    std::optional<std::string> transport;
    // Set only in a split editor, and only when some pane shows this tab; it decides whether a
    // badge is drawn. Counted from 0.
    std::optional<std::size_t> pane;
    Galley shown_title;  // elided to the room left
    Galley name;
    // Width of the badge plus the gap after it, or 0 without a badge.
    float badge_advance = 0;
    float width = 0;
};

// Measures one tab; the index must be within the tab list. The connection name and the badge keep
// their full width, and the title alone gives way: it gets what these leave of the maximum button
// width.
TabButton measure(const app::WorkbenchState& app, std::size_t i, bool split, const ThemeColors& t) {
    TabButton b;
    b.index = i;
    const app::Tab& tab = app.tabs[i];
    b.title = app::tab_title(app.rows, tab);
    b.label = app::tab_connection_label(app.rows, tab);
    if (tab.connection && *tab.connection < app.rows.size())
        b.transport = app::transport_summary(app.rows[*tab.connection]);
    if (split) b.pane = app::find_pane_with_tab(app.editor, tab);
    b.name = one_line(b.label.name, text_style::note, t.text_faint);
    std::optional<float> number;
    if (b.pane) number = pane_number_text(*b.pane, t.text_muted).width;
    b.badge_advance = tab_badge_advance(number);
    const TabButtonMetrics m = tab_button_metrics(b.name.width, b.badge_advance);
    // Laid out at its natural width first, because a short title should make a narrow button. It
    // is laid out a second time, with the limit, only when it is too wide.
    b.shown_title = one_line(b.title, text_style::body, t.text);
    if (b.shown_title.width > m.title_limit)
        b.shown_title = one_line(b.title, text_style::body, t.text, m.title_limit);
    b.width = tab_button_width(m, b.shown_title.width);
    return b;
}

// Overwrites the colour of every section and leaves the layout alone, so a measured text can
// change colour without being measured again.
void recolour(Galley& g, Color32 c) {
    for (TextSection& s : g.job.sections) s.color = c;
}

// Builds an id from a widget's role and its tab index. The role sits above bit 40, so the roles of
// one tab, and the same role on different tabs, cannot collide while the index stays below 2^40.
std::uint64_t keyed(std::uint64_t what, std::size_t i) {
    return (what << 40) ^ std::uint64_t(i);
}
constexpr std::uint64_t kButtonKey = 0x7461;  // "ta"
constexpr std::uint64_t kCloseKey = 0x7478;   // "tx"
constexpr std::uint64_t kMenuKey = 0x746d;    // "tm"

// Where a tab's context menu opened.
struct MenuAnchor {
    // Pointer position at the secondary click. It is stored so that the menu stays put while the
    // pointer moves on to its items.
    Point at;
};

// Shows the open menu of one tab and queues the action of a clicked item. Without a stored anchor
// there is no place to put it, so nothing is shown.
void show_tab_menu(Ui& ui, WidgetId menu, const std::vector<TabMenuItem>& items,
                   std::vector<app::AppAction>& actions) {
    const MenuAnchor* anchor = ui.kit().memory().find<MenuAnchor>(menu);
    if (anchor == nullptr) return;
    // An empty rectangle makes the popup hang from the click point itself instead of from the
    // button's edge.
    const Rect at{anchor->at.x, anchor->at.y, 0, 0};
    show_popup(ui, menu, anchored_popup(at, Side::Below, Side::Above, 0), [&](Ui& body) {
        for (const TabMenuItem& item : items) {
            if (item.separator) {
                menu_separator(body);
                continue;
            }
            const Response r =
                menu_item(body, MenuItemSpec{item.icon, item.label, item.shortcut, false, item.enabled, {}});
            // The items are const here, so the action is cloned into the queue and not moved out
            // of the list.
            if (r.clicked && item.enabled && item.action)
                actions.push_back(app::clone_app_action(*item.action));
        }
    });
}

// Allocates one button, turns its input into actions, then paints it. Input comes first because
// the hover and drop results choose the colours and marks.
void show_tab_button(Ui& ui, const TabButton& b, TabStripInput& in) {
    Kit& kit = ui.kit();
    const ThemeColors& t = ui.theme();
    const app::WorkbenchState& app = in.app;
    const std::size_t i = b.index;
    const app::Tab& tab = app.tabs[i];
    const bool current = in.current && *in.current == tab;

    const Response r =
        ui.allocate(Size{b.width, kTabButtonHeight}, ui.id(keyed(kButtonKey, i)), Sense::Drag, true, b.title);
    // In a sizing pass only the allocated space matters; returning here keeps that pass from
    // queuing actions or painting.
    if (ui.sizing()) return;
    const Rect rect = r.rect;
    const TabButtonParts parts = tab_button_parts(b.shown_title.width, b.name.width, b.badge_advance);
    const float cy = rect.y + rect.height / 2;
    const Rect close_rect{rect.x + parts.close, std::round(cy - kClose / 2), kClose, kClose};
    // Drawn after the button, so a press on it is its own.
    const Response close =
        ui.interact(close_rect, ui.id(keyed(kCloseKey, i)), Sense::Click, true, "tab-x " + std::to_string(i));

    if (r.drag_started) kit.set_drag_payload(TabDragPayload{b.title, i});

    // The close button lies on top of the tab, so its hover counts as the tab's; otherwise the
    // highlight would drop out there. A payload already in flight at the start suppresses hover
    // looks and tips.
    const bool hovered = !in.payload_at_start && (r.hovered || close.hovered);
    const std::optional<Point> pointer = kit.pointer();
    // Cut to the clip, so the part of a button scrolled out of view does not accept a drop.
    const Rect hit = intersect(rect, ui.clip());
    const TabDragPayload* dragged = kit.drag_payload<TabDragPayload>();
    const bool drop_here = dragged != nullptr && dragged->index != i && pointer && contains(hit, *pointer);
    // Taking the payload consumes it, so one release queues one move. A tab released on itself
    // never gets here, as its index equals the payload's.
    if (drop_here && kit.primary_released()) {
        if (const auto taken = kit.take_drag_payload<TabDragPayload>())
            in.actions.push_back(app::action::MoveTab{taken->index, i});
    }

    // One action per button and frame: the close button, a middle click, a primary click.
    if (close.clicked)
        in.actions.push_back(app::action::CloseTab{i});
    else if (r.middle_clicked)
        in.actions.push_back(app::action::CloseTab{i});
    else if (r.clicked)
        in.actions.push_back(app::action::ActivateTab{i});

    const WidgetId menu = ui.id(keyed(kMenuKey, i));
    if (r.secondary_clicked && pointer) {
        kit.memory().get<MenuAnchor>(menu) = MenuAnchor{*pointer};
        open_popup(kit, menu);
    }

    if (r.visible) {
        Painter& p = ui.painter();
        // Keeps long text and the overhanging underline inside the button. The underline is 4 px
        // high but starts 2 px above the bottom edge, so its lower half is cut off.
        ClipGuard clip(p, rect);
        if (hovered && !current) p.fill(rect, t.fill_sunken);
        if (drop_here) p.fill(Rect{rect.x, rect.y, kInsertBar, rect.height}, t.primary);
        if (current) {
            // Only the top corners are round: the bottom ones fall below the clip.
            p.fill(Rect{rect.x + kUnderlineInset, rect.y + rect.height - kUnderline,
                        std::max(0.0f, rect.width - 2 * kUnderlineInset), kUnderline + kUnderlineRadius},
                   b.label.colour, kUnderlineRadius);
        }
        paint_connection_square(p, rect.x + parts.square, cy, b.label.colour);
        paint_glyph(p, Point{rect.x + parts.icon, cy}, kTabIconSize, t.text_muted,
                    glyph_text(app::tab_kind_icon(tab.kind)));
        // The measured button is const, so a copy takes the colour for this frame's state.
        Galley title = b.shown_title;
        recolour(title, current || hovered ? t.text : t.text_muted);
        paint_galley_centred(p, title, rect.x + parts.title, cy);
        paint_galley_centred(p, b.name, rect.x + parts.name, cy);
        if (b.pane)
            paint_pane_badge(p, *b.pane, *b.pane == app.editor.focused_pane, t, rect.x + parts.badge, cy);
        // The glyph shows only on the current or hovered tab, but its room is part of every
        // button's width, so tabs do not shift when it appears.
        if (hovered || current) {
            if (close.hovered) p.fill(close_rect, t.fill_hover, kCloseRadius);
            p.icon(
                Point{close_rect.x + (kClose - kCloseGlyph) / 2, close_rect.y + (kClose - kCloseGlyph) / 2},
                kCloseGlyph, font(text_style::icon_small), kCloseGlyph, close.hovered ? t.text : t.text_faint,
                icon::x);
        }
    }

    if (close.hovered) {
        show_hover_tip(close, kCloseTip);
    } else if (hovered) {
        show_hover_tip(r, tab_tip_text(b.title, b.label.name, b.transport, b.pane));
    }

    // Kept outside the visibility check above, so an open menu goes on showing when its button is
    // scrolled away.
    if (popup_open(kit, menu))
        show_tab_menu(ui, menu, tab_menu_items(i, app.tabs.size(), in.split, app.editor.panes, b.pane),
                      in.actions);
}

std::vector<TabButton> measure_all(const app::WorkbenchState& app, bool split) {
    std::vector<TabButton> out;
    out.reserve(app.tabs.size());
    for (std::size_t i = 0; i < app.tabs.size(); ++i) out.push_back(measure(app, i, split, current_theme()));
    return out;
}

}  // namespace

float tab_badge_advance(std::optional<float> pane_number_width) {
    if (!pane_number_width) return 0;
    return pane_badge_width(*pane_number_width) + kGap;
}

// With a 60 px name and no badge, fixed is 60 + 0 + 88 = 148, and the title may use the rest of
// the maximum. The limit stops at 0 when a long name leaves nothing.
TabButtonMetrics tab_button_metrics(float name_width, float badge_advance) {
    const float fixed = name_width + badge_advance + kFixed;
    return TabButtonMetrics{fixed, std::max(0.0f, kTabButtonMaxWidth - fixed)};
}

// The clamp matters when the fixed part alone exceeds the maximum, which a title limit of 0 cannot
// prevent.
float tab_button_width(const TabButtonMetrics& m, float shown_title_width) {
    return std::min(m.fixed + shown_title_width, kTabButtonMaxWidth);
}

// Offsets from the button's left edge. For a 100 px title, a 60 px name and no badge: name at 155,
// badge and close both at 222, and 222 + 20 + 6 gives 248, the width that tab_button_width returns
// below the maximum.
TabButtonParts tab_button_parts(float shown_title_width, float name_width, float badge_advance) {
    TabButtonParts p;
    p.square = kTabSquareLeft;
    p.icon = kTabIconCentre;
    p.title = kTitleLeft;
    p.name = p.title + shown_title_width + kGap;
    p.badge = p.name + name_width + kGap;
    p.close = p.badge + badge_advance;
    return p;
}

// The first line is the full title, even where the button shows it elided. Panes count from 0 in
// the state and from 1 in the text.
std::string tab_tip_text(std::string_view title, std::string_view connection_name,
                         const std::optional<std::string>& transport, std::optional<std::size_t> pane) {
    std::string s;
    s.append(title).append("\n").append(connection_name);
    if (transport) s.append(" \xC2\xB7 ").append(*transport);
    if (pane) s.append("\nIn pane ").append(std::to_string(*pane + 1));
    return s;
}

std::vector<TabMenuItem> tab_menu_items(std::size_t tab, std::size_t tab_count, bool split,
                                        const std::vector<std::optional<app::Tab>>& panes,
                                        std::optional<std::size_t> shown_in) {
    using namespace app::action;
    std::vector<TabMenuItem> items;
    items.push_back(TabMenuItem{false, "Close", std::string(icon::x), "Ctrl W", true, CloseTab{tab}});
    // With a single tab the item stays in the menu but is disabled, so the items keep their
    // places.
    items.push_back(TabMenuItem{false, "Close others", {}, {}, tab_count > 1, CloseOtherTabs{tab}});
    items.push_back(TabMenuItem{false, "Close all", {}, {}, true, CloseAllTabs{}});
    items.push_back(TabMenuItem{true, {}, {}, {}, true, {}});
    items.push_back(TabMenuItem{false, "Open to the side", std::string(icon::panel_right), "Ctrl \\", true,
                                OpenTabToSide{tab}});
    if (split) {
        for (std::size_t pane = 0; pane < panes.size(); ++pane) {
            // Skips the pane that already shows the tab. An empty optional equals no index, so a
            // tab shown nowhere gets an item for each pane.
            if (shown_in == pane) continue;
            std::string label = "Open in pane " + std::to_string(pane + 1);
            if (!panes[pane]) label += " (empty)";
            items.push_back(TabMenuItem{false, std::move(label), {}, {}, true, PutTabInPane{tab, pane}});
        }
    }
    return items;
}

std::vector<float> tab_button_widths(const app::WorkbenchState& app, bool split) {
    std::vector<float> out;
    for (const TabButton& b : measure_all(app, split)) out.push_back(b.width);
    return out;
}

// Sums the same measurements the row is drawn from, so for the same state it matches the row's
// total width.
float tab_strip_width(const app::WorkbenchState& app, bool split) {
    float w = 0;
    for (float b : tab_button_widths(app, split)) w += b;
    return w;
}

void show_tab_strip_row(Ui& ui, ScrollArea& area, TabStripInput& in) {
    const std::vector<TabButton> buttons = measure_all(in.app, in.split);
    float total = 0;
    for (const TabButton& b : buttons) total += b.width;

    // Before any item is placed: scrolling moves the content scope.
    if (in.current_changed && in.current) {
        // Finds the current tab's left edge by adding the widths before it: with widths 100, 120
        // and 90, the third starts at 220. If no tab matches, the scroll position is left alone.
        float x = 0;
        for (const TabButton& b : buttons) {
            if (in.app.tabs[b.index] == *in.current) {
                area.scroll_to_rect(Rect{x, 0, b.width, kTabButtonHeight});
                break;
            }
            x += b.width;
        }
    }

    // Buttons must touch: any spacing would make the row longer than the summed total and put the
    // scroll target above off.
    ui.set_spacing(0, 0);
    const Rect row_rect = ui.allocate_rect(Size{total, kTabButtonHeight});
    Ui row = ui.child(row_rect, Flow::LeftToRight, 0x7462u);
    row.set_spacing(0, 0);
    row.set_cross(Cross::Center);
    for (const TabButton& b : buttons) show_tab_button(row, b, in);
}

}  // namespace korvel::ui
