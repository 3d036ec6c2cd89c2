// The check of a connection draft: which messages, at which fields, in which order.
#include "model/views/connection/conn_validation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::app {
namespace {

// Compares the whole result of validate_conn_draft, fields, texts and order, with an expected
// list, so an extra message fails a test as much as a lost one. The cases start from a draft that
// passes and change a few fields, which ties the messages they get to that change. The expected
// texts are written out here and not taken from the code under test, so a reworded message has to
// be changed here too. The last test stands apart: it checks form_field_section, which gives the
// section of the window for a field.
const char* const kCheckNoName = "Give the connection a name.";
const char* const kCheckNoHost = "Enter the device's or converter's address.";
const char* const kCheckHostSpace = "No spaces in a host name.";
const char* const kCheckHostRefused = "No \"@\" or control characters in a host name.";
const char* const kCheckPort = "Port is 1\u201365535.";
// Expected for text that gives no 32-bit unsigned number, such as "1.5", "-3" or 4294967296. A
// number that can be read but is out of range gets one of the two texts below.
const char* const kCheckUnitNumber = "A unit ID is a whole number, 1\u2013247.";
const char* const kCheckUnitBroadcast =
    "0 is broadcast: it never replies, so it can't be polled as a device.";
const char* const kCheckUnitReserved = "248\u2013255 are reserved; device addresses are 1\u2013247.";
const char* const kCheckMaxPerRead =
    "1\u2013125: a single FC03/FC04 read can't return more than 125 registers.";

// Returns the draft by value, so a test can spoil its own copy. Fields not set here, such as
// max_per_read and the tunnel, keep defaults that pass; the first test holds them to that.
ConnDraft valid_tcp_draft() {
    ConnDraft d;
    d.name = "Pump house";
    d.transport = TransportKind::ModbusTcp;
    d.host = "192.168.50.10";
    d.port = "502";
    d.unit = "1";
    return d;
}

// Adds a tunnel with a password. The SSH port and the method stay at their defaults, and the
// default method is the password: without one, the message is about SshPassword.
ConnDraft valid_tunnel_draft() {
    ConnDraft d = valid_tcp_draft();
    d.ssh.enabled = true;
    d.ssh.host = "bastion.example.net";
    d.ssh.user = "ops";
    d.ssh.password = SecretText("pw");
    return d;
}

TEST(ValidateConnDraft, ADefaultDraftLacksOnlyItsName) {
    EXPECT_EQ(validate_conn_draft(ConnDraft{}), (ConnFormMessages{{ConnFormField::Name, kCheckNoName}}));
    EXPECT_TRUE(validate_conn_draft(valid_tcp_draft()).empty());
    EXPECT_TRUE(validate_conn_draft(valid_tunnel_draft()).empty());
}

// Spoils the nine listed fields at once. The tunnel's messages stand between Port and Unit,
// although Unit belongs to the transport section, so the order can't be had by grouping the fields
// by section.
TEST(ValidateConnDraft, MessagesComeInTheOrderOfTheForm) {
    ConnDraft d = valid_tunnel_draft();
    // An ordinary blank and an ideographic space: both are trimmed, so the name counts as empty.
    d.name = " \u3000";
    d.host = "";
    d.port = "";
    // The reset drops the host, user and password of the valid tunnel but also its switch, which
    // is set again below because a tunnel that is off gets no messages.
    d.ssh = SshDraft{};
    d.ssh.enabled = true;
    d.ssh.port = "";
    d.unit = "0";
    d.max_per_read = "";
    EXPECT_EQ(validate_conn_draft(d), (ConnFormMessages{
                                          {ConnFormField::Name, kCheckNoName},
                                          {ConnFormField::Host, kCheckNoHost},
                                          {ConnFormField::Port, kCheckPort},
                                          {ConnFormField::SshHost, "Enter the SSH server's address."},
                                          {ConnFormField::SshPort, kCheckPort},
                                          {ConnFormField::SshUser, "Enter the SSH user name."},
                                          {ConnFormField::SshPassword, "Enter the SSH password."},
                                          {ConnFormField::Unit, kCheckUnitBroadcast},
                                          {ConnFormField::MaxPerRead, kCheckMaxPerRead},
                                      }));
}

TEST(ValidateConnDraft, HostAndUserNamesRefuseSpacesAtSignsAndControlCharacters) {
    // The DEL case is split into two literals because a hex escape takes in all hex digits after
    // it: in one piece, the 7 that follows would be read as part of the escape.
    const struct {
        const char* text;
        const char* host_message;  // null: accepted
    } cases[] = {
        {"plc-7.example.net", nullptr},
        {" 10.0.0.5\t", nullptr},          // surrounding blanks are trimmed
        {"\u00A0fe80::1\u2029", nullptr},  // also Unicode ones
        {"   ", kCheckNoHost},
        {"plc 7", kCheckHostSpace},
        {"plc\u00A07", kCheckHostSpace},
        {"plc\t7", kCheckHostSpace},  // a tab is white space first
        {"ops@bastion", kCheckHostRefused},
        {"@", kCheckHostRefused},
        {"plc\x01", kCheckHostRefused},
        {"plc\x7F"
         "7",
         kCheckHostRefused},
        {"plc\u0085x", kCheckHostSpace},    // NEL is white space (and a C1 control)
        {"plc\u009Bx", kCheckHostRefused},  // a C1 control that is not white space
        {"a@b c", kCheckHostSpace},         // white space is named before the "@"
    };
    for (const auto& c : cases) {
        ConnDraft d = valid_tunnel_draft();
        d.host = c.text;
        d.ssh.host = c.text;
        d.ssh.user = c.text;
        ConnFormMessages want;
        if (c.host_message) {
            // Held as std::string so that == below compares the characters; two const char
            // pointers would be compared by address.
            const std::string host = c.host_message;
            const std::string user = host == kCheckNoHost ? "Enter the SSH user name."
                                     : host == kCheckHostSpace
                                         ? "No spaces in a user name."
                                         : "No \"@\" or control characters in a user name.";
            // For "plc 7" this gives the host text twice, at Host and SshHost, and then the user's
            // own text. An empty SSH host is the exception, as it has a message of its own.
            want = {{ConnFormField::Host, host},
                    {ConnFormField::SshHost, host == kCheckNoHost ? "Enter the SSH server's address." : host},
                    {ConnFormField::SshUser, user}};
        }
        EXPECT_EQ(validate_conn_draft(d), want) << c.text;
    }
}

TEST(ValidateConnDraft, PortsAreWholeNumbersFrom1To65535) {
    // One leading plus and blanks around the number are accepted, blanks inside it are not. 65536
    // is the first number too high, and 99999999999 no longer fits 32 bits; it must be refused and
    // not wrap into the range.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"502", true}, {"+502", true},   {" 502 ", true}, {"1", true},           {"65535", true},
                 {"0", false},  {"65536", false}, {"abc", false},  {"", false},           {"-1", false},
                 {"+", false},  {"++502", false}, {"5 02", false}, {"99999999999", false}};
    for (const auto& c : cases) {
        ConnDraft d = valid_tunnel_draft();
        d.port = c.text;
        d.ssh.port = c.text;
        const ConnFormMessages want =
            c.ok ? ConnFormMessages{}
                 : ConnFormMessages{{ConnFormField::Port, kCheckPort}, {ConnFormField::SshPort, kCheckPort}};
        EXPECT_EQ(validate_conn_draft(d), want) << c.text;
    }
}

