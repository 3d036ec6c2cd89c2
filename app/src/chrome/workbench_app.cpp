/*
 * Drives one desktop workbench window from start to exit: it loads the saved store, starts an
 * engine or falls back to a fixed state, and then draws each frame. Input reaches prefilter first,
 * which gathers shortcut requests in hits_; update then applies them, refreshes the rows under the
 * engine's read lock, draws, and passes the queued commands to the engine. state_ carries what the
 * frame shows and store_ carries what is saved, so changes to the theme or a width touch both
 * sides. on_exit writes the settings, and the destructor joins a running engine.
 */
#include "korvel/ui/workbench_app.hpp"

#include <imgui.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "korvel/app/logging.hpp"
#include "korvel/app/profiles.hpp"
#include "korvel/app/rows.hpp"
#include "korvel/app/secrets.hpp"
#include "korvel/app/window_geometry.hpp"
#include "korvel/core/text.hpp"
#include "korvel/ui/fonts.hpp"
#include "korvel/ui/theme.hpp"
#include "korvel/ui/toast.hpp"

namespace korvel::ui {
namespace {

using app::Level;

// An unset variable and one that is not valid UTF-8 both give nullopt, while a variable set to
// nothing gives an empty string, so callers can tell those cases apart.
std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    std::string s(v);
    if (!core::is_valid_utf8(s)) return std::nullopt;
    return s;
}

// The load-problem toast's glyph, U+E193.
constexpr std::string_view kLoadProblemIcon = "\xEE\x86\x93";

}  // namespace

// Tries three steps in turn: create a private directory named after the pid, accept an existing
// one, or let mkdtemp pick a unique name. With pid 42 the first choice is korvel-app-fixture-42
// under tmp.
std::filesystem::path make_fixture_root(const std::filesystem::path& tmp, long pid) {
    const std::filesystem::path root = tmp / fmt::format("korvel-app-fixture-{}", pid);
    if (::mkdir(root.c_str(), 0700) == 0) return root;
    if (errno == EEXIST) {
        struct stat st {};
        // A name that already exists is accepted if it is a real directory owned by the effective
        // user. lstat does not follow a symbolic link, so a link to a directory fails S_ISDIR and
        // falls through to the unique name.
        if (::lstat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) return root;
    }
    std::string templ = root.string() + "-XXXXXX";
    // mkdtemp replaces the six X characters inside templ itself, so templ holds the created path
    // when the call succeeds.
    if (::mkdtemp(templ.data()) != nullptr) return templ;
    return root;  // nothing better: the store reports what it cannot create
}

