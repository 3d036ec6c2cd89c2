#include "ui/views/device/register_inspector.hpp"

namespace korvel::ui {

InspectorOutput show_register_read_with(Ui&, const InspectorInput&, app::DeviceViewState&) {
    return {};
}

InspectorOutput register_inspector_body(Ui&, const InspectorInput&, app::DeviceViewState&) {
    return {};
}

}  // namespace korvel::ui
