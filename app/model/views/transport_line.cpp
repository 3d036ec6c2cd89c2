#include "model/views/transport_line.hpp"

#include <variant>

namespace korvel::app {

std::optional<core::LineSettings> transport_line(const engine::TransportProfile& transport) {
    if (const auto* rtu = std::get_if<engine::RtuTransport>(&transport)) return rtu->line;
    if (const auto* tunnel = std::get_if<engine::RtuOverTcpTransport>(&transport)) return tunnel->line;
    if (const auto* sim = std::get_if<engine::SimulatorTransport>(&transport)) return sim->line;
    return std::nullopt;
}

}  // namespace korvel::app
