// The program's entry: the window, the event loop, and the hooks of the application object.
#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <fcntl.h>
#include <imgui.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "model/chrome/side_scan.hpp"
#include "model/desktop/opener.hpp"
#include "model/saved/folders.hpp"
#include "model/saved/settings.hpp"
#include "model/saved/state.hpp"
#include "model/workbench/window_geometry.hpp"
#include "program/built_in_fonts.hpp"
#include "program/cursor.hpp"
#include "program/font_texture.hpp"
#include "program/frame_output.hpp"
#include "program/icon.hpp"
#include "program/keys.hpp"
#include "ui/application/workbench_app.hpp"
#include "ui/kit/damage.hpp"
#include "ui/kit/font_cache.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/text_dump.hpp"

namespace {

using namespace korvel;

// The one user event type with which other threads wake the loop.
std::atomic<Uint32> g_repaint_event{0};

// Wakes the loop from any thread; nothing before the event type is registered or when it could not be.
void push_repaint_event() {
    const Uint32 type = g_repaint_event.load();
    if (type == 0 || type == Uint32(-1)) return;
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);  // thread-safe; wakes SDL_WaitEventTimeout
}

bool is_wake(const SDL_Event& e) {
    const Uint32 type = g_repaint_event.load();
    return type != 0 && e.type == type;
}

// A frame asked for by another thread (the engine's changes, a worker's result) follows the last frame
// by at least this much: a list streaming hundreds of exchanges a second is drawn about 15 times a
// second, not at the display's rate. Input is drawn at once.
constexpr Uint64 kWakeFrameSpacingMs = 66;

// SIGTERM and SIGINT. Until the loop runs they end the program at once: a start-up step may wait for a
// worker that nothing interrupts, and nothing the user could lose exists yet. Once it runs they become
// a quit event, and the program ends as the loop ends it; another one while it ends ends it at once.
enum TerminationStage : int { kStarting, kRunning, kEnding };
std::atomic<int> g_termination_stage{kStarting};
static_assert(std::atomic<int>::is_always_lock_free);
// The handler's bytes to the thread that turns them into quit events: a signal's number, 0 to stop.
int g_termination_pipe[2] = {-1, -1};

void on_termination_signal(int sig) {
    int running = kRunning;
    if (g_termination_stage.compare_exchange_strong(running, kEnding)) {
        const auto b = static_cast<unsigned char>(sig);
        if (::write(g_termination_pipe[1], &b, 1) == 1) return;
    }
    ::_exit(128 + sig);
}

class TerminationSignals {
  public:
    // First of all, so that no step of the start and no thread is without them. Without the pipe or
    // the thread a signal ends the program at once whatever the stage.
    TerminationSignals() {
        if (::pipe2(g_termination_pipe, O_CLOEXEC) == 0) {
            try {
                watcher_ = std::jthread(watch);
            } catch (const std::system_error&) {
            }
        }
        struct sigaction sa {};
        sa.sa_handler = on_termination_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        // A signal the starting process ignores stays ignored (a shell's background job and SIGINT).
        for (const int sig : {SIGTERM, SIGINT}) {
            struct sigaction given {};
            if (::sigaction(sig, nullptr, &given) == 0 && given.sa_handler == SIG_IGN) continue;
            ::sigaction(sig, &sa, nullptr);
        }
    }
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
    ~TerminationSignals() { stop(); }

    // From here a signal is a quit event; SDL's event queue must stay until `stop`.
    void loop_runs() {
        int starting = kStarting;
        if (watcher_.joinable()) g_termination_stage.compare_exchange_strong(starting, kRunning);
    }
    // Before SDL shuts down; a signal from here ends the program at once.
    void stop() {
        g_termination_stage = kEnding;
        if (!watcher_.joinable()) return;
        const unsigned char b = 0;
        while (::write(g_termination_pipe[1], &b, 1) < 0 && errno == EINTR) {
        }
        watcher_.join();
    }