WorkbenchApp::WorkbenchApp(ShellServices& shell) : shell_(shell) {
    // 1–2. Mode, folders and the saved state.
    const bool fixture = std::getenv("KORVEL_APP_FIXTURE") != nullptr;
    // Fixture mode depends on the variable being present, not on its value. It keeps all four
    // folders under one root of its own instead of the resolved user folders.
    if (fixture) {
        const char* tmpdir = std::getenv("TMPDIR");
        const std::filesystem::path tmp = tmpdir != nullptr ? std::filesystem::path(tmpdir) : "/tmp";
        const std::filesystem::path root = make_fixture_root(tmp, long(::getpid()));
        app::Folders f{root / "config", root / "data" / "maps", root / "data" / "recordings",
                       root / "data" / "logs"};
        store_ = app::load_store(f);
    } else {
        store_ = app::load_store(app::resolve_folders());
        store_.secret_cell = std::make_shared<app::SecretStoreCell>(store_.folders.config);
    }
    // Whatever branch ran, secret_cell is non-null from here on. In fixture mode a cell the store
    // did not bring is built without a config folder.
    if (!store_.secret_cell) store_.secret_cell = std::make_shared<app::SecretStoreCell>();

    // 3. Logging.
    app::install_logger(std::make_unique<app::FileLogger>(store_.folders.logs));
    app::set_max_level(app::LevelFilter::Debug);
    app::install_panic_hook();

    // 4. The fixture's connections.
    if (fixture) {
        app::log(Level::Info, "app",
                 "the demo world is not built yet: fixture mode starts with the saved connections");
        // A failed write is logged as a warning and startup goes on with the profiles held in
        // memory.
        if (auto r = app::save_connections_file(store_.connections_path(), store_.profiles); !r.ok())
            app::logf(Level::Warn, "store", "fixture connections not saved: {}", r.error().text);
    }

    // 5–6.
    app::log(Level::Info, "app", "Korvel 0.1.0 starting");
    const std::string smoke = env_text("KORVEL_APP_SMOKE_MODE").value_or("");

    // 7. Engine.
    if (fixture)
        state_.engine = app::EngineFixed{};
    else
        start_engine_or_fixed(smoke);

    // 8–9. Fonts and theme.
    const float ppp = shell_.pixels_per_point();
    register_fonts(*ImGui::GetIO().Fonts, ppp);
    install_styles(ppp);
    set_dark_mode(store_.settings.dark);

    // 10. Inspector width.
    const float iw = app::startup_inspector_width(store_.settings.inspector_width);
    // The repaint is requested when the startup width differs from the member's present value.
    // update later compares the member with the saved setting and writes it if they differ.
    if (iw != inspector_width_) {
        inspector_width_ = iw;
        shell_.repaint();
    }

    // 11. Start values.
    state_.light = !store_.settings.dark;
    state_.polling = store_.settings.polling;
    state_.notation = store_.settings.notation;
    state_.side_panel_open = true;
    state_.side_panel = 0;
    state_.rows_stale = true;

    // 12. First rows, every site expanded.
    app::with_engine_status(state_, [&](const engine::SharedState& s) {
        app::refresh_problem_summaries(state_, store_.profiles, s.connections);
        return 0;
    });
    // Site nodes are keyed by their index in state_.sites, so two sites insert the nodes 0 and 1.
    for (std::size_t i = 0; i < state_.sites.size(); ++i)
        state_.expanded.insert(app::TreeNode{app::tree_site, 0, i});

    // 13. Load problems.
    if (store_.load_problem) {
        app::Toast t;
        t.title = "Some saved data could not be read";
        t.body = std::move(*store_.load_problem);
        t.icon = std::string(kLoadProblemIcon);
        t.created = ImGui::GetTime();
        // Moving the text out leaves the optional engaged, so it is reset explicitly to mark the
        // problem as reported.
        store_.load_problem.reset();
        state_.toast = std::move(t);
    }

    // 14–15.
    if (const char* rf = std::getenv("KORVEL_APP_READY_FILE")) state_.ready_file = std::filesystem::path(rf);
    // The override changes the theme on screen but leaves store_.settings.dark alone, so saving
    // the settings does not store it. A value other than dark or light keeps the saved theme.
    if (const auto theme = env_text("KORVEL_APP_THEME")) {
        if (*theme == "dark") state_.light = false;
        if (*theme == "light") state_.light = true;
        set_dark_mode(!state_.light);
    }
}

// Leaves state_.engine as EngineRunning on success and as EngineFixed when the engine reports an
// error. Reads the store's profiles, folders and secret_cell, so the store must be loaded first.
void WorkbenchApp::start_engine_or_fixed(const std::string& smoke) {
    // The probe makes the secret store's one-time choice early, off the GUI thread.
    try {
        // The lambda holds its own shared_ptr to the cell and does not capture this, so the
        // detached thread can outlive the app object. The std::thread constructor throws
        // system_error when no thread can be started; that is logged and the engine still starts.
        std::thread probe([cell = store_.secret_cell] {
            pthread_setname_np(pthread_self(), "korvel-secrets");
            app::run_guarded("korvel-secrets", [&] { cell->ensure_chosen(); });
        });
        probe.detach();
    } catch (const std::system_error& e) {
        app::logf(Level::Warn, "secrets", "secret store not probed early: {}",
                  app::io_error_from_errno(e.code().value()).text);
    }

    auto context = std::make_shared<engine::LinkContext>();
    context->known_hosts = store_.folders.config / "ssh_known_hosts.json";
    context->secrets = std::make_shared<app::CellSecretSource>(store_.secret_cell);
    auto shared = std::make_shared<engine::EngineShared>();
    // The engine's wake callback captures the shell pointer rather than this, so the shell has to
    // outlive the engine.
    ShellServices* shell = &shell_;
    auto started = engine::start_engine(
        shared, [shell] { shell->repaint(); }, store_.folders.maps, context);
    if (!started.ok()) {
        app::logf(Level::Error, "app", "engine did not start: {}", started.error());
        state_.engine = app::EngineFixed{};
        return;
    }
    engine::EngineHandle handle = std::move(started.value());
    // The connections are opened before polling is set and before any Connect names one by its id.
    // Each command gets a clone of the profile, and the store keeps the original.
    for (const auto& p : store_.profiles)
        handle.sender.send(engine::cmd::OpenConnectionNoPoll{engine::clone_connection_profile(p)});
    // Smoke mode idle turns polling off in the engine even when the saved setting is on: true and
    // idle sends false.
    handle.sender.send(engine::cmd::SetPolling{store_.settings.polling && smoke != "idle"});
    if (smoke == "live")
        for (const auto& p : store_.profiles) handle.sender.send(engine::cmd::Connect{p.id});
    // The handle is moved into state_ last, after the startup commands have gone out through its
    // sender.
    state_.engine = app::EngineRunning{std::move(handle)};
}

