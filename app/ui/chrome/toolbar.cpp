/*
 * Draws the bar at the top of the window: a search box near the middle, the logo, connection
 * switcher and breadcrumb on its left, and a row of buttons on its right. show_toolbar paints the
 * background, places the search box, and gives each side group the room the box leaves. The
 * drawing functions read ctx.app without changing it; a click appends an action to ctx.actions,
 * except that the switcher button toggles a popup held by the kit. Sizes, labels and case choices
 * come from the pure functions further down, whose pixel constants must match the offsets used
 * when painting.
 */
#include "ui/chrome/toolbar.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "ui/chrome/logo.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/hover_tip.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/inspector.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/menu.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/popup.hpp"
#include "ui/kit/section_band.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::ui {
namespace {

constexpr float kBoxMaxWidth = 320;
constexpr float kBoxWidthShare = 0.28f;
constexpr float kControlHeight = 28;
constexpr float kBoxRadius = 6;
constexpr float kGroupGap = 12;
constexpr float kLeftInset = 10;
constexpr float kToolItemGap = 4;
constexpr float kLogoSize = 18;
constexpr float kLogoSpace = 6;
constexpr float kTintWidth = 360;
constexpr float kTintShare = 0.26f;
constexpr float kToolIconSize = 14;
constexpr float kIndicatorSize = 12;
constexpr float kCrumbGap = 2;
constexpr float kMenuPopupGap = 4;
constexpr float kMenuRowRadius = 5;
constexpr float kLiveDotRadius = 3;
constexpr float kRecordIdleTint = 0.13f;
constexpr float kRecordHoverTint = 0.20f;

constexpr std::string_view kToolbarSearchHint = "Ctrl K";
constexpr std::string_view kPlaceholder = "Search devices, registers, actions";
constexpr std::string_view kNewConnectionLabel = "New connection\xE2\x80\xA6";

float centre_y(const Rect& r) {
    return r.y + 0.5f * r.height;
}

void paint_background(Ui& ui, const ToolbarContext& ctx, const Rect& bar) {
    const ThemeColors& t = ui.theme();
    Painter& p = ui.painter();
    p.fill(bar, t.fill_panel);
    // Without a valid connection on the active tab the bar stays plain. The tint fades out over
    // 360 px, or over the whole bar when that is narrower.
    if (const auto row = toolbar_active_connection(ctx.app)) {
        const float xe = std::min(bar.x + kTintWidth, bar.x + bar.width);
        p.gradient(Rect{bar.x, bar.y, xe - bar.x, bar.height},
                   lerp_color(ctx.app.rows[*row].colour, t.fill_panel, kTintShare), t.fill_panel, false);
    }
    // Painted last, so that neither the fill nor the gradient covers the rule.
    paint_bottom_rule(p, bar, band_rule_color(t, BandRule::Chrome));
}

// Behaves as a button although it looks like a text field: a click pushes OpenPalette, and nothing
// is typed here.
void show_search_box(Ui& ui, ToolbarContext& ctx, const Rect& box) {
    const ThemeColors& t = ui.theme();
    const Response r = ui.interact(box, ui.id("toolbar-search"), Sense::Click, true, kPlaceholder);
    if (r.clicked) ctx.actions.push_back(app::action::OpenPalette{});
    if (r.hovered) set_cursor(Cursor::Text);
    if (!r.visible) return;

    Painter& p = ui.painter();
    const float cy = centre_y(box);
    p.fill(box, t.fill_base, kBoxRadius);
    p.stroke(box, r.hovered ? t.outline : t.fill_popup, kBoxRadius, 1);
    paint_glyph(p, Point{box.x + 18, cy}, kToolIconSize, t.text_faint, icon::search);

    // The bar is drawn every frame and its texts seldom change: their layouts are kept.
    TextLayoutCache& layouts = ui.kit().layouts();
    // Measured before anything else is placed: the hint's width fixes the badge, and the badge's
    // left edge limits the placeholder.
    const std::shared_ptr<const Galley> hint =
        one_line(layouts, kToolbarSearchHint, text_style::badge, t.text_muted);
    const Rect badge = toolbar_search_badge(box, hint->width);
    paint_key_badge(p, badge, *hint, t.fill_base, t.fill_popup, t.text_muted);
    const std::shared_ptr<const Galley> placeholder = one_line(
        layouts, kPlaceholder, text_style::body, t.text_faint, toolbar_placeholder_width(box, badge));
    paint_galley_centred(p, *placeholder, toolbar_placeholder_x(box), cy);
}

// One connection of the switcher popup.
void show_switcher_row(Ui& m, ToolbarContext& ctx, std::size_t index) {
    const ThemeColors& t = m.theme();
    const app::ConnRow& row = ctx.app.rows[index];
    const Galley name = one_line(row.name, text_style::body, t.text);
    const Galley site = one_line(switcher_site_name(ctx.app, index), text_style::small, t.text_faint);
    const float width = switcher_row_width(m.available_width(), name.width, site.width);
    // The id is the row's position plus one, so it belongs to the place in the list and not to the
    // connection shown there.
    const Response r =
        m.allocate(Size{width, kMenuRowHeight}, m.id(std::uint64_t(index) + 1), Sense::Click, true, row.name);
    // A sizing pass needs just the allocation above. Registering, clicking and painting wait for
    // the real pass.
    if (m.sizing()) return;
    // Done before the visibility check, so a row that is not visible is still registered with the
    // popup.
    add_popup_row(m.kit(), r.id, r.rect);
    if (r.clicked) {
        ctx.actions.push_back(app::action::OpenConnection{index});
        // Closing is a request left on the popup's frame, and there may be no current popup to
        // leave it on.
        if (PopupFrame* popup = current_popup(m.kit())) popup->close = true;
    }
    if (!r.visible) return;

    Painter& p = m.painter();
    const bool active = menu_row_active(m, r);
    // A row can be active without the pointer being over it, so the hand cursor asks for both.
    if (active && r.hovered) m.kit().set_hand_cursor();
    if (active) p.fill(r.rect, t.primary, kMenuRowRadius);
    const float x0 = r.rect.x;
    const float x1 = r.rect.x + r.rect.width;
    const float cy = centre_y(r.rect);
    paint_chip_rect(p, Rect{x0 + 8, cy - 7, 14, 14}, row.colour, row.initials, true);
    // Recoloured as copies, because the text was laid out before the row was known to be active.
    // Colour does not alter the widths, so name.width still places the site name.
    Galley n = name;
    Galley s = site;
    if (active) {
        for (TextSection& sec : n.job.sections) sec.color = t.text_on_primary;
        for (TextSection& sec : s.job.sections) sec.color = t.text_on_primary;
    }
    paint_galley_centred(p, n, x0 + 30, cy);
    paint_galley_centred(p, s, x0 + 30 + name.width + 6, cy);
    if (row.live) p.fill_circle(Point{x1 - 11, cy}, kLiveDotRadius, t.success);
}

void show_switcher(Ui& left, ToolbarContext& ctx, WidgetId popup) {
    const ThemeColors& t = left.theme();
    const ToolbarSwitcher sw = toolbar_switcher(ctx.app);
    Kit& kit = left.kit();
    const std::shared_ptr<const Galley> kept_label =
        one_line(kit.layouts(), sw.label, text_style::body_medium, sw.muted ? t.text_muted : t.text);
    // The shared pointer above keeps the layout alive while this reference is in use.
    const Galley& label = *kept_label;
    const WidgetId id = left.id("toolbar-switcher");
    const Response r = left.allocate(Size{toolbar_switcher_width(label.width, sw.lead), kControlHeight}, id,
                                     Sense::Click, true, sw.label);
    if (r.clicked) toggle_popup(kit, popup, r.id);
    if (r.visible) {
        Painter& p = left.painter();
        // The highlight stays while the popup is open, even after the pointer has left the button.
        if (popup_open(kit, popup) || r.hovered) p.fill(r.rect, t.fill_hover, kBoxRadius);
        const float x = r.rect.x + 8;
        const float cy = centre_y(r.rect);
        if (sw.kind == SwitcherCase::Connection) {
            // Reading sw.row is valid here because toolbar_switcher fills it in the Connection
            // case.
            const app::ConnRow& row = ctx.app.rows[*sw.row];
            paint_chip_rect(p, Rect{x, cy - 9, 18, 18}, row.colour, row.initials, false, &kit.layouts());
        } else if (sw.kind == SwitcherCase::Workspace) {
            paint_glyph(p, Point{x + 7, cy}, kToolIconSize, t.text_muted, icon::layout_grid);
        }
        // The lead is the room for what stands before the label: 24 for the 18 px chip and a 6 px
        // gap, 20 for the 14 px icon and the same gap, 0 for text alone.
        paint_galley_centred(p, label, x + sw.lead, cy);
        paint_glyph(p, Point{x + sw.lead + label.width + 12, cy}, kIndicatorSize, t.text_faint,
                    icon::chevron_down);
        if (r.has_focus && kit.focus_visible()) paint_focus_ring(p, t, r.rect);
    }

    // Outside the visibility check and called every frame, so the popup does not depend on the
    // button being painted.
    show_popup(left, popup, anchored_popup(r.rect, Side::Below, Side::Above, kMenuPopupGap), [&](Ui& m) {
        menu_heading(m, "Switch connection");
        for (std::size_t i = 0; i < ctx.app.rows.size(); ++i) show_switcher_row(m, ctx, i);
        menu_separator(m);
        const MenuItemSpec item{
            .icon = std::string(icon::plus), .label = std::string(kNewConnectionLabel), .shortcut = "Ctrl N"};
        if (menu_item(m, item).clicked) ctx.actions.push_back(app::action::NewConnection{});
    });
}

void show_breadcrumb(Ui& left, ToolbarContext& ctx) {
    const std::vector<ToolbarCrumb> crumbs = toolbar_crumbs(ctx.app);
    if (crumbs.empty()) return;
    const ThemeColors& t = left.theme();
    TextLayoutCache& layouts = left.kit().layouts();
    std::vector<std::shared_ptr<const Galley>> texts;
    std::vector<float> widths;
    for (const ToolbarCrumb& c : crumbs) {
        texts.push_back(
            one_line(layouts, c.text, c.monospace ? text_style::monospace : text_style::body, t.text));
        widths.push_back(crumb_natural_width(texts.back()->width));
    }
    const std::shared_ptr<const Galley> kept_slash = one_line(layouts, "/", text_style::body, t.text_faint);
    const Galley& slash = *kept_slash;
    // Read after the switcher has been allocated, so this is what remains of the left group.
    const Rect room = left.available();
    const float factor = breadcrumb_shrink_factor(widths, slash.width, room.width);

    // breadcrumb_shrink_factor counts this same gap between all separators and cells; a different
    // spacing here would make the shrunken row miss the available width.
    left.set_spacing(kCrumbGap, 0);
    Painter& p = left.painter();
    for (std::size_t i = 0; i < crumbs.size(); ++i) {
        const Rect sep = left.allocate_rect(Size{slash.width, kControlHeight});
        if (left.is_visible(sep)) paint_galley_centred(p, slash, sep.x, centre_y(sep));
        const Rect cell = left.allocate_rect(Size{widths[i] * factor, kControlHeight});
        // Skips the painting but not the allocation, so later crumbs keep their places.
        if (!left.is_visible(cell)) continue;
        const bool last = i + 1 == crumbs.size();
        const Color32 color = last ? t.text : t.text_muted;
        const float cy = centre_y(cell);
        ClipGuard clip(p, cell);
        paint_glyph(p, Point{cell.x + 13, cy}, kToolIconSize, color, crumbs[i].glyph);
        // Works on a copy: the cached layout is shared and must keep its own colour and full text.
        TextJob job = texts[i]->job;
        for (TextSection& s : job.sections) s.color = color;
        // A cell at its natural width holds its text exactly; cutting there would elide on rounding.
        if (factor < 1) cut_to_one_line(job, crumb_text_width(cell.width));
        paint_galley_centred(p, *layouts.layout(job), cell.x + 26, cy);
    }
}

void show_record_button(Ui& right, ToolbarContext& ctx) {
    const ThemeColors& t = right.theme();
    Kit& kit = right.kit();
    const std::optional<double> start = ctx.app.recording_started;
    const bool recording = start.has_value();
    const std::string text = recording ? record_timer_text(kit.now(), *start) : std::string("Record");
    // The label is laid out before the button is allocated, since its width decides the button's.
    const std::shared_ptr<const Galley> kept_label =
        recording ? one_line(kit.layouts(), text, text_style::mono_note, t.danger)
                  : one_line(kit.layouts(), text, text_style::body, t.text_muted);
    const Galley& label = *kept_label;
    const std::string_view tip = recording ? "Stop recording" : "Record readings and frames of this session";
    const Response r = right.allocate(Size{record_button_width(label.width, recording), kControlHeight},
                                      right.id("toolbar-record"), Sense::Click, true, tip);
    if (r.clicked) ctx.actions.push_back(app::action::ToggleRecording{});
    // Asks for a frame at the clock's next whole second, so the timer advances even when no input
    // causes a repaint.
    if (recording) kit.repaint().request_at(kit.now() + record_repaint_delay(kit.now()));
    if (r.visible) {
        Painter& p = right.painter();
        const float x = r.rect.x + 8;
        const float cy = centre_y(r.rect);
        if (recording) {
            p.fill(r.rect, scale_color(t.danger, r.hovered ? kRecordHoverTint : kRecordIdleTint), kBoxRadius);
            p.fill_circle(Point{x + 3, cy}, kLiveDotRadius, t.danger);
            paint_glyph(p, Point{x + 19, cy}, kToolIconSize, t.danger, icon::square);
            paint_galley_centred(p, label, x + 32, cy);
        } else {
            if (r.hovered) p.fill(r.rect, t.fill_hover, kBoxRadius);
            const Color32 c = r.hovered ? t.text : t.text_muted;
            paint_glyph(p, Point{x + 7, cy}, kToolIconSize, c, icon::circle_dot);
            // Whether the button is hovered is known only after allocation, which needed the
            // label's width, so the text is recoloured here on a copy.
            TextJob job = label.job;
            for (TextSection& s : job.sections) s.color = c;
            paint_galley_centred(p, *kit.layouts().layout(job), x + 20, cy);
        }
        if (r.has_focus && kit.focus_visible()) paint_focus_ring(p, t, r.rect);
    }
    show_hover_tip(r, tip);
}

// The group flows from right to left, so the first button made is the rightmost: theme at the far
// right, then connect all, new connection, and the record button nearest the search box.
// Reordering the calls reorders the buttons.
void show_right_group(Ui& right, ToolbarContext& ctx) {
    const bool light = ctx.app.light;
    // Icon and tip name the theme a click leads to, not the current one.
    if (icon_button(right, light ? icon::moon : icon::sun,
                    light ? "Switch to dark theme" : "Switch to light theme", kControlHeight)
            .clicked)
        ctx.actions.push_back(app::action::ToggleTheme{});

    const std::size_t missing = toolbar_not_connected_count(ctx.app.rows);
    // Formatted every frame: into a buffer on the stack, without the C library's locale.
    char connect_tip[64];
    // format_to_n stops at the buffer's size and adds no terminating zero, so the view below takes
    // its length from the returned end. Even a 20-digit count needs only 48 of the 64 bytes.
    const auto tip_end =
        fmt::format_to_n(connect_tip, sizeof connect_tip, "Connect all ({} not connected)", missing).out;
    const std::string_view tip = missing > 0
                                     ? std::string_view(connect_tip, std::size_t(tip_end - connect_tip))
                                     : "Every connection is connected";
    if (icon_button(right, icon::plug_zap, tip, kControlHeight, missing > 0).clicked)
        ctx.actions.push_back(app::action::ConnectAll{});

    if (icon_button(right, icon::plus, "New connection (Ctrl N)", kControlHeight).clicked)
        ctx.actions.push_back(app::action::NewConnection{});

    show_record_button(right, ctx);
}

}  // namespace