  private:
    static void watch() {
        pthread_setname_np(pthread_self(), "korvel-signals");
        for (;;) {
            unsigned char b = 0;
            const ssize_t n = ::read(g_termination_pipe[0], &b, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n != 1 || b == 0) return;
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        }
    }
    std::jthread watcher_;
};

class Shell final : public ui::ShellServices {
  public:
    void use_window(SDL_Window* w) { window_ = w; }
    void repaint() override { push_repaint_event(); }
    void repaint_after(double seconds) override {
        const Uint64 at = SDL_GetTicks64() + Uint64(std::ceil(std::max(seconds, 0.0) * 1000.0));
        if (deadline_ == 0 || at < deadline_) deadline_ = at;
    }
    ui::WindowInfo window_info() const override {
        ui::WindowInfo info;
        const Uint32 flags = SDL_GetWindowFlags(window_);
        info.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
        int w = 0, h = 0, x = 0, y = 0, top = 0, left = 0;
        SDL_GetWindowSize(window_, &w, &h);
        SDL_GetWindowPosition(window_, &x, &y);
        info.inner = app::Rect{float(x), float(y), float(w), float(h)};
        if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) == 0)
            info.outer = app::Rect{float(x - left), float(y - top), float(w), float(h)};
        return info;
    }
    static constexpr float kPixelsPerPoint = 1.0f;
    float pixels_per_point() const override { return kPixelsPerPoint; }

    // Milliseconds until the earliest requested redraw, -1 for none.
    int wait_ms() const {
        if (deadline_ == 0) return -1;
        const Uint64 now = SDL_GetTicks64();
        return deadline_ <= now ? 0 : int(std::min<Uint64>(deadline_ - now, 1u << 30));
    }
    bool deadline_passed() const { return deadline_ != 0 && SDL_GetTicks64() >= deadline_; }
    void clear_deadline() { deadline_ = 0; }
    void force_frame() { pending_frames_ = std::max(pending_frames_, 1); }
    bool frames_due() const { return pending_frames_ > 0; }
    void frame_done() {
        if (pending_frames_ > 0) --pending_frames_;
    }

  private:
    SDL_Window* window_ = nullptr;
    Uint64 deadline_ = 0;
    int pending_frames_ = 2;
};

std::optional<app::Settings> saved_settings() {
    const app::Folders f = app::resolve_folders();
    auto r = app::load_settings_file(f.config / "settings.json");
    if (!r.ok()) return std::nullopt;
    return std::move(r.value());
}

bool invisible_driver(const char* driver) {
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// Events after which the window's picture may be gone or out of date whatever the next frame holds.
bool screen_invalidated(const SDL_Event& e) {
    if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) return true;
    if (e.type != SDL_WINDOWEVENT) return false;
    switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            return true;
        default:
            return false;
    }
}

// Frames built and put on the screen and the pixels rendered for them, for the benchmarks.
struct FrameCounts {
    long long updates = 0;  // frames built, shown or not
    long long frames = 0;
    long long rendered = 0;
    long long whole = 0;  // what rendering each of them whole would have cost
    void write(const char* file) const {
        if (std::FILE* f = std::fopen(file, "w")) {
            std::fprintf(f, "updates %lld\nframes %lld\nrendered_pixels %lld\nframe_pixels %lld\n", updates,
                         frames, rendered, whole);
            std::fclose(f);
        }
    }
};

int fail(const char* what) {
    std::fprintf(stderr, "Error: %s\n", what);
    return 1;
}

// The program from its start to its end, one step a function; the steps share what they made.
struct Program {
    explicit Program(TerminationSignals& t) : termination(t) {}
    TerminationSignals& termination;
    app::WindowGeometry geo;
    // The saved state and the maps folder, read on a worker while the window opens.
    std::shared_ptr<app::RepaintWaker> maps_waker;
    std::promise<app::Store> store_promise;
    std::future<app::Store> store_read;
    std::promise<std::shared_ptr<const app::MapFolderRead>> maps_promise;
    app::MapFolderFuture maps_read;
    std::jthread store_loader;
    // The font atlas, filled on a worker while the window opens.
    std::unique_ptr<ImFontAtlas> atlas;
    std::optional<std::filesystem::path> font_cache;
    std::string unsaved_fonts;
    std::atomic<bool> fonts_done{false};
    std::jthread font_builder;
    std::jthread font_saver;  // joined before the program ends
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::unique_ptr<shell::CursorShapes> cursors;
    ImTextureID font_texture = nullptr;
    Shell shell;
    std::unique_ptr<ui::WorkbenchApp> app;
    std::unique_ptr<shell::FrameOutput> output;
    FrameCounts counts;

