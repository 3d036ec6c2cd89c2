/*
 * Checks how connection profiles travel between structs, the JSON text of the connections file and
 * JSON value trees. Profiles built by hand are rendered and compared byte for byte with data
 * files, then read back and compared as structs. Reading is driven by tables of literal JSON,
 * where a row gives either a check on the resulting profile or the exact error text with its line
 * and column. The value tree functions run over the same profiles, but their errors carry no
 * position. Tests share no state: the builders return new profiles on each call, and saves go to a
 * temporary directory.
 */
#include "model/saved/profiles.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/test_data.hpp"

namespace korvel::app {
namespace {

using core::AddressNotation;
using core::LineSettings;
using core::Parity;
using testing::data_file;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// Sets only the five members that reading requires and leaves the rest at the struct's defaults. A
// test therefore states just what differs, and the result can stand for a profile read from a text
// without optional members.
ConnectionProfile base(std::string id, std::string name, std::string site, std::string color,
                       TransportProfile t) {
    ConnectionProfile p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.site = std::move(site);
    p.color = std::move(color);
    p.transport = std::move(t);
    return p;
}

// An empty interval means the device has none of its own, which is not the same as an interval of
// 0.
DeviceProfile device(std::uint8_t unit, std::string name, std::string map,
                     std::optional<std::uint32_t> interval, bool enabled) {
    DeviceProfile d;
    d.unit = unit;
    d.name = std::move(name);
    d.map_file = std::move(map);
    d.interval_ms = interval;
    d.enabled = enabled;
    return d;
}

// Must stay in step with connections_example.json, which both the rendering and the saving test
// compare it with.
ConnectionProfile example_profile() {
    auto p = base("simulator-client", "Simulator over TCP", "Bench", "#1E9AA6",
                  TcpTransport{"127.0.0.1", 5020, {}});
    p.devices.push_back(device(10, "Cold room controller", "cold-room-controller.korvelmap.json", {}, true));
    return p;
}

// Every transport, both SSH forms and every device field.
std::vector<ConnectionProfile> full_profiles() {
    // The order matters: other tests pick these by index, with 0 the serial line, 1 the TCP
    // profile with a zero inter-frame time, 2 the gateway without one and 3 the simulator. The
    // list must also match connections_full.json, so a change here needs the same change there.
    std::vector<ConnectionProfile> out;
    // The quotes, the backslash and the tab in the name have to be escaped in JSON, while the
    // arrow and the accented letter in the site are written as they are.
    auto rtu = base("plant-rtu", "Boiler house \"B\" \\ line\t1", "Nord \u2192 Hall \u00e9", "#C0392B",
                    RtuTransport{"/dev/ttyUSB0", LineSettings{19200, 8, Parity::Even, 1}, true});
    rtu.timeout_ms = 500;
    rtu.interval_ms = 2000;
    rtu.inter_frame_us = 1750;
    rtu.live_plant = true;
    rtu.read_only = true;
    rtu.readback = false;
    rtu.allow_broadcast = true;
    rtu.max_per_read = 125;
    rtu.retries = 3;
    rtu.notation = AddressNotation::Modicon;
    rtu.devices.push_back(device(1, "Burner\x01/ctl", "burner.korvelmap.json", 250, false));
    rtu.devices.push_back(device(247, "Pump", "pump.korvelmap.json", {}, true));
    out.push_back(rtu);

    auto tcp = base(
        "remote-tcp", "Remote TCP", "Site A", "#1E9AA6",
        TcpTransport{"10.0.0.5", 502, SshProfile{"bastion.example.net", 2222, "ops", SshAuthPassword{}}});
    // An explicit 0 must survive saving as 0 and not turn into an absent value, so the writer has
    // to test for presence and not for zero.
    tcp.inter_frame_us = 0;
    tcp.notation = AddressNotation::OneBased;
    out.push_back(tcp);

    auto gw = base("gateway", "Gateway", "Site A", "#7B61D1",
                   RtuOverTcpTransport{"gw.local", 4001, LineSettings{9600, 7, Parity::Odd, 2},
                                       SshProfile{"jump", 22, "me", SshAuthKey{"~/.ssh/id_ed25519"}}});
    gw.timeout_ms = 1000;
    gw.interval_ms = 5000;
    gw.max_per_read = 0;
    // 255 is the largest value of the 8-bit retries field; one more is refused on reading.
    gw.retries = 255;
    // Unit 0 and an empty name are carried through unchanged, which shows that neither is treated
    // as a missing member.
    gw.devices.push_back(device(0, "", "x.json", {}, true));
    out.push_back(gw);

    auto sim =
        base("sim", "Simulator", "Bench", "#7B61D1",
             SimulatorTransport{"cold-room-controller.korvelmap.json", 10, "127.0.0.1:5020", false, {}});
    // The largest 32-bit value, and 65535 below the largest 16-bit one, must pass through text and
    // back without wrapping or turning into floating point.
    sim.timeout_ms = 4294967295u;
    sim.interval_ms = 0;
    sim.max_per_read = 65535;
    out.push_back(sim);
    return out;
}

TEST(ConnectionsWrite, WorkedExampleByteForByte) {
    // The comparison covers member order, indentation and line ends too, so a change in layout
    // alone fails here.
    EXPECT_EQ(render_connections({example_profile()}), data_file("connections_example.json"));
}

TEST(ConnectionsWrite, EveryTransportSshFormAndDeviceFieldByteForByte) {
    EXPECT_EQ(render_connections(full_profiles()), data_file("connections_full.json"));
}

TEST(ConnectionsWrite, EmptyListAndOmissions) {
    EXPECT_EQ(render_connections({}), "[]");
    // An absent ssh or inter_frame_us is left out of the text and not written as null, but an
    // empty device list is still written as []. The text ends at the closing bracket, without a
    // line feed.
    std::string text = render_connections({base("a", "A", "S", "#000000", TcpTransport{"h", 1, {}})});
    EXPECT_NE(text.find("\n    \"devices\": []\n  }\n]"), std::string::npos) << text;
    EXPECT_EQ(text.find("ssh"), std::string::npos);
    EXPECT_EQ(text.find("inter_frame_us"), std::string::npos);
    EXPECT_EQ(text.back(), ']');
}

TEST(ConnectionsWrite, EscapesControlCharactersOnly) {
    auto p = base("\x1f\b\f\r\n", "\u00e9\u2192/\x7f", "", "", TcpTransport{"h", 1, {}});
    std::string text = render_connections({p});
    EXPECT_NE(text.find(R"("id": "\u001f\b\f\r\n")"), std::string::npos) << text;
    EXPECT_NE(text.find("\"name\": \"\u00e9\u2192/\x7f\""), std::string::npos) << text;
}

TEST(ConnectionsRoundTrip, SavedTextReadsBackTheSameProfiles) {
    // Reading is checked against the writer's own output, so this covers the pair together; the
    // byte comparisons above keep both from drifting in the same way unnoticed.
    auto profiles = full_profiles();
    auto back = parse_connections(render_connections(profiles));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, profiles);
    // inter_frame_us 0 and absent read back differently; a simulator line of null reads as absent.
    EXPECT_EQ((*back)[1].inter_frame_us, std::optional<std::uint32_t>(0));
    EXPECT_FALSE((*back)[2].inter_frame_us.has_value());
    EXPECT_FALSE(std::get<SimulatorTransport>((*back)[3].transport).line.has_value());
}

TEST(ConnectionsSave, ThroughTheTemporaryFile) {
    TempDir dir;
    auto path = dir / "connections.json";
    ASSERT_TRUE(save_connections_file(path, {example_profile()}));
    EXPECT_EQ(slurp(path), data_file("connections_example.json"));
    // After a successful save nothing may be left under the temporary name.
    EXPECT_FALSE(std::filesystem::exists(dir / "connections.json.tmp"));

    // A file name without an extension is written first beside it with ".json.tmp" appended.
    std::filesystem::create_directory(dir / "profiles.json.tmp");
    // The directory created above occupies the temporary name, so the file cannot be opened for
    // writing. The error text joins the system's message with its number, here 21 for EISDIR.
    auto r = save_connections_file(dir / "profiles", {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Is a directory (os error 21)");
}

TEST(ConnectionsSave, FailedSaveLeavesThePreviousFileByteForByte) {
    TempDir dir;
    auto path = dir / "connections.json";
    spit(path, data_file("connections_full.json"));
    // A directory that is not empty blocks the temporary name and cannot be cleared by a plain
    // remove, so the save has to fail before it reaches the real file.
    std::filesystem::create_directories(dir / "connections.json.tmp" / "x");
    // The list to save is empty on purpose: had it reached the file, the content would differ from
    // what was put there.
    EXPECT_FALSE(save_connections_file(path, {}));
    EXPECT_EQ(slurp(path), data_file("connections_full.json"));
}

// The shortest TCP transport that reads: the type and the two members without a default.
constexpr const char* kTcpT = R"({"type": "tcp", "host": "h", "port": 1})";

// Places `members` directly behind the transport inside a single record. It adds no separator, so
// the argument must be empty or begin with a comma, as in `, "retries": 3`.
std::string with_members(const std::string& members) {
    return "[{\"id\": \"i\", \"name\": \"n\", \"site\": \"s\", \"color\": \"c\", \"transport\": " +
           std::string(kTcpT) + members + "}]";
}

TEST(ConnectionsRead, DefaultsFromTheFiveRequiredMembers) {
    auto want = base("i", "n", "s", "c", TcpTransport{"h", 1, {}});
    // The second text gives the record as an array, with values matched to fields by position.
    // Members missing at its end take the same defaults as members missing from an object.
    for (const std::string& text :
         {with_members(""), std::string("[[\"i\", \"n\", \"s\", \"c\", ") + kTcpT + "]]"}) {
        auto r = parse_connections(text);
        ASSERT_TRUE(r) << text << " -> " << r.error();
        ASSERT_EQ(r->size(), 1u);
        const auto& p = (*r)[0];
        EXPECT_EQ(p, want);
        // The numbers are spelled out because `want` takes its values from the struct's own
        // defaults. If one of those changed, comparing with `want` would still pass.
        EXPECT_EQ(p.timeout_ms, 300u);
        EXPECT_EQ(p.interval_ms, 1000u);
        EXPECT_FALSE(p.inter_frame_us);
        EXPECT_FALSE(p.live_plant || p.read_only || p.allow_broadcast);
        EXPECT_TRUE(p.readback);
        EXPECT_EQ(p.max_per_read, 64);
        EXPECT_EQ(p.retries, 0);
        EXPECT_EQ(p.notation, AddressNotation::Protocol);
        EXPECT_TRUE(p.devices.empty());
    }
}

TEST(ConnectionsRead, LenientForms) {
    struct Case {
        std::string text;
        std::function<void(const ConnectionProfile&)> check;
    };
    const Case cases[] = {
        {"[{\"transport\": {\"port\": 7, \"host\": \"x\", \"type\": \"tcp\", \"line\": 5}, \"id\": \"i\", "
         "\"name\": "
         "\"n\", \"site\": \"s\", \"color\": \"c\"}]",
         [](const ConnectionProfile& p) {
             // The type may come after the members it governs. A "line" is no member of a TCP
             // transport, so it is skipped even though 5 would not be a valid line.
             EXPECT_EQ(p.transport, TransportProfile(TcpTransport{"x", 7, {}}));
         }},
        {with_members(R"(, "notation": {"modicon": null})"),
         [](const ConnectionProfile& p) { EXPECT_EQ(p.notation, AddressNotation::Modicon); }},
        {with_members(R"(, "unknown": {"deep": [1, {"x": null}]}, "inter_frame_us": null)"),
         [](const ConnectionProfile& p) { EXPECT_FALSE(p.inter_frame_us); }},
        {"[{\"id\": \"i\", \"name\": \"n\", \"site\": \"s\", \"color\": \"c\", \"transport\": [\"tcp\", "
         "\"h\", 2, "
         "[\"b\", 23, \"u\", [1, \"k\"]]]}]",
         [](const ConnectionProfile& p) {
             // Transport, SSH settings and authentication are all arrays here, read by position.
             // The authentication method is given by index, where 0 is the password and 1 the key,
             // so [1, "k"] is the key file "k".
             EXPECT_EQ(p.transport,
                       TransportProfile(TcpTransport{"h", 2, SshProfile{"b", 23, "u", SshAuthKey{"k"}}}));
         }},
        {"[{\"id\": \"i\", \"name\": \"n\", \"site\": \"s\", \"color\": \"c\", \"transport\": {\"type\": "
         "\"rtu\", "
         "\"path\": \"/dev/x\", \"line\": {\"baud\": 1, \"data_bits\": 8, \"parity\": {\"odd\": {}}, "
         "\"stop_bits\": "
         "1}}}]",
         [](const ConnectionProfile& p) {
             // A parity may be written as an object whose single key is its name. Inside a
             // transport an empty object is accepted as that key's value, whereas the notation of
             // a value tree takes only null there.
             EXPECT_EQ(p.transport,
                       TransportProfile(RtuTransport{"/dev/x", LineSettings{1, 8, Parity::Odd, 1}, false}));
         }},
        {"[{\"id\": \"i\", \"name\": \"n\", \"site\": \"s\", \"color\": \"c\", \"transport\": {\"type\": "
         "\"tcp\", "
         "\"host\": \"h\", \"port\": 1, \"ssh\": {\"host\": \"b\", \"user\": \"u\", \"auth\": {\"x\": 1, "
         "\"method\": "
         "\"password\"}}}}]",
         [](const ConnectionProfile& p) {
             // Without a port the SSH server gets 22. The unknown member ahead of "method" shows
             // that the method need not come first.
             EXPECT_EQ(p.transport,
                       TransportProfile(TcpTransport{"h", 1, SshProfile{"b", 22, "u", SshAuthPassword{}}}));
         }},
        {"[{\"id\": \"i\", \"name\": \"n\", \"site\": \"s\", \"color\": \"c\", \"transport\": "
         "[\"simulator\", \"m\", "
         "3, \"b\"], \"devices\": [[5, \"d\", \"m\"], {\"unit\": 6, \"name\": \"e\", \"map_file\": \"f\", "
         "\"interval_ms\": null}]}]",
         [](const ConnectionProfile& p) {
             // Three values after the type are enough for a simulator: the flag behind them
             // becomes true and the line stays absent.
             EXPECT_EQ(p.transport, TransportProfile(SimulatorTransport{"m", 3, "b", true, {}}));
             ASSERT_EQ(p.devices.size(), 2u);
             EXPECT_EQ(p.devices[0], device(5, "d", "m", {}, true));
             // An interval of null reads the same as a missing one, and a device without "enabled"
             // is enabled.
             EXPECT_EQ(p.devices[1], device(6, "e", "f", {}, true));
         }},
    };
    for (const auto& c : cases) {
        auto r = parse_connections(c.text);
        ASSERT_TRUE(r) << c.text << " -> " << r.error();
        ASSERT_EQ(r->size(), 1u);
        c.check((*r)[0]);
    }
    // A repeated member that is no field is skipped like any unknown member.
    auto repeated = parse_connections(
        R"([{"id": "i", "name": "n", "site": "s", "color": "c", "transport": {"type": "tcp", "host": "h", "port": 1,
            "note": 1, "note": {"a": 1, "a": 2}}, "x": 1, "x": 2}])");
    ASSERT_TRUE(repeated) << repeated.error();
    EXPECT_EQ((*repeated)[0].transport, TransportProfile(TcpTransport{"h", 1, {}}));

