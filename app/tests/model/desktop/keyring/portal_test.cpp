// The desktop file-dialog component against a fake XDG desktop portal on a private session bus
// (run_in_keyring.sh provides the bus): the request, the answer, a forged answer from another bus
// client, and the zenity fallback when no portal is on the bus.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "model/desktop/file_dialog.hpp"
#include "model/desktop/logging.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

// GDBus checks each incoming call against these signatures before on_call runs, which is why
// on_call can unpack its parameters without testing their types. The Response signal needs no
// entry, since emitting a signal does not consult the introspection data.
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.portal.FileChooser'>"
    "<method name='OpenFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "<method name='SaveFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "</interface></node>";

// Opens a new connection each time instead of the shared one from g_bus_get_sync. Each connection
// gets its own unique bus name, and that is what makes the forger a different sender from the
// portal. Returns null on failure; otherwise the caller owns the reference.
GDBusConnection* connect_to_session_bus() {
    GError* error = nullptr;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error != nullptr) g_error_free(error);
    return c;
}

// Builds the body of a Response signal: the code, then a dictionary of results. An empty uri
// leaves the dictionary empty, as for a cancelled dialog. The result is a floating reference that
// the emitting call takes over, so callers do not unref it.
GVariant* response(guint32 code, const std::string& uri) {
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
    if (!uri.empty()) {
        const gchar* uris[] = {uri.c_str(), nullptr};
        g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, -1));
    }
    // g_variant_new ends the builder and frees what it holds, so no separate end or clear follows.
    return g_variant_new("(ua{sv})", code, &results);
}

// Owns org.freedesktop.portal.Desktop on its own thread and main context and answers every
// request at once. A second bus client first sends a forged answer to the same request.
class FakePortal {
  public:
    // Blocks until the thread has reported whether it owns the portal name, so a test may call the
    // dialog as soon as ok() is true. The thread starts in the body because run() writes members
    // declared after thread_; started from the initializer list, it could have its values
    // overwritten by their default initializers.
    FakePortal(guint32 code, std::string uri) : code_(code), uri_(std::move(uri)) {
        std::promise<bool> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, &ready] { run(ready); });
        ok_ = started.wait_for(std::chrono::seconds(10)) == std::future_status::ready && started.get();
    }
    // Quitting the loop lets run() go on to release its connections on its own thread. The join
    // must come before the members go, since on_call uses them through the raw self pointer.
    ~FakePortal() {
        if (loop_ != nullptr) g_main_loop_quit(loop_);
        thread_.join();
    }
    bool ok() const { return ok_; }
    // Returns a copy, because on_call appends from the portal's thread.
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    void run(std::promise<bool>& ready) {
        GMainContext* ctx = g_main_context_new();
        // GDBus delivers method calls to the context that is the thread's default when the object
        // is registered. The push therefore has to come before the registration, or on_call would
        // be queued on a context this loop never runs.
        g_main_context_push_thread_default(ctx);
        conn_ = connect_to_session_bus();
        forger_ = connect_to_session_bus();
        bool good = conn_ != nullptr && forger_ != nullptr;
        GDBusNodeInfo* info = good ? g_dbus_node_info_new_for_xml(kIntrospection, nullptr) : nullptr;
        if (info != nullptr) {
            static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
            good =
                g_dbus_connection_register_object(conn_, "/org/freedesktop/portal/desktop",
                                                  info->interfaces[0], &vtable, this, nullptr, nullptr) != 0;
            // The object is registered before the name is requested, so a client that finds the
            // name on the bus also finds the object behind it.
            GVariant* r = g_dbus_connection_call_sync(
                conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            // Stays 0 when the call fails, so a failed request counts as not owning the name.
            guint32 reply = 0;
            if (r != nullptr) {
                g_variant_get(r, "(u)", &reply);
                g_variant_unref(r);
            }
            good = good && reply == 1;  // primary owner
        }
        // Set before the promise: fulfilling it is what makes loop_ visible to the constructing
        // thread, whose destructor reads it.
        loop_ = g_main_loop_new(ctx, FALSE);
        ready.set_value(good);
        if (good) g_main_loop_run(loop_);
        if (info != nullptr) g_dbus_node_info_unref(info);
        if (conn_ != nullptr) g_object_unref(conn_);
        if (forger_ != nullptr) g_object_unref(forger_);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(ctx);
        g_main_context_unref(ctx);
    }

    // Runs on the portal's thread. Records the call as method, parent, title and printed options
    // joined by bars, then sends the forged answer, the method reply and the real answer in that
    // order.
    static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                        gpointer data) {
        auto* self = static_cast<FakePortal*>(data);
        const gchar* parent = nullptr;
        const gchar* title = nullptr;
        GVariant* options = nullptr;
        // The & forms borrow the strings from params, while @a{sv} hands over a reference that is
        // released below. The token is borrowed from options, so the handle has to be built before
        // that release.
        g_variant_get(params, "(&s&s@a{sv})", &parent, &title, &options);
        const gchar* token = "";
        g_variant_lookup(options, "handle_token", "&s", &token);
        // The portal convention derives the request path from the caller's unique name, without
        // its colon and with dots turned into underscores, plus the caller's token. Sender ":1.42"
        // with token "t" gives ".../request/1_42/t". A caller can thus work out the path and
        // subscribe before it makes the call.
        std::string who = sender + 1;
        for (char& c : who) {
            if (c == '.') c = '_';
        }
        std::string handle = std::string("/org/freedesktop/portal/desktop/request/") + who + "/" + token;
        gchar* printed = g_variant_print(options, FALSE);
        {
            std::lock_guard lock(self->mutex_);
            self->calls_.push_back(std::string(method) + "|" + parent + "|" + title + "|" + printed);
        }
        g_free(printed);
        g_variant_unref(options);

        // The forged answer reaches the caller first.
        g_dbus_connection_emit_signal(self->forger_, sender, handle.c_str(), "org.freedesktop.portal.Request",
                                      "Response", response(0, "file:///forged/answer.csv"), nullptr);
        // The bus keeps no order between two connections, so the forged signal is pushed out
        // before anything is sent on the portal's own.
        g_dbus_connection_flush_sync(self->forger_, nullptr, nullptr);
        // Reply and real signal share one connection, so the caller receives the handle before the
        // answer.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
        g_dbus_connection_emit_signal(self->conn_, sender, handle.c_str(), "org.freedesktop.portal.Request",
                                      "Response", response(self->code_, self->uri_), nullptr);
    }

    guint32 code_;
    std::string uri_;
    bool ok_ = false;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* conn_ = nullptr;
    GDBusConnection* forger_ = nullptr;
    // Guards calls_, which the portal's thread writes and the test's thread reads.
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// A fatal failure in SetUp keeps the test body from running, so no fake portal is put on a
// developer's real session bus.
class Portal : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("KORVEL_PRIVATE_KEYRING"), nullptr) << "run through run_in_keyring.sh";
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    }
};