WorkbenchApp::~WorkbenchApp() {
    // The store goes before the engine link; only a running engine has work to do.
    store_ = app::Store{};
    // get_if gives null for EngineFixed, so the shutdown is skipped when there is no engine to
    // join.
    if (auto* running = std::get_if<app::EngineRunning>(&state_.engine)) running->handle.shutdown_and_join();
}

std::array<float, 4> WorkbenchApp::clear_color() const {
    if (state_.light) return {1.0f, 1.0f, 1.0f, 1.0f};
    return {30.0f / 255.0f, 31.0f / 255.0f, 34.0f / 255.0f, 1.0f};
}

// Besides the other settings, this writes the window geometry that update keeps in memory. The
// exit line is logged before the flush so that the flush covers it.
void WorkbenchApp::on_exit() {
    app::save_settings(store_);
    app::log(Level::Info, "app", "exit");
    app::flush_logger();
}

// Feeds one batch of key presses into the keyboard navigation flag and hits_. It can run several
// times before update, so it merges into hits_ and leaves the acting to apply_shortcuts.
void WorkbenchApp::prefilter(std::vector<KeyPress>& presses, bool pointer_pressed) {
    bool nav = false;
    for (const KeyPress& k : presses) nav = nav || is_nav_key(k.key);
    keyboard_nav_ = next_keyboard_nav_flag(keyboard_nav_, nav, pointer_pressed);
    const ShortcutHits h = take_shortcuts(presses, modal_open());
    // Several batches of input can make one frame: keep every request until the frame runs.
    hits_.ctrl_k |= h.ctrl_k;
    hits_.ctrl_p |= h.ctrl_p;
    hits_.toggle_theme |= h.toggle_theme;
    hits_.new_connection |= h.new_connection;
    hits_.toggle_side_panel |= h.toggle_side_panel;
    hits_.close_tab |= h.close_tab;
    hits_.next_tab |= h.next_tab;
    hits_.previous_tab |= h.previous_tab;
    hits_.read_now |= h.read_now;
    // The layout request carries a value, so it cannot be merged with OR: the latest batch that
    // has one wins, and a batch without one keeps the earlier request.
    if (h.layout) hits_.layout = h.layout;
    hits_.open_to_side |= h.open_to_side;
}

// Until the action queue lands, the shortcuts act here on what the shell itself owns.
void WorkbenchApp::apply_shortcuts() {
    // Taking the hits and leaving an empty set in one step makes each request act once, not again
    // on the next frame.
    const ShortcutHits h = std::exchange(hits_, ShortcutHits{});
    // Both keys toggle the same palette, and pressing both before one frame toggles it a single
    // time.
    if (h.ctrl_k || h.ctrl_p) palette_open_ = !palette_open_;
    if (h.toggle_theme) {
        state_.light = !state_.light;
        set_dark_mode(!state_.light);
        // The saved setting is the inverse of state_.light, so it is derived after the flip and
        // written at once.
        store_.settings.dark = !state_.light;
        app::save_settings(store_);
    }
    if (h.toggle_side_panel) state_.side_panel_open = !state_.side_panel_open;
    const std::size_t n = state_.tabs.size();
    if (h.close_tab && n > 0) app::remove_tab(state_, state_.active_tab);
    // Both directions wrap: with 3 tabs, next from 2 gives 0, and previous from 0 gives (0 + 3 -
    // 1) % 3 = 2. Adding n before subtracting keeps the unsigned index from going below zero. If
    // both were requested, next wins.
    if (n > 1 && h.next_tab)
        state_.active_tab = (state_.active_tab + 1) % n;
    else if (n > 1 && h.previous_tab)
        state_.active_tab = (state_.active_tab + n - 1) % n;
    if (h.read_now) {
        if (const auto tab = app::current_tab(state_)) {
            // Queues a read when the current tab shows a device and its connection index still
            // falls inside state_.rows. flush_engine_commands sends it at the end of the same
            // update.
            if (const auto* dev = std::get_if<app::tab_kind::Device>(&tab->kind);
                dev != nullptr && tab->connection && *tab->connection < state_.rows.size())
                state_.engine_queue.push_back(
                    engine::cmd::ReadUnitNow{state_.rows[*tab->connection].id, dev->unit});
        }
    }
}

