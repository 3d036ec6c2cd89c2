// The keychain back-end against a real Secret Service (a private gnome-keyring, see
// run_in_keyring.sh). Entries live only in that throw-away keyring.
#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <string>
#include <vector>

#include "capturing_logger.hpp"
#include "model/desktop/logging.hpp"
#include "model/desktop/secrets.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using core::testing::Captured;
using core::testing::CapturingLogger;

// Checks the keychain store, and the cell that picks a store, against a live Secret Service. The
// capturing logger is installed on first use and shared by the tests, so the fixture empties its
// records before each one and a test sees just what its own calls logged. The keyring is shared as
// well: the tests use ids of their own and, apart from the last, delete what they save. That last
// one locks the keyring through libsecret, after which reads and writes fail.
CapturingLogger* logger() {
    static CapturingLogger* l = core::testing::install_capturing_logger();
    return l;
}

std::vector<Captured> take_records() {
    return logger()->take();
}

class Keychain : public ::testing::Test {
  protected:
    // A failed ASSERT here skips the test body, so no entry is written to a keyring that belongs
    // to the user.
    void SetUp() override {
        // The wrapper gives us a private session bus; refuse to run against any other.
        ASSERT_NE(std::getenv("KORVEL_PRIVATE_KEYRING"), nullptr) << "run through run_in_keyring.sh";
        logger();
        take_records();
    }
};

TEST_F(Keychain, ChoiceTakesTheKeychainAndLeavesTheFolderAlone) {
    testing::TempDir dir;
    auto folder = dir.path() / "config";
    SecretStoreCell cell(folder);
    // The cell has made no choice yet; the first set below forces it.
    EXPECT_FALSE(cell.kind().has_value());
    ASSERT_TRUE(cell.set("plc-1", SecretKind::SshPassword, "hunter2").ok());
    EXPECT_EQ(cell.kind(), SecretStoreKind::Keychain);
    EXPECT_FALSE(std::filesystem::exists(folder));
    auto got = cell.get("plc-1", SecretKind::SshPassword);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, std::optional<std::string>("hunter2"));
    auto records = take_records();
    // One record, although both a set and a get have run: the choice is logged once and not for
    // each call.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Info);
    EXPECT_EQ(records[0].target, "secrets");
    EXPECT_EQ(records[0].message, "secrets are kept in the OS keychain");
    ASSERT_TRUE(cell.delete_secret("plc-1", SecretKind::SshPassword).ok());
}

TEST_F(Keychain, RoundTripReplaceAndDelete) {
    KeychainSecretStore store;
    const std::string id = "conn-rt";
    auto none = store.get(id, SecretKind::SshKeyPassphrase);
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none->has_value());

    // Each round replaces the value before it. The empty string is a value like the others and
    // must come back as such, not as a missing entry; the second one shows that text beyond ASCII
    // survives.
    for (std::string value : {std::string("first"), std::string("zweite \xC3\xA9t\xC3\xA9"), std::string()}) {
        ASSERT_TRUE(store.set(id, SecretKind::SshKeyPassphrase, value).ok());
        auto got = store.get(id, SecretKind::SshKeyPassphrase);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(*got, std::optional<std::string>(value));
    }
    // The two kinds of one connection are separate entries.
    ASSERT_TRUE(store.set(id, SecretKind::SshPassword, "pw").ok());
    EXPECT_EQ(*store.get(id, SecretKind::SshPassword), std::optional<std::string>("pw"));

    ASSERT_TRUE(store.delete_secret(id, SecretKind::SshKeyPassphrase).ok());
    EXPECT_FALSE(store.get(id, SecretKind::SshKeyPassphrase)->has_value());
    // Deleting the passphrase must leave the password of the same connection in place.
    EXPECT_EQ(*store.get(id, SecretKind::SshPassword), std::optional<std::string>("pw"));
    ASSERT_TRUE(store.delete_secret(id, SecretKind::SshPassword).ok());
}

// A missing entry is not an error: the read succeeds with no value, the delete succeeds too, and
// neither writes a record.
TEST_F(Keychain, MissingEntryReadsAsNothingAndDeletesWithoutARecord) {
    KeychainSecretStore store;
    auto got = store.get("never-saved", SecretKind::SshPassword);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_FALSE(got->has_value());
    EXPECT_TRUE(store.delete_secret("never-saved", SecretKind::SshPassword).ok());
    EXPECT_TRUE(take_records().empty());
}

// Runs last: it locks the keyring, which this session cannot unlock again without a prompt.
TEST_F(Keychain, ZLockedKeyringFailsInsteadOfPrompting) {
    KeychainSecretStore store;
    // Saved while the keyring is still open, so the read below fails because of the lock and not
    // because the entry is missing.
    ASSERT_TRUE(store.set("locked-conn", SecretKind::SshPassword, "s3cret").ok());
    take_records();

    GError* error = nullptr;
    // The flag makes libsecret load the collections; without it the list asked for below would be
    // NULL.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    GList* collections = secret_service_get_collections(service);
    ASSERT_NE(collections, nullptr);
    // Returns how many collections were locked, so zero would mean that the rest of the test
    // proves nothing.
    gint locked = secret_service_lock_sync(service, collections, nullptr, nullptr, &error);
    EXPECT_GT(locked, 0) << (error ? error->message : "");
    // The caller owns both the list and a reference to each collection in it, so both are released
    // here.
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);

    auto got = store.get("locked-conn", SecretKind::SshPassword);
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().find("locked"), std::string::npos) << got.error();
    auto records = take_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_EQ(records[0].target, "secrets");
    // The record names the entry as id and kind with a colon between, and ends with the same text
    // that the caller gets.
    EXPECT_EQ(records[0].message, "keychain read of locked-conn:ssh-password failed: " + got.error());
    // The failure is the call's, not the store's: the value never leaks into the text.
    EXPECT_EQ(got.error().find("s3cret"), std::string::npos);

    EXPECT_FALSE(store.set("locked-conn", SecretKind::SshPassword, "other").ok());
}

}  // namespace
}  // namespace korvel::app
