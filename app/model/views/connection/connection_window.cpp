/*
 * Keeps the state of the connection window and derives what it shows, without drawing anything.
 * The dialog object is shared by nearly all of it: the draft, the draft as opened, the form
 * messages, the current section, the test slot, a pending save and a pending file dialog. Tests,
 * saves and key browsing each take two steps: one call stores the work in the dialog, and a later
 * call polls or runs it and writes the outcome back. Edits that affect a test have to be followed
 * by drop_stale_test with the earlier draft, or an old result would stay beside new inputs.
 */
#include "model/views/connection/connection_window.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

#include "korvel/core/text.hpp"
#include "model/desktop/secrets.hpp"

namespace korvel::app {
namespace {

// The default reply timeout of each transport; serial and simulator share 300. change_transport
// recognises an untouched timeout by these same three numbers, so a new value here has to be added
// there too.
std::uint32_t transport_timeout(TransportKind kind) {
    switch (kind) {
        case TransportKind::ModbusTcp:
            return 1000;
        case TransportKind::RtuOverTcp:
            return 500;
        default:
            return 300;
    }
}

std::string ms_text(std::uint32_t ms) {
    return fmt::format("{} ms", ms);
}

}  // namespace

ConnDialog open_conn_dialog(const modal::ConnectionWindow& request) {
    ConnDialog d;
    if (request.editing) {
        d.draft = conn_draft_from_profile(*request.editing);
        d.focus_name = false;
    } else if (request.site) {
        d.draft.site = *request.site;
    }
    d.section = request.section;
    // Copied last, so that values filled in from the profile or the requested site count as the
    // opened state and not as edits.
    d.initial = d.draft;
    return d;
}

std::string conn_window_title(const ConnDialog& dialog) {
    if (!dialog.draft.editing) return "New connection";
    return "Edit " + dialog.draft.editing->name;
}

// ---- Navigation ----

std::vector<ConnNavEntry> conn_nav_entries(const ConnDialog& dialog) {
    const ConnDraft& d = dialog.draft;
    std::vector<ConnNavEntry> out;
    out.push_back({ConnSection::General, "General", std::nullopt, false});
    // The section stays Transport for every kind; only the label and the detail follow the draft.
    ConnNavEntry transport{ConnSection::Transport, "Serial port", std::nullopt, false};
    switch (d.transport) {
        case TransportKind::SerialRtu:
            transport.detail = fmt::format("{} {}", d.baud, d.framing);
            break;
        case TransportKind::ModbusTcp:
        case TransportKind::RtuOverTcp:
            transport.label = "Network";
            transport.detail = std::string(core::trim(d.port));
            break;
        case TransportKind::Simulator:
            transport.label = "Endpoints";
            break;
    }
    out.push_back(std::move(transport));
    // The tunnel row exists for network transports only, so the list has four or five rows and a
    // row index can go stale when the transport changes.
    if (is_network_transport(d.transport))
        out.push_back(
            {ConnSection::SshTunnel, "SSH tunnel", std::string(d.ssh.enabled ? "on" : "off"), false});
    // Read-only wins when both flags are set.
    const char* safety = d.read_only ? "read-only" : d.live_plant ? "live plant" : "standard";
    out.push_back({ConnSection::Safety, "Safety", std::string(safety), false});
    out.push_back({ConnSection::Advanced, "Advanced", std::nullopt, false});
    // A message whose section has no row at the moment marks nothing.
    for (ConnNavEntry& e : out)
        for (const ConnFormMessage& m : dialog.errors)
            if (form_field_section(m.field) == e.section) e.has_error = true;
    return out;
}

std::size_t conn_nav_move(std::size_t row, std::size_t count, NavKey key) {
    // Without this, count - 1 would wrap to a huge index for an empty list.
    if (count == 0) return 0;
    switch (key) {
        case NavKey::Up:
            // Both ends wrap, and a row past the end is accepted. If the list shrinks from 5 to 4
            // rows while row 4 is selected, Up gives 3 and Down gives 0.
            return row == 0 || row >= count ? count - 1 : row - 1;
        case NavKey::Down:
            return row + 1 >= count ? 0 : row + 1;
        case NavKey::Home:
            return 0;
        case NavKey::End:
            return count - 1;
    }
    return row;
}

ConnSection conn_body_section(const ConnDialog& dialog) {
    // The stored section is left alone, so going back to a network transport shows the tunnel
    // section again. Until then the transport section stands in for the one that has no row.
    if (dialog.section == ConnSection::SshTunnel && !is_network_transport(dialog.draft.transport))
        return ConnSection::Transport;
    return dialog.section;
}

// ---- General ----

std::string_view transport_label(TransportKind kind) {
    // There is no default case, so compilers that check enum switches can point out a kind added
    // without a label. The returned view is of a literal and stays valid.
    switch (kind) {
        case TransportKind::SerialRtu:
            return "Serial RTU";
        case TransportKind::ModbusTcp:
            return "Modbus TCP";
        case TransportKind::RtuOverTcp:
            return "RTU over TCP";
        case TransportKind::Simulator:
            return "Simulator";
    }
    return "";
}

std::string_view transport_hint(TransportKind kind) {
    switch (kind) {
        case TransportKind::SerialRtu:
            return "A USB or built-in RS-485 adapter on this computer. One master per bus; every device on "
                   "it shares the line and answers in turn.";
        case TransportKind::ModbusTcp:
            return "MBAP header, no CRC, port 502. The TCP/IP stack does the framing; there is no shared bus "
                   "timing.";
        case TransportKind::RtuOverTcp:
            return "RTU frames, CRC included, sent raw over a TCP socket to a serial-to-Ethernet converter. "
                   "Not Modbus TCP: no MBAP header.";
        case TransportKind::Simulator:
            return "";
    }
    return "";
}

// Swaps values that still look like defaults for those of the new transport and keeps the others.
// It leaves the test slot alone: drop_stale_test compares the transport and clears it.
void change_transport(ConnDialog& dialog, TransportKind kind) {
    ConnDraft& d = dialog.draft;
    if (kind == d.transport) return;
    // A timeout equal to any default counts as untouched, even if it was picked by hand. Going
    // from serial to Modbus TCP turns 300 into 1000, while 750 stays.
    if (d.timeout_ms == 300 || d.timeout_ms == 500 || d.timeout_ms == 1000)
        d.timeout_ms = transport_timeout(kind);
    const bool network = is_network_transport(kind);
    // The unit of an edited connection is kept, since it belongs to a set-up that exists already.
    // For a new one, "10" becomes "1" on a network transport and "1" becomes "10" elsewhere.
    if (!d.editing) {
        const std::string_view unit = core::trim(d.unit);
        if (unit == "10" || unit == "1") d.unit = network ? "1" : "10";
    }
    const std::string_view port = core::trim(d.port);
    // A blank or default port follows the transport and is emptied for serial and simulator; a
    // custom one such as 8502 survives the change.
    if (port.empty() || port == "502" || port == "4001") {
        d.port = kind == TransportKind::ModbusTcp ? "502" : kind == TransportKind::RtuOverTcp ? "4001" : "";
    }
    d.transport = kind;
    // The messages were about the form of the previous transport. Choosing the same transport
    // again returns earlier and keeps them.
    dialog.errors.clear();
}

std::vector<std::string> site_choices(std::span<const engine::ConnectionProfile> saved,
                                      std::span<const engine::ConnStatus> running) {
    std::vector<std::string> out;
    // Blank sites are skipped in both lists, so the choices hold no empty row.
    for (const engine::ConnectionProfile& p : saved)
        if (!p.site.empty()) out.push_back(p.site);
    for (const engine::ConnStatus& c : running)
        if (!c.profile.site.empty()) out.push_back(c.profile.site);
    // std::unique drops only neighbouring duplicates, so the sort has to come first: B, A, B
    // becomes A, B. Names that differ in case or spaces stay separate.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// ---- Choice fields ----

Choices<std::uint32_t> interval_choices(std::uint32_t interval_ms) {
    Choices<std::uint32_t> c = make_choices<std::uint32_t>(
        {500, 1000, 2000, 5000, 10000}, {"500 ms", "1 s", "2 s", "5 s", "10 s"}, interval_ms, "");
    // An interval outside the list gets a row of its own at the end, so 1500 shows as "1500 ms"
    // after "10 s". The current index and the shown text are set by hand because make_choices has
    // already run.
    if (!c.current) {
        c.values.push_back(interval_ms);
        c.texts.push_back(ms_text(interval_ms));
        c.current = c.values.size() - 1;
        c.shown = c.texts.back();
    }
    return c;
}

Choices<core::AddressNotation> notation_choices(core::AddressNotation notation) {
    return make_choices<core::AddressNotation>(
        {core::AddressNotation::Protocol, core::AddressNotation::OneBased, core::AddressNotation::Modicon},
        {"Protocol (0-based)", "1-based", "4xxxx"}, notation, "");
}

Choices<std::uint8_t> retries_choices(std::uint8_t retries) {
    return make_choices<std::uint8_t>({0, 1, 2, 3}, {"None", "1", "2", "3"}, retries,
                                      std::to_string(retries));
}

Choices<std::uint32_t> response_timeout_choices(std::uint32_t timeout_ms, bool network) {
    std::vector<std::uint32_t> values = network ? std::vector<std::uint32_t>{200, 300, 500, 1000, 2000, 5000}
                                                : std::vector<std::uint32_t>{100, 200, 300, 500, 1000, 2000};
    // Unlike the interval list, an unlisted timeout is sorted in: 750 on a network lands between
    // 500 and 1000.
    if (std::find(values.begin(), values.end(), timeout_ms) == values.end()) {
        values.push_back(timeout_ms);
        std::sort(values.begin(), values.end());
    }
    // Built after the insertion and the sort, so that each text has the same index as its value.
    std::vector<std::string> texts;
    for (std::uint32_t v : values) texts.push_back(ms_text(v));
    return make_choices(std::move(values), std::move(texts), timeout_ms, ms_text(timeout_ms));
}

// ---- Devices ----

std::string devices_summary(const engine::ConnectionProfile& editing) {
    std::string units;
    // Units are listed in profile order: devices 1 and 7 give "2 units on this connection: `1,
    // 7`". Without devices the text reads "0 units" and "none".
    for (const engine::DeviceProfile& d : editing.devices) {
        if (!units.empty()) units += ", ";
        units += std::to_string(d.unit);
    }
    if (units.empty()) units = "none";
    const std::size_t n = editing.devices.size();
    const bool tcp = std::holds_alternative<engine::TcpTransport>(editing.transport);
    return fmt::format("{} {} on this connection: `{}`. Add or remove them in the {} tab.", n,
                       n == 1 ? "unit" : "units", units, tcp ? "Devices" : "Bus");
}

std::vector<std::string> map_choices(const MapFiles& maps) {
    std::vector<std::string> out;
    // Follows the container's order, so the first name here is the one choose_first_map picks.
    for (const auto& [name, entry] : maps) out.push_back(name);
    return out;
}

void choose_first_map(ConnDraft& draft, const MapFiles& maps) {
    // Fills a blank choice only; with no maps at all the draft stays blank.
    if (draft.map_file.empty() && !maps.empty()) draft.map_file = maps.begin()->first;
}

void choose_first_map(ConnDialog& dialog, const MapFiles& maps) {
    // Has to be compared before the draft is filled. If the map was still as opened, the automatic
    // pick goes into the initial draft too, so it does not look like an edit by the user.
    const bool as_opened = dialog.draft.map_file == dialog.initial.map_file;
    choose_first_map(dialog.draft, maps);
    if (as_opened) dialog.initial.map_file = dialog.draft.map_file;
}

std::string device_name_placeholder(const MapFiles& maps, std::string_view map_file) {
    const auto it = maps.find(std::string(map_file));
    if (it != maps.end()) {
        // An entry may hold something other than a map, a null pointer or a map without a title;
        // each of these falls through to the example name.
        if (const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&it->second);
            map != nullptr && *map && !(*map)->title.empty())
            return (*map)->title;
    }
    return "Cold room 1 controller";
}

// ---- Serial port ----

std::optional<PortCallout> port_permission_callout(const ConnDialog& dialog,
                                                   const std::optional<SerialPortEntry>& matched) {
    const auto* done = std::get_if<conn_test::Done>(&dialog.test);
    const bool hinted = done != nullptr && done->result.permission_hint;
    // Either source is enough: the last test was refused for lack of permission, or the listing
    // marks the port as not accessible. Without a listed port the title names the typed path.
    if (!hinted && !(matched && matched->no_access)) return std::nullopt;
    return PortCallout{
        fmt::format("Permission denied opening {}", matched ? matched->device : dialog.draft.serial_path),
        "Your user isn't in the group that owns the serial device. Run this once, then log out and back in:",
        "sudo usermod -aG dialout $USER", "On Arch the group is `uucp`: `sudo usermod -aG uucp $USER`"};
}

std::optional<PortCallout> port_latency_callout(const std::optional<SerialPortEntry>& matched) {
    // Below 2 ms there is nothing to gain, and the bound keeps the ms - 1 in the text at 1 or
    // more. A timer of 16 reads as up to 16 ms held and about 15 ms added.
    if (!matched || !matched->latency_ms || *matched->latency_ms < 2) return std::nullopt;
    const std::uint32_t ms = *matched->latency_ms;
    // A view into the matched entry, with the "/dev/" prefix taken off because the sysfs path
    // below needs the bare name: "/dev/ttyUSB0" becomes "ttyUSB0".
    std::string_view name = matched->device;
    while (name.starts_with("/dev/")) name.remove_prefix(5);
    PortCallout c;
    c.title = fmt::format("FTDI latency timer is {} ms on {}", ms, name);
    c.body = fmt::format(
        "The adapter holds each reply up to {} ms before passing it on, adding ~{} ms to every transaction. "
        "1 ms is safe on FTDI:",
        ms, ms - 1);
    // The name ends up in a shell command run with sudo, so one that is_kernel_name turns down
    // gets the callout without a command.
    if (is_kernel_name(name))
        c.command = fmt::format("echo 1 | sudo tee /sys/bus/usb-serial/devices/{}/latency_timer", name);
    c.note = "Resets on replug; a udev rule keeps it.";
    return c;
}

// ---- Simulator ----

std::string simulator_endpoints_text(std::span<const engine::ConnStatus> running,
                                     const std::optional<engine::ConnectionProfile>& editing) {
    // General words that stand until a running simulator reports real endpoints. Each is replaced
    // on its own, so a simulator with only a TCP endpoint keeps the first phrase.
    std::string pty = "a virtual serial pair", tcp = "localhost";
    if (editing) {
        for (const engine::ConnStatus& c : running) {
            if (c.profile.id != editing->id) continue;
            if (const auto* s = std::get_if<engine::link_state::Serving>(&c.link)) {
                if (s->pty) pty = *s->pty;
                if (s->tcp) tcp = *s->tcp;
            }
            // The first status with the edited id settles it, even when that connection is not
            // serving.
            break;
        }
    }
    return fmt::format("RTU on `{}` and TCP on `{}`. Change them in the Simulator tab.", pty, tcp);
}

// ---- SSH tunnel ----

SecretStorage secret_storage(const Store& store) {
    if (!store.secret_cell) return SecretStorage::Memory;
    if (const std::optional<SecretStoreKind> kind = store.secret_cell->kind()) {
        switch (*kind) {
            case SecretStoreKind::Keychain:
                return SecretStorage::Keychain;
            case SecretStoreKind::EncryptedFile:
                return SecretStorage::EncryptedFile;
            case SecretStoreKind::Memory:
                return SecretStorage::Memory;
        }
    }
    // The cell has not named its kind yet, so this is a forecast: the keychain when it has a
    // folder, memory otherwise. A later call can answer differently once the kind is known.
    return store.secret_cell->folder() ? SecretStorage::Keychain : SecretStorage::Memory;
}

std::string_view password_storage_note(SecretStorage storage) {
    switch (storage) {
        case SecretStorage::Keychain:
            return "Saved in the system keychain, never in the connection file";
        case SecretStorage::EncryptedFile:
            return "Saved encrypted, never in the connection file";
        case SecretStorage::Memory:
            return "Kept in memory for this session only";
    }
    return "";
}

std::string_view passphrase_storage_note(SecretStorage storage) {
    switch (storage) {
        case SecretStorage::Keychain:
            return "Passphrases go to the system keychain.";
        case SecretStorage::EncryptedFile:
            return "Passphrases are saved encrypted.";
        case SecretStorage::Memory:
            return "Kept in memory for this session only";
    }
    return "";
}

// ---- Test and save ----

namespace {

// What a test opens and reports on: the endpoint, its line and reply time, the tunnel, and the unit the
// engine probes once connected. The inter-frame gap and the echo switch play no part in opening.
bool test_inputs_equal(const ConnDraft& a, const ConnDraft& b) {
    // Host and port are compared as typed, so an added space counts as a change although the test
    // trims both.
    return a.transport == b.transport && a.serial_path == b.serial_path && a.host == b.host &&
           a.port == b.port && a.baud == b.baud && a.framing == b.framing && a.timeout_ms == b.timeout_ms &&
           a.unit == b.unit && a.ssh == b.ssh;
}

}  // namespace

// Call it after an edit with a copy of the draft from before. Clearing a running test drops its
// receiver: the worker still finishes, but its report is not shown.
void drop_stale_test(ConnDialog& dialog, const ConnDraft& before) {
    if (!std::holds_alternative<conn_test::None>(dialog.test) && !test_inputs_equal(before, dialog.draft))
        dialog.test = conn_test::None{};
}

std::optional<std::string> denied_port(const ConnDialog& dialog) {
    if (dialog.draft.transport != TransportKind::SerialRtu) return std::nullopt;
    const SerialPortEntry* port = find_listed_port(dialog.ports.ports, dialog.draft.serial_path);
    const auto* done = std::get_if<conn_test::Done>(&dialog.test);
    const bool hinted = done != nullptr && done->result.permission_hint;
    // The test result counts too, because a typed path may be in no list. For a listed port the
    // device node is returned even if the user typed its other path.
    if ((port != nullptr && port->no_access) || hinted)
        return port != nullptr ? port->device : dialog.draft.serial_path;
    return std::nullopt;
}

void press_conn_test(ConnDialog& dialog, const ConnTestContext& context) {
    const std::string opening = listed_port_device(dialog.ports.ports, dialog.draft.serial_path);
    ConnTestPress press = press_test_connection(dialog.draft, opening, context);
    // Replaced even when empty, so a press on a valid form clears the old messages. The section
    // moves only when validation found something.
    dialog.errors = std::move(press.errors);
    if (press.section) dialog.section = *press.section;
    dialog.test = std::move(press.state);
}

bool poll_conn_dialog_test(ConnDialog& dialog) {
    // The slot does not record which transport it tested, so the draft's current one is used. This
    // holds as long as drop_stale_test clears the slot when the transport changes.
    const ConnTestPoll poll = poll_conn_test(dialog.test, dialog.draft.transport);
    if (poll.show_port_list) dialog.section = ConnSection::Transport;
    return poll.repaint;
}

void ask_conn_save(ConnDialog& dialog, bool connect) {
    // The denied port is worked out now, from the test result and port list at the moment of
    // asking, and not when the save runs.
    dialog.save_asked = ConnSaveRequest{.connect = connect, .denied_port = denied_port(dialog)};
}

std::optional<ConnSaveRun> run_asked_conn_save(ConnDialog& dialog, Store& store, SecretStore& secrets) {
    // An empty return means that no save was pending; a save that failed still returns a run, with
    // its messages left in the dialog.
    if (!dialog.save_asked) return std::nullopt;
    const ConnSaveRequest request = std::move(*dialog.save_asked);
    // Moving from the optional's content leaves it engaged, so without this reset the next call
    // would save again. A failed save needs a new request.
    dialog.save_asked.reset();
    ConnSaveOutcome out = save_conn_form(dialog.draft, request, store, secrets);
    dialog.errors = std::move(out.errors);
    dialog.save_error = std::move(out.save_error);
    if (out.section) dialog.section = *out.section;
    if (out.clear_test) dialog.test = conn_test::None{};
    // Comes after the clearing above, so a denial stays visible when both are set. It is stored as
    // a failed test with the permission flag, which makes port_permission_callout appear.
    if (out.denied)
        dialog.test = conn_test::Done{ConnTestResult{std::move(out.denied->title), std::move(out.denied->detail),
                                                     false, true}};
    ConnSaveRun run;
    run.saved = out.saved;
    run.commands = std::move(out.commands);
    run.actions = std::move(out.actions);
    run.toast = std::move(out.toast);
    return run;
}

// ---- SSH tunnel: the key file ----

bool key_browse_enabled(const ConnDialog& dialog) {
    return !dialog.file_dialog.has_value();
}

void start_key_browse(ConnDialog& dialog, const std::function<DialogHandle()>& spawn) {
    // While a file dialog is pending, `spawn` is not called, so a second press cannot replace the
    // handle being polled.
    if (key_browse_enabled(dialog)) dialog.file_dialog = spawn();
}

std::optional<PendingToast> take_key_browse_answer(ConnDialog& dialog) {
    if (!dialog.file_dialog) return std::nullopt;
    std::optional<DialogResult> answer = poll_dialog(*dialog.file_dialog);
    if (!answer) return std::nullopt;
    // Dropped for every kind of answer before it is looked at, so browsing works again after a
    // failure or a cancel as well. The answer is held separately and outlives the handle.
    dialog.file_dialog.reset();
    switch (answer->kind) {
        case DialogResult::Kind::Chosen:
            dialog.draft.ssh.key_path = answer->path.string();
            // Only the messages about the key path go; those of other fields still apply.
            drop_messages(dialog.errors, ConnFormField::SshKeyPath);
            // As typing the path does: a result or a running test is about the key it had.
            dialog.test = conn_test::None{};
            return std::nullopt;
        // The draft and the test slot stay as they were; the toast is the only trace of the
        // failure.
        case DialogResult::Kind::Failed:
            return failed_toast("Could not open a file dialog", answer->text);
        case DialogResult::Kind::Cancelled:
            break;
    }
    return std::nullopt;
}

}  // namespace korvel::app
