#pragma once
// The Table mode of the map tab: the registers of the draft in the editable grid, the "Used by"
// inspector beside or under it, and the row actions of its menu and keys, reported into the frame's
// input.
#include "model/views/map/map_editor_step.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// `editor`: the grid's open cell editor, which it keeps in the tab's state between frames.
void show_map_table(Ui& ui, const app::MapEditorState& s, std::optional<CellEdit>& editor,
                    const app::MapEditorFrame& f, core::AddressNotation notation, app::MapEditorInput& in);

}  // namespace korvel::ui
