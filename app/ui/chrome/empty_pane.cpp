/*
 * Draws the body of a split editor's empty pane, and the numbered badge that stands for a pane.
 * show_empty_pane_body lays the texts out first, because the wrapped hint's height and the number
 * of suggested tabs decide the total height, and that height decides between centring and
 * scrolling. Painting then places everything from the same offsets, so a change to a constant has
 * to keep empty_pane_content_height and the painted positions in step. The workbench state is only
 * read; a click on a suggested tab appends an action to the caller's vector.
 */
#include "ui/chrome/empty_pane.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "model/workbench/workspace.hpp"
#include "ui/chrome/connection_marks.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/scroll_area.hpp"
#include "ui/kit/text_layout.hpp"

namespace korvel::ui {
namespace {

constexpr std::size_t kMaxSuggestions = 5;
constexpr float kPaneBadgeHeight = 16;
constexpr float kPaneBadgeRadius = 3;
constexpr float kPaneBadgePadding = 8;

// The placeholder, from its top: the icon tile, the title's centre line, the hint.
constexpr float kIconTile = 40;
constexpr float kIconTileRadius = 8;
constexpr float kIconScale = 1.25f;
constexpr float kIconBox = 20;
constexpr float kIconStroke = 1.625f;
constexpr float kIconRadius = 2;
constexpr float kTitleCentre = 57.425f;
constexpr float kHintTop = 74.85f;
constexpr float kHintLine = 18;
constexpr float kHintMargin = 32;  // 16 px each side
constexpr float kHintMinWrap = 40;
constexpr float kHintMaxWrap = 290;

// The list below the hint.
constexpr float kListGap = 14;    // hint to the list's top
// Has to equal kListGap + kRowsTop (14 + 22 = 36), or the computed height no longer matches where
// the rows are painted.
constexpr float kListSpace = 36;  // the heading and the gaps around the rows
constexpr float kListMaxWidth = 320;
constexpr float kHeadingInset = 8;
constexpr float kHeadingBottom = 14;
constexpr float kRowsTop = 22;
constexpr float kEmptyRowHeight = 28;
// One more than kEmptyRowHeight, which leaves 1 px between neighbouring rows.
constexpr float kRowPitch = 29;
constexpr float kRowRadius = 6;
constexpr float kEmptySquareLeft = 8;
constexpr float kRowIconCentre = 30;
constexpr float kRowIconSize = 14;
constexpr float kRowTitleLeft = 44;
constexpr float kRowEnd = 8;
constexpr float kRowNameGap = 8;

// Scrolling: room above and below the placeholder.
constexpr float kScrollMargin = 48;
// Half of kScrollMargin, so the scrolled placeholder has the same 24 px above and below it.
constexpr float kScrollTop = 24;

// Folds the label in byte by byte, xor then multiply, and mixes the pane in last. Pane 0 adds
// nothing, and as the multiplier is odd, two panes under one label never share a key.
std::uint64_t pane_key(std::string_view what, std::size_t pane) {
    std::uint64_t h = 1469598103934665603ull;
    for (char c : what) h = (h ^ std::uint8_t(c)) * 1099511628211ull;
    return h ^ (std::uint64_t(pane) * 0x9E3779B97F4A7C15ull);
}

std::string hint_text(bool focused) {
    return focused ? "Click a tab above and it opens here, or drag one in."
                   : "Drag a tab here, or click this pane and then a tab.";
}

// The texts are laid out once and serve both the measuring and the painting.
struct Placeholder {
    Galley title;
    LineHeightLayout hint;
    std::vector<std::size_t> suggestions;
    float height = 0;
};

Placeholder lay_out(const app::WorkbenchState& app, std::size_t pane, float body_width,
                    const ThemeColors& t) {
    Placeholder p;
    // Panes count from 0 in the code and from 1 on screen: pane 0 reads "Nothing in pane 1 yet".
    p.title = one_line("Nothing in pane " + std::to_string(pane + 1) + " yet", text_style::title, t.text);
    TextJob hint = text_job(hint_text(app.editor.focused_pane == pane), text_style::note, t.text_muted,
                            empty_pane_hint_wrap(body_width));
    hint.align = TextAlign::Center;
    p.hint = layout_with_line_height(std::move(hint), kHintLine);
    p.suggestions = empty_pane_suggestions(app);
    // Needs the hint and the suggestions set above, so it comes last.
    p.height = empty_pane_content_height(p.hint.galley.height, p.suggestions.size());
    return p;
}

// Scales the model's rectangles by 1.25 from `origin`: a rectangle 16 units wide becomes 20 px,
// the width of kIconBox.
void paint_layout_icon(Painter& painter, app::PaneLayout layout, Point origin, Color32 colour) {
    for (const app::IconRect& r : app::pane_layout_icon(layout))
        painter.stroke(Rect{origin.x + r.x * kIconScale, origin.y + r.y * kIconScale, r.w * kIconScale,
                            r.h * kIconScale},
                       colour, kIconRadius, kIconStroke);
}

// The placeholder with its top at `top`, centred on `centre_x`, in a body `body_width` wide.
void show_empty_pane(Ui& ui, const app::WorkbenchState& app, std::size_t pane, const Placeholder& p,
                     float top, float centre_x, float body_width, std::vector<app::AppAction>& actions) {
    const ThemeColors& t = ui.theme();
    Painter& painter = ui.painter();

    const Rect tile{centre_x - kIconTile / 2, top, kIconTile, kIconTile};
    if (ui.is_visible(tile)) {
        painter.fill(tile, t.fill_sunken, kIconTileRadius);
        paint_layout_icon(painter, app.editor.layout,
                          Point{tile.x + kIconTile / 2 - kIconBox / 2, tile.y + kIconTile / 2 - kIconBox / 2},
                          t.text_faint);
    }
    paint_galley_centred(painter, p.title, centre_x - p.title.width / 2, top + kTitleCentre);
    paint_galley(painter, p.hint.galley,
                 Point{centre_x - p.hint.galley.width / 2, top + kHintTop + p.hint.offset});

    // Without suggestions there is no heading either, and empty_pane_content_height leaves out
    // kListSpace in the same case.
    if (p.suggestions.empty()) return;
    const SuggestionList list = suggestion_list(top, centre_x, body_width, p.hint.galley.height);
    const Galley heading = one_line("Open here", text_style::caption, t.text_faint);
    // The heading hangs from its bottom edge, 14 px below the list's top, so the 8 px down to the
    // first row stay the same whatever the font's height.
    paint_galley(painter, heading,
                 Point{list.left + kHeadingInset, list.top + kHeadingBottom - heading.height});

    for (std::size_t k = 0; k < p.suggestions.size(); ++k) {
        const std::size_t tab_index = p.suggestions[k];
        const app::Tab& tab = app.tabs[tab_index];
        const std::string title = app::tab_title(app.rows, tab);
        const Rect row = suggestion_row(list, k);
        // The id holds the pane in its upper 32 bits and the tab's index below, not the row number
        // `k`, so a row keeps its id when an earlier tab drops out of the list. Tab 3 in pane 1
        // gives 0x100000003.
        const Response r = ui.interact(row, ui.id((std::uint64_t(pane) << 32) | std::uint64_t(tab_index)),
                                       Sense::Click, true, title);
        if (r.clicked) actions.push_back(app::action::PutTabInPane{tab_index, pane});
        // The row has been registered by now; what follows is only painting, so a row out of view
        // skips its text layouts.
        if (!r.visible) continue;
        if (r.hovered) {
            painter.fill(row, t.fill_sunken, kRowRadius);
            ui.kit().set_hand_cursor();
        }
        const app::TabConnectionLabel label = app::tab_connection_label(app.rows, tab);
        const float cy = row.y + row.height / 2;
        paint_connection_square(painter, row.x + kEmptySquareLeft, cy, label.colour);
        paint_glyph(painter, Point{row.x + kRowIconCentre, cy}, kRowIconSize, t.text_muted,
                    glyph_text(app::tab_kind_icon(tab.kind)));
        const Galley name = one_line(label.name, text_style::small, t.text_faint);
        // The connection's name is placed first, against the right edge, and the title is cut to
        // what remains. In a 320 px row a 60 px name starts at 252, so the title, from 44, gets
        // 252 - 8 - 44 = 200 px.
        const float name_x = row.x + row.width - kRowEnd - name.width;
        paint_galley_centred(painter, name, name_x, cy);
        const float title_x = row.x + kRowTitleLeft;
        const Galley shown =
            one_line(title, text_style::body, t.text, std::max(1.0f, name_x - kRowNameGap - title_x));
        paint_galley_centred(painter, shown, title_x, cy);
    }
}

}  // namespace

// A 6 px number gives 14, raised to 16, which makes a square; a 20 px number gives 28.
float pane_badge_width(float text_width) {
    return std::max(text_width + kPaneBadgePadding, kPaneBadgeHeight);
}

// Returns indices into app.tabs, so they hold only while that list stays unchanged.
std::vector<std::size_t> empty_pane_suggestions(const app::WorkbenchState& app) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < app.tabs.size() && out.size() < kMaxSuggestions; ++i)
        if (!app::find_pane_with_tab(app.editor, app.tabs[i])) out.push_back(i);
    return out;
}

