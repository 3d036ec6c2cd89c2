#pragma once
// The bodies of the inspector beside the registers table: what is known of the selected register and
// its write controls. The bodies never talk to the engine: a coil pick and a write request go back to
// the registers view.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"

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
    const app::RegisterRow& row;              // the selected row: its decoded reading and its validity
    std::uint64_t changed_at_us = 0;          // the status's last-change time (engine clock)
    std::optional<std::int64_t> local_now_s;  // local wall-clock seconds; none reads the clock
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

// The notes that stand in for the write controls: a read-only connection, and a simulated device (whose
// "Open Simulator" button's click is returned).
void show_read_only_note(Ui& ui, std::string_view connection_name);
bool show_simulator_note(Ui& ui);

}  // namespace korvel::ui
