// The desktop file-dialog component: the XDG desktop portal's FileChooser over the session bus,
// and the "zenity" program when the portal cannot be used. Runs on the worker's own main context.
#include <atomic>
#include <cerrno>

#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gio/gio.h>

#include "korvel/core/text.hpp"
#include "model/desktop/file_dialog.hpp"
#include "model/desktop/logging.hpp"
#include "model/desktop/opener.hpp"
#include "model/desktop/secrets.hpp"

namespace korvel::app {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr std::string_view kTarget = "files::portal";
// Zenity's output is kept up to about this size; what follows is read and thrown away.
constexpr std::size_t kMaxZenityOutput = 64 * 1024;

// D-Bus strings must be valid UTF-8.
std::string utf8(std::string_view s) {
    if (core::is_valid_utf8(s)) return std::string(s);
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) core::append_utf8(out, core::next_code_point(s, i));
    return out;
}

// Lives on run_portal's stack while both signal callbacks hold a raw pointer to it, so the
// subscriptions must end before that function returns. The code starts at 2, a value other than
// success, so a wait that ends without a response counts as no file.
struct PortalWait {
    std::string owner;   // the portal's unique bus name
    std::string handle;  // the request object path
    bool done = false;
    guint32 code = 2;
    std::optional<std::string> uri;
};

void on_response(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar*,
                 GVariant* params, gpointer data) {
    auto* w = static_cast<PortalWait*>(data);
    // Only the portal itself may answer, and only on our request's path.
    if (w->done || sender == nullptr || w->owner.empty() || w->owner != sender || w->handle != path) return;
    // g_variant_get requires that the value matches its format string, so a message of another
    // shape is dropped before it is unpacked.
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 code = 2;
    GVariant* results = nullptr;
    g_variant_get(params, "(u@a{sv})", &code, &results);
    if (code == 0) {
        const gchar** uris = nullptr;
        // This format allocates the array but borrows the strings from `results`. Hence the array
        // alone is freed, and the URI is copied into the wait state before `results` is released.
        // Only the first URI is used.
        if (g_variant_lookup(results, "uris", "^a&s", &uris)) {
            if (uris != nullptr && uris[0] != nullptr) w->uri = uris[0];
            g_free(uris);
        }
    }
    // The "@" in the format above handed out a reference of its own, which is given back here.
    g_variant_unref(results);
    w->code = code;
    w->done = true;
}

void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* params, gpointer data) {
    auto* w = static_cast<PortalWait*>(data);
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) return;
    const gchar* name = nullptr;
    const gchar* old_owner = nullptr;
    const gchar* new_owner = nullptr;
    // The "&s" strings point into `params` and are valid only during this callback, so nothing
    // here keeps them.
    g_variant_get(params, "(&s&s&s)", &name, &old_owner, &new_owner);
    // The portal went away: no answer will come.
    if (!w->owner.empty() && w->owner == old_owner && (new_owner == nullptr || new_owner[0] == '\0'))
        w->done = true;
}

// Takes over the error and frees it. The caller's own pointer still holds the old address
// afterwards and must not be used again. A null error gives a general text.
std::string take_error(GError* e) {
    std::string text = e != nullptr ? e->message : "unknown D-Bus failure";
    if (e != nullptr) g_error_free(e);
    return text;
}

// GLib delivers the signal in the context that is the thread default at the time of this call, so
// it must run after run_desktop_dialog has pushed the worker's own context. The returned id is
// needed to unsubscribe.
guint subscribe_response(GDBusConnection* conn, const std::string& handle, PortalWait* w) {
    return g_dbus_connection_signal_subscribe(conn, kPortalName, "org.freedesktop.portal.Request", "Response",
                                              handle.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response,
                                              w, nullptr);
}

// Returns a floating variant, which the g_variant_new call in run_portal takes over; a caller that
// did not pass it on would have to claim and release it.
GVariant* portal_options(const FileDialogRequest& req, bool save, const std::string& token) {
    GVariantBuilder opts;
    g_variant_builder_init(&opts, G_VARIANT_TYPE("a{sv}"));
    // The portal ends the request's object path with this token, which lets run_portal work out
    // the path before it makes the call.
    g_variant_builder_add(&opts, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&opts, "{sv}", "modal", g_variant_new_boolean(TRUE));
    if (!save) g_variant_builder_add(&opts, "{sv}", "multiple", g_variant_new_boolean(FALSE));
    if (req.filter) {
        GVariantBuilder patterns;
        g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
        for (const auto& ext : req.filter->extensions) {
            // Kind 0 marks a glob pattern in the portal's filter format, so the extension "csv" is
            // sent as "*.csv".
            g_variant_builder_add(&patterns, "(us)", 0u, utf8("*." + ext).c_str());
        }
        GVariant* filter =
            g_variant_new("(s@a(us))", utf8(req.filter->name).c_str(), g_variant_builder_end(&patterns));
        // The filter goes into the options twice, in the list and as the current one. The first
        // use would swallow a floating reference, so a real one is held until both are done.
        g_variant_ref_sink(filter);
        GVariantBuilder filters;
        g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
        g_variant_builder_add_value(&filters, filter);
        g_variant_builder_add(&opts, "{sv}", "filters", g_variant_builder_end(&filters));
        g_variant_builder_add(&opts, "{sv}", "current_filter", filter);
        g_variant_unref(filter);
    }
    if (req.start_folder) {
        // Sent as bytes with a closing NUL rather than as a D-Bus string, so a folder name that is
        // not valid UTF-8 arrives unchanged.
        g_variant_builder_add(&opts, "{sv}", "current_folder",
                              g_variant_new_bytestring(req.start_folder->c_str()));
    }
    if (save && req.file_name) {
        g_variant_builder_add(&opts, "{sv}", "current_name",
                              g_variant_new_string(utf8(*req.file_name).c_str()));
    }
    return g_variant_builder_end(&opts);
}

