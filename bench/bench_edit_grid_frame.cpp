// What one frame of the editable grid costs: a register table of 100,000 rows × 7 columns scrolled into
// its middle, with a selected row, a hovered text cell and an open cell editor, against an empty frame
// of the same window, on a headless GUI context with the real fonts (no GPU work). The ratio is printed,
// never asserted, to be read beside the read-only grid's (bench_grid_frame). A grid of 1,000 rows is
// measured beside it: the cost per frame follows what is visible, not the row count.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/edit_grid.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

#include "bench_gui.hpp"

namespace {

using namespace korvel::ui;
using korvel::bench::Gui;
using korvel::bench::append_number;

// The simulator's register columns.
const std::array<GridColumn, 7> kEditColumns{{
    {"address", "", 80, true, false},
    {"name", "", 230, false, false},
    {"value", "", 200, true, true},
    {"unit", "", 52, false, false},
    {"raw", "hex", 108, true, false},
    {"generator", "", 104, false, false},
    {"params", "", 200, false, true},
}};

const std::vector<std::string> kGenerators{"fixed", "ramp", "noise", "step", "sine"};

class BenchRows final : public EditGridRows {
  public:
    explicit BenchRows(std::size_t n) : n_(n) {}
    std::size_t row_count() const override { return n_; }
    void cell(std::size_t row, std::size_t column, EditGridCell& c) const override {
        switch (column) {
            case 0:
                append_number(c.text, 40'001 + row);
                break;
            case 1:
                c.text = "Setpoint ";
                append_number(c.text, row);
                c.suffix = "u16";
                c.font = CellFont::Proportional;
                break;
            case 2:
                c.kind = CellKind::Text;
                append_number(c.text, (row * 37) % 65'536);
                if (row % 50 == 0) {
                    c.struck = true;
                    c.suffix = "sentinel";
                }
                break;
            case 3:
                c.text = "°C";
                break;
            case 4:
                append_number(c.text, row % 10'000);
                break;
            case 5:
                c.kind = CellKind::Choice;
                c.choices = kGenerators;
                c.text = kGenerators[row % kGenerators.size()];
                break;
            default:
                c.kind = CellKind::Text;
                c.text = "+1 every 5 s";
                break;
        }
    }

  private:
    std::size_t n_;
};

template <std::size_t Rows>
void edit_grid(Ui& ui) {
    static const BenchRows rows(Rows);
    static std::optional<std::size_t> scroll_to = Rows / 2;
    // Asked to take the focus in every frame, so that the editor stays open whatever ran in between.
    std::optional<CellEdit> edit = CellEdit{Rows / 2 + 2, 2, "1250", false, true};
    show_edit_grid(ui, ui.id("bench-edit-grid"), rows, kEditColumns, Rows / 2 + 3,
                   std::exchange(scroll_to, std::nullopt), edit, {}, ui.theme());
}

void empty(Ui&) {}

// The pointer rests over a value cell of a row in view.
const ImVec2 kPointer(400, 300);

void BM_EditGridFrame_Empty(benchmark::State& state) {
    Gui gui(kPointer);
    for (int i = 0; i < 10; ++i) gui.frame(empty);
    for (auto _ : state) gui.frame(empty);
}

void BM_EditGridFrame_100kRows(benchmark::State& state) {
    Gui gui(kPointer);
    for (int i = 0; i < 30; ++i) gui.frame(edit_grid<100'000>);  // scrolled to the middle; settles
    for (auto _ : state) gui.frame(edit_grid<100'000>);
    constexpr int n = 200;
    const double empty_s = gui.seconds_per_frame(empty, n);
    const double grid_s = gui.seconds_per_frame(edit_grid<100'000>, n);
    Gui small(kPointer);
    for (int i = 0; i < 30; ++i) small.frame(edit_grid<1'000>);
    const double small_s = small.seconds_per_frame(edit_grid<1'000>, n);
    state.counters["empty_us"] = empty_s * 1e6;
    state.counters["grid_us"] = grid_s * 1e6;
    state.counters["x_empty_frame"] = grid_s / empty_s;
    state.counters["x_1000_rows"] = grid_s / small_s;
}

BENCHMARK(BM_EditGridFrame_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditGridFrame_100kRows)->Unit(benchmark::kMicrosecond);

}  // namespace
