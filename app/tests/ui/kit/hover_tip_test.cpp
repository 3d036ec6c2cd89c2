#include "ui/kit/hover_tip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "ui/support/paint_records.hpp"

namespace korvel::ui {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

TEST(TipPlacements, TheThreeSets) {
    EXPECT_EQ(tip_default.side, TipSide::Below);
    EXPECT_EQ(tip_default.fallback, TipSide::Above);
    EXPECT_FLOAT_EQ(tip_default.gap, 14);
    EXPECT_EQ(tip_default.max_width, inf);
    EXPECT_EQ(tip_beside.side, TipSide::Right);
    EXPECT_EQ(tip_beside.fallback, TipSide::Left);
    EXPECT_FLOAT_EQ(tip_beside.gap, 16);
    EXPECT_EQ(tip_beside.max_width, inf);
    EXPECT_EQ(tip_above.side, TipSide::Above);
    EXPECT_EQ(tip_above.fallback, TipSide::Below);
    EXPECT_FLOAT_EQ(tip_above.gap, 10);
    EXPECT_FLOAT_EQ(tip_above.max_width, 430);
}

TEST(TipGeometry, WrapWidth) {
    struct Case {
        float max;
        Rect screen;
        float want;
    };
    const Case cases[] = {
        {inf, {0, 0, 1440, 900}, 1422},
        {430, {0, 0, 1440, 900}, 430},
        {430, {0, 0, 400, 900}, 382},  // never wider than the screen allows
        {std::nanf(""), {0, 0, 800, 600}, 782},
        // The screen's edges are rounded to 1/32 px before the width is taken.
        {inf, {0.01f, 0, 300.02f, 600}, 300.03125f - 18},
        {inf, {10.02f, 0, 300, 600}, (310.03125f - 10.03125f) - 18},
        {inf, {0, 0, 10, 10}, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(tip_wrap_width(c.max, c.screen), c.want) << c.max << " " << c.screen.width;
}

TEST(TipGeometry, FrameAroundTheText) {
    const TipFrame f = tip_frame(Size{100, 17.4f});
    EXPECT_EQ(f.size, (Size{118, 27.4f}));
    EXPECT_EQ(f.text_offset, (Point{9, 5}));
}

TEST(TipGeometry, Placement) {
    const Rect screen{0, 0, 800, 600};
    const Size tip{100, 27};
    struct Case {
        const char* what;
        Rect anchor;
        TipPlacement placement;
        Point want;
    };
    const Case cases[] = {
        {"below, centred", {300, 100, 40, 28}, tip_default, {270, 142}},
        {"bottom edge: above", {300, 560, 40, 28}, tip_default, {270, 560 - 14 - 27}},
        {"just fits below", {300, 600 - 28 - 14 - 27, 40, 28}, tip_default, {270, 600 - 27}},
        {"kept inside on the left", {0, 100, 28, 28}, tip_default, {0, 142}},
        {"kept inside on the right", {780, 100, 20, 28}, tip_default, {700, 142}},
        {"beside: right, centred", {0, 200, 40, 40}, tip_beside, {56, 206.5f}},
        {"beside at the right edge: left", {740, 200, 40, 40}, tip_beside, {740 - 16 - 100, 206.5f}},
        {"beside kept inside at the top", {0, 0, 40, 20}, tip_beside, {56, 0}},
        {"above", {300, 100, 40, 28}, tip_above, {270, 100 - 10 - 27}},
        {"above at the top edge: below", {300, 20, 40, 28}, tip_above, {270, 58}},
    };
    for (const Case& c : cases) EXPECT_EQ(place_tip(c.anchor, tip, c.placement, screen), c.want) << c.what;

    // A screen that does not start at 0, and a tip wider than the screen: its left edge stays visible.
    const Rect offset{100, 50, 300, 200};
    EXPECT_EQ(place_tip({120, 60, 20, 20}, Size{400, 20}, tip_default, offset), (Point{100, 94}));
    EXPECT_EQ(place_tip({120, 220, 20, 20}, Size{50, 20}, tip_default, offset), (Point{105, 186}));
}

TEST(Spinner, ArcTurnsWithTime) {
    const Rect square{10, 20, 14, 14};
    const SpinnerArc a0 = spinner_arc(square, 0.0);
    EXPECT_EQ(a0.centre, (Point{17, 27}));
    EXPECT_FLOAT_EQ(a0.radius, 5);
    EXPECT_FLOAT_EQ(a0.width, 3);
    EXPECT_FLOAT_EQ(a0.angle_min, 0);
    EXPECT_FLOAT_EQ(a0.angle_max, 0);
    // One turn a second; the arc's length follows the sine of time.
    const SpinnerArc a1 = spinner_arc(square, 10.25);
    const float pi = std::numbers::pi_v<float>;
    EXPECT_NEAR(a1.angle_min, 0.5f * pi, 1e-3);
    EXPECT_NEAR(a1.angle_max - a1.angle_min, float(4.0 / 3.0 * pi * std::sin(10.25)), 1e-3);
    EXPECT_NE(spinner_arc(square, 10.5).angle_min, a1.angle_min);
}

TEST(Spinner, PainterRecordsTheArc) {
    RecordingBackend rec;
    Painter p(rec);
    {
        OpacityGuard half(p, 0.5f);
        p.arc(Point{7, 7}, 5, 0.5f, 2.5f, dark_theme.link, 3);
    }
    const auto arcs = testing::recorded(rec, PaintKind::Arc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0].a, (Point{7, 7}));
    EXPECT_FLOAT_EQ(arcs[0].radius, 5);
    EXPECT_FLOAT_EQ(arcs[0].angle_min, 0.5f);
    EXPECT_FLOAT_EQ(arcs[0].angle_max, 2.5f);
    EXPECT_FLOAT_EQ(arcs[0].width, 3);
    EXPECT_EQ(arcs[0].color, dark_theme.link);
    EXPECT_FLOAT_EQ(arcs[0].opacity, 0.5f);
}

}  // namespace
}  // namespace korvel::ui
