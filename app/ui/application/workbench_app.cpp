#include "ui/application/workbench_app.hpp"

#include <imgui.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "korvel/core/text.hpp"
#include "model/actions/modal_step.hpp"
#include "model/actions/requests.hpp"
#include "model/chrome/regions.hpp"
#include "model/chrome/status_crumbs.hpp"
#include "model/desktop/logging.hpp"
#include "model/desktop/secrets.hpp"
#include "model/desktop/worker.hpp"
#include "model/fixture/fixture.hpp"
#include "model/saved/env.hpp"
#include "model/saved/profiles.hpp"
#include "model/views/connection/connection_window.hpp"
#include "model/views/transfer/transfer_window.hpp"
#include "model/workbench/device_presets.hpp"
#include "model/workbench/engine_flush.hpp"
#include "model/workbench/rows.hpp"
#include "model/workbench/window_geometry.hpp"
#include "ui/application/modal_host.hpp"
#include "ui/views/connection/connection_test_probes.hpp"
#include "ui/chrome/activity_bar.hpp"
#include "ui/chrome/editor_area.hpp"
#include "ui/chrome/explorer.hpp"
#include "ui/chrome/palette_view.hpp"
#include "ui/chrome/side_lists.hpp"
#include "ui/chrome/side_panel.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/chrome/toolbar.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/inspector.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/text_field.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/toast.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {
namespace {

// The maps of a maps-folder read, without its problems, as the engine takes them.
engine::ParsedMaps parsed_maps_of(const app::MapFiles& files) {
    engine::ParsedMaps out;
    for (const auto& [name, entry] : files)
        if (const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&entry); map && *map)
            out.emplace(name, *map);
    return out;
}

// Input that can act: a button pressed or released, the wheel, a character or a key. The pointer
// moving over the window, or coming into it as the window opens, only highlights.
bool acting_input(const ImGuiIO& io) {
    for (int b = 0; b < IM_ARRAYSIZE(io.MouseDown); ++b)
        if (io.MouseClicked[b] || io.MouseReleased[b]) return true;
    if (io.MouseWheel != 0 || io.MouseWheelH != 0 || !io.InputQueueCharacters.empty()) return true;
    for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k) {
        if (io.KeysDown[k] && io.KeysDownDuration[k] == 0.0f) return true;
        if (!io.KeysDown[k] && io.KeysDownDurationPrev[k] >= 0.0f) return true;
    }
    return false;
}

using app::Level;

std::optional<std::string> env_text(const char* name) {
    std::optional<std::string> s = app::env_value(name);
    if (s && !core::is_valid_utf8(*s)) return std::nullopt;
    return s;
}

}  // namespace

std::filesystem::path make_fixture_root(const std::filesystem::path& tmp, long pid) {
    const std::filesystem::path root = tmp / fmt::format("korvel-app-fixture-{}", pid);
    if (::mkdir(root.c_str(), 0700) == 0) return root;
    if (errno == EEXIST) {
        struct stat st {};
        if (::lstat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) return root;
    }
    std::string templ = root.string() + "-XXXXXX";
    if (::mkdtemp(templ.data()) != nullptr) return templ;
    return root;  // nothing better: the store reports what it cannot create
}

app::Store load_startup_store_without_maps() {
    if (std::getenv("KORVEL_APP_FIXTURE") == nullptr)
        return app::load_store_without_maps(app::resolve_folders());
    const char* tmpdir = std::getenv("TMPDIR");
    const std::filesystem::path tmp = tmpdir != nullptr ? std::filesystem::path(tmpdir) : "/tmp";
    const std::filesystem::path root = make_fixture_root(tmp, long(::getpid()));
    app::Folders f{root / "config", root / "data" / "maps", root / "data" / "recordings",
                   root / "data" / "logs"};
    return app::load_store_without_maps(f);
}

app::Store load_startup_store() {
    app::Store store = load_startup_store_without_maps();
    app::take_map_folder(store, app::read_map_folder(store.folders.maps));
    return store;
}

WorkbenchApp::WorkbenchApp(ShellServices& shell) : WorkbenchApp(shell, load_startup_store()) {}

WorkbenchApp::WorkbenchApp(ShellServices& shell, app::Store store)
    : WorkbenchApp(shell, std::move(store), std::nullopt) {}

WorkbenchApp::WorkbenchApp(ShellServices& shell, app::Store store, app::MapFolderFuture maps)
    : WorkbenchApp(shell, std::move(store), std::optional<app::MapFolderFuture>(std::move(maps))) {}

