#pragma once
// The pointer's shape as the toolkit asks for it. The toolkit's SDL backend sets the cursor at the start
// of every frame, and under X11 each set is a request to the server followed by a flush; here the shape
// goes to SDL only when it changes.
#include <SDL.h>
#include <imgui.h>

#include <array>
#include <optional>

#include "ui/kit/input.hpp"

namespace korvel::shell {

// Whether the shape `wanted` must be given to SDL after `applied` (none: nothing given yet); records it.
inline bool cursor_change_due(std::optional<ImGuiMouseCursor>& applied, ImGuiMouseCursor wanted) {
    if (applied == wanted) return false;
    applied = wanted;
    return true;
}

// The system cursors of the toolkit's shapes, set as the toolkit's backend sets them. Made after SDL's
// video is up, freed before it goes down.
class CursorShapes {
  public:
    CursorShapes() {
        cursors_[ImGuiMouseCursor_Arrow] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        cursors_[ImGuiMouseCursor_TextInput] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
        cursors_[ImGuiMouseCursor_ResizeAll] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL);
        cursors_[ImGuiMouseCursor_ResizeNS] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS);
        cursors_[ImGuiMouseCursor_ResizeEW] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEWE);
        cursors_[ImGuiMouseCursor_ResizeNESW] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENESW);
        cursors_[ImGuiMouseCursor_ResizeNWSE] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENWSE);
        cursors_[ImGuiMouseCursor_Hand] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
        cursors_[ImGuiMouseCursor_NotAllowed] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_NO);
        cursors_[ui::crosshair_cursor_shape] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    }
    ~CursorShapes() {
        for (SDL_Cursor* c : cursors_)
            if (c != nullptr) SDL_FreeCursor(c);
    }
    CursorShapes(const CursorShapes&) = delete;
    CursorShapes& operator=(const CursorShapes&) = delete;

    // The shape the last frame asked for (`ImGui::GetMouseCursor()` before the next frame begins).
    void apply(ImGuiMouseCursor wanted) {
        if (wanted < ImGuiMouseCursor_None || wanted >= ImGuiMouseCursor(kShapes))
            wanted = ImGuiMouseCursor_Arrow;
        if (!cursor_change_due(applied_, wanted)) return;
        if (wanted == ImGuiMouseCursor_None) {
            SDL_ShowCursor(SDL_FALSE);
            return;
        }
        SDL_Cursor* c = cursors_[std::size_t(wanted)];
        SDL_SetCursor(c != nullptr ? c : cursors_[ImGuiMouseCursor_Arrow]);
        SDL_ShowCursor(SDL_TRUE);
    }

  private:
    static constexpr std::size_t kShapes = ui::crosshair_cursor_shape + 1;
    std::array<SDL_Cursor*, kShapes> cursors_{};
    std::optional<ImGuiMouseCursor> applied_;
};

}  // namespace korvel::shell
