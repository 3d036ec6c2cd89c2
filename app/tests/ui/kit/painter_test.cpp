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

constexpr Color32 red = Color32::rgb(0xFF, 0, 0);
constexpr Color32 blue = Color32::rgb(0, 0, 0xFF);

TEST(PainterGeometry, InsideStroke) {
    struct Case {
        Rect r;
        float radius, width;
        StrokePath want;
    };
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

TEST(PainterGeometry, ShadowLayers) {
    struct Case {
        float blur, spread;
        std::uint8_t alpha;
        std::size_t layers;
    };
    const Case cases[] = {
        {0, 0, 0x80, 1}, {12, 0, 0x80, 6}, {48, 0, 0x80, 8}, {48, 4, 0x33, 8}, {90, 0, 0x80, 10}};
    const Rect r{10, 20, 100, 50};
    for (const Case& c : cases) {
        const ShadowSpec s{0, 12, c.blur, c.spread, Color32{0, 0, 0, c.alpha}};
        const std::vector<ShadowLayer> layers = shadow_layers(r, 8, s);
        ASSERT_EQ(layers.size(), c.layers) << c.blur;
        const float a = float(c.alpha) / 255.0f;
        const float n = float(layers.size());
        // Where every layer overlaps they compose to the shadow colour's alpha.
        EXPECT_NEAR(1.0f - std::pow(1.0f - a * layers[0].alpha, n), a, 1e-4f) << c.blur;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const ShadowLayer& l = layers[i];
            const float grow = c.spread + c.blur * (0.5f - (float(i) + 0.5f) / n);
            // Centred on the moved rect; a layer narrower than nothing shrinks to its centre line.
            EXPECT_FLOAT_EQ(l.rect.width, std::max(0.0f, r.width + 2 * grow));
            EXPECT_FLOAT_EQ(l.rect.height, std::max(0.0f, r.height + 2 * grow));
            EXPECT_FLOAT_EQ(l.rect.x + l.rect.width / 2, r.x + r.width / 2);
            EXPECT_FLOAT_EQ(l.rect.y + l.rect.height / 2, r.y + 12 + r.height / 2);
            EXPECT_FLOAT_EQ(l.radius, std::max(0.0f, 8 + grow));
            EXPECT_FLOAT_EQ(l.alpha, layers[0].alpha);
            if (i > 0) {
                EXPECT_LT(l.rect.width, layers[i - 1].rect.width);  // widest first
            }
        }
    }
    // The 48 px blur reaches 21 px beyond the rect and ends 21 px inside it.
    const std::vector<ShadowLayer> l = shadow_layers(r, 8, ShadowSpec{0, 12, 48, 0, Color32{0, 0, 0, 0x80}});
    EXPECT_EQ(l.front().rect, (Rect{-11, 11, 142, 92}));
    EXPECT_EQ(l.back().rect, (Rect{31, 53, 58, 8}));
    EXPECT_EQ(l.back().radius, 0);
    // No alpha: the layers draw nothing.
    EXPECT_EQ(shadow_layers(r, 8, ShadowSpec{0, 0, 12, 0, Color32{0, 0, 0, 0}}).front().alpha, 0);
    // Blur 0 is the solid rect, moved.
    EXPECT_EQ(shadow_layers(r, 8, ShadowSpec{2, 3, 0, 1, Color32{0, 0, 0, 0x80}}).front().rect,
              (Rect{11, 22, 102, 52}));
}

