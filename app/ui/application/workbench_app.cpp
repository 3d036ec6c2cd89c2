#include "ui/application/workbench_app.hpp"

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

#include "model/workbench/engine_flush.hpp"
#include "model/desktop/logging.hpp"
#include "model/saved/profiles.hpp"
#include "model/workbench/rows.hpp"
#include "model/desktop/secrets.hpp"
#include "model/workbench/window_geometry.hpp"
#include "korvel/core/text.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/toast.hpp"

namespace korvel::ui {
namespace {

using app::Level;

std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    std::string s(v);
    if (!core::is_valid_utf8(s)) return std::nullopt;
    return s;
}

// The load-problem toast's glyph, U+E193.
constexpr std::string_view kLoadProblemIcon = "\xEE\x86\x93";

// Digits only, with at most one leading "+", no more than `max`.
std::optional<std::uint64_t> unsigned_field(std::string_view s, std::uint64_t max) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = std::uint64_t(c - '0');
        if (v > (max - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

}  // namespace

std::vector<StatusCrumb> status_crumbs(const app::WorkbenchState& app) {
    std::vector<StatusCrumb> out;
    auto add = [&out](std::string text, bool emphasised) {
        out.push_back(StatusCrumb{out.empty() ? 0u : 1u, 960.0f, std::move(text), emphasised});
    };
    if (app.tabs.empty()) {
        const std::size_t n = app.rows.size(), m = app.sites.size();
        add(fmt::format("{} · {}", fmt::format("{} {}", n, n == 1 ? "connection" : "connections"),
                        fmt::format("{} {}", m, m == 1 ? "site" : "sites")),
            false);
        return out;
    }
    const auto tab = app::current_tab(app);
    if (!tab || !tab->connection || *tab->connection >= app.rows.size()) return out;
    const app::ConnRow& row = app.rows[*tab->connection];
    if (const auto* dev = std::get_if<app::tab_kind::Device>(&tab->kind)) {
        for (const app::UnitRow& u : row.units) {
            if (u.unit != dev->unit) continue;
            add(fmt::format("unit {} · {}", u.unit, u.name), true);
            add(fmt::format("{} {}", u.registers, u.registers == 1 ? "register" : "registers"), false);
            add(u.response_ms && *u.response_ms > 0 ? fmt::format("{} ms", *u.response_ms) : "no reply",
                false);
            return out;
        }
    }
    if (const auto* serial = std::get_if<app::row_transport::Serial>(&row.transport)) {
        add(serial->port_label, true);
        if (!serial->adapter.empty()) add(serial->adapter, false);
    } else {
        add(app::transport_summary(row), true);
    }
    return out;
}

std::optional<app::Tab> tab_from_env(std::string_view value) {
    std::vector<std::string_view> f;
    std::size_t at = 0;
    while (true) {
        const std::size_t colon = value.find(':', at);
        f.push_back(value.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
        if (colon == std::string_view::npos) break;
        at = colon + 1;
    }
    const std::string_view kind = f[0];
    if (kind == "decoder") return app::Tab{std::nullopt, app::tab_kind::Decoder{}};
    if (kind == "recordings") return app::Tab{std::nullopt, app::tab_kind::Recordings{}};
    if (kind == "map") {
        if (f.size() < 2) return std::nullopt;
        return app::Tab{std::nullopt, app::tab_kind::Map{std::string(f[1])}};
    }
    if (f.size() < 2) return std::nullopt;
    const auto n = unsigned_field(f[1], UINT64_MAX);
    if (!n) return std::nullopt;
    const std::size_t conn = std::size_t(*n);
    if (kind == "bus") return app::Tab{conn, app::tab_kind::Bus{}};
    if (kind == "traffic") return app::Tab{conn, app::tab_kind::Traffic{}};
    if (kind == "scan") return app::Tab{conn, app::tab_kind::Scan{}};
    if (kind == "sim") return app::Tab{conn, app::tab_kind::Simulator{}};
    if (kind == "device") {
        if (f.size() < 3) return std::nullopt;
        const auto u = unsigned_field(f[2], 255);
        if (!u) return std::nullopt;
        return app::Tab{conn, app::tab_kind::Device{std::uint8_t(*u)}};
    }
    return std::nullopt;
}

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

WorkbenchApp::WorkbenchApp(ShellServices& shell) : shell_(shell) {
    // 1–2. Mode, folders and the saved state.
    const bool fixture = std::getenv("KORVEL_APP_FIXTURE") != nullptr;
    fixture_ = fixture;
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
    if (!store_.secret_cell) store_.secret_cell = std::make_shared<app::SecretStoreCell>();

    // 3. Logging.
    app::install_logger(std::make_unique<app::FileLogger>(store_.folders.logs));
    app::set_max_level(app::LevelFilter::Debug);
    app::install_panic_hook();
    app::log_load_warnings(store_);

    // 4. The fixture's connections.
    if (fixture) {
        app::log(Level::Info, "app",
                 "the demo world is not built yet: fixture mode starts with the saved connections");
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
    if (iw != inspector_width_) {
        inspector_width_ = iw;
        shell_.repaint();
    }

    // 11. Start values.
    state_.light = !store_.settings.dark;
    state_.polling = store_.settings.polling;
    state_.notation = store_.settings.notation;
    state_.side_panel_open = true;
    state_.side_panel = app::ExplorerPanel::Explorer;
    state_.rows_stale = true;

    // 12. First rows, every site expanded.
    app::with_engine_status(state_, [&](const engine::SharedState& s) {
        app::refresh_problem_summaries(state_, store_.profiles, s.connections);
        return 0;
    });
    for (std::size_t i = 0; i < state_.sites.size(); ++i)
        state_.expanded.insert(app::TreeNode{app::TreeNodeKind::Site, 0, i});

    // 13. Load problems.
    if (store_.load_problem) {
        app::Toast t;
        t.title = "Some saved data could not be read";
        t.body = std::move(*store_.load_problem);
        t.icon = std::string(kLoadProblemIcon);
        t.created = ImGui::GetTime();
        store_.load_problem.reset();
        state_.toast = std::move(t);
    }

    // 14–15.
    if (const char* rf = std::getenv("KORVEL_APP_READY_FILE")) state_.ready_file = std::filesystem::path(rf);
    if (const auto theme = env_text("KORVEL_APP_THEME")) {
        if (*theme == "dark") state_.light = false;
        if (*theme == "light") state_.light = true;
        set_dark_mode(!state_.light);
    }

    // 16. One tab from KORVEL_APP_TAB; a connection index past the rows is dropped by the first frame.
    if (const auto tab_text = env_text("KORVEL_APP_TAB"))
        if (auto tab = tab_from_env(*tab_text)) app::open_tab(state_, std::move(*tab));

    // 17. Smoke mode "live": the first connection opens as the explorer opens it.
    if (smoke == "live" && !state_.rows.empty()) {
        app::ActionContext ctx{state_, ui_, store_, secrets_, ImGui::GetTime(), fixture_, {}};
        app::apply_app_action(ctx, app::action::OpenConnection{0}, false);
    }
}

void WorkbenchApp::start_engine_or_fixed(const std::string& smoke) {
    // The probe makes the secret store's one-time choice early, off the GUI thread.
    try {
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
    ShellServices* shell = &shell_;
    auto started = engine::start_engine(
        shared, [shell] { shell->repaint(); }, store_.folders.maps, context);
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
    if (h.layout) hits_.layout = h.layout;
    hits_.open_to_side |= h.open_to_side;
}

// Steps 2 and 3 of the frame: the pane chords and shortcuts become queued actions.
void WorkbenchApp::apply_shortcuts() {
    const ShortcutHits h = std::exchange(hits_, ShortcutHits{});
    auto& q = ui_.actions;
    if (h.layout) {
        static constexpr app::PaneLayout layouts[] = {app::PaneLayout::Single, app::PaneLayout::Columns2,
                                                      app::PaneLayout::Columns3, app::PaneLayout::Grid2x2};
        q.push_back(app::action::SetLayout{layouts[*h.layout - 1]});
    }
    if (h.open_to_side && !state_.tabs.empty()) q.push_back(app::action::OpenTabToSide{state_.active_tab});
    if (h.ctrl_k || h.ctrl_p) {
        if (ui_.palette.open)
            ui_.palette.open = false;
        else
            q.push_back(app::action::OpenPalette{});
    }
    if (h.toggle_theme) q.push_back(app::action::ToggleTheme{});
    if (h.new_connection) q.push_back(app::action::NewConnection{});
    if (h.toggle_side_panel) q.push_back(app::action::ToggleSidePanel{app::ExplorerPanel::Explorer});
    const std::size_t n = state_.tabs.size();
    if (h.close_tab && n > 0) q.push_back(app::action::CloseTab{state_.active_tab});
    if (n > 1 && h.next_tab)
        q.push_back(app::action::ActivateTab{(state_.active_tab + 1) % n});
    else if (n > 1 && h.previous_tab)
        q.push_back(app::action::ActivateTab{(state_.active_tab + n - 1) % n});
    if (h.read_now) {
        if (const auto tab = app::current_tab(state_)) {
            if (const auto* dev = std::get_if<app::tab_kind::Device>(&tab->kind);
                dev != nullptr && tab->connection && *tab->connection < state_.rows.size())
                state_.engine_queue.push_back(
                    engine::cmd::ReadUnitNow{state_.rows[*tab->connection].id, dev->unit});
        }
    }
}

void WorkbenchApp::update() {
    apply_shortcuts();

    // 4. Window geometry, kept in memory; the exit hook writes it.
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

    // 5. Inspector width.
    const float saved_iw = store_.settings.inspector_width;
    if (!(saved_iw == inspector_width_)) {
        store_.settings.inspector_width = inspector_width_;
        app::save_settings(store_);
    }

    // 6–12: under the engine's read lock. Nothing here blocks: what needs the secret store, a dialog
    // or a file is queued for after the lock.
    bool recording_running = false;
    app::with_engine_status(state_, [&](const engine::SharedState& s) {
        recording_running = s.recording.has_value();
        if (!state_.seen_revision || *state_.seen_revision != s.revision || state_.rows_stale) {
            app::refresh_problem_summaries(state_, store_.profiles, s.connections);
            state_.seen_revision = s.revision;
            state_.rows_stale = false;
        }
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
        t.created = ImGui::GetTime();
        state_.toast = std::move(t);
    }

    // 16–18.
    show_toast(shell_, state_.toast);
    apply_app_actions(recording_running);
    app::sync_panes_with_tabs(state_);
    flush_engine_commands();
    end_of_frame();
}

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
            for (int i = 3; i >= 1; --i) {
                const float g = 48.0f * float(i) / 6.0f;
                dl->AddRectFilled(ImVec2(a.x, a.y + 12 - g), ImVec2(b.x + g, b.y + 12 + g),
                                  to_im_color(t.scrim, 0.25f));
            }
        }
        dl->AddRectFilled(a, b, to_im_color(t.fill_panel));
        dl->AddRectFilled(ImVec2(b.x - 1, a.y), b, to_im_color(t.fill_chrome));
    }
    // Status bar crumbs.
    ImFont* f = font(Family::Proportional, 12);
    float x = o.x + 12;
    const float ty = std::round(o.y + h - 26 + (26 - 12) * 0.5f);
    for (const StatusCrumb& c : status_crumbs(state_)) {
        if (c.separator != 0) {
            dl->AddText(f, 12, ImVec2(x, ty), to_im_color(t.text_faint), "/");
            x += f->CalcTextSizeA(12, 1e9f, 0, "/").x + 8;
        }
        const ImVec2 sz = f->CalcTextSizeA(12, 1e9f, 0, c.text.c_str());
        dl->PushClipRect(ImVec2(x, ty), ImVec2(x + c.max_width, ty + 16), true);
        dl->AddText(f, 12, ImVec2(x, ty), to_im_color(c.emphasised ? t.text : t.text_muted), c.text.c_str());
        dl->PopClipRect();
        x += std::min(sz.x, c.max_width) + 8;
    }
}

void WorkbenchApp::apply_app_actions(bool recording_running) {
    app::ActionContext ctx{state_, ui_, store_, secrets_, ImGui::GetTime(), fixture_, {}};
    app::apply_app_actions(ctx, recording_running);
    // The theme action flips `light`; the toolkit's style follows in the next frame.
    if (dark_mode() == state_.light) set_dark_mode(!state_.light);
}

void WorkbenchApp::flush_engine_commands() {
    app::flush_engine_commands(state_, store_.profiles);
}

void WorkbenchApp::end_of_frame() {
    const bool first = state_.frame_count == 0;
    ++state_.frame_count;
    if (first && state_.ready_file) {
        const std::filesystem::path p = std::move(*state_.ready_file);
        state_.ready_file.reset();
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, "ready", 5);
            ::close(fd);
        }
    }
}

}  // namespace korvel::ui
