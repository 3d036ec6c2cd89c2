#pragma once
// The toolbar above a Traffic tab's frame table: unit chips, the function picker, "Errors only", the
// frame-log export and Clear (as buttons or in a More menu), and Pause. It keeps its filter in the tab's
// state, where the table below reads it.
#include <string_view>

#include "model/views/traffic/traffic_step.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// Draws the toolbar's rows off `ui` as the frame shows them; what was pressed.
app::TrafficToolbarInput draw_traffic_toolbar(Ui& ui, const app::TrafficToolbarShown& shown,
                                              std::string_view connection);

// The toolbar alone, with its step: nothing without the connection's status.
void show_traffic_toolbar(Ui& ui, ViewContext& ctx, app::TrafficViewState& state);

}  // namespace korvel::ui