WorkbenchApp::WorkbenchApp(ShellServices& shell, app::Store store, std::optional<app::MapFolderFuture> maps)
    : shell_(shell), store_(std::move(store)), maps_arriving_(std::move(maps)) {
    // Fixture mode keeps everything in its temporary folder and no secret on disk.
    const bool fixture = std::getenv("KORVEL_APP_FIXTURE") != nullptr;
    fixture_ = fixture;
    if (!fixture) store_.secret_cell = std::make_shared<app::SecretStoreCell>(store_.folders.config);
    if (!store_.secret_cell) store_.secret_cell = std::make_shared<app::SecretStoreCell>();
    conn_services_.start_port_scan = [waker = worker_waker_] {
        return app::start_port_scan(app::PortRoots{}, [waker] { waker->wake(); });
    };
    conn_services_.test.known_hosts = store_.folders.config / "ssh_known_hosts.json";
    conn_services_.test.secrets = std::make_shared<app::CellSecretSource>(store_.secret_cell);
    conn_services_.test.probes = engine_conn_probes();

    // Logging, before anything that may log.
    app::install_logger(std::make_unique<app::FileLogger>(store_.folders.logs));
    app::set_max_level(app::LevelFilter::Debug);
    app::install_panic_hook();
    app::log_load_warnings(store_);

    // The fixture's connections replace the saved list.
    if (fixture) {
        app::StatusSnapshot demo = app::build_fixture();
        store_.profiles.clear();
        for (auto& c : demo.connections) store_.profiles.push_back(std::move(c.profile));
        if (auto r = app::save_connections_file(store_.connections_path(), store_.profiles); !r.ok())
            app::logf(Level::Warn, "store", "fixture connections not saved: {}", r.error().text);
    }

    app::log(Level::Info, "app", "Korvel 0.1.0 starting");
    const std::string smoke = env_text("KORVEL_APP_SMOKE_MODE").value_or("");

    // The engine; in fixture mode a fixed status instead.
    if (fixture)
        state_.engine = app::EngineFixed{app::build_fixture()};
    else
        start_engine_or_fixed(smoke);

    // Fonts and theme.
    const float ppp = shell_.pixels_per_point();
    use_fonts(ppp);
    install_styles(ppp);
    set_dark_mode(store_.settings.dark);

    // The saved inspector width.
    const float iw = app::startup_inspector_width(store_.settings.inspector_width);
    if (iw != inspector_width(kit_)) {
        set_inspector_width(kit_, iw);
        shell_.repaint();
    }

    // Start values from the settings.
    state_.light = !store_.settings.dark;
    state_.polling = store_.settings.polling;
    state_.notation = store_.settings.notation;
    state_.side_panel_open = true;
    state_.side_panel = app::ExplorerPanel::Explorer;
    state_.rows_stale = true;

    // First rows, every site expanded.
    app::with_engine_status(state_, [&](const engine::SharedState& s) {
        app::refresh_problem_summaries(state_, store_.profiles, s.connections, s.changed_at);
        return 0;
    });
    for (std::size_t i = 0; i < state_.sites.size(); ++i)
        state_.expanded.insert(app::TreeNode{app::TreeNodeKind::Site, 0, i});

    // What could not be read at start-up is shown once.
    if (store_.load_problem) {
        app::Toast t;
        t.title = "Some saved data could not be read";
        t.body = std::move(*store_.load_problem);
        t.kind = app::ToastKind::Failed;
        store_.load_problem.reset();
        state_.toast = std::move(t);
    }

    // The ready file and the theme of this run.
    if (const char* rf = std::getenv("KORVEL_APP_READY_FILE")) state_.ready_file = std::filesystem::path(rf);
    if (const auto theme = env_text("KORVEL_APP_THEME")) {
        if (*theme == "dark") state_.light = false;
        if (*theme == "light") state_.light = true;
        set_dark_mode(!state_.light);
    }

    // One tab from KORVEL_APP_TAB; a connection index past the rows is dropped by the first frame.
    if (const auto tab_text = env_text("KORVEL_APP_TAB"))
        if (auto tab = app::tab_from_env(*tab_text)) app::open_tab(state_, std::move(*tab));

    // Maps read already need not wait for a frame.
    take_maps(false);

    // Smoke mode "live": the first connection opens as the explorer opens it.
    if (smoke == "live" && !state_.rows.empty()) {
        take_maps(true);
        app::ActionContext ctx = action_context();
        app::apply_app_action(ctx, app::action::OpenConnection{0}, false);
    }
}

