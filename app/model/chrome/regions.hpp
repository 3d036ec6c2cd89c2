#pragma once
// Where the window's fixed regions sit: toolbar, status bar, activity bar, side panel and the editor
// area that they leave free.
#include <optional>

#include "vocab/types.hpp"

namespace korvel::app {

inline constexpr float toolbar_height = 40;
inline constexpr float status_bar_height = 26;
inline constexpr float activity_bar_width = 40;
// Below this content width the side panel floats over the editor area instead of pushing it aside.
inline constexpr float side_panel_dock_min_width = 960;

struct ChromeRegions {
    Rect toolbar;
    Rect status_bar;
    Rect activity_bar;
    std::optional<Rect> side_panel;  // while open
    bool side_panel_floats = false;  // laid over the editor area
    Rect editor;
    bool operator==(const ChromeRegions&) const = default;
};

// The regions of a window whose content is `work`; `side_panel_width` is the open side panel's width
// (see side_panel_width), none while it is closed. Sizes never go below zero.
ChromeRegions chrome_regions(Rect work, std::optional<float> side_panel_width);

}  // namespace korvel::app
