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
#include "model/texts/register_text.hpp"
#include "ui/kit/types.hpp"

namespace korvel::app {

// How far a row's reading can be trusted. The state's number picks the grid's glyph and colour.
struct RowValidity {
    enum class State : std::uint8_t { Ok = 0, Invalid = 1, Stale = 2 };
    State state = State::Ok;
    std::string text;  // the rule that fired, for Invalid only

    static RowValidity ok() { return {}; }
    static RowValidity stale() { return RowValidity{State::Stale, {}}; }
    static RowValidity invalid(std::string why) { return RowValidity{State::Invalid, std::move(why)}; }
    bool operator==(const RowValidity&) const = default;
};

// One row of the registers table.
struct RegisterRow {
    std::string address_text;  // in the notation; "–" and the last address for a multi-word value
    std::string type_text;     // register tables only
    std::string scale_text;    // register tables only; " ×0.1", " ÷10", or empty
    std::string order_text;    // register tables only; the word order of a multi-word value
    std::string raw_hex;       // "00FF 1234"; bit tables "FF00" or "0000"
    std::string raw_decimal;   // the raw decoded value; empty for floats
    std::string value_text;
    std::string value_suffix;             // after the value (an enum's number)
    std::optional<RowValidity> validity;  // none: not assessed
    // The reading decoded, register tables only and only when the slot holds words: the inspector,
    // the write editor and the write review take it from here instead of decoding it again.
    std::optional<core::DecodedValue> decoded;
    std::uint64_t register_index = 0;       // into the map's registers
    bool bit_on = false;                    // bit tables only
    std::optional<ValueStyle> value_style;  // none without a reading and in bit tables
    bool operator==(const RegisterRow&) const = default;
};

// The tables of coils and discrete inputs, as opposed to those of input and holding registers.
bool is_bit_table(core::RegisterKind kind);

// A row whose reading is not fresh (or was never assessed), and one that a validity rule flagged.
bool row_stale(const RegisterRow& row);
bool row_invalid(const RegisterRow& row);
// What the value text of a row means: faint when stale, danger when invalid, else by its style.
ui::Tone row_value_tone(const RegisterRow& row);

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

// The rows of one device tab and the key they were built with.
struct RegisterRowCache {
    std::vector<RegisterRow> rows;                  // in display order
    std::vector<core::ReadBlock> plan;              // the reads of the table's kind
    std::string range_text;                         // "0–9, 20–24" in the notation
    std::string plan_text;                          // "2 reads · FC03 0+10, FC03 20+5"
    std::string widest_address;                     // the longest address text of the rows, in characters
    std::uint64_t revision = 0;                     // key: the status revision
    std::optional<core::AddressNotation> notation;  // key: the notation; none until the first build
    core::RegisterKind kind = core::RegisterKind::Coil;  // key: the table's kind
    // Key: the map object the rows were built from, by identity (a reloaded map is a new object; the
    // weak reference keeps a freed map's place from being mistaken for a new map at the same address).
    std::weak_ptr<const core::Map> map_identity;
    std::uint64_t newest_reading_us = 0;  // the newest filled reading slot of the unit, any kind
};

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
