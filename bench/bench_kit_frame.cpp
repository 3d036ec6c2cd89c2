// What the widget kit costs per frame: a window of buttons, icon buttons, a tip and a paragraph, and one
// of the shadows a narrow window shows at once, each against an empty frame of the same window, on a
// headless GUI context with the real fonts (no GPU work).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <string>

#include "ui/kit/button.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/hover_tip.hpp"
#include "ui/kit/kit.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

#include "bench_gui.hpp"

namespace {

using namespace korvel::ui;
using korvel::bench::Gui;

void empty(Ui&) {}

// Forty buttons in four rows, icon buttons and a paragraph: a busy toolbar-and-dialog frame.
void buttons(Ui& ui) {
    constexpr ButtonKind kinds[] = {ButtonKind::Secondary, ButtonKind::Primary, ButtonKind::Ghost,
                                    ButtonKind::Danger};
    std::uint64_t salt = 0;
    for (ButtonKind kind : kinds) {
        Ui row = ui.child(ui.allocate_rect({ui.available_width(), 28}), Flow::LeftToRight, ++salt);
        for (int i = 0; i < 10; ++i) {
            const Response r = show_button(
                row, ButtonSpec{.label = "Connect " + std::to_string(i),
                                .shortcut = i == 0 ? std::optional<std::string>("Ctrl N") : std::nullopt,
                                .kind = kind,
                                .compact = (i % 2) == 1});
            show_hover_tip(r, "Open the connection and start polling");
        }
    }
    Ui icons = ui.child(ui.allocate_rect({ui.available_width(), 28}), Flow::LeftToRight, 99);
    for (int i = 0; i < 8; ++i) icon_button(icons, "\xEE\x85\x91", "Search", 28);
    show_paragraph(ui,
                   "Every button is laid out, hit-tested and painted each frame; nothing is kept but the "
                   "kit's focus and pointer state.",
                   text_style::body, ui.theme().text_muted);
}

// The shadows of a floating side panel, an open menu, a dialog and a tip, with the surfaces on them.
void shadows(Ui& ui) {
    const ThemeColors& t = ui.theme();
    Painter& p = ui.painter();
    const Rect panel{40, 40, 300, 534}, menu{400, 80, 220, 180}, dialog{260, 120, 420, 300}, tip{60, 600, 180, 28};
    p.shadow(panel, 0, t.shadow);
    p.fill(panel, t.fill_panel);
    p.shadow(menu, 8, t.shadow);
    p.fill(menu, t.fill_card, 8);
    p.shadow(dialog, 10, t.shadow);
    p.fill(dialog, t.fill_card, 10);
    p.shadow(tip, 6, ShadowSpec{0, 6, 14, 0, t.shadow.color});
    p.fill(tip, t.fill_card, 6);
}

template <void (*Scene)(Ui&)>
void BM_KitFrame(benchmark::State& state) {
    Gui gui(ImVec2(60, 14));                        // on the first button: one hot look and its tip
    for (int i = 0; i < 60; ++i) gui.frame(Scene);  // the tip's delay passes; everything settles
    for (auto _ : state) gui.frame(Scene);
    if (Scene != empty) {
        // The ratio against an empty frame, measured here with the same context warm.
        constexpr int n = 200;
        using clock = std::chrono::steady_clock;
        auto t0 = clock::now();
        for (int i = 0; i < n; ++i) gui.frame(empty);
        const double empty_s = std::chrono::duration<double>(clock::now() - t0).count();
        t0 = clock::now();
        for (int i = 0; i < n; ++i) gui.frame(Scene);
        const double busy_s = std::chrono::duration<double>(clock::now() - t0).count();
        state.counters["x_empty_frame"] = busy_s / empty_s;
    }
}
BENCHMARK(BM_KitFrame<empty>)->Name("BM_KitFrame_Empty")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitFrame<buttons>)->Name("BM_KitFrame_Buttons")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitFrame<shadows>)->Name("BM_KitFrame_Shadows")->Unit(benchmark::kMicrosecond);

}  // namespace
