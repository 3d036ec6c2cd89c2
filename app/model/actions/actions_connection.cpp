// Connection operations and the connection actions: connect, open, delete, rename a site, duplicate.
#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "korvel/core/log.hpp"
#include "korvel/core/text.hpp"
#include "model/actions/actions.hpp"
#include "model/actions/actions_detail.hpp"
#include "model/actions/ui_state.hpp"
#include "model/saved/limits.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {

using core::Level;

// Queues a Connect for the row's id when link_needs_connect says one is needed. An index past the
// rows is ignored, so the tree and tab actions here pass theirs on without checking it first.
void queue_connect(WorkbenchState& app, std::size_t conn) {
    if (conn >= app.rows.size()) return;
    const std::string& id = app.rows[conn].id;
    if (link_needs_connect(app, id)) app.engine_queue.emplace_back(engine::cmd::Connect{id});
}

// Expands the connection's tree node, asks for the link, then opens the tab of the connection. If
// the row already lists units, the tab of its first unit is opened after that, so the device tab
// comes last.
void open_connection(WorkbenchState& app, std::size_t conn) {
    if (conn >= app.rows.size()) return;
    app.expanded.insert(TreeNode{TreeNodeKind::Connection, 0, conn});
    queue_connect(app, conn);
    open_tab(app, Tab{conn, connection_tab_kind(app.rows[conn])});
    if (!app.rows[conn].units.empty())
        open_tab(app, Tab{conn, tab_kind::Device{app.rows[conn].units.front().unit}});
}

// Goes from row index to id to saved profile, and gives nothing if either the row or the profile
// is absent. The result is a clone: callers such as apply_duplicate_connection and
// apply_remove_device edit it freely, and the store changes only when they save it.
std::optional<engine::ConnectionProfile> find_saved_profile(const WorkbenchState& app, const Store& store,
                                                            std::size_t conn) {
    if (conn >= app.rows.size()) return std::nullopt;
    const ConnectionProfile* p = find_profile(store.profiles, app.rows[conn].id);
    if (p == nullptr) return std::nullopt;
    return engine::clone_connection_profile(*p);
}

// Saves the profile and hands it to the engine. A failed save is logged and returned as text, but
// the engine still gets the changed profile, so the running connection can differ from the one on
// disk.
std::optional<std::string> store_profile_change(WorkbenchState& app, Store& store,
                                                engine::ConnectionProfile profile) {
    std::optional<std::string> failure;
    // The store gets a clone because the profile itself is moved into the engine queue below.
    auto saved = store.upsert_connection(engine::clone_connection_profile(profile));
    if (!saved) {
        failure = saved.error().text;
        core::logf(Level::Warn, "store", "connection not saved: {}", *failure);
    }
    app.engine_queue.emplace_back(engine::cmd::OpenConnection{std::move(profile)});
    app.rows_stale = true;
    return failure;
}

std::string make_unique_id(std::string_view name, const std::vector<engine::ConnectionProfile>& profiles) {
    return make_unique_id_avoiding(name, [&](const std::string& id) { return find_profile(profiles, id) != nullptr; });
}

// Builds a lowercase ASCII id from a display name and numbers it until taken() is false. "Café
// Nord 2" maps to "caf--nord-2", collapses to "caf-nord-2", and becomes "caf-nord-2-2" if that id
// exists.
std::string make_unique_id_avoiding(std::string_view name, const std::function<bool(const std::string&)>& taken) {
    std::string mapped;
    std::size_t i = 0;
    while (i < name.size()) {
        // Walks by code point and advances i, so a multi-byte character such as é turns into one
        // dash rather than one per byte.
        const char32_t c = core::next_code_point(name, i);
        if (c >= 'A' && c <= 'Z') {
            mapped.push_back(core::ascii_lower(static_cast<char>(c)));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            mapped.push_back(static_cast<char>(c));
        } else {
            mapped.push_back('-');
        }
    }
    std::string base;
    std::size_t start = 0;
    // Joins the non-empty pieces between dashes with single dashes, which also drops leading and
    // trailing ones: "--a-" gives "a". Setting start to end + 1 ends the loop even when the last
    // piece runs to the end of the string.
    while (start <= mapped.size()) {
        std::size_t end = mapped.find('-', start);
        if (end == std::string::npos) end = mapped.size();
        if (end > start) {
            if (!base.empty()) base.push_back('-');
            base.append(mapped, start, end - start);
        }
        start = end + 1;
    }
    // A name without any ASCII letter or digit, or an empty one, leaves nothing to build on.
    if (base.empty()) base = "connection";
    std::string candidate = base;
    // Numbering starts at 2, since the bare id counts as the first.
    for (std::uint64_t n = 2; taken(candidate); ++n) candidate = fmt::format("{}-{}", base, n);
    return candidate;
}

