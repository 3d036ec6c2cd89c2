// The notice row that stands beside its second part from 480 px on and stacks below that.
#include "ui/kit/two_part.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>

#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// The boundary itself belongs to the row form: 480 gives Row, 479.9 already Stacked. Zero and
// negative widths stack too. NaN, for which every ordered comparison is false, has to come out as
// Row, so a test turned round to ask for width >= 480 would fail here.
TEST(ResponsiveSplit, FormByWidth) {
    const struct {
        float width;
        SplitForm form;
    } cases[] = {{479.9f, SplitForm::Stacked},
                 {480, SplitForm::Row},
                 {479, SplitForm::Stacked},
                 {1200, SplitForm::Row},
                 {0, SplitForm::Stacked},
                 {-5, SplitForm::Stacked},
                 {std::numeric_limits<float>::quiet_NaN(), SplitForm::Row}};
    for (const auto& c : cases) EXPECT_EQ(split_form(c.width), c.form) << c.width;
    // The area is 20 px narrower than the width given, 600 - 20 = 580, and stops at 0 where 10 -
    // 20 would go negative.
    EXPECT_FLOAT_EQ(split_area_width(600), 580);
    EXPECT_FLOAT_EQ(split_area_width(10), 0);
}

// In a row only the second part's height counts against the floor of 28, so a notice of 40 beside
// 32 gives 32. Stacked heights add up with a 4 px gap: 14 + 4 + 19 = 37, 0 + 4 + 0 is raised to
// 28, and 30 + 4 + 28 = 62.
TEST(ResponsiveSplit, HeightNeverUnder28) {
    const struct {
        SplitForm form;
        float notice, interactive, height;
    } cases[] = {{SplitForm::Row, 14, 19, 28},
                 {SplitForm::Row, 40, 32, 32},
                 {SplitForm::Stacked, 14, 19, 37},
                 {SplitForm::Stacked, 0, 0, 28},
                 {SplitForm::Stacked, 30, 40, 62}};  // the second part is at most 28 px high
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(split_height(c.form, c.notice, c.interactive), c.height)
            << int(c.form) << " " << c.notice << " " << c.interactive;
    // The second part is indented by 22 px, x 10 + 22 = 32, and loses the same from its width, 300
    // - 22 = 278. Its top is 20 + 14 + 4 = 38.
    EXPECT_EQ(split_stacked_second(Rect{10, 20, 300, 0}, 14, 19), (Rect{32, 38, 278, 19}));
}

// The row at a given width, followed by a marker item that shows where the layout went on.
struct SplitScene {
    // Passed to the split directly, so it picks the form while the strip stays 700 px wide.
    float width = 480;
    bool titled = true;
    Rect marker;
    void draw(Ui& ui) {
        Ui strip = ui.child(Rect{100, 100, 700, 400}, Flow::TopDown, 1);
        // Without spacing the marker lands right under the split, so marker.y - 100 is the split's
        // height.
        strip.set_spacing(0, 0);
        const ThemeColors& t = ui.theme();
        const Notice n{NoticeKind::Info, t.link, titled ? "Modbus TCP: no shared bus." : "", t,
                       titled ? "Each unit is its own socket transaction."
                              : "Mixed units (V, A) share one axis. Pick registers with one unit for a "
                                "readable scale."};
        show_responsive_split(strip, width, n);
        marker = strip.allocate_rect(Size{10, 10});
    }
};

TEST(ResponsiveSplit, SwitchesBetween479And480InBothThemes) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        set_dark_mode(theme->dark);
        for (const bool titled : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "dark " << theme->dark << " titled " << titled);
            KitHarness h;
            SplitScene s;
            s.titled = titled;
            // The scene holds s by reference, so a new s.width takes effect at the next frame.
            h.scene([&](Ui& ui) { s.draw(ui); });
            const char* detail = titled ? "Each unit is its own socket transaction." : nullptr;

            s.width = 480;
            h.frame();
            const float row_height = s.marker.y - 100;
            EXPECT_FLOAT_EQ(row_height, std::max(ImGui::GetFrameHeight(), 28.0f));
            // Side by side: the icon is centred in the row.
            const auto icons = h.ops_of(PaintKind::Text);
            ASSERT_FALSE(icons.empty());
            EXPECT_EQ(icons[0].color, theme->link);
            EXPECT_NEAR(icons[0].rect.y + icons[0].rect.height / 2, 100 + row_height / 2, 2);
            if (detail) {
                ASSERT_EQ(h.texts(detail).size(), 1u);
                EXPECT_EQ(h.texts(detail)[0].color, theme->text_muted);
            }

            s.width = 479.9f;
            h.frame();
            const float stacked = s.marker.y - 100;
            EXPECT_GT(stacked, row_height);  // the second part below the notice, 4 px on
            EXPECT_GE(stacked, 28);
            const auto top = h.ops_of(PaintKind::Text);
            ASSERT_FALSE(top.empty());
            EXPECT_NEAR(top[0].rect.y, 100, 2);  // the notice at the top of the stack
        }
    }
    // The mode outlasts the harness, so later tests start from the dark one.
    set_dark_mode(true);
}

TEST(ResponsiveSplit, NeverLowerThan28) {
    KitHarness h;
    SplitScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    // One width below the switch, one exactly on it and one beyond the strip's own 700 px.
    for (const float w : {300.0f, 480.0f, 1000.0f}) {
        s.width = w;
        h.frame();
        EXPECT_GE(s.marker.y - 100, 28) << w;
    }
}

}  // namespace
}  // namespace korvel::ui
