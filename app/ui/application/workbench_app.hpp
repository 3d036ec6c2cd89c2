#pragma once
// The application object with the GUI toolkit's hooks: start-up, the per-frame update, the exit
// hook, the clear colour and teardown. Only the GUI thread uses it.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/workbench/app_state.hpp"
#include "model/chrome/palette.hpp"
#include "model/desktop/secrets.hpp"
#include "model/saved/state.hpp"
#include "ui/kit/services.hpp"
#include "ui/application/shortcuts.hpp"

namespace korvel::ui {

class WorkbenchApp {
  public:
    // Start-up; a GUI context must be current. Never fails: problems are logged or shown.
    explicit WorkbenchApp(ShellServices& shell);
    // Teardown: the engine is told to stop and waited for.
    ~WorkbenchApp();
    WorkbenchApp(const WorkbenchApp&) = delete;
    WorkbenchApp& operator=(const WorkbenchApp&) = delete;

    // Before the toolkit sees the frame's input: the keyboard-navigation flag, the pane chords and
    // the shortcuts. Consumed presses are marked in `presses`.
    void prefilter(std::vector<KeyPress>& presses, bool pointer_pressed);
    // The frame, between the toolkit's NewFrame and Render.
    void update();
    void on_exit();
    std::array<float, 4> clear_color() const;

    app::WorkbenchState& state() { return state_; }
    app::Store& store() { return store_; }
    bool keyboard_nav() const { return keyboard_nav_; }
    app::UiState& ui() { return ui_; }
    bool modal_open() const { return ui_.modal.has_value(); }

  private:
    void start_engine_or_fixed(const std::string& smoke);
    void apply_shortcuts();
    void draw_regions(const std::vector<engine::ConnStatus>& statuses);
    void apply_app_actions(bool recording_running);
    void flush_engine_commands();
    void end_of_frame();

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
    app::Store store_;
    app::WorkbenchState state_;
    app::UiState ui_;
    CellStore secrets_{store_};
    bool fixture_ = false;
    ShortcutHits hits_;
    bool keyboard_nav_ = false;
    float inspector_width_ = 380.0f;          // the widget kit's kept inspector width
    std::optional<float> side_panel_memory_;  // the side panel's remembered width
};

// One breadcrumb of the status bar.
struct StatusCrumb {
    std::uint32_t separator = 0;  // 0 for the first crumb, 1 for the others
    float max_width = 960;
    std::string text;
    bool emphasised = false;
    bool operator==(const StatusCrumb&) const = default;
};

// The status bar's crumbs for the active tab (or the counts when no tab is open).
std::vector<StatusCrumb> status_crumbs(const app::WorkbenchState& app);

// The tab that KORVEL_APP_TAB asks for: a kind and its fields joined by ":"; unsigned decimal numbers
// (at most one leading "+"), a connection index within 64 bits and a unit within 0 … 255. Anything
// else opens nothing.
std::optional<app::Tab> tab_from_env(std::string_view value);

// The fixture root: "<tmp>/korvel-app-fixture-<pid>", created 0700, used only when this process made
// it or it is a directory of this user and no link; otherwise a fresh mkdtemp folder with that prefix.
std::filesystem::path make_fixture_root(const std::filesystem::path& tmp, long pid);

}  // namespace korvel::ui
