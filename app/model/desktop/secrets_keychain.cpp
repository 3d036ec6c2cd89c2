// The keychain back-end: the Secret Service over the D-Bus session bus, through libsecret.
//
// Two rules keep a keychain call from blocking its thread indefinitely: every call carries a
// cancellable that a watchdog cancels at a deadline, and the service object refuses prompts, so
// a locked keyring fails the call instead of waiting for an unlock dialog nobody may see.
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include <fmt/format.h>

// libsecret's headers predate C++ and trip our warnings; they are system headers for us.
#include <libsecret/secret.h>

#include "model/desktop/logging.hpp"
#include "model/desktop/secrets.hpp"

namespace korvel::app {

namespace {

// Must stay a string literal: the two refusal functions pass data() to GLib as a C string, and
// that needs the terminating zero.
constexpr std::string_view kLockedText =
    "the keyring is locked (unlocking it needs a prompt, which is not shown)";

// ---- A service that never prompts --------------------------------------------------------------

GQuark korvel_keychain_error_quark() {
    // An error domain of its own keeps a refused prompt apart from a cancelled call, so
    // error_text() passes the locked-keyring message on unchanged.
    return g_quark_from_static_string("korvel-keychain-error");
}

// Follows the GError convention: null together with a set error tells libsecret that the prompt
// failed, and the operation that needed it ends with this error.
GVariant* refuse_prompt_sync(SecretService*, SecretPrompt*, GCancellable*, const GVariantType*,
                             GError** error) {
    g_set_error_literal(error, korvel_keychain_error_quark(), 1, kLockedText.data());
    return nullptr;
}

// The asynchronous form must still complete through the callback, so the refusal is given as the
// result of a task. Dropping our reference right away is fine, because GTask keeps itself alive
// until the callback has run.
void refuse_prompt_async(SecretService* self, SecretPrompt*, const GVariantType*, GCancellable* cancellable,
                         GAsyncReadyCallback callback, gpointer user_data) {
    GTask* task = g_task_new(self, cancellable, callback, user_data);
    g_task_return_new_error(task, korvel_keychain_error_quark(), 1, "%s", kLockedText.data());
    g_object_unref(task);
}

// Collects what refuse_prompt_async() left in the task. That is an error, so the pointer is null
// and the error moves to the caller.
GVariant* refuse_prompt_finish(SecretService*, GAsyncResult* result, GError** error) {
    return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

// GObject has already copied the parent's method table into this class, so replacing three entries
// changes the prompts and leaves everything else of SecretService as it is.
void no_prompt_class_init(gpointer klass, gpointer) {
    auto* c = static_cast<SecretServiceClass*>(klass);
    c->prompt_sync = refuse_prompt_sync;
    c->prompt_async = refuse_prompt_async;
    c->prompt_finish = refuse_prompt_finish;
}

// Registers a subclass that adds no fields, so its class and instance sizes are those of the
// parent, queried at run time from the loaded library. The static local makes registration happen
// once even with several threads; GLib refuses a second type of the same name.
GType no_prompt_service_type() {
    static GType type = [] {
        GTypeQuery q{};
        g_type_query(SECRET_TYPE_SERVICE, &q);
        GTypeInfo info{};
        info.class_size = static_cast<guint16>(q.class_size);
        info.class_init = no_prompt_class_init;
        info.instance_size = static_cast<guint16>(q.instance_size);
        return g_type_register_static(SECRET_TYPE_SERVICE, "KorvelNoPromptSecretService", &info,
                                      GTypeFlags{});
    }();
    return type;
}

// ---- Deadlines -------------------------------------------------------------------------------

// A cancellable that is cancelled when the deadline passes before the object is destroyed.
class Deadline {
  public:
    // Starts the clock at construction, so the object should be created directly before the call
    // it limits. The cancellable goes to libsecret, whose blocking call returns with an error once
    // the watchdog cancels it.
    explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
        try {
            watchdog_ = std::thread([this, limit] {
                std::unique_lock lock(mutex_);
                // wait_for returns the predicate's value: true when the destructor has set done_,
                // false when the time ran out. The predicate also covers a call that finished
                // before this thread began to wait, when the notification would have been missed,
                // and spurious wake-ups.
                if (!cv_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable_);
            });
        } catch (const std::system_error&) {
            // Without a watchdog the call could wait for ever: let it fail at once instead.
            g_cancellable_cancel(cancellable_);
        }
    }
    // The order matters. done_ is set under the mutex so that the watchdog can't miss it, the join
    // waits until the thread has stopped using the members, and only then is the cancellable
    // released.
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
        g_object_unref(cancellable_);
    }
    // The watchdog thread holds a pointer to this object, so it must not be copied.
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    // Lends the pointer without a new reference; it is valid only while this Deadline exists.
    GCancellable* get() const { return cancellable_; }

