// The connection window's model: its navigation, the transport change rules, the choices and texts of
// its sections, the key file dialog, the test and the access check.
#include "model/views/connection/connection_window.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/desktop/secrets.hpp"

namespace korvel::app {
namespace {

// The tests treat the connection window as plain data: open_conn_dialog builds a ConnDialog, and
// free functions read it or change it without anything being drawn. Most tests set draft fields
// directly and then compare what a function derives from them, so a result depends on the dialog's
// present state and not on how it came about. Background work is driven by hand through a spawn
// lambda for the file dialog, channels for test reports, and a start function that holds its
// bodies unrun. That makes the waiting states between start and answer visible to the checks.
engine::ConnectionProfile tcp_profile(std::string name, std::uint16_t port = 502) {
    engine::ConnectionProfile p;
    p.id = "plc";
    p.name = std::move(name);
    p.transport = engine::TcpTransport{"10.0.0.5", port, std::nullopt};
    return p;
}

// Opens the window with neither a profile nor a site, which gives a draft equal to a default
// ConnDraft. That draft is a serial one, and several tests below rely on this without setting the
// transport.
ConnDialog new_dialog() {
    return open_conn_dialog(modal::ConnectionWindow{});
}

TEST(ConnWindow, OpensANewDraftInItsSiteOrAnEditOfTheSavedProfile) {
    const ConnDialog fresh = new_dialog();
    EXPECT_EQ(fresh.draft, ConnDraft{});
    EXPECT_TRUE(fresh.focus_name);
    EXPECT_EQ(conn_window_title(fresh), "New connection");

    // The first member is the profile to edit and the second the site for a new one. The site is
    // written into the initial copy as well as the draft, so the two are equal on opening and a
    // given site does not look like an edit.
    const ConnDialog in_site = open_conn_dialog(modal::ConnectionWindow{std::nullopt, "North yard"});
    EXPECT_EQ(in_site.draft.site, "North yard");
    EXPECT_EQ(in_site.initial, in_site.draft);

    ConnDialog edit = open_conn_dialog(modal::ConnectionWindow{tcp_profile("Press 4")});
    EXPECT_FALSE(edit.focus_name);
    EXPECT_EQ(edit.draft.transport, TransportKind::ModbusTcp);
    edit.draft.name = "Press 5";  // the title keeps the saved name while the field changes
    EXPECT_EQ(conn_window_title(edit), "Edit Press 4");
}

TEST(ConnWindow, NavigationEntriesFollowTheDraft) {
    // The entries are built from the draft on every call, so the test changes fields and asks
    // again. An entry holds its section, its label, an optional detail and a flag for messages in
    // that section.
    ConnDialog d = new_dialog();
    d.draft.baud = 9600;
    d.draft.framing = "8N1";
    std::vector<ConnNavEntry> e = conn_nav_entries(d);
    ASSERT_EQ(e.size(), 4u);  // no SSH tunnel for a serial line
    EXPECT_EQ(e[0], (ConnNavEntry{ConnSection::General, "General", std::nullopt, false}));
    EXPECT_EQ(e[1], (ConnNavEntry{ConnSection::Transport, "Serial port", "9600 8N1", false}));
    EXPECT_EQ(e[2], (ConnNavEntry{ConnSection::Safety, "Safety", "standard", false}));
    EXPECT_EQ(e[3], (ConnNavEntry{ConnSection::Advanced, "Advanced", std::nullopt, false}));

    change_transport(d, TransportKind::ModbusTcp);
    // The detail shows the port without its surrounding blanks, so " 1502 " becomes "1502", while
    // the draft keeps the text as typed.
    d.draft.port = " 1502 ";
    d.draft.ssh.enabled = true;
    d.draft.live_plant = true;
    // One message on a tunnel field must flag the SSH tunnel entry and leave the Network entry
    // unflagged, which shows that messages are sorted to sections by their field.
    d.errors.push_back({ConnFormField::SshUser, "Enter the SSH user name."});
    e = conn_nav_entries(d);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[1], (ConnNavEntry{ConnSection::Transport, "Network", "1502", false}));
    EXPECT_EQ(e[2], (ConnNavEntry{ConnSection::SshTunnel, "SSH tunnel", "on", true}));
    EXPECT_EQ(e[3].detail, "live plant");
    d.draft.read_only = true;  // read-only wins over live plant
    EXPECT_EQ(conn_nav_entries(d)[3].detail, "read-only");

