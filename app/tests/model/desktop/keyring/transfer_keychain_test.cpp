// A connections export with secrets read from the keychain and imported into a fresh configuration
// whose secrets go to the keychain too (a private gnome-keyring, see run_in_keyring.sh).
#include <gtest/gtest.h>

#include "model/desktop/secrets.hpp"
#include "support/temp_dir.hpp"
#include "model/views/transfer/export_file.hpp"
#include "support/transfer_round_trip.hpp"

namespace korvel::app {
namespace {

// Stores two secrets under the old ids, takes the profiles through export and import, and looks
// the secrets up under the ids the import gave them.
TEST(TransferKeychain, ExportWithSecretsImportsTheSameSecrets) {
    ASSERT_NE(std::getenv("KORVEL_PRIVATE_KEYRING"), nullptr) << "run through run_in_keyring.sh";
    testing::TempDir dir;
    SecretStoreCell from(dir.path() / "from");
    SecretStoreCell to(dir.path() / "to");
    // Lets a SecretStoreCell be passed where a SecretStore is expected. It holds only a reference,
    // so the cells are declared before the adapters and outlive them.
    struct CellAdapter final : SecretStore {
        SecretStoreCell& cell;
        explicit CellAdapter(SecretStoreCell& c) : cell(c) {}
        SecretStatus set(const std::string& id, SecretKind k, const std::string& v) override { return cell.set(id, k, v); }
        SecretValue get(const std::string& id, SecretKind k) override { return cell.get(id, k); }
        SecretStatus delete_secret(const std::string& id, SecretKind k) override { return cell.delete_secret(id, k); }
    } source(from), target(to);
    ASSERT_TRUE(source.set("plc", SecretKind::SshPassword, "hunter2 \xC3\xA9").ok());
    ASSERT_TRUE(source.set("line-a", SecretKind::SshKeyPassphrase, "phrase").ok());
    ASSERT_EQ(from.kind(), SecretStoreKind::Keychain);

    const std::vector<ConnectionProfile> profiles = testing::transfer_profiles();
    const auto file = dir.path() / "connections.json";
    // Both configurations share the one keychain; the import's entries are under the new ids.
    const std::vector<ConnectionProfile> imported = testing::transfer_round_trip(profiles, source, target, file, dir.path() / "to-config");
    ASSERT_EQ(imported.size(), profiles.size());
    EXPECT_EQ(to.kind(), SecretStoreKind::Keychain);
    // The import assigns new ids, so the old one is put back before the whole profiles are
    // compared.
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        ConnectionProfile p = imported[i];
        p.id = profiles[i].id;
        EXPECT_EQ(p, profiles[i]);
    }
    // The two escaped bytes are one UTF-8 character, which shows that non-ASCII text survives the
    // file and the keychain.
    EXPECT_EQ(*target.get("irrigation-plc", SecretKind::SshPassword), std::optional<std::string>("hunter2 \xC3\xA9"));
    EXPECT_EQ(*target.get("cold-rooms-line-a", SecretKind::SshKeyPassphrase), std::optional<std::string>("phrase"));
    // The lookup itself succeeds and holds an empty optional: no secret was stored for this kind,
    // and the import must not invent one.
    EXPECT_FALSE(target.get("irrigation-plc", SecretKind::SshKeyPassphrase)->has_value());
    EXPECT_FALSE(target.get("bench-rs-485", SecretKind::SshPassword)->has_value());
    // Keychain entries outlive the temporary folder, so old and new ids are both removed. Results
    // are ignored because some of these pairs were never stored.
    for (const char* id : {"plc", "line-a", "irrigation-plc", "cold-rooms-line-a"})
        for (SecretKind k : {SecretKind::SshPassword, SecretKind::SshKeyPassphrase}) (void)target.delete_secret(id, k);
}

}  // namespace
}  // namespace korvel::app
