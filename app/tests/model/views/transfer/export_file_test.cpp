/*
 * Pins the text of a connections export and the rules for accepting one. build_export_document
 * turns profiles into JSON and asks a secret store, if it is given one, for the SSH secrets of
 * tunnelled connections; a failed lookup ends the whole export. parse_export_document checks only
 * the envelope and hands back the list of elements unread. The profiles come from a shared fixture
 * whose order matters, since the tests address them by index: 1 and 2 are the tunnelled ones. The
 * store is keyed by profile id and kind of secret, and can be told to fail.
 */
#include "model/views/transfer/export_file.hpp"

#include <gtest/gtest.h>

#include "support/transfer_profiles.hpp"

namespace korvel::app {
namespace {

using testing::FlakySecretStore;
using testing::transfer_profiles;

TEST(ExportDocument, EmptyListIsFiveLines) {
    auto text = build_export_document({}, nullptr);
    ASSERT_TRUE(text.ok()) << text.error();
    // An empty list stays on one line as [], and no line break follows the closing brace.
    EXPECT_EQ(*text, "{\n  \"type\": \"Korvel Connections\",\n  \"version\": 1,\n  \"connections\": []\n}");
}

TEST(ExportDocument, ElementsHaveNoIdAndSortedKeysByteForByte) {
    std::vector<ConnectionProfile> profiles = transfer_profiles();
    // Keeps the serial connection and the tunnelled PLC, enough to show both kinds of transport
    // while the expected text stays readable.
    profiles.resize(2);
    profiles[1].name = "Tab\there \"q\" \x01 \xC3\xA9";
    FlakySecretStore secrets;
    secrets.entries[{"plc", SecretKind::SshPassword}] = "hunter2";
    // The tunnel logs in by password, yet a stored pass phrase is expected in the file as well.
    // Both kinds are exported whenever the store has them, whatever the login method says.
    secrets.entries[{"plc", SecretKind::SshKeyPassphrase}] = "phrase";
    auto text = build_export_document(profiles, &secrets);
    ASSERT_TRUE(text.ok()) << text.error();
    // The envelope keeps the order type, version, connections, while the keys inside each
    // connection are sorted. Options that are not set are left out altogether: the second
    // connection has no inter_frame_us and its device no interval_ms. The secrets sit beside the
    // connection's other fields, not inside the ssh object. Any change in spacing, order or
    // escaping breaks this comparison.
    const std::string expected = R"({
  "type": "Korvel Connections",
  "version": 1,
  "connections": [
    {
      "allow_broadcast": false,
      "color": "#3574F0",
      "devices": [
        {
          "enabled": true,
          "interval_ms": 500,
          "map_file": "meter.korvelmap.json",
          "name": "Meter",
          "unit": 3
        }
      ],
      "inter_frame_us": 1750,
      "interval_ms": 1000,
      "live_plant": false,
      "max_per_read": 64,
      "name": "Bench RS-485",
      "notation": "protocol",
      "read_only": false,
      "readback": true,
      "retries": 0,
      "site": "Plant",
      "timeout_ms": 300,
      "transport": {
        "echo": false,
        "line": {
          "baud": 19200,
          "data_bits": 8,
          "parity": "even",
          "stop_bits": 1
        },
        "path": "/dev/ttyUSB0",
        "type": "rtu"
      }
    },
    {
      "allow_broadcast": false,
      "color": "#3574F0",
      "devices": [
        {
          "enabled": true,
          "map_file": "plc.korvelmap.json",
          "name": "PLC",
          "unit": 1
        }
      ],
      "interval_ms": 1000,
      "live_plant": false,
      "max_per_read": 64,
      "name": "Tab\there \"q\" \u0001 é",
      "notation": "protocol",
      "read_only": false,
      "readback": true,
      "retries": 0,
      "site": "Plant",
      "ssh_key_passphrase": "phrase",
      "ssh_password": "hunter2",
      "timeout_ms": 300,
      "transport": {
        "host": "10.0.0.5",
        "port": 502,
        "ssh": {
          "auth": {
            "method": "password"
          },
          "host": "bastion.example",
          "port": 22,
          "user": "ops"
        },
        "type": "tcp"
      }
    }
  ]
})";
    EXPECT_EQ(*text, expected);
}