    // White space around the list is allowed, and an empty list is a success without profiles, not
    // an error.
    auto empty = parse_connections(" []\n");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// Errors of meaning point just after the last character the reader took: the end of a mistyped
// value, the closing bracket of a record with a missing member, the repeated key, or the end of
// the transport for anything wrong inside it.
TEST(ConnectionsRead, ErrorTextsWithLineAndColumn) {
    struct Case {
        std::string text;
        std::string message;
        std::string until;  // the error's column is just after the last occurrence of this (line 1)
    };
    // Stops where the transport's value belongs, so a row appends the transport, further members
    // and the closing brackets.
    const std::string head = R"([{"id": "i", "name": "n", "site": "s", "color": "c", "transport": )";
    const std::string tcp = kTcpT;
    // Leaves the SSH object and the transport open as well as the record. A row that adds an
    // authentication object therefore closes four braces before the final bracket.
    const std::string ssh_head =
        R"({"type": "tcp", "host": "h", "port": 1, "ssh": {"host": "b", "user": "u")";
    const std::string rtu_head = R"({"type": "rtu", "path": "p", "line": )";
    // Numbers are judged by how they are written: 2e3 is a whole number but counts as floating
    // point and is shown as 2000.0. 70000 is an integer and only out of range for 16 bits, so it
    // gets "invalid value" and not "invalid type".
    const Case cases[] = {
        {"{}", "invalid type: map, expected a sequence", ""},
        {"\"x\"", "invalid type: string \"x\", expected a sequence", "\"x\""},
        {"[1]", "invalid type: integer `1`, expected struct ConnectionProfile", "[1"},
        {"[] []", "trailing characters", "[] ["},
        {head + tcp + R"(, "readback": null}])", "invalid type: null, expected a boolean", "null"},
        {head + tcp + R"(, "max_per_read": 70000}])", "invalid value: integer `70000`, expected u16",
         "70000"},
        {head + tcp + R"(, "timeout_ms": 1.5}])", "invalid type: floating point `1.5`, expected u32", "1.5"},
        {head + tcp + R"(, "timeout_ms": 2e3}])", "invalid type: floating point `2000.0`, expected u32",
         "2e3"},
        {head + tcp + R"(, "devices": [{"unit": -1, "name": "d", "map_file": "m"}]}])",
         "invalid value: integer `-1`, expected u8", "-1"},
        {head + tcp + R"(, "devices": [[1, "d"]]}])",
         "invalid length 2, expected struct DeviceProfile with 5 elements", "[1, \"d\"]"},
        {head + tcp + R"(, "devices": {}}])", "invalid type: map, expected a sequence", "\"devices\": "},
        {head + tcp + R"(, "devices": [5]}])", "invalid type: integer `5`, expected struct DeviceProfile",
         "[5"},
        {head + tcp + R"(, "retries": 1, "retries": 2}])", "duplicate field `retries`",
         "\"retries\": 1, \"retries\""},
        {head + tcp + R"(, "notation": "Modicon"}])",
         "unknown variant `Modicon`, expected one of `protocol`, `one_based`, `modicon`", "\"Modicon\""},
        {head + tcp + R"(, "notation": null}])", "expected value", "\"notation\": n"},
        {head + tcp + R"(, "notation": ["modicon"]}])", "expected value", "\"notation\": ["},
        {head + tcp + R"(, "notation": {"x": null}}])",
         "unknown variant `x`, expected one of `protocol`, `one_based`, `modicon`", "{\"x\""},
        {R"([{"id": "i", "color": "c"}])", "missing field `name`", "\"c\"}"},
        {head + "{}}]", "missing field `type`", head + "{}"},
        {head + "\"tcp\"}]", "invalid type: string \"tcp\", expected internally tagged enum TransportProfile",
         head + "\"tcp\""},
        {head + "{\"type\": \"udp\"}}]",
         "unknown variant `udp`, expected one of `rtu`, `tcp`, `rtu_over_tcp`, `simulator`", "\"udp\"}"},
        {head + "{\"type\": 1}}]", "invalid type: integer `1`, expected variant identifier", "1}"},
        {head + "{\"type\": \"tcp\", \"type\": \"tcp\"}}]", "duplicate field `type`", "\"tcp\", \"type\""},
        {head + "{\"host\": \"a\", \"type\": \"tcp\", \"host\": \"b\"}}]", "duplicate field `host`",
         "\"tcp\", \"host\""},
        {head + "[]}]", "missing field `type`", head + "[]"},
        {head + "[\"tcp\", \"h\"]}]",
         "invalid length 1, expected struct variant TransportProfile::Tcp with 3 elements", "\"h\"]"},
        {head + "[\"tcp\", \"h\", 1, null, 5]}]", "invalid length 4, expected 3 elements in sequence", "5]"},
        {head + rtu_head + R"({"baud": 1, "data_bits": 8, "parity": "EVEN", "stop_bits": 1}}}])",
         "unknown variant `EVEN`, expected one of `none`, `even`, `odd`", "1}}"},
        {head + rtu_head + R"({"baud": 1, "data_bits": 8, "parity": 5, "stop_bits": 1}}}])",
         "invalid type: integer `5`, expected string or map", "1}}"},
        {head + rtu_head + R"({"baud": 1, "data_bits": 8, "parity": {}, "stop_bits": 1}}}])",
         "invalid value: map, expected map with a single key", "1}}"},
        {head + rtu_head + R"([1, 8, "none"]}}])",
         "invalid length 3, expected struct LineSettings with 4 elements", "]}"},
        {head + ssh_head + R"(, "auth": {"method": 1}}}}])", "missing field `path`", "}}}"},
        {head + ssh_head + R"(, "auth": {"method": 2}}}}])",
         "invalid value: integer `2`, expected variant index 0 <= i < 2", "}}}"},
        {head + ssh_head + R"(, "auth": {"method": "agent"}}}}])",
         "unknown variant `agent`, expected `password` or `key`", "}}}"},
        {head + ssh_head + R"(, "auth": ["password", 1]}}}])",
         "invalid length 1, expected 0 elements in sequence", "]}}"},
        {head + ssh_head + R"(}}}])", "missing field `auth`", "}}"},
        {"[{\"id\": tru}]", "expected ident", "tru}"},
        {"[{\"id\": \"i\",}]", "trailing comma", ",}"},
        {"[{\"id\" \"i\"}]", "expected `:`", "\"id\" \""},
        {"[{\"id\": \"\\x\"}]", "invalid escape", ": \"\\"},
        {"[{\"id\": 01}]", "invalid number", "01"},
        {"[{1: 2}]", "key must be a string", "{1"},
        {"[{\"id\": \"\\ud800\"}]", "lone leading surrogate in hex escape", ": \"\\"},
        {"[{\"id\": \"\\u12\"}]", "invalid escape", ": \"\\"},
        {"[{\"x\": [1 2]}]", "expected `,` or `]`", "[1 2"},
        {"[{\"id\" : \"i\" \"x\"}]", "expected `,` or `}`", "\"i\" \""},
        {"[{\"id\": \"i\"", "EOF while parsing an object", "\"i\""},
        {"[", "EOF while parsing a list", "["},
        {"", "EOF while parsing a value", ""},
    };
    for (const auto& c : cases) {
        auto r = parse_connections(c.text);
        ASSERT_FALSE(r) << c.text;
        // The byte offset of the marker plus its length gives the column of its last byte: for
        // "[1]" with the marker "[1" that is 0 + 2 = 2. The search stops at the first match, so a
        // marker must be long enough to be unique, which is why a repeated key is given together
        // with its first occurrence. An empty marker stands for column 0, where nothing has been
        // taken yet.
        std::size_t col = c.until.empty() ? 0 : c.text.find(c.until) + c.until.size();
        EXPECT_EQ(r.error(), c.message + " at line 1 column " + std::to_string(col)) << c.text;
    }
    // Lines count line feeds; columns count bytes, so a multi-byte character counts for each byte.
    EXPECT_EQ(parse_connections("[\n  {\"id\": \"i\", \"color\": \"c\"}\n]").error(),
              "missing field `name` at line 2 column 27");
    EXPECT_EQ(parse_connections("[{\"id\": \"a\nb\"}]").error(),
              "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0");
    // The two characters of the id take 2 + 3 = 5 bytes, which puts the closing brace at column
    // 26; counted in characters it would be 23.
    EXPECT_EQ(parse_connections("[{\"id\": \"\u00e9\u2192\", \"x\": tru}]").error(),
              "expected ident at line 1 column 26");
    EXPECT_EQ(parse_connections("[\n").error(), "EOF while parsing a list at line 2 column 0");
}

TEST(ConnectionsRead, TextsOfWhatWasFound) {
    // Only the start of the message is compared, up to " at ", because positions are covered by
    // the test above.
    struct Case {
        std::string member;
        std::string error_start;
    };
    // Strings are quoted in messages with their special characters escaped again. 4294967296 is
    // one past the 32-bit range and is still reported as an integer, but 18446744073709551616 is
    // one past the unsigned 64-bit range, so it is read as floating point.
    const Case cases[] = {
        {R"("live_plant": "yes")", "invalid type: string \"yes\", expected a boolean at "},
        {R"("live_plant": "a\"b\\c\nd")", "invalid type: string \"a\\\"b\\\\c\\nd\", expected a boolean at "},
        {R"("devices": [{"unit": 1, "map_file": "m", "name": 5}])",
         "invalid type: integer `5`, expected a string at "},
        {R"("devices": [{"unit": 1, "map_file": "m", "name": [1]}])",
         "invalid type: sequence, expected a string at "},
        {R"("devices": [{"unit": 1, "map_file": "m", "name": {"a": 1}}])",
         "invalid type: map, expected a string at "},
        {R"("devices": [{"unit": 1, "map_file": "m", "name": true}])",
         "invalid type: boolean `true`, expected a string at "},
        {R"("timeout_ms": 4294967296)", "invalid value: integer `4294967296`, expected u32 at "},
        {R"("timeout_ms": -5)", "invalid value: integer `-5`, expected u32 at "},
        {R"("retries": 256)", "invalid value: integer `256`, expected u8 at "},
        {R"("timeout_ms": 18446744073709551616)",
         "invalid type: floating point `18446744073709551616.0`, expected u32 at "},
    };
    // with_members adds no comma of its own, so it is put in front here.
    for (const auto& c : cases) {
        auto r = parse_connections(with_members(", " + c.member));
        ASSERT_FALSE(r) << c.member;
        EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error();
    }
}