void WorkbenchApp::start_engine_or_fixed(const std::string& smoke) {
    // The probe makes the secret store's one-time choice early, off the GUI thread.
    if (auto failed = app::start_worker("korvel-secrets", [cell = store_.secret_cell] { cell->ensure_chosen(); }))
        app::logf(Level::Warn, "secrets", "secret store not probed early: {}", *failed);

    auto context = std::make_shared<engine::LinkContext>();
    context->known_hosts = store_.folders.config / "ssh_known_hosts.json";
    context->secrets = std::make_shared<app::CellSecretSource>(store_.secret_cell);
    auto shared = std::make_shared<engine::EngineShared>();
    ShellServices* shell = &shell_;
    // The engine takes the maps parsed here instead of parsing the folder a second time.
    engine::ParsedMapsSource parsed;
    if (maps_arriving_) {
        parsed = [maps = *maps_arriving_] {
            const std::shared_ptr<const app::MapFolderRead> read = maps.get();
            return read ? parsed_maps_of(read->files) : engine::ParsedMaps{};
        };
    } else {
        parsed = [maps = parsed_maps_of(store_.map_files)] { return maps; };
    }
    auto started = engine::start_engine(
        shared, [shell] { shell->repaint(); }, store_.folders.maps, context, std::move(parsed));
    if (!started.ok()) {
        app::logf(Level::Error, "app", "engine did not start: {}", started.error());
        state_.engine = app::EngineFixed{};
        return;
    }
    engine::EngineHandle handle = std::move(started.value());
    for (const auto& p : store_.profiles)
        handle.sender.send(engine::cmd::OpenConnectionNoPoll{engine::clone_connection_profile(p)});
    handle.sender.send(engine::cmd::SetPolling{store_.settings.polling && smoke != "idle"});
    if (smoke == "live")
        for (const auto& p : store_.profiles) handle.sender.send(engine::cmd::Connect{p.id});
    state_.engine = app::EngineRunning{std::move(handle)};
}

WorkbenchApp::~WorkbenchApp() {
    // A side-folder scan that ends from now on wakes nothing.
    worker_waker_->clear();
    // The store goes before the engine link; only a running engine has work to do.
    store_ = app::Store{};
    if (auto* running = std::get_if<app::EngineRunning>(&state_.engine)) running->handle.shutdown_and_join();
}

std::array<float, 4> WorkbenchApp::clear_color() const {
    if (state_.light) return {1.0f, 1.0f, 1.0f, 1.0f};
    return {30.0f / 255.0f, 31.0f / 255.0f, 34.0f / 255.0f, 1.0f};
}

void WorkbenchApp::on_exit() {
    app::save_settings(store_);
    app::log(Level::Info, "app", "exit");
    app::flush_logger();
}

app::ActionContext WorkbenchApp::action_context() {
    return app::ActionContext{state_, ui_, store_, secrets_, ImGui::GetTime(), fixture_, {}};
}

void WorkbenchApp::prefilter(std::vector<app::KeyPress>& presses, bool pointer_pressed) {
    bool nav = false;
    for (const app::KeyPress& k : presses) nav = nav || app::is_nav_key(k.key);
    keyboard_nav_ = app::next_keyboard_nav_flag(keyboard_nav_, nav, pointer_pressed);
    // Several batches of input can make one frame: keep every request until the frame runs.
    app::merge_shortcut_hits(hits_, app::take_shortcuts(presses));
    if (ui_.palette.open) app::merge_palette_key_hits(palette_keys_, app::take_palette_keys(presses));
    // What the shortcuts took is not the text fields' too.
    mask_taken_keys(kit_, presses);
}

// The pane chords and shortcuts of the frame become queued actions and engine commands.
bool WorkbenchApp::apply_shortcuts() {
    const app::ShortcutHits hits = std::exchange(hits_, app::ShortcutHits{});
    view_keys_ = app::ViewKeys{hits.save, hits.duplicate};
    if (hits == app::ShortcutHits{}) return false;  // most frames: no shortcut, nothing to look up
    app::ShortcutOutcome out =
        app::plan_shortcuts(hits, app::shortcut_context(state_, ui_.palette.open, modal_open()));
    if (out.close_palette) ui_.palette.open = false;
    hand_on(std::move(out));
    return true;
}

