// The save of the connection window against a store in a throw-away folder: what it writes into
// connections.json and the secret store, what it hands to the engine and the window, and that a failed
// save leaves both as they were.
#include "model/views/connection/conn_save.hpp"
#include "model/views/connection/connection_window.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "model/actions/action_fixture.hpp"
#include "model/saved/profiles.hpp"
#include "other_user.hpp"

namespace korvel::app {
namespace {

using engine::SecretKind;
using testing::ActionTest;
using testing::ids_of;
using testing::slurp;
namespace cmd = engine::cmd;

// The two kinds are separate entries under one connection id. A test can therefore set one and
// check that the other was left alone or removed.
constexpr SecretKind kSavePassword = SecretKind::SshPassword;
constexpr SecretKind kSavePassphrase = SecretKind::SshKeyPassphrase;

// A draft that passes validation as it stands, so a test can spoil or change one field and know
// that the outcome comes from that field. There is no tunnel, and unit "1" yields a first device
// named "Unit 1".
ConnDraft save_test_tcp_draft(std::string name, std::string host = "10.0.0.5", std::string port = "502") {
    ConnDraft d;
    d.name = std::move(name);
    d.transport = TransportKind::ModbusTcp;
    d.host = std::move(host);
    d.port = std::move(port);
    d.unit = "1";
    d.timeout_ms = 1000;
    return d;
}

// A tunnel through "jump" as "ops", with the password typed.
void save_test_add_tunnel(ConnDraft& d, const char* password) {
    // The tunnel port and the method are not set: a new draft already has 22 and the password
    // login.
    d.ssh.enabled = true;
    d.ssh.host = "jump";
    d.ssh.user = "ops";
    d.ssh.password.text() = password;
}

// The profile says how the tunnel logs in but holds no secret. A test that needs one puts it into
// the secret store under the same id.
engine::ConnectionProfile save_test_tunnelled(std::string id, engine::SshAuth auth) {
    engine::ConnectionProfile p;
    p.id = std::move(id);
    p.name = "Pump house";
    p.site = "Plant 2";
    p.color = "#4FA25A";
    p.transport = engine::TcpTransport{"10.0.0.5", 502, engine::SshProfile{"bastion", 22, "ops", std::move(auth)}};
    p.devices = {engine::DeviceProfile{3, "Pump 3", "", std::nullopt, true}};
    return p;
}

// A store that fails as a locked keychain does, counting what was asked of it.
class LockedConnSecrets final : public SecretStore {
  public:
    // The call is counted before it fails, so the tests can tell a secret that was attempted from
    // one that was never tried.
    SecretStatus set(const std::string&, SecretKind, const std::string&) override {
        ++sets;
        return core::err(std::string("keychain locked"));
    }
    SecretValue get(const std::string&, SecretKind) override { return core::err(std::string("keychain locked")); }
    SecretStatus delete_secret(const std::string&, SecretKind) override {
        ++deletes;
        return core::err(std::string("keychain locked"));
    }
    int sets = 0;
    int deletes = 0;
};

// Runs saves against the `store` and `secrets` of the base fixture. Tests that need a failing
// secret store call save_conn_form directly and pass their own.
class ConnSaveTest : public ActionTest {
  protected:
    // `denied_port` is the device found to be without access. Left empty, no port is refused.
    ConnSaveOutcome save(const ConnDraft& draft, bool connect = false,
                         std::optional<std::string> denied_port = std::nullopt) {
        return save_conn_form(draft, ConnSaveRequest{connect, std::move(denied_port)}, store, secrets);
    }

    // Keeps two cases apart that both end as nullopt: a secret that is not there and a store that
    // could not be read. The second is recorded as a test failure, so it cannot pass for a removed
    // secret.
    std::optional<std::string> secret(const std::string& id, SecretKind kind) {
        auto read = secrets.get(id, kind);
        EXPECT_TRUE(read.ok());
        return read.ok() ? read.value() : std::nullopt;
    }

    // The saved profiles of `initial`, in memory and on disk, and the file's bytes.
    void expect_unchanged(const std::vector<engine::ConnectionProfile>& initial, const std::string& bytes) {
        EXPECT_EQ(store.profiles, initial);
        EXPECT_EQ(slurp(store.connections_path()), bytes);
    }

