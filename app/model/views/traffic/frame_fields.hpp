#pragma once
// One frame of an exchange, the request or the reply, as the lines the frame inspector shows under its
// coloured hex: the header (RTU slave address or MBAP header), the PDU's fields, the registers of the
// unit's map decoded with their types, and the CRC check.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/core/pdu.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// How a line's value is checked, and the colour class of its hex (its value's colour is a `Tone`:
// Number, Muted for a plain value, Success or Danger).
enum class FieldCheck : std::uint8_t { Failed = 0, Passed = 1, None = 2 };
enum class FieldHexClass : std::uint8_t { Plain = 0, SlaveAddress = 1, Function = 2, Crc = 3, MbapHeader = 4 };

struct FieldRow {
    std::string hex;      // the field's bytes, "{:02X}" blank-separated; empty when outside the frame
    std::string name;     // "slave address", "function", a register's name, "not in map"
    std::string address;  // a register line's address text; empty otherwise
    std::string value;    // the value in words
    FieldCheck check = FieldCheck::None;
    Tone value_tone = Tone::Number;
    FieldHexClass hex_class = FieldHexClass::Plain;
    bool operator==(const FieldRow&) const = default;
};

// The lines of one frame. `mbap`: the frame has an MBAP header, else it is an RTU frame with its CRC.
// `request` is the parsed request of the same exchange when a reply is dissected; `map` the map of the
// frame's unit, when loaded.
std::vector<FieldRow> decode_frame_fields(std::span<const std::uint8_t> frame, bool mbap,
                                          const std::optional<core::Request>& request, const core::Map* map,
                                          core::AddressNotation notation);

}  // namespace korvel::app
