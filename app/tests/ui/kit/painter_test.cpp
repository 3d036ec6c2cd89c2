/*
 * Checks painting from the arithmetic up to real vertices. Geometry, shadow falloff and colour
 * packing are tested as plain functions; Painter calls are then recorded as operations that carry
 * the clip, opacity and packed colour in force; lastly the same calls go to an ImGui draw list,
 * whose vertices and clip rectangles are read back. Clip and opacity are nested state held by
 * scoped guards, so those tests look at values both inside a guard and after it has gone. Tests
 * that use fonts or a draw list create the headless GUI first, and draw list access stays inside
 * its frame callback.
 */
#include "ui/kit/painter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ui/kit/fonts.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/paint_records.hpp"

namespace korvel::ui {
namespace {

using testing::HeadlessGui;

// Both colours are opaque, so in the opacity tests the packed alpha comes from the opacity alone.
constexpr Color32 red = Color32::rgb(0xFF, 0, 0);
constexpr Color32 blue = Color32::rgb(0, 0, 0xFF);

TEST(PainterGeometry, InsideStroke) {
    struct Case {
        Rect r;
        float radius, width;
        StrokePath want;
    };
    // The path is inset by half the stroke's width so the stroke's outer edge lies on the
    // rectangle, and the radius shrinks by the same amount, down to zero. With width 2, {10, 20,
    // 30, 40} ends at 40, 60, so the path runs from 11, 21 to 39, 59 and radius 4 becomes 3. With
    // width 3, radius 1 would become -0.5 and is held at 0.
    const Case cases[] = {
        {{0, 0, 10, 10}, 4, 1, {{0.5f, 0.5f}, {9.5f, 9.5f}, 3.5f}},
        {{10, 20, 30, 40}, 4, 2, {{11, 21}, {39, 59}, 3}},
        {{0, 0, 10, 10}, 0, 1, {{0.5f, 0.5f}, {9.5f, 9.5f}, 0}},  // no negative radius
        {{5, 5, 8, 8}, 1, 3, {{6.5f, 6.5f}, {11.5f, 11.5f}, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(inside_stroke(c.r, c.radius, c.width), c.want) << c.width;
}

TEST(PainterGeometry, PixelCentres) {
    struct Case {
        float v, ppp, want;
    };
    // The result is (floor(v * ppp) + 0.5) / ppp: 10.6 at 2 pixels per unit gives floor(21.2) =
    // 21, then 21.5 / 2 = 10.75. It has to round down and not towards zero: -0.2 belongs to the
    // pixel centred on -0.5. A value already on a centre stays there, so snapping twice is
    // harmless.
    const Case cases[] = {
        {10.0f, 1, 10.5f}, {10.4f, 1, 10.5f},  {10.5f, 1, 10.5f},  {10.99f, 1, 10.5f}, {11.0f, 1, 11.5f},
        {-0.2f, 1, -0.5f}, {10.0f, 2, 10.25f}, {10.3f, 2, 10.25f}, {10.6f, 2, 10.75f}, {10.75f, 2, 10.75f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(snap_to_pixel_centre(c.v, c.ppp), c.want) << c.v << " @" << c.ppp;
}

TEST(PainterGeometry, DashSegments) {
    struct Case {
        Point a, b;
        float dash, gap;
        std::vector<Segment> want;
    };
    // Dashes start at multiples of dash + gap, measured from a towards b. On the line of length 10
    // a third dash would start at 10, exactly the end, and is left out, so no segment of zero
    // length appears. A line without length or a dash of zero gives an empty list.
    const Case cases[] = {
        {{0, 0}, {10, 0}, 3, 2, {{{0, 0}, {3, 0}}, {{5, 0}, {8, 0}}}},
        // The last dash is cut at the line's end.
        {{0, 0}, {11, 0}, 3, 2, {{{0, 0}, {3, 0}}, {{5, 0}, {8, 0}}, {{10, 0}, {11, 0}}}},
        {{4, 10}, {4, 2}, 4, 4, {{{4, 10}, {4, 6}}}},  // upwards
        {{0, 0}, {2, 0}, 3, 2, {{{0, 0}, {2, 0}}}},    // shorter than one dash
        {{0, 0}, {0, 0}, 3, 2, {}},
        {{0, 0}, {10, 0}, 0, 2, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(dash_segments(c.a, c.b, c.dash, c.gap), c.want);
}

// The shadows in use (the palette's, the tip's, a sharp one), around square and rounded shapes: the
// shade is full half the blur inside the moved shape's edge, half at the edge, nothing half the blur
// outside, and falls smoothly on every side and through a corner.
TEST(PainterShadow, FallsOffSmoothlyOverTheBlurAroundTheMovedShape) {
    struct Case {
        ShadowSpec spec;
        float radius;
    };
    // The last case is the one with a sideways offset and a spread; the others would pass even if
    // either were ignored.
    const Case cases[] = {
        {{0, 12, 48, 0, Color32{0, 0, 0, 128}}, 0},  // the floating side panel, dark
        {{0, 12, 48, 0, Color32{4, 4, 6, 46}}, 10},  // a dialog, light
        {{0, 12, 48, 0, Color32{0, 0, 0, 128}}, 8},  // menus and popups
        {{0, 6, 14, 0, Color32{0, 0, 0, 128}}, 6},   // hover tips
        {{3, 2, 4, 2, Color32{0, 0, 0, 64}}, 4},     // a small blur, moved and spread
    };
    // Both sides are longer than the largest blur, 48, so the falloffs from opposite edges do not
    // meet and the middle reaches the full shade.
    const Rect r{300, 200, 240, 160};
    for (const Case& c : cases) {
        const ShadowSpec& s = c.spec;
        SCOPED_TRACE(::testing::Message() << "blur " << s.blur << " radius " << c.radius << " alpha " << int(s.color.a));
        RecordingBackend rec;
        Painter p(rec);
        p.shadow(r, c.radius, s);
        const float full = float(s.color.a) / 255.0f;
        // The moved and spread shape.
        const float x0 = r.x + s.offset_x - s.spread, x1 = r.x + r.width + s.offset_x + s.spread;
        const float y0 = r.y + s.offset_y - s.spread, y1 = r.y + r.height + s.offset_y + s.spread;
        const float mx = 0.5f * (x0 + x1), my = 0.5f * (y0 + y1), h = 0.5f * s.blur;
        // Unit steps from h + 4 inside the edge to h + 4 outside it: for a blur of 48 that is 56
        // steps, from 28 inside to 28 outside, which takes in the whole falloff and a flat stretch
        // at both ends.
        const int n = int(s.blur) + 8;
        // The diagonal step has length one but moves only about 0.71 along each axis. With a blur
        // of 48, 56 steps would end about 12 outside both edges, still within the blur's reach of
        // 24, so the corner walk takes twice as many.
        const struct {
            const char* side;
            Point from;
            float dx, dy;
            int n;
        } walks[] = {
            {"right", {x1 - h - 4, my}, 1, 0, n},
            {"left", {x0 + h + 4, my}, -1, 0, n},
            {"top", {mx, y0 + h + 4}, 0, -1, n},
            {"bottom", {mx, y1 - h - 4}, 0, 1, n},
            {"corner", {x1 - h - 4, y1 - h - 4}, std::numbers::sqrt2_v<float> / 2, std::numbers::sqrt2_v<float> / 2,
             2 * n},
        };
        for (const auto& w : walks) {
            SCOPED_TRACE(w.side);
            EXPECT_EQ(
                testing::falloff_fault(testing::alpha_profile(rec.ops, s.color, w.from, w.dx, w.dy, w.n), full), "");
        }
        // Half the shade on the edge, none beyond the blur, full inside it.
        EXPECT_NEAR(testing::alpha_at(rec.ops, s.color, Point{x1, my}), 0.5f * full, 0.02f * full);
        EXPECT_NEAR(testing::alpha_at(rec.ops, s.color, Point{mx, y1}), 0.5f * full, 0.02f * full);
        // Half a unit past the blur's reach keeps the sample off the mesh's outer border, so the
        // shade can be compared with zero exactly.
        EXPECT_EQ(testing::alpha_at(rec.ops, s.color, Point{x1 + h + 0.5f, my}), 0);
        EXPECT_EQ(testing::alpha_at(rec.ops, s.color, Point{mx, y0 - h - 0.5f}), 0);
        EXPECT_NEAR(testing::alpha_at(rec.ops, s.color, Point{x0 + h + 0.5f, my}), full, 1e-4f);
        EXPECT_NEAR(testing::alpha_at(rec.ops, s.color, Point{mx, my}), full, 1e-4f);
        // One operation of a few hundred vertices.
        ASSERT_EQ(rec.ops.size(), 1u);
        EXPECT_LE(rec.ops[0].vertices.size(), 400u);
    }
}

TEST(PainterShadow, WithoutBlurIsTheMovedShapeAndWithoutAlphaNothing) {
    RecordingBackend rec;
    Painter p(rec);
    p.shadow(Rect{10, 20, 100, 50}, 8, ShadowSpec{2, 3, 0, 1, Color32{0, 0, 0, 0x80}});
    ASSERT_EQ(rec.ops.size(), 1u);
    EXPECT_EQ(rec.ops[0].kind, PaintKind::Fill);
    // The spread grows the shape on each side after the offset moves it: x = 10 + 2 - 1, y = 20 +
    // 3 - 1, the size gains 2 each way and the radius 8 becomes 9.
    EXPECT_EQ(rec.ops[0].rect, (Rect{11, 22, 102, 52}));
    EXPECT_EQ(rec.ops[0].radius, 9);
    // A colour with zero alpha records nothing, so the count stays at the one operation from
    // before.
    p.shadow(Rect{10, 20, 100, 50}, 8, ShadowSpec{0, 12, 48, 0, Color32{0, 0, 0, 0}});
    EXPECT_EQ(rec.ops.size(), 1u);
    // A shape smaller than its blur keeps its rings on its centre lines: every vertex stays finite.
    const Mesh m = shadow_mesh(Rect{0, 0, 4, 2}, 6, ShadowSpec{0, 12, 48, 0, Color32{0, 0, 0, 0x80}});
    ASSERT_FALSE(m.vertices.empty());
    for (const MeshVertex& v : m.vertices) EXPECT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
    // An index past the last vertex would make a renderer read outside the vertex buffer.
    for (const std::uint32_t i : m.indices) EXPECT_LT(i, m.vertices.size());
    // The first argument is the signed distance from the edge, negative inside. At half the blur
    // either way the result is exactly 1 or 0, so the shade joins the flat parts without a step.
    EXPECT_EQ(shadow_falloff(-24, 48), 1);
    EXPECT_EQ(shadow_falloff(0, 48), 0.5f);
    EXPECT_EQ(shadow_falloff(24, 48), 0);
}

TEST(PainterColour, PremultipliedToStraightWithOpacity) {
    struct Case {
        Color32 c;
        float opacity;
        ImU32 want;
    };
    // Each channel is divided by the alpha and rounded: 0x40 * 255 / 0x80 = 127.5 gives 0x80.
    // Opacity then scales the alpha alone, so 0x80 at 0.5 is 0x40 with the same colour, and 255 *
    // 0.45 = 114.75 rounds to 115. An opacity above 1 counts as 1. Zero alpha must give
    // transparent black without a division by zero.
    const Case cases[] = {
        {{0, 0, 0, 0}, 1, IM_COL32(0, 0, 0, 0)},
        {{0, 0, 0, 0}, 0.5f, IM_COL32(0, 0, 0, 0)},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 1, IM_COL32(0xFF, 0xFF, 0xFF, 0xFF)},
        {{0x12, 0x34, 0x56, 0xFF}, 1, IM_COL32(0x12, 0x34, 0x56, 0xFF)},
        {{0x40, 0x20, 0x00, 0x80}, 1, IM_COL32(0x80, 0x40, 0x00, 0x80)},  // un-premultiplied
        {{0x40, 0x20, 0x00, 0x80}, 0.5f, IM_COL32(0x80, 0x40, 0x00, 0x40)},
        {{0xFF, 0x00, 0x00, 0xFF}, 0.45f, IM_COL32(0xFF, 0x00, 0x00, 115)},  // a disabled button
        {{0xFF, 0x00, 0x00, 0xFF}, 0.5f, IM_COL32(0xFF, 0x00, 0x00, 128)},
        {{0xFF, 0x00, 0x00, 0xFF}, 0, IM_COL32(0xFF, 0x00, 0x00, 0)},
        {{0xFF, 0x00, 0x00, 0xFF}, 1.5f, IM_COL32(0xFF, 0x00, 0x00, 0xFF)},
        {{0x01, 0x01, 0x01, 0x01}, 1, IM_COL32(0xFF, 0xFF, 0xFF, 0x01)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_im_color(c.c, c.opacity), c.want)
            << int(c.c.r) << "," << int(c.c.g) << "," << int(c.c.b) << "," << int(c.c.a) << " x" << c.opacity;
}

TEST(PainterRecording, ClipsIntersectAndGuardsPop) {
    RecordingBackend rec(Rect{0, 0, 100, 100});
    Painter p(rec);
    {
        ClipGuard a(p, Rect{50, 50, 100, 100});
        EXPECT_EQ(p.clip(), (Rect{50, 50, 50, 50}));
        {
            // Clips narrow and do not replace each other: 0 to 60 within 50 to 100 leaves 50 to 60
            // on both axes, the {50, 50, 10, 10} expected below.
            ClipGuard b(p, Rect{0, 0, 60, 60});
            EXPECT_EQ(rec.clip_depth, 2);
            // This fill lies outside the current clip and is still recorded, together with that
            // clip. Painter leaves the cutting to the backend.
            p.fill(Rect{0, 0, 10, 10}, red);
        }
        {
            // Plain subtraction would give this intersection a width of 10 - 50 = -40; an empty
            // clip must have size zero instead.
            ClipGuard disjoint(p, Rect{0, 0, 10, 10});
            EXPECT_EQ(p.clip().width, 0);
            EXPECT_EQ(p.clip().height, 0);
        }
        p.fill(Rect{1, 1, 2, 2}, red);
    }
    p.fill(Rect{2, 2, 2, 2}, red);
    EXPECT_EQ(rec.clip_depth, 0);
    ASSERT_EQ(rec.ops.size(), 3u);
    EXPECT_EQ(rec.ops[0].clip, (Rect{50, 50, 10, 10}));
    EXPECT_EQ(rec.ops[1].clip, (Rect{50, 50, 50, 50}));
    EXPECT_EQ(rec.ops[2].clip, (Rect{0, 0, 100, 100}));
}

TEST(PainterRecording, OpacityNestsAndGuardsPop) {
    RecordingBackend rec;
    Painter p(rec);
    {
        OpacityGuard disabled(p, 0.5f);
        p.fill(Rect{0, 0, 1, 1}, red);
        {
            // Opacities multiply, so inside both guards it is 0.5 * 0.5 = 0.25. When this guard
            // ends, the gradient is back at 0.5.
            OpacityGuard inner(p, 0.5f);
            p.stroke(Rect{0, 0, 1, 1}, red);
            p.shadow(Rect{0, 0, 10, 10}, 0, ShadowSpec{0, 0, 0, 0, Color32{0, 0, 0, 0x80}});
        }
        p.gradient(Rect{0, 0, 1, 1}, red, blue);
    }
    p.fill(Rect{0, 0, 1, 1}, red);
    ASSERT_EQ(rec.ops.size(), 5u);
    // In drawing order: fill, stroke, shadow, gradient and the fill after both guards.
    const float want[] = {0.5f, 0.25f, 0.25f, 0.5f, 1.0f};
    for (std::size_t i = 0; i < rec.ops.size(); ++i) {
        EXPECT_FLOAT_EQ(rec.ops[i].opacity, want[i]) << i;
        // The recorded colour stays as it was passed in; the opacity goes into the packed value.
        EXPECT_EQ(rec.ops[i].packed, to_im_color(rec.ops[i].color, want[i])) << i;
    }
    // 255 * 0.25 = 63.75 rounds to 64. The gradient's end colour is scaled like its start: 127.5
    // becomes 128.
    EXPECT_EQ(rec.ops[1].packed, IM_COL32(0xFF, 0, 0, 64));
    EXPECT_EQ(rec.ops[3].packed_end, IM_COL32(0, 0, 0xFF, 128));
    EXPECT_EQ(rec.ops[3].color_end, blue);
    EXPECT_EQ(p.opacity(), 1.0f);
}

TEST(PainterRecording, LinesSnapAndDashesSplit) {
    RecordingBackend rec;
    // At two pixels per unit the pixel centres lie at .25 and .75.
    Painter p(rec, 2.0f);
    // The ends differ by 0.3 but fall in the same pixel row: floor(20.6) = 20 gives 20.5 / 2 =
    // 10.25, as does 10, so the line comes out level.
    p.line(Point{0, 10}, Point{20, 10.3f}, red);
    // Length 11 with dash 3 and gap 2 gives dashes from 0, 5 and 10, the last cut to length 1.
    // With the solid line before them that makes four operations, so lines[3] is the short dash.
    p.dashed_line(Point{0, 5}, Point{11, 5}, blue, 3, 2);
    const std::vector<PaintOp> lines = testing::recorded(rec, PaintKind::Line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].a, (Point{0.25f, 10.25f}));
    EXPECT_EQ(lines[0].b, (Point{20.25f, 10.25f}));
    EXPECT_EQ(lines[3].a, (Point{10.25f, 5.25f}));
    EXPECT_EQ(lines[3].b, (Point{11.25f, 5.25f}));
    EXPECT_EQ(lines[3].color, blue);
}

TEST(PainterRecording, PolylinesKeepTheirPointsAndNeedTwo) {
    RecordingBackend rec;
    Painter p(rec, 2.0f);
    // One point and not zero: too few for a segment, so the call records nothing.
    const std::vector<Point> none{Point{1, 1}};
    p.polyline(none, red, 1.75f);
    const std::vector<Point> path{Point{0.1f, 3.3f}, Point{5, 4.7f}, Point{9.9f, 1}};
    p.polyline(path, blue, 1.75f);
    const std::vector<PaintOp> lines = testing::recorded(rec, PaintKind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points, path);  // data points are not moved to pixel centres
    EXPECT_EQ(lines[0].width, 1.75f);
    EXPECT_EQ(lines[0].color, blue);
}

TEST(PainterRecording, TextAndIcons) {
    HeadlessGui gui;
    RecordingBackend rec;
    Painter p(rec);
    ImFont* f = font(Family::Proportional, 12);
    p.text(Point{10, 20}, f, 12, red, "Connected");
    p.text(Point{10, 20}, f, 12, red, "");  // nothing to draw
    ImFont* icons = font(Family::Icons, 16);
    // The point is the top left corner of a square of side 24, and the 16 unit glyph is centred in
    // it: 100 + 24 / 2 = 112.
    p.icon(Point{100, 100}, 24, icons, 16, blue, "\xee\x83\xb9");  // U+E0F9
    ASSERT_EQ(rec.ops.size(), 2u);
    const std::vector<PaintOp> t = testing::texts(rec, "Connected");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].a, (Point{10, 20}));
    EXPECT_EQ(t[0].font, f);
    EXPECT_EQ(t[0].font_size, 12);
    EXPECT_EQ(t[0].color, red);
    EXPECT_GT(t[0].rect.width, 30);
    EXPECT_FLOAT_EQ(t[0].rect.height, 12);
    const PaintOp& icon = rec.ops[1];
    EXPECT_GT(icon.rect.width, 0);
    EXPECT_FLOAT_EQ(icon.rect.x + icon.rect.width / 2, 112);
    EXPECT_FLOAT_EQ(icon.rect.y + icon.rect.height / 2, 112);
}

TEST(PainterRecording, TurnedGlyphKeepsItsAngleAndCentre) {
    HeadlessGui gui;
    RecordingBackend rec;
    Painter p(rec);
    ImFont* icons = font(Family::Icons, 14);
    p.icon(Point{100, 100}, 14, icons, 14, blue, "\xee\x84\x8a");  // U+E10A
    p.icon(Point{100, 100}, 14, icons, 14, blue, "\xee\x84\x8a", 1.25f);
    ASSERT_EQ(rec.ops.size(), 2u);
    EXPECT_EQ(rec.ops[0].angle, 0);
    EXPECT_FLOAT_EQ(rec.ops[1].angle, 1.25f);
    // Turning leaves the box where it was: the turn is about its centre.
    EXPECT_EQ(rec.ops[1].rect, rec.ops[0].rect);
    // The text position stays too: the angle is recorded beside an upright placement, and turning
    // the glyph is left to the backend.
    EXPECT_EQ(rec.ops[1].a, rec.ops[0].a);
}

TEST(PainterDrawList, TurnedTextTurnsItsQuadsAboutTheBoxCentre) {
    HeadlessGui gui;
    // A failed ASSERT returns from the lambda it stands in, so the frame callback ends but the
    // test function goes on. It also needs a lambda that returns nothing, so the vector-returning
    // helper below cannot use one.
    gui.frame(0.1, [] {
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        DrawListBackend backend(dl);
        Painter p(backend);
        ImFont* icons = font(Family::Icons, 14);
        // With a side of 14 this puts the centre of the turn at 207, 107, the numbers used below.
        const Point corner{200, 100};
        // Returns the positions of just the vertices added by this call, from the buffer's size
        // before it. They are copied because the next call may grow the buffer and move its
        // storage.
        auto drawn = [&](float angle) {
            const int first = dl->VtxBuffer.Size;
            p.icon(corner, 14, icons, 14, blue, "\xee\x84\x8a", angle);
            std::vector<ImVec2> out;
            for (int i = first; i < dl->VtxBuffer.Size; ++i) out.push_back(dl->VtxBuffer[i].pos);
            return out;
        };
        const std::vector<ImVec2> upright = drawn(0);
        ASSERT_EQ(upright.size(), 4u);  // one glyph quad
        for (float angle : {float(std::numbers::pi / 2), 1.0f, float(std::numbers::pi)}) {
            const std::vector<ImVec2> turned = drawn(angle);
            ASSERT_EQ(turned.size(), upright.size());
            const float c = std::cos(angle), s = std::sin(angle);
            for (std::size_t i = 0; i < upright.size(); ++i) {
                // Clockwise on screen (y down) about the square's centre, where the icon is centred.
                const float dx = upright[i].x - 207, dy = upright[i].y - 107;
                EXPECT_NEAR(turned[i].x, 207 + dx * c - dy * s, 1e-3) << angle;
                EXPECT_NEAR(turned[i].y, 107 + dx * s + dy * c, 1e-3) << angle;
            }
        }
        // A quarter turn clockwise takes the quad's top left corner to its top right.
        const std::vector<ImVec2> quarter = drawn(float(std::numbers::pi / 2));
        EXPECT_NEAR(quarter[0].x, 207 + (107 - upright[0].y), 1e-3);
        EXPECT_NEAR(quarter[0].y, 107 + (upright[0].x - 207), 1e-3);
        // The two equalities above would hold for any starting corner. These two hold only if
        // vertex 0 began above and to the left of the centre, and so fix the direction of the
        // turn.
        EXPECT_GT(quarter[0].x, 207);
        EXPECT_LT(quarter[0].y, 107);
    });
}

TEST(PainterDrawList, AddsCommandsVerticesAndClips) {
    HeadlessGui gui;
    gui.frame(0.1, [] {
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        // Counted before drawing, so anything the list already holds does not affect the
        // comparisons.
        const int cmds = dl->CmdBuffer.Size, vtx = dl->VtxBuffer.Size;
        DrawListBackend backend(dl);
        Painter p(backend);
        const Rect base = p.clip();
        // Without a clip of its own Painter reports the draw list's, here the whole headless
        // screen.
        EXPECT_EQ(base, (Rect{0, 0, 1440, 900}));
        p.fill(Rect{10, 10, 50, 20}, red, 4);
        p.stroke(Rect{10, 10, 50, 20}, blue, 4);
        p.line(Point{0, 0}, Point{40, 0}, red);
        p.fill_circle(Point{30, 30}, 3, red, 12);
        p.stroke_circle(Point{30, 30}, 5, red, 1, 16);
        p.gradient(Rect{0, 0, 10, 10}, red, blue, false);
        p.text(Point{5, 5}, font(Family::Proportional, 12), 12, red, "Hi");
        p.shadow(Rect{100, 100, 40, 40}, 6, ShadowSpec{0, 6, 14, 0, Color32{0, 0, 0, 0x40}});
        const int vtx_drawn = dl->VtxBuffer.Size;
        // A lower bound, because the number of vertices for curves, edges and the shadow depends
        // on how finely they are divided.
        EXPECT_GT(vtx_drawn, vtx + 100);
        {
            ClipGuard clip(p, Rect{20, 30, 40, 50});
            // ImGui keeps a clip as two corners and not as a size: 20 + 40 = 60 and 30 + 50 = 80.
            // In the command's ClipRect, x is therefore the left edge and w the bottom one.
            EXPECT_EQ(dl->GetClipRectMin().x, 20);
            EXPECT_EQ(dl->GetClipRectMin().y, 30);
            EXPECT_EQ(dl->GetClipRectMax().x, 60);
            EXPECT_EQ(dl->GetClipRectMax().y, 80);
            p.fill(Rect{20, 30, 5, 5}, red);
            EXPECT_GT(dl->CmdBuffer.Size, cmds);
            EXPECT_EQ(dl->CmdBuffer.back().ClipRect.x, 20);
            EXPECT_EQ(dl->CmdBuffer.back().ClipRect.w, 80);
        }
        // The guard must undo the clip in both places, ImGui's stack and Painter's own view of it,
        // or later drawing would be cut to the old rectangle.
        EXPECT_EQ(dl->GetClipRectMax().x, 1440);
        EXPECT_EQ(p.clip(), base);
    });
}

}  // namespace
}  // namespace korvel::ui
