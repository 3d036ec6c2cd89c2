#include "model/views/simulator/sim_view.hpp"

#include <fmt/format.h>

#include <variant>

namespace korvel::app {

const engine::SimStatus* find_sim_status(std::span<const engine::SimStatus> rows, std::string_view id) {
    for (const engine::SimStatus& r : rows)
        if (r.connection_id == id) return &r;
    return nullptr;
}

SimEndpointInfo sim_endpoint_info(const engine::SimStatus& row, const engine::ConnStatus* conn) {
    const core::LineSettings fallback{19200, 8, core::Parity::Even, 1};
    if (conn != nullptr)
        if (const auto* sim = std::get_if<engine::SimulatorTransport>(&conn->profile.transport))
            return {sim->map_file, sim->tcp_bind, sim->line.value_or(fallback)};
    return {row.map ? row.map->title : std::string(), std::string(), fallback};
}

std::vector<SimTextSection> sim_status_line(const engine::SimStatus& row, const SimEndpointInfo& info) {
    using R = Tone;
    return {
        {fmt::format("unit {} \u00b7 ", row.unit), false, R::Muted},
        {info.map_label, true, R::Text},
        {" \u00b7 RTU ", false, R::Muted},
        {row.serial_endpoint.value_or("off"), true, R::Text},
        {fmt::format(" {} {}", info.line.baud, core::format_line_settings(info.line)), false, R::Faint},
        {" \u00b7 TCP ", false, R::Muted},
        {row.tcp_endpoint.value_or(info.bind), true, R::Text},
    };
}

std::vector<SimTextSection> sim_registers_heading(const engine::SimStatus& row, const SimEndpointInfo& info) {
    return {{fmt::format("Unit {} \u00b7 ", row.unit), false, Tone::Muted},
            {info.map_label, true, Tone::Text}};
}

SimHeaderFit sim_header_fit(float available, const SimHeaderWidths& w) {
    if (available >= w.chip + 8 + kSimStatusLineMin + 8 + w.tabs_labelled + 8 + w.button_labelled)
        return SimHeaderFit::Full;
    if (available >= w.chip + 8 + w.tabs_glyphs + 8 + 28) return SimHeaderFit::Compact;
    return SimHeaderFit::Narrowest;
}

bool sim_rtu_notice(const engine::SimStatus& row) {
    return row.running && !row.serial_endpoint;
}

engine::EngineCommand sim_start_stop(const engine::SimStatus& row, const std::string& connection_id) {
    if (row.running) return engine::cmd::StopSimulator{connection_id};
    return engine::cmd::StartSimulator{connection_id};
}

}  // namespace korvel::app
