#include "ui/views/device/registers_view.hpp"

#include "ui/kit/lucide_icons.hpp"

namespace korvel::ui {

void show_registers_view(Ui& ui, ViewContext&, app::DeviceViewState&, const engine::ConnStatus&,
                         const engine::UnitStatus&, const core::Map&, core::RegisterKind) {
    show_view_placeholder(ui, icon::rows_3, "Registers");
}

}  // namespace korvel::ui
