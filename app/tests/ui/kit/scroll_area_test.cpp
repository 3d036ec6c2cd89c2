// The scroll area: least scrolling, sizes handed to the toolkit, and, in frames, the wheel, offsets set
// by the caller and the content scope that follows them.
#include "ui/kit/scroll_area.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

TEST(ScrollToRectLeast, MovesOnlyAsFarAsNeeded) {
    // A 100 × 100 view at (0, 0) on screen, scrolled to (20, 200).
    const Rect view{0, 0, 100, 100};
    const Point at{20, 200};
    struct Case {
        const char* what;
        Rect target;
        Point scroll;
    };
    const Case cases[] = {
        {"inside: no movement", {10, 10, 50, 50}, {20, 200}},
        {"touching both edges", {0, 0, 100, 100}, {20, 200}},
        {"below: its bottom meets the view's", {10, 120, 20, 24}, {20, 244}},
        {"above: its top meets the view's", {10, -30, 20, 24}, {20, 170}},
        {"right: its right edge meets the view's", {150, 10, 20, 20}, {90, 200}},
        {"left and below together", {-15, 110, 10, 10}, {5, 220}},
        {"taller than the view shows its top", {10, 50, 20, 300}, {20, 250}},
        {"taller and above shows its top", {10, -400, 20, 300}, {20, 0}},  // held at 0
        {"far above is held at 0", {0, -1000, 10, 10}, {20, 0}},
    };
    for (const Case& c : cases) {
        const Point got = scroll_to_rect_least(view, c.target, at);
        EXPECT_FLOAT_EQ(got.x, c.scroll.x) << c.what;
        EXPECT_FLOAT_EQ(got.y, c.scroll.y) << c.what;
    }
    // A target that is not a number leaves the offsets alone.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Point still = scroll_to_rect_least(view, Rect{nan, nan, 10, 10}, at);
    EXPECT_FLOAT_EQ(still.x, 20);
    EXPECT_FLOAT_EQ(still.y, 200);
}

TEST(ScrollAreaSize, NeverAsksTheToolkitToFill) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float px, extent;
    };
    const Case cases[] = {{120, 120}, {1, 1}, {0.5f, 1}, {0, 1}, {-40, 1}, {nan, 1}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(child_extent(c.px), c.extent) << c.px;

    struct Height {
        float available, content;
        std::optional<float> max;
        float height;
    };
    const Height heights[] = {
        {300, 50, std::nullopt, 300},  // no maximum: the whole available height
        {300, 50, 200.0f, 50},         // shrinks to short content
        {300, 500, 200.0f, 200},       // held at the maximum
        {120, 500, 200.0f, 120},       // and at what is available
        {300, 0, 200.0f, 1},           // empty content still gets a pixel
        {0, 50, std::nullopt, 1},     {-5, 50, 200.0f, 1},
    };
    for (const Height& c : heights)
        EXPECT_FLOAT_EQ(scroll_area_height(c.available, c.content, c.max), c.height)
            << c.available << " " << c.content;
}

// An area of 40 rows of 25 px in a 200 × 100 rect; each row is an item named "row i".
struct RowsScene {
    ScrollAreaSpec spec;
    Rect rect{10, 10, 200, 100};
    std::optional<Point> set_to;
    std::optional<Rect> reveal;
    Point scroll;
    Rect viewport;
    Rect content;

    RowsScene() {
        spec.id_salt = 7;
        spec.content = Size{200, 40 * 25};
    }
    void draw(Ui& ui) {
        ScrollArea area(ui, rect, spec);
        if (set_to) area.set_scroll(*std::exchange(set_to, std::nullopt));
        if (reveal) area.scroll_to_rect(*std::exchange(reveal, std::nullopt));
        scroll = area.scroll();
        viewport = area.viewport();
        content = area.ui().max_rect();
        for (int i = 0; i < 40; ++i) {
            Ui& c = area.ui();
            const Rect r{c.max_rect().x, c.max_rect().y + 25.0f * float(i), 200, 25};
            c.interact(r, c.id(std::uint64_t(i)), Sense::Click, true, "row " + std::to_string(i));
        }
    }
};

void wheel(KitHarness& h, float v, float hv = 0, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MouseWheel = v;
    io.MouseWheelH = hv;
    io.KeyShift = shift;
    h.frame();
    io.KeyShift = false;
}

TEST(ScrollAreaFrames, WheelScrollsTheHoveredAreaAndTheContentFollows) {
    KitHarness h(Size{400, 300});
    RowsScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    EXPECT_FLOAT_EQ(s.scroll.y, 0);
    EXPECT_FLOAT_EQ(h.require("row 0").rect.y, 10);

    // Not over the area: the wheel does nothing.
    h.move_to(Point{300, 250});
    wheel(h, -1);
    EXPECT_FLOAT_EQ(s.scroll.y, 0);

    h.move_to(Point{60, 50});
    wheel(h, -2);
    EXPECT_FLOAT_EQ(s.scroll.y, 2 * s.spec.wheel_step);
    // In the same frame the content scope is placed at the new offset.
    EXPECT_FLOAT_EQ(h.require("row 0").rect.y, 10 - 2 * s.spec.wheel_step);
    EXPECT_FLOAT_EQ(s.content.y, 10 - 2 * s.spec.wheel_step);

    // Up past the top is held at 0; down past the end at the last offset.
    wheel(h, 10);
    EXPECT_FLOAT_EQ(s.scroll.y, 0);
    wheel(h, -100);
    EXPECT_FLOAT_EQ(s.scroll.y, 1000 - s.viewport.height);
    EXPECT_FLOAT_EQ(s.viewport.height, 100);  // no horizontal bar: the area only scrolls down
    // The pointer over the area's viewport hovers the row under it, at its scrolled place.
    const ItemRecord& last = h.require("row 39");
    EXPECT_FLOAT_EQ(last.rect.y + last.rect.height, 110);
}