// ---- Pure parts ----

Rect toolbar_search_box(const Rect& bar, float usable_width) {
    // 28% of the usable width, between 1 and 320 px: 1000 gives 280, while 1200 would give 336 and
    // is held at 320.
    const float w = std::max(1.0f, std::min(kBoxWidthShare * usable_width, kBoxMaxWidth));
    // The centre lies 2 px right of the bar's middle. A bar from 0 to 1000 has it at 502, so a 280
    // px box spans 362 to 642.
    const float cx = (bar.x + bar.x + bar.width + 4) / 2;
    const float cy = bar.y + bar.height / 2;
    return Rect{cx - w / 2, cy - kControlHeight / 2, w, kControlHeight};
}

// The badge adds 6 px on each side of its text and ends 7 px before the box's right edge. With the
// box at 362 to 642, a 30 px text gives a 42 px badge starting at 593. Its top is rounded to a
// whole pixel.
Rect toolbar_search_badge(const Rect& box, float text_width) {
    const float w = text_width + 12;
    const float top = std::round(centre_y(box) - 9);
    return Rect{box.x + box.width - 7 - w, top, w, 18};
}

float toolbar_placeholder_x(const Rect& box) {
    return box.x + 33;
}

// Ends 8 px before the badge. With the box at 362 and the badge at 593, the text starts at 395 and
// has 190 px. A box too narrow for both gives 0, not a negative width.
float toolbar_placeholder_width(const Rect& box, const Rect& badge) {
    return std::max(0.0f, badge.x - 8 - toolbar_placeholder_x(box));
}

