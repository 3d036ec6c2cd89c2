#pragma once
// How often a unit is polled, as the registers toolbar offers it: the choices, the interval saved for
// the unit, and a pick saved into its connection's profile and sent to the engine.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/engine/model.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/saved/state.hpp"

namespace korvel::app {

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
std::optional<std::uint32_t> saved_unit_interval(const Store& store, std::string_view conn_id,
                                                 std::uint8_t unit);

// Saves interval `ms` as the unit's own into a copy of the saved profile (or of `shown` when the store
// has none of its id) and sends it to the engine. A profile without a device of this unit is left
// alone and nothing is sent. When the file cannot be written the failure toast says so, and the
// engine still gets the interval: the store already holds it and the next save keeps it.
ViewOutcome apply_unit_interval(Store& store, const engine::ConnectionProfile& shown, std::uint8_t unit,
                                std::uint32_t ms);

}  // namespace korvel::app
