#include "model/workbench/rows.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "korvel/core/line.hpp"
#include "korvel/core/text.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/problems.hpp"
#include "model/workbench/register_count.hpp"

namespace korvel::app {

namespace {

using engine::ConnectionProfile;
using engine::ConnStatus;
namespace ls = engine::link_state;

UnitRowState unit_state_from_status(const engine::UnitStatus& unit, const engine::LinkState& link,
                                    bool in_alarm) {
    // Over a link that is down the last state no longer holds; a unit never polled still says so
    // until the link has failed.
    if (std::holds_alternative<ls::Failed>(link)) return UnitRowState::Offline;
    if (!link_carries_readings(link)) {
        return std::holds_alternative<engine::unit_state::Waiting>(unit.state) ? UnitRowState::NotPolled
                                                                               : UnitRowState::Offline;
    }
    if (std::holds_alternative<engine::unit_state::BackingOff>(unit.state)) return UnitRowState::NoReply;
    if (in_alarm && unit.enabled) return UnitRowState::Alarm;
    if (std::holds_alternative<engine::unit_state::Waiting>(unit.state)) return UnitRowState::NotPolled;
    return UnitRowState::Answering;
}

// Whether the connection's problems word time: a failed link's "No answer for N min", a backing-off
// unit's countdown to its next try.
bool rows_count_time(const ConnStatus& status) {
    if (std::holds_alternative<ls::Failed>(status.link)) return true;
    if (!link_carries_readings(status.link)) return false;
    return std::any_of(status.units.begin(), status.units.end(), [](const engine::UnitStatus& u) {
        return u.enabled && std::holds_alternative<engine::unit_state::BackingOff>(u.state);
    });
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

void rows_count_problem(const Problem& p, std::size_t& problems, std::size_t& alarms, std::size_t& hints) {
    switch (p.severity) {
        case ProblemSeverity::Error:
            ++problems;
            break;
        case ProblemSeverity::Warning:
            ++alarms;
            break;
        case ProblemSeverity::Info:
            ++hints;
            break;
    }
}

// The status part of a connection's row: its units and problem counts. A unit's problems are found again
// only when it changed (in `found`, shared with the Problems list), its row only when its revision, link
// state or map moved. The units' rows are assigned in place, reusing what the row held.
void rows_fill_status(ConnRow& row, const ConnStatus& status, std::vector<KeptProblems>& found,
                      std::vector<UnitSummary>& kept, std::uint64_t now) {
    visit_connection_problems(status, found, now, [&](const Problem& p) {
        rows_count_problem(p, row.problems, row.alarms, row.hints);
    });
    kept.resize(status.units.size());
    row.units.resize(status.units.size());
    for (std::size_t i = 0; i < status.units.size(); ++i) {
        const engine::UnitStatus& u = status.units[i];
        UnitSummary& k = kept[i];
        const bool alarm = i < found.size() && problems_hold_alarm(found[i].problems);
        if (u.revision == 0 || k.revision != u.revision || k.link != status.link.index() ||
            k.counted != u.map || k.alarm != alarm) {
            k.revision = u.revision;
            k.link = status.link.index();
            k.alarm = alarm;
            if (k.counted != u.map) {
                k.counted = u.map;
                k.kinds = u.map ? count_register_kinds(*u.map) : KindCounts{};
            }
            k.row = unit_row(u, status.link, alarm);
            k.row.kind_counts = k.kinds;
        }
        row.units[i] = k.row;
    }
}

// The part of a connection's row that follows from its saved profile alone.
void fill_row_profile(ConnRow& row, const ConnectionProfile& profile, std::size_t site,
                      std::map<std::string, std::string>& labels) {
    row.id = profile.id;
    row.name = profile.name;
    row.initials = connection_initials(profile.name);
    row.site = site;
    row.transport = row_transport_of(profile.transport, labels);
    row.colour = parse_connection_colour(profile.color);
    row.interval_ms = profile.interval_ms;
    row.live_plant = profile.live_plant;
    row.read_only = profile.read_only;
}

// The part of a connection's row that follows from its published status (at `index` of the statuses), or
// from its profile while the engine reports none; `source` records what it was filled from.
void fill_row_status(ConnRow& row, const ConnectionProfile& profile, const ConnStatus* status,
                     std::size_t index, ConnRowSource& source, WorkbenchState& app, std::uint64_t now) {
    row.problem.reset();
    row.problems = row.alarms = row.hints = 0;
    row.bus_busy.reset();
    row.live = row.serving = false;
    source.filled = true;
    source.now.reset();
    if (!status) {
        source.status = ConnRowSource::no_status;
        source.revision = 0;
        row.units.clear();
        for (const engine::DeviceProfile& d : profile.devices) {
            UnitRow unit;
            unit.name = d.name;
            unit.map_file = d.map_file;
            unit.enabled = d.enabled;
            unit.state = UnitRowState::Offline;
            unit.unit = d.unit;
            unit.interval_ms = d.interval_ms.value_or(profile.interval_ms);
            row.units.push_back(std::move(unit));
        }
        return;
    }
    source.status = index;
    source.revision = status->revision;
    source.link = status->link.index();
    rows_fill_status(row, *status, app.unit_problems[profile.id], app.unit_summaries[profile.id], now);
    if (rows_count_time(*status)) source.now = now;

    if (const auto* failed = std::get_if<ls::Failed>(&status->link))
        row.problem = std::string(problem_word(failed->text));
    const bool shared_line = std::holds_alternative<row_transport::Serial>(row.transport) ||
                             std::holds_alternative<row_transport::RtuOverTcp>(row.transport);
    if (shared_line) row.bus_busy = bus_percent(status->statistics.occupancy_percent);
    row.live = link_carries_readings(status->link);
    row.serving = std::holds_alternative<ls::Serving>(status->link);
}

// Whether a row filled from the status at `index` (none: no status) at `now` would be filled the same
// again: it was filled from that index, and its status is unchanged since (stamped, same revision, its
// link in the same state, every unit stamped too) with problems that do not count time or a time that
// stood still, or it had no status and still has none.
bool row_is_current(const ConnRowSource& source, const ConnStatus* status, std::size_t index,
                    std::uint64_t now) {
    if (!source.filled || source.status != index) return false;
    if (!status) return true;
    if (status->revision == 0 || status->revision != source.revision || status->link.index() != source.link)
        return false;
    if (source.now && *source.now != now) return false;
    return std::none_of(status->units.begin(), status->units.end(),
                        [](const engine::UnitStatus& u) { return u.revision == 0; });
}

}  // namespace

bool link_carries_readings(const engine::LinkState& link) {
    return std::holds_alternative<ls::Connected>(link) || std::holds_alternative<ls::Serving>(link);
}

UnitRow unit_row(const engine::UnitStatus& u, const engine::LinkState& link, bool in_alarm) {
    UnitRow unit;
    unit.name = u.name;
    unit.map_file = u.map_file;
    unit.registers = u.map ? u.map->registers.size() : 0;
    unit.enabled = u.enabled;
    unit.state = unit_state_from_status(u, link, in_alarm);
    unit.unit = u.unit;
    unit.interval_ms = u.interval;
    // Only a unit that answers over a live link has a response time; the simulator's own unit answers
    // in process and keeps no timing, so its time is 0.
    const bool answers = unit.state == UnitRowState::Answering || unit.state == UnitRowState::Alarm;
    if (answers && u.enabled) unit.response_ms = (u.stats.avg_us + 999u) / 1000u;
    return unit;
}

std::string unit_reply_text(const UnitRow& unit) {
    if (!unit.enabled) return "not polled";
    switch (unit.state) {
        case UnitRowState::Offline:
            return "offline";
        case UnitRowState::NotPolled:
            return "not polled";
        case UnitRowState::NoReply:
            return "no reply";
        case UnitRowState::Answering:
        case UnitRowState::Alarm:
            break;
    }
    const std::uint32_t ms = unit.response_ms.value_or(0);
    return ms == 0 ? std::string("< 1 ms") : fmt::format("{} ms", ms);
}

namespace {

// The index of the engine's status of the connection at `index` of the saved profiles, or none: the one
// at `last` (where it was) or at `index` when it still names the connection, the engine listing them in
// the same order, mostly; otherwise found by its id.
std::size_t status_index(const std::vector<ConnStatus>& statuses, std::size_t index, std::size_t last,
                         const std::string& id) {
    if (last < statuses.size() && statuses[last].profile.id == id) return last;
    if (index < statuses.size() && statuses[index].profile.id == id) return index;
    const ConnStatus* found = engine::find_conn_status(statuses, id);
    return found ? static_cast<std::size_t>(found - statuses.data()) : ConnRowSource::no_status;
}

const ConnStatus* status_at(const std::vector<ConnStatus>& statuses, std::size_t index) {
    return index < statuses.size() ? &statuses[index] : nullptr;
}

}  // namespace

void refresh_problem_summaries(WorkbenchState& app, const std::vector<ConnectionProfile>& profiles,
                               const std::vector<ConnStatus>& statuses, std::uint64_t now) {
    // The saved profiles are compared as a whole only while the rows are marked stale, as every change
    // of them marks them; otherwise a row whose status changed is checked against its own profile.
    bool rebuild = app.rows.size() != profiles.size() || app.row_sources.size() != profiles.size() ||
                   app.rows_profiles.size() != profiles.size() ||
                   (app.rows_stale && !(app.rows_profiles == profiles));
    // Whether the engine may list other connections than when the rows were last filled.
    bool listed_changed = statuses.size() != app.row_statuses;
    std::size_t with_status = 0;
    if (!rebuild) {
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            ConnRowSource& source = app.row_sources[i];
            const std::size_t index = status_index(statuses, i, source.status, profiles[i].id);
            if (index != source.status) listed_changed = true;
            if (index != ConnRowSource::no_status) ++with_status;
            if (row_is_current(source, status_at(statuses, index), index, now)) continue;
            if (!app.rows_stale && !(profiles[i] == app.rows_profiles[i])) {
                rebuild = true;
                break;
            }
            fill_row_status(app.rows[i], profiles[i], status_at(statuses, index), index, source, app, now);
        }
    }
    if (rebuild) {
        listed_changed = true;
        std::vector<std::string> sites;
        std::vector<ConnRow> rows(profiles.size());
        std::vector<ConnRowSource> sources(profiles.size());
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            const ConnectionProfile& profile = profiles[i];
            auto it = std::find(sites.begin(), sites.end(), profile.site);
            if (it == sites.end()) it = sites.insert(sites.end(), profile.site);
            fill_row_profile(rows[i], profile, static_cast<std::size_t>(it - sites.begin()), app.port_labels);
            const std::size_t index = status_index(statuses, i, ConnRowSource::no_status, profile.id);
            fill_row_status(rows[i], profile, status_at(statuses, index), index, sources[i], app, now);
        }
        app.sites = std::move(sites);
        app.rows = std::move(rows);
        app.row_sources = std::move(sources);
        app.rows_profiles = profiles;
    }
    app.row_statuses = statuses.size();

