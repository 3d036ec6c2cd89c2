#pragma once
// The Registers sub-tab of a device tab: the toolbar, the register or coil grid and the inspector of
// the selected register.
#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/ui.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

void show_registers_view(Ui& ui, ViewContext& ctx, app::DeviceViewState& state,
                         const engine::ConnStatus& conn, const engine::UnitStatus& unit, const core::Map& map,
                         core::RegisterKind kind);

}  // namespace korvel::ui
