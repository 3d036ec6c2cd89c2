#pragma once
// The row above the registers table: the register-kind tabs, the read-only "unit" and "range" fields,
// the unit's poll interval and the Poll/Pause and Read now buttons. The registers view chooses how much
// of it fits (the layout level, 0 widest to 5 narrowest); the toolbar draws and reports the clicks and
// the interval picked.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "korvel/core/map.hpp"
#include "korvel/engine/model.hpp"
#include "korvel/engine/shared.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// The width of the buttons' half of the toolbar at `level`: Poll/Pause, the 104 px interval box and
// Read now with the gaps between them, each button measured icon-only above level 0.
float registers_buttons_width(const Ui& ui, int level, const ButtonSpec& poll, const ButtonSpec& read);
// A button as the toolbar draws it at `level`.
ButtonSpec toolbar_button_at(const ButtonSpec& spec, int level);

// What the toolbar draws with, for one frame.
struct RegistersToolbarInput {
    int level = 0;
    std::span<const SegOption> kinds;                       // the kind tabs handed for this level
    core::RegisterKind kind = core::RegisterKind::Holding;  // the kind of this frame
    const engine::ConnStatus& conn;
    const engine::UnitStatus& unit;
    bool simulator = false;
    std::string_view range_text;
    const ButtonSpec& poll;
    const ButtonSpec& read;
    std::uint32_t interval_ms = 1000;  // the unit's, as saved (`app::saved_unit_interval`) or polled
};

// What the user did with the toolbar in one frame.
struct RegistersToolbarClicks {
    bool poll = false;
    bool read = false;
    std::optional<core::RegisterKind> kind;  // a kind other than the frame's
    std::optional<std::uint32_t> interval;   // the interval picked
};

// Draws the left half (kind tabs, unit, range) and / or the right half (interval and buttons) into
// `ui`, a left-to-right row, and adds what was clicked to `clicks`.
void show_registers_toolbar(Ui& ui, const RegistersToolbarInput& in, bool left_half, bool right_half,
                            RegistersToolbarClicks& clicks);

// One read-only key and value, 30 px high and `width` wide (the available width when not finite): the
// key, then the value cut with "…" to its room, on the toolbar's own ground without the frame of an
// input, so that nothing invites typing; it senses hovering only.
Response show_toolbar_field(Ui& ui, std::string_view key, std::string_view value, float width);

}  // namespace korvel::ui
