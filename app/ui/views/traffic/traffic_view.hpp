#pragma once
// The traffic table of a connection: a header line with the counts and the byte legend, the frames of
// the connection's ring newest first on the rich grid, and the selected exchange in the side inspector
// "traffic-insp". A Traffic tab draws it under its toolbar; a device tab's Traffic sub-tab draws it for
// its unit. It reads the engine's published state only.
#include <cstdint>
#include <optional>
#include <string>

#include "model/views/traffic/traffic_step.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// A Traffic tab: the toolbar, then the table. Without a status entry for the connection it draws nothing.
void show_traffic_tab(Ui& ui, ViewContext& ctx, app::TrafficViewState& state);

// The table alone over the rest of `ui`; `unit` is the device tab's unit, none on a Traffic tab. Without
// a status entry for the connection it draws nothing.
void show_traffic_view(Ui& ui, ViewContext& ctx, const std::string& connection,
                       std::optional<std::uint8_t> unit, app::TrafficViewState& state);

// The end of a frame of the traffic view: its one step, the clipboard, the next frame when the state
// moved after drawing, and the outcome handed on.
void finish_traffic_frame(Ui& ui, ViewContext& ctx, app::TrafficViewState& state, const app::TrafficFrame& frame,
                          const app::TrafficInput& input);

}  // namespace korvel::ui
