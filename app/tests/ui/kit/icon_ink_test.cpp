// Icon glyphs sit in the middle of their squares by their ink, not by their line box: every glyph of the
// icon face at each size in use, in squares of the sizes the kit and the chrome use, and in the widgets
// that draw them (icon buttons, buttons with a label, the activity bar).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/chrome/activity_bar.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/utf8.hpp"
#include "ui/support/glyph_ink.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

// Half a pixel, and a hair for the arithmetic.
constexpr float kTolerance = 0.5f + 1e-3f;

Point ink_centre(const Rect& r) {
    return Point{r.x + 0.5f * r.width, r.y + 0.5f * r.height};
}

TEST(IconInk, EveryGlyphIsCentredByItsInkInItsSquare) {
    testing::HeadlessGui gui;
    const struct {
        TextStyleFont face;
        std::vector<float> squares;
    } faces[] = {
        {text_style::icon_small, {12, 16, 18, 20}},
        {text_style::icon, {14, 16, 18, 24, 28}},
        {text_style::icon_large, {16, 24, 28, 30}},
        {text_style::icon_empty_state, {28, 40}},
    };
    // On whole points and between them.
    const Point corners[] = {{100, 200}, {100.3f, 200.6f}, {57.5f, 31.5f}};
    for (const auto& f : faces) {
        for (const char32_t cp : icon::used_code_points) {
            std::string glyph;
            append_utf8(glyph, cp);
            for (const float square : f.squares) {
                for (const Point corner : corners) {
                    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << std::uint32_t(cp) << std::dec << " at "
                                                      << f.face.size << " pt in " << square << " px at "
                                                      << corner.x << "," << corner.y);
                    RecordingBackend rec;
                    Painter p(rec);
                    p.icon(corner, square, font(f.face), f.face.size, Color32::rgb(0, 0, 0), glyph);
                    ASSERT_EQ(rec.ops.size(), 1u);
                    const std::optional<Rect> ink = testing::drawn_ink(rec.ops[0]);
                    ASSERT_TRUE(ink.has_value());
                    const Point c = ink_centre(*ink);
                    EXPECT_NEAR(c.x, corner.x + 0.5f * square, kTolerance);
                    EXPECT_NEAR(c.y, corner.y + 0.5f * square, kTolerance);
                }
            }
        }
    }
}

// A turned glyph turns about its ink's centre, so a spinner spins in place.
TEST(IconInk, TurnedGlyphTurnsAboutItsInk) {
    testing::HeadlessGui gui;
    RecordingBackend rec;
    Painter p(rec);
    p.icon(Point{10, 10}, 20, font(text_style::icon), text_style::icon.size, Color32::rgb(0, 0, 0),
           icon::loader_circle, 1.0f);
    ASSERT_EQ(rec.ops.size(), 1u);
    const Point pivot = ink_centre(rec.ops[0].rect);
    EXPECT_NEAR(pivot.x, 20, kTolerance);
    EXPECT_NEAR(pivot.y, 20, kTolerance);
}

// The glyph of each text op drawn inside `r`: its ink's centre.
std::vector<Point> glyph_centres_in(const std::vector<PaintOp>& ops, const Rect& r) {
    std::vector<Point> out;
    for (const PaintOp& op : ops) {
        if (op.kind != PaintKind::Text || op.font == nullptr || !contains(r, op.a)) continue;
        if (!font_baked(Family::Icons, op.font_size) || op.font != font(Family::Icons, op.font_size)) continue;
        if (const auto ink = testing::drawn_ink(op)) out.push_back(ink_centre(*ink));
    }
    return out;
}

TEST(IconInk, WidgetsCentreTheirGlyphs) {
    testing::KitHarness h;
    Rect icon_rect, labelled_rect, compact_rect;
    h.scene([&](Ui& ui) {
        icon_rect = icon_button(ui, icon::search, "Search", 28).rect;
        labelled_rect = show_button(ui, ButtonSpec{.label = "Connect", .icon = std::string(icon::plug)}).rect;
        compact_rect = show_button(ui, ButtonSpec{.label = "Retry",
                                                  .icon = std::string(icon::refresh_cw),
                                                  .icon_size = 12,
                                                  .compact = true})
                           .rect;
        Ui strip = ui.child(Rect{0, 300, 40, 400}, Flow::TopDown, 41);
        std::vector<app::AppAction> actions;
        show_activity_bar(strip, true, app::ExplorerPanel::Recordings, actions);
    });
    h.frame();

    const auto icon_glyph = glyph_centres_in(h.ops(), icon_rect);
    ASSERT_EQ(icon_glyph.size(), 1u);
    EXPECT_NEAR(icon_glyph[0].x, ink_centre(icon_rect).x, kTolerance);
    EXPECT_NEAR(icon_glyph[0].y, ink_centre(icon_rect).y, kTolerance);
    for (const Rect& button : {labelled_rect, compact_rect}) {
        const auto glyph = glyph_centres_in(h.ops(), button);
        ASSERT_EQ(glyph.size(), 1u);
        EXPECT_NEAR(glyph[0].y, ink_centre(button).y, kTolerance);  // level with the label's middle
    }
    const Rect strip{0, 300, 40, 400};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Rect square = activity_item_rect(strip, i);
        const auto glyph = glyph_centres_in(h.ops(), square);
        ASSERT_EQ(glyph.size(), 1u);
        EXPECT_NEAR(glyph[0].x, ink_centre(square).x, kTolerance);
        EXPECT_NEAR(glyph[0].y, ink_centre(square).y, kTolerance);
    }
}

}  // namespace
}  // namespace korvel::ui
