#pragma once
// The problems of the engine status, as the Problems panel lists them. Every count of problems (the
// status bar's, the explorer's marks, the panel's header) and the unit's alarm come from here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel/engine/model.hpp"
#include "korvel/engine/shared.hpp"
#include "model/workbench/color.hpp"

namespace korvel::app {

// What a problem opens: the connection, and the unit and register when it names them.
struct ProblemRef {
    std::string conn_id;
    std::optional<std::uint8_t> unit;
    std::optional<std::size_t> reg;
    bool operator==(const ProblemRef&) const = default;
};

// The list is ordered by this value.
enum class ProblemSeverity : std::uint8_t { Error = 0, Warning = 1, Info = 2 };

struct Problem {
    ProblemRef target;  // what a click opens
    std::string connection_id;
    std::string connection_name;
    std::string title;
    std::string subject;  // after the connection name on the second line
    std::string detail;   // hover text
    Color32 colour;
    ProblemSeverity severity = ProblemSeverity::Error;
    bool operator==(const Problem&) const = default;
};

// Serial: the port path; TCP and RTU over TCP: "host:port", with " via SSH host:port" of the tunnel;
// simulator: its TCP bind address.
std::string endpoint_text(const engine::TransportProfile& transport);

// The registers of a map whose readings can raise a problem: an enum "alarm_code" and those with
// sentinel values. No other reading is decoded for problems.
std::vector<std::uint32_t> watched_registers(const core::Map& map);

// Whether a unit with these problems is in alarm (a non-zero "alarm_code").
bool problems_hold_alarm(const std::vector<Problem>& problems);

// The problems of one connection, in the list's order before sorting (as visit_connection_problems).
std::vector<Problem> connection_problems(const engine::ConnStatus& conn, std::uint64_t now);

// The problems of the status, errors first, then warnings, then hints; within one class in connection
// order. A failed link gives one problem and nothing else for its connection. "Now" is the status's
// change time.
std::vector<Problem> collect_problems(const engine::SharedState& status);

// The problems every entry of a connection starts from: its id, name and colour.
Problem problem_base(const engine::ConnectionProfile& profile);
// The hint about the connection's serial adapter, if any.
void adapter_problems(const engine::ConnectionProfile& profile, const Problem& base,
                      std::vector<Problem>& out);

// One unit's problems as they were last found, with what they were found from.
struct KeptProblems {
    std::uint64_t revision = 0;        // the unit's own; 0 never matches
    std::optional<std::uint64_t> now;  // set when the texts count time
    std::shared_ptr<const core::Map> map;  // the map `watched` belongs to
    std::vector<std::uint32_t> watched;
    std::vector<Problem> problems;
};
// Finds the unit's problems (none for a unit not polled) again when it changed since `kept` was: its
// revision moved, its map changed, its connection's name or colour changed, or, for a unit whose texts
// count time, `now` moved. Only the watched registers are decoded. Returns whether they were found again.
bool refresh_unit_problems(KeptProblems& kept, const engine::UnitStatus& unit, const Problem& base,
                           std::uint64_t now);
// The problems of one connection, in the list's order before sorting: its failed link alone, or its
// units' (no reply, alarms, sentinel values) while the link carries readings, then its adapter's hint.
// The units' are taken from `units` (by unit position), found again only for units that changed since.
// Every count of problems (the status bar, the explorer's marks, the Problems panel) comes from here.
void visit_connection_problems(const engine::ConnStatus& conn, std::vector<KeptProblems>& units,
                               std::uint64_t now, const std::function<void(const Problem&)>& visit);
// The same list, taking the problems of a unit that did not change since the last call from `kept` (by
// connection id, then unit position) instead of walking its readings again.
std::vector<Problem> collect_problems(const engine::SharedState& status,
                                      std::map<std::string, std::vector<KeptProblems>>& kept);

}  // namespace korvel::app
