#pragma once
// SDL key events as the shortcut table's key presses.
#include <SDL.h>

#include "ui/application/shortcuts.hpp"

namespace korvel::shell {

inline ui::Key key_of_sym(SDL_Keycode k) {
    switch (k) {
        case SDLK_k:
            return ui::Key::K;
        case SDLK_p:
            return ui::Key::P;
        case SDLK_l:
            return ui::Key::L;
        case SDLK_n:
            return ui::Key::N;
        case SDLK_b:
            return ui::Key::B;
        case SDLK_w:
            return ui::Key::W;
        case SDLK_TAB:
            return ui::Key::Tab;
        case SDLK_F5:
            return ui::Key::F5;
        case SDLK_1:
            return ui::Key::Digit1;
        case SDLK_2:
            return ui::Key::Digit2;
        case SDLK_3:
            return ui::Key::Digit3;
        case SDLK_4:
            return ui::Key::Digit4;
        case SDLK_BACKSLASH:
            return ui::Key::Backslash;
        case SDLK_UP:
            return ui::Key::ArrowUp;
        case SDLK_DOWN:
            return ui::Key::ArrowDown;
        case SDLK_LEFT:
            return ui::Key::ArrowLeft;
        case SDLK_RIGHT:
            return ui::Key::ArrowRight;
        default:
            return ui::Key::Other;
    }
}

// Only the pane chords read the physical key: the digits and the backslash.
inline ui::Key key_of_scancode(SDL_Scancode s) {
    switch (s) {
        case SDL_SCANCODE_1:
            return ui::Key::Digit1;
        case SDL_SCANCODE_2:
            return ui::Key::Digit2;
        case SDL_SCANCODE_3:
            return ui::Key::Digit3;
        case SDL_SCANCODE_4:
            return ui::Key::Digit4;
        case SDL_SCANCODE_BACKSLASH:
            return ui::Key::Backslash;
        default:
            return ui::Key::Other;
    }
}

inline ui::KeyPress key_press(const SDL_KeyboardEvent& e) {
    ui::KeyPress k;
    k.key = key_of_sym(e.keysym.sym);
    k.physical = key_of_scancode(e.keysym.scancode);
    k.ctrl = (e.keysym.mod & KMOD_CTRL) != 0;
    k.shift = (e.keysym.mod & KMOD_SHIFT) != 0;
    k.alt = (e.keysym.mod & KMOD_ALT) != 0;
    return k;
}

}  // namespace korvel::shell
