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
#include "korvel/engine/shared.hpp"
#include "model/workbench/color.hpp"
#include "model/workbench/workspace.hpp"
#include "vocab/types.hpp"

namespace korvel::engine {
struct ConnStatus;
struct ValueSlot;
}  // namespace korvel::engine

namespace korvel::app {

// Replaces `sites` and `rows`, adds missing entries to `port_labels`, closes the tabs (and drops their
// view states) that point past the last row, and keeps `active_tab` within the remaining tabs. The
// caller holds the engine's shared lock, or passes the fixed status; `now` is the status's change time.
// A row is filled again only when its connection's status moved (by its revision; one not stamped
// always counts as moved), when its problems count time and `now` moved, or when its saved profile
// changed: the profiles are compared as a whole only while `app.rows_stale` is set, which every change
// of them sets, and otherwise row by row for the rows filled again.
void refresh_problem_summaries(WorkbenchState& app, const std::vector<engine::ConnectionProfile>& profiles,
                               const std::vector<engine::ConnStatus>& statuses, std::uint64_t now);

// The revision what a reader builds from one connection or unit is keyed on: its own, which moves only
// when it changed, or the state's for a status no engine write stamped (built by hand).
inline std::uint64_t conn_revision(std::uint64_t state_revision, const engine::ConnStatus& c) {
    return c.revision != 0 ? c.revision : state_revision;
}
inline std::uint64_t unit_revision(std::uint64_t state_revision, const engine::UnitStatus& u) {
    return u.revision != 0 ? u.revision : state_revision;
}

// Whether a link in this state brings fresh readings: connected, or a simulator serving in process.
// Under any other state the readings a connection still holds are the last ones it read.
bool link_carries_readings(const engine::LinkState& link);

// The row of one unit of a connection whose link is in state `link`, in alarm when `in_alarm` (its
// problems hold one, see problems_hold_alarm): every place that says how a unit answers (the explorer,
// the status bar, the device view) words this row. The map's register counts are left to the caller.
UnitRow unit_row(const engine::UnitStatus& unit, const engine::LinkState& link, bool in_alarm);

// How a unit answers, in the same words everywhere: "not polled", "offline", "no reply", the mean
// response time ("12 ms", or "< 1 ms" for the simulator's own unit, which answers in process).
std::string unit_reply_text(const UnitRow& unit);

// How often the connection polls, as the status bar says it: unit `unit`'s interval when given and
// present; otherwise the one interval its polled units share, the connection's own when it has none
// polled, and none when they differ.
std::optional<std::uint32_t> poll_interval_of(const ConnRow& row, std::optional<std::uint8_t> unit);

// What a connection guards its writes with: read-only (nothing writes) wins over live plant (writes ask
// for the register's name). The explorer's mark and the status bar's badge show the same glyph and
// explain themselves with the same tip.
enum class SafetyMark : std::uint8_t { ReadOnly, LivePlant };
std::optional<SafetyMark> safety_mark(const ConnRow& row);
Glyph safety_glyph(SafetyMark mark);
std::string_view safety_words(SafetyMark mark);
std::string_view safety_tip(SafetyMark mark);

// The tab a connection opens on: its simulator's for a simulator, its Bus tab otherwise.
TabKind connection_tab_kind(const ConnRow& row);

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

// "#7B61D1" (a "#" and exactly six hex digits, either case) as an opaque colour; none for any other text.
std::optional<Color32> read_hash_colour(std::string_view text);
// The same, with the neutral grey for any other text, so one bad colour looks the same wherever a
// connection is shown.
Color32 parse_connection_colour(std::string_view text);

// One or two upper-case characters from the words of a connection name, or "?".
std::string connection_initials(std::string_view name);

}  // namespace korvel::app
