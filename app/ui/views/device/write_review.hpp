#pragma once
// The write review: the modal that shows exactly what one register write puts on the bus, sends it
// once confirmed, follows the engine's outcome for it and announces the result. Its decisions are the
// model step's (model/views/device/write_review_step.hpp); this draws them and forwards the input.
#include "model/workbench/write_review_state.hpp"
#include "ui/views/modal_context.hpp"

namespace korvel::ui {

// One frame of the review; false closes it. It closes silently when its connection, unit, map or
// register is gone from the status. The Enter of the frame that opened it is not taken as a Write.
bool show_write_review_modal(ModalContext& ctx, app::WriteReview& review);

}  // namespace korvel::ui
