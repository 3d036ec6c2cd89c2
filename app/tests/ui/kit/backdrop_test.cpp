// The backdrop under a modal window: scrim over the screen, nothing beneath it reacts, and a click
// beside the modal is reported.
#include "ui/kit/backdrop.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// The rect includes its left and top edges but not its right and bottom ones: it spans 100 to 300
// across and 100 to 200 down, so (100, 100) is inside and (300, 200) is outside.
TEST(ModalBackdrop, ClickOutsideNeedsBothEndsOutside) {
    const Rect modal{100, 100, 200, 100};
    const struct {
        Point press, release;
        bool outside;
    } cases[] = {{{10, 10}, {10, 10}, true},      {{150, 150}, {150, 150}, false},
                 {{150, 150}, {10, 10}, false},   {{10, 10}, {150, 150}, false},
                 {{300, 200}, {300, 200}, true},  {{299, 199}, {299, 199}, false},
                 {{100, 100}, {100, 100}, false}, {{99.5f, 150}, {99.5f, 150}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(click_outside(modal, c.press, c.release), c.outside) << c.press.x << "," << c.press.y;
}

// Draws one item, then the backdrop over it, then optionally the modal's own window, in that
// order. The counters add up over frames, so a click reported twice shows as 2, while the
// responses hold only what the latest draw set.
struct BackdropScene {
    bool open = true;
    bool modal_window = false;
    Rect modal{500, 300, 300, 200};
    Response under, inside;
    int outside_clicks = 0;
    int under_clicks = 0;
    int inside_clicks = 0;
    void draw(Ui& ui) {
        under = ui.allocate(Size{200, 40}, ui.id("under"), Sense::Click, true, "under");
        if (under.clicked) ++under_clicks;
        if (!open) return;
        if (show_modal_backdrop(ui.kit(), modal).clicked_outside) ++outside_clicks;
        if (modal_window) {
            HostWindow w(ui.kit(), "test-modal", modal);
            // Called on each frame once the window has begun and before its item is placed, so
            // that the item can be hovered and clicked past the backdrop.
            raise_above_backdrop();
            inside = w.ui().allocate(Size{100, 30}, w.ui().id("inside"), Sense::Click, true, "inside");
            if (inside.clicked) ++inside_clicks;
        }
    }
};

TEST(ModalBackdrop, ScrimCoversTheScreenInBothThemes) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        set_dark_mode(theme->dark);
        KitHarness h;
        BackdropScene s;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        // Counted rather than merely found, since a second scrim would darken the screen twice.
        int scrims = 0;
        for (const PaintOp& op : h.ops_of(PaintKind::Fill))
            if (op.rect == (Rect{0, 0, 1440, 900}) && op.color == theme->scrim) ++scrims;
        EXPECT_EQ(scrims, 1);
    }
    // The theme is a global setting that outlives the test, and the loop ends on the light one.
    set_dark_mode(true);
}

TEST(ModalBackdrop, ItemsBeneathAreNeitherHoveredNorClicked) {
    KitHarness h;
    BackdropScene s;
    // The first round runs without the backdrop to prove that the click does reach the item;
    // otherwise the later checks could pass for the wrong reason.
    s.open = false;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.click("under");
    ASSERT_EQ(s.under_clicks, 1);  // without the backdrop it works
    EXPECT_TRUE(s.under.hovered);

    s.open = true;
    h.frame();
    h.click("under");
    h.frame();
    EXPECT_FALSE(s.under.hovered);
    EXPECT_EQ(s.under_clicks, 1);
    EXPECT_FALSE(h.kit().focus().focused().has_value());  // the press did not focus it either
    EXPECT_EQ(s.outside_clicks, 1);                       // but the backdrop saw the click
}

TEST(ModalBackdrop, ClickBesideTheModalIsReportedOnce) {
    KitHarness h;
    BackdropScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.move_to(Point{1000, 700});
    h.press();
    EXPECT_EQ(s.outside_clicks, 0);  // on release, not on press
    h.release();
    EXPECT_EQ(s.outside_clicks, 1);
    // Idle frames after the release must not report the same click again.
    h.frames(3);
    EXPECT_EQ(s.outside_clicks, 1);
    // Inside the modal's rect: nothing to report.
    h.move_to(Point{600, 400});
    h.press();
    h.release();
    EXPECT_EQ(s.outside_clicks, 1);
    // Pressed inside, released outside: a drag out of the modal is no click beside it.
    h.press();
    // The press just before lands at (600, 400), where the pointer was left, inside the modal.
    h.move_to(Point{1000, 700});
    h.release();
    EXPECT_EQ(s.outside_clicks, 1);
}

TEST(ModalBackdrop, TheModalsOwnWindowStaysAboveIt) {
    KitHarness h;
    BackdropScene s;
    s.modal_window = true;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frames(3);
    h.click("inside");
    EXPECT_TRUE(s.inside.hovered);
    EXPECT_EQ(s.inside_clicks, 1);
    // More frames follow the click to show that it did not bring the backdrop in front of the
    // modal's window.
    h.frames(5);
    h.move_to("inside");
    EXPECT_TRUE(s.inside.hovered);
    EXPECT_EQ(s.outside_clicks, 0);
    h.move_to(Point{1000, 700});
    EXPECT_FALSE(s.inside.hovered);
    EXPECT_FALSE(s.under.hovered);
}

}  // namespace
}  // namespace korvel::ui