// Both answers carry code 0, so only the path shows which one was accepted. The real URI also has
// to be percent-decoded: "picked%20dir" becomes "picked dir".
TEST_F(Portal, OpenFileAnswerComesFromThePortalOnly) {
    FakePortal portal(0, "file:///tmp/picked%20dir/a.csv");
    ASSERT_TRUE(portal.ok());
    FileDialogRequest req{"Import CSV", FileFilter{"CSV files", {"csv", "txt"}},
                          std::filesystem::path("/srv/data"), std::nullopt};
    std::filesystem::path chosen;
    EXPECT_EQ(run_desktop_dialog(req, false, chosen), DesktopDialogOutcome::Chosen);
    EXPECT_EQ(chosen, std::filesystem::path("/tmp/picked dir/a.csv"));
    auto calls = portal.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].starts_with("OpenFile||Import CSV|")) << calls[0];
    EXPECT_NE(calls[0].find("'multiple': <false>"), std::string::npos) << calls[0];
    EXPECT_NE(calls[0].find("'current_folder': <b'/srv/data'>"), std::string::npos) << calls[0];
    // g_variant_print annotates values inside a variant, but only the first element of an array,
    // hence uint32 on the first pattern and a bare 0 on the second.
    EXPECT_NE(calls[0].find("'filters': <[('CSV files', [(uint32 0, '*.csv'), (0, '*.txt')])]>"),
              std::string::npos)
        << calls[0];
}

TEST_F(Portal, SaveFileProposesTheName) {
    FakePortal portal(0, "file:///tmp/out.csv");
    ASSERT_TRUE(portal.ok());
    FileDialogRequest req{"Export", std::nullopt, std::nullopt, std::string("readings.csv")};
    std::filesystem::path chosen;
    EXPECT_EQ(run_desktop_dialog(req, true, chosen), DesktopDialogOutcome::Chosen);
    EXPECT_EQ(chosen, std::filesystem::path("/tmp/out.csv"));
    auto calls = portal.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].starts_with("SaveFile||Export|")) << calls[0];
    EXPECT_NE(calls[0].find("'current_name': <'readings.csv'>"), std::string::npos) << calls[0];
    EXPECT_EQ(calls[0].find("filters"), std::string::npos) << calls[0];
}

// The forged answer reports success, so a dialog that believed it would return Chosen here and
// fill in the path.
TEST_F(Portal, CancelledByTheUserIsNoFile) {
    FakePortal portal(1, "");
    ASSERT_TRUE(portal.ok());
    std::filesystem::path chosen;
    EXPECT_EQ(run_desktop_dialog(FileDialogRequest{"Open", {}, {}, {}}, false, chosen),
              DesktopDialogOutcome::NoFile);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(Portal, NoPortalOnTheBusFallsBackToZenity) {
    struct stat st {};
    // With a service file present, the bus would start the real portal on demand and the fallback
    // would not be reached.
    if (::stat("/usr/share/dbus-1/services/org.freedesktop.portal.Desktop.service", &st) == 0) {
        GTEST_SKIP()
            << "cannot run on this machine: a real portal is installed and would be started on the test bus";
    }
    testing::TempDir dir;
    auto zenity = dir.path() / "zenity";
    // The script runs although PATH holds just this folder: its interpreter is named by absolute
    // path and echo is a shell builtin.
    testing::spit(zenity, "#!/bin/sh\necho /picked/by/zenity.csv\n");
    ::chmod(zenity.c_str(), 0755);
    const char* old_path = std::getenv("PATH");
    // Copied because setenv may invalidate the pointer getenv returned.
    std::string saved = old_path ? old_path : "";
    ::setenv("PATH", dir.path().c_str(), 1);
    std::filesystem::path chosen;
    auto outcome = run_desktop_dialog(FileDialogRequest{"Open", {}, {}, {}}, false, chosen);
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(outcome, DesktopDialogOutcome::Chosen);
    EXPECT_EQ(chosen, std::filesystem::path("/picked/by/zenity.csv"));
}

}  // namespace
}  // namespace korvel::app