TEST(ExportDocument, SecretsOnlyForTunnelledNetworkConnections) {
    const std::vector<ConnectionProfile> profiles = transfer_profiles();
    FlakySecretStore secrets;
    for (const ConnectionProfile& p : profiles) {
        // Every profile gets a password in the store, even those without a tunnel. Their absence
        // from the file is then the exporter's decision and not the result of an empty store.
        secrets.entries[{p.id, SecretKind::SshPassword}] = "pw-" + p.id;
        // The PLC is left without a pass phrase to show that a secret the store doesn't have
        // leaves its key out, with no empty string or error in its place.
        if (p.id != "plc") secrets.entries[{p.id, SecretKind::SshKeyPassphrase}] = "pp-" + p.id;
    }
    auto text = build_export_document(profiles, &secrets);
    ASSERT_TRUE(text.ok()) << text.error();
    const auto doc = nlohmann::ordered_json::parse(*text);
    const auto& list = doc["connections"];
    // The checks below use fixed indexes up to 4, so a shorter list has to stop the test here.
    ASSERT_EQ(list.size(), profiles.size());
    struct Case {
        std::size_t index;
        const char* password;
        // A null pointer means the key must be absent, which differs from a key that is present
        // with an empty value.
        const char* passphrase;
    };
    for (const Case& c : {Case{0, nullptr, nullptr}, Case{1, "pw-plc", nullptr},
                          Case{2, "pw-line-a", "pp-line-a"}, Case{3, nullptr, nullptr}, Case{4, nullptr, nullptr}}) {
        SCOPED_TRACE(c.index);
        const auto& e = list[c.index];
        EXPECT_FALSE(e.contains("id"));
        EXPECT_EQ(e.contains("ssh_password"), c.password != nullptr);
        EXPECT_EQ(e.contains("ssh_key_passphrase"), c.passphrase != nullptr);
        if (c.password) {
            EXPECT_EQ(e["ssh_password"], c.password);
        }
        if (c.passphrase) {
            EXPECT_EQ(e["ssh_key_passphrase"], c.passphrase);
        }
    }
    // Absent options and lines.
    EXPECT_FALSE(list[3]["transport"].contains("ssh"));
    // Absent values are written in two ways: a missing tunnel drops the ssh key, while missing
    // line settings keep the line key with a null value.
    EXPECT_TRUE(list[4]["transport"]["line"].is_null());
    EXPECT_FALSE(list[1].contains("inter_frame_us"));
    // Without a source nothing is looked up.
    auto plain = build_export_document(profiles, nullptr);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->find("ssh_password"), std::string::npos);
}

TEST(ExportDocument, UnreadableSecretStopsTheExport) {
    FlakySecretStore secrets;
    // Makes the store's lookups fail, which is not the same as having no entry: a missing secret
    // is skipped, but an unreadable one must not silently produce an incomplete file.
    secrets.failing_get = true;
    auto text = build_export_document(transfer_profiles(), &secrets);
    ASSERT_FALSE(text.ok());
    // The message names the connection the user has to look at and ends with the store's own
    // reason.
    EXPECT_EQ(text.error(), "\"Irrigation PLC\": could not read its SSH secret: keychain is locked");
    // Connections without a tunnel never ask.
    std::vector<ConnectionProfile> untunnelled = transfer_profiles();
    // Removes indexes 1 and 2, the tunnelled connections; the end of the range is exclusive. The
    // same failing store must then go unnoticed.
    untunnelled.erase(untunnelled.begin() + 1, untunnelled.begin() + 3);
    EXPECT_TRUE(build_export_document(untunnelled, &secrets).ok());
}

