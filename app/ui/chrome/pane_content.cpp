#include "ui/chrome/pane_content.hpp"

#include "ui/views/tab_body.hpp"

namespace korvel::ui {

void show_pane_content(Ui&, PaneContext&, const std::optional<app::Tab>&, const std::string&) {}

}  // namespace korvel::ui
