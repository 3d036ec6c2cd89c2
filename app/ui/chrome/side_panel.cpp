#include "ui/chrome/side_panel.hpp"

#include <algorithm>
#include <cmath>

#include "model/chrome/regions.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/resize_edge.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::ui {
namespace {

constexpr float kHighlightHalf = 1;
constexpr std::uint64_t kBodySalt = 0x5B0D1u;

// A toolkit window takes 0 for "fit the content": every size handed to one is at least 1 px.
Rect at_least_one_px(Rect r) {
    r.width = std::max(r.width, 1.0f);
    r.height = std::max(r.height, 1.0f);
    return r;
}

// A press beside the floating panel closes it as the button goes up, as a click would: the control
// that shows and hides the panel acts on the release and so finds it still open.
bool clicked_beside(Kit& kit, bool floating) {
    WidgetMemory& memory = kit.memory();
    if (floating && button_pressed_beside_current_window()) memory.get<bool>(side_panel_beside_id) = true;
    if (memory.find<bool>(side_panel_beside_id) == nullptr) return false;
    if (any_button_released()) {
        memory.forget<bool>(side_panel_beside_id);
        return floating;
    }
    // A press whose release the panel did not see (it was hidden meanwhile) is forgotten.
    if (!any_button_down()) memory.forget<bool>(side_panel_beside_id);
    return false;
}

}  // namespace

float side_panel_max_width(float window_width) {
    const float share = side_panel_max_share * window_width;
    if (!std::isfinite(share)) return share > 0 ? side_panel_max_cap : side_panel_min_width;
    return std::clamp(share, side_panel_min_width, side_panel_max_cap);
}

float side_panel_clamp_width(float width, float window_width) {
    if (!std::isfinite(width)) width = side_panel_default_width;
    return std::round(std::clamp(width, side_panel_min_width, side_panel_max_width(window_width)));
}

bool side_panel_docked(float window_width) {
    return window_width >= app::side_panel_dock_min_width;
}

Rect side_panel_edge_rect(float edge_x, float top, float bottom) {
    return Rect{edge_x - side_panel_edge_reach, top, 2 * side_panel_edge_reach, std::max(0.0f, bottom - top)};
}

Rect side_panel_highlight_rect(float edge_x, float top, float bottom) {
    return Rect{edge_x - kHighlightHalf, top, 2 * kHighlightHalf, std::max(0.0f, bottom - top)};
}

float side_panel_key_step_px(bool left, bool right) {
    return side_panel_key_step * float((right ? 1 : 0) - (left ? 1 : 0));
}

std::optional<float> side_panel_live_width(Kit& kit) {
    if (const float* live = kit.memory().find<float>(side_panel_live_id)) return *live;
    return std::nullopt;
}

float side_panel_current_width(Kit& kit, float saved_width, float window_width) {
    return side_panel_clamp_width(side_panel_live_width(kit).value_or(saved_width), window_width);
}

SidePanelEdge side_panel_edge(Ui& ui, float edge_x, float top, float bottom, float current_width,
                              float saved_width, float window_width) {
    Kit& kit = ui.kit();
    WidgetMemory& memory = kit.memory();
    const ResizeEdge edge = resize_edge(ui, side_panel_edge_id, side_panel_edge_rect(edge_x, top, bottom),
                                        ResizeEdgeLook{side_panel_highlight_rect(edge_x, top, bottom)});
    const Response& r = edge.response;

    SidePanelEdge out;
    if (r.drag_started)
        memory.get<SidePanelDrag>(side_panel_drag_id) =
            SidePanelDrag{side_panel_clamp_width(current_width, window_width)};
    if (edge.drag_dx) {
        if (const SidePanelDrag* d = memory.find<SidePanelDrag>(side_panel_drag_id)) {
            const float next = side_panel_clamp_width(d->start_width + *edge.drag_dx, window_width);
            const float* live = memory.find<float>(side_panel_live_id);
            if (live == nullptr || *live != next) {
                memory.get<float>(side_panel_live_id) = next;
                kit.request_frame();
            }
        }
    }
    if (r.drag_stopped) {
        memory.forget<SidePanelDrag>(side_panel_drag_id);
        if (const float* live = memory.find<float>(side_panel_live_id)) {
            out = SidePanelEdge{true, *live};
            memory.forget<float>(side_panel_live_id);
        }
    }
    // A drag that ended unseen (the panel was hidden meanwhile) leaves nothing behind.
    if (!r.dragged) {
        memory.forget<SidePanelDrag>(side_panel_drag_id);
        memory.forget<float>(side_panel_live_id);
    }
    if (r.double_clicked) out = SidePanelEdge{true, side_panel_default_width};
    if (r.has_focus && !modifier_held()) {
        const FocusKeys& keys = kit.focus().keys_for(side_panel_edge_id);
        const float step = side_panel_key_step_px(keys.left, keys.right);
        const float base = std::isfinite(saved_width) ? saved_width : side_panel_default_width;
        if (step != 0) out = SidePanelEdge{true, side_panel_clamp_width(base + step, window_width)};
    }
    if (out.committed) kit.request_frame();
    return out;
}

SidePanelOutcome show_side_panel(Kit& kit, const SidePanelPlace& place, float saved_width, float window_width,
                                 const std::function<void(Ui&)>& body) {
    const Rect panel = at_least_one_px(place.rect);
    // The window reaches past the panel by the edge's outer half, so that the edge senses there too.
    const Rect window{panel.x, panel.y, panel.width + side_panel_edge_reach, panel.height};
    // Popups stay above the panel whichever is drawn first; but a window that stays behind is made at
    // the back of all, so when the panel appears it comes in front of the windows it lies on or borders
    // (the editor area's, which its edge and, floating, the whole panel overlap).
    const ThemeColors& theme = current_theme();
    SidePanelOutcome out;
    {
        HostWindow host(kit, "##korvel-side-panel", window,
                        HostWindowSpec{.front_when_appearing = true, .seed = "side-panel"});
        // The shadow falls outside the window, over the editor area.
        if (place.floating) host.paint_unclipped([&](Painter& p) { p.shadow(panel, 0, theme.shadow); });
        Painter& painter = host.painter();
        Ui& root = host.ui();
        painter.fill(panel, theme.fill_panel);
        painter.fill(Rect{panel.x + panel.width - 1, panel.y, 1, panel.height}, theme.fill_chrome);
        if (body) {
            Ui inside = root.child(panel, Flow::TopDown, kBodySalt, true);
            body(inside);
        }
        const float current = side_panel_current_width(kit, saved_width, window_width);
        const SidePanelEdge edge = side_panel_edge(
            root, panel.x + panel.width, panel.y, panel.y + panel.height, current, saved_width, window_width);
        if (edge.committed) out.width = edge.width;
        out.dismissed = clicked_beside(kit, place.floating);
    }
    return out;
}

}  // namespace korvel::ui
