#pragma once
// The Diff mode of a map tab: the draft against the map committed at git HEAD (or against the file on
// disk while there is none and the draft has unsaved edits), as a header with the counts and a
// virtualised list of "+" and "-" lines. The tab's step asks git and builds the lines.
#include <string_view>

#include "model/workbench/map_tab_state.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// Draws the mode over the rest of `ui` from the lines the tab's frame built; the tab draws nothing in
// its place while git has not answered.
void show_map_diff_body(Ui& ui, const ThemeColors& theme, const app::MapDiffState& state, std::string_view file_name);

}  // namespace korvel::ui
