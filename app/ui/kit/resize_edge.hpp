#pragma once
// A resize edge: a thin band along a panel's edge that the pointer drags to resize the panel and
// double-clicks to reset it, with its tip, the column-resize cursor and a highlight in `primary`. The
// edge reports the drag; the caller turns it into a width, clamps it and keeps it. It takes the keyboard
// focus; the caller reads the arrow keys for it from the kit's focus.
#include <optional>
#include <string_view>

#include "ui/kit/kit.hpp"
#include "vocab/types.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

inline constexpr std::string_view resize_edge_tip = "Drag to resize - double-click to reset";
inline constexpr float resize_edge_seconds = 0.15f;  // the highlight coming up or fading

// How the edge lights up.
struct ResizeEdgeLook {
    Rect highlight;  // filled in `primary` while lit
    // The highlight's opacity once the pointer has lit it fully.
    float pointer_opacity = 1;
    // Keyboard focus shows the highlight at full opacity at once; otherwise it lights it as the
    // pointer does.
    bool focus_at_full = false;
    // The caller lights it too (a drag it still follows from the last frame).
    bool lit = false;
};

struct ResizeEdge {
    Response response;  // hovered, drag start and stop, dragged, double-clicked, focus
    // While dragged and the pointer is in the window: its x less its x at the press.
    std::optional<float> drag_dx;
};

// Senses `band` under `id` (clicks, drags and the keyboard focus), shows the tip and the cursor, and
// paints the highlight.
ResizeEdge resize_edge(Ui& ui, WidgetId id, const Rect& band, const ResizeEdgeLook& look);

// What the edge reported in the frame before this one, for a caller that lays its panel out before it
// draws the edge; none when the edge was not drawn then.
struct ResizeEdgeLast {
    bool hovered = false;
    bool dragging = false;  // dragged, including the frame the drag stopped in
    bool drag_started = false;
    bool drag_stopped = false;
    bool double_clicked = false;
};
std::optional<ResizeEdgeLast> resize_edge_last(Kit& kit, WidgetId id);
// The drag as of the last frame, measured to the pointer now: its x less its x at the press; none
// unless the edge was being dragged then and the pointer is in the window.
std::optional<float> resize_edge_drag_dx(Kit& kit, WidgetId id);

// The highlight's opacity: full while focused when the look says so, else `pointer_opacity` of the
// highlight animation's value `t`.
float resize_edge_opacity(const ResizeEdgeLook& look, bool focused, float t);

}  // namespace korvel::ui