TEST(PainterColour, PremultipliedToStraightWithOpacity) {
    struct Case {
        Color32 c;
        float opacity;
        ImU32 want;
    };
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
            ClipGuard b(p, Rect{0, 0, 60, 60});
            EXPECT_EQ(rec.clip_depth, 2);
            p.fill(Rect{0, 0, 10, 10}, red);
        }
        {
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
            OpacityGuard inner(p, 0.5f);
            p.stroke(Rect{0, 0, 1, 1}, red);
            p.shadow(Rect{0, 0, 10, 10}, 0, ShadowSpec{0, 0, 0, 0, Color32{0, 0, 0, 0x80}});
        }
        p.gradient(Rect{0, 0, 1, 1}, red, blue);
    }
    p.fill(Rect{0, 0, 1, 1}, red);
    ASSERT_EQ(rec.ops.size(), 5u);
    const float want[] = {0.5f, 0.25f, 0.25f, 0.5f, 1.0f};
    for (std::size_t i = 0; i < rec.ops.size(); ++i) {
        EXPECT_FLOAT_EQ(rec.ops[i].opacity, want[i]) << i;
        EXPECT_EQ(rec.ops[i].packed, to_im_color(rec.ops[i].color, want[i])) << i;
    }
    EXPECT_EQ(rec.ops[1].packed, IM_COL32(0xFF, 0, 0, 64));
    EXPECT_EQ(rec.ops[3].packed_end, IM_COL32(0, 0, 0xFF, 128));
    EXPECT_EQ(rec.ops[3].color_end, blue);
    EXPECT_EQ(p.opacity(), 1.0f);
}

TEST(PainterRecording, LinesSnapAndDashesSplit) {
    RecordingBackend rec;
    Painter p(rec, 2.0f);
    p.line(Point{0, 10}, Point{20, 10.3f}, red);
    p.dashed_line(Point{0, 5}, Point{11, 5}, blue, 3, 2);
    const std::vector<PaintOp> lines = testing::recorded(rec, PaintKind::Line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].a, (Point{0.25f, 10.25f}));
    EXPECT_EQ(lines[0].b, (Point{20.25f, 10.25f}));
    EXPECT_EQ(lines[3].a, (Point{10.25f, 5.25f}));
    EXPECT_EQ(lines[3].b, (Point{11.25f, 5.25f}));
    EXPECT_EQ(lines[3].color, blue);
}

TEST(PainterRecording, TextAndIcons) {
    HeadlessGui gui;
    RecordingBackend rec;
    Painter p(rec);
    ImFont* f = font(Family::Proportional, 12);
    p.text(Point{10, 20}, f, 12, red, "Connected");
    p.text(Point{10, 20}, f, 12, red, "");  // nothing to draw
    ImFont* icons = font(Family::Icons, 16);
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
    EXPECT_EQ(rec.ops[1].a, rec.ops[0].a);
}

TEST(PainterDrawList, TurnedTextTurnsItsQuadsAboutTheBoxCentre) {
    HeadlessGui gui;
    gui.frame(0.1, [] {
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        DrawListBackend backend(dl);
        Painter p(backend);
        ImFont* icons = font(Family::Icons, 14);
        const Point corner{200, 100};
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
        EXPECT_GT(quarter[0].x, 207);
        EXPECT_LT(quarter[0].y, 107);
    });
}

TEST(PainterDrawList, AddsCommandsVerticesAndClips) {
    HeadlessGui gui;
    gui.frame(0.1, [] {
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        const int cmds = dl->CmdBuffer.Size, vtx = dl->VtxBuffer.Size;
        DrawListBackend backend(dl);
        Painter p(backend);
        const Rect base = p.clip();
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
        EXPECT_GT(vtx_drawn, vtx + 100);
        {
            ClipGuard clip(p, Rect{20, 30, 40, 50});
            EXPECT_EQ(dl->GetClipRectMin().x, 20);
            EXPECT_EQ(dl->GetClipRectMin().y, 30);
            EXPECT_EQ(dl->GetClipRectMax().x, 60);
            EXPECT_EQ(dl->GetClipRectMax().y, 80);
            p.fill(Rect{20, 30, 5, 5}, red);
            EXPECT_GT(dl->CmdBuffer.Size, cmds);
            EXPECT_EQ(dl->CmdBuffer.back().ClipRect.x, 20);
            EXPECT_EQ(dl->CmdBuffer.back().ClipRect.w, 80);
        }
        EXPECT_EQ(dl->GetClipRectMax().x, 1440);
        EXPECT_EQ(p.clip(), base);
    });
}

}  // namespace
}  // namespace korvel::ui