TEST(ScrollAreaFrames, SidewaysWheelAndShift) {
    KitHarness h(Size{400, 300});
    RowsScene s;
    s.spec.horizontal = true;
    s.spec.content = Size{600, 40 * 25};
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.move_to(Point{60, 50});
    wheel(h, 0, -1);
    EXPECT_FLOAT_EQ(s.scroll.x, s.spec.wheel_step);
    EXPECT_FLOAT_EQ(s.scroll.y, 0);
    wheel(h, -1, 0, true);  // Shift turns the wheel sideways
    EXPECT_FLOAT_EQ(s.scroll.x, 2 * s.spec.wheel_step);
    EXPECT_FLOAT_EQ(s.scroll.y, 0);
    EXPECT_FLOAT_EQ(s.content.x, 10 - 2 * s.spec.wheel_step);

    // An area that only scrolls sideways takes the plain wheel that way.
    s.spec.vertical = false;
    s.spec.content = Size{600, 50};
    h.frame();
    wheel(h, -1);
    EXPECT_FLOAT_EQ(s.scroll.x, 3 * s.spec.wheel_step);
    EXPECT_FLOAT_EQ(s.scroll.y, 0);
}

TEST(ScrollAreaFrames, WithoutBarsTheViewportKeepsTheWholeRectAndTheWheelStillScrolls) {
    for (const bool bars : {true, false}) {
        KitHarness h(Size{400, 300});
        RowsScene s;
        s.spec.horizontal = true;
        s.spec.vertical = false;
        s.spec.bars = bars;
        s.spec.content = Size{600, 50};
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        h.move_to(Point{60, 50});
        if (bars)
            EXPECT_LT(s.viewport.height, 100);  // the sideways bar takes its height
        else
            EXPECT_FLOAT_EQ(s.viewport.height, 100);
        wheel(h, -1);
        EXPECT_FLOAT_EQ(s.scroll.x, s.spec.wheel_step) << bars;
    }
}

TEST(ScrollAreaFrames, ScrollToRectAndSetScroll) {
    KitHarness h(Size{400, 300});
    RowsScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // Row 10 (content y 250..275) comes in at the bottom edge of the 100 px view.
    s.reveal = Rect{0, 250, 1, 25};
    h.frame();
    EXPECT_FLOAT_EQ(s.scroll.y, 175);
    const ItemRecord& row = h.require("row 10");
    EXPECT_FLOAT_EQ(row.rect.y + row.rect.height, 110);
    // Already in view: nothing moves.
    s.reveal = Rect{0, 200, 1, 25};
    h.frame();
    EXPECT_FLOAT_EQ(s.scroll.y, 175);
    // Above: its top meets the view's top.
    s.reveal = Rect{0, 25, 1, 25};
    h.frame();
    EXPECT_FLOAT_EQ(s.scroll.y, 25);
    // Offsets set directly are held to the content and kept in later frames.
    s.set_to = Point{0, 5000};
    h.frame();
    EXPECT_FLOAT_EQ(s.scroll.y, 900);
    h.frames(2);
    EXPECT_FLOAT_EQ(s.scroll.y, 900);
}

TEST(ScrollAreaFrames, MaximumHeightShrinksToContentAndIdsStayApart) {
    KitHarness h(Size{400, 300});
    Rect short_rect, long_rect;
    Point a, b;
    int frame = 0;
    h.scene([&](Ui& ui) {
        ++frame;
        ScrollAreaSpec spec;
        spec.id_salt = 1;
        spec.content = Size{100, 60};
        spec.max_height = 200;
        {
            ScrollArea area(ui, spec);
            short_rect = area.rect();
        }
        spec.id_salt = 2;
        spec.content = Size{100, 600};
        spec.max_height = 150;
        {
            ScrollArea area(ui, spec);
            long_rect = area.rect();
            if (frame == 2) area.set_scroll(Point{0, 40});
            a = area.scroll();
        }
        spec.id_salt = 3;
        {
            ScrollArea area(ui, Rect{0, 250, 100, 40}, spec);
            b = area.scroll();
        }
    });
    h.frames(4);
    EXPECT_FLOAT_EQ(short_rect.height, 60);
    EXPECT_FLOAT_EQ(long_rect.height, 150);
    EXPECT_FLOAT_EQ(long_rect.y, short_rect.y + short_rect.height + 8);  // placed by the parent's flow
    // The offsets belong to the area with that salt only.
    EXPECT_FLOAT_EQ(a.y, 40);
    EXPECT_FLOAT_EQ(b.y, 0);
}

}  // namespace
}  // namespace korvel::ui