// Runs from the left inset to 12 px before the search box: a bar at 0 with the box at 362 gives x
// 10 and width 340. The height leaves the last pixel row to the bottom rule, and both sizes stay
// at least 1 in a tiny window.
Rect toolbar_left_group(const Rect& bar, const Rect& search_box) {
    const float x = bar.x + kLeftInset;
    return Rect{x, bar.y, std::max(1.0f, search_box.x - kGroupGap - x), std::max(1.0f, bar.height - 1)};
}

Rect toolbar_right_group(const Rect& bar, const Rect& search_box) {
    const float x = search_box.x + search_box.width + kGroupGap;
    return Rect{x, bar.y, std::max(1.0f, bar.x + bar.width - x), std::max(1.0f, bar.height - 1)};
}

// Empty when there is no active tab, when the tab has no connection, or when its index is past the
// rows. A returned value therefore proves both indices valid, and callers use app.rows and
// app.tabs without checking again.
std::optional<std::size_t> toolbar_active_connection(const app::WorkbenchState& app) {
    if (app.active_tab >= app.tabs.size()) return std::nullopt;
    const std::optional<std::size_t>& c = app.tabs[app.active_tab].connection;
    if (!c || *c >= app.rows.size()) return std::nullopt;
    return c;
}

std::size_t toolbar_connected_count(const std::vector<app::ConnRow>& rows) {
    return std::size_t(std::count_if(rows.begin(), rows.end(), [](const app::ConnRow& r) { return r.live; }));
}

