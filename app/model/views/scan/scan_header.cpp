// The Scan tab header's summary and port description.
#include "model/views/scan/scan_header.hpp"

#include <variant>

#include <fmt/format.h>

#include "korvel/core/line.hpp"
#include "korvel/core/overloaded.hpp"
#include "korvel/core/text.hpp"

namespace korvel::app {

// Returns early once a description is stored, so `describe` runs at most once for a given state,
// and a later change of the connection's path does not renew it.
void ensure_scan_port_description(ScanViewState& state, const engine::ConnStatus& conn,
                                  const PortDescriber& describe) {
    if (state.port_description) return;
    const auto* rtu = std::get_if<engine::RtuTransport>(&conn.profile.transport);
    // A missing describer leaves the state unset, so a later call that brings one can still fill
    // it in.
    if (rtu == nullptr || !describe) return;
    state.port_description = describe(rtu->path);
}

std::string scan_summary_text(const engine::ConnStatus& conn, const std::optional<PortDescription>& port) {
    std::string endpoint;
    std::optional<core::LineSettings> line;
    std::visit(core::Overloaded{
                   [&](const engine::RtuTransport& t) {
                       // The name comes from the description, not from the transport's path, so it
                       // appears once the port has been described.
                       endpoint = port ? port->kernel_name : std::string();
                       line = t.line;
                   },
                   [&](const engine::TcpTransport& t) { endpoint = fmt::format("{}:{}", t.host, t.port); },
                   [&](const engine::RtuOverTcpTransport& t) {
                       endpoint = fmt::format("{}:{}", t.host, t.port);
                       line = t.line;
                   },
                   [&](const engine::SimulatorTransport& t) {
                       endpoint = std::string(core::trim(t.tcp_bind));
                       line = t.line;
                   },
               },
               conn.profile.transport);
    if (!line) return endpoint;
    return fmt::format("{} \xC2\xB7 {} {}", endpoint, line->baud, core::format_line_settings(*line));
}

}  // namespace korvel::app
