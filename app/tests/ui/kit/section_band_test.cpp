// The band under every view's bars: where its content goes, its rule and fill, and the rule alone.
#include "ui/kit/section_band.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// Checks the section band at two levels: the pure helpers for its inner rect and rule colour, then
// whole frames drawn through KitHarness. The frame tests lay out bands inside a scene callback,
// keep the returned rects in locals captured by reference, and after frame() compare them with the
// recorded paint ops. Both levels hold to one rule: the band's last pixel row belongs to the rule,
// so content is one pixel shorter than the band.
TEST(SectionBand, InnerIsInsetAndStopsAboveTheRule) {
    struct Case {
        const char* what;
        Rect band;
        float left, right;
        Rect inner;
    };
    // The toolbar row gives x 0 + 10, width 600 - 10 - 8 = 582 and height 36 - 1 = 35. Sizes clamp
    // at zero: a 15 px band with 18 px of insets gets width 0 while x still moves by the left
    // inset, and a band of no height stays at 0 instead of -1.
    const Case cases[] = {
        {"toolbar", {0, 40, 600, 36}, 10, 8, {10, 40, 582, 35}},
        {"no insets", {20, 0, 300, 34}, 0, 0, {20, 0, 300, 33}},
        {"narrower than its insets", {0, 0, 15, 36}, 10, 8, {10, 0, 0, 35}},
        {"a rule alone", {0, 5, 200, 1}, 0, 0, {0, 5, 200, 0}},
        {"no height", {0, 5, 200, 0}, 12, 12, {12, 5, 176, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            section_band_inner(
                c.band, SectionBand{.height = c.band.height, .inset_left = c.left, .inset_right = c.right}),
            c.inner)
            << c.what;
}

// The separator is the one colour of the rules under the views' bars; the chrome line is the toolbar's.
TEST(SectionBand, RuleColoursInBothThemes) {
    EXPECT_EQ(band_rule_color(dark_theme, BandRule::Separator), Color32::rgb(0x39, 0x3B, 0x40));
    EXPECT_EQ(band_rule_color(light_theme, BandRule::Separator), Color32::rgb(0xE4, 0xE6, 0xEB));
    EXPECT_EQ(band_rule_color(dark_theme, BandRule::Chrome), Color32::rgb(0x1A, 0x1B, 0x1E));
    // In the light theme both rules have the same colour, so only the dark pair can tell the two
    // kinds apart.
    EXPECT_EQ(band_rule_color(light_theme, BandRule::Chrome), Color32::rgb(0xE4, 0xE6, 0xEB));
}

// Matches the exact colour and keeps the order of ops_of, which the callers rely on when they
// index the result.
std::vector<PaintOp> lines_in(const KitHarness& h, Color32 c) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : h.ops_of(PaintKind::Line))
        if (op.color == c) out.push_back(op);
    return out;
}

// Across the scope's width: the fill behind, the rule on the band's last pixel row, the content above it;
// the next item starts under the band.
TEST(SectionBandFrames, AllocatesAcrossTheWidthAndPaintsFillAndRule) {
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        set_dark_mode(t->dark);
        SCOPED_TRACE(t->dark ? "dark" : "light");
        KitHarness h(Size{800, 400});
        const Color32 tint = background_tint(*t, t->danger, 0.08f);
        BandRects bar, plain;
        Rect next;
        h.scene([&](Ui& ui) {
            Ui area = ui.child(Rect{20, 30, 500, 300}, Flow::TopDown, 1);
            // With no spacing the positions are plain sums: 30 + 40 = 70 for the second band and
            // 70 + 34 = 104 for the next item.
            area.set_spacing(0, 0);
            bar = section_band(area,
                               SectionBand{.height = 40, .inset_left = 12, .inset_right = 10, .fill = tint});
            plain = section_band(area, SectionBand{.height = 34});
            next = area.allocate_rect(Size{10, 10});
        });
        h.frame();
        EXPECT_EQ(bar.band, (Rect{20, 30, 500, 40}));
        EXPECT_EQ(bar.inner, (Rect{32, 30, 478, 39}));
        EXPECT_EQ(plain.band, (Rect{20, 70, 500, 34}));
        EXPECT_EQ(next.y, 104);

        const auto fills = testing::fills_at(h, bar.band);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].color, tint);
        EXPECT_TRUE(testing::fills_at(h, plain.band).empty());

        const auto rules = lines_in(h, t->fill_popup);
        ASSERT_EQ(rules.size(), 2u);
        // The band covers y 30 to 70, so its last pixel row is 69 to 70 and a line one pixel wide
        // is centred at 69.5.
        EXPECT_EQ(rules[0].a, (Point{20.5f, 69.5f}));
        EXPECT_EQ(rules[0].b, (Point{520.5f, 69.5f}));
        EXPECT_EQ(rules[0].width, 1);
        EXPECT_FLOAT_EQ(rules[1].a.y, 103.5f);
    }
    // The theme mode outlives the harness, and the tests below compare against dark_theme without
    // setting it.
    set_dark_mode(true);
}

TEST(SectionBandFrames, ScopeOverTheContentAndRuleAlone) {
    KitHarness h(Size{800, 400});
    Rect scope, item, after_rule;
    h.scene([&](Ui& ui) {
        Ui area = ui.child(Rect{0, 0, 400, 300}, Flow::TopDown, 1);
        area.set_spacing(0, 0);
        {
            Ui row = section_band_ui(area, SectionBand{.height = 36, .inset_left = 8, .inset_right = 12},
                                     Flow::RightToLeft, 2);
            scope = row.max_rect();
            item = row.allocate_rect(Size{50, 20});
        }
        section_rule(area, BandRule::Chrome);
        after_rule = area.allocate_rect(Size{10, 10});
    });
    h.frame();
    EXPECT_EQ(scope, (Rect{8, 0, 380, 35}));
    EXPECT_FLOAT_EQ(item.x, 388 - 50);  // right to left, from the right inset
    // The 36 px band plus one pixel taken by the lone rule.
    EXPECT_FLOAT_EQ(after_rule.y, 37);
    // The band's own rule has the separator colour, so this filter leaves only the one from
    // section_rule.
    const auto chrome = lines_in(h, dark_theme.fill_chrome);
    ASSERT_EQ(chrome.size(), 1u);
    EXPECT_EQ(chrome[0].a, (Point{0.5f, 36.5f}));
    EXPECT_EQ(chrome[0].b, (Point{400.5f, 36.5f}));
}

// A band scrolled out of the clip takes its place and paints nothing.
TEST(SectionBandFrames, OutOfViewPaintsNothing) {
    KitHarness h(Size{800, 400});
    BandRects bar;
    h.scene([&](Ui& ui) {
        Ui area = ui.child(Rect{0, 0, 400, 100}, Flow::TopDown, 1, true);
        area.set_spacing(0, 0);
        // Pushes the band to y 200, past the child's 100 px height.
        area.add_space(200);
        bar = section_band(area, SectionBand{.height = 36, .fill = dark_theme.fill_panel});
    });
    h.frame();
    EXPECT_EQ(bar.band, (Rect{0, 200, 400, 36}));
    EXPECT_TRUE(testing::fills_at(h, bar.band).empty());
    EXPECT_TRUE(lines_in(h, dark_theme.fill_popup).empty());
}

}  // namespace
}  // namespace korvel::ui
