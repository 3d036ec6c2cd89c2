#pragma once
// Where SSH secrets live: the desktop keychain, an encrypted file pair in the configuration
// folder, or memory only. The back-end is chosen once per SecretStoreCell, on first use.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "korvel/core/result.hpp"
#include "korvel/engine/model.hpp"

namespace korvel::app {

// The log target of every secret-store message.
inline constexpr std::string_view kSecretsLog = "secrets";

using engine::SecretKind;

// "{connection id}:{kind text}", the key of an entry in every back-end.
std::string secret_entry_name(std::string_view connection_id, SecretKind kind);

using SecretStatus = core::Result<std::monostate, std::string>;
using SecretValue = core::Result<std::optional<std::string>, std::string>;

inline SecretStatus secret_ok() {
    return SecretStatus(std::monostate{});
}

// One back-end. Shared between threads: every operation may be called concurrently.
class SecretStore {
  public:
    virtual ~SecretStore() = default;
    virtual SecretStatus set(const std::string& connection_id, SecretKind kind, const std::string& value) = 0;
    // No value when no entry exists.
    virtual SecretValue get(const std::string& connection_id, SecretKind kind) = 0;
    // Succeeds also when no entry existed.
    virtual SecretStatus delete_secret(const std::string& connection_id, SecretKind kind) = 0;
};

enum class SecretStoreKind : std::uint8_t { Keychain = 0, EncryptedFile = 1, Memory = 2 };

// ---- Memory ---------------------------------------------------------------------------------

class MemorySecretStore final : public SecretStore {
  public:
    SecretStatus set(const std::string& connection_id, SecretKind kind, const std::string& value) override;
    SecretValue get(const std::string& connection_id, SecretKind kind) override;
    SecretStatus delete_secret(const std::string& connection_id, SecretKind kind) override;

  private:
    std::shared_mutex mutex_;
    std::unordered_map<std::string, std::string> entries_;
};

// ---- Encrypted file -------------------------------------------------------------------------

inline constexpr std::string_view kSecretKeyFileName = "secret.key";
inline constexpr std::string_view kSecretsFileName = "secrets.enc.json";
inline constexpr std::size_t kSecretKeyBytes = 32;
inline constexpr std::size_t kSecretNonceBytes = 12;
inline constexpr std::size_t kSecretTagBytes = 16;
inline constexpr std::string_view kCorruptKeyText = "secret.key is corrupt (wrong length)";
inline constexpr std::string_view kCorruptEntryText = "corrupt secret entry";
inline constexpr std::string_view kDecryptFailedText = "decryption failed: the entry does not authenticate";
inline constexpr std::string_view kKeyNotOwnedText = "secret.key is not a regular file owned by this user";

// The members of secrets.enc.json in file order: entry name (or a foreign key, kept as it is)
// and the Base64 text.
using SecretFileMap = std::vector<std::pair<std::string, std::string>>;

// Strict: padding required, unused low bits of the last symbol zero. Failure texts:
// "Invalid symbol {}, offset {}.", "Invalid input length: {}",
// "Invalid last symbol {} ('{}') at offset {}, decoded as {}.", "Invalid padding".
core::Result<std::string, std::string> base64_decode_strict(std::string_view text);

// "{\n  \"name\": \"value\",\n  ...\n}", or "{}" when empty; no final line break.
std::string render_secret_file(const SecretFileMap& map);
// One JSON object whose values are all strings; a repeated key keeps its last value.
core::Result<SecretFileMap, std::string> parse_secret_file(std::string_view text);

class FileSecretStore final : public SecretStore {
  public:
    // Opens the store in an existing folder with the 32 key bytes (the caller wipes its copy).
    FileSecretStore(const std::array<unsigned char, kSecretKeyBytes>& key,
                    std::filesystem::path secrets_file);
    ~FileSecretStore() override;
    FileSecretStore(const FileSecretStore&) = delete;
    FileSecretStore& operator=(const FileSecretStore&) = delete;

    SecretStatus set(const std::string& connection_id, SecretKind kind, const std::string& value) override;
    SecretValue get(const std::string& connection_id, SecretKind kind) override;
    SecretStatus delete_secret(const std::string& connection_id, SecretKind kind) override;

    const std::filesystem::path& path() const { return path_; }

    // The whole file: a missing file reads as empty.
    core::Result<SecretFileMap, std::string> load_secret_file() const;
    // Written to a 0600 temporary file, synced and renamed over the old file.
    SecretStatus save_secret_file(const SecretFileMap& map) const;

    // Base64 of nonce, ciphertext and tag for a plain text (a fresh nonce each call).
    core::Result<std::string, std::string> seal(std::string_view plain) const;
    // The plain text of a Base64 member.
    core::Result<std::string, std::string> open(std::string_view member) const;

