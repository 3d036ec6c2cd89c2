#pragma once
// Adding, duplicating and deleting registers of the map draft: where a new register goes, its address
// and name, the row selected afterwards, and what the user is told.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvel/core/map.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/workbench/map_tab_state.hpp"

namespace korvel::app {

enum class MapRowAction : std::uint8_t { Add = 0, Duplicate = 1, Delete = 2 };

// The first start at or after `wanted` where `width` addresses of the kind's table are free, else the
// lowest such start at all; none when the table has no room.
std::optional<std::uint16_t> find_free_address(std::span<const core::Register> registers, core::RegisterKind kind,
                                               std::uint32_t wanted, std::uint32_t width);
// `base`, or "{base}_{n}" with the first n from 2 that no register has.
std::string unique_register_name(std::span<const core::Register> registers, std::string_view base);

// Applies the action to the draft (Add works from the selection and ignores `row`); the cell editor
// closes first.
ViewOutcome apply_map_row_action(MapEditorState& s, MapRowAction action, std::size_t row);

}  // namespace korvel::app
