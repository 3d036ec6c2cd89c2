#pragma once
// The map tab: a register map of the maps folder, edited as a draft in a table, shown read-only as
// JSON, compared with git, saved and reverted from its toolbar.
#include "model/workbench/map_tab_state.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// Draws the whole tab for one frame and hands what the user did in it to the tab's step.
void show_map_editor(Ui& ui, ViewContext& ctx, app::MapEditorState& s);

}  // namespace korvel::ui