// Runs one frame. Shortcuts come first so that their effect is drawn in this frame, and the engine
// queue is flushed after drawing so that commands queued along the way leave together.
void WorkbenchApp::update() {
    apply_shortcuts();

    // 4. Window geometry, kept in memory; the exit hook writes it.
    const WindowInfo wi = shell_.window_info();
    // Without an inner size nothing is recorded and the earlier geometry stands. A missing
    // maximized state counts as false, and a missing outer position leaves the defaults of x and
    // y.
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

    // 5. Inspector width.
    const float saved_iw = store_.settings.inspector_width;
    // Comparing with the stored value limits the file write to frames where the width has changed.
    if (!(saved_iw == inspector_width_)) {
        store_.settings.inspector_width = inspector_width_;
        app::save_settings(store_);
    }

    // 6–12: under the engine's read lock. Nothing here blocks.
    app::with_engine_status(state_, [&](const engine::SharedState& s) {
        // Rows are rebuilt on the first update, when the engine's revision moves, or when
        // rows_stale was set by a flushed command. Otherwise the existing rows are reused.
        if (!state_.seen_revision || *state_.seen_revision != s.revision || state_.rows_stale) {
            app::refresh_problem_summaries(state_, store_.profiles, s.connections);
            state_.seen_revision = s.revision;
            state_.rows_stale = false;
        }
        // A shortcut may have closed a tab, so the panes are matched to the tabs before drawing.
        // The second call further down does the same after the app actions.
        app::sync_panes_with_tabs(state_);
        draw_regions(s.connections);
        return 0;
    });

    // 13. Pending toast.
    if (state_.pending_toast) {
        app::PendingToast p = std::move(*state_.pending_toast);
        state_.pending_toast.reset();
        app::Toast t;
        t.title = std::move(p.title);
        t.body = std::move(p.body);
        t.icon = std::move(p.icon);
        // The display time starts here, when the pending toast becomes the shown one, and it
        // replaces any toast still in state_.
        t.created = ImGui::GetTime();
        state_.toast = std::move(t);
    }

    // 16–18.
    show_toast(shell_, state_.toast);
    apply_app_actions();
    app::sync_panes_with_tabs(state_);
    flush_engine_commands();
    end_of_frame();
}

