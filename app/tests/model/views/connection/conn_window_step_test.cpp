// The connection window's step table-tested without a frame: what a frame shows, the picks and edits of
// its input, the workers it starts and follows (port listings, the key file dialog, tests), a copied
// command, the save asked for and the closing gestures.
#include "model/views/connection/conn_window_step.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/views/connection/form_fields.hpp"

namespace korvel::app {
namespace {

// Plays the connection window frame by frame: conn_window_frame builds what is shown from the
// dialog and the facts, then conn_window_step applies a ConnWindowInput that stands for what the
// user did. The results are read from the returned step and from the ConnDialog, which carries the
// draft, the messages, the test and the open file dialog from one frame to the next. The order of
// calls therefore matters: work started in one step is heard in a later one. InstantServices,
// ready dialog handles and hand-made channels take the place of real workers, so a test decides
// when an answer comes.
ConnDialog step_dialog() {
    return open_conn_dialog(modal::ConnectionWindow{});
}

// A network draft that validates: a name and a host.
ConnDialog valid_tcp_dialog() {
    ConnDialog d = step_dialog();
    change_transport(d, TransportKind::ModbusTcp);
    d.draft.name = "Gateway";
    d.draft.host = "127.0.0.1";
    // Makes the filled draft the starting point, so the dialog counts as unchanged and closes
    // without the question about lost edits.
    d.initial = d.draft;
    return d;
}

// Services whose listings answer at once with `ports`, and whose tests run on the caller's thread
// against a TCP check that always connects.
struct InstantServices {
    std::vector<SerialPortEntry> ports;
    int listings = 0;
    int tests = 0;
    ConnWindowServices services;