// A 200 px body wraps at 168 and a 400 px one at 290. Below 72 px the lower limit of 40 takes
// over, and the side margins shrink.
float empty_pane_hint_wrap(float body_width) {
    return std::clamp(body_width - kHintMargin, kHintMinWrap, kHintMaxWrap);
}

// An 18 px hint with two suggestions gives 74.85 + 18 + 36 + 58 = 186.85; the last row ends 1 px
// above that, as each row counts with its gap.
float empty_pane_content_height(float hint_height, std::size_t suggestions) {
    float h = hint_height + kHintTop;
    if (suggestions > 0) h += kListSpace + kRowPitch * float(suggestions);
    return h;
}

// The margin counts as needed room, so a centred placeholder has about 24 px or more above and
// below it. With a height of 186.85, scrolling starts below 234.85.
bool empty_pane_scrolls(float body_height, float content_height) {
    return body_height < content_height + kScrollMargin;
}

float empty_pane_top(const Rect& body, float content_height) {
    return std::round(body.y + body.height / 2 - content_height / 2);
}

// A 300 px body gives a list 268 px wide, a 500 px one the full 320. The braces fill left, width
// and top in the order the struct declares them.
SuggestionList suggestion_list(float top, float centre_x, float body_width, float hint_height) {
    const float width = std::max(1.0f, std::min(body_width - kHintMargin, kListMaxWidth));
    return SuggestionList{centre_x - width / 2, width, top + kHintTop + hint_height + kListGap};
}

