#include "model/workbench/rows.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "korvel/core/line.hpp"
#include "korvel/core/text.hpp"
#include "model/workbench/app_state.hpp"

namespace korvel::app {

namespace {

using engine::ConnectionProfile;
using engine::ConnStatus;
namespace ls = engine::link_state;

UnitRowState unit_state_from_status(const engine::UnitStatus& unit, bool link_failed) {
    if (link_failed) return UnitRowState::Offline;
    if (std::holds_alternative<engine::unit_state::BackingOff>(unit.state)) return UnitRowState::NoReply;
    if (unit.map && unit_in_alarm(*unit.map, unit.values)) return UnitRowState::Alarm;
    if (std::holds_alternative<engine::unit_state::Waiting>(unit.state)) return UnitRowState::NotPolled;
    return UnitRowState::Answering;
}

// Percent, rounded half away from zero and held to 0..100; a NaN reads as 0.
std::uint8_t bus_percent(float occupancy) {
    const double rounded = std::round(static_cast<double>(occupancy));
    return core::saturate_cast<std::uint8_t>(std::clamp(rounded, 0.0, 100.0));
}

RowTransport row_transport_of(const engine::TransportProfile& t, std::map<std::string, std::string>& labels) {
    if (const auto* rtu = std::get_if<engine::RtuTransport>(&t)) {
        return row_transport::Serial{port_label(labels, rtu->path), core::format_line_settings(rtu->line),
                                     usb_adapter_name(rtu->path), rtu->line.baud};
    }
    if (const auto* tcp = std::get_if<engine::TcpTransport>(&t))
        return row_transport::Tcp{tcp->host, tcp->port, tcp->ssh.has_value()};
    if (const auto* rot = std::get_if<engine::RtuOverTcpTransport>(&t)) {
        return row_transport::RtuOverTcp{rot->host, rot->port, core::format_line_settings(rot->line),
                                         rot->line.baud};
    }
    return row_transport::Simulator{};
}

ConnRow build_row(const ConnectionProfile& profile, const ConnStatus* status, std::size_t site,
                  std::map<std::string, std::string>& labels) {
    ConnRow row;
    row.id = profile.id;
    row.name = profile.name;
    row.initials = connection_initials(profile.name);
    row.site = site;
    row.transport = row_transport_of(profile.transport, labels);
    row.colour = parse_connection_colour(profile.color);
    row.interval_ms = profile.interval_ms;
    row.live_plant = profile.live_plant;
    row.read_only = profile.read_only;

    const ls::Failed* failed = status ? std::get_if<ls::Failed>(&status->link) : nullptr;
    if (status) {
        for (const engine::UnitStatus& u : status->units) {
            UnitRow unit;
            unit.name = u.name;
            unit.map_file = u.map_file;
            if (u.stats.avg_us != 0) unit.response_ms = (u.stats.avg_us + 999u) / 1000u;
            unit.registers = u.map ? u.map->registers.size() : 0;
            unit.enabled = u.enabled;
            unit.state = unit_state_from_status(u, failed != nullptr);
            unit.unit = u.unit;
            row.units.push_back(std::move(unit));
        }
    } else {
        for (const engine::DeviceProfile& d : profile.devices) {
            UnitRow unit;
            unit.name = d.name;
            unit.map_file = d.map_file;
            unit.enabled = d.enabled;
            unit.state = UnitRowState::Offline;
            unit.unit = d.unit;
            row.units.push_back(std::move(unit));
        }
    }

    for (const UnitRow& u : row.units) {
        if (u.state == UnitRowState::NoReply) ++row.problems;
        if (u.state == UnitRowState::Alarm) ++row.alarms;
    }
    if (failed) {
        ++row.problems;
        row.problem = std::string(problem_word(failed->text));
    }
    const bool shared_line = std::holds_alternative<row_transport::Serial>(row.transport) ||
                             std::holds_alternative<row_transport::RtuOverTcp>(row.transport);
    if (status && shared_line) row.bus_busy = bus_percent(status->statistics.occupancy_percent);
    if (status) {
        row.live = std::holds_alternative<ls::Connected>(status->link) ||
                   std::holds_alternative<ls::Serving>(status->link);
        row.serving = std::holds_alternative<ls::Serving>(status->link);
    }
    return row;
}

}  // namespace

void refresh_problem_summaries(WorkbenchState& app, const std::vector<ConnectionProfile>& profiles,
                               const std::vector<ConnStatus>& statuses) {
    std::vector<std::string> sites;
    std::vector<ConnRow> rows;
    rows.reserve(profiles.size());
    for (const ConnectionProfile& profile : profiles) {
        auto it = std::find(sites.begin(), sites.end(), profile.site);
        if (it == sites.end()) it = sites.insert(sites.end(), profile.site);
        const auto site = static_cast<std::size_t>(it - sites.begin());
        rows.push_back(
            build_row(profile, engine::find_conn_status(statuses, profile.id), site, app.port_labels));
    }
    app.sites = std::move(sites);
    app.rows = std::move(rows);

    // Tabs of connections that no longer have a row close with their view states, so that a later
    // connection at the same index starts with fresh ones.
    const std::size_t count = app.rows.size();
    std::erase_if(app.tabs, [&](const Tab& t) {
        if (!t.connection || *t.connection < count) return false;
        app.tab_views.erase(t);
        return true;
    });
    std::erase_if(app.tab_views, [&](const auto& entry) {
        return entry.first.connection && *entry.first.connection >= count;
    });
    if (app.active_tab >= app.tabs.size()) app.active_tab = app.tabs.empty() ? 0 : app.tabs.size() - 1;
}

std::optional<std::size_t> find_row(const std::vector<ConnRow>& rows, std::string_view id) {
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const ConnRow& r) { return r.id == id; });
    if (it == rows.end()) return std::nullopt;
    return static_cast<std::size_t>(it - rows.begin());
}

bool unit_in_alarm(const core::Map& map, std::span<const engine::ValueSlot> values) {
    const std::size_t n = std::min(map.registers.size(), values.size());
    for (std::size_t i = 0; i < n; ++i) {
        const engine::ValueSlot& slot = values[i];
        if (!slot.present) continue;
        const core::Register& reg = map.registers[i];
        const std::uint16_t w = slot.count > 0 ? slot.words[0] : 0;
        if (core::contains(reg.name, "alarm") && !reg.enum_labels.empty()) {
            if (w != 0) return true;
            continue;
        }
        for (std::size_t j = 0; j < reg.bits.size(); ++j) {
            if (core::contains(reg.bits[j], "alarm") && ((w >> (j % 16)) & 1u) != 0) return true;
        }
    }
    return false;
}

}  // namespace korvel::app
