#pragma once
// The Block write sub-tab of a device tab: one card per block with its values, request frame and checks,
// the live-plant confirmation and the Write button. It draws and gathers the frame's clicks; what they do
// is the model step's (model/views/device/block_write.hpp).
#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// The dialog is made on the first show from the map's first writable group and kept in `state`.
void show_block_write(Ui& ui, ViewContext& ctx, app::DeviceViewState& state, const engine::ConnStatus& conn,
                      const engine::UnitStatus& unit, const core::Map& map);

}  // namespace korvel::ui