bool WorkbenchApp::frame_may_need_maps() const {
    return acting_input(ImGui::GetIO()) || !ui_.actions.empty() || !state_.tabs.empty() ||
           ui_.modal.has_value() || ui_.palette.open || state_.side_panel != app::ExplorerPanel::Explorer;
}

void WorkbenchApp::take_maps(bool wait) {
    if (!maps_arriving_) return;
    if (!wait && maps_arriving_->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    const std::shared_ptr<const app::MapFolderRead> read = maps_arriving_->get();
    maps_arriving_.reset();
    // The other thread could not read them: read here.
    app::take_map_folder(store_, read ? *read : app::read_map_folder(store_.folders.maps));
    app::log_load_warnings(store_);
    palette_items_stale_ = true;
}

void WorkbenchApp::update() {
    kit_.begin_frame(keyboard_nav_);
    // What a frame's input and queues change is carried out after its widgets drew, so the next frame
    // is asked for to show it; a frame that changes nothing asks for none.
    bool changed = kit_.input();
    changed = apply_shortcuts() || changed;
    if (maps_arriving_) take_maps(frame_may_need_maps());

    // Window geometry, kept in memory; the exit hook writes it.
    const WindowInfo wi = shell_.window_info();
    if (wi.inner) {
        app::ObservedWindow seen;
        seen.maximized = wi.maximized.value_or(false);
        seen.width = wi.inner->width;
        seen.height = wi.inner->height;
        if (wi.outer) {
            seen.x = wi.outer->x;
            seen.y = wi.outer->y;
        }
        app::record_window_geometry(store_.settings, seen);
    }

    // The inspector width the kit keeps, saved at once when it changed.
    const float iw = inspector_width(kit_);
    if (!(store_.settings.inspector_width == iw)) {
        store_.settings.inspector_width = iw;
        app::save_settings(store_);
    }

    // Under the engine's read lock. Nothing here blocks: what needs the secret store, a dialog
    // or a file is queued for after the lock.
    bool recording_running = false;
    bool rows_were_stale = false;  // the palette's rows follow the connection rows
    // Filled by the editor area and the side panel while they draw, carried out after the palette.
    std::optional<app::WelcomeRequest> welcome_request;
    std::vector<app::ViewRequest> view_requests;
    app::SidePanelResult side_panel_result;
    const bool modal_was_open = modal_open();
    app::with_engine_status(state_, [&](const engine::SharedState& s) {
        // One recording state for the toolbar, the side panel and the actions: the engine's.
        app::follow_engine_recording(state_, s, kit_.now());
        recording_running = state_.recording_started.has_value();
        rows_were_stale = state_.rows_stale;
        if (!state_.seen_revision || *state_.seen_revision != s.revision || state_.rows_stale) {
            app::refresh_problem_summaries(state_, store_.profiles, s.connections, s.changed_at);
            state_.seen_revision = s.revision;
            state_.rows_stale = false;
        }
        app::sync_panes_with_tabs(state_);
        app::refresh_poll_total(poll_total_, s);
        const app::ChromeRegions regions = draw_chrome(s, side_panel_result);
        draw_editor(regions.editor, s, welcome_request, view_requests);
        ModalContext modal{kit_,
                           s,
                           state_.engine_queue,
                           ui_.actions,
                           state_.pending_toast,
                           state_.last_request_id,
                           state_.notation,
                           !ui_.palette.open,
                           &store_,
                           [waker = worker_waker_] { waker->wake(); },
                           &conn_services_};
        app::run_modal_step(ui_.modal, ui_.actions,
                            [&](app::ModalRequest& m) { return show_modals(modal, m); });
        return 0;
    });
    // What the frame asked for may read the maps.
    if (maps_arriving_ && (welcome_request || !view_requests.empty() || side_panel_result.opens_something() ||
                           frame_may_need_maps()))
        take_maps(true);
    changed = run_connection_save() || changed;
    changed = run_transfer_work() || changed;

    // Pending toast.
    if (state_.pending_toast) {
        app::PendingToast p = std::move(*state_.pending_toast);
        state_.pending_toast.reset();
        app::Toast t;
        t.title = std::move(p.title);
        t.body = std::move(p.body);
        t.icon = p.icon;
        t.kind = p.kind;
        state_.toast = std::move(t);
    }

    changed = modal_open() != modal_was_open || changed;
    changed = run_palette(rows_were_stale) || changed;

    {
        app::ActionContext ctx = action_context();
        changed =
            app::apply_frame_requests(ctx, welcome_request, view_requests, side_panel_result) || changed;
    }

    if (state_.toast) {
        app::Toast& t = *state_.toast;
        toast_ = Toast{.title = std::move(t.title),
                       .body = std::move(t.body),
                       .icon = app::toast_glyph(t),
                       .tone = app::toast_tone(t.kind)};
        state_.toast.reset();
    }
    show_toast(kit_, shell_, toast_);
    changed = changed || !ui_.actions.empty();
    apply_app_actions(recording_running);
    // The copy-to-clipboard output of the actions goes to the window system through the toolkit.
    if (ui_.clipboard) {
        set_clipboard_text(*ui_.clipboard);
        ui_.clipboard.reset();
    }
    app::sync_panes_with_tabs(state_);
    changed = changed || !state_.engine_queue.empty();
    flush_engine_commands();
    end_of_frame();
    if (changed) kit_.request_frame();
    kit_.end_frame();
}

void WorkbenchApp::draw_side_panel_body(Ui& body, const engine::SharedState& status,
                                        app::SidePanelResult& side_panel_result) {
    if (state_.side_panel == app::ExplorerPanel::Explorer) {
        ExplorerContext ctx{state_, state_.explorer_filter, status.recording.has_value(),
                            status.recording ? status.recording->connection_id : std::string(), ui_.actions};
        show_explorer(body, ctx);
        return;
    }
    SideListContext ctx{.panel = state_.side_panel,
                        .status = status,
                        .store = store_,
                        .state = side_lists_,
                        .unit_problems = state_.unit_problems,
                        .rows = state_.rows,
                        .tabs = state_.tabs,
                        .active_tab = state_.active_tab,
                        .recording_started = state_.recording_started,
                        .recordings_changed = state_.recordings_changed,
                        .waker = worker_waker_,
                        .actions = ui_.actions,
                        .result = side_panel_result};
    show_side_list(body, ctx);
}

app::ChromeRegions WorkbenchApp::draw_chrome(const engine::SharedState& status,
                                             app::SidePanelResult& side_panel_result) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const app::Rect work{vp->WorkPos.x, vp->WorkPos.y, vp->WorkSize.x, vp->WorkSize.y};
    // The panel opens by itself only beside the editor: floating, it would hide the start of the page.
    if (state_.frame_count == 0 && !side_panel_docked(work.width)) state_.side_panel_open = false;
    std::optional<float> side_width;
    if (state_.side_panel_open)
        side_width =
            app::side_panel_width(side_panel_live_width(kit_), store_.settings.sidebar_width, work.width);
    const app::ChromeRegions regions = app::chrome_regions(work, side_width);
    {
        Painter painter(kit_.backend(ImGui::GetBackgroundDrawList()), shell_.pixels_per_point());
        painter.fill(work, current_theme().fill_base);
    }
    {
        HostWindow host(kit_, "##korvel-toolbar", regions.toolbar);
        ToolbarContext ctx{state_, ui_.actions};
        show_toolbar(host.ui(), ctx);
    }
    {
        const std::vector<app::StatusCrumb> items = app::status_crumbs(state_);
        HostWindow host(kit_, "##korvel-status", regions.status_bar);
        StatusBarContext ctx{state_, items, poll_total_ ? poll_total_->total : 0, ui_.actions};
        show_status_bar(host.ui(), ctx);
    }
    {
        HostWindow host(kit_, "##korvel-activity", regions.activity_bar);
        show_activity_bar(host.ui(), state_.side_panel_open, state_.side_panel, ui_.actions);
    }
    if (regions.side_panel) {
        const SidePanelOutcome panel =
            show_side_panel(kit_, SidePanelPlace{*regions.side_panel, regions.side_panel_floats},
                            store_.settings.sidebar_width, work.width,
                            [&](Ui& body) { draw_side_panel_body(body, status, side_panel_result); });
        side_panel_result.width = panel.width;
        side_panel_result.dismiss = panel.dismissed;
    }
    return regions;
}

