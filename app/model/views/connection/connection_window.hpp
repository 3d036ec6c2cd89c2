#pragma once
// The connection window's model: the state of the open window around its draft, the entries of its
// navigation, the choices and texts its sections show, the rules that run when a field changes, the key
// file dialog, the test and the save. One frame of it is conn_window_step.hpp's.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/engine/model.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/actions.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/desktop/file_dialog.hpp"
#include "model/saved/state.hpp"
#include "model/views/connection/conn_draft.hpp"
#include "model/views/connection/conn_save.hpp"
#include "model/views/connection/connection_test.hpp"
#include "model/views/connection/serial_port_picker.hpp"
#include "model/views/connection/conn_validation.hpp"
#include "model/views/connection/form_fields.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// The open window: its draft, the messages of the last validation, and what it shows.
struct ConnDialog {
    ConnDraft draft;
    // The draft as the window opened: a click beside the window closes it only while nothing changed.
    ConnDraft initial;
    ConnFormMessages errors;
    std::optional<std::string> save_error;
    // The Name field takes the keyboard focus once, in the first frame of a new connection's window.
    bool focus_name = true;
    ConnSection section = ConnSection::General;
    // The private key's file dialog while it is open: its one answer is taken in a later frame.
    std::optional<DialogHandle> file_dialog;
    // The serial ports listed for this window and the listing awaited.
    PortPickerState ports;
    // The footer's test slot.
    ConnTestState test;
    // A closing gesture met changes: the footer asks whether to throw them away.
    bool confirm_discard = false;
    // "Save" or "Save and connect" was pressed: the save runs after the frame, outside the engine's
    // lock, since the secret store may wait on the keychain.
    std::optional<ConnSaveRequest> save_asked;
};

// The window a request opens: the default draft (in the request's site) or the draft of the edited
// profile, on the request's section.
ConnDialog open_conn_dialog(const modal::ConnectionWindow& request);

// "New connection", or "Edit {}" with the saved name of the edited connection (not the name typed).
std::string conn_window_title(const ConnDialog& dialog);

// ---- Navigation ----

struct ConnNavEntry {
    ConnSection section = ConnSection::General;
    std::string label;
    std::optional<std::string> detail;  // right-aligned, faint
    bool has_error = false;             // a message of the last validation belongs to this section
    bool operator==(const ConnNavEntry&) const = default;
};
// General, the transport's section, "SSH tunnel" for the network transports, Safety, Advanced.
std::vector<ConnNavEntry> conn_nav_entries(const ConnDialog& dialog);

enum class NavKey : std::uint8_t { Up, Down, Home, End };
// The row a key moves to among `count` rows; up and down wrap around.
std::size_t conn_nav_move(std::size_t row, std::size_t count, NavKey key);

// The section the body draws: the SSH tunnel's of a transport without a tunnel is its transport section.
ConnSection conn_body_section(const ConnDialog& dialog);

// ---- General ----

// The transports the form offers, in order (a simulator keeps its own and is offered none).
inline constexpr TransportKind kFormTransports[] = {TransportKind::SerialRtu, TransportKind::ModbusTcp,
                                                    TransportKind::RtuOverTcp};
std::string_view transport_label(TransportKind kind);
std::string_view transport_hint(TransportKind kind);

// A transport picked in the form: the time-out, the first device's unit (new connections) and the port
// follow it where they still hold a transport's default, and every message goes.
void change_transport(ConnDialog& dialog, TransportKind kind);

// The sites to choose from: every named site of the saved profiles and of the engine's connections,
// in byte order, each once.
std::vector<std::string> site_choices(std::span<const engine::ConnectionProfile> saved,
                                      std::span<const engine::ConnStatus> running);

// The swatches of the colour row, in order.
inline constexpr Color32 kConnSwatches[] = {
    Color32::rgb(0x4F, 0xA2, 0x5A), Color32::rgb(0x35, 0x74, 0xF0),
    Color32::rgb(0xC9, 0x91, 0x2C), Color32::rgb(0xD6, 0x45, 0x3D),
    Color32::rgb(0xB4, 0x44, 0x8F), Color32::rgb(0x1E, 0x9A, 0xA6),
    Color32::rgb(0x7B, 0x61, 0xD1), Color32::rgb(0x6E, 0x73, 0x80)};

// ---- Choice fields ----

