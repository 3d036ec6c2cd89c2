// What one frame of the virtualised grid costs: a table of 100,000 rows × 12 columns scrolled into its
// middle, against an empty frame of the same window, on a headless GUI context with the real fonts (no
// GPU work). The aim is at most twice an empty frame; the ratio is printed, never asserted. A grid of
// 1,000 rows is measured beside it: the cost per frame follows what is visible, not the row count.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ui/kit/fonts.hpp"
#include "ui/kit/kit.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"
#include "ui/kit/virtual_grid.hpp"

#include "bench_gui.hpp"

namespace {

using namespace korvel::ui;
using korvel::bench::Gui;
using korvel::bench::append_number;

// Twelve columns of a register table, 1,192 px in all before the growing one takes the rest.
const std::array<GridColumn, 12> kColumns{{
    {"addr", "", 72, true, false},
    {"name", "", 160, false, true},
    {"type", "scale", 122, false, false},
    {"order", "", 52, false, false},
    {"raw", "hex", 88, true, false},
    {"raw", "dec", 88, true, false},
    {"value", "", 120, true, false},
    {"unit", "", 58, false, false},
    {"min", "", 80, true, false},
    {"max", "", 80, true, false},
    {"reads", "", 90, true, false},
    {"age", "ms", 82, true, false},
}};

void register_cell(GridCell& c) {
    const ThemeColors& t = current_theme();
    switch (c.column) {
        case 0:
            append_number(c.text, 400'001 + c.row);
            break;
        case 1:
            c.text = "Setpoint ";
            append_number(c.text, c.row);
            c.font = 2;
            break;
        case 2:
            c.text = "u16";
            c.secondary_text = " ×0.1";
            break;
        case 3:
            c.text = "AB";
            break;
        case 4:
            c.text = "0x";
            append_number(c.text, c.row % 10'000);
            c.text_color = t.code_number;
            break;
        default:
            append_number(c.text, (c.row * 37 + c.column) % 65'536);
            c.text_color = t.code_number;
            break;
    }
}

template <std::size_t Rows>
void grid(Ui& ui) {
    static std::optional<std::size_t> scroll_to = Rows / 2;
    show_grid(ui, ui.id("bench-grid"), ui.theme(), kColumns, Rows, Rows / 2 + 3,
              std::exchange(scroll_to, std::nullopt), true, register_cell);
}

void empty(Ui&) {}

void BM_GridFrame_Empty(benchmark::State& state) {
    Gui gui(ImVec2(400, 300));  // over a row: one hovered row
    for (int i = 0; i < 10; ++i) gui.frame(empty);
    for (auto _ : state) gui.frame(empty);
}

void BM_GridFrame_100kRows(benchmark::State& state) {
    Gui gui(ImVec2(400, 300));                              // over a row: one hovered row
    for (int i = 0; i < 10; ++i) gui.frame(grid<100'000>);  // scrolled to the middle; settles
    for (auto _ : state) gui.frame(grid<100'000>);
    // The ratios, measured here with the same context warm.
    constexpr int n = 200;
    const double empty_s = gui.seconds_per_frame(empty, n);
    const double grid_s = gui.seconds_per_frame(grid<100'000>, n);
    Gui small(ImVec2(400, 300));
    for (int i = 0; i < 10; ++i) small.frame(grid<1'000>);
    const double small_s = small.seconds_per_frame(grid<1'000>, n);
    state.counters["empty_us"] = empty_s * 1e6;
    state.counters["grid_us"] = grid_s * 1e6;
    state.counters["x_empty_frame"] = grid_s / empty_s;
    state.counters["x_1000_rows"] = grid_s / small_s;
}

BENCHMARK(BM_GridFrame_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridFrame_100kRows)->Unit(benchmark::kMicrosecond);

}  // namespace