TEST(ConnectionsRead, RecursionLimitAt128Levels) {
    // The list is the first level; inside the transport, the gathered members count on.
    const std::string head =
        R"([{"id": "i", "name": "n", "site": "s", "color": "c", "transport": {"type": "tcp",
        "host": "h", "port": 1, "extra": )";
    // Puts `levels` nested arrays into a member no transport has. They are never matched against a
    // type, so depth is the only thing that can be wrong with them.
    auto nested = [&](std::size_t levels) {
        return head + std::string(levels, '[') + std::string(levels, ']') + "}}]";
    };
    // transport = level 3, so "extra" holds levels 4 and deeper.
    EXPECT_TRUE(parse_connections(nested(124))) << "127 levels";
    auto r = parse_connections(nested(125));
    ASSERT_FALSE(r);
    // At the bracket that opens level 128, the 125th of the run.
    const std::size_t line2 = head.size() - head.rfind('\n') - 1;
    EXPECT_EQ(r.error(), "recursion limit exceeded at line 2 column " + std::to_string(line2 + 125));

    // A mistyped value is refused at its bracket, without reading into it.
    auto typed = parse_connections("[{\"id\": " + std::string(300, '[') + "}]");
    ASSERT_FALSE(typed);
    // 300 brackets would exceed the depth limit, but the type is checked first. Column 8 is the
    // space in front of the first bracket, which has not been taken yet.
    EXPECT_EQ(typed.error(), "invalid type: sequence, expected a string at line 1 column 8");
}

