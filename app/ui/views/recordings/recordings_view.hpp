#pragma once
// The Recordings tab: the recording that runs, with Stop; the recordings of the recordings folder as a
// table with an inspector (Open folder, Open in decoder, Delete); the delete confirmation; and the
// empty state.
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

void show_recordings(Ui& ui, ViewContext& ctx, app::RecordingsViewState& state);

}  // namespace korvel::ui