    // Written straight to the draft, so none of the rules of change_transport run. The label
    // follows the transport alone, and the port and tunnel values left over from before give the
    // Endpoints entry no detail.
    d.draft.transport = TransportKind::Simulator;
    e = conn_nav_entries(d);
    EXPECT_EQ(e[1], (ConnNavEntry{ConnSection::Transport, "Endpoints", std::nullopt, false}));
}

TEST(ConnWindow, NavigationKeysWrapAndJump) {
    // With five rows, Down from row 4 wraps to 0 and Up from row 0 wraps to 4. Home and End go to
    // rows 0 and 4 from wherever the selection is. A plain subtraction on the unsigned row would
    // underflow at 0, which is the case the third entry covers.
    const struct {
        std::size_t row;
        NavKey key;
        std::size_t want;
    } cases[] = {{0, NavKey::Down, 1}, {4, NavKey::Down, 0}, {0, NavKey::Up, 4},
                 {3, NavKey::Up, 2},   {3, NavKey::Home, 0}, {1, NavKey::End, 4}};
    for (const auto& c : cases) EXPECT_EQ(conn_nav_move(c.row, 5, c.key), c.want) << c.row;
}

TEST(ConnWindow, TheSshSectionOfASerialLineShowsTheTransport) {
    ConnDialog d = new_dialog();
    // A serial line has no tunnel entry, so the body falls back to the transport section. After
    // the change to a network transport the tunnel shows again although the test does not set the
    // section a second time: the fallback is worked out when asked for and does not overwrite the
    // choice.
    d.section = ConnSection::SshTunnel;
    EXPECT_EQ(conn_body_section(d), ConnSection::Transport);
    change_transport(d, TransportKind::RtuOverTcp);
    EXPECT_EQ(conn_body_section(d), ConnSection::SshTunnel);
}

TEST(ConnWindow, TransportChangeRulesMoveOnlyDefaults) {
    ConnDialog d = new_dialog();
    // A message left from an earlier check is planted here, because a change of transport must
    // also clear the message list.
    d.errors.push_back({ConnFormField::Name, "Give the connection a name."});
    change_transport(d, TransportKind::ModbusTcp);
    EXPECT_EQ(d.draft.timeout_ms, 1000u);
    EXPECT_EQ(d.draft.unit, "1");
    EXPECT_EQ(d.draft.port, "502");
    EXPECT_TRUE(d.errors.empty());
    // Each transport brings its own defaults: 1000 ms and port 502 for Modbus TCP, 500 ms and port
    // 4001 for RTU over TCP, 300 ms and no port for serial. A field moves on here because it still
    // holds the default of the transport being left.
    change_transport(d, TransportKind::RtuOverTcp);
    EXPECT_EQ(d.draft.timeout_ms, 500u);
    EXPECT_EQ(d.draft.port, "4001");
    change_transport(d, TransportKind::SerialRtu);
    EXPECT_EQ(d.draft.timeout_ms, 300u);
    EXPECT_EQ(d.draft.unit, "10");
    EXPECT_EQ(d.draft.port, "");

    // Typed values survive every change; " 502 " counts as the default.
    d.draft.timeout_ms = 750;
    // The blanks are part of the check: a typed unit comes through all three changes exactly as
    // entered, not trimmed.
    d.draft.unit = " 5 ";
    d.draft.port = "1502";
    for (TransportKind k : {TransportKind::ModbusTcp, TransportKind::RtuOverTcp, TransportKind::SerialRtu})
        change_transport(d, k);
    EXPECT_EQ(d.draft.timeout_ms, 750u);
    EXPECT_EQ(d.draft.unit, " 5 ");
    EXPECT_EQ(d.draft.port, "1502");
    // The loop above ended on the serial transport, whose own default port is empty. That " 502 "
    // is still replaced by 4001 shows that a port is recognised as a default after trimming, even
    // when it is not the default of the transport being left.
    d.draft.port = " 502 ";
    change_transport(d, TransportKind::RtuOverTcp);
    EXPECT_EQ(d.draft.port, "4001");

    // An edited connection keeps its unit text.
    ConnDialog edit = open_conn_dialog(modal::ConnectionWindow{tcp_profile("Press 4")});
    change_transport(edit, TransportKind::SerialRtu);
    EXPECT_EQ(edit.draft.unit, "10");
    // In the new draft above, a change to Modbus TCP gave unit "1". Here "10" stays, so the unit
    // rule applies to new connections and not to an edit.
    change_transport(edit, TransportKind::ModbusTcp);
    EXPECT_EQ(edit.draft.unit, "10");
}

TEST(ConnWindow, SitesAreNamedOnceInByteOrder) {
    // "North" is both saved and running but must appear once, "Annex" comes from a running
    // connection alone, and the empty site is left out. The result is sorted whatever the order of
    // the input.
    std::vector<engine::ConnectionProfile> saved(3);
    saved[0].site = "North";
    saved[1].site = "";
    saved[2].site = "Bench";
    std::vector<engine::ConnStatus> running(2);
    running[0].profile.site = "North";
    running[1].profile.site = "Annex";
    EXPECT_EQ(site_choices(saved, running), (std::vector<std::string>{"Annex", "Bench", "North"}));
    EXPECT_TRUE(site_choices({}, {}).empty());
}

TEST(ConnWindow, ChoiceFieldsShowTheDraftsValueAndOfferTheTable) {
    EXPECT_EQ(interval_choices(1000).shown, "1 s");
    EXPECT_EQ(interval_choices(1000).current, 1u);
    // 750 ms is not among the five fixed intervals, so it is added as a sixth row at the end.
    // Without that row the list could not offer the draft's own value.
    const Choices<std::uint32_t> odd = interval_choices(750);
    EXPECT_EQ(odd.texts.size(), 6u);
    EXPECT_EQ(odd.shown, "750 ms");
    EXPECT_EQ(odd.values.back(), 750u);

    EXPECT_EQ(retries_choices(0).shown, "None");
    // Retries follow another rule than the intervals: an unlisted 7 is shown on the closed field
    // but gets no row, and current stays empty because no row matches.
    const Choices<std::uint8_t> seven = retries_choices(7);
    EXPECT_EQ(seven.shown, "7");
    EXPECT_EQ(seven.current, std::nullopt);
    EXPECT_EQ(seven.texts, (std::vector<std::string>{"None", "1", "2", "3"}));

    EXPECT_EQ(notation_choices(core::AddressNotation::Modicon).shown, "4xxxx");

    // Timeouts sort an unlisted value into place: 750 goes between 500 and 1000 and so has index
    // 4. The second argument picks the list, false for one from 100 to 2000 ms and true for one
    // from 200 to 5000 ms.
    const Choices<std::uint32_t> serial = response_timeout_choices(750, false);
    EXPECT_EQ(serial.values, (std::vector<std::uint32_t>{100, 200, 300, 500, 750, 1000, 2000}));
    EXPECT_EQ(serial.shown, "750 ms");
    EXPECT_EQ(serial.current, 4u);
    EXPECT_EQ(response_timeout_choices(750, true).values,
              (std::vector<std::uint32_t>{200, 300, 500, 750, 1000, 2000, 5000}));
    // A value that is already in the list adds nothing, so the list keeps its six rows and has no
    // duplicate.
    EXPECT_EQ(response_timeout_choices(300, false).texts.size(), 6u);
}

TEST(ConnWindow, DevicesOfAnEditedConnectionAreSummed) {
    // The transport decides which tab the sentence names, Bus for a serial line and Devices for
    // TCP. The word "unit" is singular for exactly one device, so an empty list reads "0 units"
    // with "none" in place of the numbers.
    engine::ConnectionProfile serial;
    serial.transport = engine::RtuTransport{};
    serial.devices = {engine::DeviceProfile{10}, engine::DeviceProfile{11}};
    EXPECT_EQ(devices_summary(serial),
              "2 units on this connection: `10, 11`. Add or remove them in the Bus tab.");
    engine::ConnectionProfile tcp = tcp_profile("Press");
    tcp.devices = {engine::DeviceProfile{1}};
    EXPECT_EQ(devices_summary(tcp), "1 unit on this connection: `1`. Add or remove them in the Devices tab.");
    serial.devices.clear();
    EXPECT_EQ(devices_summary(serial),
              "0 units on this connection: `none`. Add or remove them in the Bus tab.");
}

TEST(ConnWindow, TheFirstMapIsChosenOnceAndNamesTheDevicePlaceholder) {
    MapFiles maps;
    auto map = std::make_shared<core::Map>();
    map->title = "Cold room controller";
    // The file that sorts second is inserted first, so picking "a.korvelmap.json" shows that the
    // choice goes by name and not by insertion. The string value stands for a map that failed to
    // load: it still appears among the choices, but has no title to use as the placeholder.
    maps["b.korvelmap.json"] = std::string("bad JSON");
    maps["a.korvelmap.json"] = std::shared_ptr<const core::Map>(map);
    ConnDraft d;
    choose_first_map(d, maps);
    EXPECT_EQ(d.map_file, "a.korvelmap.json");
    EXPECT_EQ(map_choices(maps), (std::vector<std::string>{"a.korvelmap.json", "b.korvelmap.json"}));
    EXPECT_EQ(device_name_placeholder(maps, "a.korvelmap.json"), "Cold room controller");
    EXPECT_EQ(device_name_placeholder(maps, "b.korvelmap.json"), "Cold room 1 controller");
    d.map_file = "b.korvelmap.json";  // a picked map is never replaced
    choose_first_map(d, maps);
    EXPECT_EQ(d.map_file, "b.korvelmap.json");
    // With no maps to choose from, the draft's map file stays empty.
    ConnDraft none;
    choose_first_map(none, {});
    EXPECT_EQ(none.map_file, "");
}

TEST(ConnWindow, SimulatorEndpointsComeFromItsServingStatus) {
    const std::string idle =
        "RTU on `a virtual serial pair` and TCP on `localhost`. Change them in the Simulator tab.";
    // With no profile there is nothing to look up, so the general wording is used. The same text
    // must come back below when the connection is known but not serving.
    EXPECT_EQ(simulator_endpoints_text({}, std::nullopt), idle);
    std::vector<engine::ConnStatus> running(1);
    running[0].profile.id = "sim";
    // The endpoints are taken from the running status whose profile id equals that of the given
    // profile, and only its Serving state carries them. Once the link is Disconnected, the last
    // endpoints must not linger in the text.
    running[0].link = engine::link_state::Serving{"/dev/pts/7", "127.0.0.1:5020"};
    engine::ConnectionProfile sim;
    sim.id = "sim";
    EXPECT_EQ(simulator_endpoints_text(running, sim),
              "RTU on `/dev/pts/7` and TCP on `127.0.0.1:5020`. Change them in the Simulator tab.");
    running[0].link = engine::link_state::Disconnected{};
    EXPECT_EQ(simulator_endpoints_text(running, sim), idle);
}

TEST(ConnWindow, SecretNotesSayWhereSecretsGo) {
    Store memory;  // no secret store: memory
    EXPECT_EQ(secret_storage(memory), SecretStorage::Memory);
    // A newly made cell gives the same answer as no cell at all, so having the cell alone is not
    // enough to promise that a secret is stored.
    memory.secret_cell = std::make_shared<SecretStoreCell>();
    EXPECT_EQ(secret_storage(memory), SecretStorage::Memory);
    EXPECT_EQ(password_storage_note(SecretStorage::Memory), "Kept in memory for this session only");
    EXPECT_EQ(passphrase_storage_note(SecretStorage::Memory), "Kept in memory for this session only");
    EXPECT_EQ(password_storage_note(SecretStorage::Keychain),
              "Saved in the system keychain, never in the connection file");
    EXPECT_EQ(password_storage_note(SecretStorage::EncryptedFile),
              "Saved encrypted, never in the connection file");
    EXPECT_EQ(passphrase_storage_note(SecretStorage::Keychain), "Passphrases go to the system keychain.");
    EXPECT_EQ(passphrase_storage_note(SecretStorage::EncryptedFile), "Passphrases are saved encrypted.");
}

TEST(ConnWindow, BrowseForTheKeyTakesTheDialogsOneAnswer) {
    // One case for each way the dialog can end. A chosen file replaces the path and removes the
    // field's message. Cancelling changes nothing and is silent. A failure also leaves the path
    // and the message, and its reason becomes the body of a toast.
    struct Case {
        DialogResult answer;
        std::string key_path;
        std::optional<std::string> toast_body;
        bool message_kept;
    };
    const Case cases[] = {
        {DialogResult::chosen("/home/op/.ssh/id_ed25519"), "/home/op/.ssh/id_ed25519", std::nullopt, false},
        {DialogResult::cancelled(), "~/.ssh/old", std::nullopt, true},
        {DialogResult::failed("No desktop portal (no D-Bus session bus)"), "~/.ssh/old",
         "No desktop portal (no D-Bus session bus)", true},
    };
    for (const Case& c : cases) {
        ConnDialog d = new_dialog();
        d.draft.ssh.key_path = "~/.ssh/old";
        d.errors.push_back({ConnFormField::SshKeyPath, "Choose a private key file."});
        std::optional<DialogSender> sender;
        int spawned = 0;
        // Stands in for opening the real dialog: it hands the handle to the window's model and
        // keeps the sender outside, so the test decides when the answer arrives. The counter shows
        // whether a second start reached this point.
        const auto spawn = [&] {
            ++spawned;
            auto [handle, s] = make_dialog_channel();
            sender.emplace(std::move(s));
            // The move is written out because a structured binding is not moved implicitly on
            // return.
            return std::move(handle);
        };
        EXPECT_TRUE(key_browse_enabled(d));
        start_key_browse(d, spawn);
        start_key_browse(d, spawn);  // one dialog at a time
        EXPECT_EQ(spawned, 1);
        EXPECT_FALSE(key_browse_enabled(d));
        // An empty result has two meanings: no answer yet, as here, or an answer that needs no
        // toast, as after a chosen file or a cancel. key_browse_enabled tells them apart, since it
        // turns true again once the answer is taken.
        EXPECT_FALSE(take_key_browse_answer(d).has_value());  // no answer yet
        sender->send(c.answer);
        const std::optional<PendingToast> toast = take_key_browse_answer(d);
        EXPECT_TRUE(key_browse_enabled(d));
        EXPECT_EQ(d.draft.ssh.key_path, c.key_path);
        EXPECT_EQ(first_message(d.errors, ConnFormField::SshKeyPath).has_value(), c.message_kept);
        ASSERT_EQ(toast.has_value(), c.toast_body.has_value());
        if (toast) {
            EXPECT_EQ(toast->title, "Could not open a file dialog");
            EXPECT_EQ(toast->body, *c.toast_body);
            EXPECT_EQ(toast->icon, ui::Glyph::CircleX);
            EXPECT_EQ(toast->kind, ToastKind::Failed);
        }
    }
}

}  // namespace
}  // namespace korvel::app

