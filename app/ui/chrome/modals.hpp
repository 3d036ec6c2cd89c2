#pragma once
// The modal host: runs the dialog of the modal slot for one frame.
#include "model/workbench/modal_step.hpp"

namespace korvel::ui {

// The host knows no dialog: every request closes at once, queues nothing and draws nothing, so the
// window's input stays with the widgets.
app::ModalOutcome show_modals(app::ModalRequest& modal);

}  // namespace korvel::ui
