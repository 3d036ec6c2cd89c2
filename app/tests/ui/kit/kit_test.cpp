// The kit's layout scopes, hit-testing, focus, tips' timing, animations and widget memory, driven
// frame by frame through the harness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// Values are keyed by id and type together: the int and the float under 7 live side by side, and
// forgetting one leaves the other.
TEST(WidgetMemory, KeepsOneValuePerIdAndType) {
    WidgetMemory m;
    m.get<int>(7) = 3;
    // The second argument is the value that an absent entry starts with.
    m.get<float>(7, 1.5f);
    EXPECT_EQ(m.get<int>(7), 3);
    EXPECT_EQ(*m.find<float>(7), 1.5f);
    EXPECT_EQ(m.find<int>(8), nullptr);
    m.forget<int>(7);
    EXPECT_EQ(m.find<int>(7), nullptr);
    EXPECT_NE(m.find<float>(7), nullptr);
    m.clear();
    EXPECT_EQ(m.size(), 0u);
}

TEST(FocusManager, TabWalksTheItemsOfTheLastFrameAndWraps) {
    struct Case {
        std::optional<WidgetId> from;
        bool shift;
        std::optional<WidgetId> to;
    };
    // Without a focus Tab goes to the first item and Shift-Tab to the last. Both directions wrap:
    // forward from 3 to 1, backward from 1 to 3.
    const Case cases[] = {
        {std::nullopt, false, 1},
        {std::nullopt, true, 3},
        {1, false, 2},
        {3, false, 1},
        {1, true, 3},
        {2, true, 1},
        {9, false, 1},  // a focus that is gone starts over
    };
    for (const Case& c : cases) {
        FocusManager f;
        f.begin_frame({});
        // Items register in drawing order, and that order is the one Tab follows.
        for (WidgetId id : {1u, 2u, 3u}) f.add(id);
        // There is no end_frame after this, since it would drop the focus on 9, which no item has,
        // before Tab could start from it.
        f.set_focus(c.from);
        FocusKeys tab;
        tab.tab = true;
        tab.shift = c.shift;
        // The focus moves as the new frame begins, before any item is added again, so the walk
        // relies on the items of the frame before.
        f.begin_frame(tab);
        EXPECT_EQ(f.focused(), c.to) << (c.from ? int(*c.from) : -1) << c.shift;
    }
}

TEST(FocusManager, AFocusWhoseItemIsNotDrawnIsDropped) {
    FocusManager f;
    f.begin_frame({});
    f.add(1);
    f.set_focus(1);
    // The check is made at the end of the frame, once all items have had the chance to register.
    // Item 1 did, so it keeps the focus.
    f.end_frame();
    EXPECT_EQ(f.focused(), 1u);
    f.begin_frame({});
    f.add(2);
    // This frame added only item 2, so the focus on 1 has nothing to rest on.
    f.end_frame();
    EXPECT_EQ(f.focused(), std::nullopt);
}

// ---- Layout ----

struct Placed {
    std::vector<Rect> rects;
};

