#pragma once
// The side panel between the activity bar and the editor area: docked beside the editor on a wide
// window, floating over it with a shadow on a narrow one, where a click beside it closes it; its body
// is the caller's. The right edge
// resizes it: a drag shows a live width and commits it at the release, a double click resets it, and
// Left / Right step it while the edge has the keyboard focus. The committed width is the caller's to
// store and save.
#include <functional>
#include <optional>
#include <string_view>

#include "ui/kit/kit.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

inline constexpr float side_panel_default_width = 300;
inline constexpr float side_panel_min_width = 180;
inline constexpr float side_panel_max_cap = 720;
inline constexpr float side_panel_max_share = 0.6f;  // of the window's width
inline constexpr float side_panel_key_step = 16;
inline constexpr float side_panel_edge_reach = 3;  // the edge senses this far on either side

// The fixed ids of the edge, its live width and its drag start in the kit's memory.
inline constexpr WidgetId side_panel_edge_id = 0x51DE0E01u;
inline constexpr WidgetId side_panel_live_id = 0x51DE0E02u;
inline constexpr WidgetId side_panel_drag_id = 0x51DE0E03u;
inline constexpr WidgetId side_panel_beside_id = 0x51DE0E04u;  // a press beside the floating panel

// The width when a drag began (the edge keeps where the pointer pressed).
struct SidePanelDrag {
    float start_width = 0;
};

// The widest the panel may be in a window `window_width` wide: 0.6 of it, within 180 … 720.
float side_panel_max_width(float window_width);
// Any width as the panel shows it: not finite → 300; else clamped to 180 … the maximum and rounded.
float side_panel_clamp_width(float width, float window_width);
// Docked at 960 px and wider; floating over the editor area below.
bool side_panel_docked(float window_width);
// The edge's sensing strip: 3 px either side of `edge_x`, from `top` to `bottom`.
Rect side_panel_edge_rect(float edge_x, float top, float bottom);
// The highlight strip: 1 px either side of `edge_x`.
Rect side_panel_highlight_rect(float edge_x, float top, float bottom);
// The keyboard step in px: 16 × (Right − Left).
float side_panel_key_step_px(bool left, bool right);

// The live width while a drag of the edge is in progress.
std::optional<float> side_panel_live_width(Kit& kit);
// The width to lay the panel out with in this frame: the live width while dragging, else `saved`;
// clamped by side_panel_clamp_width.
float side_panel_current_width(Kit& kit, float saved_width, float window_width);

// What the edge reports: when `committed`, `width` is the caller's new saved width.
struct SidePanelEdge {
    bool committed = false;
    float width = 0;
};
// Senses, draws and handles the resize edge at `edge_x` from `top` to `bottom`; `current_width` is the
// width shown, `saved_width` the committed one.
SidePanelEdge side_panel_edge(Ui& ui, float edge_x, float top, float bottom, float current_width,
                              float saved_width, float window_width);

// Where the frame goes: the panel's rect (the chrome regions' side panel) and whether it floats.
struct SidePanelPlace {
    Rect rect;
    bool floating = false;
};
// What the frame reports: a width the edge committed, for the caller to store and save; and, floating,
// a click beside the panel (pressed on the windows it lies over), which closes it.
struct SidePanelOutcome {
    std::optional<float> width;
    bool dismissed = false;
};
// Draws the panel in its own window over `place.rect` (floating: in front, with its shadow, taking the
// pointer from the editor beneath), runs `body` in a scope over the panel and the edge along its right
// side.
SidePanelOutcome show_side_panel(Kit& kit, const SidePanelPlace& place, float saved_width, float window_width,
                                 const std::function<void(Ui&)>& body);

}  // namespace korvel::ui
