// The painter's primitives, one cell each in a grid of scopes: fills, inside strokes, snapped and dashed
// lines, circles, gradients, shadows, clipping, opacity, text and icons, and the theme's colours.
#include <array>
#include <cstdint>
#include <string_view>

#include "gallery/gallery.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::gallery {
namespace {

using ui::ClipGuard;
using ui::Color32;
using ui::OpacityGuard;
using ui::Painter;
using ui::Point;
using ui::Rect;
using ui::ThemeColors;

// The samples in the cells use fixed offsets reaching about 164 across and 104 down; they do not
// shrink with the cell. Larger margins, gaps or captions, or more rows and columns, need a larger
// page size in the gallery's table as well, or neighbouring cells will overlap.
constexpr float kMargin = 20;
constexpr float kCellGap = 20;
constexpr int kColumns = 4;
constexpr int kRows = 3;
constexpr float kCaption = 20;  // the caption's row above each cell's samples

// Takes the font and the size from the same style, so the two cannot disagree. Cell captions go
// through here as well as the samples.
void text_in(Painter& p, Point at, ui::TextStyleFont style, Color32 c, std::string_view s) {
    p.text(at, ui::font(style), style.size, c, s);
}

// The top row adds up to 44 + 12 + 44 + 12 + 52 = 164, the width of the bars below it. The third
// shape's 12 is half its height of 24, which rounds its ends fully.
void fills(Painter& p, const Rect& r, const ThemeColors& t) {
    p.fill(Rect{r.x, r.y, 44, 44}, t.fill_hover);
    p.fill(Rect{r.x + 56, r.y, 44, 44}, t.fill_subtle, 6);
    p.fill(Rect{r.x + 112, r.y + 10, 52, 24}, t.primary, 12);
    p.fill(Rect{r.x, r.y + 56, 164, 24}, t.fill_selected, 4);
    p.fill(Rect{r.x, r.y + 86, 164, 18}, t.fill_sunken);
}

// A shape's fill comes before its stroke, since the later call paints on top and the fill would
// otherwise hide the frame. Fill and stroke of the third shape share the radius 12 so that their
// corners match.
void strokes(Painter& p, const Rect& r, const ThemeColors& t) {
    const Rect a{r.x, r.y, 44, 44}, b{r.x + 56, r.y, 44, 44}, c{r.x + 112, r.y, 52, 44};
    p.fill(a, t.fill_card);
    p.stroke(a, t.outline);
    p.stroke(b, t.primary, 6, 2);
    p.fill(c, t.fill_input, 12);
    p.stroke(c, t.danger, 12, 3);
    // Inside strokes stay within their rect: a 1 px frame around a 1 px stroke shows no overlap.
    const Rect outer{r.x, r.y + 58, 164, 40};
    p.stroke(outer, t.text_faint);
    // Moved in by 1 on each side, hence 2 off the width and the height: 164 by 40 becomes 162 by
    // 38, starting just inside the outer frame.
    p.stroke(Rect{outer.x + 1, outer.y + 1, outer.width - 2, outer.height - 2}, t.success, 4);
}

void snapped_lines(Painter& p, const Rect& r, const ThemeColors& t) {
    // Fractional ends land on pixel centres: every one of these stays one pixel wide.
    const float offsets[] = {0.0f, 0.25f, 0.5f, 0.75f};
    // Each step is 10 plus a growing fraction, so the horizontal lines are asked for at 4, 14.25,
    // 24.5 and 34.75 below the cell's top, and the vertical ones at 96, 106.25, 116.5 and 126.75
    // from its left.
    for (int i = 0; i < 4; ++i) {
        const float y = r.y + 4 + float(i) * 10 + offsets[i];
        p.line(Point{r.x, y}, Point{r.x + 76, y}, t.text);
        const float x = r.x + 96 + float(i) * 10 + offsets[i];
        p.line(Point{x, r.y}, Point{x, r.y + 40}, t.text);
    }
    // Slanted lines have no single pixel row to settle on. These two cross at their midpoints, 82
    // across and 78 down, one of them at width 2.
    p.line(Point{r.x, r.y + 56}, Point{r.x + 164, r.y + 100}, t.primary, 2);
    p.line(Point{r.x, r.y + 100}, Point{r.x + 164, r.y + 56}, t.outline);
}

// Covers the three directions a dash pattern can run: level, upright and slanted, with a different
// pattern on each line.
void dashed_lines(Painter& p, const Rect& r, const ThemeColors& t) {
    p.dashed_line(Point{r.x, r.y + 4}, Point{r.x + 164, r.y + 4}, t.outline, 4, 4);
    p.dashed_line(Point{r.x, r.y + 18}, Point{r.x + 164, r.y + 18}, t.primary, 8, 3, 2);
    p.dashed_line(Point{r.x, r.y + 32}, Point{r.x + 164, r.y + 32}, t.text_muted, 1, 2);
    p.dashed_line(Point{r.x, r.y + 48}, Point{r.x, r.y + 104}, t.warning, 6, 4, 2);
    p.dashed_line(Point{r.x + 16, r.y + 104}, Point{r.x + 164, r.y + 48}, t.danger, 10, 5);
}

// Radius 20 with centres 52 apart leaves 12 between the large circles. The last pair shares centre
// and radius, which shows how an outline sits on the edge of a filled disc.
void circles(Painter& p, const Rect& r, const ThemeColors& t) {
    p.fill_circle(Point{r.x + 20, r.y + 22}, 20, t.success);
    p.stroke_circle(Point{r.x + 72, r.y + 22}, 20, t.warning, 2);
    p.stroke_circle(Point{r.x + 124, r.y + 22}, 20, t.link, 1, 6);
    for (int i = 0; i < 4; ++i)
        p.fill_circle(Point{r.x + 8 + float(i) * 16, r.y + 72}, 4, ui::series_color(t, std::size_t(i)));
    p.fill_circle(Point{r.x + 124, r.y + 80}, 20, t.fill_subtle);
    p.stroke_circle(Point{r.x + 124, r.y + 80}, 20, t.outline);
}

// The two boxes on the right are 48 high with 8 between them, matching the 104 of the tall one.
// The middle call passes false as its last argument where the others keep the default.
void gradients(Painter& p, const Rect& r, const ThemeColors& t) {
    p.gradient(Rect{r.x, r.y, 76, 104}, t.primary, t.fill_base);
    p.gradient(Rect{r.x + 88, r.y, 76, 48}, t.success, t.danger, false);
    p.gradient(Rect{r.x + 88, r.y + 56, 76, 48}, t.fill_panel, t.fill_highlight);
}

// Painted from back to front: the card has to cover the part of the shadow beneath it, and the
// text comes last. The "0/12/48" is fixed text, while the shadow itself comes from the theme, so a
// change there needs the label changed too.
void shadows(Painter& p, const Rect& r, const ThemeColors& t) {
    const Rect card{r.x + 24, r.y + 8, 116, 64};
    p.shadow(card, 8, t.shadow);
    p.fill(card, t.fill_card, 8);
    p.stroke(card, t.fill_popup, 8);
    text_in(p, Point{card.x + 12, card.y + 12}, ui::text_style::body, t.text, "Menu frame");
    text_in(p, Point{card.x + 12, card.y + 36}, ui::text_style::small, t.text_muted, "shadow 0/12/48");
}

void clipping(Painter& p, const Rect& r, const ThemeColors& t) {
    const Rect clip{r.x + 16, r.y + 12, 132, 80};
    {
        ClipGuard guard(p, clip);
        // Centred on the clip's bottom right corner, so just a quarter of the disc falls inside.
        p.fill_circle(Point{clip.x + clip.width, clip.y + clip.height}, 56, t.fill_selected);
        text_in(p, Point{clip.x - 24, clip.y + 8}, ui::text_style::body, t.text,
                "Clipped on both sides of the rect");
        {
            // A nested clip only narrows the one in force.
            ClipGuard inner(p, Rect{clip.x - 40, clip.y + 40, 96, 80});
            // The two clips overlap from 0 to 56 across and 40 to 80 down, measured from the outer
            // clip's corner. Of this bar, 200 by 24, a piece 56 wide and 16 high remains.
            p.fill(Rect{clip.x - 40, clip.y + 32, 200, 24}, t.primary, 4);
        }
    }
    // The outline waits until the block above has ended and both guards are gone. It runs along
    // the clip's edges, where the clip itself could cut into it.
    p.dashed_line(Point{clip.x, clip.y}, Point{clip.x + clip.width, clip.y}, t.text_faint, 3, 3);
    p.dashed_line(Point{clip.x, clip.y + clip.height}, Point{clip.x + clip.width, clip.y + clip.height},
                  t.text_faint, 3, 3);
    p.dashed_line(Point{clip.x, clip.y}, Point{clip.x, clip.y + clip.height}, t.text_faint, 3, 3);
    p.dashed_line(Point{clip.x + clip.width, clip.y}, Point{clip.x + clip.width, clip.y + clip.height},
                  t.text_faint, 3, 3);
}

void opacity(Painter& p, const Rect& r, const ThemeColors& t) {
    const float levels[] = {1.0f, 0.6f, 0.3f};
    for (int i = 0; i < 3; ++i) {
        // The guard ends with each pass. If it outlived the pass the levels would multiply, and
        // the third would show at 1 x 0.6 x 0.3 = 0.18 instead of 0.3.
        OpacityGuard g(p, levels[i]);
        const float x = r.x + float(i) * 56;
        p.fill(Rect{x, r.y, 44, 44}, t.primary, 6);
        text_in(p, Point{x, r.y + 50}, ui::text_style::body, t.text, "Text");
    }
    // Opacities multiply: half of a half.
    OpacityGuard outer(p, 0.5f);
    // The bar is drawn at 0.25. Both guards last until the function returns, so the next cell
    // starts without them.
    OpacityGuard inner(p, 0.5f);
    p.fill(Rect{r.x, r.y + 76, 164, 24}, t.danger, 4);
}

void texts(Painter& p, const Rect& r, const ThemeColors& t) {
    text_in(p, Point{r.x, r.y}, ui::text_style::heading, t.text, "Heading 15");
    text_in(p, Point{r.x, r.y + 24}, ui::text_style::body, t.text, "Body text 13");
    text_in(p, Point{r.x, r.y + 44}, ui::text_style::small, t.text_muted, "Small muted 11");
    text_in(p, Point{r.x, r.y + 62}, ui::text_style::monospace, t.accent_value, "0x1F40 = 8000");
    text_in(p, Point{r.x, r.y + 82}, ui::text_style::body, t.link, "Link colour");
}

void icons(Painter& p, const Rect& r, const ThemeColors& t) {
    const std::array<std::string_view, 5> glyphs{
        ui::icon::info, ui::icon::circle_check, ui::icon::triangle_alert, ui::icon::circle_x, ui::icon::copy};
    const std::array<Color32, 5> colours{t.link, t.success, t.warning, t.danger, t.text_muted};
    // Glyphs and colours are paired by index and the loop counts glyphs, so the colour array must
    // be at least as long.
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const float x = r.x + float(i) * 32;
        p.fill(Rect{x, r.y, 24, 24}, t.fill_subtle, 4);
        p.icon(Point{x, r.y}, 24, ui::font(ui::text_style::icon_large), ui::text_style::icon_large.size,
               colours[i], glyphs[i]);
    }
    const float sizes[] = {12, 14, 16, 28};
    float x = r.x;
    for (float s : sizes) {
        p.icon(Point{x, r.y + 40}, s + 8, ui::font(ui::Family::Icons, s), s, t.text, ui::icon::refresh_cw);
        // The box is s + 8 and the step s + 16, which keeps a gap of 8 whatever the size: boxes
        // start at 0, 28, 58 and 90.
        x += s + 16;
    }
}

