#pragma once
// The write review: the modal that shows exactly what one register write puts on the bus, sends it
// once confirmed, follows the engine's outcome for it and announces the result.
#include <cstdint>
#include <vector>

#include "korvel/engine/shared.hpp"
#include "model/views/device/write_review_state.hpp"
#include "ui/views/modal_context.hpp"

namespace korvel::ui {

// The words of one reading, as many as its count says (at most 16); empty for a count of 0.
std::vector<std::uint16_t> reading_words_to_vec(const engine::ValueSlot& slot);

// One frame of the review; false closes it. It closes silently when its connection, unit, map or
// register is gone from the status. The Enter of the frame that opened it is not taken as a Write.
bool show_write_review_modal(ModalContext& ctx, app::WriteReview& review);

}  // namespace korvel::ui
