/*
 * Chooses the window's first size and position, records a frame's geometry in the settings, and
 * bounds two panel widths; a size that window_size_usable rejects is neither restored nor
 * recorded.
 */
#include "model/workbench/window_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace korvel::app {

WindowGeometry decide_window_geometry(bool scripted, const std::optional<Settings>& saved) {
    WindowGeometry g;
    if (scripted) {
        g.width = 1440;
        g.height = 900;
        return g;
    }
    if (!saved || !saved->window) return g;
    const WindowState& w = *saved->window;
    if (!window_size_usable(w)) return g;  // a saved maximized flag does not survive a rejected size
    g.width = w.width;
    g.height = w.height;
    g.maximized = w.maximized;
    if (w.x && w.y) {
        g.x = w.x;
        g.y = w.y;
    }
    return g;
}

void record_window_geometry(Settings& settings, const ObservedWindow& seen) {
    WindowState next;
    // Without an earlier entry there is no size to keep, so the maximized window's own size is
    // recorded.
    if (seen.maximized && settings.window) {
        next = *settings.window;
        next.maximized = true;
    } else {
        next = WindowState{seen.width, seen.height, seen.x, seen.y, seen.maximized};
    }
    if (!window_size_usable(next)) return;
    settings.window = next;
}

float startup_inspector_width(float saved) {
    if (!std::isfinite(saved)) return 380.0f;
    return std::round(std::clamp(saved, 280.0f, 640.0f));
}

float side_panel_width(std::optional<float> remembered, float saved, float content_width) {
    float w = remembered.value_or(saved);
    if (!std::isfinite(w)) w = 300.0f;
    // The upper bound is itself held to at least 180: a content width of 1000 gives 600, while 200
    // gives 120, raised to 180.
    const float upper = std::clamp(0.6f * content_width, 180.0f, 720.0f);
    return std::round(std::min(upper, std::max(180.0f, w)));
}

}  // namespace korvel::app
