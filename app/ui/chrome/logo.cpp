#include "ui/chrome/logo.hpp"

#include <algorithm>

namespace korvel::ui {

void paint_app_logo(Painter& p, const ThemeColors& t, const Rect& r) {
    // The drawing is made for an 18 px square; larger squares scale it.
    const float k = std::min(r.width, r.height) / 18.0f;
    p.fill(r, t.primary, 4 * k);
    const float bar = 2.5f * k;
    const float base = r.y + r.height - 4 * k;
    const float heights[] = {5, 10, 7};
    for (int i = 0; i < 3; ++i) {
        const float x = r.x + (4 + float(i) * 4) * k;
        p.fill(Rect{x, base - heights[i] * k, bar, heights[i] * k}, t.text_on_primary, 1 * k);
    }
}

}  // namespace korvel::ui
