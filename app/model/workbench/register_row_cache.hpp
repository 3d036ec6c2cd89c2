#pragma once
// What a device tab keeps of its registers table between frames: the rows with every text the grid
// shows, and the key they were built with. The registers view rebuilds them (register_rows.hpp).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/core/planner.hpp"
#include "korvel/core/value.hpp"
#include "model/texts/register_text.hpp"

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
    bool bit_read = false;                  // bit tables only: the unit's reading slot holds a value
    std::optional<ValueStyle> value_style;  // none without a reading and in bit tables
    bool operator==(const RegisterRow&) const = default;
};

// What one row was built from: its reading's words and whether it was stale.
struct RowSource {
    std::array<std::uint16_t, 16> words{};
    std::uint8_t count = 0;
    bool present = false;
    bool stale = false;
    bool operator==(const RowSource&) const = default;
};

// The rows of one device tab and the key they were built with.
struct RegisterRowCache {
    std::vector<RegisterRow> rows;                  // in display order
    std::vector<core::ReadBlock> plan;              // the reads of the table's kind
    std::string range_text;                         // "0–9, 20–24" in the notation
    std::string plan_text;                          // "2 reads · FC03 0+10, FC03 20+5"
    std::string widest_address;                     // the longest address text of the rows, in characters
    std::uint64_t revision = 0;                     // key: the unit's revision
    std::string connection_id;                      // key: the connection the rows are of
    std::uint8_t unit = 0;                          // key: the unit the rows are of
    std::optional<core::AddressNotation> notation;  // key: the notation; none until the first build
    core::RegisterKind kind = core::RegisterKind::Coil;  // key: the table's kind
    bool link_up = false;                                // key: whether the link carries readings
    // Key: the map object the rows were built from, by identity (a reloaded map is a new object; the
    // weak reference keeps a freed map's place from being mistaken for a new map at the same address).
    std::weak_ptr<const core::Map> map_identity;
    std::uint64_t newest_reading_us = 0;  // the newest filled reading slot of the unit, any kind
    // What each row was built from, in the rows' order, and what all of them were: a new revision of the
    // unit with these unchanged rebuilds only the rows whose reading changed.
    std::vector<RowSource> sources;
    bool unit_fresh = false;             // the unit's state gave fresh readings
    std::uint32_t interval = 0;          // the unit's poll interval, ms
    bool reads_other_registers = false;  // a row's validity reads another register's word
};

}  // namespace korvel::app
