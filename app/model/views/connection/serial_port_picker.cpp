/*
 * Runs the serial port list of the connection form: a listing is started, its result is taken in a
 * later frame, and rows, notes and an empty text are built for drawing. PortPickerState carries
 * what lasts between frames, and its port_scan is held while a listing is awaited. Building the
 * view leaves the state unchanged; port_picker_step then needs the view the user clicked in,
 * because a clicked row is an index into it.
 */
#include "model/views/connection/serial_port_picker.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "korvel/core/text.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {
namespace {

// Both names count, so a profile that holds the device's own name still matches a port listed
// under a stable path.
bool names_port(const SerialPortEntry& port, std::string_view path) {
    return port.path == path || port.device == path;
}

std::string_view without_dev(std::string_view device) {
    while (device.starts_with("/dev/")) device.remove_prefix(5);
    return device;
}

std::string port_detail(const SerialPortEntry& port, bool whole_device = false) {
    const std::string_view device = whole_device ? std::string_view(port.device) : without_dev(port.device);
    std::string text = fmt::format("\u2192 {} \u00b7 {}", device, port.description);
    if (port.usb_id) text += fmt::format(" \u00b7 {}", *port.usb_id);
    if (port.manufacturer) text += fmt::format(" \u00b7 {}", *port.manufacturer);
    // A missing serial number is mentioned only beside a USB id; a port with neither gets no
    // remark.
    if (port.serial_number)
        text += fmt::format(" \u00b7 SN {}", *port.serial_number);
    else if (port.usb_id)
        text += " \u00b7 no serial number";
    return text;
}

}  // namespace

void spawn_port_scan(PortPickerState& state, const PortScanStarter& start) {
    // Set even when the start fails, so that start_first_port_scan does not try again in every
    // frame; after that only a rescan starts a listing.
    state.scan_started = true;
    std::variant<PortScanReceiver, std::string> started = start();
    if (auto* receiver = std::get_if<PortScanReceiver>(&started))
        state.port_scan = std::move(*receiver);
    else
        state.port_error = std::get<std::string>(std::move(started));
}

bool port_scan_running(const PortPickerState& state) {
    return state.port_scan.has_value();
}

void start_first_port_scan(PortPickerState& state, bool serial_section_shown, const PortScanStarter& start) {
    if (serial_section_shown && !state.scan_started) spawn_port_scan(state, start);
}

std::optional<PendingToast> poll_port_scan(PortPickerState& state, std::string& serial_path) {
    if (!state.port_scan) return std::nullopt;
    std::optional<PortListing> result;
    // While waiting, the receiver is kept and nothing else changes, so this can be called in each
    // frame.
    if (state.port_scan->poll(result) == PortScanReceiver::Poll::Waiting) return std::nullopt;
    state.port_scan.reset();
    state.unlisted.reset();  // looked up again against the new listing
    // The listing ended without a result; it is turned into a failure text so that the code below
    // has one of the two cases to read.
    if (!result) result = PortListing(std::string(kPortListFailed));
    // Cleared on failure too, so that a later listing does not announce a rescan it did not come
    // from.
    const bool announce = std::exchange(state.announce_scan, false);
    if (auto* ports = std::get_if<std::vector<SerialPortEntry>>(&*result)) {
        state.ports = std::move(*ports);
        state.port_error.reset();
        // Only an empty path takes the first port; a path already chosen is kept even when the new
        // listing lacks it.
        if (serial_path.empty() && !state.ports.empty()) serial_path = state.ports.front().path;
        if (!announce) return std::nullopt;
        const std::size_t n = state.ports.size();
        return PendingToast{"Serial ports rescanned",
                            fmt::format("{} {} found", n, n == 1 ? "port" : "ports"), Glyph::Usb};
    }
    // The failure shows where the list would be; a toast would only say it twice.
    state.port_error = std::get<std::string>(std::move(*result));
    // The ports of an earlier listing stay in the state, and the view shows the error only when it
    // has no rows.
    return std::nullopt;
}

bool check_unlisted_path(PortPickerState& state, const std::string& serial_path, const NodeChecker& check) {
    if (serial_path.empty() || !check) return false;
    // The result is kept with its path, so repeated calls check the node again only after the path
    // changed or a finished listing cleared it.
    if (state.unlisted && state.unlisted->first == serial_path) return false;
    for (const SerialPortEntry& p : state.ports)
        if (names_port(p, serial_path)) return false;
    state.unlisted.emplace(serial_path, check(serial_path));
    return true;
}

std::optional<PortInUse> find_open_connection_on_port(std::span<const engine::ConnStatus> statuses,
                                                      std::optional<std::string_view> editing_id,
                                                      const SerialPortEntry& port) {
    for (const engine::ConnStatus& c : statuses) {
        const auto* rtu = std::get_if<engine::RtuTransport>(&c.profile.transport);
        if (rtu == nullptr || !names_port(port, rtu->path)) continue;
        // The edited profile's own connection is skipped, or it would be reported as holding its
        // own port.
        if (editing_id && c.profile.id == *editing_id) continue;
        return PortInUse{c.profile.name, parse_connection_colour(c.profile.color)};
    }
    return std::nullopt;
}

