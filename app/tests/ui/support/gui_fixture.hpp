#pragma once
// A headless GUI context: the embedded fonts in a built atlas, a display size, no renderer.
#include <imgui.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "ui/kit/fonts.hpp"
#include "ui/kit/services.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/font_atlas_cache.hpp"

namespace korvel::ui::testing {

inline constexpr float kInf = std::numeric_limits<float>::infinity();

// A colour written as 0xRRGGBB.
constexpr Color32 hex(std::uint32_t rgb) {
    return Color32::rgb(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
}

// The window shell without a window: it counts the redraws asked for.
class FakeShell final : public ShellServices {
  public:
    void repaint() override { ++repaints; }
    void repaint_after(double s) override {
        after = s;
        ++delayed;
    }
    WindowInfo window_info() const override { return {}; }
    float pixels_per_point() const override { return 1.0f; }
    int repaints = 0;
    int delayed = 0;  // redraws asked for with a delay
    std::optional<double> after;
};

class HeadlessGui {
  public:
    HeadlessGui() {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1440, 900);
        io.DeltaTime = 1.0f / 60.0f;
        // Named keys sit at their own index, so tests press them through `io.KeysDown`.
        for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
        register_fonts(*io.Fonts);
        fill_font_atlas(*io.Fonts);
        install_styles();
    }
    ~HeadlessGui() { ImGui::DestroyContext(ctx_); }
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    // One frame at toolkit time `t` (seconds), running `body` between NewFrame and Render.
    template <typename F>
    void frame(double t, F&& body) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = float(t - now_) > 0 ? float(t - now_) : 1e-4f;
        now_ = t;
        ImGui::NewFrame();
        body();
        ImGui::Render();
    }

  private:
    ImGuiContext* ctx_ = nullptr;
    double now_ = 0;
};

}  // namespace korvel::ui::testing
