/*
 * Runs a draggable vertical edge and remembers what it reported, so that layout code can ask about
 * it in the next frame before the edge is drawn again. The queries accept only a record from the
 * frame just before, so they must come before resize_edge in a frame; after it, they return
 * nothing.
 */
#include "ui/kit/resize_edge.hpp"

#include <imgui.h>

#include "ui/kit/hover_tip.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::ui {
namespace {

// What the edge reported, kept for the next frame, and where the drag began.
struct EdgeRecord {
    int frame = -1;
    ResizeEdgeLast last;
    float press_x = 0;
};

// In frame 120 only a record stamped 119 counts, so an edge that was not drawn for a frame leaves
// no stale drag behind.
const EdgeRecord* last_record(Kit& kit, WidgetId id) {
    const EdgeRecord* r = kit.memory().find<EdgeRecord>(id);
    return r != nullptr && r->frame == ImGui::GetFrameCount() - 1 ? r : nullptr;
}

std::optional<float> pointer_dx(float press_x) {
    // ImGui marks a missing pointer with a huge negative position, which would otherwise turn into
    // a huge drag distance.
    if (!ImGui::IsMousePosValid()) return std::nullopt;
    return ImGui::GetIO().MousePos.x - press_x;
}

}  // namespace

// With a pointer_opacity of 0.5 and t at 0.4 the result is 0.2; focus at full skips the fade.
float resize_edge_opacity(const ResizeEdgeLook& look, bool focused, float t) {
    return look.focus_at_full && focused ? 1.0f : look.pointer_opacity * t;
}

ResizeEdge resize_edge(Ui& ui, WidgetId id, const Rect& band, const ResizeEdgeLook& look) {
    Kit& kit = ui.kit();
    const Response r =
        show_hover_tip(ui.interact(band, id, Sense::Drag, true, resize_edge_tip), resize_edge_tip);
    EdgeRecord& record = kit.memory().get<EdgeRecord>(id);
    // Taken from the press and not the current position, so movement made before the drag was
    // recognised counts. A press at 300 with the pointer at 340 gives 40.
    if (r.drag_started) record.press_x = ImGui::GetIO().MouseClickedPos[0].x;

    ResizeEdge out{r, std::nullopt};
    if (r.dragged) out.drag_dx = pointer_dx(record.press_x);

    if (r.hovered || r.dragged || look.lit) set_cursor(Cursor::ResizeHorizontal);
    // Focus joins the fade only when the look does not show it at full opacity.
    const bool focus_lights = !look.focus_at_full && r.has_focus;
    const float t =
        kit.animate_bool(id, r.hovered || r.dragged || look.lit || focus_lights, resize_edge_seconds);
    const float alpha = resize_edge_opacity(look, r.has_focus, t);
    if (alpha > 0 && ui.is_visible(look.highlight))
        ui.painter().fill(look.highlight, scale_color(ui.theme().primary, alpha));

    record.frame = ImGui::GetFrameCount();
    // The frame of the release still counts as dragging, so the next frame's resize_edge_drag_dx
    // can deliver the final distance.
    record.last = ResizeEdgeLast{r.hovered, r.dragged || r.drag_stopped, r.drag_started, r.drag_stopped,
                                 r.double_clicked};
    return out;
}

std::optional<ResizeEdgeLast> resize_edge_last(Kit& kit, WidgetId id) {
    if (const EdgeRecord* r = last_record(kit, id)) return r->last;
    return std::nullopt;
}

// Combines the press position from the last frame with the pointer of this one, so the layout does
// not lag a frame behind the drag.
std::optional<float> resize_edge_drag_dx(Kit& kit, WidgetId id) {
    const EdgeRecord* r = last_record(kit, id);
    if (r == nullptr || !r->last.dragging) return std::nullopt;
    return pointer_dx(r->press_x);
}

}  // namespace korvel::ui
