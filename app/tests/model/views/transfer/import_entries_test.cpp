/*
 * Checks how one raw element of an export becomes either a connection with its secrets set apart
 * or a message for the user. The tests build elements by patching a minimal valid one, so each
 * case shows just the field it is about. The first fault found decides the message, which is
 * labelled with the connection's name or, failing that, its place in the list. The last test runs
 * exporter, parser and importer in a row and expects the same profiles back.
 */
#include "model/views/transfer/import_entries.hpp"

#include <gtest/gtest.h>

#include "model/views/transfer/export_file.hpp"
#include "support/transfer_profiles.hpp"

namespace korvel::app {
namespace {

using Json = nlohmann::ordered_json;

// A minimal element that reads, with `patch` merged over it.
Json element(const Json& patch = Json::object()) {
    // Devices, limits and the other settings are missing, so each test built on this element also
    // relies on the reader supplying defaults for them.
    Json e = {{"name", "Pump house"},
              {"site", "Plant"},
              {"color", "#3574F0"},
              {"transport", {{"type", "tcp"}, {"host", "10.0.0.9"}, {"port", 502u}}}};
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        // Null serves as the signal to remove a key, which is how the cases produce a missing
        // field. Any other value replaces the old one whole: a patched transport has to bring its
        // own type, host and port.
        if (it->is_null())
            e.erase(it.key());
        else
            e[it.key()] = *it;
    }
    return e;
}

Json devices(std::initializer_list<unsigned> units) {
    Json list = Json::array();
    // The units are plain unsigned numbers, so a test can ask for values no device may have, such
    // as 0, 248 or 300.
    for (unsigned u : units) list.push_back({{"unit", u}, {"name", "D"}, {"map_file", "m.korvelmap.json"}});
    return list;
}

TEST(ImportEntry, ChecksInOrderWithLabels) {
    struct Case {
        const char* name;
        std::size_t position;
        Json value;
        std::string error;  // empty: readable
    };
    // Positions count from 0 but labels from 1, so position 4 becomes "Connection 5". Devices 5,
    // 5, 0 are reported for the repeated 5, ahead of the invalid 0. Limits are tried on both sides
    // where it matters: 125 registers pass and 126 fail, unit 247 passes and 248 fails. The huge
    // name shows that a message quotes only the first 60 characters.
    const std::vector<Case> cases = {
        {"readable", 0, element(), ""},
        {"not an object", 2, Json(7), "Entry 3 is not a connection"},
        {"an array", 0, Json::array(), "Entry 1 is not a connection"},
        {"blank name", 4, element({{"name", "     "}}), "\"Connection 5\": no name"},
        {"missing site", 0, element({{"site", nullptr}}), "\"Pump house\" can't be read: missing field `site`"},
        {"label trimmed, unnamed number", 1, element({{"name", 5u}, {"site", nullptr}}), ""},
        {"max_per_read absent", 0, element(), ""},
        {"max_per_read 0", 0, element({{"max_per_read", 0u}}),
         "\"Pump house\": 0 registers per read (the protocol allows 1 to 125)"},
        {"max_per_read 126", 0, element({{"max_per_read", 126u}}),
         "\"Pump house\": 126 registers per read (the protocol allows 1 to 125)"},
        {"max_per_read 125", 0, element({{"max_per_read", 125u}}), ""},
        {"unit repeated before a bad one", 0, element({{"devices", devices({5, 5, 0})}}),
         "\"Pump house\": unit ID 5 appears twice"},
        {"unit 0", 0, element({{"devices", devices({5, 0})}}),
         "\"Pump house\": unit ID 0 (devices use 1 to 247)"},
        {"unit 248", 0, element({{"devices", devices({248})}}),
         "\"Pump house\": unit ID 248 (devices use 1 to 247)"},
        {"unit 247", 0, element({{"devices", devices({1, 247})}}), ""},
        {"name with blanks labels trimmed", 0, element({{"name", " Pump "}, {"max_per_read", 0u}}),
         "\"Pump\": 0 registers per read (the protocol allows 1 to 125)"},
        // What a save could not read back is refused; a long name is quoted short.
        {"name of 9,000,000 characters", 0, element({{"name", std::string(9'000'000, 'n')}}),
         "\"" + std::string(60, 'n') + "\xE2\x80\xA6\": the name is longer than 200 characters"},
        {"host too long", 0,
         element({{"transport", {{"type", "tcp"}, {"host", std::string(254, 'h')}, {"port", 502u}}}}),
         "\"Pump house\": the host is longer than 253 characters"},
        {"password of 7 MB", 0, element({{"ssh_password", std::string(7'000'000, 'p')}}),
         "\"Pump house\": the SSH password is longer than 4,096 bytes"},
        {"pass phrase at its limit", 0, element({{"ssh_key_passphrase", std::string(4096, 'p')}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportEntry e = import_connection_entry(c.position, c.value);
        // This case must fail, but its empty error text would mean "readable" further down. It is
        // handled separately because only the label is pinned, not the reader's wording after it.
        if (std::string(c.name) == "label trimmed, unnamed number") {
            // A non-string name: the label counts the position.
            ASSERT_TRUE(std::holds_alternative<std::string>(e));
            EXPECT_EQ(std::get<std::string>(e).rfind("\"Connection 2\" can't be read: ", 0), 0u)
                << std::get<std::string>(e);
            continue;
        }
        if (c.error.empty()) {
            // The message after the assertion is evaluated only when it fails. That matters
            // because std::get would throw if the entry did hold a connection.
            ASSERT_TRUE(std::holds_alternative<ImportedConnection>(e)) << std::get<std::string>(e);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(e));
            EXPECT_EQ(std::get<std::string>(e), c.error);
        }
    }
}

// 300 does not fit into the eight bits of a unit ID, so reading the field already fails. The range
// message for 248 is reached only by values that fit.
TEST(ImportEntry, UnitPastEightBitsFailsInTheReader) {
    ImportEntry e = import_connection_entry(0, element({{"devices", devices({300})}}));
    ASSERT_TRUE(std::holds_alternative<std::string>(e));
    EXPECT_EQ(std::get<std::string>(e).rfind("\"Pump house\" can't be read: ", 0), 0u) << std::get<std::string>(e);
}

TEST(ImportEntry, SecretsTakenOutIdEmptiedNameKept) {
    ImportEntry e = import_connection_entry(
        0, element({{"id", "old-id"}, {"name", " Pump "}, {"ssh_key_passphrase", "pp"}, {"ssh_password", ""}}));
    ASSERT_TRUE(std::holds_alternative<ImportedConnection>(e));
    const auto& c = std::get<ImportedConnection>(e);
    EXPECT_EQ(c.profile.id, "");
    // Blanks are trimmed for labels only; the profile keeps the name exactly as the file has it.
    EXPECT_EQ(c.profile.name, " Pump ");
    using Pair = std::pair<std::string, std::string>;
    // The password comes first although the element lists the pass phrase first, so the order is
    // fixed and not taken from the file. An empty password is kept as an entry. The extra
    // parentheses stop the macro from splitting its argument at the commas inside the braces.
    EXPECT_EQ(c.secrets, (std::vector<Pair>{{"ssh_password", ""}, {"ssh_key_passphrase", "pp"}}));

    // A secret that is not a string is dropped without an error, and the connection itself is
    // still imported.
    ImportEntry n = import_connection_entry(0, element({{"ssh_password", 42u}}));
    ASSERT_TRUE(std::holds_alternative<ImportedConnection>(n));
    EXPECT_TRUE(std::get<ImportedConnection>(n).secrets.empty());
}

TEST(ImportEntry, ExportedProfilesComeBackWhole) {
    const std::vector<ConnectionProfile> profiles = testing::transfer_profiles();
    auto text = build_export_document(profiles, nullptr);
    ASSERT_TRUE(text.ok());
    auto list = parse_export_document(*text);
    ASSERT_TRUE(list.ok());
    const std::vector<ImportEntry> entries = collect_import_entries(*list);
    // Equal sizes are required before the loop, which pairs entries and profiles by index and so
    // also checks that the order is preserved.
    ASSERT_EQ(entries.size(), profiles.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_TRUE(std::holds_alternative<ImportedConnection>(entries[i])) << std::get<std::string>(entries[i]);
        ConnectionProfile back = std::get<ImportedConnection>(entries[i]).profile;
        // The export leaves out the id and the import empties it, so it is put back before
        // comparing. Every other difference then counts as a loss on the way.
        back.id = profiles[i].id;
        EXPECT_EQ(back, profiles[i]);
    }
}

}  // namespace
}  // namespace korvel::app
