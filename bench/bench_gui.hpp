#pragma once
// A headless GUI context for the interface benchmarks: the real fonts and styles, a 1440 x 900 display,
// the pointer where the benchmark puts it, and frames of a kit scene in a full-display host window.
#include <imgui.h>

#include "ui/kit/fonts.hpp"
#include "ui/kit/kit.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::bench {

class Gui {
  public:
    explicit Gui(ImVec2 pointer) {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1440, 900);
        ui::register_fonts(*io.Fonts);
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&px, &w, &h);
        ui::install_styles();
        io.MousePos = pointer;
    }
    ~Gui() { ImGui::DestroyContext(ctx_); }
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    template <typename F>
    void frame(F&& scene) {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        kit_.begin_frame(false);
        {
            ui::HostWindow host(kit_, "bench", ui::Rect{0, 0, 1440, 900});
            scene(host.ui());
        }
        kit_.end_frame();
        ImGui::Render();
    }

  private:
    ImGuiContext* ctx_;
    ui::Kit kit_;
};

}  // namespace korvel::bench
