/*
 * Runs the connection window one frame at a time, in two halves around the drawing.
 * conn_window_frame builds what the current section shows, and conn_window_step later takes that
 * same frame back together with the user's input, because the picker's rows, the Test button's
 * state and the draft as drawn must be the ones the user acted on. Both work on one ConnDialog,
 * which holds the draft, the draft as opened, the messages, the port listing and the test. The
 * step takes in the workers' results first, then the input, and decides last whether the window
 * closes. Whatever alters the picture is gathered in one flag that becomes the redraw request.
 */
#include "model/views/connection/conn_window_step.hpp"

#include <utility>
#include <variant>

#include "model/views/connection/form_fields.hpp"

namespace korvel::app {
namespace {

// The listings of a window without services: nothing is listed.
std::variant<PortScanReceiver, std::string> no_port_listing() {
    // The text alternative stands for a listing that could not be started, so the picker gets a
    // reason instead of a receiver to wait on.
    return std::string("serial ports are not listed here");
}

PortScanStarter port_starter(const ConnWindowPorts& ports) {
    if (ports.services != nullptr && ports.services->start_port_scan) return ports.services->start_port_scan;
    return no_port_listing;
}

// Returns a reference, so a caller can read and flip the same field. AllowBroadcast leaves the
// switch for the last return, which gives every path a result.
bool& safety_value(ConnDraft& draft, SafetySwitch which) {
    switch (which) {
        case SafetySwitch::LivePlant:
            return draft.live_plant;
        case SafetySwitch::ReadOnly:
            return draft.read_only;
        case SafetySwitch::Readback:
            return draft.readback;
        case SafetySwitch::AllowBroadcast:
            break;
    }
    return draft.allow_broadcast;
}

// A value the user picked goes into the draft; true when there was one.
template <typename T>
bool take_pick(const std::optional<T>& picked, T& into) {
    // Picking the value already set still counts as a pick and returns true.
    if (!picked) return false;
    into = *picked;
    return true;
}

// The picks of the frame's choice fields, chips, swatches and switches, into the draft. True when any.
bool apply_picks(ConnDialog& d, const ConnWindowInput& in) {
    ConnDraft& draft = d.draft;
    bool any = false;
    if (in.transport_picked) {
        // Gets the whole dialog, not just the draft, and goes first, so the other picks of the
        // frame are written after whatever it changes.
        change_transport(d, *in.transport_picked);
        any = true;
    }
    // The call stands left of the `||` on purpose: the other way round, an earlier pick would
    // short-circuit it and this one would be lost.
    any = take_pick(in.site_picked, draft.site) || any;
    any = take_pick(in.colour_picked, draft.color) || any;
    any = take_pick(in.baud_picked, draft.baud) || any;
    any = take_pick(in.framing_picked, draft.framing) || any;
    any = take_pick(in.timeout_picked, draft.timeout_ms) || any;
    // The outer optional says whether something was picked, the inner one is the value itself:
    // picking "no value" stores an empty optional in the draft and returns true.
    any = take_pick(in.inter_frame_picked, draft.inter_frame_us) || any;
    any = take_pick(in.map_picked, draft.map_file) || any;
    any = take_pick(in.auth_picked, draft.ssh.auth) || any;
    any = take_pick(in.interval_picked, draft.interval_ms) || any;
    any = take_pick(in.notation_picked, draft.notation) || any;
    any = take_pick(in.retries_picked, draft.retries) || any;
    if (in.echo_flipped) draft.echo = !draft.echo;
    if (in.ssh_flipped) draft.ssh.enabled = !draft.ssh.enabled;
    if (in.safety_flipped) safety_value(draft, *in.safety_flipped) = !safety_value(draft, *in.safety_flipped);
    return any || in.echo_flipped || in.ssh_flipped || in.safety_flipped;
}

}  // namespace

ConnWindowFrame conn_window_frame(ConnDialog& d, const ConnWindowFacts& facts) {
    ConnWindowFrame f;
    f.title = conn_window_title(d);
    f.nav = conn_nav_entries(d);
    f.body = conn_body_section(d);
    // The button stays off while a test runs; the step reads this flag again before it starts one.
    f.test_enabled = facts.services && !std::holds_alternative<conn_test::Running>(d.test);
    const ConnDraft& draft = d.draft;
    // Only the section on show is filled in; the fields of the others keep their defaults.
    switch (f.body) {
        case ConnSection::General:
            f.sites = site_choices(facts.store.profiles, facts.connections);
            break;
        case ConnSection::Transport:
            // The simulator has neither a serial line nor a map to choose, so it leaves before
            // both.
            if (draft.transport == TransportKind::Simulator) {
                f.simulator_text = simulator_endpoints_text(facts.connections, draft.editing);
                break;
            }
            if (draft.transport == TransportKind::SerialRtu) {
                std::optional<std::string_view> editing_id;
                if (draft.editing) editing_id = draft.editing->id;
                f.ports = port_picker_view(d.ports, draft.serial_path, facts.connections, editing_id);
                f.permission_callout = port_permission_callout(d, f.ports->matched);
                f.latency_callout = port_latency_callout(f.ports->matched);
            }
            // Leaving here keeps the map selection below away from an edited connection, whose map
            // choice is not touched.
            if (draft.editing) {
                f.devices_summary = devices_summary(*draft.editing);
                break;
            }
            // Must come before the placeholder, which reads the map chosen here through `draft`.
            // It also precedes the copy into `tested`, so a map filled in by the window is not
            // taken for the user's edit.
            choose_first_map(d, facts.store.map_files);
            f.maps = map_choices(facts.store.map_files);
            f.device_placeholder = device_name_placeholder(facts.store.map_files, draft.map_file);
            break;
        case ConnSection::SshTunnel:
            f.storage = secret_storage(facts.store);
            f.browse_enabled = key_browse_enabled(d);
            break;
        case ConnSection::Safety:
        case ConnSection::Advanced:
            break;
    }
    // Only a result can go stale: a shown one, or one that comes in this frame.
    if (!std::holds_alternative<conn_test::None>(d.test)) f.tested = d.draft;
    return f;
}

// A field may be listed twice, for instance the password when the tunnel is switched and the
// method picked in one frame.
std::vector<ConnFormField> messages_dropped_by(const ConnWindowInput& in) {
    std::vector<ConnFormField> gone;
    for (const ConnFormField field : in.edited) {
        // The key path's message may be about the passphrase the key needs.
        if (field == ConnFormField::SshPassphrase) gone.push_back(ConnFormField::SshKeyPath);
        gone.push_back(field);
    }
    if (in.site_picked) gone.push_back(ConnFormField::Site);
    if (in.ssh_flipped) gone.insert(gone.end(), kSshFormFields.begin(), kSshFormFields.end());
    if (in.auth_picked) {
        gone.push_back(ConnFormField::SshPassword);
        gone.push_back(ConnFormField::SshKeyPath);
    }
    return gone;
}

bool conn_window_changed(const ConnDialog& dialog) {
    // Compares values, not keystrokes: a text changed and then typed back counts as unchanged.
    return dialog.draft != dialog.initial;
}

bool conn_window_stays_open(ConnDialog& dialog, const ConnWindowInput& input) {
    // While the question is up, the close button, Cancel and a click beside the window do nothing.
    // Returning here also keeps one Escape from dismissing the question and raising it again.
    // Discard is tested first and wins over the other answers.
    if (dialog.confirm_discard) {
        if (input.discard) return false;
        if (input.keep_editing || input.escape) dialog.confirm_discard = false;
        return true;
    }
    const bool changed = conn_window_changed(dialog);
    if (input.close_button || input.escape || input.cancel) {
        // An unchanged draft gives false twice: no question is raised and the window closes. A
        // changed one gives true twice: the question appears and the window stays.
        dialog.confirm_discard = changed;
        return changed;
    }
    return !(input.backdrop && !changed);
}

ConnWindowStep conn_window_step(ConnDialog& d, const ConnWindowFrame& f, const ConnWindowInput& in,
                                const ConnWindowPorts& ports) {
    ConnWindowStep step;
    bool changed = false;
    // An empty result leaves an earlier toast of the same frame in place; a later one replaces it.
    const auto toast = [&](std::optional<PendingToast> t) {
        if (t) step.outcome.toast = std::move(t);
    };

    // What came from the workers since the last frame.
    if (d.file_dialog) {
        // A copy, since taking the answer may overwrite the text it is compared with.
        const std::string key_path = d.draft.ssh.key_path;
        toast(take_key_browse_answer(d));
        changed = changed || !d.file_dialog || d.draft.ssh.key_path != key_path;
    }
    if (port_scan_running(d.ports)) {
        // A listing's first port fills an empty path; that pick is not the user's change.
        const bool path_as_opened = d.draft.serial_path == d.initial.serial_path;
        // May write the path, so the comparison with the opened draft has to be made before this
        // call.
        toast(poll_port_scan(d.ports, d.draft.serial_path));
        // The opened draft follows the pick: if both paths were empty and the listing fills in
        // "COM3", both become "COM3" and closing asks nothing. A path the user had already changed
        // leaves the opened draft alone.
        if (path_as_opened) d.initial.serial_path = d.draft.serial_path;
        changed = changed || !port_scan_running(d.ports);
    }
    if (std::holds_alternative<conn_test::Running>(d.test)) {
        poll_conn_dialog_test(d);
        changed = changed || !std::holds_alternative<conn_test::Running>(d.test);
    }

    // The request for focus stands until the field reports the keyboard, and clearing it needs no
    // redraw.
    if (in.name_focused) d.focus_name = false;
    if (in.section_picked && *in.section_picked != d.section) {
        d.section = *in.section_picked;
        changed = true;
    }
    changed = apply_picks(d, in) || changed;
    // A line or reply time picked, even the one set, is a new question for the test.
    if ((in.baud_picked || in.framing_picked || in.timeout_picked) &&
        !std::holds_alternative<conn_test::None>(d.test)) {
        // Also drops a test that is still running; it is then no longer polled for a result.
        d.test = conn_test::None{};
        changed = true;
    }
    if (f.ports) {
        const PortScanStarter start = port_starter(ports);
        // Copied before the picker's step, which may set or clear the error; a difference
        // afterwards means a redraw.
        const std::optional<std::string> refused = d.ports.typed_error;
        const PortPickerOutcome picked = port_picker_step(d.ports, *f.ports, in.ports, start, ports.nodes);
        if (picked.chosen_path) {
            d.draft.serial_path = *picked.chosen_path;
            // Choosing a port empties the test slot even when the path is the one already set.
            d.test = conn_test::None{};
        }
        changed = changed || refused != d.ports.typed_error;
        // The window's first listing, in the first frame that shows the serial line.
        const bool listed = d.ports.scan_started;
        // Comes after the picker's step and may start a listing by itself; `listed` holds the
        // state before it, so a start here is noticed below.
        start_first_port_scan(d.ports, true, start);
        // Runs after the pick has reached the draft, so the path looked up is the current one. The
        // call is on the left so that it is made even when `changed` is already true.
        changed = check_unlisted_path(d.ports, d.draft.serial_path, ports.nodes) || changed;
        changed = changed || picked.chosen_path || in.ports.rescan || listed != d.ports.scan_started;
    }
    // Asks the dialog's present state instead of the frame's flag, because an answer taken in
    // above may have changed it since the drawing.
    if (in.browse_clicked && key_browse_enabled(d)) {
        start_key_browse(d, ports.open_key_dialog ? ports.open_key_dialog : std::function<DialogHandle()>([&] {
            return spawn_open_dialog(ports.wake, "SSH private key", "All files", {});
        }));
        changed = true;
    }
    changed = drop_messages(d.errors, messages_dropped_by(in)) || changed;
    // Text fields are edited in place before this step, so the copy made at drawing time is what
    // reveals an edit. The test may already be gone through a pick above. Doing this before the
    // Test button is handled keeps a newly started test from being measured against the older
    // draft.
    if (f.tested && !std::holds_alternative<conn_test::None>(d.test)) {
        drop_stale_test(d, *f.tested);
        changed = changed || std::holds_alternative<conn_test::None>(d.test);
    }
    if (in.copied) {
        step.clipboard = *in.copied;
        // Set directly, so it replaces a toast that a worker's result left in this frame.
        step.outcome.toast = PendingToast{"Copied", *in.copied, Glyph::Copy};
    }

    // The frame's flag and the services pointer come from different callers' arguments, so both
    // are checked. The picks are in the draft by now, so the test uses the values just chosen.
    if (in.test_clicked && f.test_enabled && ports.services != nullptr) {
        press_conn_test(d, ports.services->test);
        changed = true;
    }
    // If both buttons are reported in one frame, the save is asked for with connecting.
    if (in.save_clicked || in.save_and_connect_clicked) ask_conn_save(d, in.save_and_connect_clicked);

    // Remembered because the next call may raise or dismiss the question, and either one changes
    // the footer.
    const bool asking = d.confirm_discard;
    // Decided after all edits of the frame, so a value picked together with Escape raises the
    // question instead of being lost.
    step.stays_open = conn_window_stays_open(d, in);
    step.redraw = changed || asking != d.confirm_discard;
    // Read at the end, so a listing or test started in this very frame is followed in the next.
    step.again = port_scan_running(d.ports) || std::holds_alternative<conn_test::Running>(d.test);
    return step;
}

}  // namespace korvel::app
