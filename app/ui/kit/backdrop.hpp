#pragma once
// The layer a modal window stands on: a window of the toolkit over the whole screen, filled with the
// theme's scrim, that takes the pointer from everything beneath it. The toolkit's own modals never
// close on a click beside them; the backdrop reports such a click so that its host can.
#include "ui/kit/kit.hpp"
#include "ui/kit/painter.hpp"

namespace korvel::ui {

// Whether a click (pressed at `press`, released at `release`) counts as one beside the modal: both
// ends outside its rect. A drag that starts in the modal and ends outside is no such click.
bool click_outside(const Rect& modal, Point press, Point release);

struct BackdropResult {
    bool hovered = false;          // the pointer is over the backdrop, not over the modal's window
    bool clicked_outside = false;  // the primary button was clicked on the backdrop, beside the modal
};

// Shows the backdrop for a modal whose window is `modal`. Call it every frame the modal is open,
// before the modal's own window; that window then calls `raise_above_backdrop` right after it opens.
BackdropResult show_modal_backdrop(Kit& kit, const Rect& modal);

// Keeps the window being drawn (the modal's) above the backdrop.
void raise_above_backdrop();

}  // namespace korvel::ui
