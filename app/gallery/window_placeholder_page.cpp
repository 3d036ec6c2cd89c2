// A window that is not built yet: the dialog frame with the window's title, the words that say so and
// a Close button.
#include "gallery/gallery.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/kit/dialog.hpp"

namespace korvel::gallery {

void draw_window_placeholder_page(ui::Ui& ui) {
    ui::show_window_placeholder(ui::DialogContext{ui.kit()}, ui::transfer_window_title);
}

}  // namespace korvel::gallery
