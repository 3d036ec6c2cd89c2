#pragma once
// The row above the registers table: the register-kind tabs, the read-only "unit" and "range" fields,
// the unit's poll interval and the Poll/Pause and Read now buttons. The registers view chooses how much
// of it fits (the layout level, 0 widest to 5 narrowest); the toolbar draws and reports the clicks.
// A new poll interval is its own business: it is saved into the connection's profile and sent to the
// engine.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "korvel/core/map.hpp"
#include "korvel/engine/model.hpp"
#include "korvel/engine/shared.hpp"
#include "model/saved/state.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// The poll intervals offered, in this order.
struct IntervalChoice {
    std::string_view label;
    std::uint32_t ms;
};
inline constexpr std::array<IntervalChoice, 4> kIntervalChoices{
    {{"250 ms", 250}, {"1 s", 1000}, {"2 s", 2000}, {"5 s", 5000}}};

// The row of the interval table an interval shows as: one not in the table shows as "1 s".
std::size_t interval_choice_index(std::uint32_t ms);

// The unit's interval as saved: the device's own, else its profile's; none when the store has no
// profile of this id or the profile has no device of this unit.
std::optional<std::uint32_t> saved_unit_interval(const app::Store& store, std::string_view conn_id,
                                                 std::uint8_t unit);

// Saves interval `ms` as the unit's own into a copy of the saved profile (or of `shown` when the store
// has none of its id) and sends it to the engine. A profile without a device of this unit is left
// alone and nothing is sent. When the file cannot be written the failure toast says so, and the
// engine still gets the interval: the store already holds it and the next save keeps it.
void apply_unit_interval(ViewContext& ctx, const engine::ConnectionProfile& shown, std::uint8_t unit,
                         std::uint32_t ms);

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
    ViewContext& ctx;
};

// What the user did with the toolbar in one frame.
struct RegistersToolbarClicks {
    bool poll = false;
    bool read = false;
    std::optional<core::RegisterKind> kind;  // a kind other than the frame's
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
