// What the damage tracker costs per frame. A synthetic 1440 x 900 frame shaped like the program's busy
// windows: a register table of text in clipped columns, a traffic log, an explorer and a tip, 13,000
// glyph quads (26,000 triangles) in four lists with row fills behind them; tracked settled (the same
// frame again) and with one cell's text changed before every frame. Also a real frame of the kit
// (forty buttons, a tip and thirty paragraphs) on a headless GUI context.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/button.hpp"
#include "ui/kit/damage.hpp"
#include "ui/kit/hover_tip.hpp"

#include "bench_gui.hpp"

namespace {

using namespace korvel::ui;

constexpr float kWidth = 1440, kHeight = 900;

ImTextureID bench_texture(std::uintptr_t id) {
    return reinterpret_cast<ImTextureID>(id);
}

// Draw lists filled the way ImGui fills them: consecutive quads of one clip rectangle and texture in
// one command, four vertices and six indices a quad.
class ListBuilder {
  public:
    explicit ListBuilder(ImDrawList& list) : list_(list) {}

    void command(ImVec4 clip, ImTextureID texture = bench_texture(1)) {
        ImDrawCmd cmd;
        cmd.ClipRect = clip;
        cmd.TextureId = texture;
        cmd.VtxOffset = 0;
        cmd.IdxOffset = unsigned(list_.IdxBuffer.Size);
        cmd.ElemCount = 0;
        list_.CmdBuffer.push_back(cmd);
    }

    void quad(ImVec2 a, ImVec2 b, ImVec2 uv_a, ImVec2 uv_b, ImU32 col) {
        const auto base = ImDrawIdx(list_.VtxBuffer.Size);
        const ImVec2 pos[4] = {a, ImVec2(b.x, a.y), b, ImVec2(a.x, b.y)};
        const ImVec2 uv[4] = {uv_a, ImVec2(uv_b.x, uv_a.y), uv_b, ImVec2(uv_a.x, uv_b.y)};
        for (int i = 0; i < 4; ++i) {
            ImDrawVert v{};
            v.pos = pos[i];
            v.uv = uv[i];
            v.col = col;
            list_.VtxBuffer.push_back(v);
        }
        for (int i : {0, 1, 2, 0, 2, 3}) list_.IdxBuffer.push_back(ImDrawIdx(base + i));
        list_.CmdBuffer.back().ElemCount += 6;
    }

    void fill(ImVec2 a, ImVec2 b, ImU32 col) {
        quad(a, b, ImVec2(0.001f, 0.001f), ImVec2(0.001f, 0.001f), col);
    }

    // A line of text from `at` (its top left), glyphs of a fractional advance as proportional fonts have.
    void text(ImVec2 at, const std::string& s, float advance, ImU32 col) {
        float x = at.x;
        for (char c : s) {
            if (c != ' ') {
                const float u = float(c % 16) / 16.0f, v = float(c / 16) / 16.0f;
                quad(ImVec2(x + 0.5f, at.y + 2), ImVec2(x + advance - 0.5f, at.y + 15), ImVec2(u, v),
                     ImVec2(u + 1 / 32.0f, v + 1 / 32.0f), col);
            }
            x += advance;
        }
    }

  private:
    ImDrawList& list_;
};

struct SyntheticFrame {
    SyntheticFrame() {
        for (auto& l : owned) l = std::make_unique<ImDrawList>(nullptr);
        build(0);
        data.Valid = true;
        data.CmdListsCount = int(owned.size());
        data.CmdLists = lists;
        data.DisplayPos = ImVec2(0, 0);
        data.DisplaySize = ImVec2(kWidth, kHeight);
        data.FramebufferScale = ImVec2(1, 1);
        target = FrameTarget{int(kWidth), int(kHeight), {0.1f, 0.1f, 0.1f, 1}};
    }