    void read_environment();
    int start_video();
    void start_reading_store();
    void start_loading_fonts();
    int open_window();
    void start_renderer();
    void start_application();
    void run_loop();
    void shut_down();
};

void Program::read_environment() {
    // A peer that closes a pipe or socket while we write must be an error on that write, not the end of
    // the program; children get the default back (opener).
    ::signal(SIGPIPE, SIG_IGN);
    // Mesa's software renderer starts a rasteriser thread per core and wakes every one of them for each
    // frame shown, though most frames change a few thousand pixels: two keep a whole frame quick. A
    // value the user set stays, and programs started from here get the environment as it was given.
    app::keep_given_environment();
    ::setenv("LP_NUM_THREADS", "2", 0);
    // Window geometry, before anything is logged.
    const bool scripted =
        std::getenv("KORVEL_APP_FIXTURE") != nullptr || std::getenv("KORVEL_APP_SCRIPT") != nullptr;
    geo = app::decide_window_geometry(scripted, scripted ? std::nullopt : saved_settings());
}

int Program::start_video() {
    SDL_SetHint("SDL_VIDEO_X11_WMCLASS", "korvel-app");
    SDL_SetHint("SDL_VIDEO_WAYLAND_WMCLASS", "korvel-app");
    SDL_SetHint(SDL_HINT_APP_NAME, "Korvel");
    // Closing the window is a request the program may answer with a question, not a quit event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Termination signals are the program's own (TerminationSignals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return fail(SDL_GetError());
    // Without a display SDL falls back to drivers that show nothing; a window nobody can see is an error
    // unless such a driver was asked for by name. This comes before any folder is made.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver != nullptr && invisible_driver(driver)) {
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if (asked == nullptr || *asked == '\0') {
            SDL_Quit();
            return fail("no display to show the window on: set DISPLAY or WAYLAND_DISPLAY");
        }
    }
    return 0;
}

void Program::start_reading_store() {
    // The saved state (folders, connections, settings) is read on a worker thread while the window and
    // its GL context are created; the application object takes it over. The same thread then reads the
    // maps folder, which the first frame does not wait for: large maps take long to parse. Without the
    // thread the application object reads it all itself.
    g_repaint_event = SDL_RegisterEvents(1);
    // Wakes the loop when the maps are read; cleared before SDL is shut down.
    maps_waker = std::make_shared<app::RepaintWaker>([] { push_repaint_event(); });
    store_read = store_promise.get_future();
    maps_read = maps_promise.get_future().share();
    try {
        store_loader = std::jthread([this] {
            pthread_setname_np(pthread_self(), "korvel-store");
            std::filesystem::path maps;
            try {
                app::Store store = ui::load_startup_store_without_maps();
                maps = store.folders.maps;
                store_promise.set_value(std::move(store));
            } catch (...) {
                // Read again, and failed alike, by the application object.
                store_promise.set_exception(std::current_exception());
                return;
            }
            // The first frame does not wait for the maps: their readers (this thread and the helpers it
            // starts, which inherit its priority) give way to the window's threads.
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
            std::shared_ptr<const app::MapFolderRead> read;
            try {
                read = std::make_shared<const app::MapFolderRead>(app::read_map_folder(maps));
            } catch (...) {
                read.reset();  // the application object reads the folder itself
            }
            maps_promise.set_value(std::move(read));
            maps_waker->wake();
        });
    } catch (const std::system_error&) {
    }
}

