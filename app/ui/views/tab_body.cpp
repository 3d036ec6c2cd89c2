#include "ui/views/tab_body.hpp"

namespace korvel::ui {

void show_tab_body(Ui&, ViewContext&, app::TabViewState&, std::string_view) {}

}  // namespace korvel::ui