PortPickerView port_picker_view(const PortPickerState& state, std::string_view serial_path,
                                std::span<const engine::ConnStatus> statuses,
                                std::optional<std::string_view> editing_id) {
    PortPickerView view;
    const bool running = port_scan_running(state);
    view.rescan_enabled = !running;

    const auto listed =
        std::find_if(state.ports.begin(), state.ports.end(),
                     [serial_path](const SerialPortEntry& p) { return names_port(p, serial_path); });
    // A path that no listed port answers to gets a selected row of its own at the top, so the
    // current choice stays visible.
    if (!serial_path.empty() && listed == state.ports.end()) {
        SerialPortEntry saved;
        saved.path = saved.device = std::string(serial_path);
        // Absence from the list means something only once a started listing has ended; until then
        // the row just says "saved".
        saved.description = state.scan_started && !running ? "not connected now" : "saved";
        bool whole_device = false;
        // A check made for another path is ignored. A missing or unknown node keeps the
        // description set above.
        if (state.unlisted && state.unlisted->first == serial_path) {
            const NodeCheck& node = state.unlisted->second;
            if (node.kind == NodeKind::CharDevice) {
                saved.description = "present";
                if (!node.device.empty()) saved.device = node.device;
                whole_device = true;
            } else if (node.kind != NodeKind::Missing && node.kind != NodeKind::Unknown) {
                saved.description = "not a serial port";
            }
        }
        view.rows.push_back(PortRow{saved.path, port_detail(saved, whole_device), true, std::nullopt, false});
    }
    for (const SerialPortEntry& port : state.ports) {
        PortRow row{port.path, port_detail(port), names_port(port, serial_path),
                    find_open_connection_on_port(statuses, editing_id, port), port.no_access};
        view.rows.push_back(std::move(row));
    }
    // An unlisted path has already made a row, so this is reached only with no path and no ports.
    if (view.rows.empty()) {
        if (running)
            view.empty_text = "Scanning serial ports\u2026";
        else if (state.port_error)
            view.empty_text = fmt::format("Could not list serial ports: {}", *state.port_error);
        else
            view.empty_text = "No serial ports found. Plug in the adapter and press Rescan.";
    }

    view.notes.push_back({Glyph::Info,
                          "The profile saves the stable `/dev/serial/by-id/\u2026` path, which survives "
                          "replugging and reboots; `ttyUSB0` can change order."});
    view.notes.push_back({Glyph::CircleDot,
                          "On macOS only `/dev/cu.*` is listed (never tty.*, which waits for carrier). On "
                          "Windows, COM10 and above are opened as `\\\\.\\COM10` for you."});
    // The matched port and the two notes below need a listed port; the row made for an unlisted
    // path does not count.
    if (listed != state.ports.end()) {
        view.matched = *listed;
        if (listed->usb_id && !listed->serial_number)
            view.notes.push_back(
                {Glyph::TriangleAlert,
                 fmt::format("This adapter has no serial number: a second {} would get the same by-id name. "
                             "Use `/dev/serial/by-path/\u2026` if you plug in two.",
                             listed->description)});
        if (const std::optional<PortInUse> open = find_open_connection_on_port(statuses, editing_id, *listed))
            view.notes.push_back(
                {Glyph::Plug,
                 fmt::format("Already open by **{}**. This profile shares its bus scheduler, "
                             "so requests from both never collide on the line.",
                             open->name)});
    }
    return view;
}

PortPickerOutcome port_picker_step(PortPickerState& state, const PortPickerView& view,
                                   const PortPickerInput& in, const PortScanStarter& start,
                                   const NodeChecker& check) {
    PortPickerOutcome out;
    // The index is checked against the view's rows, and a click on the selected row chooses
    // nothing.
    if (in.row_clicked && *in.row_clicked < view.rows.size() && !view.rows[*in.row_clicked].selected)
        out.chosen_path = view.rows[*in.row_clicked].path;
    // This comes before the typed path is used: an edit and a use in the same step would otherwise
    // wipe the refusal just set.
    if (in.typed_edited) state.typed_error.reset();
    const std::string typed(core::trim(state.typed));
    if (in.use_typed && !typed.empty()) {
        // Without a checker the refusal is judged on a default NodeCheck's kind.
        const NodeCheck node = check ? check(typed) : NodeCheck{};
        if (std::optional<std::string> refusal = serial_path_refusal(typed, node.kind)) {
            state.typed_error = std::move(refusal);
        } else {
            // Replaces a row chosen in the same step.
            out.chosen_path = typed;
            state.typed_error.reset();
            // Keeps the check just made, so check_unlisted_path need not repeat it for this path.
            state.unlisted.emplace(typed, node);
        }
    }
    // A rescan is ignored while a listing runs, since a second start would replace the receiver
    // still awaited.
    if (in.rescan && !port_scan_running(state)) {
        state.announce_scan = true;
        spawn_port_scan(state, start);
    }
    return out;
}

}  // namespace korvel::app
