#pragma once
// The Faults tab of the simulator view: one row per injectable fault (its switch, title, help text and
// number fields) and a fixed row stating the reply gap of the RTU side, in a scroll area of their own.
// The simulator view calls show_sim_faults while the Faults tab is open; the panel reports the switch
// clicked and the fields that lost the focus, and the view's step applies them.
#include <cstdint>
#include <string_view>

#include "korvel/core/line.hpp"
#include "model/views/simulator/sim_faults.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// ---- Geometry, pure ----

// The rows' width from the width inside the panel's side margins: all of it up to 760 px.
float sim_faults_content_width(float inner_width);
// Rows at least 520 px wide put the fields beside the switch; narrower ones put them on a line below.
bool sim_faults_wide(float content_width);
// The switch column of a wide row.
float sim_faults_switch_width(float content_width);

// ---- The panel ----

struct SimFaultsPanel {
    std::string_view connection_id;  // salts the scroll area
    std::uint8_t unit = 1;           // the simulator's unit, in the exception reply it describes
    core::LineSettings line{19200, 8, core::Parity::Even, 1};  // the RTU side's line, for the reply gap
};

// Draws the panel over the rest of `ui` and reports into `input`. The fields edit the state's texts as
// typed; the record is left to the step.
void show_sim_faults(Ui& ui, app::SimFaultState& state, const SimFaultsPanel& panel, app::SimFaultsInput& input);

}  // namespace korvel::ui
