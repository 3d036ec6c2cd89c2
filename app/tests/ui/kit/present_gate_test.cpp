/*
 * Checks when a frame has to be presented again and when it can be skipped because it equals the
 * one last presented. The frames are built by hand as draw data plus a target, with no window or
 * renderer, and go straight to the gate. The gate keeps state between calls, so the order of the
 * calls within a test is part of what is tested.
 */
#include "ui/kit/present_gate.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>

namespace korvel::ui {
namespace {

// Only its address matters: it gives a command a callback that is neither null nor the toolkit's
// reset marker.
void draw_nothing(const ImDrawList*, const ImDrawCmd*) {}

// One frame: a draw list with a quad and one command, in a 800×600 display.
struct Frame {
    // The list has no shared data, which the toolkit's own shape helpers rely on, so the buffers
    // are filled directly.
    Frame() : list(nullptr) {
        for (int i = 0; i < 4; ++i) {
            ImDrawVert v{};
            // Bit 0 of i picks the column and bit 1 the row: (10,10), (30,10), (10,30), (30,30).
            v.pos = ImVec2(float(10 + 20 * (i & 1)), float(10 + 20 * (i >> 1)));
            v.uv = ImVec2(0.5f, 0.5f);
            v.col = IM_COL32(200, 200, 200, 255);
            list.VtxBuffer.push_back(v);
        }
        // Two triangles, 0-1-2 and 1-3-2, share the edge between vertices 1 and 2.
        for (ImDrawIdx i : {0, 1, 2, 1, 3, 2}) list.IdxBuffer.push_back(i);
        ImDrawCmd cmd;
        cmd.ClipRect = ImVec4(0, 0, 800, 600);
        // Any non-null value will do, since nothing is rendered; the texture case swaps it for 2
        // to make a difference.
        cmd.TextureId = reinterpret_cast<ImTextureID>(std::uintptr_t(1));
        cmd.ElemCount = 6;
        list.CmdBuffer.push_back(cmd);
        lists[0] = &list;
        data.Valid = true;
        data.CmdListsCount = 1;
        data.CmdLists = lists;
        data.TotalVtxCount = 4;
        data.TotalIdxCount = 6;
        data.DisplaySize = ImVec2(800, 600);
        data.FramebufferScale = ImVec2(1, 1);
        target = FrameTarget{800, 600, {1, 1, 1, 1}};
    }
    // The draw data points at this object's own list through lists, so a copy would still refer to
    // the source's buffers.
    Frame(const Frame&) = delete;
    ImDrawList list;
    ImDrawList* lists[1]{};
    ImDrawData data;
    FrameTarget target;
};

struct GateCase {
    std::string name;
    // Applied to the second frame only, after the gate has seen an unchanged one.
    std::function<void(Frame&)> change;
    // The answer expected for that second frame.
    bool presents;
};

TEST(PresentGate, OnlyAFrameEqualToThePresentedOneIsSkipped) {
    const GateCase cases[] = {
        {"same draw data", [](Frame&) {}, false},
        {"vertex colour", [](Frame& f) { f.list.VtxBuffer[2].col = IM_COL32(200, 200, 201, 255); }, true},
        {"vertex position", [](Frame& f) { f.list.VtxBuffer[0].pos.x += 1; }, true},
        {"vertex uv", [](Frame& f) { f.list.VtxBuffer[3].uv.y = 0.25f; }, true},
        {"index", [](Frame& f) { f.list.IdxBuffer[5] = 0; }, true},
        {"clip rect", [](Frame& f) { f.list.CmdBuffer[0].ClipRect.w = 599; }, true},
        {"texture",
         [](Frame& f) { f.list.CmdBuffer[0].TextureId = reinterpret_cast<ImTextureID>(std::uintptr_t(2)); },
         true},
        {"element count", [](Frame& f) { f.list.CmdBuffer[0].ElemCount = 3; }, true},
        {"index offset", [](Frame& f) { f.list.CmdBuffer[0].IdxOffset = 3; }, true},
        {"vertex offset", [](Frame& f) { f.list.CmdBuffer[0].VtxOffset = 1; }, true},
        {"display size", [](Frame& f) { f.data.DisplaySize.x = 801; }, true},
        {"display position", [](Frame& f) { f.data.DisplayPos.y = 5; }, true},
        {"framebuffer scale", [](Frame& f) { f.data.FramebufferScale = ImVec2(2, 2); }, true},
        {"drawable size", [](Frame& f) { f.target.height = 1200; }, true},
        {"clear colour", [](Frame& f) { f.target.clear[0] = 0.5f; }, true},
        {"one more command",
         [](Frame& f) {
             // With no elements it would add nothing to the picture, yet the extra command alone
             // must count as a difference.
             ImDrawCmd c = f.list.CmdBuffer[0];
             c.ElemCount = 0;
             f.list.CmdBuffer.push_back(c);
         },
         true},
        {"no draw list", [](Frame& f) { f.data.CmdListsCount = 0; }, true},
        {"user callback",
         [](Frame& f) {
             ImDrawCmd c;
             c.UserCallback = draw_nothing;
             f.list.CmdBuffer.push_back(c);
         },
         true},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new gate for each case, so no case is compared with a frame left by the one before.
        PresentGate gate;
        Frame first;
        EXPECT_TRUE(gate.should_present(first.data, first.target));  // the first frame always
        // A separate object with equal contents: the unchanged case is skipped only if buffers are
        // compared by value, not by address.
        Frame next;
        c.change(next);
        EXPECT_EQ(gate.should_present(next.data, next.target), c.presents);
    }
}

TEST(PresentGate, ComparesWithThePresentedFrameNotTheSkippedOnes) {
    PresentGate gate;
    Frame a;
    ASSERT_TRUE(gate.should_present(a.data, a.target));
    EXPECT_FALSE(gate.should_present(a.data, a.target));
    EXPECT_FALSE(gate.should_present(a.data, a.target));
    Frame b;
    b.list.VtxBuffer[1].col = IM_COL32(0, 0, 0, 255);
    EXPECT_TRUE(gate.should_present(b.data, b.target));
    EXPECT_FALSE(gate.should_present(b.data, b.target));
    EXPECT_TRUE(gate.should_present(a.data, a.target));  // back to the first picture: drawn again
}

TEST(PresentGate, AFrameWithACallbackOrAfterInvalidationIsAlwaysPresented) {
    PresentGate gate;
    Frame a;
    ASSERT_TRUE(gate.should_present(a.data, a.target));
    gate.invalidate();  // e.g. the window was exposed
    EXPECT_TRUE(gate.should_present(a.data, a.target));
    // One presented frame uses up the invalidation, and equal frames are skipped again.
    EXPECT_FALSE(gate.should_present(a.data, a.target));

    Frame cb;
    ImDrawCmd c;
    c.UserCallback = draw_nothing;
    cb.list.CmdBuffer.push_back(c);
    EXPECT_TRUE(has_user_callback(cb.data));
    EXPECT_TRUE(gate.should_present(cb.data, cb.target));
    // The very same data a second time: equality does not lead to a skip while a callback is in
    // the list.
    EXPECT_TRUE(gate.should_present(cb.data, cb.target));
    // The toolkit's reset marker draws nothing of its own.
    Frame reset;
    ImDrawCmd r;
    r.UserCallback = ImDrawCallback_ResetRenderState;
    reset.list.CmdBuffer.push_back(r);
    EXPECT_FALSE(has_user_callback(reset.data));
}

}  // namespace
}  // namespace korvel::ui