namespace korvel::app {
namespace {

// The path is the name the port is listed under and may be a by-id link, while the device is its
// kernel name. Tests give the two different values to see which one a text uses.
SerialPortEntry window_test_port(std::string path, std::string device, bool no_access = false,
                                 std::optional<std::uint32_t> latency = std::nullopt) {
    SerialPortEntry p;
    p.path = std::move(path);
    p.device = std::move(device);
    p.description = "FT232R USB UART";
    p.latency_ms = latency;
    p.no_access = no_access;
    return p;
}

// Builds a finished test in which success and the permission hint are opposites, so passing true
// gives a failed test that was refused access.
ConnTestState window_test_done(bool permission_hint = false) {
    return conn_test::Done{ConnTestResult{"Port opened", "", !permission_hint, permission_hint}};
}

TEST(ConnWindow, AnEditOfWhatTheTestOpenedDropsItsShownResult) {
    struct Case {
        const char* edit;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*apply)(ConnDraft&);
        bool dropped;
    };
    // The result is dropped when a value changes that the test used to reach the device. Name,
    // inter-frame delay, echo and read-only do not count. Host, port and tunnel user drop it even
    // though the draft is a serial one, so the comparison does not ask which transport is in use.
    const Case cases[] = {
        {"name", [](ConnDraft& d) { d.name = "Line B"; }, false},
        {"unit", [](ConnDraft& d) { d.unit = "7"; }, true},
        {"inter-frame delay", [](ConnDraft& d) { d.inter_frame_us = 10000; }, false},
        {"echo", [](ConnDraft& d) { d.echo = true; }, false},
        {"read-only", [](ConnDraft& d) { d.read_only = true; }, false},
        {"serial path", [](ConnDraft& d) { d.serial_path = "/dev/ttyUSB1"; }, true},
        {"host", [](ConnDraft& d) { d.host = "10.0.0.6"; }, true},
        {"port", [](ConnDraft& d) { d.port = "503"; }, true},
        {"baud", [](ConnDraft& d) { d.baud = 9600; }, true},
        {"framing", [](ConnDraft& d) { d.framing = "8N2"; }, true},
        {"timeout", [](ConnDraft& d) { d.timeout_ms = 500; }, true},
        {"transport", [](ConnDraft& d) { d.transport = TransportKind::ModbusTcp; }, true},
        {"tunnel user", [](ConnDraft& d) { d.ssh.user = "ops"; }, true},
    };
    for (const Case& c : cases) {
        ConnDialog d = new_dialog();
        d.test = window_test_done();
        const ConnDraft before = d.draft;
        c.apply(d.draft);
        drop_stale_test(d, before);
        EXPECT_EQ(std::holds_alternative<conn_test::None>(d.test), c.dropped) << c.edit;
    }
    // A running test goes as well: its report would be about an endpoint the form no longer holds.
    ConnDialog d = new_dialog();
    // The receiver moves into the dialog's state and the sender stays here, so the last check can
    // find out whether the receiver is still alive.
    auto [sender, receiver] = make_conn_test_channel();
    d.test = conn_test::Running{std::move(receiver), "Connecting…"};
    ConnDraft before = d.draft;
    d.draft.name = "Line B";
    drop_stale_test(d, before);
    EXPECT_TRUE(std::holds_alternative<conn_test::Running>(d.test));
    before = d.draft;
    // Picks whichever transport the draft does not have, so the edit is a real change whatever the
    // default is.
    d.draft.transport = TransportKind::SerialRtu == d.draft.transport ? TransportKind::ModbusTcp
                                                                       : TransportKind::SerialRtu;
    drop_stale_test(d, before);
    EXPECT_TRUE(std::holds_alternative<conn_test::None>(d.test));
    // Replacing the Running state destroyed the receiver it owned, and send reports this by
    // returning false. A late report therefore cannot reach the form.
    EXPECT_FALSE(sender.send(ConnTestResult{"Connected", "", true, false}));  // nobody hears it
}

TEST(ConnWindow, TheAccessCheckNamesTheListedDeviceOrTheTypedPath) {
    const std::string by_id = "/dev/serial/by-id/usb-FTDI-if00-port0";
    struct Case {
        const char* what;
        std::string typed;
        bool no_access;
        bool hinted;
        TransportKind transport;
        std::optional<std::string> denied;
    };
    // The typed text is compared with both the path and the device of a listed port. Access is
    // denied if that port is marked so or the last test left a permission hint. The answer is the
    // device of the matched port, or the typed text when none matches. A trailing blank is enough
    // to miss the match, and a network transport gives no answer even with both signs present.
    const Case cases[] = {
        {"listed by path, no access", by_id, true, false, TransportKind::SerialRtu, "/dev/ttyUSB0"},
        {"listed by device, no access", "/dev/ttyUSB0", true, false, TransportKind::SerialRtu, "/dev/ttyUSB0"},
        {"listed, access", by_id, false, false, TransportKind::SerialRtu, std::nullopt},
        {"hinted, listed", by_id, false, true, TransportKind::SerialRtu, "/dev/ttyUSB0"},
        {"hinted, not listed", "/dev/ttyACM3", false, true, TransportKind::SerialRtu, "/dev/ttyACM3"},
        {"byte for byte", by_id + " ", true, false, TransportKind::SerialRtu, std::nullopt},
        {"network transport", by_id, true, true, TransportKind::ModbusTcp, std::nullopt},
    };
    for (const Case& c : cases) {
        ConnDialog d = new_dialog();
        d.draft.transport = c.transport;
        d.draft.serial_path = c.typed;
        d.ports.ports = {window_test_port(by_id, "/dev/ttyUSB0", c.no_access)};
        if (c.hinted) d.test = window_test_done(true);
        EXPECT_EQ(denied_port(d), c.denied) << c.what;
        // The save request records the outcome of the same check along with the wish to connect,
        // so both must agree in every case.
        ask_conn_save(d, true);
        ASSERT_TRUE(d.save_asked.has_value());
        EXPECT_TRUE(d.save_asked->connect);
        EXPECT_EQ(d.save_asked->denied_port, c.denied) << c.what;
    }
}

TEST(ConnWindow, PortCalloutsFollowTheMatchedPortAndTheTest) {
    ConnDialog d = new_dialog();
    d.draft.serial_path = "/dev/ttyACM3";
    EXPECT_FALSE(port_permission_callout(d, std::nullopt).has_value());
    // With no matched port, a permission hint from the test is enough for the callout, and the
    // title uses the path from the draft.
    d.test = window_test_done(true);
    const std::optional<PortCallout> hinted = port_permission_callout(d, std::nullopt);
    ASSERT_TRUE(hinted.has_value());
    EXPECT_EQ(hinted->title, "Permission denied opening /dev/ttyACM3");
    EXPECT_EQ(hinted->command, "sudo usermod -aG dialout $USER");
    // The hint is cleared first, so that the next callout can come only from the port's own
    // no-access mark.
    d.test = conn_test::None{};
    const std::optional<PortCallout> listed =
        port_permission_callout(d, window_test_port("/dev/serial/by-id/x", "/dev/ttyUSB0", true));
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->title, "Permission denied opening /dev/ttyUSB0");

