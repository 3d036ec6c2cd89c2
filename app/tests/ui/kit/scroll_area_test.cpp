// The scroll area: least scrolling, sizes handed to the toolkit, and, in frames, the wheel, offsets set
// by the caller and the content scope that follows them.
#include "ui/kit/scroll_area.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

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

TEST(ScrollAnimation, SecondsFollowTheDistanceWithinTheirBounds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float distance, seconds;
    } cases[] = {{0, 0.1f},   {40, 0.1f},   {100, 0.1f}, {234, 0.234f}, {-234, 0.234f},
                 {300, 0.3f}, {5000, 0.3f}, {nan, 0.1f}, {std::numeric_limits<float>::infinity(), 0.1f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(scroll_animation_seconds(c.distance), c.seconds) << c.distance;
}

TEST(ScrollAnimation, EasedOnWholePixelsAndExactlyAtTheEnd) {
    EXPECT_FLOAT_EQ(ease_in_out(-1), 0);
    EXPECT_FLOAT_EQ(ease_in_out(0), 0);
    EXPECT_FLOAT_EQ(ease_in_out(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(ease_in_out(1), 1);
    EXPECT_FLOAT_EQ(ease_in_out(2), 1);
    EXPECT_FLOAT_EQ(ease_in_out(0.25f) + ease_in_out(0.75f), 1);
    EXPECT_LT(ease_in_out(0.1f), 0.1f);  // slow to start, slow to stop

    const Point from{0, 100}, to{0, 333.5f};
    EXPECT_EQ(scroll_animation_offset(from, to, 0, 0.2f), from);
    const Point mid = scroll_animation_offset(from, to, 0.1, 0.2f);
    EXPECT_FLOAT_EQ(mid.y, std::round(100 + 233.5f / 2));
    float last = from.y;
    for (int i = 1; i < 12; ++i) {
        const Point p = scroll_animation_offset(from, to, i / 60.0, 0.2f);
        EXPECT_EQ(p.y, std::round(p.y));
        EXPECT_GE(p.y, last);
        EXPECT_LT(p.y, to.y);
        last = p.y;
    }
    EXPECT_EQ(scroll_animation_offset(from, to, double(0.2f), 0.2f), to);
    EXPECT_EQ(scroll_animation_offset(from, to, 7, 0.2f), to);
    EXPECT_EQ(scroll_animation_offset(from, to, 0, 0), to);  // nothing to animate over
}

// An area of 40 rows of 25 px in a 200 × 100 rect; each row is an item named "row i".
struct RowsScene {
    ScrollAreaSpec spec;
    Rect rect{10, 10, 200, 100};
    std::optional<Point> set_to;
    std::optional<Rect> reveal;
    std::optional<Rect> animate;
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
        if (animate) area.animate_to_rect(*std::exchange(animate, std::nullopt));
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

// Runs frames until the area stops asking for them (at most `limit`); returns each frame's offset and
// the time of the first frame at `to`.
struct Move {
    std::vector<float> seen;
    std::optional<double> arrived;
};
Move run_move(KitHarness& h, const RowsScene& s, float to, int limit = 60) {
    Move m;
    for (int i = 0; i < limit; ++i) {
        h.shell().after.reset();
        h.frame();
        m.seen.push_back(s.scroll.y);
        if (s.scroll.y == to && !m.arrived) m.arrived = h.now();
        if (!h.shell().after) break;
    }
    return m;
}

// The rows scene drawn once in a 400 × 300 window.
struct RowsRig {
    KitHarness h{Size{400, 300}};
    RowsScene s;
    RowsRig() {
        h.scene([this](Ui& ui) { s.draw(ui); });
        h.frame();
    }
};

TEST(ScrollAreaFrames, AnimatedScrollMovesOverFramesAndStopsAskingAtTheEnd) {
    RowsRig rig;
    auto& [h, s] = rig;
    // Row 20 (content y 500..525): its bottom meets the view's at 425, a move of 0.3 s (the longest).
    s.animate = Rect{0, 500, 1, 25};
    h.shell().after.reset();
    h.frame();
    EXPECT_FLOAT_EQ(s.scroll.y, 0);  // it starts from here, in the next frames
    ASSERT_TRUE(h.shell().after);
    EXPECT_EQ(*h.shell().after, 0.0);
    const double start = h.now();

    const Move m = run_move(h, s, 425);
    ASSERT_TRUE(m.arrived);
    EXPECT_NEAR(*m.arrived - start, kScrollAnimation.max_seconds, 1.5 * testing::FrameDriver::kFrame);
    // Every frame on the way shows a whole pixel offset between the two ends, never going back; the
    // frame that arrives asks for one more, and then the area asks for none.
    std::size_t i = 0;
    for (; i < m.seen.size() && m.seen[i] != 425; ++i) {
        EXPECT_GT(m.seen[i], 0) << i;
        EXPECT_LT(m.seen[i], 425) << i;
        EXPECT_EQ(m.seen[i], std::round(m.seen[i])) << i;
        if (i > 0) {
            EXPECT_GE(m.seen[i], m.seen[i - 1]) << i;
        }
    }
    EXPECT_GE(i, 10u);
    EXPECT_LE(m.seen.size() - i, 2u);
    EXPECT_FLOAT_EQ(m.seen.back(), 425);
    const ItemRecord& row = h.require("row 20");
    EXPECT_FLOAT_EQ(row.rect.y + row.rect.height, 110);

    // Already in view: nothing moves and no frame is asked for.
    s.animate = Rect{0, 450, 1, 25};
    EXPECT_EQ(run_move(h, s, 425).seen, std::vector<float>{425});

    // A short move takes the shortest time: row 21 is 25 px away.
    s.animate = Rect{0, 525, 1, 25};
    h.frame();
    const double short_start = h.now();
    const Move short_move = run_move(h, s, 450);
    ASSERT_TRUE(short_move.arrived);
    EXPECT_NEAR(*short_move.arrived - short_start, kScrollAnimation.min_seconds,
                1.5 * testing::FrameDriver::kFrame);
}

TEST(ScrollAreaFrames, ASecondRequestCountsFromWhereTheMoveStops) {
    RowsRig rig;
    auto& [h, s] = rig;
    s.animate = Rect{0, 500, 1, 25};  // to 425
    h.frames(6);
    const float under_way = s.scroll.y;
    ASSERT_GT(under_way, 0);
    ASSERT_LT(under_way, 425);
    // Row 19 will be in view where the move stops, though it is not yet: the move goes on unchanged.
    s.animate = Rect{0, 475, 1, 25};
    EXPECT_FLOAT_EQ(run_move(h, s, 425).seen.back(), 425);

    // A row further on turns the move towards it from where the view is, without a jump back.
    s.reveal = Rect{0, 0, 1, 25};
    h.frame();
    ASSERT_FLOAT_EQ(s.scroll.y, 0);
    s.animate = Rect{0, 500, 1, 25};
    h.frames(6);
    const float first_way = s.scroll.y;
    s.animate = Rect{0, 750, 1, 25};  // row 30: to 675
    const Move m = run_move(h, s, 675);
    for (std::size_t i = 1; i < m.seen.size(); ++i) EXPECT_GE(m.seen[i], m.seen[i - 1]) << i;
    EXPECT_GE(m.seen.front(), first_way);
    EXPECT_FLOAT_EQ(m.seen.back(), 675);
}

TEST(ScrollAreaFrames, TheWheelOrOffsetsSetByTheCallerStopAMove) {
    RowsRig rig;
    auto& [h, s] = rig;
    h.move_to(Point{60, 50});
    s.animate = Rect{0, 500, 1, 25};
    h.frames(4);
    const float under_way = s.scroll.y;
    ASSERT_GT(under_way, 0);
    wheel(h, 1);  // one notch back up, more than a frame of the move
    const float after_wheel = s.scroll.y;
    EXPECT_LT(after_wheel, under_way);
    h.wait(1);
    EXPECT_FLOAT_EQ(s.scroll.y, after_wheel);

    s.animate = Rect{0, 500, 1, 25};
    h.frames(4);
    s.set_to = Point{0, 60};
    h.frame();
    h.wait(1);
    EXPECT_FLOAT_EQ(s.scroll.y, 60);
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
