#include "ui/views/bus/bus_panel.hpp"

namespace korvel::ui {

void show_bus_timeline(Ui&, ViewContext&, const engine::ConnStatus&, app::BusViewState&) {}

}  // namespace korvel::ui
