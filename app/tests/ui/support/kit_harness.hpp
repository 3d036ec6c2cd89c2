#pragma once
// Frame-by-frame tests of the widget kit: a headless GUI context with the real fonts, a stepped clock,
// pointer and keys through the toolkit's input, and what each frame drew and which items it showed.
//
// `FrameDriver` drives any frame body on the current context (the application object's update, for
// instance); `KitHarness` owns a context, a kit and a scene of kit elements drawn in a window.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/chrome/shortcuts.hpp"
#include "ui/kit/kit.hpp"
#include "ui/kit/ui.hpp"
#include "ui/support/gui_fixture.hpp"

namespace korvel::ui::testing {

class FrameDriver {
  public:
    static constexpr double kFrame = 1.0 / 60.0;

    // `body` runs between the toolkit's NewFrame and Render and brackets its widgets with the kit's
    // begin_frame / end_frame; `kit` is the kit it draws with.
    FrameDriver(Kit& kit, std::function<void(bool focus_visible)> body) : kit_(kit), body_(std::move(body)) {
        kit_.record(&ops_, &items_);
    }
    ~FrameDriver() { kit_.record(nullptr, nullptr); }
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;

    // One frame, one frame's time after the last.
    void frame() { run_frame(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // One frame, `seconds` after the last: the clock jumps with no frames between.
    void wait(double seconds) { run_frame(seconds); }

    // ---- Input ----
    void move_to(Point p) {
        ImGui::GetIO().MousePos = ImVec2(p.x, p.y);
        frame();
    }
    // Moves onto the centre of the item with this label in the last frame.
    void move_to(std::string_view label) { move_to(centre(require(label).rect)); }
    void press(int button = 0) {
        ImGui::GetIO().MouseDown[button] = true;
        frame();
    }
    void release(int button = 0) {
        ImGui::GetIO().MouseDown[button] = false;
        frame();
    }
    void click(std::string_view label, int button = 0) {
        move_to(label);
        press(button);
        release(button);
    }
    // A key down for one frame and up in the next; `shift` is held throughout.
    void key(ImGuiKey k, bool shift = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyShift = shift;
        io.KeysDown[k] = true;
        frame();
        io.KeysDown[k] = false;
        frame();
        io.KeyShift = false;
    }
    // Closes a dialog without acting: "escape", "backdrop" (a click beside it, near the window's corner),
    // or a click on the item with that label.
    void dismiss(std::string_view how) {
        if (how == "escape") {
            key(ImGuiKey_Escape);
        } else if (how == "backdrop") {
            move_to(Point{5, 5});
            press();
            release();
        } else {
            click(how);
        }
    }
    void type(std::string_view utf8) {
        ImGui::GetIO().AddInputCharactersUTF8(std::string(utf8).c_str());
        frame();
    }

    // ---- What the last frame showed ----
    const std::vector<PaintOp>& ops() const { return ops_; }
    const std::vector<ItemRecord>& items() const { return items_; }
    const ItemRecord* item(std::string_view label) const {
        for (const ItemRecord& it : items_)
            if (it.label == label) return &it;
        return nullptr;
    }
    const ItemRecord& require(std::string_view label) const {
        if (const ItemRecord* it = item(label)) return *it;
        ADD_FAILURE() << "no item \"" << label << "\" in the last frame";
        static const ItemRecord none;
        return none;
    }
    std::vector<PaintOp> ops_of(PaintKind kind) const {
        std::vector<PaintOp> out;
        for (const PaintOp& op : ops_)
            if (op.kind == kind) out.push_back(op);
        return out;
    }
    // The texts drawn with exactly this text.
    std::vector<PaintOp> texts(std::string_view text) const {
        std::vector<PaintOp> out;
        for (const PaintOp& op : ops_)
            if (op.kind == PaintKind::Text && op.text == text) out.push_back(op);
        return out;
    }
    bool focus_visible() const { return focus_visible_; }
    // The toolkit's clock, as the kit reads it.
    double now() const { return ImGui::GetTime(); }

    static Point centre(const Rect& r) { return Point{r.x + r.width / 2, r.y + r.height / 2}; }

  private:
    void run_frame(double dt) {
        ImGuiIO& io = ImGui::GetIO();
        bool nav = false;
        for (int k :
             {ImGuiKey_Tab, ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow, ImGuiKey_DownArrow})
            nav = nav || (io.KeysDown[k] && !was_down_[k]);
        bool pointer = false;
        for (int b = 0; b < 3; ++b) pointer = pointer || (io.MouseDown[b] && !mouse_was_down_[b]);
        focus_visible_ = app::next_keyboard_nav_flag(focus_visible_, nav, pointer);
        for (int k = 0; k < ImGuiKey_COUNT; ++k) was_down_[k] = io.KeysDown[k];
        for (int b = 0; b < 3; ++b) mouse_was_down_[b] = io.MouseDown[b];

        ops_.clear();
        items_.clear();
        io.DeltaTime = float(dt);
        ImGui::NewFrame();
        body_(focus_visible_);
        ImGui::Render();
    }

    Kit& kit_;
    std::function<void(bool)> body_;
    std::vector<PaintOp> ops_;
    std::vector<ItemRecord> items_;
    bool was_down_[ImGuiKey_COUNT] = {};
    bool mouse_was_down_[3] = {};
    bool focus_visible_ = false;
};

// What a kit harness owns, built before the driver that records from its kit.
struct KitHarnessParts {
    HeadlessGui own_gui;
    FakeShell own_shell;
    Kit own_kit{&own_shell};
};

// Kit elements in a window of their own: the scene runs in every frame, in a host window that fills
// the display.
class KitHarness : private KitHarnessParts, public FrameDriver {
  public:
    using Scene = std::function<void(Ui&)>;

    explicit KitHarness(Size display = Size{1440, 900})
        : FrameDriver(own_kit, [this](bool fv) { run(fv); }), display_(display) {
        ImGui::GetIO().DisplaySize = ImVec2(display.width, display.height);
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }
    void scene(Scene s) { scene_ = std::move(s); }
    Kit& kit() { return own_kit; }
    FakeShell& shell() { return own_shell; }

  private:
    void run(bool focus_visible) {
        own_kit.begin_frame(focus_visible);
        {
            HostWindow host(own_kit, "kit-harness", Rect{0, 0, display_.width, display_.height});
            if (scene_) scene_(host.ui());
        }
        own_kit.end_frame();
    }

    Size display_;
    Scene scene_;
};

// A tab of the map file `file`.
inline app::Tab map_tab(std::string file) {
    return app::Tab{std::nullopt, app::tab_kind::Map{std::move(file)}};
}

// The fills (strokes) of exactly this rect in the harness's last frame.
inline std::vector<PaintOp> fills_at(const KitHarness& h, const Rect& r) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : h.ops_of(PaintKind::Fill))
        if (op.rect == r) out.push_back(op);
    return out;
}
inline std::vector<PaintOp> strokes_at(const KitHarness& h, const Rect& r) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : h.ops_of(PaintKind::Stroke))
        if (op.rect == r) out.push_back(op);
    return out;
}

}  // namespace korvel::ui::testing