// Cannot wrap below zero, as the connected rows are counted from the same list.
std::size_t toolbar_not_connected_count(const std::vector<app::ConnRow>& rows) {
    return rows.size() - toolbar_connected_count(rows);
}

bool toolbar_shows_breadcrumb(float usable_width, bool has_active_connection) {
    return has_active_connection && usable_width >= kToolbarBreadcrumbMinWidth;
}

// The first matching case wins: the active tab's connection, then any active tab, then the number
// of live connections. A tab whose connection index is out of range therefore reads "Workspace".
// The last two cases are muted and have no lead.
ToolbarSwitcher toolbar_switcher(const app::WorkbenchState& app) {
    if (const auto row = toolbar_active_connection(app))
        return ToolbarSwitcher{SwitcherCase::Connection, app.rows[*row].name, 24, false, row};
    if (app.active_tab < app.tabs.size())
        return ToolbarSwitcher{SwitcherCase::Workspace, "Workspace", 20, false, {}};
    const std::size_t n = toolbar_connected_count(app.rows);
    if (n > 0)
        return ToolbarSwitcher{SwitcherCase::SomeConnected, std::to_string(n) + " connected", 0, true, {}};
    return ToolbarSwitcher{SwitcherCase::NoneConnected, "No connection", 0, true, {}};
}

