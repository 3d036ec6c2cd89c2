#include "ui/chrome/modals.hpp"

namespace korvel::ui {

app::ModalOutcome show_modals(app::ModalRequest&) {
    return {};
}

}  // namespace korvel::ui
