#pragma once
// The one-line texts every frame list shows for a request: the address range of a block of registers
// and the summary of a request frame in words ("Read HR 100–109 (10)"). Stateless; each appends to the
// caller's text so that a table row reuses its buffer.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"

namespace korvel::app {

// The register table a function code addresses, by its low seven bits: FC01 and FC05 and FC15 coils,
// FC02 discrete inputs, FC04 input registers, every other code holding registers.
core::RegisterKind function_register_kind(std::uint8_t function);

// The short name of a function code ("Read HR"), by its low seven bits; empty for a code without one.
std::string_view function_short_name(std::uint8_t function);

// The address of `start`, and for two or more registers "–" and the last one (held at 65535).
void format_address_range(std::uint16_t start, std::uint16_t count, core::RegisterKind kind,
                          core::AddressNotation notation, std::string& out);

// The summary of a request frame: with `mbap` the frame carries an MBAP header, else it is an RTU
// frame with its CRC. `unit` is the frame's unit; `map`, when given, names the register an FC06 writes.
// A frame too short to hold a function code reads "malformed request".
void summarize_request_frame(std::span<const std::uint8_t> frame, std::uint8_t unit, bool mbap,
                             core::AddressNotation notation, const core::Map* map, std::string& out);

}  // namespace korvel::app
