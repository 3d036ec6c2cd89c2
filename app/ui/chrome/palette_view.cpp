/*
 * Lays out, draws and senses the palette for one frame. The matches' group labels give the list
 * layout, its height gives the window's rect, and the same layout then places the headers and rows
 * inside the scroll area, so measuring and drawing agree. Input goes back in two ways: the query,
 * selection and focus request are changed in the PaletteState, while a clicked row or a click
 * outside is returned. The matches are read as they stand, so they have to be up to date before
 * the window is drawn. Holding the focus of the view underneath is a separate per-frame step with
 * its own record in the kit's memory.
 */
#include "ui/chrome/palette_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "ui/chrome/connection_marks.hpp"
#include "ui/kit/backdrop.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/scroll_area.hpp"
#include "ui/kit/section_band.hpp"
#include "ui/kit/text_field.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {
namespace {

constexpr const char* kWindowName = "##korvel-palette";
// A fixed key, so one record per kit memory serves every call.
constexpr WidgetId kMemoryKey = 0x70616c76u;
constexpr float kScreenMargin = 32, kMaxWidth = 640, kBorder = 1, kRadius = 10;
// `kFieldSpare` is the width kept free to the right of the query field, where the "Esc" badge
// stands.
constexpr float kBarInset = 14, kBarGap = 10, kFieldSpare = 40;
constexpr float kGlyphSize = 16;
constexpr TextStyleFont kQuery{Family::Proportional, 14};
constexpr float kBadgePadding = 12, kBadgeHeight = 18;
constexpr float kFirstHeaderSpace = 4, kHeaderSpace = 8, kHeaderInset = 12;
constexpr float kRowInset = 12, kSelectionInset = 4, kSelectionRadius = 6, kScrollSlack = 4;
constexpr float kChipTitle = 22, kIconTitle = 24;
constexpr float kShortcutGap = 16;
// The title ends `kTitleGapDot` before the detail when a marker square stands between them,
// otherwise `kTitleGap` before it.
constexpr float kDotGap = 6, kTitleGapDot = 26, kTitleGap = 12;
constexpr float kActionDetailGap = 8;
constexpr std::string_view kSearchGlyph = "\xee\x85\x91";  // U+E151
constexpr std::string_view kHint = "Devices, registers, maps, actions";

// Kept between frames; `was_open` is the flag of the previous call, which is how opening and
// closing are told from staying open or closed.
struct ViewMemory {
    bool was_open = false;
    std::optional<WidgetId> behind;  // the focus of the view under the palette
};

// UTF-8 continuation bytes have the form 10xxxxxx, and any other byte starts a character. In "é"
// (C3 A9) offsets 0 and 2 are boundaries and 1 is not; the end of the string counts as one.
bool char_boundary(std::string_view s, std::size_t i) {
    return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0u) != 0x80u;
}

void paint_title(Painter& p, const app::PaletteItem& item, std::string_view query_lower, const ThemeColors& t,
                 Point start, float limit, float mid) {
    const bool mono = palette_title_monospace(item);
    const TextStyleFont plain = mono ? text_style::monospace : text_style::body;
    const TextStyleFont strong = mono ? text_style::monospace_medium : text_style::title;
    const std::string_view title = item.title;
    // The search text is read as beginning with the lowered title, `title_len` bytes long. The
    // length is clamped so that the view stays within the search text.
    const std::string_view lower =
        std::string_view(item.search).substr(0, std::min(item.title_len, item.search.size()));
    TextJob job;
    // The title is split into up to three sections, leaving out empty ones. For "Pump speed" and
    // the query "sp" the range is [5, 7): "Pump " plain, "sp" strong, "eed" plain.
    if (const auto hl = palette_highlight(title, lower, query_lower)) {
        if (hl->first > 0) job.sections.push_back(text_section(title.substr(0, hl->first), plain, t.text));
        job.sections.push_back(text_section(title.substr(hl->first, hl->second - hl->first), strong, t.link));
        if (hl->second < title.size())
            job.sections.push_back(text_section(title.substr(hl->second), plain, t.text));
    } else {
        job.sections.push_back(text_section(title, plain, t.text));
    }
    // An action's detail follows its title on the same line; `paint_row` puts the detail of other
    // groups at the right edge instead.
    if (item.group == "Actions" && !item.detail.empty())
        job.sections.push_back(text_section(item.detail, text_style::note, t.text_faint, kActionDetailGap));
    // Applied after all sections are added, so that an inline detail shares the width limit with
    // the title. A limit left of the start gives width 0.
    cut_to_one_line(job, std::max(0.0f, limit - start.x));
    const Galley g = layout_text(job);
    paint_galley_centred(p, g, start.x, mid);
}