  private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread watchdog_;
};

// Takes over the GError and frees it, so callers must not touch it afterwards; the message is
// copied out first. Null is accepted, for a call that fails without giving an error.
std::string error_text(GError* error) {
    if (error == nullptr) return "unknown keychain failure";
    std::string text = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
                           ? fmt::format("the keychain did not answer within {} s", kKeychainDeadline.count())
                           : std::string(error->message);
    g_error_free(error);
    return text;
}

// ---- The process-wide service ----------------------------------------------------------------

struct KeychainInit {
    std::once_flag once;
    SecretService* service = nullptr;  // kept for the life of the process
    std::string failure;
};

KeychainInit& keychain_init() {
    static KeychainInit* init = new KeychainInit();  // never destroyed: threads may still use it
    return *init;
}

const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema x{};
        x.name = "org.korvel.app.Secret";
        // Lookups compare just the attributes and ignore the schema name, so items with the same
        // service and username are found even if they were stored under another schema.
        x.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        x.attributes[0].name = "service";
        x.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        // The rest of the attribute array is zero from the initialisation above, and libsecret
        // takes the first null name as the end of the list.
        x.attributes[1].name = "username";
        x.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return x;
    }();
    return &s;
}

// The attributes of an entry; the table refers to the strings given, which must outlive it.
struct Attributes {
    // The table has no destroy functions, so it frees neither keys nor values. Each caller
    // declares its two strings before the Attributes object, so they are destroyed after it.
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    Attributes(const std::string& service, const std::string& entry) {
        g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
        g_hash_table_insert(table, const_cast<char*>("username"), const_cast<char*>(entry.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

// keychain_entry: the service to ask, or the failure of its set-up.
core::Result<SecretService*, std::string> keychain_service() {
    auto ready = init_keychain_default_store();
    if (!ready) return core::err(std::move(ready).error());
    return keychain_init().service;
}

}  // namespace

// Looks for signs of a bus without connecting: the address variable, or a socket such as
// /run/user/1000/bus. True therefore doesn't promise that a connection will succeed.
bool session_bus_reachable() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run == nullptr) return false;
    struct stat st {};
    return ::stat((std::string(run) + "/bus").c_str(), &st) == 0;
}

// The first caller opens the service; others arriving meanwhile wait in call_once and then share
// the outcome. A failure is kept as well: later calls return the same text without trying again,
// so a bus that appears afterwards isn't noticed until a restart.
SecretStatus init_keychain_default_store() {
    KeychainInit& init = keychain_init();
    std::call_once(init.once, [&init] {
        // Without a bus GLib would try to start one (dbus-launch) and leave it behind.
        if (!session_bus_reachable()) {
            init.failure = std::string(kNoSessionBusText);
            return;
        }
        GError* error = nullptr;
        Deadline deadline(kKeychainDeadline);
        // Opening the session here, under a deadline, means the exchange that protects secrets on
        // the bus is done before the first read or write. The subclass passed in makes each later
        // operation refuse prompts.
        init.service = secret_service_open_sync(no_prompt_service_type(), nullptr,
                                                SECRET_SERVICE_OPEN_SESSION, deadline.get(), &error);
        if (init.service == nullptr)
            init.failure = error_text(error);
        else if (error != nullptr)
            g_error_free(error);
    });
    if (init.service == nullptr) return core::err(init.failure);
    return secret_ok();
}

// Logs the failure and hands the same text back, so callers can do both in one return. The entry's
// name and the error are logged, never the secret's value.
std::string log_keychain_failure(std::string_view operation, std::string_view connection_id, SecretKind kind,
                                 std::string_view error) {
    logf(Level::Warn, kSecretsLog, "keychain {} of {} failed: {}", operation,
         secret_entry_name(connection_id, kind), error);
    return std::string(error);
}

// libsecret replaces an item whose attributes match, so setting a secret again updates it and
// doesn't add a second one. The first keychain call of the process may wait for two deadlines in
// turn, one to open the service and one for the operation itself.
SecretStatus KeychainSecretStore::set(const std::string& connection_id, SecretKind kind,
                                      const std::string& value) {
    auto service = keychain_service();
    if (!service) return core::err(log_keychain_failure("write", connection_id, kind, service.error()));
    const std::string svc(kKeychainService);
    const std::string entry = secret_entry_name(connection_id, kind);
    Attributes attrs(svc, entry);
    // The label is what keyring programs display; lookups go by the attributes and don't use it.
    std::string label = fmt::format("Korvel: {}", entry);
    ::SecretValue* secret = secret_value_new(value.c_str(), static_cast<gssize>(value.size()), "text/plain");
    GError* error = nullptr;
    gboolean stored = FALSE;
    {
        // The inner block ends the watchdog as soon as the call returns, so the time spent on
        // clean-up and logging doesn't count against the limit.
        Deadline deadline(kKeychainDeadline);
        stored = secret_service_store_sync(*service, schema(), attrs.table, SECRET_COLLECTION_DEFAULT,
                                           label.c_str(), secret, deadline.get(), &error);
    }
    secret_value_unref(secret);
    if (!stored) return core::err(log_keychain_failure("write", connection_id, kind, error_text(error)));
    if (error != nullptr) g_error_free(error);
    return secret_ok();
}

SecretValue KeychainSecretStore::get(const std::string& connection_id, SecretKind kind) {
    auto service = keychain_service();
    if (!service) return core::err(log_keychain_failure("read", connection_id, kind, service.error()));
    const std::string svc(kKeychainService);
    const std::string entry = secret_entry_name(connection_id, kind);
    Attributes attrs(svc, entry);
    GError* error = nullptr;
    ::SecretValue* secret = nullptr;
    {
        Deadline deadline(kKeychainDeadline);
        secret = secret_service_lookup_sync(*service, schema(), attrs.table, deadline.get(), &error);
    }
    // The error is tested before the null result, because null alone means that no entry matched.
    // Testing in the other order would report a locked or silent keyring as a missing secret.
    if (error != nullptr) {
        if (secret != nullptr) secret_value_unref(secret);
        return core::err(log_keychain_failure("read", connection_id, kind, error_text(error)));
    }
    if (secret == nullptr) return std::optional<std::string>();  // no such entry
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret, &length);
    // The bytes belong to the secret value, so they are copied before it is released. The explicit
    // length keeps zero bytes within the secret.
    std::string text(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    secret_value_unref(secret);
    return std::optional<std::string>(std::move(text));
}

SecretStatus KeychainSecretStore::delete_secret(const std::string& connection_id, SecretKind kind) {
    auto service = keychain_service();
    if (!service) return core::err(log_keychain_failure("delete", connection_id, kind, service.error()));
    const std::string svc(kKeychainService);
    const std::string entry = secret_entry_name(connection_id, kind);
    Attributes attrs(svc, entry);
    GError* error = nullptr;
    {
        Deadline deadline(kKeychainDeadline);
        // False without an error: nothing matched, which counts as deleted.
        secret_service_clear_sync(*service, schema(), attrs.table, deadline.get(), &error);
    }
    // Just an error counts as failure, so deleting twice succeeds both times, as it does in the
    // file back-end.
    if (error != nullptr)
        return core::err(log_keychain_failure("delete", connection_id, kind, error_text(error)));
    return secret_ok();
}

}  // namespace korvel::app