Rect suggestion_row(const SuggestionList& list, std::size_t k) {
    return Rect{list.left, list.top + kRowsTop + kRowPitch * float(k), list.width, kEmptyRowHeight};
}

Galley pane_number_text(std::size_t pane, Color32 colour) {
    return one_line(std::to_string(pane + 1), text_style::pane_number, colour);
}

float paint_pane_badge(Painter& painter, std::size_t pane, bool focused, const ThemeColors& theme, float x,
                       float centre_y) {
    const Galley text = pane_number_text(pane, focused ? theme.text_on_primary : theme.text_muted);
    const float w = pane_badge_width(text.width);
    // Only the y is rounded here; `x` is used as the caller passes it.
    const Rect box{x, std::round(centre_y - kPaneBadgeHeight / 2), w, kPaneBadgeHeight};
    if (focused)
        painter.fill(box, theme.primary, kPaneBadgeRadius);
    else
        painter.stroke(box, theme.outline, kPaneBadgeRadius, 1);
    paint_galley(painter, text,
                 Point{box.x + (w - text.width) / 2, box.y + (kPaneBadgeHeight - text.height) / 2});
    return w;
}

void show_empty_pane_body(Ui& ui, const app::WorkbenchState& app, std::size_t pane,
                          std::vector<app::AppAction>& actions) {
    const Rect max = ui.max_rect();
    // A pane squeezed to nothing still gets a body of 1 by 1, so the widths and heights below stay
    // positive.
    const Rect body{max.x, max.y, std::max(1.0f, max.width), std::max(1.0f, max.height)};
    Ui child = ui.child(body, Flow::TopDown, pane_key("empty-pane", pane), true);
    const Placeholder p = lay_out(app, pane, body.width, child.theme());
    const float centre_x = body.x + body.width / 2;

    if (!empty_pane_scrolls(body.height, p.height)) {
        show_empty_pane(child, app, pane, p, empty_pane_top(body, p.height), centre_x, body.width, actions);
        return;
    }
    ScrollAreaSpec spec;
    spec.id_salt = pane_key("empty-pane-scroll", pane);
    spec.vertical = true;
    // Adds the same margin as empty_pane_scrolls, so the content is taller than the body whenever
    // this branch runs.
    spec.content = Size{body.width, p.height + kScrollMargin};
    ScrollArea area(child, body, spec);
    Ui& content = area.ui();
    // Centre and list width follow the rectangle handed out here, while the hint keeps the wrap
    // computed from body.width.
    const Rect c = content.allocate_rect(Size{content.available_width(), p.height + kScrollMargin});
    show_empty_pane(content, app, pane, p, c.y + kScrollTop, c.x + c.width / 2, c.width, actions);
}

}  // namespace korvel::ui