    // A failed save must show one text in two places, the window and the toast, and queue nothing
    // for the engine or the application. The ASSERT leaves only this helper when the toast is
    // missing; the calling test goes on.
    void expect_failed(const ConnSaveOutcome& out, const std::string& error) {
        EXPECT_FALSE(out.saved);
        EXPECT_EQ(out.save_error, error);
        ASSERT_TRUE(out.toast.has_value());
        EXPECT_EQ(out.toast->title, "Connection not saved");
        EXPECT_EQ(out.toast->body, error);
        EXPECT_EQ(out.toast->icon, ui::Glyph::CircleX);
        EXPECT_TRUE(out.commands.empty());
        EXPECT_TRUE(out.actions.empty());
    }
};

// The new connection has the same name as the saved one. Names may repeat but ids may not, so the
// second "Pump house" gets the id "pump-house-2".
TEST_F(ConnSaveTest, ANewConnectionIsWrittenHandedToTheEngineAndToasted) {
    set_profiles({testing::tcp_profile("pump-house", "Pump house")});
    const ConnSaveOutcome out = save(save_test_tcp_draft("Pump house"));

    ASSERT_TRUE(out.saved);
    EXPECT_TRUE(out.errors.empty());
    EXPECT_FALSE(out.save_error.has_value());
    EXPECT_FALSE(out.section.has_value());
    EXPECT_EQ(ids_of(store.profiles), (std::vector<std::string>{"pump-house", "pump-house-2"}));
    // Memory and file are compared as a whole, since a save has to update both.
    EXPECT_EQ(saved_on_disk(), store.profiles);
    const engine::ConnectionProfile& p = store.profiles.back();
    EXPECT_EQ(p.site, "Bench");
    EXPECT_EQ(p.color, "#3574F0");
    ASSERT_EQ(p.devices.size(), 1u);
    EXPECT_EQ(p.devices[0].name, "Unit 1");

    // A plain save hands over the profile and stops there: no Connect command and no tab to open.
    ASSERT_EQ(out.commands.size(), 1u);
    EXPECT_EQ(std::get<cmd::OpenConnection>(out.commands[0]).profile, p);
    EXPECT_TRUE(out.actions.empty());
    ASSERT_TRUE(out.toast.has_value());
    EXPECT_EQ(out.toast->title, "Connection saved");
    // The escaped bytes are the UTF-8 form of the middle dot that separates the parts of the
    // summary.
    EXPECT_EQ(out.toast->body, "Pump house \xC2\xB7 TCP \xC2\xB7 10.0.0.5:502");
    EXPECT_EQ(out.toast->icon, toast_icon_default);
}

// The same request is made for a new and for an edited connection. A new one is appended, so after
// two saved profiles it stands at position 2, while an edited one keeps its position 0.
TEST_F(ConnSaveTest, SaveAndConnectConnectsAndOpensTheConnectionWhereItStands) {
    set_profiles({testing::tcp_profile("a", "A"), testing::tcp_profile("b", "B")});
    struct Case {
        const char* what;
        ConnDraft draft;
        std::string id;
        std::size_t position;
    };
    // The cases share one store without a reset. The new connection goes to the end, so position 0
    // still holds "a" when the second case runs.
    const Case cases[] = {
        {"new", save_test_tcp_draft("Boiler"), "boiler", 2},
        {"edited", conn_draft_from_profile(store.profiles[0]), "a", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConnSaveOutcome out = save(c.draft, true);
        ASSERT_TRUE(out.saved);
        // The order matters: Connect names the connection by id only, so OpenConnection with the
        // full profile has to come before it.
        ASSERT_EQ(out.commands.size(), 2u);
        EXPECT_EQ(std::get<cmd::OpenConnection>(out.commands[0]).profile.id, c.id);
        EXPECT_EQ(std::get<cmd::Connect>(out.commands[1]).conn, c.id);
        EXPECT_EQ(out.actions,
                  (std::vector<AppAction>{action::OpenTab{TreeNode{TreeNodeKind::Connection, 0, c.position}}}));
        EXPECT_EQ(out.toast->title, "Connecting");
    }
}

// The id is not derived again from the new name. The secrets are stored under the id, so a changed
// one would cut the connection off from its password.
TEST_F(ConnSaveTest, AnEditedConnectionKeepsItsIdPlaceDevicesAndSecretsWhenRenamed) {
    set_profiles({testing::tcp_profile("a", "A"), save_test_tunnelled("pump", engine::SshAuthPassword{}),
                  testing::tcp_profile("c", "C")});
    // The draft made below leaves the password field empty, which means keep what is stored, so
    // "pw" must still be there after the save.
    ASSERT_TRUE(secrets.set("pump", kSavePassword, "pw").ok());
    ConnDraft d = conn_draft_from_profile(store.profiles[1]);
    d.name = "  Pump house east ";
    d.unit = "9";  // only a new connection takes its first device from the form

    const ConnSaveOutcome out = save(d);

    ASSERT_TRUE(out.saved);
    EXPECT_EQ(ids_of(store.profiles), (std::vector<std::string>{"a", "pump", "c"}));
    // The expected profile is built afresh with only the name changed. This also proves that the
    // device list stayed as saved, with unit 3 and not the 9 typed in the form.
    engine::ConnectionProfile want = save_test_tunnelled("pump", engine::SshAuthPassword{});
    want.name = "Pump house east";
    EXPECT_EQ(store.profiles[1], want);
    EXPECT_EQ(saved_on_disk(), store.profiles);
    EXPECT_EQ(secret("pump", kSavePassword), "pw");
    EXPECT_EQ(out.toast->body, "Pump house east \xC2\xB7 TCP \xC2\xB7 10.0.0.5:502 via bastion");
}

// Which secrets a save leaves in the store, from what the connection was saved with and what the form
// holds now. Every case starts with a stray secret of the kind the saved method does not use.
TEST_F(ConnSaveTest, SecretsFollowTheTunnelAndItsMethod) {
    enum class Saved { None, Password, Key };
    // Serial stands apart from NoTunnel because a change of transport also ends the tunnel, though
    // nobody switched it off as such.
    enum class Now { NoTunnel, Serial, Password, Key };
    // The last two members are the secrets expected after the save, where nullopt means the entry
    // must be gone.
    struct Case {
        const char* what;
        Saved saved;
        Now now;
        const char* typed;  // into the chosen method's field
        std::optional<std::string> password;
        std::optional<std::string> passphrase;
    };
    // Three rules show in the table. While the method stays the same, an empty field keeps its
    // secret and the other kind is not touched. A changed method removes the old kind, and without
    // new text also a stray one of the new kind, which would otherwise be taken for the key's pass
    // phrase. A tunnel that is gone removes both, while a new connection without one removes
    // nothing.
    const Case cases[] = {
        {"new with a password", Saved::None, Now::Password, "new-pw", "new-pw", "stray-pp"},
        {"new with a key, no pass phrase", Saved::None, Now::Key, "", "stray-pw", "stray-pp"},
        {"password kept by an empty field", Saved::Password, Now::Password, "", "old-pw", "stray-pp"},
        {"password replaced", Saved::Password, Now::Password, "new-pw", "new-pw", "stray-pp"},
        {"password to key with a pass phrase", Saved::Password, Now::Key, "new-pp", std::nullopt, "new-pp"},
        {"password to key without one", Saved::Password, Now::Key, "", std::nullopt, std::nullopt},
        {"key to password", Saved::Key, Now::Password, "new-pw", "new-pw", std::nullopt},
        {"key kept by an empty field", Saved::Key, Now::Key, "", "stray-pw", "old-pp"},
        {"tunnel switched off", Saved::Password, Now::NoTunnel, "", std::nullopt, std::nullopt},
        {"tunnel of a key switched off", Saved::Key, Now::NoTunnel, "typed-pp", std::nullopt, std::nullopt},
        {"transport changed to serial", Saved::Key, Now::Serial, "", std::nullopt, std::nullopt},
        {"new without a tunnel", Saved::None, Now::NoTunnel, "", "stray-pw", "stray-pp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = "pump";
        // An empty list lets each new connection get the id "pump" again instead of "pump-2",
        // which would miss the secrets set below.
        store.profiles.clear();
        // Both kinds are always present at the start. The text tells them apart afterwards: "old"
        // belongs to the saved method, "stray" does not.
        ASSERT_TRUE(secrets.set(id, kSavePassword, c.saved == Saved::Password ? "old-pw" : "stray-pw").ok());
        ASSERT_TRUE(secrets.set(id, kSavePassphrase, c.saved == Saved::Key ? "old-pp" : "stray-pp").ok());
        ConnDraft d;
        if (c.saved == Saved::None) {
            d = save_test_tcp_draft("Pump");
            // The new connection's id is the one the stray secrets were left under.
            ASSERT_EQ(make_unique_id(d.name, store.profiles), id);
        } else {
            const engine::SshAuth auth = c.saved == Saved::Key ? engine::SshAuth{engine::SshAuthKey{"/home/ops/id"}}
                                                               : engine::SshAuth{engine::SshAuthPassword{}};
            set_profiles({save_test_tunnelled(id, auth)});
            d = conn_draft_from_profile(store.profiles[0]);
        }
        // These match the saved tunnel, so an edited case differs from its profile only in the
        // method, the typed secret or the missing tunnel.
        d.ssh.host = "bastion";
        d.ssh.user = "ops";
        d.ssh.key_path = "/home/ops/id";
        // Serial leaves the tunnel off as well, so that case reaches the save with both a changed
        // transport and no tunnel.
        d.ssh.enabled = c.now == Now::Password || c.now == Now::Key;
        d.ssh.auth = c.now == Now::Key ? SshMethod::PrivateKey : SshMethod::Password;
        (c.now == Now::Key ? d.ssh.passphrase : d.ssh.password).text() = c.typed;
        if (c.now == Now::Serial) {
            d.transport = TransportKind::SerialRtu;
            d.serial_path = "/dev/ttyUSB0";
        }

        const ConnSaveOutcome out = save(d);

        ASSERT_TRUE(out.saved) << (out.errors.empty() ? "" : out.errors.front().text);
        EXPECT_EQ(store.profiles.front().id, id);
        EXPECT_EQ(secret(id, kSavePassword), c.password);
        EXPECT_EQ(secret(id, kSavePassphrase), c.passphrase);
    }
}

// Each case spoils one field of a valid draft. The save must stop before it writes anything and
// point the window to the section of the first message.
TEST_F(ConnSaveTest, AnInvalidDraftSavesNothingAndShowsTheFirstMessagesSection) {
    set_profiles({testing::tcp_profile("a", "A")});
    const std::string bytes = slurp(store.connections_path());
    const auto initial = store.profiles;
    struct Case {
        const char* what;
        void (*edit)(ConnDraft&);
        ConnSection section;
    };
    // The numbers lie just outside what is accepted: 248 follows the highest Modbus unit address,
    // 247, and 126 follows the 125 registers one read may ask for. Port 70000 does not fit in 16
    // bits.
    const Case cases[] = {
        {"no name", [](ConnDraft& d) { d.name = " "; }, ConnSection::General},
        {"bad port", [](ConnDraft& d) { d.port = "70000"; }, ConnSection::Transport},
        {"bad unit", [](ConnDraft& d) { d.unit = "248"; }, ConnSection::Transport},
        {"tunnel without a host",
         [](ConnDraft& d) {
             // The tunnel is complete before its host is cleared, so the missing host is its only
             // fault. It also leaves a typed password in the draft for the check at the end of the
             // loop.
             save_test_add_tunnel(d, "pw");
             d.ssh.host.clear();
         },
         ConnSection::SshTunnel},
        {"max per read", [](ConnDraft& d) { d.max_per_read = "126"; }, ConnSection::Advanced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnDraft d = save_test_tcp_draft("Boiler");
        c.edit(d);
        const ConnSaveOutcome out = save(d, true);
        EXPECT_FALSE(out.saved);
        // The messages must be exactly those of the validator. The check below it is needed
        // because two empty lists would be equal too.
        EXPECT_EQ(out.errors, validate_conn_draft(d));
        EXPECT_FALSE(out.errors.empty());
        EXPECT_EQ(out.section, c.section);
        EXPECT_TRUE(out.clear_test);
        EXPECT_FALSE(out.save_error.has_value());
        EXPECT_FALSE(out.toast.has_value());
        EXPECT_TRUE(out.commands.empty());
        expect_unchanged(initial, bytes);
        // "boiler" is the id this draft would have been given. A secret found under it would mean
        // that the store was written before the draft was validated.
        EXPECT_FALSE(secret("boiler", kSavePassword).has_value());
    }
}

// Missing access blocks only the step that needs the port. The same draft is first refused with
// connect set and then saved without it.
TEST_F(ConnSaveTest, APortWithoutAccessRefusesSaveAndConnectButNotSave) {
    set_profiles({});
    ConnDraft d;
    d.name = "Line A";
    // The form holds a lasting by-id path, while the denied port is the device behind it. The
    // refusal names the device; the toast of the later save names the path as it stands in the
    // profile.
    d.serial_path = "/dev/serial/by-id/usb-FTDI-if00-port0";

    const ConnSaveOutcome refused = save(d, true, "/dev/ttyUSB0");
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(refused.section, ConnSection::Transport);
    EXPECT_EQ(refused.denied, (ConnSaveDenied{"Permission denied opening /dev/ttyUSB0",
                                              "not saved; fix access or press Save to keep the profile"}));
    EXPECT_FALSE(refused.toast.has_value());
    EXPECT_TRUE(store.profiles.empty());
    EXPECT_TRUE(saved_on_disk().empty());

    const ConnSaveOutcome saved = save(d, false, "/dev/ttyUSB0");
    // The profile is kept although the port still cannot be opened. The toast carries the warning
    // instead, with an alert icon in place of the default one.
    ASSERT_TRUE(saved.saved);
    EXPECT_FALSE(saved.denied.has_value());
    EXPECT_EQ(ids_of(saved_on_disk()), (std::vector<std::string>{"line-a"}));
    EXPECT_EQ(saved.toast->title, "Connection saved");
    EXPECT_EQ(saved.toast->body, "Line A \xC2\xB7 fix /dev/serial/by-id/usb-FTDI-if00-port0 access before connecting");
    EXPECT_EQ(saved.toast->icon, ui::Glyph::CircleAlert);

    // Only a serial port is checked.
    const ConnSaveOutcome tcp = save(save_test_tcp_draft("Gateway"), true, "/dev/ttyUSB0");
    EXPECT_TRUE(tcp.saved);
    EXPECT_EQ(tcp.toast->title, "Connecting");
}

// The summary is built from what was saved and not from what was typed, so trimmed hosts, parsed
// ports and fallback lines show as the profile has them.
TEST_F(ConnSaveTest, TheToastSummarisesTheSavedTransport) {
    set_profiles({});
    // The map is put straight into the loaded ones under the name the drafts use, so its title can
    // be found without a file on disk.
    auto titled = std::make_shared<core::Map>();
    titled->title = "Boiler controller";
    store.map_files["boiler.korvelmap.json"] = std::shared_ptr<const core::Map>(titled);
    struct Case {
        const char* what;
        void (*edit)(ConnDraft&);
        std::string summary;
    };
    const Case cases[] = {
        {"serial", [](ConnDraft& d) { d.serial_path = "/dev/ttyS0"; }, "RTU \xC2\xB7 19200 8E1"},
        {"serial, a code that does not read",
         [](ConnDraft& d) {
             // The unreadable framing makes the whole line fall back, so the toast shows 19200
             // although 9600 was chosen.
             d.serial_path = "/dev/ttyS0";
             d.framing = "9X9";
             d.baud = 9600;
         },
         "RTU \xC2\xB7 19200 8E1"},
        {"tcp through a tunnel",
         [](ConnDraft& d) {
             d.transport = TransportKind::ModbusTcp;
             // The blanks and the plus sign are not part of the saved values, so the summary reads
             // "plc.local:1502".
             d.host = " plc.local ";
             d.port = "+1502";
             save_test_add_tunnel(d, "pw");
         },
         "TCP \xC2\xB7 plc.local:1502 via jump"},
        {"rtu over tcp",
         [](ConnDraft& d) {
             d.transport = TransportKind::RtuOverTcp;
             d.host = "gw";
             d.port = "4001";
         },
         "RTU over TCP \xC2\xB7 gw:4001"},
        {"simulator", [](ConnDraft& d) { d.transport = TransportKind::Simulator; },
         "Simulator \xC2\xB7 RTU + TCP"},
    };
    // The profiles pile up under one name, each with an id of its own. The one just saved is
    // therefore always the last in the list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnDraft d;
        d.name = "Boiler";
        d.unit = "7";
        d.map_file = "boiler.korvelmap.json";
        c.edit(d);
        const ConnSaveOutcome out = save(d);
        ASSERT_TRUE(out.saved);
        EXPECT_EQ(out.toast->body, "Boiler \xC2\xB7 " + c.summary);
        // The first device is named by the loaded map's title.
        ASSERT_EQ(store.profiles.back().devices.size(), 1u);
        // The map's title wins over the fallback, which would be "Unit 7".
        EXPECT_EQ(store.profiles.back().devices[0].name, "Boiler controller");
    }
}

// The secret is written before the connection. If that fails, the save must end there, or the file
// would describe a login whose password was never stored.
TEST_F(ConnSaveTest, AFailedSecretWriteWritesNoConnection) {
    set_profiles({save_test_tunnelled("pump", engine::SshAuthPassword{})});
    const std::string bytes = slurp(store.connections_path());
    const auto initial = store.profiles;
    LockedConnSecrets locked;
    struct Case {
        const char* what;
        ConnDraft draft;
    };
    // The edited draft needs a typed password: with an empty field there would be no secret to
    // write and nothing to fail.
    ConnDraft edited = conn_draft_from_profile(store.profiles[0]);
    edited.name = "Pump house east";
    edited.ssh.password.text() = "new-pw";
    ConnDraft fresh = save_test_tcp_draft("Boiler");
    save_test_add_tunnel(fresh, "pw");
    const Case cases[] = {{"edited", edited}, {"new", fresh}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConnSaveOutcome out = save_conn_form(c.draft, ConnSaveRequest{true, std::nullopt}, store, locked);
        expect_failed(out, "Could not save the SSH secret: keychain locked");
        EXPECT_EQ(out.section, ConnSection::SshTunnel);
        expect_unchanged(initial, bytes);
    }
    // One attempt for each case and no removal: a failed write leaves no new secret to take back.
    EXPECT_EQ(locked.sets, 2);
    EXPECT_EQ(locked.deletes, 0);
    // The log names the id the new connection would have had, although no such profile exists
    // after the failure. The line gives the reason but not the secret.
    bool logged = false;
    for (const auto& l : log_lines())
        logged |= l.target == kConnSaveLog && l.message == "could not save an SSH secret of boiler: keychain locked";
    EXPECT_TRUE(logged);
}

// A secret that cannot be removed does not stop the save, unlike one that cannot be written: the
// saved profile no longer refers to it.
TEST_F(ConnSaveTest, AFailedRemovalIsLoggedAndTheSaveGoesOn) {
    set_profiles({save_test_tunnelled("pump", engine::SshAuthPassword{})});
    LockedConnSecrets locked;
    ConnDraft d = conn_draft_from_profile(store.profiles[0]);
    d.ssh.enabled = false;
    const ConnSaveOutcome out = save_conn_form(d, ConnSaveRequest{}, store, locked);
    EXPECT_TRUE(out.saved);
    EXPECT_FALSE(out.save_error.has_value());
    // Switching the tunnel off removes both kinds, whichever method was saved. The first failure
    // must not keep the second removal from being tried, and each leaves its own log line.
    EXPECT_EQ(locked.deletes, 2);
    EXPECT_EQ(saved_on_disk(), store.profiles);
    int logged = 0;
    for (const auto& l : log_lines())
        logged += l.target == kConnSaveLog && l.message == "could not remove an SSH secret of pump: keychain locked";
    EXPECT_EQ(logged, 2);
}

// connections.json cannot be written: nothing of the save stays, the secret it set included.
TEST_F(ConnSaveTest, AFailedFileWriteLeavesTheSavedStateAsItWas) {
    // The stored pass phrase does not belong to the saved password login. It is there because two
    // of the drafts below would remove or replace it, and a failed save must leave even that one
    // as it was.
    set_profiles({testing::tcp_profile("a", "A"), save_test_tunnelled("pump", engine::SshAuthPassword{})});
    ASSERT_TRUE(secrets.set("pump", kSavePassword, "old-pw").ok());
    ASSERT_TRUE(secrets.set("pump", kSavePassphrase, "stray-pp").ok());
    const std::string bytes = slurp(store.connections_path());
    const auto initial = store.profiles;
    // Broken only after the bytes to compare with have been read.
    break_saves_of("connections.json");

    // Each draft would change the secrets in its own way: overwrite the password, swap the
    // password for a pass phrase, remove both, or add one under a new id. The stored state must
    // look the same after all four.
    ConnDraft renamed = conn_draft_from_profile(store.profiles[1]);
    renamed.name = "Pump house east";
    renamed.ssh.password.text() = "new-pw";
    ConnDraft keyed = conn_draft_from_profile(store.profiles[1]);
    keyed.ssh.auth = SshMethod::PrivateKey;
    keyed.ssh.key_path = "/home/ops/id";
    keyed.ssh.passphrase.text() = "new-pp";
    ConnDraft untunnelled = conn_draft_from_profile(store.profiles[1]);
    untunnelled.ssh.enabled = false;
    ConnDraft fresh = save_test_tcp_draft("Boiler");
    save_test_add_tunnel(fresh, "boiler-pw");
    // The draft is held by reference, which works because the drafts are locals that outlive the
    // table.
    struct Case {
        const char* what;
        const ConnDraft& draft;
    };
    const Case cases[] = {
        {"edited with a new password", renamed},
        {"method changed", keyed},
        {"tunnel removed", untunnelled},
        {"new", fresh},
    };
    // Nothing is reset between the cases. Each relies on the failed save before it having left the
    // profiles, the file and the secrets untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConnSaveOutcome out = save(c.draft, true);
        ASSERT_TRUE(out.save_error.has_value());
        // Only the start of the message is fixed here; what follows is the reason the failed write
        // reported. That full text is then passed on, so the toast must repeat it word for word.
        EXPECT_TRUE(out.save_error->starts_with("Could not save the connection: ")) << *out.save_error;
        expect_failed(out, *out.save_error);
        // No section is chosen, since no field of the form is at fault. A failed secret write
        // differs in this and points to the tunnel section.
        EXPECT_FALSE(out.section.has_value());
        expect_unchanged(initial, bytes);
        EXPECT_EQ(secret("pump", kSavePassword), "old-pw");
        EXPECT_EQ(secret("pump", kSavePassphrase), "stray-pp");
        // For the new connection, leaving things as they were means removing the secret again:
        // there is no older value to put back.
        EXPECT_FALSE(secret("boiler", kSavePassword).has_value());
    }
}

// A folder this user may not write: the same save as a user the folder's mode holds back (root is
// not held back, so a root run saves as "nobody" in a child), with the encrypted secret file store.
TEST_F(ConnSaveTest, AReadOnlyFolderFailsTheSaveAndChangesNothingOnDisk) {
    set_profiles({save_test_tunnelled("pump", engine::SshAuthPassword{})});
    // Decides whether the body runs as another user. Root could write into the folder in spite of
    // its mode, and the save would then succeed.
    const bool root = ::geteuid() == 0;
    const std::filesystem::path secret_folder = dir / "secrets";
    // Created before the ownership changes hands below, so that the child can write its secrets
    // there as the other user.
    std::filesystem::create_directories(secret_folder);
    if (root) korvel::testing::give_to(dir.path(), korvel::testing::kNobodyUid, korvel::testing::kNobodyGid);

    // The body returns its findings as text rather than using the test macros, because a failure
    // recorded in the child would not reach the parent's test result. An empty text means that all
    // went well.
    const std::string failed = korvel::testing::in_child(
        022,
        [&]() -> std::string {
            // The secret store is opened in the child, so its files are created by the same user
            // who later saves.
            auto opened = open_encrypted_file_store(secret_folder);
            if (!opened) return "secret store: " + opened.error();
            FileSecretStore& file_secrets = *opened.value();
            if (!file_secrets.set("pump", kSavePassword, "old-pw")) return "first secret not set";
            // The state to compare with is taken after the first secret is stored and before the
            // folder is closed to writing. The mode is set back right after the save, ahead of the
            // checks.
            const std::string bytes = slurp(store.connections_path());
            const auto initial = store.profiles;
            ::chmod(store.folders.config.c_str(), 0555);

            ConnDraft d = conn_draft_from_profile(store.profiles[0]);
            d.name = "Pump house east";
            d.ssh.password.text() = "new-pw";
            const ConnSaveOutcome out = save_conn_form(d, ConnSaveRequest{}, store, file_secrets);
            ::chmod(store.folders.config.c_str(), 0755);

            // The findings are collected rather than returned at the first one, so a single run
            // shows everything the failed save left behind.
            std::string problems;
            if (out.saved) problems += "saved; ";
            if (!out.save_error || !out.save_error->starts_with("Could not save the connection: "))
                problems += fmt::format("save error {}; ", out.save_error.value_or("none"));
            if (!out.commands.empty()) problems += "commands queued; ";
            if (store.profiles != initial) problems += "profiles changed in memory; ";
            if (slurp(store.connections_path()) != bytes) problems += "connections.json changed; ";
            // The new password could be stored, as the secret folder keeps its own mode. The
            // failed write of connections.json must therefore have put "old-pw" back.
            const auto kept = file_secrets.get("pump", kSavePassword);
            if (!kept || kept.value() != std::optional<std::string>("old-pw")) problems += "secret not restored; ";
            return problems;
        },
        root ? static_cast<int>(korvel::testing::kNobodyUid) : -1,
        root ? static_cast<int>(korvel::testing::kNobodyGid) : -1);
    EXPECT_EQ(failed, "");
}

}  // namespace
}  // namespace korvel::app

namespace korvel::app {
namespace {

// The window asks for a save in its frame; the application runs it afterwards and the window takes
// the outcome.
TEST_F(ConnSaveTest, AnAskedSaveRunsOnceAndTheWindowTakesItsOutcome) {
    set_profiles({});
    ConnDialog d = open_conn_dialog(modal::ConnectionWindow{});
    EXPECT_FALSE(run_asked_conn_save(d, store, secrets).has_value());  // nothing asked

    // An empty name: the messages, the General section, the test slot emptied, nothing saved.
    d.section = ConnSection::Advanced;
    // A finished test and a section other than General are set up first, so that the changes the
    // failed save makes to both can be seen.
    d.test = conn_test::Done{ConnTestResult{"Port opened", "", true, false}};
    ask_conn_save(d, false);
    std::optional<ConnSaveRun> run = run_asked_conn_save(d, store, secrets);
    ASSERT_TRUE(run.has_value());
    EXPECT_FALSE(run->saved);
    // Running the save uses up the request. Otherwise the next frame would run the same save
    // again.
    EXPECT_FALSE(d.save_asked.has_value());
    ASSERT_FALSE(d.errors.empty());
    EXPECT_EQ(d.section, ConnSection::General);
    EXPECT_TRUE(std::holds_alternative<conn_test::None>(d.test));
    EXPECT_TRUE(run->commands.empty());
    EXPECT_FALSE(run->toast.has_value());

    // "Save and connect" on a port without access: the refusal shows in the footer with the hint.
    d.draft.name = "Dryer";
    d.draft.serial_path = "/dev/serial/by-id/usb-FTDI-if00-port0";
    // The entry ties the path in the form to its device and marks it as not accessible. This is
    // how the run finds the port to refuse: it looks up the draft's serial path in the window's
    // port list.
    SerialPortEntry port;
    port.path = d.draft.serial_path;
    port.device = "/dev/ttyUSB0";
    port.no_access = true;
    d.ports.ports = {port};
    ask_conn_save(d, true);
    run = run_asked_conn_save(d, store, secrets);
    ASSERT_TRUE(run.has_value());
    EXPECT_FALSE(run->saved);
    // The messages of the first attempt must be gone now that the draft is valid.
    EXPECT_TRUE(d.errors.empty());
    EXPECT_EQ(d.section, ConnSection::Transport);
    const auto* done = std::get_if<conn_test::Done>(&d.test);
    ASSERT_NE(done, nullptr);
    // The refusal is shown through the slot of the connection test, as a finished result that did
    // not succeed. Its last flag is set here and was not in the successful result above, which
    // goes with the access hint.
    EXPECT_EQ(done->result, (ConnTestResult{"Permission denied opening /dev/ttyUSB0",
                                            "not saved; fix access or press Save to keep the profile", false,
                                            true}));
    EXPECT_TRUE(store.profiles.empty());

    // "Save" keeps the profile and hands it to the engine.
    ask_conn_save(d, false);
    // Neither the draft nor the port has changed since the refusal. Only the missing connect
    // request lets this save through.
    run = run_asked_conn_save(d, store, secrets);
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE(run->saved);
    EXPECT_FALSE(d.save_error.has_value());
    EXPECT_EQ(ids_of(saved_on_disk()), (std::vector<std::string>{"dryer"}));
    ASSERT_FALSE(run->commands.empty());
    EXPECT_TRUE(std::holds_alternative<cmd::OpenConnection>(run->commands.front()));
    ASSERT_TRUE(run->toast.has_value());
    EXPECT_EQ(run->toast->title, "Connection saved");
}

}  // namespace
}  // namespace korvel::app
