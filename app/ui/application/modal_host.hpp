#pragma once
// The modal host: the one place that knows every dialog of the modal slot, the chrome's and the
// views'.
#include "model/actions/actions.hpp"
#include "model/actions/modal_step.hpp"
#include "ui/views/modal_context.hpp"

namespace korvel::ui {

// Draws the slot's dialog for one frame.
app::ModalOutcome show_modals(ModalContext& ctx, app::ModalRequest& modal);

}  // namespace korvel::ui