    // The lambdas for listings and tests hold this, so the object has to stay where it was built:
    // in a copy they would still use the first object's ports and counters. The tests keep it as a
    // local variable and pass the address of services.
    InstantServices() {
        services.start_port_scan = [this]() -> std::variant<PortScanReceiver, std::string> {
            ++listings;
            auto [sender, receiver] = make_report_channel<PortListing>();
            // The listing is in the channel before the receiver is returned. It is still heard one
            // frame later, because the step that starts the worker asks for another frame and the
            // next step reads the result.
            sender.send(PortListing(ports));
            return std::move(receiver);
        };
        services.test.start = [this](const char*, std::function<void()> body) -> std::optional<std::string> {
            ++tests;
            // Runs the whole test before start returns, so no thread and no waiting is needed; the
            // empty optional returned below means that the start succeeded.
            body();
            return std::nullopt;
        };
        services.test.probes.tcp = [](const std::string&, std::uint16_t, std::chrono::milliseconds)
            -> core::Result<std::monostate, engine::TcpProbeError> { return std::monostate{}; };
    }
};

// The two names may differ, as for an adapter listed by its ID; path is the one a chosen port puts
// into the draft's serial_path.
SerialPortEntry step_port(std::string path, std::string device) {
    SerialPortEntry p;
    p.path = std::move(path);
    p.device = std::move(device);
    p.description = "FT232R USB UART";
    return p;
}

// One frame without drawing: the frame built, then the step of `in`.
ConnWindowStep step_frame(ConnDialog& d, const ConnWindowInput& in, const ConnWindowServices* services = nullptr,
                          const Store& store = Store{}) {
    // Built before the input is applied, so what the step changes shows in the frame after it.
    // Building can change the dialog as well, since it may pick the first map. Whether services
    // are given decides here if Test is enabled and below if workers can start.
    const ConnWindowFrame f = conn_window_frame(d, ConnWindowFacts{store, {}, services != nullptr});
    return conn_window_step(d, f, in, ConnWindowPorts{services, [] {}});
}

TEST(ConnWindowStep, TheFrameShowsTheSectionsPartsAndTakesTheFirstMap) {
    Store store;
    // Put in as b then a, to show that the frame lists them sorted. Their text can't be read as a
    // map, and yet they are listed and the first one is chosen.
    store.map_files["b.korvelmap.json"] = std::string("bad JSON");
    store.map_files["a.korvelmap.json"] = std::string("bad JSON");
    engine::ConnectionProfile north;
    north.site = "North";
    store.profiles = {north};
    ConnDialog d = step_dialog();
    ConnWindowFrame f = conn_window_frame(d, ConnWindowFacts{store, {}, false});
    EXPECT_EQ(f.title, "New connection");
    EXPECT_EQ(f.body, ConnSection::General);
    EXPECT_EQ(f.sites, std::vector<std::string>{"North"});
    EXPECT_FALSE(f.test_enabled);  // no services
    EXPECT_FALSE(f.ports.has_value());
    EXPECT_TRUE(d.draft.map_file.empty());  // only the transport section chooses

    d.section = ConnSection::Transport;
    f = conn_window_frame(d, ConnWindowFacts{store, {}, true});
    EXPECT_TRUE(f.test_enabled);
    EXPECT_TRUE(f.sites.empty());
    ASSERT_TRUE(f.ports.has_value());  // the serial line's picker
    EXPECT_EQ(f.maps, (std::vector<std::string>{"a.korvelmap.json", "b.korvelmap.json"}));
    EXPECT_EQ(d.draft.map_file, "a.korvelmap.json");
    EXPECT_EQ(d.initial.map_file, "a.korvelmap.json");  // not the user's change
    EXPECT_EQ(f.device_placeholder, "Cold room 1 controller");
    EXPECT_FALSE(f.tested.has_value());

    // The tunnel's section of a serial line is its transport section; a running test disables Test.
    d.section = ConnSection::SshTunnel;
    auto [sender, receiver] = make_conn_test_channel();
    // A running test is set up by hand: the sender stays in scope and sends nothing, so the test
    // has no report to finish with.
    d.test = conn_test::Running{std::move(receiver), "Opening…"};
    f = conn_window_frame(d, ConnWindowFacts{store, {}, true});
    EXPECT_EQ(f.body, ConnSection::Transport);
    EXPECT_FALSE(f.test_enabled);
    // The frame keeps the draft as it stood when the frame was built, which gives the step
    // something to compare an edited draft with. Without a test, as above, it keeps none.
    EXPECT_EQ(f.tested, d.draft);

    // A saved connection shows a summary of its devices and no maps to choose from, so no map is
    // picked for it even in the transport section.
    ConnDialog edit = open_conn_dialog(modal::ConnectionWindow{north, std::nullopt, ConnSection::Transport});
    f = conn_window_frame(edit, ConnWindowFacts{store, {}, true});
    ASSERT_TRUE(f.devices_summary.has_value());
    EXPECT_TRUE(f.maps.empty());
    EXPECT_TRUE(edit.draft.map_file.empty());
}

TEST(ConnWindowStep, PicksGoIntoTheDraftAndRedrawTheFrame) {
    struct Case {
        const char* what;
        // Designated initializers set one pick per case and leave the rest of the input empty, so
        // a change in the draft comes from that pick.
        ConnWindowInput in;
        std::function<bool(const ConnDraft&)> holds;
    };
    // The safety switches are flips, not values: readback starts on, so flipping it must turn it
    // off, while the other switches here start off. Picking ModbusTcp also has to leave the port
    // at 502.
    const std::vector<Case> cases = {
        {"site", {.site_picked = "North"}, [](const ConnDraft& d) { return d.site == "North"; }},
        {"colour", {.colour_picked = kConnSwatches[0]}, [](const ConnDraft& d) { return d.color == kConnSwatches[0]; }},
        {"transport", {.transport_picked = TransportKind::ModbusTcp},
         [](const ConnDraft& d) { return d.transport == TransportKind::ModbusTcp && d.port == "502"; }},
        {"baud", {.baud_picked = 9600u}, [](const ConnDraft& d) { return d.baud == 9600; }},
        {"framing", {.framing_picked = "8N2"}, [](const ConnDraft& d) { return d.framing == "8N2"; }},
        {"timeout", {.timeout_picked = 500u}, [](const ConnDraft& d) { return d.timeout_ms == 500; }},
        {"inter-frame delay", {.inter_frame_picked = std::optional<std::uint32_t>(10000)},
         [](const ConnDraft& d) { return d.inter_frame_us == 10000u; }},
        {"echo", {.echo_flipped = true}, [](const ConnDraft& d) { return d.echo; }},
        {"map", {.map_picked = "b.korvelmap.json"}, [](const ConnDraft& d) { return d.map_file == "b.korvelmap.json"; }},
        {"tunnel", {.ssh_flipped = true}, [](const ConnDraft& d) { return d.ssh.enabled; }},
        {"method", {.auth_picked = SshMethod::PrivateKey},
         [](const ConnDraft& d) { return d.ssh.auth == SshMethod::PrivateKey; }},
        {"live plant", {.safety_flipped = SafetySwitch::LivePlant}, [](const ConnDraft& d) { return d.live_plant; }},
        {"read-only", {.safety_flipped = SafetySwitch::ReadOnly}, [](const ConnDraft& d) { return d.read_only; }},
        {"read back", {.safety_flipped = SafetySwitch::Readback}, [](const ConnDraft& d) { return !d.readback; }},
        {"broadcast", {.safety_flipped = SafetySwitch::AllowBroadcast},
         [](const ConnDraft& d) { return d.allow_broadcast; }},
        {"interval", {.interval_picked = 5000u}, [](const ConnDraft& d) { return d.interval_ms == 5000; }},
        {"notation", {.notation_picked = core::AddressNotation::Modicon},
         [](const ConnDraft& d) { return d.notation == core::AddressNotation::Modicon; }},
        {"retries", {.retries_picked = std::uint8_t(3)}, [](const ConnDraft& d) { return d.retries == 3; }},
    };
    for (const Case& c : cases) {
        ConnDialog d = step_dialog();
        const ConnWindowStep step = step_frame(d, c.in);
        EXPECT_TRUE(c.holds(d.draft)) << c.what;
        EXPECT_TRUE(step.redraw) << c.what;
        EXPECT_TRUE(step.stays_open) << c.what;
        // A picked value is a change of the user's: a click beside the window no longer closes it.
        EXPECT_TRUE(conn_window_stays_open(d, {.backdrop = true})) << c.what;
    }
    // The counterpart: with empty input a frame neither redraws nor touches the draft.
    ConnDialog d = step_dialog();
    EXPECT_FALSE(step_frame(d, {}).redraw);
    EXPECT_EQ(d.draft, d.initial);
}

TEST(ConnWindowStep, AnEditedFieldLosesItsMessages) {
    struct Case {
        const char* what;
        ConnWindowInput in;
        // The fields whose messages must go, in the order messages_dropped_by returns them, as the
        // vectors are compared element by element.
        std::vector<ConnFormField> gone;
    };
    // Some edits reach further than their own field: a typed pass phrase also drops the key path's
    // message. A new method drops those of the password and the key path, but not that of the pass
    // phrase.
    const std::vector<Case> cases = {
        {"name typed", {.edited = {ConnFormField::Name}}, {ConnFormField::Name}},
        {"host and port typed", {.edited = {ConnFormField::Host, ConnFormField::Port}},
         {ConnFormField::Host, ConnFormField::Port}},
        {"passphrase typed", {.edited = {ConnFormField::SshPassphrase}},
         {ConnFormField::SshKeyPath, ConnFormField::SshPassphrase}},
        {"site picked", {.site_picked = "North"}, {ConnFormField::Site}},
        {"tunnel switched", {.ssh_flipped = true},
         {ConnFormField::SshHost, ConnFormField::SshPort, ConnFormField::SshUser, ConnFormField::SshPassword,
          ConnFormField::SshKeyPath}},
        {"method picked", {.auth_picked = SshMethod::PrivateKey}, {ConnFormField::SshPassword, ConnFormField::SshKeyPath}},
        {"nothing", {}, {}},
    };
    const std::vector<ConnFormField> every = {
        ConnFormField::Name,    ConnFormField::Site,    ConnFormField::Host,        ConnFormField::Port,
        ConnFormField::Unit,    ConnFormField::SshHost, ConnFormField::SshPort,     ConnFormField::SshUser,
        ConnFormField::SshPassword, ConnFormField::SshKeyPath, ConnFormField::SshPassphrase};
    for (const Case& c : cases) {
        EXPECT_EQ(messages_dropped_by(c.in), c.gone) << c.what;
        ConnDialog d = step_dialog();
        for (const ConnFormField f : every) d.errors.push_back({f, "wrong"});
        const ConnWindowStep step = step_frame(d, c.in);
        for (const ConnFormField f : every) {
            const bool gone = std::find(c.gone.begin(), c.gone.end(), f) != c.gone.end();
            EXPECT_EQ(first_message(d.errors, f).has_value(), !gone) << c.what << " " << int(f);
        }
        EXPECT_EQ(step.redraw, !c.gone.empty()) << c.what;
    }
}

TEST(ConnWindowStep, TheSerialSectionListsOnceAndTheListingsPortIsNoChangeOfTheUsers) {
    InstantServices io;
    io.ports = {step_port("/dev/serial/by-id/usb-FTDI-if00-port0", "/dev/ttyUSB0"),
                step_port("/dev/ttyS0", "/dev/ttyS0")};
    ConnDialog d = step_dialog();
    EXPECT_FALSE(step_frame(d, {}, &io.services).again);
    EXPECT_EQ(io.listings, 0);  // General shows no port

    d.section = ConnSection::Transport;
    d.initial = d.draft;
    ConnWindowStep step = step_frame(d, {}, &io.services);
    // A listing takes two frames: this one starts it and asks for another, the next takes the
    // result and puts the first port into the draft.
    EXPECT_EQ(io.listings, 1);
    EXPECT_TRUE(step.redraw);
    EXPECT_TRUE(step.again);  // the next frame hears the result
    step = step_frame(d, {}, &io.services);
    EXPECT_EQ(d.draft.serial_path, "/dev/serial/by-id/usb-FTDI-if00-port0");
    EXPECT_FALSE(step.outcome.toast.has_value());  // a listing nobody asked for is not announced
    EXPECT_TRUE(step.redraw);
    EXPECT_FALSE(step.again);
    // The port went into the initial draft as well, or the click beside the window would find a
    // change and leave it open.
    EXPECT_FALSE(conn_window_stays_open(d, {.backdrop = true}));

    // A row picked; Rescan lists again and tells what it found.
    d.test = conn_test::Done{ConnTestResult{"Port opened", "", true, false}};
    // Rows count from 0, so 1 is the second port, /dev/ttyS0.
    step = step_frame(d, {.ports = {.row_clicked = 1}}, &io.services);
    EXPECT_EQ(d.draft.serial_path, "/dev/ttyS0");
    EXPECT_TRUE(std::holds_alternative<conn_test::None>(d.test));  // the shown result was of another port
    step_frame(d, {.ports = {.rescan = true}}, &io.services);
    EXPECT_EQ(io.listings, 2);
    step = step_frame(d, {}, &io.services);
    ASSERT_TRUE(step.outcome.toast.has_value());
    EXPECT_EQ(step.outcome.toast->title, "Serial ports rescanned");

    // Without services nothing is listed: the picker says why.
    ConnDialog bare = step_dialog();
    bare.section = ConnSection::Transport;
    // This frame finds that it can't list; the reason it leaves in the dialog is what the frame
    // built next shows.
    step_frame(bare, {});
    const ConnWindowFrame f = conn_window_frame(bare, ConnWindowFacts{Store{}, {}, false});
    ASSERT_TRUE(f.ports && f.ports->empty_text);
    EXPECT_EQ(*f.ports->empty_text, "Could not list serial ports: serial ports are not listed here");
}

TEST(ConnWindowStep, TheTestRunsOnceAskedAndAnEditOfItsEndpointInTheSameFrameDropsItsResult) {
    InstantServices io;
    ConnDialog d = valid_tcp_dialog();
    d.section = ConnSection::Transport;
    step_frame(d, {.test_clicked = true});  // without services nothing is tested
    EXPECT_EQ(io.tests, 0);
    EXPECT_TRUE(std::holds_alternative<conn_test::None>(d.test));

    // The test's body has run by the time this returns, but its report still waits in the channel:
    // Done comes with the next step.
    ConnWindowStep step = step_frame(d, {.test_clicked = true}, &io.services);
    EXPECT_EQ(io.tests, 1);
    EXPECT_TRUE(step.redraw);
    step = step_frame(d, {}, &io.services);  // the report comes
    ASSERT_TRUE(std::holds_alternative<conn_test::Done>(d.test));
    EXPECT_FALSE(step.again);

    // The name is not what the test opened; the host is. The text field changed the draft while drawing.
    ConnWindowFrame f = conn_window_frame(d, ConnWindowFacts{Store{}, {}, true});
    // step_frame would build the frame and step in one go. Here the draft has to change in
    // between, after the frame has kept the old one.
    d.draft.name = "Gateway 2";
    conn_window_step(d, f, {.edited = {ConnFormField::Name}}, ConnWindowPorts{&io.services, [] {}});
    EXPECT_TRUE(std::holds_alternative<conn_test::Done>(d.test));
    f = conn_window_frame(d, ConnWindowFacts{Store{}, {}, true});
    d.draft.host = "127.0.0.2";
    step = conn_window_step(d, f, {.edited = {ConnFormField::Host}}, ConnWindowPorts{&io.services, [] {}});
    EXPECT_TRUE(std::holds_alternative<conn_test::None>(d.test));
    EXPECT_TRUE(step.redraw);
}

TEST(ConnWindowStep, BrowseOpensOneKeyDialogWhoseAnswerComesInALaterFrame) {
    ConnDialog d = valid_tcp_dialog();
    d.section = ConnSection::SshTunnel;
    int opened = 0;
    // The third port opens the key file dialog. The handle it returns is ready at once, yet the
    // answer is taken in a later frame, so the step that opens the dialog and the one that reads
    // it stay apart.
    const ConnWindowPorts ports{nullptr, [] {}, [&] {
                                    ++opened;
                                    return DialogHandle::ready(DialogResult::chosen("/home/op/.ssh/id_ed25519"));
                                }};
    ConnWindowFrame f = conn_window_frame(d, ConnWindowFacts{Store{}, {}, false});
    EXPECT_TRUE(f.browse_enabled);
    ConnWindowStep step = conn_window_step(d, f, {.browse_clicked = true}, ports);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(step.redraw);  // Browse waits
    EXPECT_FALSE(conn_window_frame(d, ConnWindowFacts{Store{}, {}, false}).browse_enabled);
    // Added while the answer is still pending, to show that the chosen path clears the message of
    // its field.
    d.errors.push_back({ConnFormField::SshKeyPath, "Enter the path of the private key file."});
    f = conn_window_frame(d, ConnWindowFacts{Store{}, {}, false});
    step = conn_window_step(d, f, {}, ports);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(conn_window_frame(d, ConnWindowFacts{Store{}, {}, false}).browse_enabled);
    EXPECT_EQ(d.draft.ssh.key_path, "/home/op/.ssh/id_ed25519");
    EXPECT_FALSE(first_message(d.errors, ConnFormField::SshKeyPath).has_value());
    EXPECT_TRUE(step.redraw);
}

TEST(ConnWindowStep, AKeyChosenWithBrowseClearsTheTestAsTypingThePathDoes) {
    // A shown result, and a test that still runs when the file comes: both are about the key it had.
    for (const bool running : {false, true}) {
        ConnDialog d = valid_tcp_dialog();
        d.section = ConnSection::SshTunnel;
        d.draft.ssh.enabled = true;
        d.initial = d.draft;
        // Declared outside the branch so that the sending end outlives it: the test is then still
        // open when the key file comes.
        std::optional<ConnTestSender> sender;
        if (running) {
            auto [s, r] = make_conn_test_channel();
            sender.emplace(std::move(s));
            d.test = conn_test::Running{std::move(r), "Connecting through bastion…"};
        } else {
            d.test = conn_test::Done{ConnTestResult{"Connected", "through bastion · 40 ms", true, false}};
        }
        const ConnWindowPorts ports{nullptr, [] {}, [] {
                                        return DialogHandle::ready(DialogResult::chosen("/home/op/.ssh/id_rsa"));
                                    }};
        ConnWindowFrame f = conn_window_frame(d, ConnWindowFacts{Store{}, {}, false});
        conn_window_step(d, f, {.browse_clicked = true}, ports);
        f = conn_window_frame(d, ConnWindowFacts{Store{}, {}, false});
        conn_window_step(d, f, {}, ports);
        EXPECT_EQ(d.draft.ssh.key_path, "/home/op/.ssh/id_rsa") << running;
        EXPECT_TRUE(std::holds_alternative<conn_test::None>(d.test)) << running;
    }
    // Any chosen file clears it, the same one too.
    ConnDialog d = valid_tcp_dialog();
    d.test = conn_test::Done{ConnTestResult{"Connected", "", true, false}};
    // The answer repeats the path already in the draft, so a comparison of the old and the new
    // path would leave the test result standing.
    d.file_dialog = DialogHandle::ready(DialogResult::chosen(d.draft.ssh.key_path));
    EXPECT_FALSE(take_key_browse_answer(d).has_value());
    EXPECT_TRUE(std::holds_alternative<conn_test::None>(d.test));
}

TEST(ConnWindowStep, ACopiedCommandGoesToTheClipboardWithAToast) {
    ConnDialog d = step_dialog();
    const ConnWindowStep step = step_frame(d, {.copied = "sudo usermod -aG dialout $USER"});
    EXPECT_EQ(step.clipboard, "sudo usermod -aG dialout $USER");
    ASSERT_TRUE(step.outcome.toast.has_value());
    EXPECT_EQ(step.outcome.toast->title, "Copied");
    EXPECT_EQ(step.outcome.toast->body, "sudo usermod -aG dialout $USER");
    // The clipboard text lasts for one step: set again in later frames, it would overwrite what
    // was copied elsewhere in the meantime.
    EXPECT_FALSE(step_frame(d, {}).clipboard.has_value());
}

TEST(ConnWindowStep, SaveIsAskedForAndTheNavigationPicksTheSection) {
    ConnDialog d = valid_tcp_dialog();
    ConnWindowStep step = step_frame(d, {.section_picked = ConnSection::Safety});
    EXPECT_EQ(d.section, ConnSection::Safety);
    EXPECT_TRUE(step.redraw);
    EXPECT_FALSE(step_frame(d, {.section_picked = ConnSection::Safety}).redraw);
    // The click leaves a request in save_asked, where connect tells the two buttons apart. The
    // second click replaces the request of the first.
    step_frame(d, {.save_clicked = true});
    ASSERT_TRUE(d.save_asked.has_value());
    EXPECT_FALSE(d.save_asked->connect);
    step_frame(d, {.save_and_connect_clicked = true});
    EXPECT_TRUE(d.save_asked->connect);
    // The wish to focus the name stands until a frame reports name_focused, however many frames
    // pass before.
    EXPECT_TRUE(d.focus_name);
    step_frame(d, {.name_focused = true});
    EXPECT_FALSE(d.focus_name);
    EXPECT_FALSE(step_frame(d, {.cancel = true}).stays_open);
}

TEST(ConnWindowStep, AWindowWithChangesIsNotClosedWithoutAsking) {
    struct Case {
        const char* what;
        ConnWindowInput in;
        bool changed;
        bool stays_open;
        bool asks;
    };
    // A click beside a changed window is ignored without a question, while the close button,
    // Escape and Cancel raise it. An unchanged window closes by all four.
    const std::vector<Case> cases = {
        {"nothing", {}, true, true, false},
        {"backdrop, unchanged", {.backdrop = true}, false, false, false},
        {"backdrop, changed", {.backdrop = true}, true, true, false},
        {"close button, unchanged", {.close_button = true}, false, false, false},
        {"close button, changed", {.close_button = true}, true, true, true},
        {"Escape, unchanged", {.escape = true}, false, false, false},
        {"Escape, changed", {.escape = true}, true, true, true},
        {"Cancel, unchanged", {.cancel = true}, false, false, false},
        {"Cancel, changed", {.cancel = true}, true, true, true},
    };
    for (const Case& c : cases) {
        ConnDialog d = step_dialog();
        if (c.changed) d.draft.name = "Line B";
        const ConnWindowStep step = step_frame(d, c.in);
        EXPECT_EQ(step.stays_open, c.stays_open) << c.what;
        EXPECT_EQ(d.confirm_discard, c.asks) << c.what;
        EXPECT_EQ(step.redraw, c.asks) << c.what;  // the footer turns into the question
        EXPECT_EQ(d.draft.name, c.changed ? "Line B" : "") << c.what;
    }

    // Asked: "Keep editing" and Escape go back to the form with the draft; a click beside the window or
    // the close button change nothing; "Discard changes" closes.
    struct Answer {
        const char* what;
        ConnWindowInput in;
        bool stays_open;
        bool still_asks;
    };
    // Escape now answers the question instead of closing, so pressing it twice on a changed form
    // leads back to the form. Discard leaves confirm_discard set, which no longer matters as the
    // window closes.
    const std::vector<Answer> answers = {
        {"Keep editing", {.keep_editing = true}, true, false},
        {"Escape", {.escape = true}, true, false},
        {"backdrop", {.backdrop = true}, true, true},
        {"close button", {.close_button = true}, true, true},
        {"Discard changes", {.discard = true}, false, true},
    };
    for (const Answer& a : answers) {
        ConnDialog d = step_dialog();
        d.draft.name = "Line B";
        step_frame(d, {.cancel = true});
        ASSERT_TRUE(d.confirm_discard) << a.what;
        EXPECT_EQ(step_frame(d, a.in).stays_open, a.stays_open) << a.what;
        EXPECT_EQ(d.confirm_discard, a.still_asks) << a.what;
        EXPECT_EQ(d.draft.name, "Line B") << a.what;
    }

    // Changed back to what it opened with: nothing to lose.
    ConnDialog d = step_dialog();
    d.draft.name = "Line B";
    // Changes are found by comparing the draft with the initial one, not by remembering that
    // something was typed, so the emptied name counts as unchanged.
    d.draft.name.clear();
    EXPECT_FALSE(step_frame(d, {.escape = true}).stays_open);
}

TEST(ConnWindowStep, ATestWhoseEndpointChangesWhileItRunsNeverShowsItsResult) {
    // A TCP test runs on a new connection; the user picks Serial RTU before it answers. The report that
    // comes later is about the TCP endpoint: it is not shown and does not move the window to its serial
    // section.
    ConnDialog d = valid_tcp_dialog();
    // Away from the transport section, so that a failed report moving the window there would show.
    d.section = ConnSection::General;
    auto [sender, receiver] = make_conn_test_channel();
    d.test = conn_test::Running{std::move(receiver), "Connecting…"};
    ConnWindowStep step = step_frame(d, {.transport_picked = TransportKind::SerialRtu});
    EXPECT_TRUE(std::holds_alternative<conn_test::None>(d.test));
    EXPECT_TRUE(step.redraw);
    // send returns false because the receiver went away with the Running state, so a worker that
    // ends late has nowhere to put its report.
    EXPECT_FALSE(sender.send(ConnTestResult{"Could not connect to 127.0.0.1:502", "refused", false, false}));
    step_frame(d, {});
    EXPECT_TRUE(std::holds_alternative<conn_test::None>(d.test));
    EXPECT_EQ(d.section, ConnSection::General);

    // The report and the change in the same frame: the report is dropped too.
    ConnDialog same = valid_tcp_dialog();
    same.section = ConnSection::General;
    auto [sender2, receiver2] = make_conn_test_channel();
    same.test = conn_test::Running{std::move(receiver2), "Connecting…"};
    // This report is in the channel before the step runs, so send succeeds. The step then has both
    // the report and the pick, and the pick has to win.
    ASSERT_TRUE(sender2.send(ConnTestResult{"Could not connect to 127.0.0.1:502", "refused", false, false}));
    step_frame(same, {.transport_picked = TransportKind::SerialRtu});
    EXPECT_TRUE(std::holds_alternative<conn_test::None>(same.test));
    EXPECT_EQ(same.section, ConnSection::General);

    // Edits the test does not depend on leave it running.
    ConnDialog other = valid_tcp_dialog();
    auto [sender3, receiver3] = make_conn_test_channel();
    other.test = conn_test::Running{std::move(receiver3), "Connecting…"};
    step_frame(other, {.inter_frame_picked = std::optional<std::uint32_t>(10000)});
    step_frame(other, {.safety_flipped = SafetySwitch::ReadOnly});
    EXPECT_TRUE(std::holds_alternative<conn_test::Running>(other.test));
}

TEST(ConnWindowStep, PicksOfTheLineOrReplyTimeClearTheTestEvenWhenUnchanged) {
    struct Case {
        const char* what;
        ConnWindowInput in;
        bool cleared;
    };
    // Gives the values a new dialog starts with, so the first three cases pick what is already set
    // and leave the draft as it was.
    const ConnDraft fresh = step_dialog().draft;
    // For baud, framing and time-out the pick itself clears the result; comparing drafts would
    // keep it. The echo switch leaves the result standing even though it changes the draft.
    const std::vector<Case> cases = {
        {"the baud already set", {.baud_picked = fresh.baud}, true},
        {"the framing already set", {.framing_picked = fresh.framing}, true},
        {"the time-out already set", {.timeout_picked = fresh.timeout_ms}, true},
        {"an inter-frame delay", {.inter_frame_picked = std::optional<std::uint32_t>(5000)}, false},
        {"the echo switch", {.echo_flipped = true}, false},
    };
    for (const Case& c : cases) {
        ConnDialog d = step_dialog();
        d.test = conn_test::Done{ConnTestResult{"Port opened", "", true, false}};
        step_frame(d, c.in);
        EXPECT_EQ(std::holds_alternative<conn_test::None>(d.test), c.cleared) << c.what;
    }
}

TEST(ConnWindowStep, TheAutomaticMapPickIsNoChangeOfTheUsers) {
    MapFiles maps;
    maps["a.korvelmap.json"] = std::string("bad JSON");
    ConnDialog d = step_dialog();
    // Writes the pick into both the draft and the initial one, or the click beside the window
    // would find a change.
    choose_first_map(d, maps);
    EXPECT_EQ(d.draft.map_file, "a.korvelmap.json");
    EXPECT_FALSE(conn_window_stays_open(d, {.backdrop = true}));
    // A map the user picked stays a change.
    maps["b.korvelmap.json"] = std::string("bad JSON");
    d.draft.map_file = "b.korvelmap.json";
    // The draft already names a map from the list, so the call leaves it alone; b then differs
    // from the initial a and keeps the window open.
    choose_first_map(d, maps);
    EXPECT_TRUE(conn_window_stays_open(d, {.backdrop = true}));
}

}  // namespace
}  // namespace korvel::app