TEST(Ui, FlowsPlaceItemsWithSpacingAndCentreAcross) {
    struct Case {
        Flow flow;
        Cross cross;
        std::vector<Rect> want;
    };
    const Rect area{10, 20, 200, 100};
    // Worked for the spacing of 4 across and 8 down. Top down, the second item starts at 20 + 10 +
    // 8 = 38. Centred, the first sits at 10 + (200 - 50) / 2 = 85. From right to left, the first
    // ends at the area's right edge 210 and starts at 160, and the second at 160 - 4 - 30 = 126.
    const Case cases[] = {
        {Flow::TopDown, Cross::Start, {{10, 20, 50, 10}, {10, 38, 30, 20}}},
        {Flow::TopDown, Cross::Center, {{85, 20, 50, 10}, {95, 38, 30, 20}}},
        {Flow::LeftToRight, Cross::Start, {{10, 20, 50, 10}, {64, 20, 30, 20}}},
        {Flow::LeftToRight, Cross::Center, {{10, 65, 50, 10}, {64, 60, 30, 20}}},
        {Flow::RightToLeft, Cross::Start, {{160, 20, 50, 10}, {126, 20, 30, 20}}},
    };
    for (const Case& c : cases) {
        KitHarness h;
        Placed got;
        h.scene([&](Ui& root) {
            Ui ui = root.child(area, c.flow, 1);
            ui.set_spacing(4, 8);
            ui.set_cross(c.cross);
            // Elements of a braced list are evaluated from left to right, so the 50 px item is
            // sure to be placed first.
            got.rects = {ui.allocate_rect({50, 10}), ui.allocate_rect({30, 20})};
        });
        h.frame();
        ASSERT_EQ(got.rects.size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(got.rects[i], c.want[i]) << int(c.flow) << " " << int(c.cross) << " item " << i;
    }
}

TEST(Ui, AvailableShrinksAlongTheFlowAndClippedChildrenHideWhatLiesOutside) {
    KitHarness h;
    Rect top_down_left, right_to_left_left;
    // Each flag starts as the opposite of what is expected, so the test fails if the scene does
    // not run.
    bool inside = false, outside = true;
    h.scene([&](Ui& root) {
        Ui col = root.child({0, 0, 100, 100}, Flow::TopDown, 1, true);
        col.allocate_rect({100, 30});
        // The default spacing of 8 px is already taken off: 30 + 8 = 38, which leaves 62 of the
        // 100 px.
        top_down_left = col.available();
        inside = col.is_visible({10, 90, 5, 5});
        // A rect that starts at y = 100 only touches the clip's lower edge, and touching does not
        // count as visible.
        outside = col.is_visible({10, 100, 5, 5});
        Ui row = root.child({0, 0, 100, 20}, Flow::RightToLeft, 2);
        row.allocate_rect({40, 20});
        // Right to left, the space is used up from the right: 100 - 40 - 8 = 52 px remain and the
        // left edge stays at 0.
        right_to_left_left = row.available();
    });
    h.frame();
    EXPECT_EQ(top_down_left, (Rect{0, 38, 100, 62}));
    EXPECT_EQ(right_to_left_left, (Rect{0, 0, 52, 20}));
    EXPECT_TRUE(inside);
    EXPECT_FALSE(outside);
}

TEST(Ui, ASizingScopeMeasuresItsItemsWithoutSensingOrFocusingThem) {
    KitHarness h;
    Rect used, nested_used;
    // A sizing scope offers no width, so -1 tells a scene that never ran from a real answer of 0.
    float offered = -1;
    Response r;
    h.scene([&](Ui& root) {
        Ui m = Ui::sizing_root(root.kit(), root.painter(), Point{0, 0}, Flow::TopDown, 7);
        m.set_spacing(0, 2);
        offered = m.available_width();
        // Enabled, clickable and named, so in an ordinary scope it would be sensed and listed.
        // Only the sizing scope keeps it out.
        r = m.allocate({120, 28}, m.id("row"), Sense::Click, true, "row");
        m.allocate_rect({80, 9});
        // The child sits in the rect just allocated, at y = 28 + 2 + 9 + 2 = 41, and is a sizing
        // scope as well because its parent is one.
        Ui inner = m.child(m.allocate_rect({40, 10}), Flow::LeftToRight, 1);
        inner.allocate_rect({10, 10});
        nested_used = inner.used();
        EXPECT_TRUE(inner.sizing());
        used = m.used();
    });
    // The pointer is pressed at a point inside the measured row, so the checks on hover, press and
    // focus would fail if the row sensed anything.
    h.move_to(Point{10, 10});
    h.press();
    EXPECT_EQ(offered, 0.0f);
    EXPECT_EQ(used, (Rect{0, 0, 120, 28 + 2 + 9 + 2 + 10}));
    EXPECT_EQ(nested_used, (Rect{0, 41, 10, 10}));
    EXPECT_FALSE(r.hovered);
    EXPECT_FALSE(r.pressed);
    EXPECT_FALSE(r.has_focus);
    EXPECT_EQ(h.item("row"), nullptr);  // nothing reached the kit
    h.release();
    EXPECT_FALSE(h.kit().focus().focused().has_value());
}

TEST(Ui, AutoIdsAreStableAcrossFramesAndDistinctWithinAndAcrossScopes) {
    KitHarness h;
    std::vector<WidgetId> first, second;
    // Decides which list the scene fills, so the same scene can be run for two frames and the
    // results compared.
    std::vector<WidgetId>* out = &first;
    h.scene([&](Ui& root) {
        // Both scopes cover the same rect, so only the keys 1 and 2 can tell their ids apart, even
        // for the same label.
        Ui a = root.child({0, 0, 10, 10}, Flow::TopDown, 1);
        Ui b = root.child({0, 0, 10, 10}, Flow::TopDown, 2);
        *out = {a.auto_id(), a.auto_id(), b.auto_id(), a.id("x"), b.id("x")};
    });
    h.frame();
    out = &second;
    h.frame();
    EXPECT_EQ(first, second);
    for (std::size_t i = 0; i < first.size(); ++i)
        for (std::size_t j = i + 1; j < first.size(); ++j) EXPECT_NE(first[i], first[j]) << i << " " << j;
}

// ---- Pointer and keys ----

// Three clickable items in a column, a disabled one, and what they reported in the last frame.
struct Column {
    std::vector<Response> last;
    bool enabled_b = true;
    void draw(Ui& ui) {
        // Keeps only the newest frame, so an index always means the same item: 0 is A, 1 is B and
        // 2 is C.
        last.clear();
        for (std::string_view name : {"A", "B", "C"})
            last.push_back(ui.allocate({100, 20}, ui.id(name), Sense::Click, name != "B" || enabled_b, name));
    }
    // The checked access throws if no frame has been drawn yet, instead of reading past the end.
    const Response& at(int i) const { return last.at(std::size_t(i)); }
};

TEST(Interaction, AClickIsAPressAndAReleaseOnTheSameItem) {
    KitHarness h;
    Column col;
    h.scene([&](Ui& ui) { col.draw(ui); });
    h.frame();
    h.move_to("A");
    EXPECT_TRUE(col.at(0).hovered);
    EXPECT_FALSE(col.at(1).hovered);
    h.press();
    EXPECT_TRUE(col.at(0).pressed);
    EXPECT_FALSE(col.at(0).clicked);
    h.release();
    EXPECT_TRUE(col.at(0).clicked);
    // A click is reported for a single frame. Were it to last, one click would act twice.
    h.frame();
    EXPECT_FALSE(col.at(0).clicked);

    // Pressed on A, released on C: neither clicks, and C is not hovered while A holds the press.
    h.press();
    h.move_to("C");
    EXPECT_FALSE(col.at(2).hovered);
    EXPECT_TRUE(col.at(0).pressed);
    // The item that took the press holds it until the release, wherever the pointer goes, and it
    // clicks only if the release is on it too.
    h.release();
    EXPECT_FALSE(col.at(0).clicked);
    EXPECT_FALSE(col.at(2).clicked);
}

TEST(Interaction, ADisabledItemSensesHoverOnlyAndTakesNoFocus) {
    KitHarness h;
    Column col;
    col.enabled_b = false;
    h.scene([&](Ui& ui) { col.draw(ui); });
    h.frame();
    // The click must leave no focus behind either, as the Tab count below starts from none.
    h.click("B");
    EXPECT_TRUE(col.at(1).hovered);
    EXPECT_FALSE(col.at(1).clicked);
    EXPECT_FALSE(h.require("B").focusable);
    h.key(ImGuiKey_Tab);
    h.key(ImGuiKey_Tab);
    EXPECT_EQ(h.kit().focus().focused(), col.at(2).id);  // A, then past B to C
}

TEST(Interaction, TabMovesTheFocusEnterClicksAndTheRingFlagFollowsTheKeyboard) {
    KitHarness h;
    Column col;
    h.scene([&](Ui& ui) { col.draw(ui); });
    h.frame();
    EXPECT_FALSE(h.focus_visible());

    h.key(ImGuiKey_Tab);
    EXPECT_TRUE(col.at(0).has_focus);
    EXPECT_TRUE(h.require("A").focused);
    EXPECT_TRUE(h.kit().focus_visible());
    h.key(ImGuiKey_Tab, true);  // Shift-Tab wraps to the last
    EXPECT_TRUE(col.at(2).has_focus);

    // Enter clicks the focused item in the frame of the key.
    ImGui::GetIO().KeysDown[ImGuiKey_Enter] = true;
    h.frame();
    EXPECT_TRUE(col.at(2).clicked);
    ImGui::GetIO().KeysDown[ImGuiKey_Enter] = false;
    h.frame();
    EXPECT_FALSE(col.at(2).clicked);

    // A pointer press focuses what it lands on and hides the ring.
    h.click("B");
    EXPECT_TRUE(col.at(1).has_focus);
    EXPECT_FALSE(h.kit().focus_visible());
    // A press on nothing focusable takes the focus away.
    h.move_to(Point{700, 700});
    h.press();
    h.release();
    EXPECT_EQ(h.kit().focus().focused(), std::nullopt);
}

TEST(Interaction, DragsReportStartMovementAndStopAndAreNotClicks) {
    KitHarness h;
    Response r;
    h.scene([&](Ui& ui) { r = ui.allocate({200, 200}, ui.id("pad"), Sense::Drag, true, "pad"); });
    h.frame();
    h.move_to(Point{50, 50});
    h.press();
    h.move_to(Point{80, 50});
    EXPECT_TRUE(r.drag_started);
    EXPECT_TRUE(r.dragged);
    // 80 - 50 = 30: the first report holds the whole way from the press.
    EXPECT_EQ(r.drag_delta, (Point{30, 0}));
    h.move_to(Point{90, 60});
    EXPECT_FALSE(r.drag_started);
    // The delta is the movement since the last frame, not since the press: from (80, 50) to (90,
    // 60).
    EXPECT_EQ(r.drag_delta, (Point{10, 10}));
    h.release();
    EXPECT_TRUE(r.drag_stopped);
    EXPECT_FALSE(r.clicked);
}

TEST(Interaction, SecondaryClicksAndItemsBehindAWindowEdge) {
    KitHarness h;
    Response r, clipped;
    h.scene([&](Ui& root) {
        r = root.allocate({100, 20}, root.id("row"), Sense::Click, true, "row");
        // The last argument clips the scope to its 50 px square, while the item inside is 200 px
        // wide.
        Ui small = root.child({0, 100, 50, 50}, Flow::TopDown, 1, true);
        clipped = small.allocate({200, 20}, small.id("wide"), Sense::Click, true, "wide");
    });
    h.frame();
    h.move_to("row");
    // Button 1 is the secondary one. It reports a click of its own kind and leaves clicked false.
    h.press(1);
    h.release(1);
    EXPECT_TRUE(r.secondary_clicked);
    EXPECT_FALSE(r.clicked);
    h.move_to(Point{120, 110});  // on the wide item, outside its scope's clip
    EXPECT_FALSE(clipped.hovered);
    h.move_to(Point{20, 110});
    EXPECT_TRUE(clipped.hovered);
}

// ---- Time ----

TEST(Tips, ATipIsDueAfterThePointerRestsAndTheKitAsksForThatFrame) {
    KitHarness h;
    Response r;
    bool due = false;
    h.scene([&](Ui& ui) {
        r = ui.allocate({100, 20}, ui.id("item"), Sense::Click, true, "item");
        due = ui.kit().tip_due(r);
    });
    h.frame();
    EXPECT_FALSE(h.shell().after);  // nothing hovered: no frame wanted
    h.move_to("item");
    EXPECT_FALSE(due);
    ASSERT_TRUE(h.shell().after);
    // At rest no more input arrives, so the kit itself has to ask for the frame in which the tip
    // falls due.
    EXPECT_NEAR(*h.shell().after, Kit::kTipDelay, 1e-6);
    h.wait(0.3);
    EXPECT_FALSE(due);
    h.move_to(Point{40, 10});  // moving restarts the wait
    // 0.6 s have passed since the pointer arrived but only 0.3 s since it last moved, and only the
    // latter counts. The 0.25 s below bring it to 0.55 s, enough for the tip.
    h.wait(0.3);
    EXPECT_FALSE(due);
    h.wait(0.25);
    EXPECT_TRUE(due);
    h.move_to(Point{45, 12});  // once shown it stays while hovered
    EXPECT_TRUE(due);
    // A press hides the tip, though the pointer is still on the item.
    h.press();
    EXPECT_FALSE(due);
}

TEST(Animation, MovesTowardsItsTargetAndAsksForFramesOnlyWhileMoving) {
    KitHarness h;
    bool on = false;
    float value = -1;
    h.scene([&](Ui& ui) { value = ui.kit().animate_bool(ui.id("a"), on, 0.2f); });
    h.frame();
    EXPECT_EQ(value, 0.0f);
    // The count of delayed frame requests so far. If it has not risen later, the resting animation
    // asked for nothing.
    const int idle = h.shell().delayed;
    h.frames(5);
    EXPECT_EQ(h.shell().delayed, idle);  // at rest: no frame asked for
    on = true;
    h.frame();
    h.wait(0.1);
    // The frame drawn before the wait already moves the value by one frame's share, which comes on
    // top of 0.1 / 0.2 = 0.5.
    EXPECT_NEAR(value, 0.5f + float(testing::FrameDriver::kFrame) / 0.2f, 1e-4);
    EXPECT_GT(h.shell().delayed, idle);
    h.wait(0.5);
    // The value stops exactly at its target and does not overshoot, which lets the requests end.
    EXPECT_EQ(value, 1.0f);
    const int settled = h.shell().delayed;
    h.frames(3);
    EXPECT_EQ(h.shell().delayed, settled);
    // 1 - (1 - 0.5)^3 = 0.875.
    EXPECT_NEAR(ease_out_cubic(0.5f), 0.875f, 1e-6);
}

TEST(Kit, EndOfFrameHooksRunEveryFrameAndAKeyReplacesItsHook) {
    KitHarness h;
    std::vector<int> runs;
    h.kit().at_end_of_frame(1, [&] { runs.push_back(1); });
    h.kit().at_end_of_frame(2, [&] { runs.push_back(2); });
    h.frame();
    EXPECT_EQ(runs, (std::vector<int>{1, 2}));
    // The new hook takes the old one's place in the order, so 10 still runs before 2.
    h.kit().at_end_of_frame(1, [&] { runs.push_back(10); });
    runs.clear();
    // Two frames show that a hook stays registered and is not used up by its first run.
    h.frames(2);
    EXPECT_EQ(runs, (std::vector<int>{10, 2, 10, 2}));
}


TEST(DragAndDrop, APayloadLivesUntilATargetTakesItOrTheButtonGoesUp) {
    KitHarness h;
    std::optional<int> dropped;
    bool drop_here = false;
    h.scene([&](Ui& ui) {
        const Response r = ui.allocate({100, 20}, ui.id("source"), Sense::Drag, true, "source");
        // The payload is set once, in the frame where the drag starts, and the kit holds it from
        // then on.
        if (r.drag_started) ui.kit().set_drag_payload(7);
        const Rect target = ui.allocate_rect({100, 20});
        const auto p = ui.kit().pointer();
        // The pointer may be absent, so it is tested before it is read. The release frame is the
        // target's one chance: a payload that nobody takes in it is gone afterwards.
        if (drop_here && ui.kit().primary_released() && p && contains(target, *p))
            dropped = ui.kit().take_drag_payload<int>();
    });
    h.frame();
    // Dropped where nothing takes it: gone after the release.
    h.move_to("source");
    h.press();
    h.move_to(Point{50, 60});
    ASSERT_NE(h.kit().drag_payload<int>(), nullptr);
    EXPECT_EQ(*h.kit().drag_payload<int>(), 7);
    h.release();
    EXPECT_FALSE(h.kit().has_drag_payload());
    EXPECT_FALSE(dropped);

    // Dropped on the target: taken once.
    drop_here = true;
    h.move_to("source");
    h.press();
    // On the target, which lies below the source, whereas y = 60 above was past it.
    h.move_to(Point{50, 38});
    h.release();
    EXPECT_EQ(dropped, 7);
    EXPECT_FALSE(h.kit().has_drag_payload());
}

TEST(DiscardFrame, AskedForFrameIsMarkedAndTheNextIsWantedAtOnce) {
    KitHarness h;
    bool discard = true;
    h.scene([&](Ui& ui) {
        if (discard) ui.kit().discard_frame("layout changed");
    });
    h.frame();
    EXPECT_TRUE(h.kit().frame_discarded());
    EXPECT_EQ(h.kit().discard_reason(), std::optional<std::string>("layout changed"));
    // A delay of 0 asks for the next frame at once, to replace the one given up.
    EXPECT_EQ(h.shell().after, std::optional<double>(0.0));
    discard = false;
    // The mark belongs to a single frame and is cleared by the next one that does not ask again.
    h.frame();
    EXPECT_FALSE(h.kit().frame_discarded());
}

}  // namespace
}  // namespace korvel::ui
