#pragma once
// The placeholder of an empty pane in a split editor, and the numbered badge that names a pane.
#include <cstddef>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// Paints pane `pane`'s number badge from `x`, centred on `centre_y`; returns its width (callers leave
// 7 px after it).
float paint_pane_badge(Painter& painter, std::size_t pane, bool focused, const ThemeColors& theme, float x,
                       float centre_y);

// The body of empty pane `pane`: its placeholder centred, or scrolling when the body is too short.
void show_empty_pane_body(Ui& ui, const app::WorkbenchState& app, std::size_t pane,
                          std::vector<app::AppAction>& actions);

}  // namespace korvel::ui