    EXPECT_FALSE(port_latency_callout(std::nullopt).has_value());
    // A timer of 1 ms is already at the advised value and an unknown one gives no ground for
    // advice, so neither produces a callout.
    EXPECT_FALSE(port_latency_callout(window_test_port("/dev/ttyUSB0", "/dev/ttyUSB0", false, 1u)).has_value());
    EXPECT_FALSE(port_latency_callout(window_test_port("/dev/ttyUSB0", "/dev/ttyUSB0")).has_value());
    // The added delay is the timer less the 1 ms that would remain: 16 gives "~15 ms". The title
    // and the command use the device name without "/dev/", and not the by-id path, because the
    // sysfs directory goes by the kernel name.
    const std::optional<PortCallout> slow =
        port_latency_callout(window_test_port("/dev/serial/by-id/x", "/dev/ttyUSB0", false, 16u));
    ASSERT_TRUE(slow.has_value());
    EXPECT_EQ(slow->title, "FTDI latency timer is 16 ms on ttyUSB0");
    EXPECT_EQ(slow->body,
              "The adapter holds each reply up to 16 ms before passing it on, adding ~15 ms to every "
              "transaction. 1 ms is safe on FTDI:");
    EXPECT_EQ(slow->command, "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer");
    EXPECT_EQ(slow->note, "Resets on replug; a udev rule keeps it.");
    // A device name that is no plain kernel name is never put into a command to copy.
    const std::optional<PortCallout> odd =
        port_latency_callout(window_test_port("/dev/x", "/dev/tty USB0;rm", false, 16u));
    // The callout itself still appears, so the user learns of the delay even when there is no
    // command to offer.
    ASSERT_TRUE(odd.has_value());
    EXPECT_FALSE(odd->command.has_value());
}

