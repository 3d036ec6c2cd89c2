#pragma once
// The editor area: the tab row with the layout and overflow buttons, one pane or the split panes with
// their headers, and, while a tab is dragged, the drop targets and the label that follows the pointer.
#include <vector>

#include "model/actions/actions.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/chrome/pane_content.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

struct EditorContext {
    app::WorkbenchState& app;
    std::vector<app::AppAction>& actions;
    PaneContext& panes;
};

// Draws the editor area over `ui`'s whole rect. Everything it changes goes through `actions`, except the
// focused pane when the pointer is pressed inside another pane.
void show_editor_area(Ui& ui, EditorContext& ctx);

}  // namespace korvel::ui
