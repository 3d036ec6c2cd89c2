// "Test connection": the texts of every report, which check runs for which draft, and the slot the
// window polls. The checks themselves are stood in for here; the real ones meet real peers in the
// peer tests.
#include "model/views/connection/connection_test.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace korvel::app {
namespace {

using engine::SerialProbeError;
using engine::SshProbeError;
using engine::TcpProbeError;

// Not 8N1 on purpose: the parity letter and speed in the expected titles must come from these
// settings, here "19200 8E1".
const core::LineSettings kLine19200Even{19200, 8, core::Parity::Even, 1};

TEST(ConnTestReports, SerialTexts) {
    struct Case {
        std::string path;
        // No value stands for a port that opened; a value is the failure handed to
        // serial_test_result.
        std::optional<SerialProbeError> error;
        ConnTestResult want;
    };
    // The error number picks the text first: ENOENT and ENODEV share one title with the full path,
    // while EACCES is the one row whose last flag is true. EIO appears twice: with "BUSY" in its
    // message it reads as a busy port, with another message it falls to the general "Could not
    // open" form, which passes the system's text through as the detail. The short name is what
    // follows the last slash, so "ttyS3" stays whole.
    const std::vector<Case> cases = {
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", std::nullopt,
         {"Port opened · usb-FTDI_FT232R-if00-port0 at 19200 8E1", "devices are probed once connected", true,
          false}},
        {"/dev/ttyUSB7", SerialProbeError{ENOENT, "No such file or directory"},
         {"/dev/ttyUSB7 not found", "unplugged? press Rescan", false, false}},
        {"/dev/ttyUSB7", SerialProbeError{ENODEV, "No such device"},
         {"/dev/ttyUSB7 not found", "unplugged? press Rescan", false, false}},
        {"/dev/ttyS0", SerialProbeError{EACCES, "Permission denied"},
         {"Permission denied opening /dev/ttyS0", "add your user to dialout, then log out and back in", false,
          true}},
        {"/dev/ttyS0", SerialProbeError{EBUSY, "Device or resource busy"},
         {"ttyS0 is busy", "another program has the port open", false, false}},
        {"/dev/ttyS0", SerialProbeError{EIO, "the port is BUSY elsewhere"},
         {"ttyS0 is busy", "another program has the port open", false, false}},
        {"/tmp/notes.txt", SerialProbeError{ENOTTY, "Inappropriate ioctl for device"},
         {"Could not open notes.txt", "Inappropriate ioctl for device", false, false}},
        // A path ending in "/" has an empty short name.
        {"/dev/", SerialProbeError{EISDIR, "Is a directory"}, {"Could not open ", "Is a directory", false, false}},
        // A pseudo-terminal's last part is a bare number: it is named by its whole path.
        {"/dev/pts/3", std::nullopt,
         {"Port opened · /dev/pts/3 at 19200 8E1", "devices are probed once connected", true, false}},
        {"ttyS3", SerialProbeError{EIO, "Input/output error"},
         {"Could not open ttyS3", "Input/output error", false, false}},
    };
    for (const Case& c : cases) {
        // Starts as success and is overwritten only when the row carries an error.
        core::Result<std::monostate, SerialProbeError> opened = std::monostate{};
        if (c.error) opened = core::err(*c.error);
        // Several rows share a path, so read the printed path together with the compared values to
        // find the failing row.
        EXPECT_EQ(serial_test_result(c.path, kLine19200Even, opened), c.want) << c.path;
    }
    // The opposite settings from the table: no parity gives N and two stop bits give 2, so 9600,
    // 8, None, 2 reads "9600 8N2".
    const core::LineSettings two_stop{9600, 8, core::Parity::None, 2};
    EXPECT_EQ(serial_test_result("/dev/ttyUSB0", two_stop, std::monostate{}).title,
              "Port opened · ttyUSB0 at 9600 8N2");
}