// ---- Value trees ---------------------------------------------------------------------------

TEST(ProfileValue, BuildersAndWholeProfileInKeyOrder) {
    // A plain nlohmann object keeps its keys sorted, so the dumps below are in alphabetical order
    // whatever the order of insertion.
    nlohmann::json o = nlohmann::json::object();
    line_entry_to_value(o, LineSettings{19200, 8, Parity::Even, 1});
    // In a value tree absent SSH settings are an explicit null, unlike in the saved text, where
    // the member is left out.
    ssh_to_value(o, std::nullopt);
    EXPECT_EQ(o.dump(), R"({"line":{"baud":19200,"data_bits":8,"parity":"even","stop_bits":1},"ssh":null})");
    // The second call on the same object replaces the null entry written above.
    ssh_to_value(o, SshProfile{"b", 22, "u", SshAuthKey{"k"}});
    EXPECT_EQ(o["ssh"].dump(), R"({"auth":{"method":"key","path":"k"},"host":"b","port":22,"user":"u"})");

    auto v = profile_to_value(full_profiles()[0]);
    std::vector<std::string> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"allow_broadcast", "color", "devices", "id", "inter_frame_us",
                                              "interval_ms", "live_plant", "max_per_read", "name", "notation",
                                              "read_only", "readback", "retries", "site", "timeout_ms",
                                              "transport"}));
    EXPECT_EQ(
        v["devices"][0].dump(),
        R"({"enabled":false,"interval_ms":250,"map_file":"burner.korvelmap.json","name":"Burner\u0001/ctl","unit":1})");
    EXPECT_EQ(profile_to_value(full_profiles()[3])["transport"]["line"], nullptr);
}