// 500 ms to 10 s, and the draft's own interval as a sixth choice when it is none of them.
Choices<std::uint32_t> interval_choices(std::uint32_t interval_ms);
Choices<core::AddressNotation> notation_choices(core::AddressNotation notation);
// None to 3; a larger count is shown but not offered.
Choices<std::uint8_t> retries_choices(std::uint8_t retries);
// Six time-outs of the transport's table, and the draft's own sorted in when it is none of them.
Choices<std::uint32_t> response_timeout_choices(std::uint32_t timeout_ms, bool network);

// ---- Devices ----

// "{} {} on this connection: `{}`. Add or remove them in the {} tab." of an edited profile.
std::string devices_summary(const engine::ConnectionProfile& editing);
// The map files to choose from, in byte order; an empty draft choice takes the first.
std::vector<std::string> map_choices(const MapFiles& maps);
void choose_first_map(ConnDraft& draft, const MapFiles& maps);
// The same for the window's draft. The pick is not the user's change: while the draft's map is the one
// it opened with, the draft as it opened takes the pick too, so a click beside the window still closes it.
void choose_first_map(ConnDialog& dialog, const MapFiles& maps);
// The chosen map's title when it parsed and has one, else "Cold room 1 controller".
std::string device_name_placeholder(const MapFiles& maps, std::string_view map_file);

// ---- Serial port ----

// A note box of the serial transport: its title, marked body, a command to copy and a footnote.
struct PortCallout {
    std::string title;
    std::string body;
    std::optional<std::string> command;
    std::optional<std::string> note;
    bool operator==(const PortCallout&) const = default;
};
// "Permission denied opening {}": the matched port has no access, or the shown test result carries the
// permission hint (the matched port's device, else the typed path).
std::optional<PortCallout> port_permission_callout(const ConnDialog& dialog,
                                                   const std::optional<SerialPortEntry>& matched);
// "FTDI latency timer is {} ms on {}" for a matched port whose timer is 2 ms or more. The command names
// the kernel's device only when its name is a plain kernel name.
std::optional<PortCallout> port_latency_callout(const std::optional<SerialPortEntry>& matched);

// ---- Simulator ----

// "RTU on `{}` and TCP on `{}`. …" with the serving simulator's endpoints of the edited connection.
std::string simulator_endpoints_text(std::span<const engine::ConnStatus> running,
                                     const std::optional<engine::ConnectionProfile>& editing);

// ---- SSH tunnel ----

// Where the secrets of this window go.
enum class SecretStorage : std::uint8_t { Keychain, EncryptedFile, Memory };
// The kind the store chose; before it chose, memory when it has no folder and the keychain otherwise.
SecretStorage secret_storage(const Store& store);
std::string_view password_storage_note(SecretStorage storage);
std::string_view passphrase_storage_note(SecretStorage storage);

// "Browse…" for the private key: enabled while no file dialog of the window is open.
bool key_browse_enabled(const ConnDialog& dialog);
// Opens the file dialog with `spawn` unless one is open already.
void start_key_browse(ConnDialog& dialog, const std::function<DialogHandle()>& spawn);
// The key dialog's answer, once it came: a chosen file's path becomes the key path, and the key path's
// message and the test go; a dialog that could not be shown gives the toast "Could not open a file dialog" with
// the reason. A cancelled dialog changes nothing.
std::optional<PendingToast> take_key_browse_answer(ConnDialog& dialog);

// ---- Test and save ----

// Drops the test, shown or running, that an edit since `before` made stale: the transport, its endpoint,
// line and timing, the unit or the tunnel. A running test's report is then never shown.
void drop_stale_test(ConnDialog& dialog, const ConnDraft& before);

// The port the save's access check names: the listed port whose path or device is the typed path byte
// for byte when it has no access, or the shown test result's port when it carries the permission hint
// (the listed port's device, else the typed path). None for a transport other than Serial RTU.
std::optional<std::string> denied_port(const ConnDialog& dialog);

// "Test connection": the draft validated, and its check started (or answered at once).
void press_conn_test(ConnDialog& dialog, const ConnTestContext& context);
// Once per frame: a running test's report taken when it came. Returns whether the window must draw
// again at once (the test still runs).
bool poll_conn_dialog_test(ConnDialog& dialog);

// "Save" (`connect` off) or "Save and connect": the save is asked for, to run after the frame.
void ask_conn_save(ConnDialog& dialog, bool connect);

// What an asked save hands on to the application.
struct ConnSaveRun : ViewOutcome {
    bool saved = false;  // the window closes
};
// Runs the save the window asked for, if any, and takes its outcome into the window: the messages,
// the section, the save-error text and the test slot.
std::optional<ConnSaveRun> run_asked_conn_save(ConnDialog& dialog, Store& store, SecretStore& secrets);

}  // namespace korvel::app
