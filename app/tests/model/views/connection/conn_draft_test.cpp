// The connection window's draft: filled from a saved profile, and the profile a save makes of it.
#include "model/views/connection/conn_draft.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::app {
namespace {

using core::LineSettings;
using core::Parity;

// Builds a profile whose values differ from those of a new ConnDraft in nearly every shared field:
// 750 against 300 ms, 100 against 64 per read, readback off against on. A field that a conversion
// drops then shows up as a difference instead of matching by luck. Only read_only has the same
// value as in a new draft.
engine::ConnectionProfile draft_test_profile(std::string id, engine::TransportProfile transport) {
    engine::ConnectionProfile p;
    p.id = std::move(id);
    p.name = "Cold rooms, line B";
    p.site = "Plant 2";
    p.color = "#C9912C";
    p.transport = std::move(transport);
    p.timeout_ms = 750;
    p.interval_ms = 2000;
    p.inter_frame_us = 3000;
    p.live_plant = true;
    p.read_only = false;
    p.readback = false;
    p.allow_broadcast = true;
    p.notation = core::AddressNotation::Modicon;
    p.max_per_read = 100;
    p.retries = 3;
    // One device has a map and a value in its optional field, the other has neither, and their
    // last flags differ. The form has fields for a first device only, so both come back from a
    // round trip through the profile kept in `editing`.
    p.devices = {engine::DeviceProfile{10, "Room 1", "coldroom.korvelmap.json", 500, true},
                 engine::DeviceProfile{11, "Room 2", "", std::nullopt, false}};
    return p;
}

// Port 2222 is not the 22 a new draft holds, so a tunnel port that is lost on the way shows up in
// the comparison.
engine::SshProfile draft_test_tunnel(engine::SshAuth auth) {
    return engine::SshProfile{"bastion.example.net", 2222, "ops", std::move(auth)};
}

// A Modbus TCP connection never keeps an inter-frame gap, so its saved form has none.
engine::ConnectionProfile tcp_saved_form(engine::ConnectionProfile p) {
    // draft_test_profile sets 3000 here. Left in, the round trip would fail, because
    // profile_from_draft drops the gap for this transport.
    p.inter_frame_us.reset();
    return p;
}

// `what` is streamed into the expectations, which do not stop the loop, so one run can report
// several failing cases by name.
struct DraftRoundTripCase {
    const char* what;
    engine::ConnectionProfile profile;
};

// Covers the four transports, the network ones with and without a tunnel, and the tunnel with both
// login methods. The framings marked as no form choice are there because a saved line must survive
// an edit even when the form could not have produced it.
std::vector<DraftRoundTripCase> draft_round_trips() {
    // The two simulators differ in the optional line. The one without a line must come back
    // without it, not with the 19200 8E1 that the draft's own serial fields hold in that case.
    engine::SimulatorTransport sim_with_line{"coldroom.korvelmap.json", 10, "127.0.0.1:5020", true,
                                             LineSettings{57600, 8, Parity::None, 1}};
    engine::SimulatorTransport sim_without_line{"pump.korvelmap.json", 3, "", false, std::nullopt};
    return {
        {"serial 8E1",
         draft_test_profile("rtu", engine::RtuTransport{"/dev/ttyUSB0", {19200, 8, Parity::Even, 1}, true})},
        {"serial 8N2 at 9600",
         draft_test_profile("rtu-8n2", engine::RtuTransport{"/dev/ttyS0", {9600, 8, Parity::None, 2}})},
        {"serial 7E1 (no form choice)",
         draft_test_profile(
             "rtu-7e1", engine::RtuTransport{"/dev/serial/by-id/usb-FTDI-if00", {4800, 7, Parity::Even, 1}})},
        {"serial 8E2 (no form choice)",
         draft_test_profile("rtu-8e2", engine::RtuTransport{"/dev/ttyUSB1", {115200, 8, Parity::Even, 2}})},
        {"serial 8O2 (no form choice)",
         draft_test_profile("rtu-8o2", engine::RtuTransport{"/dev/ttyUSB2", {38400, 8, Parity::Odd, 2}})},
        {"Modbus TCP",
         tcp_saved_form(draft_test_profile("tcp", engine::TcpTransport{"192.168.50.10", 502, std::nullopt}))},
        {"Modbus TCP, tunnel with password",
         tcp_saved_form(draft_test_profile(
             "tcp-ssh",
             engine::TcpTransport{"10.0.0.7", 1502, draft_test_tunnel(engine::SshAuthPassword{})}))},
        {"Modbus TCP, tunnel with key",
         tcp_saved_form(draft_test_profile(
             "tcp-key", engine::TcpTransport{"plc.local", 502,
                                             draft_test_tunnel(engine::SshAuthKey{"~/.ssh/id_ed25519"})}))},
        {"RTU over TCP",
         draft_test_profile(
             "rot",
             engine::RtuOverTcpTransport{"10.20.4.15", 4001, {19200, 8, Parity::Odd, 1}, std::nullopt})},
        {"RTU over TCP 7O2 through a tunnel",
         draft_test_profile(
             "rot-ssh", engine::RtuOverTcpTransport{"10.20.4.15",
                                                    4001,
                                                    {1200, 7, Parity::Odd, 2},
                                                    draft_test_tunnel(engine::SshAuthKey{"/keys/site"})})},
        {"simulator with a line", draft_test_profile("sim", sim_with_line)},
        {"simulator without a line", draft_test_profile("sim-bare", sim_without_line)},
    };
}

// Checks both directions at once: the draft must carry an exact copy of the profile in `editing`,
// and turning the untouched draft back must give the same profile again.
TEST(ConnDraftRoundTrip, ASavedProfileTurnedIntoADraftAndBackIsEqual) {
    for (const DraftRoundTripCase& c : draft_round_trips()) {
        const ConnDraft draft = conn_draft_from_profile(c.profile);
        EXPECT_EQ(draft.editing, c.profile) << c.what;
        // The id and the title are given values that no profile here contains. An edit keeps its
        // own id and its own device names, so either argument leaking into the result breaks the
        // equality.
        EXPECT_EQ(profile_from_draft(draft, "ignored-for-an-edit", "Ignored title"), c.profile) << c.what;
    }
}

// The draft holds the framing as a text code, not as an index into the form's choices. That is why
// 7E1 can pass through a rename unchanged although the form does not offer it.
TEST(ConnDraftRoundTrip, ARenameKeepsEverythingElseAndASavedFramingThatIsNoChoice) {
    const engine::ConnectionProfile saved = draft_test_profile(
        "rtu-7e1", engine::RtuTransport{"/dev/ttyUSB0", {4800, 7, Parity::Even, 1}, false});
    ConnDraft draft = conn_draft_from_profile(saved);
    // The code is data bits, parity letter and stop bits, so 7 bits, Parity::Even and 1 stop bit
    // read as "7E1". The baud rate is kept in a field of its own.
    EXPECT_EQ(draft.framing, "7E1");
    EXPECT_EQ(draft.baud, 4800u);
    draft.name = "  Cold rooms, line C ";

    // The expected profile is the saved one with only the name changed, so a side effect of the
    // rename on any other field fails the comparison. The spaces typed around the name must be
    // gone.
    engine::ConnectionProfile expected = saved;
    expected.name = "Cold rooms, line C";
    EXPECT_EQ(profile_from_draft(draft, "", ""), expected);

    // Picking a framing of the form replaces the saved one.
    draft.framing = "8N1";
    // Only the framing code was changed, so the result combines the new 8N1 with the 4800 baud
    // still held from the saved profile.
    const engine::ConnectionProfile changed = profile_from_draft(draft, "", "");
    EXPECT_EQ(std::get<engine::RtuTransport>(changed.transport).line,
              (LineSettings{4800, 8, Parity::None, 1}));
}

// Pins the values a user sees before typing anything. Other tests here build on them by setting
// only the fields they care about, so a changed default can make those fail too.
TEST(ConnDraft, ANewDraftHasTheDefaultsOfTheForm) {
    const ConnDraft d;
    EXPECT_EQ(d.site, "Bench");
    EXPECT_EQ(d.unit, "10");
    EXPECT_EQ(d.max_per_read, "64");
    EXPECT_EQ(d.framing, "8E1");
    EXPECT_EQ(d.color, ui::Color32::rgb(0x35, 0x74, 0xF0));
    EXPECT_EQ(d.baud, 19200u);
    EXPECT_EQ(d.timeout_ms, 300u);
    EXPECT_EQ(d.interval_ms, 1000u);
    EXPECT_EQ(d.retries, 1);
    EXPECT_TRUE(d.readback);
    EXPECT_FALSE(d.live_plant || d.read_only || d.allow_broadcast || d.echo);
    EXPECT_EQ(d.notation, core::AddressNotation::Protocol);
    EXPECT_EQ(d.transport, TransportKind::SerialRtu);
    // An empty `editing` is what marks a draft as a new connection. profile_from_draft then takes
    // the id it is passed and builds the first device from the form.
    EXPECT_FALSE(d.editing);
    EXPECT_FALSE(d.inter_frame_us);
    EXPECT_EQ(d.ssh.port, "22");
    EXPECT_FALSE(d.ssh.enabled);
    EXPECT_EQ(d.ssh.auth, SshMethod::Password);
    EXPECT_TRUE(d.ssh.password.empty() && d.ssh.passphrase.empty());
}

// Blanks around the text are dropped and both letter cases are read. A missing or doubled hash, a
// short form such as "#abc" or a digit outside 0 to F gives the default colour, never a partly
// read one.
TEST(ConnDraft, ColourOfAnEditIsAHashAndSixHexDigits) {
    const struct {
        const char* text;
        ui::Color32 expected;
    } cases[] = {
        {"#4FA25A", ui::Color32::rgb(0x4F, 0xA2, 0x5A)},
        {"#4fa25a", ui::Color32::rgb(0x4F, 0xA2, 0x5A)},
        {"  #1E9AA6\t", ui::Color32::rgb(0x1E, 0x9A, 0xA6)},
        {"#abc", kDraftDefaultColor},
        {"4FA25A", kDraftDefaultColor},
        {"#4FA25G", kDraftDefaultColor},
        {"##4FA25A", kDraftDefaultColor},
        {"", kDraftDefaultColor},
    };
    for (const auto& c : cases) {
        engine::ConnectionProfile p = draft_test_profile("c", engine::TcpTransport{"h", 502, std::nullopt});
        p.color = c.text;
        EXPECT_EQ(conn_draft_from_profile(p).color, c.expected) << c.text;
    }
}

// A colour that still equals what the saved text reads as keeps that text, so "#4fa25a" is not
// rewritten by an unrelated edit. A different colour is formatted anew: 0x35, 0x74, 0xF0 becomes
// "#3574F0".
TEST(ConnDraft, AColourIsSavedUpperCaseUnlessTheUserLeftTheSavedOneAlone) {
    engine::ConnectionProfile saved = draft_test_profile("c", engine::TcpTransport{"h", 502, std::nullopt});
    saved.color = "#4fa25a";
    ConnDraft d = conn_draft_from_profile(saved);
    EXPECT_EQ(profile_from_draft(d, "", "").color, "#4fa25a");
    d.color = ui::Color32::rgb(0x35, 0x74, 0xF0);
    EXPECT_EQ(profile_from_draft(d, "", "").color, "#3574F0");

    saved.color = "teal";  // shown as the default blue, so saved as what was shown
    EXPECT_EQ(profile_from_draft(conn_draft_from_profile(saved), "", "").color, "#3574F0");
}

// Filling a draft touches the fields its transport has and leaves the others at the values of a
// new draft. Switching the transport in the form afterwards therefore starts from usable defaults,
// such as 19200 8E1 after a TCP profile.
TEST(ConnDraft, EditingFillsTheFieldsOfItsTransport) {
    const ConnDraft tcp = conn_draft_from_profile(
        draft_test_profile("t", engine::TcpTransport{"10.0.0.5", 1502, std::nullopt}));
    EXPECT_EQ(tcp.transport, TransportKind::ModbusTcp);
    EXPECT_EQ(tcp.host, "10.0.0.5");
    EXPECT_EQ(tcp.port, "1502");
    EXPECT_EQ(tcp.serial_path, "");
    EXPECT_FALSE(tcp.ssh.enabled);
    EXPECT_EQ(tcp.ssh.port, "22");
    EXPECT_FALSE(tcp.ssh.password_saved || tcp.ssh.passphrase_saved);
    EXPECT_EQ(tcp.baud, 19200u);  // untouched by a transport without a line
    EXPECT_EQ(tcp.framing, "8E1");
    EXPECT_EQ(tcp.max_per_read, "100");
    EXPECT_EQ(tcp.unit, "10");  // the first-device fields keep their defaults

    // This simulator has no line, so the serial fields stay at their defaults. Its unit and map
    // are not copied into the form's first-device fields.
    const ConnDraft sim = conn_draft_from_profile(draft_test_profile(
        "s", engine::SimulatorTransport{"m.korvelmap.json", 4, "127.0.0.1:5020", true, std::nullopt}));
    EXPECT_EQ(sim.transport, TransportKind::Simulator);
    EXPECT_EQ(sim.baud, 19200u);
    EXPECT_EQ(sim.framing, "8E1");
    EXPECT_EQ(sim.map_file, "");  // stays in `editing`

    const ConnDraft rtu = conn_draft_from_profile(
        draft_test_profile("r", engine::RtuTransport{"/dev/ttyUSB0", {9600, 8, Parity::None, 2}, true}));
    EXPECT_EQ(rtu.transport, TransportKind::SerialRtu);
    EXPECT_EQ(rtu.serial_path, "/dev/ttyUSB0");
    EXPECT_TRUE(rtu.echo);
    EXPECT_EQ(rtu.baud, 9600u);
    EXPECT_EQ(rtu.framing, "8N2");
}

// The conversion gets only the profile, which holds no secret. The saved flags therefore follow
// from the login method alone and do not tell whether the secret store has an entry.
TEST(SshDraftFromProfile, TheSavedMethodSetsItsFlagAndNoSecretIsFilled) {
    const SshDraft none = ssh_draft_from_profile(std::nullopt);
    EXPECT_EQ(none, SshDraft{});

    // A key login sets passphrase_saved and leaves password_saved off. Both text fields stay
    // empty, so a stored secret is never shown in the form.
    const SshDraft key = ssh_draft_from_profile(draft_test_tunnel(engine::SshAuthKey{"~/.ssh/id_ed25519"}));
    EXPECT_TRUE(key.enabled);
    EXPECT_EQ(key.host, "bastion.example.net");
    EXPECT_EQ(key.port, "2222");
    EXPECT_EQ(key.user, "ops");
    EXPECT_EQ(key.auth, SshMethod::PrivateKey);
    EXPECT_EQ(key.key_path, "~/.ssh/id_ed25519");
    EXPECT_TRUE(key.passphrase_saved);
    EXPECT_FALSE(key.password_saved);
    EXPECT_TRUE(key.password.empty() && key.passphrase.empty());

    const SshDraft password = ssh_draft_from_profile(draft_test_tunnel(engine::SshAuthPassword{}));
    EXPECT_EQ(password.auth, SshMethod::Password);
    EXPECT_EQ(password.key_path, "");
    EXPECT_TRUE(password.password_saved);
    EXPECT_FALSE(password.passphrase_saved);
}

// Surrounding blanks and a single leading plus are accepted. Text that does not read as 1 to 65535
// falls back to 22: "65536" must do so too, and not wrap round to 0 in the 16-bit field.
TEST(SshProfileFromDraft, TrimsAndReadsThePortOr22) {
    const struct {
        const char* port;
        std::uint16_t expected;
    } ports[] = {{"2222", 2222}, {" 2222 ", 2222}, {"+2222", 2222},  {"", 22},      {"++22", 22},
                 {"-1", 22},     {"22a", 22},      {"65535", 65535}, {"65536", 22}, {"0", 22}};
    for (const auto& c : ports) {
        // The tunnel is off in a new draft, yet a profile is still built. ssh_profile_from_draft
        // does not look at `enabled`; profile_from_draft is what leaves out a tunnel that is
        // switched off.
        SshDraft d;
        d.port = c.port;
        EXPECT_EQ(ssh_profile_from_draft(d).port, c.expected) << c.port;
    }

    SshDraft d;
    d.host = " bastion.example.net ";
    d.user = "\tops ";
    d.key_path = " ~/.ssh/id_ed25519 ";
    d.password = SecretText("never part of the profile");
    // With the password method the profile carries neither the typed password nor the key path,
    // although both fields are filled. The same draft switched to a key then yields the trimmed
    // path.
    EXPECT_EQ(ssh_profile_from_draft(d),
              (engine::SshProfile{"bastion.example.net", 22, "ops", engine::SshAuthPassword{}}));
    d.auth = SshMethod::PrivateKey;
    EXPECT_EQ(ssh_profile_from_draft(d).auth, engine::SshAuth(engine::SshAuthKey{"~/.ssh/id_ed25519"}));
}

// The draft was not made from a profile, so the id argument is used and one device is built from
// the unit, the map file and a name.
TEST(ProfileFromDraft, ANewConnectionTakesTheNewIdAndItsFirstDevice) {
    ConnDraft d;
    d.name = "  Pump house ";
    // A site of blanks counts as empty and is saved as "Bench".
    d.site = "   ";
    d.transport = TransportKind::ModbusTcp;
    d.host = " 192.168.50.10 ";
    d.port = "+502";
    // Set on purpose although the transport is Modbus TCP: the saved profile must drop it, as
    // checked below.
    d.inter_frame_us = 5000;
    d.unit = " 7 ";
    d.map_file = "pump.korvelmap.json";
    d.ssh.host = "ignored while the tunnel is off";

    engine::ConnectionProfile p = profile_from_draft(d, "pump-house", "");
    EXPECT_EQ(p.id, "pump-house");
    EXPECT_EQ(p.name, "Pump house");
    EXPECT_EQ(p.site, "Bench");
    EXPECT_EQ(p.color, "#3574F0");
    EXPECT_EQ(p.transport,
              engine::TransportProfile(engine::TcpTransport{"192.168.50.10", 502, std::nullopt}));
    EXPECT_FALSE(p.inter_frame_us);  // never on Modbus TCP
    EXPECT_EQ(p.retries, 1);
    ASSERT_EQ(p.devices.size(), 1u);
    // The device name has three sources, tried in order: the trimmed name typed in the form, then
    // the title argument, then "Unit " with the number. With " 7 " and no title this gives "Unit
    // 7".
    EXPECT_EQ(p.devices[0], (engine::DeviceProfile{7, "Unit 7", "pump.korvelmap.json", std::nullopt, true}));

    EXPECT_EQ(profile_from_draft(d, "x", "Pump skid").devices[0].name, "Pump skid");
    d.device_name = " Main pump ";
    EXPECT_EQ(profile_from_draft(d, "x", "Pump skid").devices[0].name, "Main pump");

    // A blank unit or 0 gives a profile without devices instead of one with an unusable address.
    for (const char* unit : {"", "  ", "0"}) {
        d.unit = unit;
        EXPECT_TRUE(profile_from_draft(d, "x", "").devices.empty()) << unit;
    }
}

// One draft is carried through three transports, so fields filled for an earlier one are still set
// later. Each result must take only what its own transport uses.
TEST(ProfileFromDraft, TheTransportFollowsTheForm) {
    ConnDraft d;
    d.serial_path = " /dev/ttyUSB0";  // a path is kept as typed
    d.baud = 9600;
    d.framing = "8O1";
    d.echo = true;
    d.inter_frame_us = 1750;
    EXPECT_EQ(
        profile_from_draft(d, "x", "").transport,
        engine::TransportProfile(engine::RtuTransport{" /dev/ttyUSB0", {9600, 8, Parity::Odd, 1}, true}));
    EXPECT_EQ(profile_from_draft(d, "x", "").inter_frame_us, 1750u);

    d.framing = "bad";  // a code that does not read: 19200 8E1
    // The line falls back as a whole: the 9600 chosen above is dropped together with the
    // unreadable code, instead of being paired with the default framing.
    EXPECT_EQ(std::get<engine::RtuTransport>(profile_from_draft(d, "x", "").transport).line,
              (LineSettings{19200, 8, Parity::Even, 1}));

    // A readable code is needed again, and the 9600 baud set earlier now counts, which gives 9600
    // 8N1. The tunnel port is never typed and so comes out as 22.
    d.framing = "8N1";
    d.transport = TransportKind::RtuOverTcp;
    d.host = "10.20.4.15";
    d.port = "4001";
    d.ssh.enabled = true;
    d.ssh.host = "bastion.example.net";
    d.ssh.user = "ops";
    EXPECT_EQ(profile_from_draft(d, "x", "").transport,
              engine::TransportProfile(engine::RtuOverTcpTransport{
                  "10.20.4.15",
                  4001,
                  {9600, 8, Parity::None, 1},
                  engine::SshProfile{"bastion.example.net", 22, "ops", engine::SshAuthPassword{}}}));

    // A new simulator takes the map and the line from the form, but not the host, port or tunnel
    // still held from above. An empty unit becomes 1 here, while for a first device it would mean
    // no device.
    d.transport = TransportKind::Simulator;
    d.unit = "";
    d.map_file = "coldroom.korvelmap.json";
    EXPECT_EQ(profile_from_draft(d, "x", "").transport, engine::TransportProfile(engine::SimulatorTransport{
                                                            "coldroom.korvelmap.json", 1, "127.0.0.1:5020",
                                                            true, LineSettings{9600, 8, Parity::None, 1}}));
}

// The form's unit, map file and baud rate do not reach a simulator that is being edited. Its
// transport is taken from `editing` as it was, including the missing line.
TEST(ProfileFromDraft, AnEditedSimulatorKeepsItsSavedTransport) {
    const engine::SimulatorTransport saved{"coldroom.korvelmap.json", 10, "127.0.0.1:5020", true,
                                           std::nullopt};
    ConnDraft d = conn_draft_from_profile(draft_test_profile("sim", saved));
    d.unit = "3";
    d.map_file = "other.korvelmap.json";
    d.baud = 9600;
    EXPECT_EQ(profile_from_draft(d, "", "").transport, engine::TransportProfile(saved));
    EXPECT_EQ(profile_from_draft(d, "", "").id, "sim");
}

// Checks the whole capacity and not just the old length, because characters of a longer earlier
// text could lie beyond the current one. Reading through the old pointer is valid only while the
// string still owns that buffer, so this is asserted before the loop.
TEST(SecretText, WipingOverwritesTheWholeBufferInPlace) {
    SecretText s("correct horse battery staple");
    const char* buffer = s.text().data();
    const std::size_t capacity = s.text().capacity();
    ASSERT_GE(capacity, SecretText::kReserved);
    s.wipe();
    EXPECT_TRUE(s.empty());
    ASSERT_EQ(s.text().data(), buffer);  // still its own, so readable here
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << i;
}

// Assigning a fresh draft must clear the old buffers and keep them. A plain string move could swap
// in the new draft's buffer and free the old one with the secret still in it.
TEST(SecretText, ResettingADraftWipesItsSecretsWhereTheyLay) {
    ConnDraft d;
    d.ssh.password.text() = "hunter2";
    d.ssh.passphrase.text() = "open sesame";
    // The pointers are taken after the text is set, so they name the buffers that really held the
    // secrets.
    const char* password = d.ssh.password.text().data();
    const char* passphrase = d.ssh.passphrase.text().data();

    d = ConnDraft{};
    ASSERT_EQ(d.ssh.password.text().data(), password);
    ASSERT_EQ(d.ssh.passphrase.text().data(), passphrase);
    for (std::size_t i = 0; i < SecretText::kReserved; ++i) {
        ASSERT_EQ(password[i], '\0') << i;
        ASSERT_EQ(passphrase[i], '\0') << i;
    }
}

// Pushes kReserved - 1 characters, which fit in the reserve. Growing past it would make the string
// move to a new buffer and leave a copy of the secret in the freed one.
TEST(SecretText, TypingWithinTheReserveKeepsOneBuffer) {
    SecretText s;
    const char* buffer = s.text().data();
    for (std::size_t i = 0; i + 1 < SecretText::kReserved; ++i) s.text().push_back('x');
    EXPECT_EQ(s.text().data(), buffer);
}

// The copy must have a buffer of its own, so that wiping one secret leaves the other intact. The
// standard only promises that a moved-from string is valid, not that it is empty, so the empty
// source is a rule SecretText itself keeps.
TEST(SecretText, AMovedFromSecretIsEmptyAndCopiesAreEqualAndSeparate) {
    SecretText a("pass phrase");
    SecretText b(a);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.text().data(), b.text().data());
    SecretText c(std::move(a));
    EXPECT_EQ(c.text(), "pass phrase");
    EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the move leaves it wiped on purpose
}

}  // namespace
}  // namespace korvel::app
