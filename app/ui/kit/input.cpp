/*
 * Answers questions about the current frame's input by reading Dear ImGui's state, and passes the
 * clipboard text and cursor shape on to it. The program's key names are turned into toolkit
 * numbers first, and the two window tests compare root windows, so a child window counts as part
 * of its parent. Nothing is stored here, and the window tests depend on which window is being
 * drawn when they are called.
 */
#include "ui/kit/input.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/kit/toolkit_keys.hpp"

namespace korvel::ui {

// Returns -1 for a key without a counterpart here; callers must test for it before passing the
// number on.
int toolkit_key(Key key) {
    switch (key) {
        case Key::Tab:
            return ImGuiKey_Tab;
        case Key::ArrowUp:
            return ImGuiKey_UpArrow;
        case Key::ArrowDown:
            return ImGuiKey_DownArrow;
        case Key::ArrowLeft:
            return ImGuiKey_LeftArrow;
        case Key::ArrowRight:
            return ImGuiKey_RightArrow;
        case Key::Home:
            return ImGuiKey_Home;
        case Key::End:
            return ImGuiKey_End;
        case Key::PageUp:
            return ImGuiKey_PageUp;
        case Key::PageDown:
            return ImGuiKey_PageDown;
        case Key::Enter:
            return ImGuiKey_Enter;
        case Key::Escape:
            return ImGuiKey_Escape;
        case Key::Delete:
            return ImGuiKey_Delete;
        case Key::Backspace:
            return ImGuiKey_Backspace;
        case Key::Space:
            return ImGuiKey_Space;
        default:
            return -1;
    }
}

bool key_pressed(Key key, bool repeat) {
    const int k = toolkit_key(key);
    if (k < 0) return false;
    // The argument is a toolkit number, so this calls the overload taking one and doesn't recurse.
    // Falling through when it is false lets the main Enter key be tested as well.
    if (key == Key::Enter && key_pressed(ImGuiKey_KeyPadEnter, repeat)) return true;
    return key_pressed(k, repeat);
}

bool modifier_held() {
    const ImGuiIO& io = ImGui::GetIO();
    return io.KeyCtrl || io.KeyShift || io.KeyAlt || io.KeySuper;
}

bool text_input_active() {
    return ImGui::GetIO().WantTextInput;
}

// The toolkit reports a zero delta when the current or previous position is invalid, so the
// pointer's arrival from outside doesn't count as movement.
bool pointer_moved() {
    const ImGuiIO& io = ImGui::GetIO();
    return io.MouseDelta.x != 0 || io.MouseDelta.y != 0;
}

// Indexes 0, 1 and 2 are left, right and middle; further mouse buttons are ignored, here and in
// the two functions below.
bool any_button_pressed() {
    const ImGuiIO& io = ImGui::GetIO();
    return io.MouseClicked[0] || io.MouseClicked[1] || io.MouseClicked[2];
}

bool any_button_released() {
    const ImGuiIO& io = ImGui::GetIO();
    return io.MouseReleased[0] || io.MouseReleased[1] || io.MouseReleased[2];
}

bool any_button_down() {
    const ImGuiIO& io = ImGui::GetIO();
    return io.MouseDown[0] || io.MouseDown[1] || io.MouseDown[2];
}

// The hovered window is null when the pointer is over none, hence the test before its root is
// read.
bool pointer_on_current_window() {
    const ImGuiWindow* hovered = GImGui->HoveredWindow;
    const ImGuiWindow* current = ImGui::GetCurrentWindowRead();
    return hovered != nullptr && current != nullptr && ImGui::IsMousePosValid() &&
           hovered->RootWindow == current->RootWindow;
}

bool button_pressed_beside_current_window() {
    const ImGuiWindow* current = ImGui::GetCurrentWindowRead();
    if (!any_button_pressed() || !ImGui::IsMousePosValid() || current == nullptr) return false;
    const ImGuiWindow* hovered = GImGui->HoveredWindow;
    // A press over no toolkit window counts as beside; this also guards the dereferences that
    // follow.
    if (hovered == nullptr) return true;
    if (hovered->RootWindow == current->RootWindow) return false;
    // The kit's windows in front (popups, dialogs, their backdrop) come to the front when focused.
    return (hovered->RootWindow->Flags & ImGuiWindowFlags_NoBringToFrontOnFocus) != 0;
}

int frame_number() {
    return ImGui::GetFrameCount();
}

void set_clipboard_text(std::string_view text) {
    // The view need not end in a terminator, so a terminated copy is made, which lives until the
    // call returns. A null character inside the text would cut it short there.
    ImGui::SetClipboardText(std::string(text).c_str());
}

void set_cursor(Cursor cursor) {
    switch (cursor) {
        case Cursor::Arrow:
            ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow);
            return;
        case Cursor::Hand:
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            return;
        case Cursor::Text:
            ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
            return;
        case Cursor::ResizeHorizontal:
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
            return;
        case Cursor::Crosshair:
            // The shape count is the first number past the toolkit's own shapes. Should a toolkit
            // upgrade add one, the build stops here instead of the crosshair's number silently
            // meaning a real shape.
            static_assert(crosshair_cursor_shape == ImGuiMouseCursor_COUNT);
            ImGui::SetMouseCursor(crosshair_cursor_shape);
            return;
    }
}

}  // namespace korvel::ui
