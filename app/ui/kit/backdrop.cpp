#include "ui/kit/backdrop.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {
namespace {

constexpr const char* kWindowName = "##kit-modal-backdrop";

}  // namespace

bool click_outside(const Rect& modal, Point press, Point release) {
    return !contains(modal, press) && !contains(modal, release);
}

BackdropResult show_modal_backdrop(Kit& kit, const Rect& modal) {
    const Rect screen = kit.screen();
    // Above every window drawn so far; the modal's window raises itself above this one.
    const bool hoverable = begin_kit_window(kWindowName, screen, WindowLayer::Front);

    Painter painter(kit.backend(ImGui::GetWindowDrawList()), kit.pixels_per_point());
    painter.fill(screen, current_theme().scrim);
    // The backdrop takes hovering only: it never holds the keyboard focus or a press.
    const WidgetId id = ImGui::GetID("backdrop");
    const Response r =
        kit.interact(screen, screen, hoverable, id, Sense::Hover, true, true, "modal-backdrop");
    ImGui::End();

    const ImGuiIO& io = ImGui::GetIO();
    BackdropResult out;
    out.hovered = r.hovered;
    out.clicked_outside = r.hovered && io.MouseReleased[0] &&
                          click_outside(modal, Point{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y},
                                        Point{io.MousePos.x, io.MousePos.y});
    return out;
}

void raise_above_backdrop() {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

}  // namespace korvel::ui