void Program::start_loading_fonts() {
    // The font atlas is taken from the one built into the program, else read from the user's cache, or
    // baked, on a worker thread while the window, its GL context and the renderer's shaders are made. A
    // baked atlas is written to the cache after the first frame.
    atlas = std::make_unique<ImFontAtlas>();
    font_cache = ui::font_cache_file();
    try {
        font_builder = std::jthread([this] {
            pthread_setname_np(pthread_self(), "korvel-fonts");
            try {
                ui::register_fonts(*atlas, Shell::kPixelsPerPoint);
                unsaved_fonts = ui::bake_fonts(*atlas, font_cache, shell::built_in_font_atlas()).image;
            } catch (...) {
                unsaved_fonts.clear();
                atlas->Clear();  // the application object registers the fonts itself
            }
            fonts_done = true;
        });
    } catch (const std::system_error&) {
        // No thread: the application object registers the fonts itself.
    }
}

int Program::open_window() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (geo.maximized.value_or(false)) flags |= SDL_WINDOW_MAXIMIZED;
    const int x = geo.x ? int(std::lround(*geo.x)) : int(SDL_WINDOWPOS_UNDEFINED);
    const int y = geo.y ? int(std::lround(*geo.y)) : int(SDL_WINDOWPOS_UNDEFINED);
    window =
        SDL_CreateWindow("Korvel", x, y, int(std::lround(geo.width)), int(std::lround(geo.height)), flags);
    if (window == nullptr) {
        const int rc = fail(SDL_GetError());
        maps_waker->clear();
        SDL_Quit();
        return rc;
    }
    gl = SDL_GL_CreateContext(window);
    if (gl == nullptr) {
        const int rc = fail(SDL_GetError());
        SDL_DestroyWindow(window);
        maps_waker->clear();
        SDL_Quit();
        return rc;
    }
    SDL_GL_MakeCurrent(window, gl);
    SDL_GL_SetSwapInterval(1);
    SDL_SetWindowMinimumSize(window, int(app::kMinWindowWidth), int(app::kMinWindowHeight));
    if (SDL_Surface* icon = shell::make_window_icon()) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    return 0;
}

void Program::start_renderer() {
    IMGUI_CHECKVERSION();
    // The toolkit context and its back ends only keep the atlas's address: nothing reads the atlas
    // until the worker is joined.
    ImGui::CreateContext(atlas.get());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is written to the working folder
    io.LogFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL3_Init("#version 150");
    // The pointer's shape is set here, and only when it changes.
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    cursors = std::make_unique<shell::CursorShapes>();
    font_texture = shell::create_renderer_objects();
    if (font_builder.joinable()) {
        // The time the atlas still takes goes to the renderer's first draw (mostly the software
        // renderer compiling its code for it).
        if (!fonts_done) {
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(window, &w, &h);
            shell::warm_up_renderer(font_texture, w, h);
        }
        font_builder.join();
    }
}

