// The resize edge: its highlight by look, its cursor and tip, and the drag as the frame and the next
// one see it.
#include "ui/kit/resize_edge.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <vector>

#include "ui/kit/theme.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

constexpr WidgetId kEdge = 0xED6Eu;
const Rect kBand{397, 40, 6, 500};
const Rect kHighlight{399, 40, 2, 500};

TEST(ResizeEdge, OpacityByLook) {
    const ResizeEdgeLook pointer_only{kHighlight};
    const ResizeEdgeLook focus_at_full{kHighlight, 0.6f, true};
    const struct {
        const ResizeEdgeLook* look;
        bool focused;
        float t, opacity;
    } cases[] = {
        {&pointer_only, false, 0, 0}, {&pointer_only, false, 1, 1},     {&pointer_only, true, 0.5f, 0.5f},
        {&focus_at_full, true, 0, 1}, {&focus_at_full, false, 1, 0.6f}, {&focus_at_full, false, 0.5f, 0.3f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(resize_edge_opacity(*c.look, c.focused, c.t), c.opacity);
}

struct EdgeScene {
    ResizeEdgeLook look{kHighlight};
    std::optional<ResizeEdge> edge;
    std::optional<ResizeEdgeLast> last;  // as read before the edge, in the same frame
    std::optional<float> last_dx;
    bool shown = true;
    void draw(Ui& ui) {
        last = resize_edge_last(ui.kit(), kEdge);
        last_dx = resize_edge_drag_dx(ui.kit(), kEdge);
        if (shown) edge = resize_edge(ui, kEdge, kBand, look);
    }
};

std::vector<PaintOp> highlight_fills(const KitHarness& h) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : h.ops_of(PaintKind::Fill))
        if (op.rect == kHighlight) out.push_back(op);
    return out;
}

TEST(ResizeEdge, HoverLightsItWithTheCursorAndTheTip) {
    KitHarness h;
    EdgeScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    EXPECT_TRUE(highlight_fills(h).empty());
    h.move_to(Point{400, 200});
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
    h.wait(0.6);  // fully up, and the tip is due
    h.frame();
    const std::vector<PaintOp> fills = highlight_fills(h);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].color, current_theme().primary);
    EXPECT_EQ(h.texts(resize_edge_tip).size(), 1u);
    // The pointer's share of the highlight.
    s.look.pointer_opacity = 0.6f;
    h.frame();
    ASSERT_EQ(highlight_fills(h).size(), 1u);
    EXPECT_EQ(highlight_fills(h)[0].color, scale_color(current_theme().primary, 0.6f));
    // Lit by the caller, the edge keeps its cursor away from the pointer too.
    s.look.lit = true;
    h.move_to(Point{700, 200});
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
}

TEST(ResizeEdge, TheDragIsMeasuredFromThePressInItsFrameAndTheNext) {
    KitHarness h;
    EdgeScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.move_to(Point{400, 200});
    h.press();
    h.move_to(Point{440, 200});  // past the drag threshold
    ASSERT_TRUE(s.edge->response.dragged);
    ASSERT_TRUE(s.edge->drag_dx);
    EXPECT_FLOAT_EQ(*s.edge->drag_dx, 40);
    h.move_to(Point{370, 200});
    // A caller drawing before the edge reads the last frame's drag against the pointer now.
    ASSERT_TRUE(s.last);
    EXPECT_TRUE(s.last->dragging);
    ASSERT_TRUE(s.last_dx);
    EXPECT_FLOAT_EQ(*s.last_dx, -30);
    EXPECT_FLOAT_EQ(*s.edge->drag_dx, -30);
    h.release();
    EXPECT_TRUE(s.edge->response.drag_stopped);
    EXPECT_FALSE(s.edge->drag_dx);
    h.frame();
    ASSERT_TRUE(s.last);
    EXPECT_TRUE(s.last->drag_stopped);
    h.frame();
    EXPECT_FALSE(s.last_dx);  // no drag any more
}

TEST(ResizeEdge, DoubleClickIsReportedAndNothingIsLeftWhenItWasNotDrawn) {
    KitHarness h;
    EdgeScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.move_to(Point{400, 200});
    h.press();
    h.release();
    h.press();
    EXPECT_TRUE(s.edge->response.double_clicked);
    h.release();
    EXPECT_TRUE(s.last);
    s.shown = false;
    h.frame();  // its last frame's report is still there
    EXPECT_TRUE(s.last);
    h.frame();
    EXPECT_FALSE(s.last);
    EXPECT_FALSE(s.last_dx);
}

}  // namespace
}  // namespace korvel::ui
