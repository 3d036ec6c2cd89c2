// Anchored popups: their placement, the frame they are painted in, the window that holds them above
// the rest, and the ways they close.
#include "ui/kit/popup.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ui/kit/button.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/paint_records.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

TEST(PlaceAnchored, TakesTheSideThatFitsAndStaysOnTheScreen) {
    struct Case {
        const char* what;
        Rect anchor;
        Size size;
        Side side, fallback;
        Rect want;
    };
    const Rect screen{0, 0, 800, 600};
    const Case cases[] = {
        {"below, aligned left",
         {100, 100, 80, 28},
         {200, 150},
         Side::Below,
         Side::Above,
         {100, 132, 200, 150}},
        {"no room below: above",
         {100, 500, 80, 28},
         {200, 150},
         Side::Below,
         Side::Above,
         {100, 346, 200, 150}},
        {"above wanted and fits",
         {100, 300, 80, 28},
         {200, 150},
         Side::Above,
         Side::Below,
         {100, 146, 200, 150}},
        {"right, aligned top", {100, 100, 80, 28}, {200, 150}, Side::Right, Side::Left, {184, 100, 200, 150}},
        {"no room right: left",
         {700, 100, 80, 28},
         {200, 150},
         Side::Right,
         Side::Left,
         {496, 100, 200, 150}},
        {"moved left into the screen",
         {700, 100, 80, 28},
         {200, 150},
         Side::Below,
         Side::Above,
         {600, 132, 200, 150}},
        {"right side: moved up into the screen",
         {100, 550, 80, 28},
         {200, 150},
         Side::Right,
         Side::Left,
         {184, 450, 200, 150}},
        // Fits on neither side: the roomier one (above), then moved into the screen.
        {"fits nowhere: roomier side",
         {100, 330, 80, 28},
         {200, 340},
         Side::Below,
         Side::Above,
         {100, 0, 200, 340}},
        {"taller than the screen: at its top",
         {100, 100, 80, 28},
         {200, 700},
         Side::Below,
         Side::Above,
         {100, 0, 200, 700}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(place_anchored(c.anchor, c.size, c.side, c.fallback, 4, screen), c.want) << c.what;
}

TEST(MenuFrame, AddsOutlineAndMarginOnEverySide) {
    EXPECT_EQ(menu_frame_size(Size{210, 56}), (Size{220, 66}));
}

// A button that opens a popup of two buttons below it, and a button lying under the popup.
struct PopupScene {
    WidgetId id = 0;
    Response beneath, first;
    bool drawn = false;
    int first_clicks = 0;
    std::vector<Rect> placed;

    void draw(Ui& ui) {
        Ui col = ui.child(Rect{20, 20, 400, 400}, Flow::TopDown, 1);
        id = col.id("popup");
        const Response open = show_button(col, ButtonSpec{.label = "Open"});
        beneath = show_button(col, ButtonSpec{.label = "Beneath"});
        if (open.clicked) open_popup(col.kit(), id);
        drawn = show_popup(col, id, anchored_popup(open.rect, Side::Below, Side::Above, 4), [&](Ui& body) {
            placed.clear();
            first = show_button(body, ButtonSpec{.label = "First"});
            placed.push_back(first.rect);
            placed.push_back(show_button(body, ButtonSpec{.label = "Second item"}).rect);
            if (first.clicked) ++first_clicks;
        });
    }
};

TEST(Popup, OpensInItsPlaceInItsFirstFrameWithTheMenuFrameAndItsShadowUnclipped) {
    KitHarness h;
    PopupScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    EXPECT_FALSE(s.drawn);
    const Rect open = h.require("Open").rect;
    h.click("Open");
    ASSERT_TRUE(s.drawn);  // in the frame of the click
    ASSERT_EQ(s.placed.size(), 2u);
    // The content is measured first: its items touch, and the frame wraps the widest.
    const float content_w = std::max(s.placed[0].width, s.placed[1].width);
    const Rect outer{open.x, open.y + open.height + 4, content_w + 10, s.placed[0].height * 2 + 10};
    EXPECT_EQ(s.placed[0].x, outer.x + 5);
    EXPECT_EQ(s.placed[0].y, outer.y + 5);
    EXPECT_EQ(s.placed[1].y, s.placed[0].y + s.placed[0].height);

    const ThemeColors& t = current_theme();
    bool card = false, outline = false;
    int shadows = 0;
    bool shadow_outside = false;
    for (const PaintOp& op : h.ops()) {
        if (op.kind == PaintKind::Fill && op.rect == outer && op.color == t.fill_card) card = op.radius == 8;
        if (op.kind == PaintKind::Stroke && op.rect == outer && op.color == t.fill_popup)
            outline = op.radius == 8 && op.width == 1;
        if (op.kind == PaintKind::Mesh && op.color == t.shadow.color) {
            ++shadows;
            // Below the popup by the shadow's offset and wider than it: not clipped to the window.
            if (op.rect.y + op.rect.height > outer.y + outer.height && op.clip.height > outer.height + 40)
                shadow_outside = true;
        }
    }
    EXPECT_TRUE(card);
    EXPECT_TRUE(outline);
    EXPECT_EQ(shadows, 1);
    EXPECT_TRUE(shadow_outside);
    // Shaded half way at the popup's moved bottom edge.
    const float full = float(t.shadow.color.a) / 255.0f;
    EXPECT_NEAR(testing::alpha_at(h.ops(), t.shadow.color, Point{outer.x + outer.width / 2, outer.y + outer.height + 12}),
                0.5f * full, 0.01f);
}

TEST(Popup, BlocksHoveringBeneathAndClosesOnAClickInsideOrOutsideAndOnEscape) {
    KitHarness h;
    PopupScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.click("Open");
    h.frame();
    // "Beneath" lies under the popup: the pointer over it hovers the popup's item instead.
    const Rect under = h.require("Beneath").rect;
    h.move_to(Point{under.x + 6, under.y + under.height / 2});
    EXPECT_FALSE(s.beneath.hovered);
    EXPECT_TRUE(s.first.hovered);

    // A click on an item inside: the item reports it and the popup closes.
    h.click("First");
    EXPECT_EQ(s.first_clicks, 1);
    h.frame();
    EXPECT_FALSE(s.drawn);
    EXPECT_FALSE(popup_open(h.kit(), s.id));

    // A press outside closes it.
    h.click("Open");
    h.frame();
    ASSERT_TRUE(s.drawn);
    h.move_to(Point{700, 700});
    h.press();
    h.release();
    EXPECT_FALSE(s.drawn);

    // A click on the button that opened it closes it and does not open it again.
    h.click("Open");
    h.frame();
    ASSERT_TRUE(s.drawn);
    h.click("Open");
    h.frame();
    EXPECT_FALSE(s.drawn);

    // So does Escape.
    h.click("Open");
    h.frame();
    ASSERT_TRUE(s.drawn);
    h.key(ImGuiKey_Escape);
    EXPECT_FALSE(s.drawn);
}

TEST(Popup, TheClickThatOpensAPopupDoesNotCloseIt) {
    KitHarness h;
    WidgetId id = 0;
    bool open_now = false, drawn = false;
    h.scene([&](Ui& ui) {
        id = ui.id("opened-on-press");
        if (open_now) open_popup(ui.kit(), id);
        drawn = show_popup(ui, id, anchored_popup(Rect{300, 300, 10, 10}, Side::Below, Side::Above, 4),
                           [](Ui& body) {
                               body.allocate_rect(Size{50, 50});
                           });
    });
    h.move_to(Point{10, 10});
    open_now = true;
    h.press();  // opened in the frame of a press outside it
    open_now = false;
    EXPECT_TRUE(drawn);
    h.release();
    EXPECT_TRUE(drawn);
    h.press();  // the next press closes it
    h.release();
    EXPECT_FALSE(drawn);
}

TEST(Popup, APopupDismissedOnlyFromOutsideStaysOpenOnClicksInsideIt) {
    KitHarness h;
    WidgetId id = 0;
    bool drawn = false;
    int clicks = 0;
    h.scene([&](Ui& ui) {
        id = ui.id("outside-only");
        drawn = show_popup(
            ui, id, anchored_popup(Rect{300, 300, 10, 10}, Side::Below, Side::Above, 4),
            [&](Ui& body) {
                if (body.allocate(Size{80, 28}, body.id("row"), Sense::Click, true, "Row").clicked) ++clicks;
                body.allocate(Size{80, 28}, body.id("blank"), Sense::Hover, true, "Blank");
            },
            0, PopupDismiss::OutsideClick);
    });
    h.frame();
    open_popup(h.kit(), id);
    h.frame();
    ASSERT_TRUE(drawn);
    h.click("Row");
    h.click("Row");
    h.click("Blank");
    h.frame();
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(drawn);
    h.move_to(Point{700, 700});
    h.press();
    h.release();
    EXPECT_FALSE(drawn);
}

TEST(Popup, APopupTallerThanTheScreenScrollsInsideIt) {
    KitHarness h(Size{600, 200});
    WidgetId id = 0;
    std::vector<Rect> rows;
    Rect clip;
    h.scene([&](Ui& ui) {
        id = ui.id("tall");
        open_popup(ui.kit(), id);
        show_popup(ui, id, anchored_popup(Rect{10, 10, 50, 20}, Side::Below, Side::Above, 4), [&](Ui& body) {
            rows.clear();
            clip = body.clip();
            for (int i = 0; i < 20; ++i) rows.push_back(body.allocate_rect(Size{100, 28}));
        });
    });
    h.frame();
    h.frame();
    ASSERT_EQ(rows.size(), 20u);
    // As tall as the screen; the content shows in the frame's inside.
    EXPECT_EQ(clip, (Rect{15, 5, 100, 190}));
    EXPECT_EQ(rows[0].y, 5.0f);
    ImGui::GetIO().MousePos = ImVec2(50, 100);
    h.frame();
    ImGui::GetIO().MouseWheel = -2;
    h.frame();
    ImGui::GetIO().MouseWheel = 0;
    h.frame();
    EXPECT_LT(rows[0].y, 5.0f);
    // Never past the last row.
    ImGui::GetIO().MouseWheel = -100;
    h.frame();
    ImGui::GetIO().MouseWheel = 0;
    h.frame();
    EXPECT_EQ(rows[19].y + 28, 195.0f);
}

TEST(Popup, ReportsWhetherAPopupWasDrawnInTheFrame) {
    KitHarness h;
    WidgetId id = 0;
    bool before = true, after = false;
    h.scene([&](Ui& ui) {
        id = ui.id("reported");
        before = popup_shown_this_frame(ui.kit());
        show_popup(ui, id, anchored_popup(Rect{300, 300, 10, 10}, Side::Below, Side::Above, 4), [](Ui& body) {
            body.allocate_rect(Size{50, 50});
        });
        after = popup_shown_this_frame(ui.kit());
    });
    h.frame();
    EXPECT_FALSE(before);
    EXPECT_FALSE(after);
    open_popup(h.kit(), id);
    h.frame();
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    close_popup(h.kit(), id);
    h.frame();
    EXPECT_FALSE(after);
}

}  // namespace
}  // namespace korvel::ui
