/*
 * Picks the framing from the transport, builds the frame bytes for a PDU and tells which of them
 * are still placeholders. The placeholder checks derive the position from the core's frame layout,
 * so a frame's bytes and framing must stay together.
 */
#include "model/texts/request_frame.hpp"

#include <variant>

namespace korvel::app {

core::Framing connection_framing(const engine::TransportProfile& transport) {
    if (std::holds_alternative<engine::TcpTransport>(transport)) return core::Framing::Mbap;
    if (const auto* sim = std::get_if<engine::SimulatorTransport>(&transport))
        return sim->line ? core::Framing::Rtu : core::Framing::Mbap;
    return core::Framing::Rtu;
}

RequestFrame request_frame(core::Framing framing, std::uint8_t unit, std::span<const std::uint8_t> pdu) {
    return RequestFrame{framing, framing == core::Framing::Mbap ? core::build_tcp_frame(0, unit, pdu)
                                                                : core::build_rtu_frame(unit, pdu)};
}

// RTU frames have an empty transaction range, so no position matches.
bool assigned_at_send(const RequestFrame& frame, std::size_t pos) {
    return core::frame_layout(frame.bytes.size(), frame.framing).transaction.contains(pos);
}

std::optional<std::string_view> request_frame_note(const RequestFrame& frame) {
    if (core::frame_layout(frame.bytes.size(), frame.framing).transaction.empty()) return std::nullopt;
    return "transaction id assigned at send";
}

}  // namespace korvel::app
