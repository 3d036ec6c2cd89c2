#include "program/cursor.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace korvel::shell {
namespace {

TEST(CursorShape, GivenToSdlOnlyWhenItChanges) {
    const struct {
        ImGuiMouseCursor wanted;
        bool due;
    } frames[] = {
        {ImGuiMouseCursor_Arrow, true},  // the first frame sets it
        {ImGuiMouseCursor_Arrow, false}, {ImGuiMouseCursor_Arrow, false},    {ImGuiMouseCursor_Hand, true},
        {ImGuiMouseCursor_Hand, false},  {ImGuiMouseCursor_TextInput, true}, {ImGuiMouseCursor_None, true},
        {ImGuiMouseCursor_None, false},  {ImGuiMouseCursor_Arrow, true},
    };
    std::optional<ImGuiMouseCursor> applied;
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        EXPECT_EQ(cursor_change_due(applied, frames[i].wanted), frames[i].due) << "frame " << i;
        EXPECT_EQ(applied, frames[i].wanted) << "frame " << i;
    }
}

// The crosshair, which the toolkit has no shape for, reaches SDL as a cursor of its own rather than the
// arrow that an unknown shape falls back to.
TEST(CursorShape, TheCrosshairIsACursorOfItsOwn) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        CursorShapes shapes;
        shapes.apply(ImGuiMouseCursor_Arrow);
        SDL_Cursor* const arrow = SDL_GetCursor();
        shapes.apply(ui::crosshair_cursor_shape);
        SDL_Cursor* const crosshair = SDL_GetCursor();
        EXPECT_NE(crosshair, nullptr);
        EXPECT_NE(crosshair, arrow);
        shapes.apply(ImGuiMouseCursor_COUNT + 5);
        EXPECT_EQ(SDL_GetCursor(), arrow) << "a shape past the known ones is the arrow";
    }
    SDL_Quit();
}

}  // namespace
}  // namespace korvel::shell
