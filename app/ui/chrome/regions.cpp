/*
 * Paints the window's background and fixed bars from rectangles computed elsewhere, then runs the
 * crumbs along the status bar from left to right. The background goes first because the panels are
 * painted over it, and the dividing lines go over the panels.
 */
#include "ui/chrome/regions.hpp"

#include <algorithm>
#include <cmath>

#include "ui/kit/fonts.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::ui {

void draw_chrome_regions(Painter& p, const app::Rect& work, const app::ChromeRegions& r,
                         const std::vector<app::StatusCrumb>& crumbs) {
    const ThemeColors& t = current_theme();
    p.fill(work, t.fill_base);
    // Toolbar and status bar, each with its dividing line.
    const app::Rect& tb = r.toolbar;
    p.fill(tb, t.fill_panel);
    // The toolbar's line is its own last pixel row; the status bar's is its first.
    p.fill(app::Rect{tb.x, tb.y + tb.height - 1, tb.width, 1}, t.fill_chrome);
    const app::Rect& sb = r.status_bar;
    p.fill(sb, t.fill_panel);
    p.fill(app::Rect{sb.x, sb.y, sb.width, 1}, t.fill_chrome);
    // Activity bar.
    const app::Rect& ab = r.activity_bar;
    p.fill(ab, t.fill_panel);
    p.fill(app::Rect{ab.x + ab.width - 1, ab.y, 1, ab.height}, t.fill_chrome);
    // Status bar crumbs.
    const TextStyleFont crumb = text_style::note;
    const auto* f = font(crumb);
    float x = sb.x + 12;
    // Centred by the font size and rounded, so that the text starts on a whole pixel.
    const float ty = std::round(sb.y + (sb.height - crumb.size) * 0.5f);
    for (const app::StatusCrumb& c : crumbs) {
        if (c.separator != 0) {
            p.text(Point{x, ty}, f, crumb.size, t.text_faint, "/");
            x += text_width(f, crumb.size, "/") + 8;
        }
        const float w = text_width(f, crumb.size, c.text);
        {
            // The clip cuts a long crumb at its maximum width and ends with this block, before the
            // next separator is drawn.
            ClipGuard clip(p, app::Rect{x, ty, c.max_width, 16});
            p.text(Point{x, ty}, f, crumb.size, c.emphasised ? t.text : t.text_muted, c.text);
        }
        // Moves on by the visible width: a text 50 wide with a maximum of 40 advances 48, a text
        // 30 wide advances 38.
        x += std::min(w, c.max_width) + 8;
    }
}

}  // namespace korvel::ui
