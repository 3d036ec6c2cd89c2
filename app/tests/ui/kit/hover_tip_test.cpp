/*
 * Checks where a hover tip goes, how wide its text may run and what gets painted, along with the
 * spinner's arc. The geometry tests call pure functions with plain numbers and need no ImGui
 * context. The paint tests open a headless context for the fonts, paint into a recording backend
 * and compare the recorded operations with the box that paint_hover_tip returns. The last test
 * sends an arc through the real draw list backend instead.
 */
#include "ui/kit/hover_tip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "ui/kit/fonts.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/paint_records.hpp"

namespace korvel::ui {
namespace {

// Stands for a tip without a width cap of its own, leaving the screen as the only limit.
constexpr float inf = std::numeric_limits<float>::infinity();

using testing::hex;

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

// The width is the smaller of the cap and the screen width less 18, the 9 px of padding on both
// sides: 1440 - 18 = 1422, and 400 - 18 = 382 beats a cap of 430. A cap that is not a number
// counts as none, and a 10 px screen gives 0 instead of -8.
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
    // The padding is 9 px left and right and 5 px above and below: 100 + 18 = 118 and 17.4 + 10 =
    // 27.4.
    const TipFrame f = tip_frame(Size{100, 17.4f});
    EXPECT_EQ(f.size, (Size{118, 27.4f}));
    EXPECT_EQ(f.text_offset, (Point{9, 5}));
}

// The preferred side is used while the tip fits there, otherwise the fallback side, and the other
// axis is centred on the anchor and then pushed inside the screen. Below the first anchor, x = 320
// - 50 = 270 and y = 100 + 28 + 14 = 142. At y 560 the tip would end at 629, past 600, so it goes
// above. Ending exactly on 600 still fits.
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
    // Centring gives 130 - 200 = -70, and the right edge would ask for 400 - 400 = 0. The left
    // bound of 100 wins over both.
    EXPECT_EQ(place_tip({120, 60, 20, 20}, Size{400, 20}, tip_default, offset), (Point{100, 94}));
    // Below, the tip would end at 274, past the screen's bottom at 50 + 200 = 250, so it goes
    // above at 220 - 14 - 20 = 186.
    EXPECT_EQ(place_tip({120, 220, 20, 20}, Size{50, 20}, tip_default, offset), (Point{105, 186}));
}

TEST(Spinner, ArcTurnsWithTime) {
    const Rect square{10, 20, 14, 14};
    // At time 0 the sine is 0, so the arc starts with no length.
    const SpinnerArc a0 = spinner_arc(square, 0.0);
    EXPECT_EQ(a0.centre, (Point{17, 27}));
    EXPECT_FLOAT_EQ(a0.radius, 5);
    EXPECT_FLOAT_EQ(a0.width, 3);
    EXPECT_FLOAT_EQ(a0.angle_min, 0);
    EXPECT_FLOAT_EQ(a0.angle_max, 0);
    // One turn a second; the arc's length follows the sine of time.
    const SpinnerArc a1 = spinner_arc(square, 10.25);
    const float pi = std::numbers::pi_v<float>;
    // Whole turns are dropped: 10.25 s leaves a quarter turn, half of pi.
    EXPECT_NEAR(a1.angle_min, 0.5f * pi, 1e-3);
    // The sine takes the seconds as radians, so the length does not repeat in step with the
    // turning. It can also be negative: sin(10.25) is about -0.73, which puts angle_max below
    // angle_min.
    EXPECT_NEAR(a1.angle_max - a1.angle_min, float(4.0 / 3.0 * pi * std::sin(10.25)), 1e-3);
    EXPECT_NE(spinner_arc(square, 10.5).angle_min, a1.angle_min);
}

