/*
 * Draws the Explorer panel anew each frame: the background, the header's buttons, the search
 * field, then the scrolled tree with its menus. The search field edits the raw query before the
 * tree is asked for, so typing filters the rows in the same frame. The rows come from the model's
 * kept tree, and ExplorerKept, stored in the toolkit's memory, holds their laid-out texts by row
 * index, so both lists have to be kept the same length. Clicks change no workbench state here;
 * they append actions to the context's queue.
 */
#include "ui/chrome/explorer.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "ui/chrome/connection_marks.hpp"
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
#include "ui/kit/text_field.hpp"
#include "ui/kit/text_layout.hpp"

namespace korvel::ui {
namespace {

using app::ExplorerMenu;
using app::ExplorerMenuItem;
using app::ExplorerRowSpec;
using app::RowBadge;
using app::RowBadgeKind;
using app::RowChevron;

constexpr float kHeaderInsetLeft = 12, kHeaderInsetRight = 6;
constexpr float kExplorerHeaderButton = 28, kExplorerHeaderButtonGap = 2;
constexpr float kSearchGapBelow = 8, kSearchLeft = 8;
constexpr float kTreeTop = 2, kTreeBottom = 12;
constexpr float kChevronSize = 12, kTreeIconSize = 14;
constexpr float kBadgeGap = 6, kBadgeGlyphSize = 12;
constexpr float kUnitPillHeight = 16, kUnitPillRadius = 3, kUnitPillMinWidth = 20, kUnitPillPad = 8;
constexpr float kMenuButtonGap = 4, kMenuButtonRadius = 4;
constexpr float kEmptyLeft = 12, kEmptyTop = 10;
// The unit pills' numbers.
constexpr TextStyleFont kUnitPillText{Family::MonoMedium, 10.5f};
constexpr std::string_view kExplorerSearchHint = "Search devices, unit IDs, registers";
constexpr std::uint64_t kTreeSalt = 0x4578706cu;  // "Expl"

// Every channel, alpha included, times `f` (premultiplied colours fade this way).
app::Color32 times(app::Color32 c, float f) {
    const auto ch = [f](std::uint8_t v) {
        // Rounds to nearest: 255 times 0.25 is 63.75 and becomes 64. The clamp keeps a factor
        // above 1 from wrapping around in the byte.
        return std::uint8_t(std::clamp(std::lround(float(v) * f), 0L, 255L));
    };
    return app::Color32{ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// Paints one line with its right edge at `right`, centred on `cy`; returns its left edge.
float paint_right_aligned_text(Painter& p, const Galley& g, float right, float cy) {
    const float left = right - g.width;
    paint_galley_centred(p, g, left, cy);
    return left;
}

// The text of a badge laid out; none for the marks without one.
std::shared_ptr<const Galley> badge_text(TextLayoutCache& layouts, const ThemeColors& t, const RowBadge& b) {
    const app::Color32 c = tone_color(t, b.tone);
    // Marks without text yield null rather than being left out, so the caller can store one entry
    // per badge and look it up by the badge's index.
    switch (b.kind) {
        case RowBadgeKind::Note:
            return one_line(layouts, b.text, text_style::small, c);
        case RowBadgeKind::Mono:
            return one_line(layouts, b.text, text_style::mono_note, c);
        case RowBadgeKind::Danger:
        case RowBadgeKind::Warning:
            return one_line(layouts, b.text, text_style::caption, c);
        case RowBadgeKind::Icon:
        case RowBadgeKind::Dot:
            break;
    }
    return nullptr;
}

// Paints one badge with its laid-out text (badge_text) against `right`; returns the new right edge (gap
// included).
float paint_badge(Painter& p, const ThemeColors& t, const RowBadge& b, const Galley* text, float right,
                  float cy) {
    const app::Color32 c = tone_color(t, b.tone);
    switch (b.kind) {
        case RowBadgeKind::Note:
        case RowBadgeKind::Mono:
            // A badge without a layout takes no room and leaves the edge where it was.
            if (text == nullptr) return right;
            return paint_right_aligned_text(p, *text, right, cy) - kBadgeGap;
        case RowBadgeKind::Danger:
        case RowBadgeKind::Warning: {
            if (text == nullptr) return right;
            const float left = paint_right_aligned_text(p, *text, right, cy);
            // The 12 px glyph is centred 10 px left of the text, so it spans left - 16 to left -
            // 4. With `right` at 200 and a 40 px text, the text starts at 160, the glyph at 144,
            // and the next badge ends at 138.
            paint_glyph(p, Point{left - 10, cy}, kBadgeGlyphSize, c, glyph_text(b.glyph));
            return left - 16 - kBadgeGap;
        }
        case RowBadgeKind::Icon:
            paint_glyph(p, Point{right - 6, cy}, kBadgeGlyphSize, c, glyph_text(b.glyph));
            return right - 12 - kBadgeGap;
        case RowBadgeKind::Dot:
            // The faded halo goes first so the solid dot lies on top. Its radius of 5 reaches 1 px
            // beyond the 8 px counted for the mark on each side.
            p.fill_circle(Point{right - 4, cy}, 5, times(c, 0.25f));
            p.fill_circle(Point{right - 4, cy}, 3, c);
            return right - 8 - kBadgeGap;
    }
    return right;
}

// The tip of a badge while the pointer rests on it; the row under it still takes the clicks.
void badge_tip(Ui& ui, const Response& row, const RowBadge& b, const Rect& area) {
    Response r = row;
    // Works on a copy of the row's response with the tip's text mixed into the id, so the tip is
    // told apart from the row and the row's own response stays untouched.
    r.id = row.id ^ WidgetId(std::hash<std::string>{}(b.tip));
    r.rect = area;
    const std::optional<Point> at = ui.kit().pointer();
    // The row has to be hovered as well, so a pointer that lies inside the area while the row is
    // not hovered brings up no tip. Without a pointer there is no tip.
    r.hovered = row.hovered && at && contains(area, *at);
    show_hover_tip(r, b.tip);
}

// Splits the label into up to three sections, with the matched part in the title style and the
// link colour.
TextJob label_job(const ExplorerRowSpec& s, std::string_view query, const ThemeColors& t) {
    const TextStyleFont style = s.medium ? text_style::body_medium : text_style::body;
    TextJob job;
    const auto match = s.highlight ? app::explorer_label_match(s.label, query) : std::nullopt;
    if (!match) {
        job.sections.push_back(text_section(s.label, style, t.text));
        return job;
    }
    const std::string_view label = s.label;
    // The match is a half-open range, and a part before or after it is added only when it has
    // text. A match of 0 to 4 in "Pump 2" gives two sections, "Pump" and " 2".
    if (match->begin > 0) job.sections.push_back(text_section(label.substr(0, match->begin), style, t.text));
    job.sections.push_back(
        text_section(label.substr(match->begin, match->end - match->begin), text_style::title, t.link));
    if (match->end < label.size())
        job.sections.push_back(text_section(label.substr(match->end), style, t.text));
    return job;
}

// `button` stays empty for a row without a menu, so callers test it before use.
struct RowResponses {
    Response row;
    std::optional<Response> button;
};

// A row's laid-out texts, kept while the tree, the theme and the fonts stay; the label also while the
// width it is cut to stays.
struct ExplorerRowTexts {
    bool made = false;                                  // the badges, the pill and the chip
    std::vector<std::shared_ptr<const Galley>> badges;  // by badge; none for marks without text
    std::shared_ptr<const Galley> pill;
    std::shared_ptr<const Galley> chip;  // the initials on a connection's chip
    std::string menu_name;               // the menu button's; empty until first asked for
    std::shared_ptr<const Galley> label;
    // Below every real limit, since those are floored at 0.
    float label_limit = -1;
};

// The tree and its rows' texts, kept between frames.
struct ExplorerKept {
    app::ExplorerTreeCache tree;
    std::uint64_t builds = 0;  // of the tree `rows` were made for
    // Only the address is compared; nothing reads through this pointer.
    const ThemeColors* theme = nullptr;
    std::uint64_t generation = 0;  // of the layouts they were taken from
    std::vector<ExplorerRowSpec> specs;  // what `rows` were made from, with the query
    std::string query;
    std::vector<ExplorerRowTexts> rows;
};

// Puts the kind in the top byte, the unit from bit 48 and the index from bit 0. Kind 2, unit 17,
// index 3 gives 0x0211000000000003. Keys stay distinct as long as kind and unit fit 8 bits each
// and the index 48.
std::uint64_t node_key(const app::TreeNode& n) {
    return (std::uint64_t(n.kind) << 56) ^ (std::uint64_t(n.unit) << 48) ^ std::uint64_t(n.index);
}

// One 24 px row: paints it and reports the clicks on it and on its menu button.
RowResponses explorer_item_row(Ui& ui, const ExplorerRowSpec& s, std::string_view query, bool menu_open,
                               ExplorerRowTexts& kept) {
    const ThemeColors& t = ui.theme();
    // Rows are drawn every frame and their texts seldom change: their layouts are kept.
    TextLayoutCache& layouts = ui.kit().layouts();
    if (s.menu != ExplorerMenu::None && kept.menu_name.empty()) kept.menu_name = s.label + " menu";
    // The id comes from the node and not from the row's position, so it survives rows being
    // filtered out or added above.
    const WidgetId id = ui.id(node_key(s.node));
    RowResponses out;
    // Space is taken for every row, seen or not, because the rows below and the scrolled height
    // depend on it.
    out.row = ui.allocate(Size{std::max(1.0f, ui.available_width()), kExplorerRowHeight}, id, Sense::Click,
                          true, s.label);
    const Rect row = out.row.rect;
    if (s.menu != ExplorerMenu::None)
        out.button = ui.interact(app::explorer_menu_button_rect(row), ui.id(node_key(s.node) ^ 0x6d6f7265u),
                                 Sense::Click, true, kept.menu_name);
    // A row out of view still returns its responses but lays out no text, so a long tree costs
    // layouts only for the rows that have been seen.
    if (!ui.is_visible(row) || ui.sizing()) return out;

    // Made on first sight. The pill's colour depends on s.selected, so these texts fit only the
    // spec they were made from; show_explorer passes an empty entry when the spec differs.
    if (!kept.made) {
        kept.made = true;
        kept.badges.clear();
        for (const RowBadge& b : s.badges) kept.badges.push_back(badge_text(layouts, t, b));
        if (s.chip && !s.initials.empty()) kept.chip = layouts.layout(chip_text_job(s.initials, true));
        if (s.pill)
            kept.pill = layouts.layout(
                text_job(std::to_string(*s.pill), kUnitPillText, s.selected ? t.text : t.text_muted));
    }
    Painter& p = ui.painter();
    ClipGuard clip(p, row);
    // The button's hover counts as the row's, so the fill stays and the ellipsis does not vanish
    // as the pointer moves onto it.
    const bool over_row = out.row.hovered || (out.button && out.button->hovered);
    if (s.selected)
        p.fill(row, t.fill_selected);
    else if (over_row)
        p.fill(row, t.fill_sunken);

    const float cy = row.y + row.height / 2;
    if (s.chevron != RowChevron::None)
        paint_glyph(p, Point{app::explorer_row_chevron_x(row, s.indent), cy}, kChevronSize, t.text_faint,
                    s.chevron == RowChevron::Open ? icon::chevron_down : icon::chevron_right);
    const float x1 = app::explorer_row_icon_x(row, s.indent);
    if (s.chip)
        paint_chip_rect(p, Rect{x1, cy - kConnectionChipSize / 2, kConnectionChipSize, kConnectionChipSize},
                        *s.chip, kept.chip.get(), true);
    else
        paint_glyph(p, Point{x1 + kTreeIconSize / 2, cy}, kTreeIconSize, t.text_muted, glyph_text(s.icon));

    // From here `right` moves leftwards past the menu button and each badge; what is left between
    // it and `x2` goes to the label.
    float right = row.x + row.width - 8;
    if (out.button) {
        const Rect b = out.button->rect;
        // The button's room is set aside even while its ellipsis is not painted, so badges and
        // label do not jump when the pointer enters the row.
        right = b.x - 6;
        if (over_row || menu_open) {
            const bool lit = out.button->hovered || menu_open;
            if (lit) p.fill(b, t.fill_hover, kMenuButtonRadius);
            paint_glyph(p, Point{b.x + b.width / 2, b.y + b.height / 2}, kChevronSize,
                        lit ? t.text : t.text_muted, icon::ellipsis);
        }
    }
    // Runs from the last badge to the first because painting goes right to left; on screen they
    // read in list order. An empty list ends the loop before the first access.
    for (std::size_t i = s.badges.size(); i-- > 0;) {
        const RowBadge& b = s.badges[i];
        const float before = right;
        right = paint_badge(p, t, b, i < kept.badges.size() ? kept.badges[i].get() : nullptr, right, cy);
        // `right` already includes the gap, so it is added back to find the badge's left edge. An
        // Icon badge painted at 200 leaves `right` at 182, and its area starts at 188 and is 12
        // wide.
        if (!b.tip.empty())
            badge_tip(ui, out.row, b, Rect{right + kBadgeGap, row.y, before - right - kBadgeGap, row.height});
    }

    // The same 20 px column serves the chip and the 14 px icon, so labels line up at one indent.
    float x2 = x1 + 20;
    if (s.pill && kept.pill) {
        const std::shared_ptr<const Galley>& num = kept.pill;
        // An 8 px number gives 16, raised to 20; an 18 px number gives 26.
        const float w = std::max(num->width + kUnitPillPad, kUnitPillMinWidth);
        const Rect pill{x2, cy - kUnitPillHeight / 2, w, kUnitPillHeight};
        p.fill(pill, times(t.text, s.selected ? 0.12f : 0.07f), kUnitPillRadius);
        paint_galley_centred(p, *num, std::round(pill.x + (w - num->width) / 2), cy);
        x2 += w + 6;
    }
    const float limit = std::max(0.0f, right - x2 - 4);
    // The label is laid out apart from the other texts because its cut depends on the free width,
    // which changes with the panel's width. An unchanged limit reuses the layout.
    if (!kept.label || kept.label_limit != limit) {
        TextJob job = label_job(s, query, t);
        // The job has to be cut before it is laid out, as the finished layout is what gets kept.
        cut_to_one_line(job, limit);
        kept.label = layouts.layout(job);
        kept.label_limit = limit;
    }
    paint_galley_centred(p, *kept.label, x2, cy);
    return out;
}

// Removes the spacing so that headings, separators and items follow each other without gaps.
void show_menu_items(Ui& m, const std::vector<ExplorerMenuItem>& items,
                     std::vector<app::AppAction>& actions) {
    m.set_spacing(0, 0);
    for (const ExplorerMenuItem& it : items) {
        switch (it.kind) {
            case ExplorerMenuItem::Kind::Heading:
                menu_heading(m, it.label);
                break;
            case ExplorerMenuItem::Kind::Separator:
                menu_separator(m);
                break;
            case ExplorerMenuItem::Kind::Item: {
                MenuItemSpec spec;
                spec.icon = std::string(glyph_text(it.icon));
                spec.label = it.label;
                spec.danger = it.danger;
                // The items are const here, so the queue gets a clone. An item without an action
                // can be clicked but queues nothing.
                if (menu_item(m, spec).clicked && it.action)
                    actions.push_back(app::clone_app_action(*it.action));
                break;
            }
        }
    }
}

// Where a row's context menu opened: at the pointer.
struct ContextAnchor {
    // Kept in the toolkit's memory because the pointer moves on while the menu has to stay where
    // it opened.
    Point at;
};

void show_header(Ui& ui, ExplorerContext& ctx) {
    const Rect strip = ui.allocate_rect(Size{std::max(1.0f, ui.available_width()), kExplorerHeaderHeight});
    const ThemeColors& t = ui.theme();
    const Rect inner{strip.x + kHeaderInsetLeft, strip.y,
                     std::max(1.0f, strip.width - kHeaderInsetLeft - kHeaderInsetRight),
                     std::max(1.0f, strip.height - 1)};
    if (ui.is_visible(strip)) {
        const std::shared_ptr<const Galley> title =
            ui.kit().layouts().layout(text_job("Explorer", text_style::title, t.text));
        paint_galley(ui.painter(), *title,
                     Point{inner.x, std::round(inner.y + (inner.height - title->height) / 2)});
    }
    // The flow runs from the right, so the buttons appear in reverse of the calls: the plus, added
    // first, sits at the far right and the folder at the left.
    Ui buttons = ui.child(inner, Flow::RightToLeft, 0x68656164u);
    buttons.set_cross(Cross::Center);
    buttons.set_spacing(kExplorerHeaderButtonGap, 0);
    if (icon_button(buttons, icon::plus, "New connection (Ctrl N)", kExplorerHeaderButton).clicked)
        ctx.actions.push_back(app::action::NewConnection{});
    if (icon_button(buttons, icon::usb, "Scan for serial ports", kExplorerHeaderButton).clicked)
        ctx.actions.push_back(app::action::NewConnectionScanPorts{});
    // A site comes into being when a connection names it.
    if (icon_button(buttons, icon::folder_plus, "New site", kExplorerHeaderButton).clicked)
        ctx.actions.push_back(app::action::NewConnection{});
}

void show_search(Ui& ui, ExplorerContext& ctx) {
    const Rect row_rect = ui.allocate_rect(Size{std::max(1.0f, ui.available_width()), kExplorerSearchHeight});
    Ui row = ui.child(row_rect, Flow::LeftToRight, 0x73726368u);
    row.add_space(kSearchLeft);
    const WidgetId was_focused = row.id("search-focus");
    // Last frame's focus, read before the field runs: on the frame of the Escape press the field
    // may have given up the focus already, and r.has_focus alone would miss the key.
    const bool focused_before = ui.kit().memory().get<bool>(was_focused, false);
    const float avail = row.available_width();
    // Leaves 8 px free at the right. An unbounded width is passed on as it is, since there is no
    // edge to keep away from.
    const float width = std::isfinite(avail) ? std::max(1.0f, avail - 8) : avail;
    const Response r = search_text_field(row, ctx.query, kExplorerSearchHint, width);
    // The toolkit's editor reverts the text on Escape and lets go of the focus; the field clears instead.
    if ((r.has_focus || focused_before) && key_pressed(Key::Escape)) ctx.query.clear();
    // Stored last, for the next frame's Escape test.
    ui.kit().memory().get<bool>(was_focused) = r.has_focus;
}

}  // namespace

void show_explorer(Ui& outer, ExplorerContext& ctx) {
    const Rect rect = outer.max_rect();
    const ThemeColors& t = outer.theme();
    Ui ui = outer.child(rect, Flow::TopDown, 0x6578706cu, true);
    ui.set_spacing(0, 0);
    Painter& p = ui.painter();
    p.fill(rect, t.fill_panel);
    // A 1 px line along the right edge, painted over the panel's fill and therefore after it.
    p.fill(Rect{rect.x + rect.width - 1, rect.y, 1, rect.height}, t.fill_chrome);

    show_header(ui, ctx);
    show_search(ui, ctx);
    ui.add_space(kSearchGapBelow);

    const std::optional<app::TreeNode> selected = app::explorer_selected_node(ctx.app);
    // Taken after show_search, which may just have edited or cleared ctx.query.
    const std::string query = app::normalise_explorer_query(ctx.query);
    // The tree is built again only when what it shows changed, and a row's texts laid out again only when
    // the row changed.
    ExplorerKept& kept = ui.kit().memory().get<ExplorerKept>(ui.id("explorer-kept"));
    const std::vector<ExplorerRowSpec>& rows = app::kept_explorer_tree(kept.tree, ctx.app, query, selected);
    const std::uint64_t generation = ui.kit().layouts().generation();
    // Colours are part of the layouts, the layouts belong to one generation of the cache, and the
    // highlighted match depends on the query, so a change in any of the three drops the texts of
    // all rows. The emptied list then differs in length from a tree that has rows, which triggers
    // the refill below.
    if (kept.theme != &t || kept.generation != generation || kept.query != query) {
        kept.specs.clear();
        kept.rows.clear();
        kept.theme = &t;
        kept.generation = generation;
        kept.query = query;
    }
    if (kept.builds != kept.tree.builds || kept.rows.size() != rows.size()) {
        // A row that reads as it did keeps its texts: the rows change one connection at a time.
        std::vector<ExplorerRowTexts> next(rows.size());
        // Rows are compared by position, within the shortest of the three lists. When a row is
        // inserted at index 3, rows 0 to 2 keep their texts, and a later one does so only if it
        // equals the row that stood at its index before.
        for (std::size_t i = 0; i < rows.size() && i < kept.specs.size() && i < kept.rows.size(); ++i)
            if (kept.specs[i] == rows[i]) next[i] = std::move(kept.rows[i]);
        // Texts, specs and build number are replaced together; the next comparison relies on spec
        // `i` describing the texts at `i`.
        kept.rows = std::move(next);
        kept.specs = rows;
        kept.builds = kept.tree.builds;
    }
    const std::optional<std::string> nothing = app::explorer_nothing_matches(ctx.query, rows);
    std::optional<Galley> nothing_text;
    if (nothing) nothing_text = layout_text(text_job(*nothing, text_style::note, t.text_faint));

    const float width = std::max(1.0f, ui.available_width());
    // Has to add up to what the loop below allocates: ten rows give 2 + 240 + 12 = 254. A new
    // element in the tree needs its height added here too.
    float content_h = kTreeTop + kExplorerRowHeight * float(rows.size()) + kTreeBottom;
    if (nothing_text) content_h += nothing_text->height + 2 * kEmptyTop;
    ScrollAreaSpec spec;
    spec.id_salt = kTreeSalt;
    spec.content = Size{width, content_h};
    ScrollArea area(ui, spec);
    Ui& tree = area.ui();
    // Any spacing between rows would make the tree taller than content_h.
    tree.set_spacing(0, 0);
    tree.add_space(kTreeTop);
    Kit& kit = tree.kit();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ExplorerRowSpec& s = rows[i];
        // Both popups get ids derived from the node, with a different constant each, so the
        // context menu and the button's menu of one row open and close separately.
        const WidgetId base = tree.id(node_key(s.node));
        const WidgetId context_menu = base ^ 0x63747875u;
        const WidgetId button_menu = base ^ 0x62746e6du;
        // Passing the open state keeps the ellipsis painted and lit while its menu shows, even
        // after the pointer has left the row.
        const RowResponses r = explorer_item_row(tree, s, query, popup_open(kit, button_menu), kept.rows[i]);
        if (r.row.clicked && s.on_click) ctx.actions.push_back(app::clone_app_action(*s.on_click));
        if (s.menu == ExplorerMenu::None) continue;
        if (r.button && r.button->clicked) toggle_popup(kit, button_menu, r.button->id);
        if (r.row.secondary_clicked) {
            const std::optional<Point> at = kit.pointer();
            // Without a pointer position the menu opens at the row's lower left corner.
            kit.memory().get<ContextAnchor>(context_menu) =
                ContextAnchor{at.value_or(Point{r.row.rect.x, r.row.rect.y + r.row.rect.height})};
            open_popup(kit, context_menu);
        }
        // Menus are shown from inside the row loop, after the clicks are handled. A menu whose row
        // has left the tree is therefore not drawn.
        if (popup_open(kit, context_menu)) {
            const ContextAnchor* a = kit.memory().find<ContextAnchor>(context_menu);
            // The rectangle has no size, so the menu hangs from a single point; without a stored
            // anchor that is the row's upper left corner.
            const Rect at{a ? a->at.x : r.row.rect.x, a ? a->at.y : r.row.rect.y, 0, 0};
            // Built only while the menu is open and again each frame, so the items follow the
            // current state and recording.
            const auto items =
                app::explorer_menu_items(ctx.app, s, ctx.recording_running, ctx.recording_connection);
            show_popup(tree, context_menu, anchored_popup(at, Side::Below, Side::Above, 0),
                       [&](Ui& m) { show_menu_items(m, items, ctx.actions); });
        }
        if (r.button && popup_open(kit, button_menu)) {
            const auto items =
                app::explorer_menu_items(ctx.app, s, ctx.recording_running, ctx.recording_connection);
            show_popup(tree, button_menu,
                       anchored_popup(r.button->rect, Side::Below, Side::Above, kMenuButtonGap),
                       [&](Ui& m) { show_menu_items(m, items, ctx.actions); });
        }
    }
    if (nothing_text) {
        // Takes the same height that was added to content_h for the message, padding above and
        // below included.
        const Rect line = tree.allocate_rect(Size{width, nothing_text->height + 2 * kEmptyTop});
        if (tree.is_visible(line))
            paint_galley(tree.painter(), *nothing_text, Point{line.x + kEmptyLeft, line.y + kEmptyTop});
    }
    tree.add_space(kTreeBottom);
}

}  // namespace korvel::ui
