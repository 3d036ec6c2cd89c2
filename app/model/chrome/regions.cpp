/*
 * Cuts a window rectangle into its fixed regions by handing out space in order: the toolbar takes
 * height first, the status bar what is left up to its own height, and the middle band the rest.
 * With a height of 50 the toolbar gets 40, the status bar 10 and the band 0.
 */
#include "model/chrome/regions.hpp"

#include <algorithm>

namespace korvel::app {

ChromeRegions chrome_regions(Rect work, std::optional<float> side_panel_width) {
    ChromeRegions r;
    const float w = std::max(work.width, 0.0f);
    const float h = std::max(work.height, 0.0f);
    r.toolbar = {work.x, work.y, w, std::min(toolbar_height, h)};
    const float status_h = std::min(status_bar_height, h - r.toolbar.height);
    r.status_bar = {work.x, work.y + h - status_h, w, status_h};
    const float top = work.y + r.toolbar.height;
    const float middle_h = h - r.toolbar.height - status_h;
    const float bar_w = std::min(activity_bar_width, w);
    r.activity_bar = {work.x, top, bar_w, middle_h};
    float editor_x = work.x + bar_w;
    if (side_panel_width) {
        // The upper bound cannot fall below zero, because `bar_w` is already capped at `w`.
        const float sw = std::clamp(*side_panel_width, 0.0f, w - bar_w);
        r.side_panel = Rect{work.x + bar_w, top, sw, middle_h};
        r.side_panel_floats = w < side_panel_dock_min_width;
        if (!r.side_panel_floats) editor_x += sw;
    }
    r.editor = {editor_x, top, work.x + w - editor_x, middle_h};
    return r;
}

}  // namespace korvel::app