// Paints back to front on the background draw list: a later rectangle covers an earlier one, which
// is why each panel fill precedes its one-unit dividing line. Positions are offset by the
// viewport's work origin.
void WorkbenchApp::draw_regions(const std::vector<engine::ConnStatus>&) {
    const ThemeColors& t = current_theme();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 o = vp->WorkPos;
    const float w = vp->WorkSize.x, h = vp->WorkSize.y;
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    dl->AddRectFilled(o, ImVec2(o.x + w, o.y + h), to_im_color(t.fill_base));
    // Toolbar (40) and status bar (26), each with its dividing line.
    dl->AddRectFilled(o, ImVec2(o.x + w, o.y + 40), to_im_color(t.fill_panel));
    dl->AddRectFilled(ImVec2(o.x, o.y + 39), ImVec2(o.x + w, o.y + 40), to_im_color(t.fill_chrome));
    dl->AddRectFilled(ImVec2(o.x, o.y + h - 26), ImVec2(o.x + w, o.y + h), to_im_color(t.fill_panel));
    dl->AddRectFilled(ImVec2(o.x, o.y + h - 26), ImVec2(o.x + w, o.y + h - 25), to_im_color(t.fill_chrome));
    // Activity bar (40).
    const float top = o.y + 40, bottom = o.y + h - 26;
    dl->AddRectFilled(ImVec2(o.x, top), ImVec2(o.x + 40, bottom), to_im_color(t.fill_panel));
    dl->AddRectFilled(ImVec2(o.x + 39, top), ImVec2(o.x + 40, bottom), to_im_color(t.fill_chrome));
    // Side panel: docked, or floating over the editor area on a narrow window.
    if (state_.side_panel_open) {
        const float content_w = w;
        const float sw = app::side_panel_width(side_panel_memory_, store_.settings.sidebar_width, content_w);
        const ImVec2 a(o.x + 40, top), b(o.x + 40 + sw, bottom);
        if (content_w < 960) {
            // Builds a soft shadow from three overlapping translucent rectangles, largest first,
            // with g = 24, 16 and 8. They overlap most near the panel, so the shadow fades
            // outwards. The 12 shifts it down, and the left edge stays flush with the activity
            // bar.
            for (int i = 3; i >= 1; --i) {
                const float g = 48.0f * float(i) / 6.0f;
                dl->AddRectFilled(ImVec2(a.x, a.y + 12 - g), ImVec2(b.x + g, b.y + 12 + g),
                                  to_im_color(t.scrim, 0.25f));
            }
        }
        dl->AddRectFilled(a, b, to_im_color(t.fill_panel));
        dl->AddRectFilled(ImVec2(b.x - 1, a.y), b, to_im_color(t.fill_chrome));
    }
    // Status bar: with no tab open, the count of connections and sites.
    if (state_.tabs.empty()) {
        // Only a count of exactly 1 takes the singular, so an empty workbench reads 0 connections
        // · 0 sites.
        const std::size_t n = state_.rows.size(), m = state_.sites.size();
        const std::string text =
            fmt::format("{} · {}", fmt::format("{} {}", n, n == 1 ? "connection" : "connections"),
                        fmt::format("{} {}", m, m == 1 ? "site" : "sites"));
        ImFont* f = font(Family::Proportional, 12);
        // Centres the 12-high text in the 26-high bar with 7 above it, then rounds to a whole
        // coordinate. For a height of 800 and origin 0, y is 781.
        dl->AddText(f, 12, ImVec2(o.x + 12, std::round(o.y + h - 26 + (26 - 12) * 0.5f)),
                    to_im_color(t.text_muted), text.c_str());
    }
}

// The queued interface actions are applied by the action queue once it is part of the program;
// until then nothing queues any.
void WorkbenchApp::apply_app_actions() {}

// Hands the frame's engine commands over in order; dropped when no engine runs.
void WorkbenchApp::flush_engine_commands() {
    std::vector<engine::EngineCommand> queue = std::move(state_.engine_queue);
    // A moved-from vector has no guaranteed contents, so the clear makes the queue definitely
    // empty for the next frame.
    state_.engine_queue.clear();
    for (const auto& c : queue) {
        // These commands change which connections or maps exist, so the next update must rebuild
        // the rows even if the revision has not moved. The check runs before the send loop moves
        // the commands away.
        if (std::holds_alternative<engine::cmd::OpenConnection>(c) ||
            std::holds_alternative<engine::cmd::OpenConnectionNoPoll>(c) ||
            std::holds_alternative<engine::cmd::CloseConnection>(c) ||
            std::holds_alternative<engine::cmd::ReloadMap>(c))
            state_.rows_stale = true;
    }
    if (auto* running = std::get_if<app::EngineRunning>(&state_.engine))
        for (auto& c : queue) running->handle.sender.send(std::move(c));
}

// Counts the frame and, after the first one, writes the ready file if one was requested, so its
// appearance means a whole update has run.
void WorkbenchApp::end_of_frame() {
    const bool first = state_.frame_count == 0;
    ++state_.frame_count;
    if (first && state_.ready_file) {
        const std::filesystem::path p = std::move(*state_.ready_file);
        // Clearing the path drops the request before the file is opened, so a failed open is not
        // retried.
        state_.ready_file.reset();
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, "ready", 5);
            ::close(fd);
        }
    }
}

}  // namespace korvel::ui