  private:
    struct Cipher;
    std::unique_ptr<Cipher> cipher_;
    std::filesystem::path path_;
    std::mutex write_mutex_;  // load-change-save sequences of set and delete never overlap
    std::shared_mutex cache_mutex_;
    std::unordered_map<std::string, std::string> cache_;
};

// Creates the folder (an existing one open to others is made 0700, with a Warn), creates secret.key
// (32 random bytes, mode 0600 from the start) only when it does not exist, or reads the existing one
// (a regular file owned by this user, exactly 32 bytes). secrets.enc.json is neither read nor created.
core::Result<std::unique_ptr<FileSecretStore>, std::string> open_encrypted_file_store(
    const std::filesystem::path& folder);

// When this process started (the time its program was loaded).
std::chrono::system_clock::time_point process_start_time();

// Removes what a start that died between writing a new key and linking it left in `folder`: files
// named "secret.key." and six letters or digits, only regular files of this user last changed before
// `before` (a key another process is writing right now is younger). The paths removed.
std::vector<std::filesystem::path> remove_key_leftovers(const std::filesystem::path& folder,
                                                        std::chrono::system_clock::time_point before);

// ---- Keychain (Secret Service over D-Bus) ---------------------------------------------------

// The keychain service name under which entries are stored.
inline constexpr std::string_view kKeychainService = "org.korvel.app";
inline constexpr std::string_view kNoSessionBusText = "no D-Bus session bus";
// Every keychain call is given up after this long.
inline constexpr std::chrono::seconds kKeychainDeadline{10};

// Process-wide, at most once: connects to the Secret Service over the session bus. The outcome
// is kept for the life of the process; the failure is the client's error text.
SecretStatus init_keychain_default_store();

// Whether a session bus can be reached without starting one: DBUS_SESSION_BUS_ADDRESS is set, or
// $XDG_RUNTIME_DIR/bus exists.
bool session_bus_reachable();

// No state; every operation is a round trip to the Secret Service. A locked keyring is not
// unlocked (no prompt is shown): the operation fails instead.
class KeychainSecretStore final : public SecretStore {
  public:
    SecretStatus set(const std::string& connection_id, SecretKind kind, const std::string& value) override;
    SecretValue get(const std::string& connection_id, SecretKind kind) override;
    SecretStatus delete_secret(const std::string& connection_id, SecretKind kind) override;
};

// Warn "keychain {operation} of {entry} failed: {error}" (target "secrets"); returns the error.
std::string log_keychain_failure(std::string_view operation, std::string_view connection_id, SecretKind kind,
                                 std::string_view error);

// ---- The one-time choice --------------------------------------------------------------------

struct OpenedSecretStore {
    std::unique_ptr<SecretStore> store;
    SecretStoreKind kind = SecretStoreKind::Memory;
};

// No folder: memory. Otherwise the keychain, else the encrypted file store in the folder; either way
// the folder's key leftovers from before this process started go first (each logged at Warn).
core::Result<OpenedSecretStore, std::string> open_secret_store(
    const std::optional<std::filesystem::path>& folder);

// The lazily opened store, shared by reference counting. Creation does no work; the first
// operation makes the choice (later callers wait for it), and a failed choice is never retried.
class SecretStoreCell {
  public:
    explicit SecretStoreCell(std::optional<std::filesystem::path> folder = std::nullopt)
        : folder_(std::move(folder)) {}
    SecretStoreCell(const SecretStoreCell&) = delete;
    SecretStoreCell& operator=(const SecretStoreCell&) = delete;

    const std::optional<std::filesystem::path>& folder() const { return folder_; }

    SecretStatus set(const std::string& connection_id, SecretKind kind, const std::string& value);
    SecretValue get(const std::string& connection_id, SecretKind kind);
    SecretStatus delete_secret(const std::string& connection_id, SecretKind kind);

    // Makes the choice now when it has not been made (the probe thread calls this).
    void ensure_chosen();
    // The chosen kind once a choice has succeeded; never starts the choice.
    std::optional<SecretStoreKind> kind() const;

  private:
    // The store, or the failure text of the choice.
    core::Result<SecretStore*, std::string> reach();

    std::optional<std::filesystem::path> folder_;
    std::once_flag once_;
    std::unique_ptr<SecretStore> store_;
    std::string failure_;
    std::atomic<int> kind_{-1};
};

// The engine's read-only view of a cell.
class CellSecretSource final : public engine::SecretSource {
  public:
    explicit CellSecretSource(std::shared_ptr<SecretStoreCell> cell) : cell_(std::move(cell)) {}
    core::Result<std::optional<std::string>, std::string> get(const std::string& connection_id,
                                                              SecretKind kind) override;

  private:
    std::shared_ptr<SecretStoreCell> cell_;
};

}  // namespace korvel::app