// One line of text per transport, such as "TCP · plc:502". std::visit needs an overload for each
// alternative, so a new transport type does not compile until it has its own text here.
std::string transport_summary(const ConnRow& row) {
    struct Visitor {
        std::string operator()(const row_transport::Serial& s) const {
            // The two escaped bytes are the UTF-8 middle dot. The space behind them also ends the
            // hex escape, which would otherwise take in any hex digit that follows.
            return fmt::format("RTU \xC2\xB7 {} {}", s.baud, s.framing);
        }
        std::string operator()(const row_transport::Tcp& t) const {
            return fmt::format("TCP \xC2\xB7 {}:{}", t.host, t.port);
        }
        std::string operator()(const row_transport::RtuOverTcp& t) const {
            return fmt::format("RTU over TCP \xC2\xB7 {}:{}", t.host, t.port);
        }
        std::string operator()(const row_transport::Simulator&) const {
            return "Simulator \xC2\xB7 RTU + TCP";
        }
    };
    return std::visit(Visitor{}, row.transport);
}

// The name is passed as an argument, not built into the format string, so braces in it are printed
// as they are.
std::string delete_connection_text(std::string_view name) {
    return fmt::format(
        "Delete the connection \"{}\"? Its register maps and recordings stay on disk. The devices themselves "
        "are not touched.",
        name);
}