    // Summaries of connections the engine no longer reports go. Entries are added for rows with a
    // status; while every listed connection has a row with its status where it was, none is to go.
    if (listed_changed || with_status != statuses.size()) {
        const auto gone = [&](const auto& e) {
            return engine::find_conn_status(statuses, e.first) == nullptr;
        };
        std::erase_if(app.unit_summaries, gone);
        std::erase_if(app.unit_problems, gone);
    }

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

std::optional<std::uint32_t> poll_interval_of(const ConnRow& row, std::optional<std::uint8_t> unit) {
    if (unit) {
        for (const UnitRow& u : row.units)
            if (u.unit == *unit) return u.interval_ms;
    }
    std::optional<std::uint32_t> shared;
    for (const UnitRow& u : row.units) {
        if (!u.enabled) continue;
        if (shared && *shared != u.interval_ms) return std::nullopt;
        shared = u.interval_ms;
    }
    return shared ? shared : std::optional(row.interval_ms);
}

std::optional<SafetyMark> safety_mark(const ConnRow& row) {
    if (row.read_only) return SafetyMark::ReadOnly;
    if (row.live_plant) return SafetyMark::LivePlant;
    return std::nullopt;
}

Glyph safety_glyph(SafetyMark mark) {
    return mark == SafetyMark::ReadOnly ? Glyph::Eye : Glyph::Lock;
}

std::string_view safety_words(SafetyMark mark) {
    return mark == SafetyMark::ReadOnly ? "Read-only" : "Live plant: writes ask for the name";
}

std::string_view safety_tip(SafetyMark mark) {
    return mark == SafetyMark::ReadOnly
               ? "Read-only: nothing that writes to a device is offered on this connection"
               : "Live plant: writes ask for the register's name to be typed";
}

TabKind connection_tab_kind(const ConnRow& row) {
    if (std::holds_alternative<row_transport::Simulator>(row.transport)) return tab_kind::Simulator{};
    return tab_kind::Bus{};
}

std::optional<std::size_t> find_row(const std::vector<ConnRow>& rows, std::string_view id) {
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const ConnRow& r) { return r.id == id; });
    if (it == rows.end()) return std::nullopt;
    return static_cast<std::size_t>(it - rows.begin());
}

}  // namespace korvel::app
