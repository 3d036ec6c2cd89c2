#pragma once
// The texts every frame list shows: the address range of a block of registers, the summary of a request
// frame in words ("Read HR 100–109 (10)") and of an exchange's outcome, hex and CSV cells, and the filter
// that picks frames out of a connection's ring. Stateless; the appending forms let a table row reuse its
// buffer.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/transport.hpp"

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

// The summary of an exchange's outcome: "ok" ("broadcast" for unit 0), "exception 02 Illegal data
// address", "timeout", "CRC mismatch", "malformed: {}".
void summarize_reply_frame(const engine::FrameOutcome& outcome, std::uint8_t unit, std::string& out);

// Which frames of a ring a frame table shows. Each test is independent; all that are on apply at once.
struct FrameFilter {
    bool limit_on = false;  // leaves out frames newer than `limit` (a paused table)
    std::uint64_t limit = 0;
    bool unit_on = false;
    std::uint8_t unit = 0;
    bool function_on = false;  // compared with the low seven bits of the frame's function code
    std::uint8_t function = 0;
    bool errors_only = false;  // leaves out exchanges whose outcome is Ok
    bool operator==(const FrameFilter&) const = default;
};

// The ring positions (0 = oldest kept) of the frames that pass, newest first; `positions` is cleared
// first and keeps its storage.
void filter_frames(const engine::FrameRing& ring, const FrameFilter& filter, std::vector<std::uint32_t>& positions);

// "01 03 00 0A": two upper-case hex digits a byte, single blanks between; nothing for no bytes.
void format_hex_spaced(std::span<const std::uint8_t> bytes, std::string& out);
std::string hex_string(std::span<const std::uint8_t> bytes);

}  // namespace korvel::app
