#pragma once
// The confirmation a write on a live plant asks for: the connection is named and the user types the
// expected text (a register's or block's name) before the write button is enabled.
#include <string>
#include <string_view>

#include "korvel/engine/shared.hpp"
#include "model/workbench/color.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

struct LivePlantConfirmation {
    bool matches = false;  // the typed text, trimmed, is the expected text
    Response field;        // the text field, for the caller to give it the keyboard focus
};

// Draws the block at the layout's position, editing `buffer`. An empty `expected` asks for the
// connection's name instead, and the prompt says so.
LivePlantConfirmation live_plant_confirm(Ui& ui, const engine::ConnStatus& conn, std::string_view expected,
                                         std::string& buffer);

}  // namespace korvel::ui