    // The frame with the counter of one table cell at `tick`.
    void build(unsigned tick) {
        for (std::size_t i = 0; i < owned.size(); ++i) {
            owned[i]->CmdBuffer.resize(0);
            owned[i]->IdxBuffer.resize(0);
            owned[i]->VtxBuffer.resize(0);
            lists[i] = owned[i].get();
        }
        const ImU32 text = IM_COL32(220, 222, 228, 255), muted = IM_COL32(150, 154, 160, 255);

        // The window: panels and the explorer.
        ListBuilder host(*owned[0]);
        host.command(ImVec4(0, 0, kWidth, kHeight));
        host.fill(ImVec2(0, 0), ImVec2(kWidth, 40), IM_COL32(30, 32, 36, 255));
        host.fill(ImVec2(0, 40), ImVec2(300, kHeight), IM_COL32(26, 28, 31, 255));
        host.fill(ImVec2(300, 40), ImVec2(kWidth, kHeight), IM_COL32(22, 23, 26, 255));
        host.text(ImVec2(12, 12), "File  Edit  View  Connection  Tools  Help", 7.3f, text);
        host.command(ImVec4(0, 40, 300, kHeight));
        for (int r = 0; r < 52; ++r) {
            const float y = 48 + float(r) * 16;
            if (r == 7) host.fill(ImVec2(4, y), ImVec2(296, y + 16), IM_COL32(44, 60, 90, 255));
            host.text(ImVec2(16 + float(r % 3) * 12, y),
                      "PLC line " + std::to_string(r) + " unit 17 holding regs", 6.9f,
                      r % 5 == 0 ? muted : text);
        }

        // The register table: columns clipped on their own, a fill every other row.
        ListBuilder table(*owned[1]);
        constexpr int columns = 10, rows = 50;
        const float col_w = 1100.0f / columns;
        table.command(ImVec4(310, 80, 1430, 890));
        for (int r = 0; r < rows; r += 2)
            table.fill(ImVec2(310, 80 + float(r) * 16), ImVec2(1430, 96 + float(r) * 16),
                       IM_COL32(28, 30, 34, 255));
        for (int c = 0; c < columns; ++c) {
            const float x0 = 310 + float(c) * col_w;
            table.command(ImVec4(x0, 80, x0 + col_w - 1, 890));
            for (int r = 0; r < rows; ++r) {
                std::string cell = std::to_string(40001 + r * 7 + c) + " 0x" + std::to_string(1000 + r * c);
                if (c == 3 && r == 11) cell = std::to_string(tick) + " changed";
                table.text(ImVec2(x0 + 6, 80 + float(r) * 16), cell + " holding", 7.1f,
                           c == 0 ? muted : text);
            }
        }

        // The traffic log in a monospaced font.
        ListBuilder log(*owned[2]);
        log.command(ImVec4(310, 44, 1430, 78), bench_texture(2));
        for (int r = 0; r < 2; ++r)
            log.text(ImVec2(316, 46 + float(r) * 16),
                     "12:00:0" + std::to_string(r) +
                         ".125 TX 01 03 00 00 00 7D 85 EB  RX 01 03 FA 00 00 00 00 "
                         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                         "00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                     8.0f, text);
        log.command(ImVec4(310, 80, 1430, 890), bench_texture(2));
        for (int r = 0; r < 50; ++r)
            log.text(ImVec2(640, 82 + float(r) * 16),
                     "01 03 00 " + std::to_string(10 + r) +
                         " 00 7D 85 EB 01 03 FA 00 00 00 00 00 00 00 00 00 00 00",
                     8.0f, muted);

        // A tip above everything.
        ListBuilder tip(*owned[3]);
        tip.command(ImVec4(600, 500, 900, 560));
        tip.fill(ImVec2(600, 500), ImVec2(900, 560), IM_COL32(40, 42, 48, 255));
        tip.text(ImVec2(610, 510), "Holding register 40017: the line pressure in kPa", 7.2f, text);
        tip.text(ImVec2(610, 530), "Read every 100 ms from unit 17", 7.2f, muted);
    }

    std::size_t triangles() const {
        std::size_t n = 0;
        for (const auto& l : owned) n += std::size_t(l->IdxBuffer.Size) / 3;
        return n;
    }

    std::array<std::unique_ptr<ImDrawList>, 4> owned;
    ImDrawList* lists[4]{};
    ImDrawData data;
    FrameTarget target;
};

void BM_DamageTrack_Settled(benchmark::State& state) {
    SyntheticFrame f;
    DamageTracker tracker;
    for (int i = 0; i < 3; ++i) tracker.track(f.data, f.target);
    for (auto _ : state) {
        const Damage d = tracker.track(f.data, f.target);
        benchmark::DoNotOptimize(d);
    }
    state.counters["triangles"] = double(f.triangles());
    state.counters["tri_rate"] =
        benchmark::Counter(double(f.triangles()), benchmark::Counter::kIsIterationInvariantRate);
}

// The table's list changes every frame; the counter is built outside the timed part.
void BM_DamageTrack_OneCellChanging(benchmark::State& state) {
    SyntheticFrame f;
    DamageTracker tracker;
    for (int i = 0; i < 3; ++i) tracker.track(f.data, f.target);
    unsigned tick = 0;
    std::size_t rects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.build(++tick);
        state.ResumeTiming();
        const Damage d = tracker.track(f.data, f.target);
        rects += d.rects.size();
        benchmark::DoNotOptimize(d);
    }
    state.counters["triangles"] = double(f.triangles());
    state.counters["rects"] = benchmark::Counter(double(rects), benchmark::Counter::kAvgIterations);
}

void kit_scene(Ui& ui) {
    std::uint64_t salt = 0;
    for (int row_i = 0; row_i < 4; ++row_i) {
        Ui row = ui.child(ui.allocate_rect({ui.available_width(), 28}), Flow::LeftToRight, ++salt);
        for (int i = 0; i < 10; ++i) {
            const Response r = show_button(row, ButtonSpec{.label = "Connect " + std::to_string(i)});
            show_hover_tip(r, "Open the connection and start polling");
        }
    }
    for (int i = 0; i < 30; ++i)
        show_paragraph(ui,
                       "Every button is laid out, hit-tested and painted each frame; nothing is kept but the "
                       "kit's focus and pointer state.",
                       text_style::body, ui.theme().text_muted);
}

void BM_DamageTrack_KitFrame(benchmark::State& state) {
    korvel::bench::Gui gui(ImVec2(60, 14));
    for (int i = 0; i < 60; ++i) gui.frame(kit_scene);
    const ImDrawData& data = *ImGui::GetDrawData();
    const FrameTarget target{1440, 900, {0.1f, 0.1f, 0.1f, 1}};
    DamageTracker tracker;
    for (int i = 0; i < 3; ++i) tracker.track(data, target);
    for (auto _ : state) {
        const Damage d = tracker.track(data, target);
        benchmark::DoNotOptimize(d);
    }
    state.counters["triangles"] = double(data.TotalIdxCount / 3);
}

BENCHMARK(BM_DamageTrack_Settled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DamageTrack_OneCellChanging)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DamageTrack_KitFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
