#pragma once
// The Table mode of the map tab: the registers of the draft in the editable grid, the "Used by"
// inspector beside or under it, and the row actions of its menu and keys.
#include "model/workbench/map_tab_state.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

void show_map_table(Ui& ui, ViewContext& ctx, app::MapEditorState& s);

}  // namespace korvel::ui
