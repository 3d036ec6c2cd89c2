/*
 * Reads a transport profile for what a view shows of it: the endpoint comes from the transport's
 * kind, the line settings from transport_line, and transport_summary_text joins them, using the
 * port that ensure_port_description filled in beforehand.
 */
#include "model/views/transport_line.hpp"

#include <variant>

#include <fmt/format.h>

#include "korvel/core/overloaded.hpp"
#include "korvel/core/text.hpp"

namespace korvel::app {

std::optional<core::LineSettings> transport_line(const engine::TransportProfile& transport) {
    if (const auto* rtu = std::get_if<engine::RtuTransport>(&transport)) return rtu->line;
    if (const auto* tunnel = std::get_if<engine::RtuOverTcpTransport>(&transport)) return tunnel->line;
    if (const auto* sim = std::get_if<engine::SimulatorTransport>(&transport)) return sim->line;
    return std::nullopt;
}

// A filled `port` is returned to untouched before the transport is even looked at. After a change
// of the serial path the caller must empty it, or the old description stays.
bool ensure_port_description(std::optional<PortDescription>& port, const engine::TransportProfile& transport,
                             const PortDescriber& describe) {
    if (port) return false;
    const auto* rtu = std::get_if<engine::RtuTransport>(&transport);
    if (rtu == nullptr) return false;
    port = describe ? describe(rtu->path) : describe_serial_port(rtu->path);
    return true;
}

std::string transport_summary_text(const engine::TransportProfile& transport,
                                   const std::optional<PortDescription>& port) {
    const std::string endpoint = std::visit(
        core::Overloaded{
            [&](const engine::RtuTransport&) { return port ? std::string(port_shown_name(*port)) : std::string(); },
            [](const engine::TcpTransport& t) { return fmt::format("{}:{}", t.host, t.port); },
            [](const engine::RtuOverTcpTransport& t) { return fmt::format("{}:{}", t.host, t.port); },
            [](const engine::SimulatorTransport& t) { return std::string(core::trim(t.tcp_bind)); },
        },
        transport);
    const std::optional<core::LineSettings> line = transport_line(transport);
    if (!line) return endpoint;
    // Reached only with line settings, so RTU over TCP gives "gateway:502 · 19200 8E1" while plain
    // TCP has already returned "gateway:502".
    return fmt::format("{} \xC2\xB7 {} {}", endpoint, line->baud, core::format_line_settings(*line));
}

}  // namespace korvel::app