TEST(ValidateConnDraft, OnlyTheNetworkTransportsCheckEndpointAndTunnel) {
    for (TransportKind kind : {TransportKind::SerialRtu, TransportKind::Simulator}) {
        ConnDraft d = valid_tunnel_draft();
        d.transport = kind;
        // The unit stays valid here, while the endpoint and the tunnel below are spoilt in ways
        // that a network transport would report.
        d.unit = "10";
        d.host = "";
        d.port = "x";
        d.ssh = SshDraft{};
        d.ssh.enabled = true;
        EXPECT_TRUE(validate_conn_draft(d).empty()) << int(kind);
    }
    ConnDraft rot = valid_tcp_draft();
    rot.transport = TransportKind::RtuOverTcp;
    rot.host = "";
    EXPECT_EQ(validate_conn_draft(rot), (ConnFormMessages{{ConnFormField::Host, kCheckNoHost}}));
}

TEST(ValidateConnDraft, TheTunnelAsksForTheSecretOfItsMethod) {
    ConnDraft d = valid_tunnel_draft();
    d.ssh.password = SecretText("   ");  // blanks are a password
    EXPECT_TRUE(validate_conn_draft(d).empty());

    // An empty secret with none saved is a missing password, unlike the three blanks above, which
    // are not trimmed.
    d.ssh.password = SecretText();
    EXPECT_EQ(validate_conn_draft(d),
              (ConnFormMessages{{ConnFormField::SshPassword, "Enter the SSH password."}}));
    d.ssh.password_saved = true;  // the stored one is kept
    EXPECT_TRUE(validate_conn_draft(d).empty());

    // The method decides which secret is asked for. The key path, unlike the password, is trimmed
    // first, so two blanks count as no path.
    d.ssh.auth = SshMethod::PrivateKey;
    d.ssh.key_path = "  ";
    EXPECT_EQ(validate_conn_draft(d),
              (ConnFormMessages{{ConnFormField::SshKeyPath, "Enter the path of the private key file."}}));
    d.ssh.key_path = "~/.ssh/id_ed25519";  // the pass phrase is optional
    EXPECT_TRUE(validate_conn_draft(d).empty());
}

