#pragma once
// The bodies of the inspector beside the registers table: what is known of the selected register and
// its write controls. The bodies never talk to the engine: a coil pick and a write request go back to
// the registers view.
#include <cstddef>
#include <optional>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// What the registers view hands the inspector each frame.
struct InspectorInput {
    const ThemeColors& theme;
    const engine::ConnStatus& conn;
    const engine::UnitStatus& unit;
    const core::Map& map;
    std::size_t register_index = 0;                         // into the map's registers
    core::RegisterKind kind = core::RegisterKind::Holding;  // the table's kind
    core::AddressNotation notation = core::AddressNotation::Protocol;
};

// One frame's signals of a body.
struct InspectorOutput {
    std::optional<bool> coil_click;  // the coil switch picked ON (true) or OFF (false)
    bool write_requested = false;
};

// Coil and discrete-input rows.
InspectorOutput show_register_read_with(Ui& ui, const InspectorInput& in, app::DeviceViewState& state);
// Holding- and input-register rows.
InspectorOutput register_inspector_body(Ui& ui, const InspectorInput& in, app::DeviceViewState& state);

}  // namespace korvel::ui