// One result row: selection fill, mark, shortcut, detail and title.
void paint_row(Painter& p, const app::PaletteItem& item, const Rect& row, bool selected,
               std::string_view query_lower, const ThemeColors& t) {
    if (selected)
        p.fill(
            Rect{row.x + kSelectionInset, row.y, std::max(0.0f, row.width - 2 * kSelectionInset), row.height},
            t.fill_selected, kSelectionRadius);
    const float mid = row.y + 0.5f * row.height;
    const float left = row.x + kRowInset;
    // The right edge moves inwards as the shortcut and then the detail are placed, and the title
    // gets what is left. This order has to stay, since the title's limit depends on both widths.
    float right = row.x + row.width - kRowInset;
    float title_x = left + kIconTitle;
    if (item.tag) {
        paint_chip_rect(p,
                        Rect{left, std::round(mid - 0.5f * kConnectionChipSize), kConnectionChipSize,
                             kConnectionChipSize},
                        item.tag->colour, item.tag->text, true);
        title_x = left + kChipTitle;
    } else {
        p.icon(Point{left, mid - 0.5f * kGlyphSize}, kGlyphSize, font(text_style::icon_large),
               text_style::icon_large.size, t.text_muted, glyph_text(item.icon));
    }
    if (item.shortcut) {
        const Galley g = one_line(*item.shortcut, text_style::small, selected ? t.text_muted : t.text_faint);
        paint_galley_centred(p, g, right - g.width, mid);
        right -= g.width + kShortcutGap;
    }
    float limit = right;
    if (!item.detail.empty() && item.group != "Actions") {
        const Galley g = one_line(item.detail, text_style::note, t.text_faint);
        const float detail_x = right - g.width;
        paint_galley_centred(p, g, detail_x, mid);
        // The marker square stands just left of the detail, so the title has to stop earlier to
        // keep clear of it.
        if (item.marker) {
            p.fill(Rect{detail_x - kDotGap - kConnectionSquareSize,
                        std::round(mid - 0.5f * kConnectionSquareSize), kConnectionSquareSize,
                        kConnectionSquareSize},
                   *item.marker, kConnectionSquareRadius);
            limit = detail_x - kTitleGapDot;
        } else {
            limit = detail_x - kTitleGap;
        }
    }
    paint_title(p, item, query_lower, t, Point{title_x, mid}, limit, mid);
}

// The result list inside the scroll area's content scope, `width` wide at `origin`.
std::optional<std::size_t> show_rows(Ui& ui, app::PaletteState& palette, const PaletteListLayout& layout,
                                     Point origin, float width) {
    const ThemeColors& t = ui.theme();
    Painter& p = ui.painter();
    // Uses the height that `palette_list_layout` returns for an empty list, so the text fills
    // exactly the space reserved for it.
    if (palette.matches.empty()) {
        const Rect r{origin.x, origin.y, width, kPaletteEmptyHeight};
        TextJob job =
            text_job(std::string("Nothing matches \u201c") + palette.query + "\u201d on any connection.",
                     text_style::note, t.text_faint, width);
        job.align = TextAlign::Center;
        const Galley g = layout_text(job);
        paint_galley(p, g, Point{r.x, std::round(r.y + 0.5f * (r.height - g.height))});
        return std::nullopt;
    }
    std::optional<std::size_t> chosen;
    // Hover selects only while the pointer moves. Otherwise a resting pointer would take the
    // selection back whenever the keys move it or the list scrolls beneath.
    const bool moved = pointer_moved();
    for (std::size_t i = 0; i < palette.matches.size(); ++i) {
        const std::size_t index = palette.matches[i].item;
        // A match that points past the items is skipped, but its place in the layout stays
        // reserved, so later rows keep their positions.
        if (index >= palette.items.size()) continue;
        const app::PaletteItem& item = palette.items[index];
        if (const auto header = layout.header_top[i]) {
            const Rect strip{origin.x, origin.y + *header, width, kPaletteHeaderHeight};
            if (ui.is_visible(strip)) {
                const Galley g = one_line(item.group, text_style::caption, t.text_faint);
                paint_galley_centred(p, g, strip.x + kHeaderInset, strip.y + 0.5f * strip.height);
            }
        }
        const Rect row{origin.x, origin.y + layout.row_top[i], width, kPaletteRowHeight};
        // The id comes from the item's index and not from the row's position, so a row keeps its
        // identity when a new query reorders the matches.
        const Response r = ui.interact(row, ui.id(std::uint64_t(index)), Sense::Click, true, item.title);
        // `selected` is a position in the matches, while `chosen` is an index into the items; the
        // two must not be mixed up.
        if (r.hovered && moved) palette.selected = i;
        if (r.clicked) chosen = index;
        // Rows out of view are still sensed above; just their painting is saved.
        if (ui.is_visible(row)) paint_row(p, item, row, palette.selected == i, palette.query_lower, t);
    }
    return chosen;
}

}  // namespace