TEST(ValidateConnDraft, TheUnitOfANewConnection) {
    // An empty unit passes. 255 passes on ModbusTcp alone; on the other three transports it is
    // reserved. Up to 4294967295, the largest 32-bit unsigned value, the number can be read and is
    // called reserved; one more can't be read, so it gets the whole-number text.
    const struct {
        const char* unit;
        TransportKind transport;
        const char* message;
    } cases[] = {
        {"", TransportKind::SerialRtu, nullptr},
        {"  ", TransportKind::SerialRtu, nullptr},
        {"1", TransportKind::SerialRtu, nullptr},
        {"+247", TransportKind::RtuOverTcp, nullptr},
        {" 10 ", TransportKind::Simulator, nullptr},
        {"0", TransportKind::ModbusTcp, kCheckUnitBroadcast},
        {"248", TransportKind::SerialRtu, kCheckUnitReserved},
        {"254", TransportKind::ModbusTcp, kCheckUnitReserved},
        {"255", TransportKind::ModbusTcp, nullptr},
        {"255", TransportKind::SerialRtu, kCheckUnitReserved},
        {"255", TransportKind::RtuOverTcp, kCheckUnitReserved},
        {"255", TransportKind::Simulator, kCheckUnitReserved},
        {"300", TransportKind::ModbusTcp, kCheckUnitReserved},
        {"4294967295", TransportKind::ModbusTcp, kCheckUnitReserved},
        {"4294967296", TransportKind::ModbusTcp, kCheckUnitNumber},
        {"1.5", TransportKind::SerialRtu, kCheckUnitNumber},
        {"-3", TransportKind::SerialRtu, kCheckUnitNumber},
        {"x", TransportKind::SerialRtu, kCheckUnitNumber},
    };
    for (const auto& c : cases) {
        ConnDraft d = valid_tcp_draft();
        d.transport = c.transport;
        d.unit = c.unit;
        const ConnFormMessages want =
            c.message ? ConnFormMessages{{ConnFormField::Unit, c.message}} : ConnFormMessages{};
        EXPECT_EQ(validate_conn_draft(d), want) << c.unit << " on " << int(c.transport);
    }

    engine::ConnectionProfile saved;
    saved.name = "Saved";
    saved.transport = engine::RtuTransport{};
    // A draft made from a profile counts as an edit of a saved connection. The same "0" in a new
    // draft gets the broadcast message, as the table shows.
    ConnDraft edit = conn_draft_from_profile(saved);
    edit.unit = "0";  // an edited connection keeps its devices: the field is not checked
    EXPECT_TRUE(validate_conn_draft(edit).empty());
}

TEST(ValidateConnDraft, MaxPerReadIs1To125) {
    // The limits are inclusive: 125 passes and 126 does not. Unlike the unit, an empty field is
    // refused.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"1", true},    {"125", true}, {" +64 ", true}, {"0", false},
                 {"126", false}, {"", false},   {"6 4", false}};
    for (const auto& c : cases) {
        ConnDraft d = valid_tcp_draft();
        d.max_per_read = c.text;
        const ConnFormMessages want =
            c.ok ? ConnFormMessages{} : ConnFormMessages{{ConnFormField::MaxPerRead, kCheckMaxPerRead}};
        EXPECT_EQ(validate_conn_draft(d), want) << c.text;
    }
}