namespace detail {

// For nodes bound to a connection, node.index is the row index, and opening the tab also asks for
// the link. The decoder tab belongs to no connection, and a site node opens nothing.
void apply_open_tab_node(ActionContext& ctx, const TreeNode& node) {
    auto& app = ctx.app;
    switch (node.kind) {
        case TreeNodeKind::Decoder:
            open_tab(app, Tab{std::nullopt, tab_kind::Decoder{}});
            return;
        case TreeNodeKind::Site:
            return;
        case TreeNodeKind::Connection:
            open_connection(app, node.index);
            return;
        case TreeNodeKind::Bus:
        case TreeNodeKind::Traffic:
        case TreeNodeKind::Scan:
        case TreeNodeKind::Simulator: {
            queue_connect(app, node.index);
            // Each branch is wrapped in TabKind because the conditional operator needs one common
            // type for its results.
            TabKind kind = node.kind == TreeNodeKind::Bus       ? TabKind{tab_kind::Bus{}}
                           : node.kind == TreeNodeKind::Traffic ? TabKind{tab_kind::Traffic{}}
                           : node.kind == TreeNodeKind::Scan    ? TabKind{tab_kind::Scan{}}
                                                                : TabKind{tab_kind::Simulator{}};
            open_tab(app, Tab{node.index, std::move(kind)});
            return;
        }
        case TreeNodeKind::Device:
            queue_connect(app, node.index);
            open_tab(app, Tab{node.index, tab_kind::Device{node.unit}});
            return;
        default:
            return;
    }
}

// A successful erase means the node was open, so the call collapsed it and is done. Only expanding
// a connection asks for a link; collapsing it leaves the link as it is.
void apply_toggle_tree_node(ActionContext& ctx, const TreeNode& node) {
    auto& app = ctx.app;
    if (app.expanded.erase(node) > 0) return;
    app.expanded.insert(node);
    if (node.kind == TreeNodeKind::Connection) queue_connect(app, node.index);
}

// Shows the connection expanded in the tree and asks for the link, without opening a tab as
// open_connection does.
void apply_connect(ActionContext& ctx, std::size_t conn) {
    ctx.app.expanded.insert(TreeNode{TreeNodeKind::Connection, 0, conn});
    queue_connect(ctx.app, conn);
}

// Skips live rows. The others still pass through the check in queue_connect, so a row that needs
// no connect adds nothing to the queue.
void apply_connect_all(ActionContext& ctx) {
    for (std::size_t i = 0; i < ctx.app.rows.size(); ++i) {
        if (!ctx.app.rows[i].live) queue_connect(ctx.app, i);
    }
}

void apply_disconnect(ActionContext& ctx, std::size_t conn) {
    auto& app = ctx.app;
    if (conn >= app.rows.size()) return;
    const ConnRow& row = app.rows[conn];
    std::string body;
    // The toast body depends on the transport: a serial line names the port that others can use
    // again, TCP shows host and port, and the remaining kinds fall back to the summary line.
    if (const auto* s = std::get_if<row_transport::Serial>(&row.transport)) {
        body = fmt::format("{} released for other programs", s->port_label);
    } else if (const auto* t = std::get_if<row_transport::Tcp>(&row.transport)) {
        body = fmt::format("{}:{}", t->host, t->port);
    } else {
        body = transport_summary(row);
    }
    show_toast(ctx, fmt::format("{} disconnected", row.name), std::move(body));
    app.engine_queue.emplace_back(engine::cmd::Disconnect{row.id});
}

void apply_ask_delete_connection(ActionContext& ctx, std::size_t conn) {
    if (conn >= ctx.app.rows.size()) return;
    const ConnRow& row = ctx.app.rows[conn];
    // The dialog keeps the id, not the index, because rows can change while it is open and the
    // index could then point at another connection.
    ctx.ui.modal = modal::Confirm{"Delete connection", delete_connection_text(row.name), "Delete",
                                  action::DeleteConnection{row.id}};
}

namespace {

// Lowers a connection index above k by one; none for k itself.
std::optional<std::size_t> rekey_connection(std::optional<std::size_t> conn, std::size_t k, bool& removed) {
    removed = false;
    if (!conn || *conn < k) return conn;
    // The removed flag is separate from the result because an empty connection is a valid value:
    // it belongs to tabs such as the decoder, which must survive.
    if (*conn == k) {
        removed = true;
        return conn;
    }
    return *conn - 1;
}

// The slots and the synced tab after connection k went away: its tabs leave, later ones move down.
void rekey_panes(EditorState& editor, std::size_t k) {
    // With k = 1, slots on connections 0, 1 and 2 end up as 0, empty and 1. The emptied slot stays
    // in place; the other panes do not move up.
    const auto fix = [k](std::optional<Tab>& slot) {
        if (!slot) return;
        bool removed = false;
        slot->connection = rekey_connection(slot->connection, k, removed);
        if (removed) slot.reset();
    };
    for (auto& slot : editor.panes) fix(slot);
    fix(editor.last_active_tab);
}

}  // namespace

// Removes the profile first and touches secrets, engine and tabs only once that has succeeded. The
// connection may have no row; it is then still deleted, but there are no indexes to adjust.
void apply_delete_connection(ActionContext& ctx, const std::string& id) {
    auto& app = ctx.app;
    auto& store = ctx.store;
    const std::optional<std::size_t> k = find_row(app.rows, id);
    const std::string name = k ? app.rows[*k].name : std::string();
    // Kept whole, so that a failed write can put the profile back where it stood.
    std::vector<engine::ConnectionProfile> before;
    before.reserve(store.profiles.size());
    for (const auto& p : store.profiles) before.push_back(engine::clone_connection_profile(p));

    auto removed = store.remove_connection(id);
    if (!removed) {
        const std::string text = removed.error().text;
        core::logf(Level::Warn, "store", "connection not deleted: {}", text);
        // Returning here leaves the engine queue, the secrets and the tabs as they were, which
        // matches the restored profile list.
        store.profiles = std::move(before);
        show_failed_toast(ctx, "Connection not deleted", text);
        return;
    }

    // Both kinds go, tunnel or not: a later connection with the same id must not inherit them.
    for (const auto kind : {engine::SecretKind::SshPassword, engine::SecretKind::SshKeyPassphrase}) {
        auto deleted = ctx.secrets.delete_secret(id, kind);
        if (!deleted) {
            core::logf(Level::Warn, "secrets", "SSH secrets of {} not removed: {}", id, deleted.error());
            break;
        }
    }

    app.engine_queue.emplace_back(engine::cmd::CloseConnection{id});

    if (k) {
        // Tabs: those of k close with their view states; later connections move down by one.
        std::vector<Tab> tabs;
        tabs.reserve(app.tabs.size());
        for (auto tab : app.tabs) {
            bool gone = false;
            tab.connection = rekey_connection(tab.connection, *k, gone);
            if (!gone) tabs.push_back(std::move(tab));
        }
        app.tabs = std::move(tabs);
        // Map keys cannot be changed in place, so the view states are moved into a new map under
        // their adjusted tabs.
        TabViews views;
        for (auto& [tab, state] : app.tab_views) {
            bool gone = false;
            Tab key = tab;
            key.connection = rekey_connection(key.connection, *k, gone);
            if (!gone) views.insert_or_assign(std::move(key), std::move(state));
        }
        app.tab_views = std::move(views);
        // Keeps the active index inside the shorter list: with three tabs left, 5 becomes 2.
        // Without tabs it is 0.
        app.active_tab = app.tabs.empty() ? 0 : std::min(app.active_tab, app.tabs.size() - 1);

        // Explorer nodes of connection kinds follow the same rule.
        std::set<TreeNode> expanded;
        for (auto node : app.expanded) {
            // The range test relies on the declaration order of TreeNodeKind: a kind placed
            // between Connection and Device is treated as carrying a row index. Nodes outside the
            // range keep their index.
            if (node.kind >= TreeNodeKind::Connection && node.kind <= TreeNodeKind::Device) {
                if (node.index == *k) continue;
                if (node.index > *k) --node.index;
            }
            expanded.insert(node);
        }
        app.expanded = std::move(expanded);
    }

    app.rows_stale = true;
    show_toast(ctx, fmt::format("{} deleted", name), "Maps and recordings stay on disk");

    const bool still_saved = find_profile(store.profiles, id) != nullptr;
    // The panes are adjusted only if the connection had a row and no profile with this id remains
    // in the store.
    if (k && !still_saved) rekey_panes(app.editor, *k);
}

void apply_ask_rename_site(ActionContext& ctx, std::size_t site) {
    if (site >= ctx.app.sites.size()) return;
    const std::string& name = ctx.app.sites[site];
    // The dialog works with the site's name rather than its index, and its text starts out as the
    // current name.
    ctx.ui.modal = modal::SiteRename{name, name};
}

// A site exists here as a name in each profile, so renaming rewrites every profile whose site
// equals the old name. Choosing a name already in use merges the two sites.
void apply_rename_site(ActionContext& ctx, const std::string& old_name, const std::string& new_name) {
    auto& store = ctx.store;
    std::optional<std::string> failure;
    // The limit counts code points, not bytes: "Köln" is 4 although it takes 5 bytes in UTF-8.
    if (core::code_point_count(new_name) > kMaxNameChars) {
        show_failed_toast(ctx, "Site not renamed",
                          fmt::format("A site name has at most {} characters.", kMaxNameChars));
        return;
    }
    // The whole list in one save: connections.json has every connection of the site renamed, or none.
    std::vector<engine::ConnectionProfile> renamed;
    renamed.reserve(store.profiles.size());
    for (const engine::ConnectionProfile& p : store.profiles) {
        renamed.push_back(engine::clone_connection_profile(p));
        if (renamed.back().site == old_name) renamed.back().site = new_name;
    }
    if (auto saved = store.replace_connections(std::move(renamed)); !saved) {
        core::logf(Level::Warn, "store", "site not renamed: {}", saved.error().text);
        failure = saved.error().text;
    }
    ctx.app.rows_stale = true;
    if (failure) {
        show_failed_toast(ctx, "Connection not saved", *failure);
    } else {
        show_toast(ctx, fmt::format("Site renamed to {}", new_name), old_name);
    }
}

// Saves a copy under a new name and id, and queues it for the engine even if saving failed.
void apply_duplicate_connection(ActionContext& ctx, std::size_t conn) {
    auto p = find_saved_profile(ctx.app, ctx.store, conn);
    if (!p) return;
    p->name = fmt::format("{} (copy)", p->name);
    // The id comes from the new name: "Pump (copy)" gives "pump-copy", and duplicating the same
    // source again gives "pump-copy-2" under an unchanged display name.
    p->id = make_unique_id(p->name, ctx.store.profiles);
    // Copied out now because the profile is moved into the engine queue before the toast is shown.
    const std::string name = p->name;
    std::optional<std::string> failure;
    auto saved = ctx.store.upsert_connection(engine::clone_connection_profile(*p));
    if (!saved) {
        failure = saved.error().text;
        core::logf(Level::Warn, "store", "connection not saved: {}", *failure);
    }
    ctx.app.engine_queue.emplace_back(engine::cmd::OpenConnectionNoPoll{std::move(*p)});
    ctx.app.rows_stale = true;
    if (failure) {
        show_failed_toast(ctx, "Connection not saved", *failure);
    } else {
        show_toast(ctx, "Connection duplicated", name);
    }
}

}  // namespace detail

}  // namespace korvel::app
