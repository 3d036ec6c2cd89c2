#pragma once
// The connection window's decisions, apart from its drawing. Before drawing, `conn_window_frame` brings
// the window in step with the saved maps and builds what the frame shows; the draw files fill one input
// record with what the user did (the text fields edit the draft's texts in place and are named in it)
// and `conn_window_step` decides the rest once: the picks go into the draft, an edited field loses its
// messages, a shown test result that an edit made stale goes, the port listings, the key's file dialog
// and the tests are started and followed, and the window asks for a save or closes. Nothing here needs
// a frame.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/desktop/file_dialog.hpp"
#include "model/saved/state.hpp"
#include "model/views/connection/connection_test.hpp"
#include "model/views/connection/connection_window.hpp"
#include "model/views/connection/serial_port_picker.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// What the window starts off the GUI thread: port listings and connection tests.
struct ConnWindowServices {
    PortScanStarter start_port_scan;
    ConnTestContext test;
};

// What a frame of the window reads beside its state.
struct ConnWindowFacts {
    const Store& store;                               // the saved connections, maps and secret store
    std::span<const engine::ConnStatus> connections;  // the engine's
    bool services = false;                            // the window lists ports and runs tests
};

// What the frame draws.
struct ConnWindowFrame {
    std::string title;
    std::vector<ConnNavEntry> nav;
    ConnSection body = ConnSection::General;  // the section the body draws
    bool test_enabled = false;                // "Test connection": with services, while no test runs
    // General.
    std::vector<std::string> sites;
    // Transport.
    std::optional<PortPickerView> ports;  // the serial line's picker
    std::optional<PortCallout> permission_callout;
    std::optional<PortCallout> latency_callout;
    std::optional<std::string> devices_summary;  // the devices of an edited connection
    std::vector<std::string> maps;               // the map files to choose from
    std::string device_placeholder;
    std::string simulator_text;
    // SSH tunnel.
    SecretStorage storage = SecretStorage::Memory;
    bool browse_enabled = true;
    // The draft as the frame drew it while a test runs or its result is shown, to tell an edit of what
    // the test opened. The secrets are copied only then.
    std::optional<ConnDraft> tested;
};

// Brings the window in step (a new connection's transport section takes the first map file when none
// is chosen) and builds what the frame draws.
ConnWindowFrame conn_window_frame(ConnDialog& dialog, const ConnWindowFacts& facts);

// The four switches of the Safety section.
enum class SafetySwitch : std::uint8_t { LivePlant, ReadOnly, Readback, AllowBroadcast };

// What the user did in one frame, as the draw files saw it.
struct ConnWindowInput {
    // The gestures that may close the window.
    bool close_button = false;
    bool escape = false;
    bool backdrop = false;  // a click beside the window
    bool cancel = false;    // the footer's Cancel
    // The footer's question about unsaved changes.
    bool keep_editing = false;
    bool discard = false;
    std::optional<ConnSection> section_picked;  // a navigation row, by a click or a key
    // The text fields typed into: the kit edits the draft's texts in place.
    std::vector<ConnFormField> edited;
    bool name_focused = false;  // the Name field has the keyboard
    // General.
    std::optional<std::string> site_picked;
    std::optional<Color32> colour_picked;
    std::optional<TransportKind> transport_picked;
    // Transport.
    PortPickerInput ports;
    std::optional<std::uint32_t> baud_picked;
    std::optional<std::string> framing_picked;
    std::optional<std::uint32_t> timeout_picked;
    std::optional<std::optional<std::uint32_t>> inter_frame_picked;
    bool echo_flipped = false;
    std::optional<std::string> map_picked;
    // SSH tunnel.
    bool ssh_flipped = false;
    std::optional<SshMethod> auth_picked;
    bool browse_clicked = false;
    // Safety and Advanced.
    std::optional<SafetySwitch> safety_flipped;
    std::optional<std::uint32_t> interval_picked;
    std::optional<core::AddressNotation> notation_picked;
    std::optional<std::uint8_t> retries_picked;
    std::optional<std::string> copied;  // a callout's command
    // The footer.
    bool test_clicked = false;
    bool save_clicked = false;
    bool save_and_connect_clicked = false;
};

// The messages that go with the frame's changes: an edited field's own (a passphrase's also the key
// path's), the site's when one is picked, the tunnel's five fields' when it is switched, and the
// password's and key path's when the method is.
std::vector<ConnFormField> messages_dropped_by(const ConnWindowInput& input);

// Whether the window stays open. While the draft is as it opened, the close button, Escape, Cancel and
// a click beside the window close it. With changes, a click beside it does nothing, and the other three
// ask first (`confirm_discard`): "Discard changes" closes, "Keep editing" or Escape goes back to the form.
bool conn_window_stays_open(ConnDialog& dialog, const ConnWindowInput& input);

// Whether the draft differs from the one the window opened with.
bool conn_window_changed(const ConnDialog& dialog);

// Where the step reaches beyond the window's state.
struct ConnWindowPorts {
    const ConnWindowServices* services = nullptr;  // none: no port is listed and nothing is tested
    RedrawRequest wake;                            // asks for a frame when the key's file dialog answers
    // Opens the key's file dialog; empty: the desktop's.
    std::function<DialogHandle()> open_key_dialog = {};
    // Looks up what a serial path names (a typed one, or a saved one the listing does not show).
    NodeChecker nodes = check_node;
};

// What one frame's input comes to, besides the changes to the window's state.
struct ConnWindowStep {
    ViewOutcome outcome;                   // a toast
    std::optional<std::string> clipboard;  // a copied command
    bool stays_open = true;
    // The step changed what the frame drew: it is better not shown, and the next one drawn at once.
    bool redraw = false;
    bool again = false;  // a listing or a test runs: the next frame looks for its result
};

// The end of a frame: the key file dialog's answer, the listing's and the test's results; then the
// input: the section, the picks, the ports picked and Rescan, Browse, the messages of the edited fields,
// a stale test result, a copied command, the first listing of the serial section, Test, Save and the
// closing gestures.
ConnWindowStep conn_window_step(ConnDialog& dialog, const ConnWindowFrame& frame, const ConnWindowInput& input,
                                const ConnWindowPorts& ports);

}  // namespace korvel::app