// Nothing longer than a saved connection holds gets past the form: at the limit a text is fine, one more
// character (or byte, for paths and secrets) is named under its field.
TEST(ValidateConnDraft, TextsLongerThanASavedConnectionHolds) {
    struct Case {
        const char* what;
        // Fills the field to its limit plus extra: 0 must pass and 1 must be refused. The lambdas
        // capture nothing, so they convert to this plain function pointer.
        void (*set)(ConnDraft&, std::size_t extra);
        ConnFormField field;
        const char* message;
    };
    const Case cases[] = {
        {"name", [](ConnDraft& d, std::size_t n) { d.name = std::string(200 + n, 'n'); }, ConnFormField::Name,
         "At most 200 characters."},
        {"name in two-byte characters",
         [](ConnDraft& d, std::size_t n) {
             // The two bytes make one character, so 200 of them are 400 bytes and still pass: the
             // name's limit counts characters.
             d.name.clear();
             for (std::size_t i = 0; i < 200 + n; ++i) d.name += "\xC3\xA4";
         },
         ConnFormField::Name, "At most 200 characters."},
        {"site", [](ConnDraft& d, std::size_t n) { d.site = std::string(200 + n, 's'); }, ConnFormField::Site,
         "At most 200 characters."},
        {"host", [](ConnDraft& d, std::size_t n) { d.host = std::string(253 + n, 'h'); }, ConnFormField::Host,
         "At most 253 characters."},
        {"ssh host", [](ConnDraft& d, std::size_t n) { d.ssh.host = std::string(253 + n, 'h'); },
         ConnFormField::SshHost, "At most 253 characters."},
        {"ssh user", [](ConnDraft& d, std::size_t n) { d.ssh.user = std::string(256 + n, 'u'); },
         ConnFormField::SshUser, "At most 256 characters."},
        {"password", [](ConnDraft& d, std::size_t n) { d.ssh.password = SecretText(std::string(4096 + n, 'p')); },
         ConnFormField::SshPassword, "At most 4,096 bytes."},
        {"key path",
         [](ConnDraft& d, std::size_t n) {
             d.ssh.auth = SshMethod::PrivateKey;
             // The slash counts: 1 + 4095 is the limit of 4096 bytes, and n = 1 makes it 4097.
             d.ssh.key_path = "/" + std::string(4095 + n, 'k');
         },
         ConnFormField::SshKeyPath, "At most 4,096 bytes."},
        {"pass phrase",
         [](ConnDraft& d, std::size_t n) {
             d.ssh.auth = SshMethod::PrivateKey;
             d.ssh.key_path = "~/.ssh/id_ed25519";
             d.ssh.passphrase = SecretText(std::string(4096 + n, 'p'));
         },
         ConnFormField::SshPassphrase, "At most 4,096 bytes."},
    };
    for (const Case& c : cases) {
        ConnDraft fits = valid_tunnel_draft();
        c.set(fits, 0);
        EXPECT_TRUE(validate_conn_draft(fits).empty()) << c.what;
        ConnDraft over = valid_tunnel_draft();
        c.set(over, 1);
        EXPECT_EQ(validate_conn_draft(over), (ConnFormMessages{{c.field, c.message}})) << c.what;
    }
}

TEST(FormFieldSection, EachFieldOpensTheSectionThatShowsIt) {
    const std::pair<ConnFormField, ConnSection> cases[] = {
        {ConnFormField::Name, ConnSection::General},
        {ConnFormField::Site, ConnSection::General},
        {ConnFormField::Host, ConnSection::Transport},
        {ConnFormField::Port, ConnSection::Transport},
        {ConnFormField::Unit, ConnSection::Transport},
        {ConnFormField::MaxPerRead, ConnSection::Advanced},
        {ConnFormField::SshHost, ConnSection::SshTunnel},
        {ConnFormField::SshPort, ConnSection::SshTunnel},
        {ConnFormField::SshUser, ConnSection::SshTunnel},
        {ConnFormField::SshPassword, ConnSection::SshTunnel},
        {ConnFormField::SshKeyPath, ConnSection::SshTunnel},
        {ConnFormField::SshPassphrase, ConnSection::SshTunnel},
    };
    // The number of the field is printed on failure, as it tells which pair was wrong.
    for (const auto& [field, section] : cases) EXPECT_EQ(form_field_section(field), section) << int(field);
}

}  // namespace
}  // namespace korvel::app
