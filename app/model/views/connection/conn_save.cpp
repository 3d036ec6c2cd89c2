/*
 * Saves the connection form: checks the draft, makes a profile of it, stores a typed SSH secret,
 * writes the connection list and hands back the commands, tab action and toast for the caller to
 * carry out. The secret store and the list cannot be written in one transaction, so the order of
 * steps and a remembered earlier secret make up for it. A failure to set the secret or write the
 * list ends the save with an error, while a failed removal of an old secret is only logged.
 */
#include "model/views/connection/conn_save.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/log.hpp"
#include "korvel/core/overloaded.hpp"
#include "korvel/core/wipe.hpp"
#include "model/views/connection/secret_text.hpp"

namespace korvel::app {

namespace {

using core::Level;

constexpr Glyph kConnSaveNoAccessIcon = Glyph::CircleAlert;

SecretKind other_secret_kind(SecretKind kind) {
    return kind == SecretKind::SshPassword ? SecretKind::SshKeyPassphrase : SecretKind::SshPassword;
}

// The profile's tunnel, when its transport has one.
const engine::SshProfile* profile_tunnel(const engine::ConnectionProfile& profile) {
    // The result points into `profile` and must not outlive it. Null covers both a transport that
    // cannot have a tunnel and one whose tunnel is off.
    return std::visit(core::Overloaded{
                          [](const engine::TcpTransport& t) { return t.ssh ? &*t.ssh : nullptr; },
                          [](const engine::RtuOverTcpTransport& t) { return t.ssh ? &*t.ssh : nullptr; },
                          [](const auto&) -> const engine::SshProfile* { return nullptr; },
                      },
                      profile.transport);
}

// What a save does to the connection's secrets: at most one set, with the typed secret, before
// connections.json is written, and the removals after it was, so that a failed write has only the set
// to undo. A secret of a method the connection no longer uses goes, and with the tunnel both go.
struct ConnSecretPlan {
    std::optional<SecretKind> set;
    // Holds both kinds when the tunnel is gone, or when the method changed and no new secret was
    // typed.
    std::vector<SecretKind> removes;
};

// Works from the draft and the new profile alone, without asking the store. Take a connection
// saved with a password and switched to a private key: with a pass phrase typed, the plan sets the
// pass phrase and removes the password; with none typed, it sets nothing and removes both kinds.
ConnSecretPlan plan_conn_secrets(const ConnDraft& draft, const engine::ConnectionProfile& profile) {
    ConnSecretPlan plan;
    const bool saved_tunnel = draft.ssh.password_saved || draft.ssh.passphrase_saved;
    const engine::SshProfile* tunnel = profile_tunnel(profile);
    if (tunnel == nullptr) {
        // With neither flag raised, as for a new connection, there is nothing to remove.
        if (saved_tunnel) plan.removes = {SecretKind::SshPassword, SecretKind::SshKeyPassphrase};
        return plan;
    }
    const bool key = std::holds_alternative<engine::SshAuthKey>(tunnel->auth);
    const SecretKind chosen = key ? SecretKind::SshKeyPassphrase : SecretKind::SshPassword;
    const bool typed = !(key ? draft.ssh.passphrase : draft.ssh.password).empty();
    if (typed) plan.set = chosen;
    const bool method_changed = key ? draft.ssh.password_saved : draft.ssh.passphrase_saved;
    if (method_changed) {
        plan.removes.push_back(other_secret_kind(chosen));
        // After a change of method an empty field means no secret, so one left from earlier under
        // the new kind goes too. With the method unchanged, an empty field leaves the stored
        // secret alone.
        if (!typed) plan.removes.push_back(chosen);
    }
    return plan;
}

const std::string& typed_secret(const ConnDraft& draft, SecretKind kind) {
    return kind == SecretKind::SshPassword ? draft.ssh.password.text() : draft.ssh.passphrase.text();
}

// The stored secret of a kind before the save sets it, for putting it back when the save fails.
struct PriorSecret {
    bool known = false;  // the store could read it (or knew there was none)
    std::optional<SecretText> text;
};

// Tells three cases apart: a failed read leaves `known` false, a read that finds no secret sets
// `known` with no text, and a read that finds one fills both.
PriorSecret read_prior_secret(SecretStore& secrets, const std::string& id, SecretKind kind) {
    PriorSecret prior;
    auto read = secrets.get(id, kind);
    if (!read) return prior;
    prior.known = true;
    if (read.value()) {
        prior.text.emplace(*read.value());
        // Wipes the plain string the store returned. This must follow the line above, which still
        // reads it.
        core::wipe_string(*read.value());
    }
    return prior;
}

void restore_prior_secret(SecretStore& secrets, const std::string& id, SecretKind kind,
                          const PriorSecret& prior) {
    // An unreadable secret is not taken for a missing one, so nothing is deleted on a guess.
    if (!prior.known) {
        core::logf(Level::Warn, kConnSaveLog, "could not restore an SSH secret of {}: it was unreadable", id);
        return;
    }
    // Without an earlier text the save itself created the entry, so undoing it means deleting it.
    auto put_back = prior.text ? secrets.set(id, kind, prior.text->text()) : secrets.delete_secret(id, kind);
    if (!put_back)
        core::logf(Level::Warn, kConnSaveLog, "could not restore an SSH secret of {}: {}", id, put_back.error());
}

// The leading space belongs to the part, so callers append the result without testing for a
// tunnel.
std::string tunnel_part(const engine::ConnectionProfile& profile) {
    const engine::SshProfile* tunnel = profile_tunnel(profile);
    return tunnel ? fmt::format(" via {}", tunnel->host) : std::string();
}

// "RTU · 19200 8E1", "TCP · host:502 via bastion", "RTU over TCP · gw:4001", "Simulator · RTU + TCP".
std::string saved_transport_summary(const engine::ConnectionProfile& profile) {
    // The bytes C2 B7 are the middle dot in UTF-8.
    return std::visit(
        core::Overloaded{
            [](const engine::RtuTransport& t) {
                return fmt::format("RTU \xC2\xB7 {} {}", t.line.baud, core::format_line_settings(t.line));
            },
            [&](const engine::TcpTransport& t) {
                return fmt::format("TCP \xC2\xB7 {}:{}{}", t.host, t.port, tunnel_part(profile));
            },
            [&](const engine::RtuOverTcpTransport& t) {
                return fmt::format("RTU over TCP \xC2\xB7 {}:{}{}", t.host, t.port, tunnel_part(profile));
            },
            [](const engine::SimulatorTransport&) { return std::string("Simulator \xC2\xB7 RTU + TCP"); },
        },
        profile.transport);
}

// An unknown file, an entry that holds no map and a null map all give an empty title, and a new
// device without a name then becomes "Unit 10" or the like.
std::string map_title_of(const Store& store, const std::string& map_file) {
    const auto it = store.map_files.find(map_file);
    if (it == store.map_files.end()) return {};
    const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&it->second);
    return map && *map ? (*map)->title : std::string();
}

void fail_conn_save(ConnSaveOutcome& out, std::string text) {
    // The toast is built before `text` is moved away on the next line; the other order would give
    // it a moved-from string.
    out.toast = failed_toast("Connection not saved", text);
    out.save_error = std::move(text);
}

// Writes the profile into the saved list and connections.json; a failed write leaves the list as it
// was, the edited profile back in its place and a new one gone.
IoResult upsert_or_restore(Store& store, const engine::ConnectionProfile& profile) {
    // Remembers a position and not a pointer, since the write may reallocate the list. The copy is
    // needed because the write can overwrite the saved profile.
    std::optional<std::pair<std::size_t, engine::ConnectionProfile>> before;
    if (const ConnectionProfile* saved = find_profile(store.profiles, profile.id))
        before.emplace(static_cast<std::size_t>(saved - store.profiles.data()),
                       engine::clone_connection_profile(*saved));
    auto written = store.upsert_connection(engine::clone_connection_profile(profile));
    if (written) return written;
    if (before) {
        // Relies on `upsert_connection` leaving the order of the list as it was.
        store.profiles[before->first] = std::move(before->second);
    } else {
        // Searches from the back, where an added profile would be. `base()` of a reverse iterator
        // points one past its element, so `std::next` comes first to erase the match itself. If
        // the failed write added nothing, nothing is erased.
        const auto last = std::find_if(store.profiles.rbegin(), store.profiles.rend(),
                                       [&](const ConnectionProfile& p) { return p.id == profile.id; });
        if (last != store.profiles.rend()) store.profiles.erase(std::next(last).base());
    }
    return written;
}

}  // namespace

