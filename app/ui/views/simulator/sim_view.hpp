#pragma once
// The simulator tab: the header with the simulator's state, what it serves, Start or Stop and the
// sub-tabs, then the open sub-tab. It reads the engine's published status and only queues commands.
#include <optional>
#include <span>
#include <string_view>

#include "model/views/simulator/sim_view.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

void show_simulator_view(Ui& ui, ViewContext& ctx, app::SimViewState& state);

// The header's state chip: a glyph in the state's colour, then the text ("Running", "Stopped") when
// given; without text the chip carries it as its hover text.
enum class ChipState : std::uint8_t { Ok, Warning, Error, Idle };
Response sim_status_chip(Ui& ui, ChipState state, std::optional<std::string_view> text,
                         std::string_view tip = {});

// One line of 12 pt sections, each in its family and colour, cut with "…" at `max_width`; allocated
// at the laid-out size.
Response sim_paint_text(Ui& ui, std::span<const app::SimTextSection> sections, float max_width);

}  // namespace korvel::ui