// Unusable makes run_desktop_dialog try zenity, while NoFile ends the attempt without a second
// dialog.
enum class PortalOutcome { Chosen, NoFile, Unusable };

// Sends the request, then runs the thread's main context until the portal responds or leaves the
// bus. `chosen` is set only with Chosen and `why` only with Unusable.
PortalOutcome run_portal(const FileDialogRequest& req, bool save, std::filesystem::path& chosen,
                         std::string& why) {
    GError* error = nullptr;
    GDBusConnection* conn = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (conn == nullptr) {
        why = take_error(error);
        return PortalOutcome::Unusable;
    }
    // Atomic because several workers may open dialogs at once. With the process id it gives each
    // dialog its own token: the first one of process 4242 gets "korvel4242_1".
    static std::atomic<unsigned> counter{0};
    std::string token = fmt::format("korvel{}_{}", ::getpid(), ++counter);
    std::string sender =
        g_dbus_connection_get_unique_name(conn) != nullptr ? g_dbus_connection_get_unique_name(conn) : "";
    // The request path holds the caller's bus name without its colon and with dots as underscores:
    // ":1.42" becomes "1_42".
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char& c : sender) {
        if (c == '.') c = '_';
    }

    PortalWait w;
    w.handle = fmt::format("/org/freedesktop/portal/desktop/request/{}/{}", sender, token);
    // Subscribed before the call, so that a quick answer is not missed.
    guint response_sub = subscribe_response(conn, w.handle, &w);
    guint owner_sub = g_dbus_connection_signal_subscribe(
        conn, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
        kPortalName, G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed, &w, nullptr);
    // Each return from here on must pass through this, since the callbacks point at the local `w`.
    // The ids are captured by reference, so a subscription replaced further down is the one that
    // gets removed.
    auto finish = [&](PortalOutcome o) {
        g_dbus_connection_signal_unsubscribe(conn, response_sub);
        g_dbus_connection_signal_unsubscribe(conn, owner_sub);
        g_object_unref(conn);
        return o;
    };

    // The reply only names the request object; the user's choice comes later as a signal. The
    // limit of 30 seconds therefore applies to the portal's acceptance and not to the time the
    // user takes.
    GVariant* reply = g_dbus_connection_call_sync(
        conn, kPortalName, kPortalPath, "org.freedesktop.portal.FileChooser", save ? "SaveFile" : "OpenFile",
        g_variant_new("(ss@a{sv})", "", utf8(req.title).c_str(), portal_options(req, save, token)),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
    if (reply == nullptr) {
        why = take_error(error);
        return finish(PortalOutcome::Unusable);
    }
    const gchar* returned = nullptr;
    g_variant_get(reply, "(&o)", &returned);
    if (returned != nullptr && w.handle != returned) {
        // An older portal that ignores the token: follow the path it gave.
        g_dbus_connection_signal_unsubscribe(conn, response_sub);
        // Copies the path while `reply` still owns it, and before the new subscription, as
        // on_response compares each signal against this value.
        w.handle = returned;
        response_sub = subscribe_response(conn, w.handle, &w);
    }
    g_variant_unref(reply);

    // Signals carry the portal's unique name as their sender, not the well-known one, so
    // on_response can recognise the portal only once this lookup has filled in the owner.
    GVariant* owner =
        g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kPortalName),
                                    G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (owner == nullptr) {
        logf(Level::Warn, kTarget, "the desktop portal has no owner: {}", take_error(error));
        // The portal has already accepted the request by now, so this is NoFile and not Unusable,
        // which would open zenity on top.
        return finish(PortalOutcome::NoFile);
    }
    const gchar* unique = nullptr;
    g_variant_get(owner, "(&s)", &unique);
    w.owner = unique != nullptr ? unique : "";
    g_variant_unref(owner);

    // Signals queued while the owner was looked up are dispatched here, after it is known.
    GMainContext* ctx = g_main_context_get_thread_default();
    while (!w.done) g_main_context_iteration(ctx, TRUE);

    // Success without a URI, or with one that is no local file, falls through to NoFile.
    if (w.code == 0 && w.uri) {
        if (std::optional<std::filesystem::path> file = portal_answer(*w.uri)) {
            chosen = std::move(*file);
            return finish(PortalOutcome::Chosen);
        }
    }
    return finish(PortalOutcome::NoFile);
}