// Only the path that runs to the end sets `saved` and queues commands; each early return leaves
// the caller with errors, a denial or a failure toast instead.
ConnSaveOutcome save_conn_form(const ConnDraft& draft, const ConnSaveRequest& request, Store& store,
                               SecretStore& secrets) {
    ConnSaveOutcome out;

    out.errors = validate_conn_draft(draft);
    if (!out.errors.empty()) {
        // The first error picks the section to open, so the order in which validation lists them
        // matters.
        out.section = form_field_section(out.errors.front().field);
        out.clear_test = true;
        return out;
    }

    const bool serial = draft.transport == TransportKind::SerialRtu;
    // A denied port counts only for a serial draft; one still in the request does not hold up a
    // network connection.
    const bool no_access = serial && request.denied_port.has_value();
    // Refuses before anything is written. A plain save goes on and ends in the warning toast
    // below.
    if (no_access && request.connect) {
        out.section = ConnSection::Transport;
        out.denied = ConnSaveDenied{fmt::format("Permission denied opening {}", *request.denied_port),
                                    "not saved; fix access or press Save to keep the profile"};
        return out;
    }

    // An edit needs no new id, and `profile_from_draft` ignores this one when `editing` is set.
    const std::string new_id = draft.editing ? std::string() : make_unique_id(draft.name, store.profiles);
    engine::ConnectionProfile profile = profile_from_draft(draft, new_id, map_title_of(store, draft.map_file));
    // Copied because the profile is moved into a command before the last use of the id.
    const std::string id = profile.id;

    const ConnSecretPlan plan = plan_conn_secrets(draft, profile);
    PriorSecret prior;
    if (plan.set) {
        // Has to be read before the next line overwrites it.
        prior = read_prior_secret(secrets, id, *plan.set);
        auto set = secrets.set(id, *plan.set, typed_secret(draft, *plan.set));
        if (!set) {
            core::logf(Level::Warn, kConnSaveLog, "could not save an SSH secret of {}: {}", id, set.error());
            out.section = ConnSection::SshTunnel;
            fail_conn_save(out, fmt::format("Could not save the SSH secret: {}", set.error()));
            return out;
        }
    }

    auto written = upsert_or_restore(store, profile);
    if (!written) {
        core::logf(Level::Warn, "store", "connection not saved: {}", written.error().text);
        if (plan.set) restore_prior_secret(secrets, id, *plan.set, prior);
        fail_conn_save(out, fmt::format("Could not save the connection: {}", written.error().text));
        return out;
    }

    // The connection is already written here, so a failed removal does not turn the save into an
    // error.
    for (const SecretKind kind : plan.removes) {
        auto removed = secrets.delete_secret(id, kind);
        if (!removed)
            core::logf(Level::Warn, kConnSaveLog, "could not remove an SSH secret of {}: {}", id, removed.error());
    }

    out.saved = true;
    PendingToast toast;
    if (no_access) {
        toast.body = fmt::format("{} \xC2\xB7 fix {} access before connecting", profile.name, draft.serial_path);
        toast.icon = kConnSaveNoAccessIcon;
        toast.kind = ToastKind::Warning;
    } else {
        toast.body = fmt::format("{} \xC2\xB7 {}", profile.name, saved_transport_summary(profile));
    }
    // Goes ahead of Connect, which names the connection by id alone. The move empties `profile`,
    // so the toast texts that use it are built above.
    out.commands.emplace_back(engine::cmd::OpenConnection{std::move(profile)});
    if (request.connect) {
        out.commands.emplace_back(engine::cmd::Connect{id});
        // Looked up after the write, so that a new connection is found at its place in the list,
        // which the tab is opened by.
        if (const ConnectionProfile* saved = find_profile(store.profiles, id)) {
            const auto position = static_cast<std::size_t>(saved - store.profiles.data());
            out.actions.emplace_back(action::OpenTab{TreeNode{TreeNodeKind::Connection, 0, position}});
        }
        toast.title = "Connecting";
    } else {
        toast.title = "Connection saved";
    }
    out.toast = std::move(toast);
    return out;
}

}  // namespace korvel::app
