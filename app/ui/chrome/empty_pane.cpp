#include "ui/chrome/empty_pane.hpp"

namespace korvel::ui {

float paint_pane_badge(Painter&, std::size_t, bool, const ThemeColors&, float, float) {
    return 16.0f;
}

void show_empty_pane_body(Ui&, const app::WorkbenchState&, std::size_t, std::vector<app::AppAction>&) {}

}  // namespace korvel::ui