void WorkbenchApp::draw_editor(const app::Rect& region, const engine::SharedState& status,
                               std::optional<app::WelcomeRequest>& welcome,
                               std::vector<app::ViewRequest>& view_requests) {
    std::vector<app::AppAction> actions;  // appended to the application's queue after the editor
    // The panes hand each tab's body to the view of its kind.
    const TabBody tab_body = [&](Ui& body, app::TabViewState& state) {
        ViewContext view{current_theme(),
                         status,
                         store_,
                         state_.engine_queue,
                         actions,
                         state_.pending_toast,
                         ui_.modal,
                         state_.last_request_id,
                         state_.notation,
                         state_.polling,
                         [waker = worker_waker_] { waker->wake(); },
                         &view_keys_,
                         engine_clock_.now(status.changed_at, kit_.now())};
        show_tab_body(body, view, state);
    };
    PaneContext panes{status, state_.rows, welcome, store_, state_.tab_views, view_requests, tab_body};
    EditorContext editor{state_, actions, panes};
    {
        HostWindow host(kit_, "##korvel-editor", Rect{region.x, region.y, region.width, region.height});
        show_editor_area(host.ui(), editor);
    }
    for (app::AppAction& a : actions) ui_.actions.push_back(std::move(a));
}

bool WorkbenchApp::run_palette(bool rows_were_stale) {
    app::PaletteState& palette = ui_.palette;
    palette_items_stale_ = palette_items_stale_ || rows_were_stale;
    if (palette_items_stale_ && palette.open) {
        app::rebuild_palette_items(palette, state_, store_);
        palette_items_stale_ = false;
    }
    const app::PaletteKeyHits keys = std::exchange(palette_keys_, app::PaletteKeyHits{});
    hold_focus_under_palette(kit_, palette.open);
    if (!palette.open) return false;
    app::match_palette(palette);
    const app::PaletteKeyOutcome outcome = app::apply_palette_keys(palette, keys.keys);
    const PaletteViewResult view = show_palette_window(kit_, palette, outcome.scroll_to_selection);
    // A click overrides Enter of the same frame.
    const std::optional<std::size_t> chosen = view.chosen ? view.chosen : outcome.activate;
    if (chosen) {
        app::ActionContext ctx = action_context();
        app::activate_palette_item(ctx, *chosen);
    } else if (keys.escape || view.close) {
        palette.open = false;
    }
    hold_focus_under_palette(kit_, palette.open);
    return chosen || !palette.open;
}

