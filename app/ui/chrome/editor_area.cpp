/*
 * Draws the editor area anew each frame and turns input into entries in `ctx.actions`.
 * show_editor_area copies the drag payload, lays out the tab row when there are tabs, hands the
 * rest to show_single or show_split, and paints the drag label last. The tab row works with sizes
 * measured in the frame before: TabRowMemory keeps them, and a wrong guess about overflow has the
 * frame discarded. Rects come from the pure geometry functions near the end, while the functions
 * before them interact and paint. Drop targets are painted on the kit's overlay, after the pane
 * they cover, and the payload is taken only on release over a target.
 */
#include "ui/chrome/editor_area.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/chrome/connection_marks.hpp"
#include "ui/chrome/empty_pane.hpp"
#include "ui/chrome/tab_strip.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/hover_tip.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/menu.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/popup.hpp"
#include "ui/kit/scroll_area.hpp"
#include "ui/kit/section_band.hpp"
#include "ui/kit/text_layout.hpp"

namespace korvel::ui {
namespace {

using app::PaneLayout;

// layout_picker_content casts 0 to 3 straight to PaneLayout, so this has to stay in step with the
// enum: a layout whose value is 4 or more would get no tile.
constexpr std::size_t kLayoutCount = 4;

// Tab row.
constexpr float kLayoutButtonSize = 28.0f;
// Measured to the button's centre, not its edge. In the 37 px layout area the centre is at 19, so
// the 28 px button covers 5 to 33.
constexpr float kLayoutButtonFromRight = 18.0f;
constexpr float kLayoutButtonRadius = 6.0f;
constexpr float kLayoutIconBox = 16.0f;
constexpr float kLayoutIconStroke = 1.3f;
constexpr float kLayoutIconRadius = 1.0f;
constexpr float kOverflowGlyphSize = 14.0f;
constexpr float kPopupGap = 4.0f;

// Layout picker.
constexpr float kPickerWidth = 290.0f;
// The picker's frame keeps 12 px around its content; the menu frame gives 4 of them.
constexpr float kPickerExtraMargin = 8.0f;
// Used twice: below the heading and above the footnote.
constexpr float kPickerLineGap = 10.0f;
// Below the label's top at 46 there are 45 px; the badge gap and the badge take 6 + 18 of them,
// which leaves 21 for the label's line.
constexpr float kTileRowHeight = 91.0f;
// Leaves 6 px between tiles. Four of them span 3 * 74 + 68 = 290, exactly kPickerWidth, so the
// pitch, the tile width and the picker width have to change together.
constexpr float kTilePitch = 74.0f;
constexpr float kTileWidth = 68.0f;
constexpr float kTileRadius = 6.0f;
constexpr float kPreviewWidth = 46.0f, kPreviewHeight = 32.0f, kPreviewTop = 8.0f;
constexpr float kPreviewRadius = 3.0f, kPreviewInset = 3.0f, kPreviewGap = 2.0f, kPreviewCellRadius = 2.0f;
constexpr float kTileLabelTop = 46.0f;
constexpr float kKeyBadgeHeight = 18.0f, kKeyBadgePadding = 12.0f, kKeyBadgeGap = 6.0f;
// The footnote is painted 2 px in from the left, so 286 keeps the same 2 px free on the right of
// the 290 px picker.
constexpr float kFootnoteWrap = 286.0f;
constexpr std::string_view kFootnote =
    "Up to four panes. The tab you click opens in the focused pane, the one with the blue edge; drag a tab "
    "onto any pane to put it there.";

// Single pane drop target.
constexpr float kDropDash = 4.0f, kDropGap = 3.0f;
constexpr float kDropPillPadX = 10.0f, kDropPillPadY = 6.0f, kDropPillRadius = 6.0f;

// Split panes.
constexpr float kHeaderPad = 8.0f;
constexpr float kBadgeAfter = 7.0f;
constexpr float kPaneButtonSize = 20.0f, kPaneButtonRadius = 4.0f;
// The distances to the two header buttons run between centres and from the pane's right edge: the
// 20 px close button ends 4 px from that edge, and 27 px between centres leaves 7 px between the
// buttons.
constexpr float kCloseFromRight = 14.0f;
constexpr float kMaxFromClose = 27.0f;
// The 14 px chip and 7 px of space after it.
constexpr float kChipAdvance = 21.0f;
constexpr float kTitleGapToButton = 14.0f;
constexpr float kTitleNameGap = 7.0f;
constexpr float kFocusBar = 2.0f;
constexpr float kCoverStroke = 2.0f;

// Drag label.
constexpr float kLabelOffsetX = 12.0f, kLabelOffsetY = 10.0f;
constexpr float kLabelPadX = 10.0f, kLabelPadY = 4.0f, kLabelRadius = 6.0f;

// 64-bit FNV-1a. Reading the bytes as unsigned char matters: a signed char above 0x7F would be
// sign-extended and change the upper bits of the hash.
std::uint64_t name_hash(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// An id from a name and an index, as "pane-close" with the pane index.
WidgetId keyed(const Ui& ui, std::string_view name, std::size_t i) {
    // The index is raised by one because index 0 would otherwise multiply to zero and leave the
    // bare name's hash. The multiplier is odd, so different indexes under one name give different
    // values.
    return ui.id(name_hash(name) ^ ((std::uint64_t(i) + 1) * 0x9e3779b97f4a7c15ull));
}

float right(const Rect& r) {
    return r.x + r.width;
}
float bottom(const Rect& r) {
    return r.y + r.height;
}
Point centre(const Rect& r) {
    return Point{r.x + 0.5f * r.width, r.y + 0.5f * r.height};
}
Rect centred(Point c, float w, float h) {
    return Rect{c.x - 0.5f * w, c.y - 0.5f * h, w, h};
}

// `tab.connection` is an index into `app.rows`. A tab without one, or with an index past the end,
// gives an empty string rather than a read out of range.
std::string connection_id(const app::WorkbenchState& app, const app::Tab& tab) {
    if (tab.connection && *tab.connection < app.rows.size()) return app.rows[*tab.connection].id;
    return {};
}

// A right-aligned popup below `anchor`, 4 px away.
PopupPlacer below_right_aligned(const Rect& anchor) {
    // The anchor is captured by value because the placer may run after the caller's rect is gone.
    // The start rect has the popup's width but the anchor's right edge: for an anchor ending at
    // 500 and a popup 306 wide it begins at 194. The height is cut to the screen's before placing.
    return [anchor](Size outer, const Rect& screen) {
        outer.height = std::min(outer.height, screen.height);
        const Rect start{right(anchor) - outer.width, anchor.y, outer.width, anchor.height};
        return PopupPlace{place_anchored(start, outer, Side::Below, Side::Above, kPopupGap, screen),
                          std::nullopt};
    };
}

// The layout's icon rectangles in a 16 px box centred on `c`, stroked along their edges.
void paint_layout_icon(Painter& p, Point c, PaneLayout layout, Color32 color) {
    // Each rect is grown by half the stroke, 0.65 px, on every side and its radius by the same
    // amount, so that a stroke drawn inward from the outer edge has its middle on the icon's own
    // edge.
    const Point o{c.x - 0.5f * kLayoutIconBox, c.y - 0.5f * kLayoutIconBox};
    const float h = 0.5f * kLayoutIconStroke;
    for (const app::IconRect& r : app::pane_layout_icon(layout))
        p.stroke(Rect{o.x + r.x - h, o.y + r.y - h, r.w + kLayoutIconStroke, r.h + kLayoutIconStroke}, color,
                 kLayoutIconRadius + h, kLayoutIconStroke);
}

// ---- Tab row ----

struct TabRowMemory {
    // Whether the strip overflowed when last measured. The row is divided by this value before the
    // strip is drawn, as the real answer is known only afterwards.
    bool overflow = false;
    // Hash of the tab marked in the last frame. Empty means that the next frame treats its tab as
    // newly marked, whatever it is.
    std::optional<std::uint64_t> fingerprint;
    // Width the strip's content took up in the last frame, given to the scroll area before this
    // frame's content has been measured.
    float content_width = 0;
};

// Heading and footnote are laid out before anything is painted, since the popup's size has to be
// allocated in one go and depends on their heights. The tiles then get their rects from
// layout_tile_rect, so hit areas and painting can't drift apart.
void layout_picker_content(Ui& ui, EditorContext& ctx, PaneLayout current) {
    const ThemeColors& t = ui.theme();
    const Galley heading = one_line("Split the editor", text_style::note_semibold, t.text);
    const Galley foot = layout_text(text_job(kFootnote, text_style::small, t.text_faint, kFootnoteWrap));
    const float heading_h = heading.height + kPickerLineGap;
    const float foot_h = foot.height + kPickerLineGap;
    const Rect all = ui.allocate_rect(Size{kPickerWidth + 2 * kPickerExtraMargin,
                                           heading_h + kTileRowHeight + foot_h + 2 * kPickerExtraMargin});
    const Point o{all.x + kPickerExtraMargin, all.y + kPickerExtraMargin};
    Painter& p = ui.painter();
    paint_galley(p, heading, o);

    const Point row{o.x, o.y + heading_h};
    for (std::size_t i = 0; i < kLayoutCount; ++i) {
        const auto layout = static_cast<PaneLayout>(i);
        const Rect tile = layout_tile_rect(row, i);
        const Response r =
            ui.interact(tile, keyed(ui, "layout", i), Sense::Click, true, app::pane_layout_name(layout));
        const bool is_current = layout == current;
        const bool lit = is_current || r.hovered;
        if (r.hovered) ui.kit().set_hand_cursor();
        if (is_current) {
            p.fill(tile, scale_color(t.primary, 0.10f), kTileRadius);
            p.stroke(tile, t.primary, kTileRadius, 1);
        } else if (r.hovered) {
            p.fill(tile, t.fill_sunken, kTileRadius);
        }
        const Rect preview = layout_preview_rect(tile);
        p.stroke(preview, t.outline, kPreviewRadius, 1);
        // Cell 0 is the top left pane; it takes the accent colour when the tile is current or
        // hovered.
        const std::vector<Rect> cells = layout_preview_cells(preview, layout);
        for (std::size_t c = 0; c < cells.size(); ++c)
            p.fill(cells[c], c == 0 && lit ? t.primary : t.fill_hover, kPreviewCellRadius);

        const Galley label =
            one_line(app::pane_layout_name(layout), text_style::small, lit ? t.text : t.text_muted);
        const float label_top = tile.y + kTileLabelTop;
        paint_galley(p, label, Point{tile.x + 0.5f * (tile.width - label.width), label_top});

        // Only the text of the shortcut is drawn, tile 0 showing Ctrl Alt 1. No key press is read
        // here, so this text has to be kept in line with the bindings by hand.
        const std::string keys = "Ctrl Alt " + std::to_string(i + 1);
        const Galley key = one_line(keys, text_style::key_badge, t.text_muted);
        const float bw = key.width + kKeyBadgePadding;
        const Rect badge{tile.x + 0.5f * (tile.width - bw), label_top + label.height + kKeyBadgeGap, bw,
                         kKeyBadgeHeight};
        paint_key_badge(p, badge, key, t.fill_base, t.fill_popup, t.text_muted);

        // The layout is only queued, so the remaining tiles of this frame are still painted with
        // the old one marked. A click on the current layout queues the action too and closes the
        // picker.
        if (r.clicked) {
            ctx.actions.push_back(app::action::SetLayout{layout});
            if (PopupFrame* f = current_popup(ui.kit())) f->close = true;
        }
    }
    paint_galley(p, foot, Point{row.x + 2, row.y + kTileRowHeight + kPickerLineGap});
}

void show_layout_button(Ui& ui, EditorContext& ctx, const Rect& layout_area) {
    Kit& kit = ui.kit();
    const ThemeColors& t = ui.theme();
    const PaneLayout layout = ctx.app.editor.layout;
    const std::string tip = app::pane_layout_hover_text(layout);
    const Rect button = layout_button_rect(layout_area);
    const WidgetId id = ui.id("layout-button");
    const WidgetId picker = ui.id("layout-picker");
    const Response r = show_hover_tip(ui.interact(button, id, Sense::Click, true, tip), tip);
    if (r.clicked && !popup_open(kit, picker)) open_popup(kit, picker, id);
    // Asked again after open_popup, so that the click's own frame can already show the button lit
    // and the picker open.
    const bool open = popup_open(kit, picker);
    if (r.hovered) kit.set_hand_cursor();

    Painter& p = ui.painter();
    if (r.hovered || open) p.fill(button, t.fill_hover, kLayoutButtonRadius);
    // A split editor keeps the link colour whether or not the pointer is over the button; hover
    // and open state change the icon only in the single layout.
    const Color32 c = layout != PaneLayout::Single ? t.link : (r.hovered || open ? t.text : t.text_muted);
    paint_layout_icon(p, centre(button), layout, c);
    if (r.has_focus && kit.focus_visible()) paint_focus_ring(p, t, button, kLayoutButtonRadius);

    if (open)
        show_popup(ui, picker, below_right_aligned(button),
                   [&](Ui& body) { layout_picker_content(body, ctx, layout); });
}

// `line_top` is the y at which the divider on the left ends. The caller passes the area's bottom,
// which lies 1 px above the row's, so the divider stops short of the bottom rule.
void show_overflow_button(Ui& ui, EditorContext& ctx, const Rect& area,
                          const std::optional<app::Tab>& current, float line_top) {
    Kit& kit = ui.kit();
    const ThemeColors& t = ui.theme();
    const WidgetId id = ui.id("tab-overflow");
    const WidgetId list = ui.id("open-tabs");
    const Response r =
        show_hover_tip(ui.interact(area, id, Sense::Click, true, "All open tabs"), "All open tabs");
    if (r.clicked && !popup_open(kit, list)) open_popup(kit, list, id);
    const bool open = popup_open(kit, list);
    if (r.hovered) kit.set_hand_cursor();

    Painter& p = ui.painter();
    if (r.hovered || open) p.fill(area, t.fill_hover);
    p.line(Point{area.x, area.y}, Point{area.x, line_top}, t.fill_subtle);
    const Point c = centre(area);
    paint_glyph(p, c, kOverflowGlyphSize, r.hovered || open ? t.text : t.text_muted, icon::chevron_down);
    if (r.has_focus && kit.focus_visible()) paint_focus_ring(p, t, area, 0);

    if (!open) return;
    show_popup(ui, list, below_right_aligned(area), [&](Ui& body) {
        menu_heading(body, "Open tabs");
        const app::WorkbenchState& app = ctx.app;
        for (std::size_t i = 0; i < app.tabs.size(); ++i) {
            const app::Tab& tab = app.tabs[i];
            MenuItemSpec item;
            // The check mark replaces the tab's kind icon for the current tab. The comparison is
            // by value, so it needs no index for `current`.
            item.icon = std::string(current && *current == tab ? icon::check
                                                               : glyph_text(app::tab_kind_icon(tab.kind)));
            item.label =
                app::tab_title(app.rows, tab) + " \xC2\xB7 " + app::tab_connection_label(app.rows, tab).name;
            // The index refers to `app.tabs` as listed now. Because the action is queued, the
            // vector doesn't change under this loop.
            if (menu_item(body, item).clicked) ctx.actions.push_back(app::action::ActivateTab{i});
        }
    });
}

// Runs in a fixed order: divide the row by the remembered overflow, draw the strip, measure it,
// then correct the memory. The buttons come after the strip and use the same division, so within
// one frame the parts never overlap even if the remembered value was out of date.
void show_tab_row(Ui& ui, EditorContext& ctx, const Rect& row,
                  const std::optional<TabDragPayload>& payload_at_start) {
    Kit& kit = ui.kit();
    const ThemeColors& t = ui.theme();
    TabRowMemory& mem = kit.memory().get<TabRowMemory>(ui.id("tab-row"));
    const TabRowAreas areas = tab_row_areas(row, mem.overflow);
    paint_bottom_rule(ui.painter(), row, band_rule_color(t, BandRule::Separator));

    const std::optional<app::Tab> current = app::marked_tab(ctx.app);
    const std::uint64_t fingerprint = current ? app::TabHash{}(*current) : 0;
    // True on the first frame, when another tab becomes marked, and when the marked tab goes away,
    // since no tab counts as 0. The strip gets this flag so it can scroll the tab into view.
    const bool changed = !mem.fingerprint || *mem.fingerprint != fingerprint;
    mem.fingerprint = fingerprint;

    bool overflows = false;
    {
        ScrollAreaSpec spec;
        spec.id_salt = name_hash("tab-strip");
        spec.horizontal = true;
        spec.vertical = false;
        spec.bars = false;  // too low for one; the wheel scrolls it
        spec.content = Size{mem.content_width, areas.strip.height};
        ScrollArea strip(ui, areas.strip, spec);
        TabStripInput in{ctx.app, current,          ctx.app.editor.layout != PaneLayout::Single,
                         changed, payload_at_start, ctx.actions};
        Ui& content = strip.ui();
        show_tab_strip_row(content, strip, in);
        const Rect used = content.used();
        // Both edges come from the content's own Ui, so the width doesn't depend on where the
        // strip stands in the row.
        const float width = std::max(0.0f, right(used) - content.max_rect().x);
        // The strip could scroll only as far as last frame's width: a new current tab is brought into
        // view again in the next frame, at the right width.
        if (width != mem.content_width && changed) {
            // An empty fingerprint makes `changed` true once more in the next frame. This ends by
            // itself: as soon as the measured width equals the stored one, the branch is skipped.
            mem.fingerprint.reset();
            kit.request_frame();
        }
        mem.content_width = width;
        overflows = tab_row_overflows(mem.content_width, strip.viewport().width);
    }
    // The overflow button narrows the strip by 32 px, but this can't flip back and forth. In an
    // 800 px row the strip is 763 px wide without the button and 731 with it: content of 780
    // overflows both. Content of 750 fits the first and overflows the second, so it simply keeps
    // the state it was in.
    if (overflows != mem.overflow) {
        mem.overflow = overflows;
        kit.discard_frame("tab row overflow changed");
    }

    show_layout_button(ui, ctx, areas.layout);
    if (areas.overflow) show_overflow_button(ui, ctx, *areas.overflow, current, bottom(*areas.overflow));
}

// ---- Panes ----

void paint_pill(Painter& p, const ThemeColors& t, const Rect& half) {
    const Galley text = one_line("Drop to open side by side", text_style::note_medium, t.link);
    // The pill is sized by its text alone, so in a narrow half it reaches past the edges; the clip
    // set by show_single keeps it inside the area.
    const Rect pill = centred(centre(half), text.width + 2 * kDropPillPadX, text.height + 2 * kDropPillPadY);
    p.shadow(pill, kDropPillRadius, t.shadow);
    p.fill(pill, t.fill_panel, kDropPillRadius);
    paint_galley(p, text, Point{pill.x + kDropPillPadX, pill.y + kDropPillPadY});
}

void show_pane_body(Ui& ui, EditorContext& ctx, const Rect& body, const app::Tab& tab) {
    // The child's id is salted with the tab's hash, not the pane index, so it stays with the tab
    // when the tab moves to another pane.
    Ui child = ui.child(body, Flow::TopDown, app::TabHash{}(tab), true);
    show_pane_content(child, ctx.panes, tab, connection_id(ctx.app, tab));
}

// Also serves a split layout whose pane list is empty. Without a current tab the content is drawn
// for no tab and an empty connection id, under an id of its own.
void show_single(Ui& ui, EditorContext& ctx, const Rect& area) {
    Kit& kit = ui.kit();
    const ThemeColors& t = ui.theme();
    const Rect body{area.x, area.y, std::max(1.0f, area.width), std::max(1.0f, area.height)};
    if (const std::optional<app::Tab> tab = app::current_tab(ctx.app)) {
        show_pane_body(ui, ctx, body, *tab);
    } else {
        Ui child = ui.child(body, Flow::TopDown, name_hash("start-page"), true);
        show_pane_content(child, ctx.panes, std::nullopt, std::string());
    }

    if (!kit.has_drag_payload()) return;
    const float mid = area.x + 0.5f * area.width;
    // The drop half starts on a whole pixel, while the dashed line runs at mid + 0.5. For an area
    // from 0 to 900 the half starts at 450 and the line lies at 450.5, the centre of that pixel
    // column.
    const float split = std::round(mid);
    const Rect half{split, area.y, std::max(0.0f, right(area) - split), area.height};
    const std::optional<Point> pointer = kit.pointer();
    const bool over = pointer && contains(half, *pointer);
    // Above the pane's own windows.
    Painter& p = kit.overlay();
    {
        ClipGuard clip(p, area);
        p.fill(half, scale_color(t.primary, over ? 0.12f : 0.05f));
        p.dashed_line(Point{mid + 0.5f, area.y}, Point{mid + 0.5f, bottom(area)}, t.primary, kDropDash,
                      kDropGap);
        paint_pill(p, t, half);
    }
    // The payload is taken only when the button comes up over the right half; a release on the
    // left half leaves it untouched here.
    if (over && kit.primary_released())
        if (const std::optional<TabDragPayload> drop = kit.take_drag_payload<TabDragPayload>())
            ctx.actions.push_back(app::action::OpenTabToSide{drop->index});
}

// A 20 px header button; returns its response with the tip shown.
Response pane_button(Ui& ui, Point c, WidgetId id, std::string_view glyph, std::string_view tip) {
    const ThemeColors& t = ui.theme();
    const Rect r = centred(c, kPaneButtonSize, kPaneButtonSize);
    const Response resp = show_hover_tip(ui.interact(r, id, Sense::Click, true, tip), tip);
    const bool hot = resp.hovered || resp.pressed;
    Painter& p = ui.painter();
    if (hot) p.fill(r, t.fill_hover, kPaneButtonRadius);
    p.icon(Point{r.x, r.y}, kPaneButtonSize, font(text_style::icon_small), text_style::icon_small.size,
           hot ? t.text : t.text_faint, glyph);
    if (resp.hovered) ui.kit().set_hand_cursor();
    if (resp.has_focus && ui.kit().focus_visible()) paint_focus_ring(p, t, r, kPaneButtonRadius);
    return resp;
}

// The title (and, in wide windows, the connection's name) from `x` up to `limit`.
void paint_header_title(Ui& ui, EditorContext& ctx, const app::Tab& tab, bool focused, float x, float limit,
                        float cy, std::size_t pane) {
    // Both texts are measured at full length first and laid out a second time only if they have to
    // be shortened, because the shares depend on their full widths.
    const ThemeColors& t = ui.theme();
    Painter& p = ui.painter();
    const std::string title = app::tab_title(ctx.app.rows, tab);
    const Color32 title_color = focused ? t.text : t.text_muted;
    const Galley full_title = one_line(title, text_style::note_medium, title_color);
    if (ui.kit().screen().width >= kPaneHeaderNameMinWidth) {
        const std::string name = app::tab_connection_label(ctx.app.rows, tab).name;
        const Galley full_name = one_line(name, text_style::note, t.text_faint);
        const HeaderTextWidths w =
            header_text_widths(full_title.width, full_name.width, limit - x - kTitleNameGap);
        const Galley tg = w.title < full_title.width
                              ? one_line(title, text_style::note_medium, title_color, w.title)
                              : full_title;
        const Galley ng =
            w.name < full_name.width ? one_line(name, text_style::note, t.text_faint, w.name) : full_name;
        paint_galley_centred(p, tg, x, cy);
        // Placed after the width the title really has, which may be less than its share once it is
        // shortened, so the gap stays at 7 px.
        paint_galley_centred(p, ng, x + tg.width + kTitleNameGap, cy);
    } else {
        const Galley tg = full_title.width > limit - x
                              ? one_line(title, text_style::note_medium, title_color, limit - x)
                              : full_title;
        paint_galley_centred(p, tg, x, cy);
    }
    // The hover area runs to `limit` and covers the connection's name too. Its tip is the full
    // title, which is how a shortened one can still be read.
    const Rect area{x, cy - 0.5f * kPaneHeaderHeight, std::max(0.0f, limit - x), kPaneHeaderHeight};
    show_hover_tip(ui.interact(area, keyed(ui, "pane-title", pane), Sense::Hover, true, title), title);
}

// Works inward from both ends: `x` moves right past the badge and the chip, the buttons are placed
// from the right edge, and the title gets what lies between. `pane` must be a valid index into
// `editor.panes`, which show_split checks first.
void show_pane_header(Ui& ui, EditorContext& ctx, const Rect& pane_rect, std::size_t pane, bool focused,
                      bool maximized) {
    const ThemeColors& t = ui.theme();
    Painter& p = ui.painter();
    const Rect header = pane_header_rect(pane_rect);
    p.fill(header, t.fill_panel);
    paint_bottom_rule(p, header, band_rule_color(t, BandRule::Separator));
    if (focused)
        p.fill(Rect{pane_rect.x, pane_rect.y, pane_rect.width, std::min(kFocusBar, pane_rect.height)},
               t.primary);

    const float cy = header.y + 0.5f * header.height;
    float x = pane_rect.x + kHeaderPad;
    // paint_pane_badge gives back the width it used, so `x` ends up 7 px after the badge, however
    // wide that is.
    x += paint_pane_badge(p, pane, focused, t, x, cy) + kBadgeAfter;

    const Point close_c{right(pane_rect) - kCloseFromRight, cy};
    if (pane_button(ui, close_c, keyed(ui, "pane-close", pane), icon::x, "Close pane").clicked)
        ctx.actions.push_back(app::action::ClosePane{pane});

    // Holding a reference is fine because the buttons only queue actions; the slot isn't emptied
    // while the header is being drawn. The close button comes before this check, so an empty pane
    // can be closed as well.
    const std::optional<app::Tab>& slot = ctx.app.editor.panes[pane];
    if (!slot) {
        // With no maximize button the text may run further. For a pane ending at 500 the close
        // button's centre is 486 and the limit 486 - 10 - 14 = 462.
        const float limit = close_c.x - 0.5f * kPaneButtonSize - kTitleGapToButton;
        const Galley g =
            one_line("Empty", text_style::note_medium, focused ? t.text : t.text_muted, limit - x);
        paint_galley_centred(p, g, x, cy);
        return;
    }
    const Point max_c{close_c.x - kMaxFromClose, cy};
    if (pane_button(ui, max_c, keyed(ui, "pane-max", pane), maximized ? icon::minimize_2 : icon::maximize_2,
                    maximized ? "Back to the split" : "Show only this pane")
            .clicked)
        ctx.actions.push_back(app::action::ToggleMaximizePane{pane});

    const app::TabConnectionLabel label = app::tab_connection_label(ctx.app.rows, *slot);
    paint_chip_rect(p, Rect{x, cy - 0.5f * kConnectionChipSize, kConnectionChipSize, kConnectionChipSize},
                    label.colour, label.chip, true);
    x += kChipAdvance;
    // For the same pane ending at 500 the maximize button's centre is 459, so the title must end
    // by 459 - 10 - 14 = 435.
    const float limit = max_c.x - 0.5f * kPaneButtonSize - kTitleGapToButton;
    paint_header_title(ui, ctx, *slot, focused, x, limit, cy, pane);
}

void show_split(Ui& ui, EditorContext& ctx, const Rect& area) {
    Kit& kit = ui.kit();
    const ThemeColors& t = ui.theme();
    app::EditorState& editor = ctx.app.editor;
    // This fill is what shows through the gaps between the panes as their separators; each pane
    // then paints its header and body over it.
    ui.painter().fill(area, t.fill_popup);

    std::optional<std::size_t> maximized = editor.maximized_pane;
    // Only the local copy is reset, so an index past the panes shows the normal split without
    // altering the editor's state.
    if (maximized && *maximized >= editor.panes.size()) maximized.reset();
    const std::optional<Point> pointer = kit.pointer();
    const bool any_press = any_button_pressed();
    // A press counts on the editor's own windows (the views' scroll areas included), not under a popup.
    const bool own_layer = pointer_on_current_window();
    std::optional<std::size_t> pressed_pane;

    for (const PaneSlot& s : pane_slots(area, editor.layout, maximized)) {
        // The layout decides how many slots there are, and the editor may hold fewer panes;
        // indexing `editor.panes` below relies on this check.
        if (s.pane >= editor.panes.size()) continue;
        const bool focused = s.pane == editor.focused_pane;
        // First, so that the header's buttons and the body still take the press.
        ui.interact(s.rect, keyed(ui, "pane", s.pane), Sense::Hover, true,
                    "pane " + std::to_string(s.pane + 1));
        // Looks at the pointer itself instead of a widget's response, so a press that a button or
        // the body takes also moves the focus. Pressing an unfocused pane's close button therefore
        // focuses that pane too.
        if (any_press && own_layer && pointer && contains(s.rect, *pointer) && !focused)
            pressed_pane = s.pane;

        show_pane_header(ui, ctx, s.rect, s.pane, focused, maximized.has_value());
        // A pane too low for a body shows only its header, but it can still take the focus and a
        // dropped tab.
        if (const std::optional<Rect> body = pane_body_rect(s.rect)) {
            ui.painter().fill(*body, t.fill_base);
            if (const std::optional<app::Tab>& tab = editor.panes[s.pane]) {
                show_pane_body(ui, ctx, *body, *tab);
            } else {
                // Keyed by pane, since several panes can be empty in the same frame and would
                // otherwise share one id.
                Ui child = ui.child(*body, Flow::TopDown, keyed(ui, "empty-body", s.pane), true);
                show_empty_pane_body(child, ctx.app, s.pane, ctx.actions);
            }
        }

        // From here on only the drop target is left, so skipping to the next slot loses nothing
        // else. It covers the whole pane, header included, and follows the body so that it lies
        // above it.
        if (!kit.has_drag_payload()) continue;
        if (!pointer || !contains(s.rect, *pointer)) continue;
        {
            Painter& p = kit.overlay();
            ClipGuard clip(p, area);
            p.fill(s.rect, scale_color(t.primary, 0.12f));
            p.stroke(s.rect, t.primary, 0, kCoverStroke);
        }
        if (kit.primary_released())
            if (const std::optional<TabDragPayload> drop = kit.take_drag_payload<TabDragPayload>())
                ctx.actions.push_back(app::action::PutTabInPane{drop->index, s.pane});
    }
    // Put off until the loop is done, so all headers of this frame are drawn with the same focused
    // pane; the new one shows from the next frame.
    if (pressed_pane) app::focus_pane(ctx.app, *pressed_pane);
}

void paint_drag_label(Kit& kit) {
    // Null when nothing is dragged, when the payload is of another type, or when a pane has just
    // taken it, so the label disappears in the frame of the drop.
    const TabDragPayload* payload = kit.drag_payload<TabDragPayload>();
    const std::optional<Point> pointer = kit.pointer();
    if (payload == nullptr || !pointer) return;
    const ThemeColors& t = current_theme();
    const Galley text = one_line(payload->title, text_style::note, t.text);
    const Rect box{pointer->x + kLabelOffsetX, pointer->y + kLabelOffsetY, text.width + 2 * kLabelPadX,
                   text.height + 2 * kLabelPadY};
    Painter& p = kit.overlay();
    p.shadow(box, kLabelRadius, t.shadow);
    p.fill(box, t.fill_panel, kLabelRadius);
    p.stroke(box, t.fill_popup, kLabelRadius, 1);
    paint_galley(p, text, Point{box.x + kLabelPadX, box.y + kLabelPadY});
}

}  // namespace

// ---- Geometry ----

TabRowAreas tab_row_areas(const Rect& row, bool overflow) {
    // Cut from the right, each part limited to what is left. A row from 0 to 800 and 36 high gives
    // overflow 768 to 800, layout 731 to 768 and strip 0 to 731, all 35 high. In a row only 50 px
    // wide the overflow area still gets 32, the layout area 18 and the strip nothing.
    TabRowAreas a;
    const float h = std::max(0.0f, row.height - 1);
    a.line_y = bottom(row) - 0.5f;
    float r = right(row);
    if (overflow) {
        const float w = std::min(kTabOverflowWidth, std::max(0.0f, r - row.x));
        a.overflow = Rect{r - w, row.y, w, h};
        r -= w;
    }
    const float lw = std::min(kLayoutAreaWidth, std::max(0.0f, r - row.x));
    a.layout = Rect{r - lw, row.y, lw, h};
    r -= lw;
    a.strip = Rect{row.x, row.y, std::max(0.0f, r - row.x), h};
    return a;
}

Rect layout_button_rect(const Rect& layout_area) {
    return centred(
        Point{right(layout_area) - kLayoutButtonFromRight, layout_area.y + 0.5f * layout_area.height},
        kLayoutButtonSize, kLayoutButtonSize);
}

bool tab_row_overflows(float content_width, float visible_width) {
    return content_width - visible_width > 1.0f;
}

PaneGrid pane_grid(app::PaneLayout layout) {
    switch (layout) {
        case PaneLayout::Single:
            return {1, 1};
        case PaneLayout::Columns2:
            return {2, 1};
        case PaneLayout::Columns3:
            return {3, 1};
        case PaneLayout::Grid2x2:
            return {2, 2};
    }
    // Reached only by a value outside the enumerators. One cell is the fallback because callers
    // divide by the columns and rows. Leaving out a default case lets compilers warn when a new
    // layout isn't handled.
    return {1, 1};
}

std::vector<PaneSlot> pane_slots(const Rect& area, app::PaneLayout layout,
                                 std::optional<std::size_t> maximized) {
    // Has to equal columns times rows of pane_grid for the same layout, or cells would stay bare
    // or panes would fall outside the grid.
    const std::size_t count = app::pane_count(layout);
    // The lone slot keeps its own pane number, so callers still reach the right entry of
    // `editor.panes`. An index the layout doesn't have is ignored and gives the normal split.
    if (maximized && *maximized < count)
        return {PaneSlot{*maximized,
                         Rect{area.x, area.y, std::max(1.0f, area.width), std::max(1.0f, area.height)}}};
    const PaneGrid g = pane_grid(layout);
    // The 1 px gaps are taken off before dividing. Two columns in 1001 px get (1001 - 1) / 2 = 500
    // each: the first covers 0 to 500, the second 501 to 1001.
    const float cw = (area.width - float(g.columns - 1)) / float(g.columns);
    const float ch = (area.height - float(g.rows - 1)) / float(g.rows);
    std::vector<PaneSlot> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Panes are numbered along the rows: in the 2 by 2 grid pane 2 is column 0 of row 1.
        const std::size_t col = i % g.columns, row = i / g.columns;
        const float x = std::round(area.x + float(col) * (cw + 1));
        const float y = std::round(area.y + float(row) * (ch + 1));
        // The last column takes the area's edge itself because its start was rounded. Three
        // columns in 1000 px are 332.67 wide and the third starts at 667, so adding the width
        // would stop at 999.67.
        const float r = col + 1 == g.columns ? right(area) : x + cw;
        const float b = row + 1 == g.rows ? bottom(area) : y + ch;
        out.push_back(PaneSlot{i, Rect{x, y, std::max(1.0f, r - x), std::max(1.0f, b - y)}});
    }
    return out;
}

Rect pane_header_rect(const Rect& pane) {
    return Rect{pane.x, pane.y, pane.width, std::min(kPaneHeaderHeight, pane.height)};
}

std::optional<Rect> pane_body_rect(const Rect& pane) {
    // A pane 31 px high still has a 1 px body; at 30.5 px there is none, and callers must cope
    // with the empty result.
    const float h = pane.height - kPaneHeaderHeight;
    if (h < 1.0f || pane.width < 1.0f) return std::nullopt;
    return Rect{pane.x, pane.y + kPaneHeaderHeight, pane.width, h};
}

Rect layout_tile_rect(Point row, std::size_t i) {
    return Rect{row.x + kTilePitch * float(i), row.y, kTileWidth, kTileRowHeight};
}

Rect layout_preview_rect(const Rect& tile) {
    return Rect{tile.x + 0.5f * (tile.width - kPreviewWidth), tile.y + kPreviewTop, kPreviewWidth,
                kPreviewHeight};
}

// The 46 by 32 frame leaves 40 by 26 inside its inset. Three columns become (40 - 4) / 3 = 12 px
// wide, and the 2 by 2 grid gets cells of 19 by 12. The order is the same as in pane_slots, so
// cell 0 stands for pane 0.
std::vector<Rect> layout_preview_cells(const Rect& preview, app::PaneLayout layout) {
    const PaneGrid g = pane_grid(layout);
    const Rect in{preview.x + kPreviewInset, preview.y + kPreviewInset, preview.width - 2 * kPreviewInset,
                  preview.height - 2 * kPreviewInset};
    const float cw = (in.width - kPreviewGap * float(g.columns - 1)) / float(g.columns);
    const float ch = (in.height - kPreviewGap * float(g.rows - 1)) / float(g.rows);
    std::vector<Rect> out;
    for (std::size_t row = 0; row < g.rows; ++row)
        for (std::size_t col = 0; col < g.columns; ++col)
            out.push_back(
                Rect{in.x + float(col) * (cw + kPreviewGap), in.y + float(row) * (ch + kPreviewGap), cw, ch});
    return out;
}

// A title of 300 and a name of 100 in 200 px are both halved, to 150 and 50. Negative space, as in
// a very narrow pane, counts as 0 and gives both no width.
HeaderTextWidths header_text_widths(float title_width, float name_width, float space) {
    const float total = title_width + name_width;
    if (total <= space) return {title_width, name_width};
    const float s = std::max(0.0f, space);
    // Guards the division: two empty texts get this far only when `space` is negative.
    if (total <= 0) return {0, 0};
    return {title_width * (s / total), name_width * (s / total)};
}

// ---- The area ----

void show_editor_area(Ui& ui, EditorContext& ctx) {
    Kit& kit = ui.kit();
    const Rect area = ui.max_rect();
    // A copy taken before anything is drawn, so the tab strip sees the drag as it stood at the
    // start of the frame, whatever happens to the kit's payload later.
    std::optional<TabDragPayload> payload_at_start;
    if (const TabDragPayload* p = kit.drag_payload<TabDragPayload>()) payload_at_start = *p;

    Rect panes = area;
    // Without tabs there is no row, and so no layout button either; the panes get the full height.
    if (!ctx.app.tabs.empty()) {
        show_tab_row(ui, ctx, Rect{area.x, area.y, area.width, kTabRowHeight}, payload_at_start);
        panes = Rect{area.x, area.y + kTabRowHeight, area.width, std::max(0.0f, area.height - kTabRowHeight)};
    }
    if (ctx.app.editor.layout == PaneLayout::Single || ctx.app.editor.panes.empty())
        show_single(ui, ctx, panes);
    else
        show_split(ui, ctx, panes);
    // Last, so that it is painted over the drop targets on the same overlay and after a drop has
    // had its chance to take the payload.
    paint_drag_label(kit);
}

}  // namespace korvel::ui
