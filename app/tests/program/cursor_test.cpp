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

}  // namespace
}  // namespace korvel::shell
