// The pass over the action queue, and the actions that change interface settings or open dialogs.
#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "model/actions/actions.hpp"
#include "model/actions/actions_detail.hpp"
#include "model/actions/ui_state.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {

// Carries out the interface actions queued while a frame was drawn. apply_app_actions takes the
// queue, refreshes the rows if an action points past them, and sends each action through
// std::visit to the matching overload of Apply. An overload changes the workbench state itself,
// passes the work to a helper, or puts a request in the modal slot. Actions that would lose map
// edits first ask; the confirmation holds the same action with discard_edits set, which goes
// through without asking when it comes back.
AppAction clone_app_action(const AppAction& a) {
    return a;  // every alternative is a plain value: the copy is whole
}

void show_toast(ActionContext& ctx, std::string title, std::string body, Glyph icon) {
    Toast t = make_toast(std::move(title), std::move(body));
    t.icon = icon;
    ctx.app.toast = std::move(t);
}

void show_failed_toast(ActionContext& ctx, std::string title, std::string body) {
    Toast t = make_toast(std::move(title), std::move(body));
    t.icon = toast_icon_failed;
    t.kind = ToastKind::Failed;
    ctx.app.toast = std::move(t);
}

// The rows are not rebuilt here, only marked, so code later in the same pass still sees the old
// ones.
void save_settings_and_mark(ActionContext& ctx) {
    save_settings(ctx.store);
    ctx.app.rows_stale = true;
}

// Connections and changed_at are read inside one callback, so both come from the same engine
// status.
void rebuild_rows(WorkbenchState& app, const Store& store) {
    with_engine_status(app, [&](const engine::SharedState& s) {
        refresh_problem_summaries(app, store.profiles, s.connections, s.changed_at);
    });
}

namespace {

// The empty first field makes this a new connection; EditConnection fills it with a saved profile
// instead. Assigning the slot drops a dialog that was open.
void open_new_connection_window(ActionContext& ctx, std::optional<std::string> site, ConnSection section) {
    ctx.ui.modal = modal::ConnectionWindow{std::nullopt, std::move(site), section, nullptr};
}

// Needs an overload for each alternative of AppAction, or std::visit does not compile. `running`
// was sampled before the frame and does not change during the pass, so two recording toggles in
// one queue both see the same value.
struct Apply {
    ActionContext& ctx;
    bool running;

