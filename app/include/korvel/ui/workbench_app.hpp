#pragma once
// The application object with the GUI toolkit's hooks: start-up, the per-frame update, the exit
// hook, the clear colour and teardown. Only the GUI thread uses it.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "korvel/app/app_state.hpp"
#include "korvel/app/state.hpp"
#include "korvel/ui/services.hpp"
#include "korvel/ui/shortcuts.hpp"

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
    bool modal_open() const { return false; }

  private:
    void start_engine_or_fixed(const std::string& smoke);
    void apply_shortcuts();
    void draw_regions(const std::vector<engine::ConnStatus>& statuses);
    void apply_app_actions();
    void flush_engine_commands();
    void end_of_frame();

    ShellServices& shell_;
    app::Store store_;
    app::WorkbenchState state_;
    ShortcutHits hits_;
    bool keyboard_nav_ = false;
    bool palette_open_ = false;
    float inspector_width_ = 380.0f;          // the widget kit's kept inspector width
    std::optional<float> side_panel_memory_;  // the side panel's remembered width
};

// The fixture root: "<tmp>/korvel-app-fixture-<pid>", created 0700, used only when this process made
// it or it is a directory of this user and no link; otherwise a fresh mkdtemp folder with that prefix.
std::filesystem::path make_fixture_root(const std::filesystem::path& tmp, long pid);

}  // namespace korvel::ui