// The stage decides the title: a resolve failure names the host alone, a connect failure names
// host and port. The elapsed time is shown on success and left out of the failure texts.
TEST(ConnTestReports, TcpTexts) {
    using Stage = TcpProbeError::Stage;
    EXPECT_EQ(tcp_test_result("plc.local", 502, std::monostate{}, 37),
              (ConnTestResult{"Connected", "37 ms", true, false}));
    EXPECT_EQ(tcp_test_result("plc.local", 502, core::err(TcpProbeError{Stage::Resolve, "Host not found"}), 5),
              (ConnTestResult{"Could not resolve plc.local", "Host not found", false, false}));
    EXPECT_EQ(tcp_test_result("10.0.0.9", 4001, core::err(TcpProbeError{Stage::Connect, "Connection refused"}), 1),
              (ConnTestResult{"Could not connect to 10.0.0.9:4001", "Connection refused", false, false}));
    // The message is about addresses, yet the title is the connect one, because the stage is what
    // is looked at and not the wording.
    EXPECT_EQ(tcp_test_result("empty.example", 502, core::err(TcpProbeError{Stage::Connect, "no address"}), 1),
              (ConnTestResult{"Could not connect to empty.example:502", "no address", false, false}));
}

// A success puts the bastion, the time and the tunnel's far end in the detail. A failure takes
// both its texts from the error itself.
TEST(ConnTestReports, SshTexts) {
    const engine::SshProfile bastion{"bastion.example", 22, "ops", engine::SshAuthPassword{}};
    EXPECT_EQ(ssh_test_result(bastion, "10.1.2.3", 502, std::optional<std::string>{}, 812),
              (ConnTestResult{"Connected", "through bastion.example · 812 ms · SSH tunnel to 10.1.2.3:502", true,
                              false}));
    // The success value may hold a string; when it does, it is added at the end after "pinned".
    // The empty value in the case above adds nothing, not even a separator.
    EXPECT_EQ(ssh_test_result(bastion, "10.1.2.3", 502, std::optional<std::string>{"SHA256:abc"}, 9).detail,
              "through bastion.example · 9 ms · SSH tunnel to 10.1.2.3:502 · pinned SHA256:abc");
    // The title and detail pass through unchanged: neither the bastion's name nor the 10000 ms is
    // added to them.
    EXPECT_EQ(ssh_test_result(bastion, "10.1.2.3", 502,
                              core::err(SshProbeError{"SSH bastion.example:22: no answer in 10 s",
                                                      "Check the bastion's address and that this network can "
                                                      "reach it."}),
                              10000),
              (ConnTestResult{"SSH bastion.example:22: no answer in 10 s",
                              "Check the bastion's address and that this network can reach it.", false, false}));
    // An error without advice gives an empty detail.
    EXPECT_EQ(ssh_test_result(bastion, "h", 1, core::err(SshProbeError{"refused", std::nullopt}), 1),
              (ConnTestResult{"refused", "", false, false}));
}

// ---- Pressing the button ----

// What the stand-in checks were given, and the thread names asked for.
struct ConnTestCalls {
    std::vector<std::string> threads;
    std::vector<std::string> serial;
    std::vector<std::pair<std::string, std::uint16_t>> tcp;
    // An entry without a value means the check ran with no secret; an empty list means the check
    // never ran.
    std::vector<std::optional<std::string>> ssh_secrets;
    // Grows in step with ssh_secrets, so the same index in both belongs to the same call.
    std::vector<engine::SshProfile> ssh_profiles;
};

// Runs each worker body on the calling thread, so a press delivers its report before it returns.
ConnTestContext inline_conn_test_context(ConnTestCalls& calls) {
    // The lambdas below hold calls by reference, so the caller's ConnTestCalls must outlive this
    // context and its copies.
    ConnTestContext c;
    c.known_hosts = "/nowhere/ssh_known_hosts.json";
    // Fails with ENOENT every time, which gives the serial press test a failed report to poll.
    c.probes.serial = [&calls](const std::string& path, const core::LineSettings&)
        -> core::Result<std::monostate, SerialProbeError> {
        calls.serial.push_back(path);
        return core::err(SerialProbeError{ENOENT, "No such file or directory"});
    };
    c.probes.tcp = [&calls](const std::string& host, std::uint16_t port,
                            std::chrono::milliseconds) -> core::Result<std::monostate, TcpProbeError> {
        calls.tcp.emplace_back(host, port);
        return std::monostate{};
    };
    // Succeeds with an empty optional, so the report has no "pinned" part.
    c.probes.ssh = [&calls](const engine::SshProfile& p, std::optional<std::string> secret, const std::string&,
                            std::uint16_t,
                            const std::filesystem::path&) -> core::Result<std::optional<std::string>, SshProbeError> {
        calls.ssh_profiles.push_back(p);
        calls.ssh_secrets.push_back(std::move(secret));
        return std::optional<std::string>{};
    };
    // Returning no value means the thread started; a string is the reason it did not.
    c.start = [&calls](const char* name, std::function<void()> body) -> std::optional<std::string> {
        calls.threads.emplace_back(name);
        // The body has finished when start returns, but its report waits in the channel. A pressed
        // slot therefore still reads Running until it is polled.
        body();
        return std::nullopt;
    };
    return c;
}

