#pragma once
// The Diff mode of a map tab: the draft against the map committed at git HEAD (or against the file on
// disk while there is none and the draft has unsaved edits), as a header with the counts and a
// virtualised list of "+" and "-" lines. git runs on a worker thread; the body polls it every frame.
#include <functional>

#include "model/views/map/map_diff_view.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// Draws the mode over the rest of `ui` for one frame. The first frame after the tab opened or was saved
// starts git (`wake` asks the window for a frame when it answers); until it answered nothing is drawn.
void show_map_diff_body(Ui& ui, const ThemeColors& theme, app::MapDiffState& state, const app::MapDiffInput& in,
                        const std::function<void()>& wake);

// The same with the start of the fetch in the caller's hands.
void show_map_diff_body_from(Ui& ui, const ThemeColors& theme, app::MapDiffState& state, const app::MapDiffInput& in,
                        const app::CommittedTextStarter& start);

}  // namespace korvel::ui
