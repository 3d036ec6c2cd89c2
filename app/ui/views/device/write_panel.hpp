#pragma once
// The two blocks both inspector bodies share: the register's address in every notation, and this
// session's writes to it.
#include <cstdint>
#include <deque>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// "Address" and a table of the start address (and the last one of a wide register) in the three
// notations and in hex; the row of `notation` highlighted.
void show_address_notations(Ui& ui, std::uint16_t address, core::RegisterKind kind, std::uint32_t width,
                            core::AddressNotation notation);

// "Writes this session": the newest four writes of the unit to the register (same start address and
// kind), newest first, each with its time of day, its words and what became of it. Nothing at all
// when there is none. `changed_at_us` is the status's last-change time (engine clock); `local_now_s` is the
// local wall-clock time in seconds since 1970, counted as UTC.
void show_write_panel(Ui& ui, std::uint64_t changed_at_us,
                      const std::deque<engine::WriteOutcomeEntry>& outcomes, const engine::UnitStatus& unit,
                      std::uint16_t address, core::RegisterKind kind, std::int64_t local_now_s);

// The local wall-clock seconds to hand to `show_write_panel`.
std::int64_t local_now_seconds();

}  // namespace korvel::ui