// Only the envelope and the number of elements are checked here. Whether each profile survives the
// trip field by field is left to the import tests.
TEST(ExportDocument, WrittenFileReadsBack) {
    auto text = build_export_document(transfer_profiles(), nullptr);
    ASSERT_TRUE(text.ok());
    auto list = parse_export_document(*text);
    ASSERT_TRUE(list.ok()) << list.error();
    EXPECT_EQ(list->size(), transfer_profiles().size());
}

// The order is JSON syntax, type, version, then the list. Inputs with two faults prove it: a wrong
// type without a version is reported for its type, and the largest version without a list is
// reported for its version.
TEST(ParseExportDocument, EnvelopeChecksInOrder) {
    const std::string bad_json = "Not a recognized connections file: ";
    const std::string unrecognized = "Unrecognized file (expected an Korvel connections export)";
    const std::string no_version = "Not a recognized connections file: no valid version";
    const std::string no_list = "Not a recognized connections file: no connections list";
    // The object is left open on purpose, and each case adds the remaining keys and the closing
    // brace.
    const std::string head = R"({"type": "Korvel Connections", )";
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: accepted; a prefix for the reader's own messages
        bool prefix = false;
    };
    // Only an unsigned JSON integer of at least 1 counts as a version, so 1.0 and 1e0 fail
    // although they equal 1. 18446744073709551615 is the largest 64-bit value and is still
    // reported as a newer version; one more no longer fits and counts as no valid version. The
    // nested arrays are well-formed JSON, so only a depth limit can refuse them. An element
    // holding nothing but an id is accepted because elements are not examined at this stage.
    const std::vector<Case> cases = {
        {"accepted", head + R"("version": 1, "connections": []})", ""},
        {"extra keys ignored, element with id", head + R"("version": 1, "x": 2, "connections": [{"id": "a"}]})", ""},
        {"byte-order mark", "\xEF\xBB\xBF" + head + R"("version": 1, "connections": []})", bad_json, true},
        {"trailing text", head + R"("version": 1, "connections": []} x)", bad_json, true},
        {"syntax error", "{\"type\": ", bad_json, true},
        {"too deep", std::string(200, '[') + std::string(200, ']'), bad_json, true},
        {"top-level array", "[]", unrecognized},
        {"no type", R"({"version": 1, "connections": []})", unrecognized},
        {"wrong type, no version", R"({"type": "Korvel connections"})", unrecognized},
        {"type not a string", R"({"type": 1, "version": 1, "connections": []})", unrecognized},
        {"version 1.0", head + R"("version": 1.0, "connections": []})", no_version},
        {"version string", head + R"("version": "1", "connections": []})", no_version},
        {"version 0", head + R"("version": 0, "connections": []})", no_version},
        {"version -1", head + R"("version": -1, "connections": []})", no_version},
        {"version 1e0", head + R"("version": 1e0, "connections": []})", no_version},
        {"version too large", head + R"("version": 18446744073709551616, "connections": []})", no_version},
        {"version missing", head + R"("connections": []})", no_version},
        {"version 2", head + R"("version": 2, "connections": []})",
         "This file is version 2, from a newer Korvel: update to import it"},
        {"version max", head + R"("version": 18446744073709551615})",
         "This file is version 18446744073709551615, from a newer Korvel: update to import it"},
        {"no list", head + R"("version": 1})", no_list},
        {"list an object", head + R"("version": 1, "connections": {}})", no_list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_export_document(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok()) << r.error();
            continue;
        }
        ASSERT_FALSE(r.ok());
        // The parser's wording after the prefix is not pinned, only that it gives a line and a
        // column. Searching with rfind from position 0 succeeds only at the very start, so it
        // works as a starts-with test.
        if (c.prefix) {
            EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
            EXPECT_NE(r.error().find(" at line "), std::string::npos) << r.error();
            EXPECT_NE(r.error().find(" column "), std::string::npos) << r.error();
        } else {
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

}  // namespace
}  // namespace korvel::app
