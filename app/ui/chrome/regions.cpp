#include "ui/chrome/regions.hpp"

#include <imgui.h>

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
    p.fill(app::Rect{tb.x, tb.y + tb.height - 1, tb.width, 1}, t.fill_chrome);
    const app::Rect& sb = r.status_bar;
    p.fill(sb, t.fill_panel);
    p.fill(app::Rect{sb.x, sb.y, sb.width, 1}, t.fill_chrome);
    // Activity bar.
    const app::Rect& ab = r.activity_bar;
    p.fill(ab, t.fill_panel);
    p.fill(app::Rect{ab.x + ab.width - 1, ab.y, 1, ab.height}, t.fill_chrome);
    // Side panel: docked, or floating over the editor area on a narrow window.
    if (r.side_panel) {
        const app::Rect& sp = *r.side_panel;
        if (r.side_panel_floats) {
            // A few widening translucent layers stand in for the blurred shadow.
            OpacityGuard translucent(p, 0.25f);
            for (int i = 3; i >= 1; --i) {
                const float g = 48.0f * float(i) / 6.0f;
                p.fill(app::Rect{sp.x, sp.y + 12 - g, sp.width + g, sp.height + 2 * g}, t.scrim);
            }
        }
        p.fill(sp, t.fill_panel);
        p.fill(app::Rect{sp.x + sp.width - 1, sp.y, 1, sp.height}, t.fill_chrome);
    }
    // Status bar crumbs.
    ImFont* f = font(Family::Proportional, 12);
    float x = sb.x + 12;
    const float ty = std::round(sb.y + (sb.height - 12) * 0.5f);
    for (const app::StatusCrumb& c : crumbs) {
        if (c.separator != 0) {
            p.text(Point{x, ty}, f, 12, t.text_faint, "/");
            x += f->CalcTextSizeA(12, 1e9f, 0, "/").x + 8;
        }
        const ImVec2 sz = f->CalcTextSizeA(12, 1e9f, 0, c.text.c_str());
        {
            ClipGuard clip(p, app::Rect{x, ty, c.max_width, 16});
            p.text(Point{x, ty}, f, 12, c.emphasised ? t.text : t.text_muted, c.text);
        }
        x += std::min(sz.x, c.max_width) + 8;
    }
}

}  // namespace korvel::ui
