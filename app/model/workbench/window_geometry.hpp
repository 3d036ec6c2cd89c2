#pragma once
// The window's first geometry, and the geometry that a frame records for the next start. Pure
// functions: the shell reads the environment and the window system.
#include <optional>

#include "model/saved/settings.hpp"

namespace korvel::app {

struct WindowGeometry {
    float width = 1280;
    float height = 800;
    std::optional<bool> maximized;  // unset: the toolkit's default
    std::optional<float> x;         // outer top-left corner; both set or both unset
    std::optional<float> y;
    bool operator==(const WindowGeometry&) const = default;
};

inline constexpr float kMinWindowWidth = 900;
inline constexpr float kMinWindowHeight = 600;

// `scripted`: KORVEL_APP_FIXTURE or KORVEL_APP_SCRIPT is present (settings are then not read, and
// `saved` should be null). `saved`: the settings read from settings.json, none when reading failed.
WindowGeometry decide_window_geometry(bool scripted, const std::optional<Settings>& saved);

// What a frame knows of its window.
struct ObservedWindow {
    bool maximized = false;
    float width = 0, height = 0;  // inner size
    std::optional<float> x, y;    // outer top-left corner, when known
};

// Keeps the settings' window entry current; a maximized window keeps the saved size and position of
// the window before it was maximized; a size out of bounds is not remembered.
void record_window_geometry(Settings& settings, const ObservedWindow& seen);

// The inspector width used at start: 380 when not finite, else clamped to 280 … 640 and rounded.
float startup_inspector_width(float saved);

// The side panel's width: the remembered one (else the saved one), 300 when not finite, clamped to
// 180 … min(720, max(180, 0.6 × content width)) and rounded.
float side_panel_width(std::optional<float> remembered, float saved, float content_width);

}  // namespace korvel::app