float palette_inner_width(float screen_width) {
    // A 1280 px screen gives min(1248, 640) - 2 = 638, and a 500 px screen gives 466.
    return std::max(1.0f, std::min(screen_width - kScreenMargin, kMaxWidth) - 2 * kBorder);
}

PaletteListLayout palette_list_layout(const std::vector<std::string_view>& groups) {
    PaletteListLayout out;
    if (groups.empty()) {
        out.height = kPaletteEmptyHeight;
        return out;
    }
    // Two rows of one group and one of another give headers at 4 and 103.95, rows at 31.95, 63.95
    // and 131.9, and a height of 163.9.
    float y = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Compares with the row just before, so a group whose rows are not adjacent gets a header
        // for each run. The first header has a smaller space above it.
        if (i == 0 || groups[i] != groups[i - 1]) {
            y += i == 0 ? kFirstHeaderSpace : kHeaderSpace;
            out.header_top.emplace_back(y);
            y += kPaletteHeaderHeight;
        } else {
            // The empty entry keeps `header_top` as long as `row_top`, so that one index serves
            // both.
            out.header_top.emplace_back(std::nullopt);
        }
        out.row_top.push_back(y);
        y += kPaletteRowHeight;
    }
    out.height = y;
    return out;
}

float palette_scroll_height(float list_height) {
    // The available height is passed as infinite, so the content with its margins and the cap
    // decide. A list 163.9 high gives 175.9, and one of 1000 gives 420.
    return scroll_area_height(std::numeric_limits<float>::infinity(), list_height + 2 * kPaletteListMargin,
                              kPaletteListMax);
}

Rect palette_window_rect(const Rect& screen, float list_height) {
    // Adds back the border that the inner width leaves out. A list 163.9 high gives a window 2 +
    // 46 + 175.9 + 4 = 227.9 high.
    const float width = palette_inner_width(screen.width) + 2 * kBorder;
    const float height =
        2 * kBorder + kPaletteBarHeight + palette_scroll_height(list_height) + kPaletteBottomSpace;
    // Centring can land on a half pixel, so x is rounded to keep the window's edges sharp.
    return Rect{std::round(screen.x + 0.5f * (screen.width - width)), screen.y + kPaletteTop, width, height};
}

std::optional<std::pair<std::size_t, std::size_t>> palette_highlight(std::string_view title,
                                                                     std::string_view title_lower,
                                                                     std::string_view query_lower) {
    // Offsets found in the lowered title are applied to the original, which makes sense only while
    // both have the same byte length. Lowering can change the length of some letters, and such
    // titles go without a highlight.
    if (query_lower.empty() || title_lower.size() != title.size()) return std::nullopt;
    const std::size_t at = title_lower.find(query_lower);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t end = at + query_lower.size();
    // Equal total lengths do not prove that each character kept its place, so both ends are tested
    // against the original before it is cut there.
    if (!char_boundary(title, at) || !char_boundary(title, end)) return std::nullopt;
    return std::pair{at, end};
}

bool palette_title_monospace(const app::PaletteItem& item) {
    return item.group == "Registers" || item.group == "Maps";
}

