#pragma once
// The serial port picker of the connection form: the ports a listing found as rows to choose from, the
// saved port kept in the list while its adapter is away, notes on the chosen port, and the listings
// themselves (the first one by itself, later ones by Rescan) with the window's handling of their
// results. The window keeps a `PortPickerState`, polls it every frame and writes a chosen path into its
// draft.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "korvel/engine/shared.hpp"
#include "model/desktop/serial_ports.hpp"
#include "model/workbench/app_state.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// What the picker keeps for its window.
struct PortPickerState {
    std::vector<SerialPortEntry> ports;         // from the last listing that delivered
    std::optional<PortScanReceiver> port_scan;  // the listing whose result is awaited
    std::optional<std::string> port_error;      // why the last listing failed
    bool scan_started = false;                  // a listing was started for this window
    bool announce_scan = false;                 // the user asked for it: its result is toasted
    // The "Other path" field, for a port the listing does not show, and why its last path was refused.
    std::string typed;
    std::optional<std::string> typed_error;
    // What the draft's path names while no listed port has it: looked up once per path and listing.
    std::optional<std::pair<std::string, NodeCheck>> unlisted;
};

// Starts a listing: its receiver, or the system's error text (see `start_port_scan`).
using PortScanStarter = std::function<std::variant<PortScanReceiver, std::string>()>;

// Starts a listing whose result replaces any still awaited, which is then dropped when it comes.
void spawn_port_scan(PortPickerState& state, const PortScanStarter& start);
bool port_scan_running(const PortPickerState& state);
// The window's first listing: once per window, in the first frame that shows the serial transport's
// section.
void start_first_port_scan(PortPickerState& state, bool serial_section_shown, const PortScanStarter& start);

inline constexpr std::string_view kPortListFailed = "Could not list serial ports";

// Takes the result of the awaited listing when it is there. A list replaces the ports and clears the
// failure, and its first port's path goes into an empty `serial_path`; an error text (or a listing that
// ended without a result) becomes the failure. A listing the user asked for is answered with a toast.
std::optional<PendingToast> poll_port_scan(PortPickerState& state, std::string& serial_path);

// Looks up what the draft's `serial_path` names when no listed port has it and it was not looked up
// since the path or the listing changed. True when it looked.
bool check_unlisted_path(PortPickerState& state, const std::string& serial_path, const NodeChecker& check);

// ---- The rows ----

// An open connection of this program on a port: its name and colour.
struct PortInUse {
    std::string name;
    Color32 color;
    bool operator==(const PortInUse&) const = default;
};
// The first serial connection in `statuses` whose path is the port's path or device, other than the
// edited connection `editing_id`.
std::optional<PortInUse> find_open_connection_on_port(std::span<const engine::ConnStatus> statuses,
                                                      std::optional<std::string_view> editing_id,
                                                      const SerialPortEntry& port);

struct PortRow {
    std::string path;    // first line: the path a profile saves
    std::string detail;  // second line: "→ ttyUSB0 · FT232R USB UART · 0403:6001 · …"
    bool selected = false;
    std::optional<PortInUse> in_use;  // the chip: in use by another connection …
    bool no_access = false;           // … or else permission denied
    bool operator==(const PortRow&) const = default;
};

// A note under the list; its text marks bold spans with "**" and code with backquotes.
struct PortNote {
    Glyph glyph = Glyph::Info;
    std::string text;
    bool operator==(const PortNote&) const = default;
};

// What the picker shows in one frame.
struct PortPickerView {
    std::vector<PortRow> rows;
    std::optional<std::string> empty_text;  // in place of the rows when there are none
    bool rescan_enabled = true;
    // The listed port the draft's path names (never the saved path's own row): the transport section's
    // permission and latency callouts are about it.
    std::optional<SerialPortEntry> matched;
    std::vector<PortNote> notes;
};

// The listed ports as rows, the draft's `serial_path` first as a row of its own when no port has it:
// described "present" with its whole device path when it names a character device (a pseudo-terminal,
// a serial bridge), "not a serial port" when it names something else, and otherwise "saved" until a
// listing has finished, then "not connected now".
PortPickerView port_picker_view(const PortPickerState& state, std::string_view serial_path,
                                std::span<const engine::ConnStatus> statuses,
                                std::optional<std::string_view> editing_id);

// What the user did to the picker in one frame.
struct PortPickerInput {
    std::optional<std::size_t> row_clicked;
    bool rescan = false;
    bool typed_edited = false;  // the "Other path" field changed
    bool use_typed = false;     // "Use", or Enter in that field
};
// What the window does with it: a chosen path goes into the draft, and the last test result goes.
struct PortPickerOutcome {
    std::optional<std::string> chosen_path;
};
// A click on a row that is not selected chooses its path; Rescan (while no listing runs) starts a
// listing whose result is announced. "Use" chooses the typed path, trimmed, when `check` finds a
// character device there, and otherwise gives the reason it was refused. The field keeps its text.
PortPickerOutcome port_picker_step(PortPickerState& state, const PortPickerView& view,
                                   const PortPickerInput& in, const PortScanStarter& start,
                                   const NodeChecker& check = {});

}  // namespace korvel::app