// A draft that passes validation as it stands; tests change one part of it or add a tunnel.
ConnDraft conn_test_tcp_draft() {
    ConnDraft d;
    d.name = "Pump house";
    d.transport = TransportKind::ModbusTcp;
    d.host = "  192.168.50.10 ";
    d.port = "1502";
    d.unit = "1";
    return d;
}

// Sets no transport, so it relies on the default of ConnDraft being serial; the serial press test
// would fail if that default changed.
ConnDraft conn_test_serial_draft() {
    ConnDraft d;
    d.name = "Cold room";
    d.serial_path = "/dev/serial/by-id/usb-FTDI-if00";
    return d;
}

// The report a finished slot holds; fails the test when the slot is not Done.
ConnTestResult done_report(ConnTestState& state, TransportKind transport, ConnTestPoll* poll = nullptr) {
    // This poll is what moves a Running slot to Done, and it changes the caller's state. A slot
    // that is already Done is left as it is.
    ConnTestPoll p = poll_conn_test(state, transport);
    if (poll) *poll = p;
    auto* done = std::get_if<conn_test::Done>(&state);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. The next line gives a blank result so that the caller can go on.
    EXPECT_NE(done, nullptr);
    return done ? done->result : ConnTestResult{};
}

TEST(ConnTestPressTest, InvalidDraftShowsItsFirstFieldAndStartsNothing) {
    ConnTestCalls calls;
    ConnDraft d = conn_test_tcp_draft();
    // The name is the one thing wrong with the draft, so the first error must point to it and the
    // section to the page that holds it.
    d.name = "";
    ConnTestPress press = press_test_connection(d, "", inline_conn_test_context(calls));
    ASSERT_FALSE(press.errors.empty());
    EXPECT_EQ(press.errors.front().field, ConnFormField::Name);
    EXPECT_EQ(press.section, ConnSection::General);
    EXPECT_TRUE(std::holds_alternative<conn_test::None>(press.state));
    EXPECT_TRUE(calls.threads.empty());
}

TEST(ConnTestPressTest, SimulatorAnswersAtOnceWithoutAThread) {
    ConnTestCalls calls;
    ConnDraft d;
    d.name = "Sim";
    d.transport = TransportKind::Simulator;
    ConnTestPress press = press_test_connection(d, "", inline_conn_test_context(calls));
    // Done comes straight from the press with no poll. The ASSERT guards the std::get below, which
    // throws when the variant holds something else.
    ASSERT_TRUE(std::holds_alternative<conn_test::Done>(press.state));
    EXPECT_EQ(std::get<conn_test::Done>(press.state).result,
              (ConnTestResult{"Serving", "the simulator runs inside Korvel", true, false}));
    EXPECT_TRUE(calls.threads.empty());
}

TEST(ConnTestPressTest, TcpRunsOnItsThreadWithTheTrimmedHost) {
    ConnTestCalls calls;
    ConnTestPress press = press_test_connection(conn_test_tcp_draft(), "", inline_conn_test_context(calls));
    EXPECT_TRUE(press.errors.empty());
    ASSERT_TRUE(std::holds_alternative<conn_test::Running>(press.state));
    EXPECT_EQ(std::get<conn_test::Running>(press.state).status, "Connecting…");
    EXPECT_EQ(calls.threads, std::vector<std::string>{"korvel-test-tcp"});
    // Comparing the whole list also proves a single call, and that the port text "1502" arrived as
    // a number.
    EXPECT_EQ(calls.tcp, (std::vector<std::pair<std::string, std::uint16_t>>{{"192.168.50.10", 1502}}));
    ConnTestPoll poll;
    EXPECT_TRUE(done_report(press.state, TransportKind::ModbusTcp, &poll).ok);
    // A test that passed does not ask for the port list.
    EXPECT_FALSE(poll.show_port_list);
}