// The 34 px are 8 before the lead, 18 from the label's end to the far edge of the arrow, and 8
// after it. A 100 px label with a 24 px lead gives 158.
float toolbar_switcher_width(float label_width, float lead) {
    return label_width + lead + 34;
}

// The 60 px are 30 before the name, 6 between the texts and 24 at the right, where the live dot
// sits. Texts of 150 and 100 px need 310; short ones still get 278, and a wider popup stretches
// the row.
float switcher_row_width(float available, float name_width, float site_width) {
    return std::max(available, std::max(278.0f, name_width + site_width + 60));
}

// Returns an empty view if the row or its site index is out of range. Otherwise the view points
// into app.sites and must not outlive that text.
std::string_view switcher_site_name(const app::WorkbenchState& app, std::size_t row) {
    if (row >= app.rows.size()) return {};
    const std::size_t site = app.rows[row].site;
    return site < app.sites.size() ? std::string_view(app.sites[site]) : std::string_view();
}

// Removes the prefix as often as it is repeated, and a bare "/dev/" becomes empty. The result
// points into the caller's text.
std::string_view without_dev_prefix(std::string_view path) {
    constexpr std::string_view dev = "/dev/";
    while (path.starts_with(dev)) path.remove_prefix(dev.size());
    return path;
}

