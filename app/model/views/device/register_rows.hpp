#pragma once
// The rows of a device tab's registers table: every text the grid shows for one register of the shown
// kind, prepared once per change of the published status and kept in the tab's cache, so that drawing
// a frame only copies texts. The same rebuild plans the reads of the kind and writes their summaries.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/core/planner.hpp"
#include "korvel/engine/shared.hpp"
#include "model/workbench/register_row_cache.hpp"

namespace korvel::app {

// The unit's slot of a register when it is filled, else null.
const engine::ValueSlot* filled_slot(const engine::UnitStatus& unit, std::size_t index);
// The words of a slot, as many as its count says (at most 16).
std::span<const std::uint16_t> slot_words(const engine::ValueSlot& s);
// The words of the register's filled slot; none when the slot is not filled.
std::span<const std::uint16_t> reading_words(const engine::UnitStatus& unit, std::size_t index);

// Brings the cache up to date for the unit's readings; nothing changes when the revision, notation,
// kind and map object equal the cache's key. A missing map counts as a map without registers.
void rebuild_register_rows(RegisterRowCache& cache, std::uint64_t revision, core::AddressNotation notation,
                           core::RegisterKind kind, const engine::UnitStatus& unit,
                           const std::shared_ptr<const core::Map>& map);

// The register a row stands for in the current map, or none when the row's index lies outside it (a
// cache built from the map a reload replaced). Everything that reads a row's register goes through here.
const core::Register* row_register(const RegisterRow& row, const core::Map& map);
const core::Register* row_register(const RegisterRow& row, const core::Map* map);

}  // namespace korvel::app
