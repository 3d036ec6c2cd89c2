#pragma once
// The application object with the GUI toolkit's hooks: start-up, the per-frame update, the exit
// hook, the clear colour and teardown. Only the GUI thread uses it.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/actions/requests.hpp"
#include "model/chrome/palette.hpp"
#include "model/chrome/regions.hpp"
#include "model/chrome/shortcuts.hpp"
#include "model/chrome/side_scan.hpp"
#include "model/desktop/secrets.hpp"
#include "model/saved/state.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/poll_total.hpp"
#include "ui/kit/kit.hpp"
#include "ui/kit/services.hpp"
#include "ui/kit/toast.hpp"
#include "ui/kit/ui.hpp"
#include "ui/views/modal_context.hpp"

namespace korvel::ui {

class WorkbenchApp {
  public:
    // Start-up; a GUI context must be current. Never fails: problems are logged or shown.
    explicit WorkbenchApp(ShellServices& shell);
    // The same from a store `load_startup_store` made, e.g. on another thread while the window opened.
    WorkbenchApp(ShellServices& shell, app::Store store);
    // The same from a store made without its maps (`load_startup_store_without_maps`) while another
    // thread reads the maps folder: the maps join the store once they are read, and a frame that may
    // need them waits for them first; until then only the explorer, the start page and the chrome,
    // which do not read them, are drawn. The engine shares the parsed maps.
    WorkbenchApp(ShellServices& shell, app::Store store, app::MapFolderFuture maps);
    // Teardown: the engine is told to stop and waited for.
    ~WorkbenchApp();
    WorkbenchApp(const WorkbenchApp&) = delete;
    WorkbenchApp& operator=(const WorkbenchApp&) = delete;

    // Before the toolkit sees the frame's input: the keyboard-navigation flag, the pane chords, the
    // shortcuts and, while the command palette is open, its keys. Consumed presses are marked in
    // `presses`.
    void prefilter(std::vector<app::KeyPress>& presses, bool pointer_pressed);
    // The frame, between the toolkit's NewFrame and Render.
    void update();
    // After a frame reached the screen: the first one writes the ready file tests wait for.
    void frame_presented();
    void on_exit();
    std::array<float, 4> clear_color() const;
    // The window's close button: ends the program, or first asks when a map has unsaved edits.
    void request_quit();
    // True once the program is to end.
    bool quit_requested() const { return state_.quit; }
    // Whether the maps folder is still being read.
    bool maps_pending() const { return maps_arriving_.has_value(); }

    app::WorkbenchState& state() { return state_; }
    app::Store& store() { return store_; }
    app::UiState& ui() { return ui_; }
    Kit& kit() { return kit_; }
    bool modal_open() const { return ui_.modal.has_value(); }
    // The answered polls over all units, with the status revision they were counted for.
    const std::optional<app::PollTotal>& poll_total() const { return poll_total_; }

  private:
    WorkbenchApp(ShellServices& shell, app::Store store, std::optional<app::MapFolderFuture> maps);
    void start_engine_or_fixed(const std::string& smoke);
    // Puts the maps folder's read into the store once it is there; with `wait`, waits for it.
    void take_maps(bool wait);
    // Whether the frame may read the maps: any view but the explorer and the start page, a window,
    // the palette, a click, a key or the wheel, or an action.
    bool frame_may_need_maps() const;
    app::ActionContext action_context();
    // Returns whether any shortcut was hit.
    bool apply_shortcuts();
    // The toolbar, the status bar, the activity bar and the side panel; returns where they stand.
    app::ChromeRegions draw_chrome(const engine::SharedState& status,
                                   app::SidePanelResult& side_panel_result);
    // The side panel's content: the explorer or one of the lists.
    void draw_side_panel_body(Ui& body, const engine::SharedState& status,
                              app::SidePanelResult& side_panel_result);
    void draw_editor(const app::Rect& region, const engine::SharedState& status,
                     std::optional<app::WelcomeRequest>& welcome,
                     std::vector<app::ViewRequest>& view_requests);
    // Returns whether the palette closed or carried out a row after drawing.
    bool run_palette(bool rows_were_stale);
    void apply_app_actions(bool recording_running);
    void flush_engine_commands();
    void hand_on(app::ViewOutcome out);  // to the frame's queues, as a view's outcome
    void end_of_frame();
    // The connection window's save, asked in the frame and run after the engine's lock; returns
    // whether it ran.
    bool run_connection_save();
    // The transfer window's file work (export, import reading and applying), asked in the frame and run
    // after the engine's lock; returns whether it ran.
    bool run_transfer_work();

    // The secret store as the actions see it: the store's lazily opened cell.
    class CellStore final : public app::SecretStore {
      public:
        explicit CellStore(app::Store& store) : store_(store) {}
        app::SecretStatus set(const std::string& id, app::SecretKind kind,
                              const std::string& value) override {
            return store_.secret_cell->set(id, kind, value);
        }
        app::SecretValue get(const std::string& id, app::SecretKind kind) override {
            return store_.secret_cell->get(id, kind);
        }
        app::SecretStatus delete_secret(const std::string& id, app::SecretKind kind) override {
            return store_.secret_cell->delete_secret(id, kind);
        }

      private:
        app::Store& store_;
    };

    ShellServices& shell_;
    Kit kit_{&shell_};
    app::Store store_;
    std::optional<app::MapFolderFuture> maps_arriving_;  // while another thread reads the maps folder
    app::WorkbenchState state_;
    app::UiState ui_;
    CellStore secrets_{store_};
    bool fixture_ = false;
    app::ShortcutHits hits_;
    app::ViewKeys view_keys_;  // the frame's keys for the tab views
    app::EngineClock engine_clock_;  // the engine's time at each frame, for the ages the views show
    app::PaletteKeyHits palette_keys_;
    // The palette's items follow the rows; they are built when the palette is open (one per register
    // of every map: many, and not needed until then).
    bool palette_items_stale_ = true;
    std::optional<app::PollTotal> poll_total_;
    app::ListPanelState side_lists_;
    std::optional<Toast> toast_;  // the toast shown, taken over from the model's slot
    // Wakes the window when a worker (a side-folder scan, a file dialog) has its answer; cleared at
    // teardown.
    std::shared_ptr<app::RepaintWaker> worker_waker_ =
        std::make_shared<app::RepaintWaker>([shell = &shell_] { shell->repaint(); });
    bool keyboard_nav_ = false;
    // The connection window's port listings and tests; made at start-up.
    ConnWindowServices conn_services_;
};

// The fixture root: "<tmp>/korvel-app-fixture-<pid>", created 0700, used only when this process made
// it or it is a directory of this user and no link; otherwise a fresh mkdtemp folder with that prefix.
std::filesystem::path make_fixture_root(const std::filesystem::path& tmp, long pid);

// The saved state a run starts from: the user's folders, or in fixture mode (KORVEL_APP_FIXTURE) a fresh
// temporary folder. Makes the folders and runs the first run like `app::load_store`; touches no toolkit
// state, so it may run on any thread.
app::Store load_startup_store();
// The same without reading the maps folder (`app::load_store_without_maps`).
app::Store load_startup_store_without_maps();

}  // namespace korvel::ui