TEST(ProfileValue, ReadsBackEveryProfile) {
    // Absent values are null in the tree, as the simulator's line shows, so equality here also
    // proves that null is read back as absent.
    for (const auto& p : full_profiles()) {
        auto back = profile_from_value(profile_to_value(p));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, p);
    }
}

TEST(ProfileValue, ErrorsCarryNoPosition) {
    // The tree is built by the JSON library, which throws on malformed text. Only errors of
    // meaning can reach profile_from_value, and a tree no longer knows lines or columns.
    auto tree = [](const char* text) { return nlohmann::json::parse(text); };
    struct Case {
        const char* text;
        const char* error;
    };
    // Missing fields are reported in field order, so a record without id, color and transport
    // names the id. A record has 16 fields and a device 5, so arrays of 17 and 6 values are
    // refused, while shorter arrays may rely on defaults.
    const Case cases[] = {
        {R"({"id": "i"})", "missing field `name`"},
        {R"({"name": "n", "site": "s"})", "missing field `id`"},
        {R"(["i", "n", "s", "c", {"type": "tcp", "host": "h", "port": 1}, 1, 2, null, false, false, true, false, 1, 1,
            "protocol", [], "extra"])",
         "invalid length 17, expected fewer elements in array"},
        {R"(5)", "invalid type: integer `5`, expected struct ConnectionProfile"},
        {R"({"id": "i", "name": "n", "site": "s", "color": "c", "transport": {"type": "tcp", "host": "h", "port": 1},
            "notation": 3})",
         "invalid type: integer `3`, expected string or map"},
        {R"({"id": "i", "name": "n", "site": "s", "color": "c", "transport": {"type": "tcp", "host": "h", "port": 1},
            "notation": {"modicon": null, "protocol": null}})",
         "invalid value: map, expected map with a single key"},
        {R"({"id": "i", "name": "n", "site": "s", "color": "c", "transport": {"type": "tcp", "host": "h", "port": 1},
            "notation": {"modicon": {}}})",
         "invalid type: map, expected unit"},
        {R"({"id": "i", "name": "n", "site": "s", "color": "c", "transport": {"type": "tcp", "host": "h", "port": 1},
            "devices": [[1, "d", "m", null, true, 9]]})",
         "invalid length 6, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        auto r = profile_from_value(tree(c.text));
        ASSERT_FALSE(r) << c.text;
        // The whole text is compared, so an appended position would fail the test.
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
    // The later of two repeated keys wins when the import turns its text into a tree.
    auto later = profile_from_value(tree(
        R"({"id": "a", "id": "b", "name": "n", "site": "s", "color": "c", "transport": {"type": "tcp", "host": "h", "port": 1},
            "notation": {"modicon": null}})"));
    // parse_connections refuses a repeated field, but here the library has already merged the two
    // ids before profile_from_value sees them.
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ(later->id, "b");
    EXPECT_EQ(later->notation, AddressNotation::Modicon);
}

}  // namespace
}  // namespace korvel::app
