#pragma once
// How many registers a device tab's table shows, counted and worded once for the status strip and the
// status bar.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "korvel/core/map.hpp"

namespace korvel::app {

// How many registers of each kind a map has, indexed by the kind's number.
using KindCounts = std::array<std::size_t, 4>;
KindCounts count_register_kinds(const core::Map& map);
// The kind a device tab's table shows: the stored kind when the map has it, else the first of holding,
// input, coils and discrete inputs that it has; holding for a map without registers.
core::RegisterKind resolve_register_kind(const KindCounts& counts, std::optional<core::RegisterKind> stored);
// "register" or "registers", "coil(s)", "discrete input(s)": what a table of `kind` counts.
std::string_view register_count_word(core::RegisterKind kind, std::size_t count);
// "7 registers", "1 coil": the registers a device tab's table shows, in the words the status strip and
// the status bar both use.
std::string register_count_text(core::RegisterKind kind, std::size_t count);

}  // namespace korvel::app
