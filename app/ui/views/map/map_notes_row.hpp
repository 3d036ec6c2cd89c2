#pragma once
// The notes row under a map tab's toolbar: the read plan, the validation's findings and the remarks as
// entries of an icon and a short text, flowing left to right and wrapping onto further lines.
#include <span>
#include <vector>

#include "model/workbench/map_tab_state.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// Where the entries of the sizes given go in a row `width` px wide (their top-left corners relative to
// the row's), and the row's height, its margins included.
struct NotesRowLayout {
    std::vector<Point> entries;
    float height = 0;
};
NotesRowLayout layout_notes_row(std::span<const Size> entry_sizes, float width);

// Draws the row of the notes the tab's frame built across the scope's width, taking the height it
// needs. The laid-out texts are kept under `id` until the notes, the width or the colours change, and
// only the entries in sight are painted.
void show_map_notes_row(Ui& ui, WidgetId id, const ThemeColors& theme, const app::NotesCache& notes);

}  // namespace korvel::ui
