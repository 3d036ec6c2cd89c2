/*
 * Turns an SDL key-down into a press that carries two readings of the same key, one by the
 * layout's symbol and one by its place on the keyboard. A separate scan of the raw events finds
 * where a batch must be split, so that a chord is not handled together with the typing before it.
 * The event loop splits first and translates only the part before the split. No state is kept
 * between calls.
 */
#pragma once
// SDL key events as the key presses that the shortcuts and the command palette read.
#include <SDL.h>

#include <cstddef>
#include <vector>

#include "model/chrome/shortcuts.hpp"

namespace korvel::shell {

// SDL's keycode ignores Shift, so Ctrl+Shift+P still arrives as SDLK_p.
inline app::Key key_of_sym(SDL_Keycode k) {
    switch (k) {
        case SDLK_k:
            return app::Key::K;
        case SDLK_p:
            return app::Key::P;
        case SDLK_l:
            return app::Key::L;
        case SDLK_n:
            return app::Key::N;
        case SDLK_b:
            return app::Key::B;
        case SDLK_w:
            return app::Key::W;
        case SDLK_j:
            return app::Key::J;
        case SDLK_s:
            return app::Key::S;
        case SDLK_d:
            return app::Key::D;
        case SDLK_TAB:
            return app::Key::Tab;
        case SDLK_F5:
            return app::Key::F5;
        case SDLK_1:
            return app::Key::Digit1;
        case SDLK_2:
            return app::Key::Digit2;
        case SDLK_3:
            return app::Key::Digit3;
        case SDLK_4:
            return app::Key::Digit4;
        case SDLK_BACKSLASH:
            return app::Key::Backslash;
        case SDLK_UP:
            return app::Key::ArrowUp;
        case SDLK_DOWN:
            return app::Key::ArrowDown;
        case SDLK_LEFT:
            return app::Key::ArrowLeft;
        case SDLK_RIGHT:
            return app::Key::ArrowRight;
        case SDLK_HOME:
            return app::Key::Home;
        case SDLK_END:
            return app::Key::End;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return app::Key::Enter;
        case SDLK_ESCAPE:
            return app::Key::Escape;
        default:
            return app::Key::Other;
    }
}

// Only the pane chords read the physical key: the digits and the backslash.
inline app::Key key_of_scancode(SDL_Scancode s) {
    switch (s) {
        case SDL_SCANCODE_1:
            return app::Key::Digit1;
        case SDL_SCANCODE_2:
            return app::Key::Digit2;
        case SDL_SCANCODE_3:
            return app::Key::Digit3;
        case SDL_SCANCODE_4:
            return app::Key::Digit4;
        case SDL_SCANCODE_BACKSLASH:
            return app::Key::Backslash;
        default:
            return app::Key::Other;
    }
}

inline app::KeyPress key_press(const SDL_KeyboardEvent& e) {
    app::KeyPress k;
    k.key = key_of_sym(e.keysym.sym);
    // On a French layout the key in the place of 1 has the symbol &, so `key` is Other while
    // `physical` is still Digit1.
    k.physical = key_of_scancode(e.keysym.scancode);
    k.ctrl = (e.keysym.mod & KMOD_CTRL) != 0;
    k.shift = (e.keysym.mod & KMOD_SHIFT) != 0;
    k.alt = (e.keysym.mod & KMOD_ALT) != 0;
    return k;
}

// The position of the first key press with Ctrl, Alt or the system key held that follows a typed key
// or text in `batch`, or the batch's size when there is none.
inline std::size_t chord_after_typing(const std::vector<SDL_Event>& batch) {
    bool typed = false;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const SDL_Event& ev = batch[i];
        if (ev.type == SDL_TEXTINPUT) typed = true;
        if (ev.type != SDL_KEYDOWN) continue;
        const SDL_Keycode k = ev.key.keysym.sym;
        const bool modifier = k == SDLK_LCTRL || k == SDLK_RCTRL || k == SDLK_LALT || k == SDLK_RALT ||
                              k == SDLK_LSHIFT || k == SDLK_RSHIFT || k == SDLK_LGUI || k == SDLK_RGUI;
        // A modifier's own key-down is neither typing nor a chord: otherwise Ctrl followed by S
        // would be split between the two.
        if (modifier) continue;
        const bool chord = (ev.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
        // Something typed came earlier, so i is at least 1 and the part before the split is not
        // empty. Carried over, the chord comes with no typing before it and passes.
        if (chord && typed) return i;
        // A chord counts as typed too: of Ctrl+K and Ctrl+S in one batch, the second waits.
        typed = true;
    }
    return batch.size();
}

}  // namespace korvel::shell