PaletteViewResult show_palette_window(Kit& kit, app::PaletteState& palette, bool scroll_to_selection) {
    const ThemeColors& t = current_theme();
    std::vector<std::string_view> groups;
    groups.reserve(palette.matches.size());
    // One label per match, with an empty one for an index past the items, because the layout and
    // `show_rows` use the match's position as their common index.
    for (const app::PaletteMatch& m : palette.matches)
        groups.push_back(m.item < palette.items.size() ? std::string_view(palette.items[m.item].group)
                                                       : std::string_view{});
    const PaletteListLayout layout = palette_list_layout(groups);
    const Rect screen = kit.screen();
    const Rect outer = palette_window_rect(screen, layout.height);
    const Rect inner{outer.x + kBorder, outer.y + kBorder, std::max(1.0f, outer.width - 2 * kBorder),
                     std::max(1.0f, outer.height - 2 * kBorder)};

    PaletteViewResult out;
    out.close = show_modal_backdrop(kit, outer).clicked_outside;

    // Declared outside the window's scope because the focus request is settled after the window
    // has closed.
    bool field_focused = false;
    {
        HostWindow window(kit, kWindowName, outer,
                          HostWindowSpec{.layer = WindowLayer::Front, .seed = "palette", .scope = inner});
        // The shadow falls outside the window.
        window.paint_unclipped([&](Painter& frame) {
            // Painted from back to front: the fill covers the shadow inside the window, and the
            // border goes on top.
            frame.shadow(outer, kRadius, t.shadow);
            frame.fill(outer, t.fill_card, kRadius);
            frame.stroke(outer, t.fill_popup, kRadius, kBorder);
        });
        Painter& painter = window.painter();
        Ui& root = window.ui();
        // The list's rect and the window's height are computed without gaps between the parts, so
        // the kit's spacing has to be zero.
        root.set_spacing(0, 0);

        // The query bar.
        const Rect bar = root.allocate_rect(Size{inner.width, kPaletteBarHeight});
        paint_bottom_rule(painter, bar, band_rule_color(t, BandRule::Separator));
        const float mid = bar.y + 0.5f * bar.height;
        const float left = bar.x + kBarInset, right = bar.x + bar.width - kBarInset;
        painter.icon(Point{left, mid - 0.5f * kGlyphSize}, kGlyphSize, font(text_style::icon_large),
                     text_style::icon_large.size, lerp_color(t.text, t.fill_card, 0.5f), kSearchGlyph);
        const float field_x = left + kGlyphSize + kBarGap;
        // With an inner width of 638 the field starts 40 from the left and is 624 - 40 - 40 = 544
        // wide. The minimum keeps it usable in a very narrow window.
        const float field_w = std::max(1.0f, right - field_x - kFieldSpare);
        {
            Ui field_row = root.child(Rect{field_x, bar.y, field_w, bar.height}, Flow::LeftToRight, 1);
            // The field edits from the frame the palette opens in: the first key typed is the query's.
            const Response field = plain_text_field(field_row, palette.query, kHint, kQuery, field_w,
                                                    bar.height, FieldFocus{.take = palette.focus});
            // The old selection means nothing for a new query. The matches drawn below were made
            // before this edit, so they follow the new text only once the palette is matched
            // again.
            if (field.changed) palette.selected = 0;
            field_focused = field.has_focus;
        }
        {
            const Galley esc = one_line("Esc", text_style::badge, t.text_muted);
            const float w = esc.width + kBadgePadding;
            paint_key_badge(painter, Rect{right - w, std::round(mid - 0.5f * kBadgeHeight), w, kBadgeHeight},
                            esc, t.fill_base, t.fill_popup, t.text_muted);
        }

        // The result list.
        const float list_width = std::max(1.0f, inner.width - 2 * kPaletteListMargin);
        // Takes its height from the same function as the window's rect, which leaves exactly the
        // bottom space below it.
        const Rect scroll_rect{inner.x, bar.y + bar.height, inner.width,
                               palette_scroll_height(layout.height)};
        ScrollAreaSpec spec;
        spec.id_salt = 0x70616c;
        spec.content = Size{inner.width, layout.height + 2 * kPaletteListMargin};
        spec.max_height = kPaletteListMax;
        ScrollArea area(root, scroll_rect, spec);
        // While the palette still waits for its focus the list is put at the top, so that a scroll
        // position from an earlier opening does not show.
        if (palette.focus) area.set_scroll(Point{0, 0});
        // Row positions exclude the list's margin, so it is added here, with 4 px of slack above
        // and below. A row at 31.95 asks for 33.95 to 73.95. The bounds test covers an empty list
        // and a selection past its end.
        if (scroll_to_selection && palette.selected < layout.row_top.size())
            area.scroll_to_rect(Rect{0, kPaletteListMargin + layout.row_top[palette.selected] - kScrollSlack,
                                     list_width, kPaletteRowHeight + 2 * kScrollSlack});
        const Point origin = area.content_origin();
        out.chosen =
            show_rows(area.ui(), palette, layout,
                      Point{origin.x + kPaletteListMargin, origin.y + kPaletteListMargin}, list_width);
    }
    // The request stays up until the field reports the focus; dropping it after one frame could
    // lose it.
    palette.focus = palette.focus && !field_focused;
    return out;
}

void hold_focus_under_palette(Kit& kit, bool open) {
    ViewMemory& m = kit.memory().get<ViewMemory>(kMemoryKey);
    if (open) {
        // Saved in the first open frame only, because the focus is cleared right after and a later
        // read would overwrite the saved one with nothing.
        if (!m.was_open) m.behind = kit.focus().focused();
        kit.focus().set_focus(std::nullopt);
    } else if (m.was_open) {
        // Restored once, in the first call after closing. The saved focus may be none, and then
        // none is set.
        kit.focus().set_focus(m.behind);
        m.behind.reset();
    }
    // Updated last, as both branches above need the previous call's value.
    m.was_open = open;
}

}  // namespace korvel::ui
