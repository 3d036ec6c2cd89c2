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
#include "korvel/core/value.hpp"
#include "korvel/engine/shared.hpp"
#include "model/workbench/register_count.hpp"
#include "model/workbench/register_row_cache.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// The tables of coils and discrete inputs, as opposed to those of input and holding registers.
bool is_bit_table(core::RegisterKind kind);

// A row whose reading is not fresh (or was never assessed), and one that a validity rule flagged.
bool row_stale(const RegisterRow& row);
bool row_invalid(const RegisterRow& row);
// What the value text of a row means: faint when stale, danger when invalid, else by its style.
Tone row_value_tone(const RegisterRow& row);

// The columns of the registers table (input and holding registers) and of the coils table (coils and
// discrete inputs), in their order.
enum class RegisterColumn : std::uint8_t {
    Address,
    Status,
    Name,
    Type,
    Order,
    RawHex,
    RawDecimal,
    Value,
    Unit
};
enum class CoilColumn : std::uint8_t { Address, Name, State, Raw };
inline constexpr std::size_t kRegisterColumnCount = 9;
inline constexpr std::size_t kCoilColumnCount = 4;
constexpr std::size_t column_index(RegisterColumn c) {
    return static_cast<std::size_t>(c);
}
constexpr std::size_t column_index(CoilColumn c) {
    return static_cast<std::size_t>(c);
}

// The unit's slot of a register when it is filled, else null.
const engine::ValueSlot* filled_slot(const engine::UnitStatus& unit, std::size_t index);
// The words of a slot, as many as its count says (at most 16).
std::span<const std::uint16_t> slot_words(const engine::ValueSlot& s);
// The words of the register's filled slot; none when the slot is not filled.
std::span<const std::uint16_t> reading_words(const engine::UnitStatus& unit, std::size_t index);

// Brings the cache up to date for the unit's readings over a link in state `link`; nothing changes when
// the unit's revision, notation, kind, link and map object equal the cache's key. A missing map counts as a
// map without registers. Every row is stale while the link carries no readings: the values stay, but they are
// the last ones read.
void rebuild_register_rows(RegisterRowCache& cache, std::uint64_t revision, core::AddressNotation notation,
                           core::RegisterKind kind, const engine::UnitStatus& unit,
                           const std::shared_ptr<const core::Map>& map, const engine::LinkState& link);

// The register a row stands for in the current map, or none when the row's index lies outside it (a
// cache built from the map a reload replaced). Everything that reads a row's register goes through here.
const core::Register* row_register(const RegisterRow& row, const core::Map& map);
const core::Register* row_register(const RegisterRow& row, const core::Map* map);

}  // namespace korvel::app