DesktopDialogOutcome run_zenity(const FileDialogRequest& req, bool save, std::filesystem::path& chosen) {
    std::vector<std::string> argv = {"zenity", "--file-selection", "--title=" + req.title};
    if (save) {
        argv.emplace_back("--save");
        argv.emplace_back("--confirm-overwrite");
    }
    std::string filename;
    // The slash makes the value a folder when no name follows. "/data" and "log.csv" give
    // "--filename=/data/log.csv", and "/data" alone gives "--filename=/data/".
    if (req.start_folder) filename = req.start_folder->string() + "/";
    if (save && req.file_name) filename += *req.file_name;
    if (!filename.empty()) argv.push_back("--filename=" + filename);
    if (req.filter) {
        // Zenity expects the name, a bar and then the patterns: "Logs" with "csv" and "txt"
        // becomes "Logs | *.csv *.txt".
        std::string f = req.filter->name + " |";
        for (const auto& ext : req.filter->extensions) f += " *." + ext;
        argv.push_back("--file-filter=" + f);
    }
    auto child = spawn_program(argv, true);
    if (!child) {
        logf(Level::Error, kTarget, "zenity could not be started: {}", child.error().text);
        return DesktopDialogOutcome::Unavailable;
    }
    std::string out;
    char buf[4096];
    // The pipe is read to its end before the child is waited for. Waiting first could hang both
    // sides if the child filled the pipe and blocked on its write.
    for (;;) {
        ssize_t n = ::read(child->stdout_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Past the limit the loop still reads, so that the child can finish writing. The test
        // comes before the append, so `out` may exceed the limit by less than one buffer.
        if (out.size() < kMaxZenityOutput) out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(child->stdout_fd);
    int status = 0;
    // Collects the child so that it does not stay behind as a zombie; a wait interrupted by a
    // signal is repeated.
    while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::optional<std::filesystem::path> file = zenity_answer(out);
        // A normal end with an unusable name counts as no file, and `chosen` keeps its value.
        if (!file) return DesktopDialogOutcome::NoFile;
        chosen = std::move(*file);
        return DesktopDialogOutcome::Chosen;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return DesktopDialogOutcome::NoFile;  // cancelled
    // A child ended by a signal is logged the way shells report it, as 128 plus the signal: 15
    // shows as 143.
    logf(Level::Error, kTarget, "zenity could not show a dialog (status {})",
         WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return DesktopDialogOutcome::Unavailable;
}

}  // namespace

namespace {

// A file the dialog names is written or read as named: an absolute path, no NUL byte cutting it short.
std::optional<std::filesystem::path> dialog_file(std::string_view text) {
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string_view::npos) return std::nullopt;
    return std::filesystem::path(text);
}

}  // namespace

std::optional<std::filesystem::path> zenity_answer(std::string_view out) {
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.remove_suffix(1);
    return dialog_file(out);
}

std::optional<std::filesystem::path> portal_answer(std::string_view uri) {
    // Tested before the conversion to a C string, which would stop at the NUL and quietly name a
    // different file.
    if (uri.find('\0') != std::string_view::npos) return std::nullopt;
    gchar* file = g_filename_from_uri(std::string(uri).c_str(), nullptr, nullptr);
    if (file == nullptr) return std::nullopt;
    std::optional<std::filesystem::path> path = dialog_file(file);
    g_free(file);
    return path;
}

DesktopDialogOutcome run_desktop_dialog(const FileDialogRequest& request, bool save,
                                        std::filesystem::path& chosen) {
    // A context of its own lets this thread wait for D-Bus signals without running the sources of
    // the application's main loop. It must be pushed before run_portal subscribes.
    GMainContext* ctx = g_main_context_new();
    g_main_context_push_thread_default(ctx);
    DesktopDialogOutcome outcome = DesktopDialogOutcome::Unavailable;
    bool portal_done = false;
    // Without a bus GLib would try to start one; go straight to the fallback.
    if (session_bus_reachable()) {
        std::string why;
        switch (run_portal(request, save, chosen, why)) {
            case PortalOutcome::Chosen:
                outcome = DesktopDialogOutcome::Chosen;
                portal_done = true;
                break;
            case PortalOutcome::NoFile:
                outcome = DesktopDialogOutcome::NoFile;
                portal_done = true;
                break;
            case PortalOutcome::Unusable:
                logf(Level::Warn, kTarget, "the desktop portal cannot be used ({}); trying zenity", why);
                break;
        }
    }
    // Runs when there is no session bus or the portal was unusable. A cancel in the portal sets
    // `portal_done`, so the user is not asked a second time.
    if (!portal_done) outcome = run_zenity(request, save, chosen);
    // The pop has to happen on the thread that pushed, and before the last reference to the
    // context is dropped.
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
    return outcome;
}

}  // namespace korvel::app
