/*
 * Batches of hand-made, otherwise zeroed SDL events go through chord_after_typing, and a table
 * gives the index at which each batch must be split.
 */
#include "program/keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::shell {
namespace {

SDL_Event key_down(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event key_up(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event text() {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.text[0] = 'x';
    return e;
}

SDL_Event motion() {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    return e;
}

// A chord's action runs only after the widgets have seen the keys typed before it in the same batch.
TEST(ChordAfterTyping, CutsTheBatchBeforeAChordThatFollowsTyping) {
    struct Case {
        std::string name;
        std::vector<SDL_Event> batch;
        // Number of events that stay ahead of the split, or the batch size when there is none. In
        // "Enter then Ctrl+S" it is 3: the Ctrl press at index 2 stays in front and the S press at
        // index 3 starts the rest. In "two chords" it is 1, because Ctrl+B already counts as a key
        // typed before Ctrl+S.
        std::size_t cut;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"typing alone", {key_down(SDLK_x), text(), key_up(SDLK_x)}, 3},
        {"a chord alone", {key_down(SDLK_LCTRL, KMOD_LCTRL), key_down(SDLK_s, KMOD_LCTRL)}, 2},
        {"Enter then Ctrl+S",
         {key_down(SDLK_RETURN), key_up(SDLK_RETURN), key_down(SDLK_LCTRL, KMOD_LCTRL),
          key_down(SDLK_s, KMOD_LCTRL), key_up(SDLK_s)},
         3},
        {"text then Alt+1", {text(), key_down(SDLK_1, KMOD_LALT)}, 1},
        {"Shift is no chord", {key_down(SDLK_a), key_down(SDLK_b, KMOD_LSHIFT)}, 2},
        {"the pointer types nothing", {motion(), key_down(SDLK_k, KMOD_LCTRL)}, 2},
        {"two chords", {key_down(SDLK_b, KMOD_LCTRL), key_down(SDLK_s, KMOD_LCTRL)}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(chord_after_typing(c.batch), c.cut) << c.name;
}

}  // namespace
}  // namespace korvel::shell