void colours(Painter& p, const Rect& r, const ThemeColors& t) {
    const std::array<Color32, 16> swatches{t.fill_base,     t.fill_panel,     t.fill_card,    t.fill_chrome,
                                           t.fill_popup,    t.fill_subtle,    t.fill_hover,   t.fill_sunken,
                                           t.fill_selected, t.fill_highlight, t.primary,      t.success,
                                           t.warning,       t.danger,         t.accent_value, t.text};
    for (std::size_t i = 0; i < swatches.size(); ++i) {
        // Six swatches to a row, with i / 6 divided as integers before the cast so that it gives a
        // whole row. Swatch 13 lands in column 1 of row 2, at 28 across and 56 down.
        const Rect s{r.x + float(i % 6) * 28, r.y + float(i / 6) * 28, 24, 24};
        p.fill(s, swatches[i], 4);
        p.stroke(s, t.outline, 4);
    }
}

// The caption views a string literal, so it needs no owner. The function pointer is called without
// a null check, so each slot of the table must name a function; an entry left out would compile
// and hold null.
struct Cell {
    std::string_view caption;
    void (*draw)(Painter&, const Rect&, const ThemeColors&);
};

}  // namespace

// Splits the page into rows and cells with nested scopes, then hands each cell's rectangle to its
// sample function.
void draw_painter_page(ui::Ui& ui) {
    static const Cell cells[kRows][kColumns] = {
        {{"Fills", fills},
         {"Inside strokes", strokes},
         {"Snapped lines", snapped_lines},
         {"Dashed lines", dashed_lines}},
        {{"Circles", circles}, {"Gradients", gradients}, {"Shadow", shadows}, {"Clip", clipping}},
        {{"Opacity", opacity}, {"Text", texts}, {"Icons", icons}, {"Theme colours", colours}},
    };
    const ThemeColors& t = ui.theme();
    const Rect area = ui.max_rect();
    ui::Ui grid = ui.child(
        Rect{area.x + kMargin, area.y + kMargin, area.width - 2 * kMargin, area.height - 2 * kMargin},
        ui::Flow::TopDown, 1);
    grid.set_spacing(kCellGap, kCellGap);
    // Only the gaps between cells are taken off, one fewer than the cells. On a page of 760 by 470
    // the grid is 720 by 430, so a cell is (720 - 60) / 4 = 165 wide and (430 - 40) / 3 = 130
    // high.
    const float cell_w = (grid.available_width() - (kColumns - 1) * kCellGap) / kColumns;
    const float cell_h = (grid.available().height - (kRows - 1) * kCellGap) / kRows;
    for (int r = 0; r < kRows; ++r) {
        // The row index is the child's salt, which gives each row a different one within the grid.
        ui::Ui row = grid.child(grid.allocate_rect(ui::Size{grid.available_width(), cell_h}),
                                ui::Flow::LeftToRight, std::uint64_t(r));
        row.set_spacing(kCellGap, kCellGap);
        for (const Cell& cell : cells[r]) {
            const Rect c = row.allocate_rect(ui::Size{cell_w, cell_h});
            text_in(ui.painter(), Point{c.x, c.y}, ui::text_style::small, t.text_muted, cell.caption);
            // Below the caption 110 of the 130 remain. Painting goes through the page's own
            // painter; the grid and row scopes serve to hand out rectangles.
            cell.draw(ui.painter(), Rect{c.x, c.y + kCaption, c.width, c.height - kCaption}, t);
        }
    }
}

}  // namespace korvel::gallery
