/*
 * Lays out and paints a centred icon, title and body in two forms. Both widgets first take the
 * whole remaining rectangle, clip to it, and get their positions from geometry functions that need
 * no Ui. The state form fixes its block from an assumed height before laying out any text, then
 * lets a child column stack the items. The hint form measures both texts first and computes exact
 * paint points from their sizes.
 */
#include "ui/kit/empty_state.hpp"

#include <algorithm>
#include <string>

#include "ui/kit/drawing.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::ui {
namespace {

constexpr float kIconSize = 28;
constexpr float kGap = 8;         // between icon, title and body
constexpr float kTopMargin = 8;   // least distance from the area's top

// show_empty_state
constexpr float kStateMargin = 40;  // area width less the body width
constexpr float kStateMaxWidth = 420;
constexpr float kStateMinWidth = 120;
constexpr float kStateIconMinHeight = 180;
constexpr float kStateHeightWithIcon = 140;
constexpr float kStateHeightWithoutIcon = 104;
constexpr float kStateSpacingX = 6;

// show_empty_hint
constexpr float kHintMargin = 32;
constexpr float kHintMinWidth = 80;
constexpr float kHintMaxWidth = 420;
// The 36 px icon block plus the 8 px top margin twice, so whenever the icon shows, the block fits
// with that margin above and below. Changing either of those constants means changing this one
// too.
constexpr float kHintIconRoom = 52;   // the icon shows when the area is this much taller than the texts
constexpr float kHintIconBlock = 36;  // the icon block's top to the title's top

Galley title_galley(std::string_view title, const ThemeColors& theme) {
    TextJob job = text_job(title, text_style::title, theme.text);
    job.max_rows = 1;
    return layout_text(job);
}

float centre_x(const Rect& r) {
    return r.x + 0.5f * r.width;
}
float centre_y(const Rect& r) {
    return r.y + 0.5f * r.height;
}

// All that is left of the scope, allocated sensing hovering only.
Rect take_the_rest(Ui& ui, std::string_view label) {
    // Read before the allocation uses the space up; callers lay out in this rectangle.
    const Rect area = ui.available();
    ui.allocate(Size{area.width, area.height}, ui.auto_id(), Sense::Hover, true, label);
    return area;
}

}  // namespace

EmptyStateGeometry empty_state_geometry(const Rect& area) {
    EmptyStateGeometry g;
    // The lower limit is applied last and wins: an area 300 px wide gives 260, one of 600 gives
    // 420, and one of 100 gives 120, a column reaching 10 px past the area on each side.
    g.body_width = std::max(std::min(area.width - kStateMargin, kStateMaxWidth), kStateMinWidth);
    g.icon = area.height >= kStateIconMinHeight;
    g.expected_height = g.icon ? kStateHeightWithIcon : kStateHeightWithoutIcon;
    // In an area 400 px tall the block starts 200 - 70 = 130 px down. At 100 px it would start at
    // 50 - 52 = -2, so the margin holds it at 8 and the excess goes past the bottom.
    const float top = std::max(centre_y(area) - 0.5f * g.expected_height, area.y + kTopMargin);
    g.block = Rect{centre_x(area) - 0.5f * g.body_width, top, g.body_width, g.expected_height};
    return g;
}

float empty_hint_body_width(float area_width) {
    return std::min(std::max(area_width - kHintMargin, kHintMinWidth), kHintMaxWidth);
}

EmptyHintGeometry empty_hint_geometry(const Rect& area, Size title, Size body) {
    EmptyHintGeometry g;
    g.block_height = title.height + kGap + body.height;
    // A 20 px title and a 32 px body make a block of 60, so the icon needs an area at least 112 px
    // tall.
    g.icon = area.height >= g.block_height + kHintIconRoom;
    const float cx = centre_x(area);
    float title_top;
    if (g.icon) {
        const float block = g.block_height + kHintIconBlock;
        // At that height of 112 the 96 px block starts at 8, the glyph is centred at 22 and the
        // title starts at 44.
        const float t = std::max(centre_y(area) - 0.5f * block, area.y + kTopMargin);
        g.glyph_centre = Point{cx, t + 0.5f * kIconSize};
        title_top = t + kHintIconBlock;
    } else {
        title_top = std::max(centre_y(area) - 0.5f * g.block_height, area.y + kTopMargin);
    }
    g.title = Point{cx - 0.5f * title.width, title_top};
    g.body = Point{cx - 0.5f * body.width, title_top + title.height + kGap};
    return g;
}

Galley layout_muted_text(std::string_view text, Color32 color, float wrap_width) {
    TextJob job = text_job(text, text_style::note, color);
    job.wrap_width = wrap_width;
    job.max_rows = 0;
    job.align = TextAlign::Center;
    return layout_text(job);
}

void paint_empty_hint(Painter& painter, const Rect& area, std::string_view glyph, std::string_view title,
                      std::string_view body) {
    const ThemeColors& theme = current_theme();
    const Galley t = title_galley(title, theme);
    TextJob job = text_job(body, text_style::note, theme.text_muted);
    // Wrapped before anything is placed, since the geometry needs the body's real height.
    job.wrap_width = empty_hint_body_width(area.width);
    const Galley b = layout_text(job);

    const EmptyHintGeometry g = empty_hint_geometry(area, Size{t.width, t.height}, Size{b.width, b.height});
    if (g.icon) paint_glyph(painter, g.glyph_centre, kIconSize, theme.text_faint, glyph);
    paint_galley(painter, t, g.title);
    paint_galley(painter, b, g.body);
}

void show_empty_state(Ui& ui, std::string_view glyph, std::string_view title, std::string_view body) {
    const Rect area = take_the_rest(ui, title);
    const ThemeColors& theme = ui.theme();
    const EmptyStateGeometry g = empty_state_geometry(area);
    // The body may run on below the estimated block, so the clip is the area's, not the block's.
    ClipGuard clip(ui.painter(), area);
    Ui column = ui.child(g.block, Flow::TopDown, ui.auto_id());
    column.set_cross(Cross::Center);
    column.set_spacing(kStateSpacingX, kGap);
    if (g.icon) paint_icon(column, glyph, theme.text_faint, kIconSize);
    const Galley t = title_galley(title, theme);
    const Rect tr = column.allocate_rect(Size{t.width, t.height});
    if (column.is_visible(tr)) paint_galley(column.painter(), t, Point{tr.x, tr.y});
    const Galley b = layout_muted_text(body, theme.text_faint, g.body_width);
    // Reserves the full body width, not the galley's, so the column's centre line is also the one
    // the rows are centred on.
    const Rect br = column.allocate_rect(Size{g.body_width, b.height});
    if (column.is_visible(br)) paint_galley(column.painter(), b, Point{centre_x(br) - 0.5f * b.width, br.y});
}

void show_empty_hint(Ui& ui, std::string_view glyph, std::string_view title, std::string_view body) {
    const Rect area = take_the_rest(ui, title);
    ClipGuard clip(ui.painter(), area);
    if (ui.is_visible(area)) paint_empty_hint(ui.painter(), area, glyph, title, body);
}

}  // namespace korvel::ui
