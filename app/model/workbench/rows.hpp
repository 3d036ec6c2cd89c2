#pragma once
// The interface's model of the saved connections: the site list and one row per saved connection,
// rebuilt from the saved profiles and the engine's published status.
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/engine/model.hpp"
#include "model/workbench/color.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::engine {
struct ConnStatus;
struct ValueSlot;
}  // namespace korvel::engine

namespace korvel::app {

// Replaces `sites` and `rows`, adds missing entries to `port_labels`, closes the tabs (and drops their
// view states) that point past the last row, and keeps `active_tab` within the remaining tabs. The
// caller holds the engine's shared lock, or passes the fixed status.
void refresh_problem_summaries(WorkbenchState& app, const std::vector<engine::ConnectionProfile>& profiles,
                               const std::vector<engine::ConnStatus>& statuses);

// The index of the first row with that connection id, or none.
std::optional<std::size_t> find_row(const std::vector<ConnRow>& rows, std::string_view id);

// The short word for a link failure text: "refused", "port in use", "no permission", "not found",
// "timeout", "unreachable", or "failed".
std::string_view problem_word(std::string_view failure_text);

// The adapter's name from a by-id link name ("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0" gives
// "FTDI FT232R"), or empty.
std::string usb_adapter_name(std::string_view path);

// The label of a serial port path, looked up in `cache` first; computed (the kernel's device name
// behind a link, or a name from the path when it does not resolve) and stored on a miss.
std::string port_label(std::map<std::string, std::string>& cache, const std::string& path);

// "#7B61D1" (a "#" and exactly six hex digits) as an opaque colour; any other text gives the neutral
// grey, so one bad colour looks the same wherever a connection is shown.
Color32 parse_connection_colour(std::string_view text);

// One or two upper-case characters from the words of a connection name, or "?".
std::string connection_initials(std::string_view name);

// Whether a unit's latest readings raise an alarm register or alarm bit of its map.
bool unit_in_alarm(const core::Map& map, std::span<const engine::ValueSlot> values);

}  // namespace korvel::app