TEST(ConnWindow, TheTestButtonValidatesFirstAndAReportMovesAFailedSerialTestToItsPort) {
    ConnTestContext context;
    int started = 0;
    std::vector<std::function<void()>> held;  // started, not run yet: their channels stay open
    // Counts the starts and stores the body without running it. The empty return lets
    // press_conn_test go on to the Running state.
    context.start = [&](const char*, std::function<void()> body) -> std::optional<std::string> {
        ++started;
        held.push_back(std::move(body));
        return std::nullopt;
    };
    ConnDialog d = new_dialog();
    d.section = ConnSection::Advanced;
    // An old result is in place before the press, because a press that fails validation must still
    // clear it. The window also leaves Advanced for the section of the first message, here General
    // for the missing name.
    d.test = window_test_done();
    press_conn_test(d, context);
    EXPECT_EQ(started, 0);
    ASSERT_FALSE(d.errors.empty());
    EXPECT_EQ(d.errors.front().field, ConnFormField::Name);
    EXPECT_EQ(d.section, ConnSection::General);
    EXPECT_TRUE(std::holds_alternative<conn_test::None>(d.test));

    // A serial port chosen by its by-id path is named by its device while the test runs.
    d.draft.name = "Dryer";
    d.draft.serial_path = "/dev/serial/by-id/usb-FTDI-if00-port0";
    // The listed port links the by-id path to its device. Without this entry there would be
    // nothing to turn the path into "/dev/ttyUSB0" for the status text.
    d.ports.ports = {window_test_port(d.draft.serial_path, "/dev/ttyUSB0")};
    press_conn_test(d, context);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(d.errors.empty());
    const auto* running = std::get_if<conn_test::Running>(&d.test);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->status, "Opening /dev/ttyUSB0…");
    EXPECT_TRUE(poll_conn_dialog_test(d));  // nothing came yet: draw again

    // A failed report shows the port list.
    auto [sender, receiver] = make_conn_test_channel();
    // The running test is replaced by one whose sender the test holds, since the stored body is
    // not run and would send no report.
    d.test = conn_test::Running{std::move(receiver), "Opening /dev/ttyUSB0…"};
    sender.send(ConnTestResult{"Permission denied opening /dev/ttyUSB0", "", false, true});
    // False means that polling is over: the report was taken and the state is now Done. The
    // section moves from General to Transport, where the port can be changed.
    EXPECT_FALSE(poll_conn_dialog_test(d));
    EXPECT_EQ(d.section, ConnSection::Transport);
    ASSERT_TRUE(std::holds_alternative<conn_test::Done>(d.test));
    EXPECT_TRUE(std::get<conn_test::Done>(d.test).result.permission_hint);
}

}  // namespace
}  // namespace korvel::app
