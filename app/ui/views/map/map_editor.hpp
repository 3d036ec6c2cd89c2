#pragma once
// The map tab: a register map of the maps folder, edited as a draft in a table, shown read-only as
// JSON, saved and reverted from its toolbar.
#include <string_view>

#include "model/workbench/map_tab_state.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// Draws the whole tab for one frame and carries out what the user did in it.
void show_map_editor(Ui& ui, ViewContext& ctx, app::MapEditorState& s);

// One entry of the toolbar's "More" menu; a disabled entry is greyed and never reports a click.
bool map_more_menu_item(bool enabled, Ui& menu, std::string_view glyph, std::string_view label);

}  // namespace korvel::ui