    void operator()(const action::OpenTab& a) const { detail::apply_open_tab_node(ctx, a.node); }
    void operator()(const action::ToggleTreeNode& a) const { detail::apply_toggle_tree_node(ctx, a.node); }
    void operator()(const action::ActivateTab& a) const { apply_activate_tab(ctx.app, a.tab); }
    // A map draft with unsaved edits is not dropped without asking.
    const MapEditorState* dirty_map(std::size_t tab) const {
        // A tab index past the end counts as having no unsaved edits, and so does a tab without a
        // view or with a view of another kind.
        if (tab >= ctx.app.tabs.size()) return nullptr;
        const auto it = ctx.app.tab_views.find(ctx.app.tabs[tab]);
        const auto* map = it == ctx.app.tab_views.end() ? nullptr : std::get_if<MapEditorState>(&it->second);
        return map && map->dirty ? map : nullptr;
    }
    // Asks before closing the tabs (all but `kept`) when one of them is a map with unsaved edits.
    bool ask_before_closing_maps(std::optional<std::size_t> kept, AppAction discard) const {
        // Returns true when it has put up the question; the caller must then leave the tabs alone,
        // because closing them is now up to the confirmation.
        const std::size_t dirty = dirty_maps(kept);
        if (dirty == 0) return false;
        // The ending carries the verb as well: 1 gives "1 map has unsaved edits", 3 gives "3 maps
        // have unsaved edits".
        ctx.ui.modal = modal::Confirm{
            "Close the maps",
            fmt::format("{} map{} unsaved edits. Closing the tabs discards them.", dirty,
                        dirty == 1 ? " has" : "s have"),
            "Discard edits", std::move(discard)};
        return true;
    }
    std::size_t dirty_maps(std::optional<std::size_t> kept) const {
        std::size_t dirty = 0;
        // An empty `kept` differs from every index, so all tabs are counted.
        for (std::size_t i = 0; i < ctx.app.tabs.size(); ++i)
            if (i != kept && dirty_map(i)) ++dirty;
        return dirty;
    }
    void operator()(const action::CloseTab& a) const {
        // With discard_edits set the check is skipped. Without that the confirmed action would
        // find the same edits and ask again.
        if (const MapEditorState* map = a.discard_edits ? nullptr : dirty_map(a.tab)) {
            ctx.ui.modal =
                modal::Confirm{"Close the map",
                               fmt::format("{} has unsaved edits. Closing the tab discards them.", map->file_name),
                               "Discard edits", action::CloseTab{a.tab, true}};
            return;
        }
        apply_close_tab(ctx.app, a.tab);
    }
    void operator()(const action::ToggleSidePanel& a) const {
        auto& app = ctx.app;
        // Choosing the panel already selected opens or closes the side; choosing another one
        // always leaves it open, even if it was closed before.
        if (app.side_panel == a.panel) {
            app.side_panel_open = !app.side_panel_open;
        } else {
            app.side_panel = a.panel;
            app.side_panel_open = true;
        }
    }
    void operator()(const action::OpenPalette&) const { open_palette(ctx.ui.palette); }
    void operator()(const action::ToggleRecording&) const { detail::apply_toggle_recording(ctx, running); }
    void operator()(const action::RecordingsChanged&) const { ++ctx.app.recordings_changed; }
    void operator()(const action::ToggleTheme&) const {
        // The state stores light and the settings store dark, so the saved value is the opposite
        // of the one just flipped.
        ctx.app.light = !ctx.app.light;
        ctx.store.settings.dark = !ctx.app.light;
        save_settings_and_mark(ctx);
    }
    void operator()(const action::TogglePolling&) const {
        ctx.app.polling = !ctx.app.polling;
        // The new value goes to three places: the state, the engine by way of its queue, and the
        // settings. The flip has to come first, or the engine would be sent the old value.
        ctx.app.engine_queue.emplace_back(engine::cmd::SetPolling{ctx.app.polling});
        ctx.store.settings.polling = ctx.app.polling;
        save_settings_and_mark(ctx);
    }
    void operator()(const action::SetNotation& a) const {
        ctx.app.notation = a.notation;
        ctx.store.settings.notation = a.notation;
        save_settings_and_mark(ctx);
    }
    void operator()(const action::NewConnection&) const {
        // Closes the palette as well, which the other ways to a new connection do not do.
        ctx.ui.palette.open = false;
        open_new_connection_window(ctx, std::nullopt, ConnSection::General);
    }
    void operator()(const action::NewConnectionScanPorts&) const {
        open_new_connection_window(ctx, std::nullopt, ConnSection::Transport);
    }
    void operator()(const action::AskRenameSite& a) const { detail::apply_ask_rename_site(ctx, a.site); }
    void operator()(const action::RenameSite& a) const {
        detail::apply_rename_site(ctx, a.old_name, a.new_name);
    }
    void operator()(const action::AskDeleteConnection& a) const {
        detail::apply_ask_delete_connection(ctx, a.conn);
    }
    void operator()(const action::DeleteConnection& a) const { detail::apply_delete_connection(ctx, a.id); }
    void operator()(const action::ConnectAll&) const { detail::apply_connect_all(ctx); }
    void operator()(const action::OpenConnection& a) const { apply_open_connection(ctx.app, a.conn); }
    void operator()(const action::OpenDeviceView& a) const {
        detail::apply_open_device_view(ctx, a.conn, a.unit, a.view);
    }
    void operator()(const action::ScanAddressRanges& a) const {
        detail::apply_scan_address_ranges(ctx, a.conn, a.unit);
    }
    void operator()(const action::OpenMap& a) const { apply_open_map(ctx.app, a.file); }
    void operator()(const action::CopyMbpollCommand& a) const {
        detail::apply_copy_mbpoll_command(ctx, a.conn, a.unit);
    }
    void operator()(const action::SetDevicePolling& a) const {
        detail::apply_set_device_polling(ctx, a.conn, a.unit, a.enabled);
    }
    void operator()(const action::RemoveDevice& a) const { detail::apply_remove_device(ctx, a.conn, a.unit); }
    void operator()(const action::ToggleConnectionRecording& a) const {
        detail::apply_toggle_connection_recording(ctx, a.conn, running);
    }
    void operator()(const action::EditConnection& a) const {
        // The window gets a copy, so editing it does not touch the saved profile. A row without a
        // saved profile opens nothing.
        auto p = find_saved_profile(ctx.app, ctx.store, a.conn);
        if (!p) return;
        ctx.ui.modal = modal::ConnectionWindow{std::move(*p), std::nullopt, ConnSection::General, nullptr};
    }
    void operator()(const action::DuplicateConnection& a) const {
        detail::apply_duplicate_connection(ctx, a.conn);
    }
    void operator()(const action::Connect& a) const { detail::apply_connect(ctx, a.conn); }
    void operator()(const action::Disconnect& a) const { detail::apply_disconnect(ctx, a.conn); }
    void operator()(const action::NewConnectionInSite& a) const {
        std::optional<std::string> site;
        // A site index that is out of range still opens the window, just without a site filled in.
        if (a.site < ctx.app.sites.size()) site = ctx.app.sites[a.site];
        open_new_connection_window(ctx, std::move(site), ConnSection::General);
    }
    void operator()(const action::CloseOtherTabs& a) const {
        // The tab that stays is left out of the count, so unsaved edits in it do not raise the
        // question.
        if (!a.discard_edits && ask_before_closing_maps(a.tab, action::CloseOtherTabs{a.tab, true})) return;
        apply_close_other_tabs(ctx.app, a.tab);
    }
    void operator()(const action::CloseAllTabs& a) const {
        // No tab is kept here, so a single unsaved map is enough to ask.
        if (!a.discard_edits && ask_before_closing_maps(std::nullopt, action::CloseAllTabs{true})) return;
        apply_close_all_tabs(ctx.app);
    }
    void operator()(const action::OpenTransferDialog& a) const { ctx.ui.modal = modal::Transfer{a.mode, nullptr}; }
    void operator()(const action::SetLayout& a) const { apply_set_layout(ctx.app, a.layout); }
    void operator()(const action::OpenTabToSide& a) const { apply_open_tab_to_side(ctx.app, a.tab); }
    void operator()(const action::PutTabInPane& a) const { apply_put_tab_in_pane(ctx.app, a.tab, a.pane); }
    void operator()(const action::ClosePane& a) const { apply_close_pane(ctx.app, a.pane); }
    void operator()(const action::ToggleMaximizePane& a) const {
        apply_toggle_maximize_pane(ctx.app, a.pane);
    }
    void operator()(const action::MoveTab& a) const { apply_move_tab(ctx.app, a.from, a.to); }
    void operator()(const action::Quit& a) const {
        // Confirmed quitting counts as zero unsaved maps and takes the direct way out.
        const std::size_t dirty = a.discard_edits ? 0 : dirty_maps(std::nullopt);
        if (dirty == 0) {
            // Only sets a flag: the pass goes on, and actions queued after this one are still
            // applied.
            ctx.app.quit = true;
            return;
        }
        ctx.ui.modal = modal::Confirm{
            "Quit Korvel",
            fmt::format("{} map{} unsaved edits. Quitting discards them.", dirty, dirty == 1 ? " has" : "s have"),
            "Discard edits", action::Quit{true}};
    }
};

}  // namespace

