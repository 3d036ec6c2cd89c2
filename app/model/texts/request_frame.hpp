#pragma once
// A request frame shown before it is sent, in the framing the connection puts on the wire: the MBAP
// header and the PDU over Modbus TCP, the unit, the PDU and the CRC otherwise. The byte layout is the
// protocol core's; only the MBAP transaction id is unknown here, the engine gives it at send.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "korvel/core/frame.hpp"
#include "korvel/engine/model.hpp"

namespace korvel::app {

// MBAP over Modbus TCP and for a simulator without a serial line; RTU framing on serial lines and RTU
// over TCP.
core::Framing connection_framing(const engine::TransportProfile& transport);

struct RequestFrame {
    core::Framing framing = core::Framing::Rtu;
    std::vector<std::uint8_t> bytes;  // MBAP: the transaction id's two bytes are 0 (`assigned_at_send`)
    bool operator==(const RequestFrame&) const = default;
};

// The frame of the request `pdu` to `unit`.
RequestFrame request_frame(core::Framing framing, std::uint8_t unit, std::span<const std::uint8_t> pdu);

// Byte `pos` of the frame is known only when the engine sends it: the MBAP transaction id.
bool assigned_at_send(const RequestFrame& frame, std::size_t pos);

// What stands in a shown frame for a byte assigned at send.
inline constexpr std::string_view kAssignedAtSendByte = "\xC2\xB7\xC2\xB7";
// The note after a frame with bytes assigned at send; none for a frame without.
std::optional<std::string_view> request_frame_note(const RequestFrame& frame);

}  // namespace korvel::app