// One digit anywhere is enough, so "unit 3" is set in monospace as well.
bool crumb_is_monospace(std::string_view text) {
    if (text.find("tty") != std::string_view::npos || text.find(".json") != std::string_view::npos)
        return true;
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// At most two crumbs: the line, for serial and RTU over TCP transports, then the tab. A serial
// port "/dev/ttyUSB0" with a device tab for unit 3 gives "ttyUSB0" and "unit 3". A bus tab adds no
// crumb of its own, so with another transport the list is empty.
std::vector<ToolbarCrumb> toolbar_crumbs(const app::WorkbenchState& app) {
    std::vector<ToolbarCrumb> out;
    const auto row = toolbar_active_connection(app);
    if (!row) return out;
    const app::ConnRow& r = app.rows[*row];
    const auto add = [&out](std::string_view glyph, std::string text) {
        // Tested before the text is moved into the crumb, because it may be empty afterwards.
        const bool mono = crumb_is_monospace(text);
        out.push_back(ToolbarCrumb{std::string(glyph), std::move(text), mono});
    };
    if (const auto* serial = std::get_if<app::row_transport::Serial>(&r.transport))
        add(icon::activity, std::string(without_dev_prefix(serial->port_label)));
    else if (const auto* rot = std::get_if<app::row_transport::RtuOverTcp>(&r.transport))
        add(icon::activity, std::to_string(rot->baud) + " " + rot->framing);

    // Needs no range check: a row was found, so active_tab is valid.
    const app::Tab& tab = app.tabs[app.active_tab];
    if (const auto* device = std::get_if<app::tab_kind::Device>(&tab.kind))
        add(glyph_text(app::tab_kind_icon(tab.kind)), "unit " + std::to_string(device->unit));
    else if (!std::holds_alternative<app::tab_kind::Bus>(tab.kind))
        add(glyph_text(app::tab_kind_icon(tab.kind)), app::tab_title(app.rows, tab));
    return out;
}

// 26 px before the text for the glyph, and 6 after it. crumb_text_width takes off the same 32, so
// the two must change together.
float crumb_natural_width(float text_width) {
    return text_width + 32;
}

// Only the cells shrink; separators and gaps keep their size. Each crumb comes with one separator,
// so n crumbs make 2n items and 2n - 1 gaps. For cells of 100 and 140 and a 4 px separator, the
// total is 240 + 8 + 6 = 254; with 194 available the factor is (194 - 14) / 240 = 0.75, giving
// cells of 75 and 105. Room smaller than the fixed part gives 0.
float breadcrumb_shrink_factor(std::span<const float> natural_widths, float separator, float available) {
    const float n = float(natural_widths.size());
    float s = 0;
    for (float w : natural_widths) s += w;
    // Also keeps the division below from having a zero divisor.
    if (natural_widths.empty() || s <= 0) return 1;
    const float total = s + n * separator + kCrumbGap * (2 * n - 1);
    if (total <= available) return 1;
    return std::max(0.0f, (available - (total - s)) / s);
}

float crumb_text_width(float cell_width) {
    return std::max(cell_width - 32, 0.0f);
}

// Minutes are not split into hours: 3725 seconds read "REC 62:05". A clock that is behind the
// start shows 00:00, since a negative value must not reach the unsigned conversion.
std::string record_timer_text(double now, double start) {
    const double elapsed = std::max(0.0, std::floor(now - start));
    const auto s = static_cast<unsigned long long>(elapsed);
    char buf[48];
    std::snprintf(buf, sizeof buf, "REC %02llu:%02llu", s / 60, s % 60);
    return buf;
}

// Time to the next whole second of the clock: 12.25 gives 0.75. Cutting to whole milliseconds
// lengthens the delay slightly, so the frame does not come early, and an exact second gives 1 and
// not 0.
double record_repaint_delay(double now) {
    const double frac = now - std::floor(now);
    const double ms = std::floor(frac * 1000.0);
    return (1000.0 - ms) / 1000.0;
}

// 8 px at each end plus the label's offset in show_record_button: 32 while recording, with dot and
// square, and 20 with the single icon.
float record_button_width(float label_width, bool recording) {
    return label_width + (recording ? 48.0f : 36.0f);
}

// ---- The bar ----

WidgetId toolbar_switcher_popup_id(const Ui& ui) {
    // The id is derived from the Ui passed in. show_toolbar passes the bar's own Ui and not the
    // left group's, so other callers must do the same to reach this popup.
    return ui.id("toolbar-switcher-popup");
}

void show_toolbar(Ui& ui, ToolbarContext& ctx) {
    const Rect bar = ui.max_rect();
    // Taken from the screen and not from the bar; it sets both the search box's width and whether
    // the breadcrumb is shown.
    const float usable = inspector_usable_width(ui.kit().screen());
    paint_background(ui, ctx, bar);

    // Placed before the groups, since its edges bound both of them.
    const Rect box = toolbar_search_box(bar, usable);
    show_search_box(ui, ctx, box);

    {
        Ui left = ui.child(toolbar_left_group(bar, box), Flow::LeftToRight, 0x746c6566u, true);
        left.set_cross(Cross::Center);
        left.set_spacing(kToolItemGap, 0);
        const Rect logo = left.allocate_rect(Size{kLogoSize, kLogoSize});
        if (left.is_visible(logo)) paint_app_logo(left.painter(), left.theme(), logo);
        left.add_space(kLogoSpace);
        show_switcher(left, ctx, toolbar_switcher_popup_id(ui));
        // Comes after the switcher because the breadcrumb shares out whatever width the switcher
        // leaves.
        if (toolbar_shows_breadcrumb(usable, toolbar_active_connection(ctx.app).has_value()))
            show_breadcrumb(left, ctx);
    }
    {
        Ui right = ui.child(toolbar_right_group(bar, box), Flow::RightToLeft, 0x72676874u, true);
        right.set_cross(Cross::Center);
        right.set_spacing(kToolItemGap, 0);
        show_right_group(right, ctx);
    }
}

}  // namespace korvel::ui
