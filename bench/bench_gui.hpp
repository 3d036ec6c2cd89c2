#pragma once
// A headless GUI context for the interface benchmarks: the real fonts and styles, a 1440 x 900 display,
// the pointer where the benchmark puts it, and frames of a kit scene in a full-display host window;
// the mean time of a frame, and cell texts written without allocating beyond their buffer.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>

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

    // The mean seconds of one frame of `scene` over `n` frames.
    template <typename F>
    double seconds_per_frame(F&& scene, int n) {
        using clock = std::chrono::steady_clock;
        const auto t0 = clock::now();
        for (int i = 0; i < n; ++i) frame(scene);
        return std::chrono::duration<double>(clock::now() - t0).count() / n;
    }

  private:
    ImGuiContext* ctx_;
    ui::Kit kit_;
};

// A view's frame against an empty one, as counters of `state`: settled (`steady` drawn again with
// nothing changed) and with a change before every frame (`moving`), whose counters are named
// "{moving}_us" and "x_empty_{moving}".
template <typename Steady, typename Moving>
void count_view_frames(benchmark::State& state, Gui& gui, Steady&& steady, Moving&& moving,
                       const std::string& moving_name) {
    constexpr int n = 200;
    const auto empty = [](ui::Ui&) {};
    const double empty_s = gui.seconds_per_frame(empty, n);
    for (int i = 0; i < 5; ++i) gui.frame(steady);
    const double steady_s = gui.seconds_per_frame(steady, n);
    const double moving_s = gui.seconds_per_frame(moving, n);
    state.counters["empty_us"] = empty_s * 1e6;
    state.counters["view_us"] = steady_s * 1e6;
    state.counters[moving_name + "_us"] = moving_s * 1e6;
    state.counters["x_empty_frame"] = steady_s / empty_s;
    state.counters["x_empty_" + moving_name] = moving_s / empty_s;
}

inline void append_number(std::string& out, std::uint64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace korvel::bench
