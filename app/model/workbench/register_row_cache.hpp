#pragma once
// What a device tab keeps of its registers table between frames: the rows with every text the grid
// shows, and the key they were built with. The registers view rebuilds them (register_rows.hpp).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/core/planner.hpp"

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

// The style of a row's value text: the codes of `ValueStyle` (0 number or time of day, 1 state label,
// 2 base-2 digits, 3 text), or none.
inline constexpr std::uint8_t kNoValueStyle = 255;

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
    std::uint64_t register_index = 0;     // into the map's registers
    bool bit_on = false;                  // bit tables only
    std::uint8_t value_style = kNoValueStyle;
    bool operator==(const RegisterRow&) const = default;
};

// The code of a cache that was never built.
inline constexpr std::uint8_t kRowCacheUnbuilt = 255;

// The rows of one device tab and the key they were built with.
struct RegisterRowCache {
    std::vector<RegisterRow> rows;             // in display order
    std::vector<core::ReadBlock> plan;         // the reads of the table's kind
    std::string range_text;                    // "0–9, 20–24" in the notation
    std::string plan_text;                     // "2 reads · FC03 0+10, FC03 20+5"
    std::string widest_address;                // the longest address text of the rows, in characters
    std::uint64_t revision = 0;                // key: the status revision
    std::uint8_t notation = kRowCacheUnbuilt;  // key: the notation's code; 255 never built
    std::uint8_t kind = 0;                     // key: the register kind's code
    // Key: the map object the rows were built from, by identity (a reloaded map is a new object; the
    // weak reference keeps a freed map's place from being mistaken for a new map at the same address).
    std::weak_ptr<const core::Map> map_identity;
    std::uint64_t newest_reading_us = 0;  // the newest filled reading slot of the unit, any kind
};

}  // namespace korvel::app
