#include "ui/chrome/regions.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "ui/kit/fonts.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::ui {
namespace {

ImVec2 top_left(const app::Rect& r) {
    return ImVec2(r.x, r.y);
}
ImVec2 bottom_right(const app::Rect& r) {
    return ImVec2(r.x + r.width, r.y + r.height);
}

}  // namespace

void draw_chrome_regions(const app::Rect& work, const app::ChromeRegions& r,
                         const std::vector<app::StatusCrumb>& crumbs) {
    const ThemeColors& t = current_theme();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    dl->AddRectFilled(top_left(work), bottom_right(work), to_im_color(t.fill_base));
    // Toolbar and status bar, each with its dividing line.
    const ImVec2 tb = bottom_right(r.toolbar);
    dl->AddRectFilled(top_left(r.toolbar), tb, to_im_color(t.fill_panel));
    dl->AddRectFilled(ImVec2(r.toolbar.x, tb.y - 1), tb, to_im_color(t.fill_chrome));
    const ImVec2 sb = top_left(r.status_bar);
    dl->AddRectFilled(sb, bottom_right(r.status_bar), to_im_color(t.fill_panel));
    dl->AddRectFilled(sb, ImVec2(sb.x + r.status_bar.width, sb.y + 1), to_im_color(t.fill_chrome));
    // Activity bar.
    const ImVec2 ab = bottom_right(r.activity_bar);
    dl->AddRectFilled(top_left(r.activity_bar), ab, to_im_color(t.fill_panel));
    dl->AddRectFilled(ImVec2(ab.x - 1, r.activity_bar.y), ab, to_im_color(t.fill_chrome));
    // Side panel: docked, or floating over the editor area on a narrow window.
    if (r.side_panel) {
        const ImVec2 a = top_left(*r.side_panel), b = bottom_right(*r.side_panel);
        if (r.side_panel_floats) {
            // A few widening translucent layers stand in for the blurred shadow.
            for (int i = 3; i >= 1; --i) {
                const float g = 48.0f * float(i) / 6.0f;
                dl->AddRectFilled(ImVec2(a.x, a.y + 12 - g), ImVec2(b.x + g, b.y + 12 + g),
                                  to_im_color(t.scrim, 0.25f));
            }
        }
        dl->AddRectFilled(a, b, to_im_color(t.fill_panel));
        dl->AddRectFilled(ImVec2(b.x - 1, a.y), b, to_im_color(t.fill_chrome));
    }
    // Status bar crumbs.
    ImFont* f = font(Family::Proportional, 12);
    float x = r.status_bar.x + 12;
    const float ty = std::round(r.status_bar.y + (r.status_bar.height - 12) * 0.5f);
    for (const app::StatusCrumb& c : crumbs) {
        if (c.separator != 0) {
            dl->AddText(f, 12, ImVec2(x, ty), to_im_color(t.text_faint), "/");
            x += f->CalcTextSizeA(12, 1e9f, 0, "/").x + 8;
        }
        const ImVec2 sz = f->CalcTextSizeA(12, 1e9f, 0, c.text.c_str());
        dl->PushClipRect(ImVec2(x, ty), ImVec2(x + c.max_width, ty + 16), true);
        dl->AddText(f, 12, ImVec2(x, ty), to_im_color(c.emphasised ? t.text : t.text_muted), c.text.c_str());
        dl->PopClipRect();
        x += std::min(sz.x, c.max_width) + 8;
    }
}

}  // namespace korvel::ui
