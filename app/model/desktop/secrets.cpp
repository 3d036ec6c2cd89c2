// The secret store's one-time choice, the cell around it and the memory back-end.
#include "model/desktop/secrets.hpp"

#include <fmt/format.h>

#include "model/desktop/logging.hpp"

namespace korvel::app {

namespace {
}  // namespace

// ---- Memory ---------------------------------------------------------------------------------

SecretStatus MemorySecretStore::set(const std::string& connection_id, SecretKind kind,
                                    const std::string& value) {
    std::string name = secret_entry_name(connection_id, kind);
    std::unique_lock lock(mutex_);
    // Storing under an existing name replaces the old value.
    entries_.insert_or_assign(std::move(name), value);
    return secret_ok();
}

SecretValue MemorySecretStore::get(const std::string& connection_id, SecretKind kind) {
    std::string name = secret_entry_name(connection_id, kind);
    // A shared lock lets readers run side by side while set and delete_secret wait. The value is
    // copied out before the lock is released.
    std::shared_lock lock(mutex_);
    auto it = entries_.find(name);
    // A missing entry is a success holding an empty optional; the error side of the result is not
    // used here.
    if (it == entries_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

SecretStatus MemorySecretStore::delete_secret(const std::string& connection_id, SecretKind kind) {
    std::string name = secret_entry_name(connection_id, kind);
    std::unique_lock lock(mutex_);
    entries_.erase(name);
    return secret_ok();
}

// ---- The choice ------------------------------------------------------------------------------

core::Result<OpenedSecretStore, std::string> open_secret_store(
    const std::optional<std::filesystem::path>& folder) {
    // Without a folder neither the keychain nor the disk is touched, and secrets last as long as
    // the store object.
    if (!folder) return OpenedSecretStore{std::make_unique<MemorySecretStore>(), SecretStoreKind::Memory};
    // Runs before the back-end is chosen, so leftovers go even when the keychain is then used and
    // the key file is not opened.
    for (const auto& left : remove_key_leftovers(*folder, process_start_time()))
        logf(Level::Warn, kSecretsLog, "removed {}, a key file left half-made by an earlier start",
             left.string());

    auto keychain = init_keychain_default_store();
    if (keychain) {
        log(Level::Info, kSecretsLog, "secrets are kept in the OS keychain");
        return OpenedSecretStore{std::make_unique<KeychainSecretStore>(), SecretStoreKind::Keychain};
    }
    logf(Level::Warn, kSecretsLog, "no usable OS keychain ({}); secrets are kept in an encrypted file instead",
         keychain.error());

    // This is the last resort: a failure here is returned and does not fall back to memory, where
    // secrets would vanish at exit without the user knowing.
    auto file = open_encrypted_file_store(*folder);
    if (!file) {
        logf(Level::Error, kSecretsLog, "can't open the encrypted secret file: {}", file.error());
        return core::err(std::move(file).error());
    }
    return OpenedSecretStore{std::move(file).value(), SecretStoreKind::EncryptedFile};
}

// ---- The cell --------------------------------------------------------------------------------

void SecretStoreCell::ensure_chosen() {
    // call_once would retry after an exception, so the choice stores its failure instead.
    std::call_once(once_, [this] {
        // The result needs a value before the try block; this text is replaced by either outcome
        // below.
        core::Result<OpenedSecretStore, std::string> opened =
            core::err(std::string("the secret store failed"));
        try {
            opened = open_secret_store(folder_);
        } catch (const std::exception& e) {
            opened = core::err(std::string(e.what()));
        }
        if (opened) {
            // The store is set before the kind is published with release order, so a thread that
            // sees the kind through kind() also sees the finished store.
            store_ = std::move(opened->store);
            kind_.store(static_cast<int>(opened->kind), std::memory_order_release);
        } else {
            failure_ = std::move(opened).error();
        }
    });
}

// The members are read without a lock: call_once makes the choosing thread's writes visible to
// each caller that returns from it, and they don't change afterwards. The pointer stays owned by
// the cell and is valid as long as the cell lives.
core::Result<SecretStore*, std::string> SecretStoreCell::reach() {
    ensure_chosen();
    if (!store_) return core::err(failure_);
    return store_.get();
}

// Reads just the atomic, so it does not wait for a choice in progress. The initial -1 also remains
// after a failed choice, so no value means either not chosen yet or failed.
std::optional<SecretStoreKind> SecretStoreCell::kind() const {
    int k = kind_.load(std::memory_order_acquire);
    if (k < 0) return std::nullopt;
    return static_cast<SecretStoreKind>(k);
}

// The first operation on a cell may block while the back-end is opened. After a failed choice each
// call returns the same stored text.
SecretStatus SecretStoreCell::set(const std::string& connection_id, SecretKind kind,
                                  const std::string& value) {
    auto store = reach();
    if (!store) return core::err(std::move(store).error());
    return (*store)->set(connection_id, kind, value);
}

SecretValue SecretStoreCell::get(const std::string& connection_id, SecretKind kind) {
    auto store = reach();
    if (!store) return core::err(std::move(store).error());
    return (*store)->get(connection_id, kind);
}

SecretStatus SecretStoreCell::delete_secret(const std::string& connection_id, SecretKind kind) {
    auto store = reach();
    if (!store) return core::err(std::move(store).error());
    return (*store)->delete_secret(connection_id, kind);
}

// Goes through the cell rather than a store pointer, so an engine lookup can itself trigger the
// choice, and the shared pointer keeps the cell alive meanwhile.
core::Result<std::optional<std::string>, std::string> CellSecretSource::get(const std::string& connection_id,
                                                                            SecretKind kind) {
    return cell_->get(connection_id, kind);
}

}  // namespace korvel::app