void apply_app_action(ActionContext& ctx, const AppAction& a, bool recording_running) {
    std::visit(Apply{ctx, recording_running}, a);
}

void apply_app_actions(ActionContext& ctx, bool recording_running) {
    std::vector<AppAction> queue;
    // Leaves the shared queue empty. An action that queues another one then writes to that vector
    // and not to the one being walked, whose iterators it could invalidate.
    queue.swap(ctx.ui.actions);
    // Looks for a connection to open whose row does not exist yet: with 3 rows, index 3 calls for
    // a rebuild and index 2 does not. The rebuild happens at most once and before the first
    // action, not between actions.
    const bool rebuild = std::any_of(queue.begin(), queue.end(), [&](const AppAction& a) {
        const auto* open = std::get_if<action::OpenTab>(&a);
        return open != nullptr && open->node.kind == TreeNodeKind::Connection &&
               open->node.index >= ctx.app.rows.size();
    });
    if (rebuild) rebuild_rows(ctx.app, ctx.store);
    // Each action works on what the earlier ones left, so a tab index queued after a CloseTab is
    // read against the shortened list.
    for (const auto& a : queue) apply_app_action(ctx, a, recording_running);
    // Nothing queued during the pass survives it; the queue's storage is kept for the next frame.
    queue.clear();
    ctx.ui.actions.swap(queue);
}

}  // namespace korvel::app