TEST(ConnTestPressTest, SerialNamesTheListedDeviceAndAFailureShowsThePortList) {
    ConnTestCalls calls;
    // A type local to this test: listed_port_device needs no particular port type, just path and
    // device members.
    struct Listed {
        std::string path;
        std::string device;
    };
    const std::vector<Listed> ports = {{"/dev/serial/by-id/usb-other", "/dev/ttyUSB0"},
                                       {"/dev/serial/by-id/usb-FTDI-if00", "/dev/ttyUSB1"}};
    const ConnDraft d = conn_test_serial_draft();
    // A device name given directly, and a path that is not in the list, both come back as given,
    // so there is a name to show in either case.
    EXPECT_EQ(listed_port_device(ports, "/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(listed_port_device(ports, "/dev/ttyACM9"), "/dev/ttyACM9");
    // The draft's path matches the second entry, so the press receives "/dev/ttyUSB1" as its
    // device name.
    ConnTestPress press =
        press_test_connection(d, listed_port_device(ports, d.serial_path), inline_conn_test_context(calls));
    ASSERT_TRUE(std::holds_alternative<conn_test::Running>(press.state));
    EXPECT_EQ(std::get<conn_test::Running>(press.state).status, "Opening /dev/ttyUSB1…");
    EXPECT_EQ(calls.threads, std::vector<std::string>{"korvel-test-serial"});
    // The device name serves the status text alone; the check opens the path stored in the draft.
    EXPECT_EQ(calls.serial, std::vector<std::string>{d.serial_path});
    ConnTestPoll poll;
    EXPECT_EQ(done_report(press.state, TransportKind::SerialRtu, &poll).title,
              "/dev/serial/by-id/usb-FTDI-if00 not found");
    // A failed serial report asks the window to show the port list, while the same poll stops
    // asking for frames because the slot is now Done.
    EXPECT_TRUE(poll.show_port_list);
    EXPECT_FALSE(poll.repaint);
}

TEST(ConnTestPressTest, AThreadThatDoesNotStartIsReported) {
    ConnTestCalls calls;
    ConnTestContext c = inline_conn_test_context(calls);
    // Returns a reason and never calls the body, so no report can come through a channel. The
    // press itself must then make the slot Done, or the window would wait for nothing.
    c.start = [](const char*, std::function<void()>) -> std::optional<std::string> {
        return std::string("Resource temporarily unavailable");
    };
    ConnTestPress press = press_test_connection(conn_test_tcp_draft(), "", c);
    ASSERT_TRUE(std::holds_alternative<conn_test::Done>(press.state));
    EXPECT_EQ(std::get<conn_test::Done>(press.state).result,
              (ConnTestResult{"Could not start the test", "Resource temporarily unavailable", false, false}));
}

// A store that hands out one password, or fails.
struct ConnTestSecrets final : engine::SecretSource {
    // When set, get returns this text as its error instead of the password.
    std::optional<std::string> failure;
    std::vector<std::pair<std::string, engine::SecretKind>> asked;
    core::Result<std::optional<std::string>, std::string> get(const std::string& id, engine::SecretKind kind) override {
        // Recorded before the failure check, so a failed lookup can be inspected too.
        asked.emplace_back(id, kind);
        if (failure) return core::err(*failure);
        return std::optional<std::string>{"stored-secret"};
    }
};

// Typed text wins over a saved secret, and the chosen method decides which pair of fields counts.
// In the third row a password is saved, but a key is tested, so nothing is handed over; in the
// fourth the typed password is passed by for the pass phrase.
TEST(ConnTestPressTest, TheTunnelTakesTheTypedTheSavedOrNoSecret) {
    struct Case {
        const char* what;
        SshMethod method;
        std::string typed_password;
        std::string typed_passphrase;
        bool editing;
        bool password_saved;
        bool passphrase_saved;
        // No value means the check must still run, but without a secret.
        std::optional<std::string> want;
    };
    const std::vector<Case> cases = {
        {"typed password", SshMethod::Password, "hunter2", "", true, true, false, "hunter2"},
        {"saved password of an edit", SshMethod::Password, "", "", true, true, false, "stored-secret"},
        {"saved with a password, testing a key", SshMethod::PrivateKey, "", "", true, true, false, std::nullopt},
        {"typed pass phrase", SshMethod::PrivateKey, "ignored", "open sesame", true, false, true, "open sesame"},
        {"saved pass phrase", SshMethod::PrivateKey, "", "", true, false, true, "stored-secret"},
        {"new connection with a key", SshMethod::PrivateKey, "", "", false, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        ConnTestCalls calls;
        ConnTestContext context = inline_conn_test_context(calls);
        auto secrets = std::make_shared<ConnTestSecrets>();
        context.secrets = secrets;
        // The tunnel is added to a TCP draft: the transport stays Modbus TCP and the bastion is
        // only the way there.
        ConnDraft d = conn_test_tcp_draft();
        d.ssh.enabled = true;
        d.ssh.host = " bastion.example ";
        d.ssh.user = "ops";
        // Set in all rows, so that the ones testing a key have a path to use; the password rows
        // leave it unused.
        d.ssh.key_path = "/keys/id";
        d.ssh.auth = c.method;
        d.ssh.password = SecretText(c.typed_password);
        d.ssh.passphrase = SecretText(c.typed_passphrase);
        d.ssh.password_saved = c.password_saved;
        d.ssh.passphrase_saved = c.passphrase_saved;
        // The profile's id is the key for looking up saved secrets; a new connection has none.
        if (c.editing) {
            d.editing = engine::ConnectionProfile{};
            d.editing->id = "conn-7";
        }
        ConnTestPress press = press_test_connection(d, "", context);
        ASSERT_TRUE(std::holds_alternative<conn_test::Running>(press.state)) << c.what;
        EXPECT_EQ(std::get<conn_test::Running>(press.state).status, "Connecting through bastion.example…");
        EXPECT_EQ(calls.threads, std::vector<std::string>{"korvel-test-ssh"});
        // Must stop the test here when the count is wrong, since index 0 is read below from this
        // list and from ssh_profiles, which is filled by the same call.
        ASSERT_EQ(calls.ssh_secrets.size(), 1u) << c.what;
        EXPECT_EQ(calls.ssh_secrets[0], c.want) << c.what;
        EXPECT_EQ(calls.ssh_profiles[0].host, "bastion.example");
        // rfind with position 0 checks for a prefix. The rest of the detail holds a measured time,
        // which can differ from run to run.
        EXPECT_EQ(done_report(press.state, TransportKind::ModbusTcp).detail.rfind("through bastion.example · ", 0), 0u)
            << c.what;
    }
}

TEST(ConnTestPressTest, AnUnreadableSavedSecretEndsTheTestBeforeAnyTraffic) {
    ConnTestCalls calls;
    ConnTestContext context = inline_conn_test_context(calls);
    auto secrets = std::make_shared<ConnTestSecrets>();
    secrets->failure = "the keychain is locked";
    context.secrets = secrets;
    ConnDraft d = conn_test_tcp_draft();
    d.ssh.enabled = true;
    d.ssh.host = "bastion.example";
    d.ssh.user = "ops";
    // The password is marked as saved and none is typed, so the store has to be asked. The method
    // is left at its default, which the SshPassword lookup below shows to be password.
    d.ssh.password_saved = true;
    d.editing = engine::ConnectionProfile{};
    d.editing->id = "conn-7";
    ConnTestPress press = press_test_connection(d, "", context);
    EXPECT_EQ(done_report(press.state, TransportKind::ModbusTcp),
              (ConnTestResult{"Could not read the saved secret", "the keychain is locked", false, false}));
    // The SSH check must not run without the secret: going on would turn a keychain problem into a
    // misleading login failure.
    EXPECT_TRUE(calls.ssh_secrets.empty());
    // One lookup, under the edited profile's id and for the password kind alone.
    EXPECT_EQ(secrets->asked, (std::vector<std::pair<std::string, engine::SecretKind>>{
                                  {"conn-7", engine::SecretKind::SshPassword}}));
}

// ---- The slot and its channel ----

TEST(ConnTestSlot, WaitingAsksForFramesAndASilentEndIsATestFailure) {
    // The sender stays alive through the first poll; destroying it early would already count as
    // the end of the test.
    auto [sender, receiver] = make_conn_test_channel();
    ConnTestState state = conn_test::Running{std::move(receiver), "Connecting…"};
    // With no report and a living sender the slot stays Running, and repaint keeps the window
    // drawing so that it polls again.
    EXPECT_TRUE(poll_conn_test(state, TransportKind::ModbusTcp).repaint);
    EXPECT_TRUE(std::holds_alternative<conn_test::Running>(state));
    { ConnTestSender gone = std::move(sender); }
    // The sender was destroyed without sending, as when a worker ends early. The poll must turn
    // that into a failed report, or the slot would stay Running for good.
    const ConnTestPoll poll = poll_conn_test(state, TransportKind::SerialRtu);
    EXPECT_FALSE(poll.repaint);
    // Unlike a failed serial report, a silent end does not bring up the port list, even with the
    // serial transport passed here.
    EXPECT_FALSE(poll.show_port_list);
    ASSERT_TRUE(std::holds_alternative<conn_test::Done>(state));
    EXPECT_EQ(std::get<conn_test::Done>(state).result, (ConnTestResult{"Test failed", "", false, false}));
    // A finished or empty slot is left alone.
    EXPECT_FALSE(poll_conn_test(state, TransportKind::SerialRtu).repaint);
    ConnTestState none = conn_test::None{};
    EXPECT_FALSE(poll_conn_test(none, TransportKind::SerialRtu).repaint);
}

TEST(ConnTestSlot, AReportAfterTheWindowClosedIsDroppedQuietly) {
    auto [sender, receiver] = make_conn_test_channel();
    { ConnTestReceiver gone = std::move(receiver); }
    // A false return is all the worker sees when the receiver is gone; no exception reaches it.
    EXPECT_FALSE(sender.send({"Connected", "3 ms", true, false}));
}

TEST(ConnTestSlot, OnlyTheFirstReportCounts) {
    auto [sender, receiver] = make_conn_test_channel();
    EXPECT_TRUE(sender.send({"Connected", "3 ms", true, false}));
    // The second send is refused and does not replace the first report, which is still waiting to
    // be read.
    EXPECT_FALSE(sender.send({"again", "", false, false}));
    std::optional<ConnTestResult> out;
    // Ready means out has been filled, so it can be dereferenced below.
    EXPECT_EQ(receiver.poll(out), ConnTestReceiver::Poll::Ready);
    EXPECT_EQ(out->title, "Connected");
}

TEST(ConnTestSlot, TheStatusLineOfEachSlot) {
    using Look = ConnTestLine::Look;
    // An empty slot gives a default line, with nothing to draw.
    EXPECT_EQ(conn_test_line(conn_test::None{}), ConnTestLine{});
    // Running owns a receiver, so a channel is needed even though nothing is sent through it here.
    auto [sender, receiver] = make_conn_test_channel();
    EXPECT_EQ(conn_test_line(conn_test::Running{std::move(receiver), "Opening /dev/ttyUSB1…"}),
              (ConnTestLine{Look::Running, "Opening /dev/ttyUSB1…", "", ""}));
    // The detail gets its leading "· " here, and the last text joins title and detail: "Connected"
    // and "12 ms" give "Connected · 12 ms". A running slot leaves both of these empty.
    EXPECT_EQ(conn_test_line(conn_test::Done{{"Connected", "12 ms", true, false}}),
              (ConnTestLine{Look::Passed, "Connected", "· 12 ms", "Connected · 12 ms"}));
    // An empty detail must bring no separator, so the joined text is the title alone.
    EXPECT_EQ(conn_test_line(conn_test::Done{{"Test failed", "", false, false}}),
              (ConnTestLine{Look::Failed, "Test failed", "", "Test failed"}));
}

}  // namespace
}  // namespace korvel::app