void Program::start_application() {
    shell.use_window(window);
    // The font texture while the store may still be read; when the worker could not bake the atlas,
    // after the application object has registered the fonts.
    ImGuiIO& io = ImGui::GetIO();
    const bool font_texture_made = shell::fill_alpha_font_texture(*io.Fonts, font_texture);
    std::optional<app::Store> loaded_store;
    if (store_loader.joinable()) {
        try {
            loaded_store = store_read.get();
        } catch (...) {
            loaded_store.reset();
        }
    }
    app = loaded_store ? std::make_unique<ui::WorkbenchApp>(shell, std::move(*loaded_store), maps_read)
                       : std::make_unique<ui::WorkbenchApp>(shell);
    if (!font_texture_made && font_texture != nullptr) {
        // The renderer's own texture, from the atlas it builds now.
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
}

void Program::run_loop() {
    termination.loop_runs();
    ImGuiIO& io = ImGui::GetIO();
    std::vector<SDL_Event> deferred;  // key-ups that came in the frame of their key-down
    std::vector<SDL_Event> carried;   // a chord and what followed it, for the next frame
    ui::DamageTracker damage;         // what of a frame differs from the one on screen
    output = std::make_unique<shell::FrameOutput>();
    // For scripts: the texts and items of every frame shown, from the kit's recording of the frame.
    std::optional<ui::TextDump> text_dump;
    std::vector<ui::PaintOp> drawn;
    std::vector<ui::ItemRecord> items;
    std::vector<const ImDrawList*> lists;
    if (const char* file = std::getenv("KORVEL_APP_TEXT_DUMP"); file != nullptr && *file != '\0') {
        text_dump.emplace(file);
        app->kit().record(&drawn, &items);
    }
    bool font_pixels_kept = true;
    int discarded_in_a_row = 0;  // a layout that never settles still shows every third frame
    bool presented_once = false;
    bool running = true;
    Uint64 last_frame_ms = 0;
    bool held_wake = false;
    // Where the window's own pointer events last put the pointer. The toolkit's back end asks X for the
    // pointer instead, and X's answer can stay where the last button press left it (a pointer moved by
    // XTEST, or on a server that sends no raw motion): a hover would then never be seen.
    std::optional<ImVec2> event_pointer;  // a wake came too soon after the last frame; its frame follows the spacing
    while (running) {
        std::vector<SDL_Event> batch = std::move(deferred);
        deferred.clear();
        batch.insert(batch.end(), carried.begin(), carried.end());
        carried.clear();
        bool pumped = false;
        if (batch.empty() && !shell.frames_due()) {
            SDL_Event e;
            int wait = shell.wait_ms();
            if (held_wake) {
                const Uint64 now = SDL_GetTicks64();
                const Uint64 due = last_frame_ms + kWakeFrameSpacingMs;
                const int left = due <= now ? 0 : int(due - now);
                wait = wait < 0 ? left : std::min(wait, left);
            }
            const int got = wait < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, wait);
            if (got != 0) batch.push_back(e);
            // A wait that returned an event read the window system's queue just before: what it read is
            // in SDL's queue, and each read is a round of calls to the X server.
            pumped = got != 0;
        }
        if (!pumped) SDL_PumpEvents();
        for (SDL_Event e; SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;)
            batch.push_back(e);
        // A chord typed right after other keys waits for the next frame, so that the widgets have seen
        // those keys (an edit committed with Enter) before the chord's action (a save) runs.
        const std::size_t cut = shell::chord_after_typing(batch);
        carried.assign(batch.begin() + static_cast<std::ptrdiff_t>(cut), batch.end());
        batch.resize(cut);
        const bool wakes_only = !batch.empty() && std::all_of(batch.begin(), batch.end(), is_wake);
        if (wakes_only && !shell.frames_due() && !shell.deadline_passed() &&
            SDL_GetTicks64() < last_frame_ms + kWakeFrameSpacingMs) {
            held_wake = true;
            continue;
        }
        if (shell.deadline_passed()) shell.clear_deadline();

        // The shortcut pre-filter sees every key press of the batch before the toolkit does.
        std::vector<app::KeyPress> presses;
        std::vector<std::size_t> press_at;
        bool pointer = false;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (batch[i].type == SDL_KEYDOWN) {
                presses.push_back(shell::key_press(batch[i].key));
                press_at.push_back(i);
            }
            if (batch[i].type == SDL_MOUSEBUTTONDOWN) pointer = true;
        }
        app->prefilter(presses, pointer);
        std::vector<bool> drop(batch.size(), false);
        for (std::size_t k = 0; k < presses.size(); ++k) drop[press_at[k]] = presses[k].consumed;
        std::vector<SDL_Keycode> down_this_frame;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const SDL_Event& ev = batch[i];
            if (drop[i]) continue;  // taken by a shortcut: no widget sees it
            if (ev.type == SDL_KEYDOWN) down_this_frame.push_back(ev.key.keysym.sym);
            if (ev.type == SDL_KEYUP && std::find(down_this_frame.begin(), down_this_frame.end(),
                                                  ev.key.keysym.sym) != down_this_frame.end()) {
                deferred.push_back(ev);  // the toolkit would lose a press and release of one frame
                continue;
            }
            // A termination signal ends the program; the close button asks first when edits would be lost.
            if (ev.type == SDL_QUIT) running = false;
            if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE) app->request_quit();
            if (screen_invalidated(ev)) damage.invalidate();
            if (ev.type == SDL_MOUSEMOTION) event_pointer = ImVec2(float(ev.motion.x), float(ev.motion.y));
            if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP)
                event_pointer = ImVec2(float(ev.button.x), float(ev.button.y));
            if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_LEAVE) event_pointer.reset();
            ImGui_ImplSDL2_ProcessEvent(&ev);
        }
        if (!running) break;
        // One more frame settles hover and focus after input; a wake changes neither.
        if (!batch.empty() && !wakes_only) shell.force_frame();

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // Only where the back end found the pointer on this window.
        if (event_pointer && ImGui::IsMousePosValid()) io.MousePos = *event_pointer;
        cursors->apply(io.MouseDrawCursor ? ImGuiMouseCursor_None : ImGui::GetMouseCursor());
        ImGui::NewFrame();
        drawn.clear();
        items.clear();
        app->update();
        ++counts.updates;
        last_frame_ms = SDL_GetTicks64();
        held_wake = false;
        ImGui::Render();
        // The font texture is on the GPU after the first frame's NewFrame: the atlas's pixels can go.
        if (font_pixels_kept) {
            io.Fonts->ClearTexData();
            font_pixels_kept = false;
        }
        ui::FrameTarget target;
        target.clear = app->clear_color();
        SDL_GL_GetDrawableSize(window, &target.width, &target.height);
        const bool discard = app->kit().frame_discarded() && discarded_in_a_row < 2;
        discarded_in_a_row = discard ? discarded_in_a_row + 1 : 0;
        // A discarded frame is not shown: the next one follows at once. A frame equal to the one on
        // screen is neither rendered nor swapped; one that differs in places is rendered only there.
        const ui::Damage changed = discard ? ui::Damage{} : damage.track(*ImGui::GetDrawData(), target);
        if (!changed.none()) {
            counts.rendered += output->draw(*ImGui::GetDrawData(), target, changed);
            counts.whole += (long long)target.width * target.height;
            ++counts.frames;
            output->show(window);
            if (text_dump) {
                const ImDrawData& data = *ImGui::GetDrawData();
                lists.assign(data.CmdLists, data.CmdLists + data.CmdListsCount);
                text_dump->write(counts.frames, target.width, target.height, drawn, items,
                                 Shell::kPixelsPerPoint, lists);
            }
            if (!presented_once) {
                glFinish();  // the ready file promises pixels on the screen
                app->frame_presented();
                presented_once = true;
                if (font_cache && !unsaved_fonts.empty()) {
                    try {
                        font_saver = std::jthread([file = *font_cache, image = std::move(unsaved_fonts)] {
                            pthread_setname_np(pthread_self(), "korvel-fonts");
                            ui::write_font_atlas(
                                file, image);  // a cache that cannot be written costs the next start
                        });
                    } catch (const std::system_error&) {
                    }
                    unsaved_fonts.clear();
                }
            }
        }
        shell.frame_done();
        if (discard) shell.force_frame();
        if (damage.settling()) shell.force_frame();
        if (app->quit_requested()) running = false;
    }
}

void Program::shut_down() {
    app->on_exit();
    app->kit().record(nullptr, nullptr);
    app.reset();  // teardown: the engine is stopped and waited for
    output.reset();
    if (const char* file = std::getenv("KORVEL_APP_FRAME_STATS"); file != nullptr && *file != '\0')
        counts.write(file);
    cursors.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    maps_waker->clear();
    termination.stop();
    SDL_Quit();
}

int app_main() {
    TerminationSignals termination;
    Program program{termination};
    program.read_environment();
    if (const int rc = program.start_video(); rc != 0) return rc;
    program.start_reading_store();
    program.start_loading_fonts();
    if (const int rc = program.open_window(); rc != 0) return rc;
    program.start_renderer();
    program.start_application();
    program.run_loop();
    program.shut_down();
    return 0;
}

}  // namespace

int main() {
    return app_main();
}