TEST(Spinner, PainterRecordsTheArc) {
    RecordingBackend rec;
    Painter p(rec);
    {
        // The guard's opacity applies to what is painted during its scope, so the arc has to be
        // recorded before the block ends.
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
    // The colour is recorded undimmed and the opacity kept beside it, so the two can be checked
    // apart.
    EXPECT_EQ(arcs[0].color, dark_theme.link);
    EXPECT_FLOAT_EQ(arcs[0].opacity, 0.5f);
}

TEST(TipPaint, FrameShadowTextAndHintPerTheme) {
    testing::HeadlessGui gui;
    const Rect screen{0, 0, 1000, 700};
    const Rect anchor{400, 100, 28, 28};
    struct Case {
        const ThemeColors* theme;
        Color32 fill, outline;
    };
    // The literal colours pin the themes' values, while the comparison with fill_card below pins
    // which theme entry the tip uses.
    const Case cases[] = {{&dark_theme, hex(0x2B2D30), hex(0x393B40)},
                          {&light_theme, hex(0xFFFFFF), hex(0xE4E6EB)}};
    for (const Case& c : cases) {
        const ThemeColors& t = *c.theme;
        RecordingBackend rec;
        Painter p(rec);
        const Rect box =
            paint_hover_tip(p, t, anchor, screen, "Toggle the side panel", tip_default, "Ctrl B");

        const auto frame = testing::fills_at(rec, box);
        // Finding exactly one fill at the returned box also shows that the returned rectangle is
        // the painted frame.
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(frame[0].color, c.fill);
        EXPECT_EQ(frame[0].color, t.fill_card);
        EXPECT_FLOAT_EQ(frame[0].radius, 6);
        const auto strokes = testing::recorded(rec, PaintKind::Stroke);
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].rect, box);
        EXPECT_EQ(strokes[0].color, c.outline);
        EXPECT_FLOAT_EQ(strokes[0].width, 1);
        EXPECT_FLOAT_EQ(strokes[0].radius, 6);

        // The shadow, painted first: the box moved 6 px down, blurred over 14 px, in the theme's shadow colour.
        EXPECT_EQ(rec.ops.front().kind, PaintKind::Mesh);
        EXPECT_EQ(rec.ops.front().color, t.shadow.color);
        const float full = float(t.shadow.color.a) / 255.0f;
        const float mid_x = box.x + 0.5f * box.width, bottom = box.y + box.height + 6;
        // A blurred edge passes half of the full alpha exactly on the outline of the moved box.
        EXPECT_NEAR(testing::alpha_at(rec.ops, t.shadow.color, Point{mid_x, bottom}), 0.5f * full, 0.01f);
        // A blur of 14 px reaches 7 px to either side of that outline, so 7.5 px away nothing is
        // left.
        EXPECT_EQ(testing::alpha_at(rec.ops, t.shadow.color, Point{mid_x, bottom + 7.5f}), 0);
        EXPECT_EQ(testing::alpha_at(rec.ops, t.shadow.color, Point{mid_x, box.y + 6 - 7.5f}), 0);

        // One line, one row: below the widget, centred, 14 px away.
        EXPECT_FLOAT_EQ(box.y, 128 + 14);
        // The anchor's centre is 400 + 28 / 2 = 414.
        EXPECT_NEAR(box.x + 0.5f * box.width, 414, 1e-3);
        EXPECT_FLOAT_EQ(box.height, 17.4f + 10);
        const auto text = testing::texts(rec, "Toggle the side panel");
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(text[0].color, t.text);
        EXPECT_EQ(text[0].font, font(Family::Proportional, 12));
        EXPECT_FLOAT_EQ(text[0].font_size, 12);
        EXPECT_FLOAT_EQ(text[0].a.x, box.x + 9);
        // The glyphs start 1 + 4 px inside the frame plus the whole-pixel centring offset.
        EXPECT_FLOAT_EQ(text[0].a.y, box.y + 5 + 3);
        const auto hint = testing::texts(rec, "Ctrl B");
        ASSERT_EQ(hint.size(), 1u);
        EXPECT_EQ(hint[0].color, t.text_faint);
        EXPECT_FLOAT_EQ(hint[0].font_size, 12);
        EXPECT_FLOAT_EQ(hint[0].a.y, text[0].a.y);
        // The hint shares the row of the text and starts 8 px after its end; the frame then closes
        // 9 px after the hint, matching the left padding.
        EXPECT_NEAR(hint[0].a.x, text[0].a.x + text[0].rect.width + 8, 1e-3);
        EXPECT_NEAR(box.width, hint[0].a.x + hint[0].rect.width + 9 - box.x, 1e-3);
    }
}

TEST(TipPaint, LongTextWrapsAtTheScreenLessTheFrame) {
    testing::HeadlessGui gui;
    const Rect screen{0, 0, 300, 500};
    std::string text;
    // Long enough to need several rows at the 282 px that a 300 px screen leaves for text.
    for (int i = 0; i < 12; ++i) text += "register window ";
    RecordingBackend rec;
    Painter p(rec);
    const Rect box =
        paint_hover_tip(p, dark_theme, Rect{280, 480, 20, 20}, screen, text, tip_default, "Ctrl B");
    // Above the widget at the bottom edge, inside the screen, never wider than it.
    EXPECT_LE(box.width, 300);
    // The lower bound makes sure the text uses the room it has instead of wrapping early.
    EXPECT_GT(box.width, 250);
    EXPECT_GE(box.x, 0);
    EXPECT_LE(box.x + box.width, 300);
    // The anchor touches the bottom of the screen, so the tip takes the fallback side and ends 14
    // px above it.
    EXPECT_FLOAT_EQ(box.y + box.height, 480 - 14);
    const auto runs = testing::recorded(rec, PaintKind::Text);
    ASSERT_GT(runs.size(), 3u);
    float top = runs.front().a.y;
    int rows = 1;
    for (const PaintOp& r : runs) {
        EXPECT_LE(r.a.x + r.rect.width, box.x + 9 + 282 + 1e-3);
        // Runs on one row share a top, so a step down of more than 1 px marks a new row. This
        // counts rows by what was painted, whatever the number of runs in each.
        if (r.a.y > top + 1) {
            EXPECT_NEAR(r.a.y - top, 17.4f, 1e-3);  // one line height apart
            top = r.a.y;
            ++rows;
        }
    }
    // The frame grows by one line height for each row, with the 10 px of vertical padding added
    // once.
    EXPECT_NEAR(box.height, 17.4f * float(rows) + 10, 1e-3);
    // The hint follows the text in the same flow.
    EXPECT_EQ(runs.back().text, "Ctrl B");
    EXPECT_EQ(runs.back().color, dark_theme.text_faint);
}

TEST(Spinner, DrawListStrokesTheArc) {
    testing::HeadlessGui gui;
    // The draw list is used inside a frame, where ImGui has it ready for new shapes.
    gui.frame(0.1, [] {
        ImDrawList* list = ImGui::GetForegroundDrawList();
        // The list may already hold vertices, so only the growth is tested.
        const int before = list->VtxBuffer.Size;
        DrawListBackend backend(list);
        Painter p(backend);
        p.arc(Point{20, 20}, 5, 0, 3, dark_theme.link, 3);
        EXPECT_GT(list->VtxBuffer.Size, before);
        // Stroking has to consume the path; points left behind would be joined to the next shape
        // drawn on this list.
        EXPECT_EQ(list->_Path.Size, 0);
    });
}

}  // namespace
}  // namespace korvel::ui
