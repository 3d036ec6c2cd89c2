#pragma once
// The Decoder tab: pasted hex decoded against a register map from the maps folder, from the first
// register the user names. Sends nothing to the engine; all it changes is its own state.
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

void show_decoder(Ui& ui, ViewContext& ctx, app::DecoderViewState& state);

}  // namespace korvel::ui