void WorkbenchApp::request_quit() {
    take_maps(true);
    app::ActionContext ctx = action_context();
    app::apply_app_action(ctx, app::action::Quit{}, false);
    shell_.repaint();
}

void WorkbenchApp::apply_app_actions(bool recording_running) {
    app::ActionContext ctx = action_context();
    app::apply_app_actions(ctx, recording_running);
    // The theme action flips `light`; the toolkit's style follows in the next frame.
    if (dark_mode() == state_.light) set_dark_mode(!state_.light);
}

void WorkbenchApp::hand_on(app::ViewOutcome out) {
    struct {
        std::vector<engine::EngineCommand>& engine_queue;
        std::vector<app::AppAction>& actions;
        std::optional<app::PendingToast>& toast;
    } frame{state_.engine_queue, ui_.actions, state_.pending_toast};
    ui::hand_on(frame, std::move(out));
}

void WorkbenchApp::flush_engine_commands() {
    app::flush_engine_commands(state_, store_.profiles);
}

bool WorkbenchApp::run_connection_save() {
    if (!ui_.modal) return false;
    auto* window = std::get_if<app::modal::ConnectionWindow>(&*ui_.modal);
    if (window == nullptr || !window->window) return false;
    std::optional<app::ConnSaveRun> run = app::run_asked_conn_save(*window->window, store_, secrets_);
    if (!run) return false;
    const bool saved = run->saved;
    hand_on(std::move(*run));
    if (saved) ui_.modal.reset();
    return true;
}

bool WorkbenchApp::run_transfer_work() {
    if (!ui_.modal) return false;
    auto* window = std::get_if<app::modal::Transfer>(&*ui_.modal);
    if (window == nullptr || !window->window) return false;
    std::optional<app::TransferRun> run = app::run_transfer_work(*window->window, store_, secrets_);
    if (!run) return false;
    if (run->profiles_changed) state_.rows_stale = true;
    hand_on(std::move(*run));
    return true;
}

void WorkbenchApp::end_of_frame() {
    ++state_.frame_count;
}

void WorkbenchApp::frame_presented() {
    if (!state_.ready_file) return;
    const std::filesystem::path p = std::move(*state_.ready_file);
    state_.ready_file.reset();
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, "ready", 5);
        ::close(fd);
    }
}

}  // namespace korvel::ui
