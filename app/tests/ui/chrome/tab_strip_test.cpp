/*
 * Checks the tab strip at two levels: the pure functions for widths, positions, tooltip text and
 * menu items get literal inputs, and a fixture draws the whole strip frame by frame under a
 * simulated pointer. The fixture's scene reads its members anew in each frame, so a test changes a
 * member, runs a frame, then looks at the recorded items and paint operations. Clicks and drags
 * only append to the fixture's action list; nothing here applies them, so the tabs stay as the
 * test set them.
 */
#include "ui/chrome/tab_strip.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/workbench/workspace.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using app::AppAction;
using app::Tab;
namespace act = app::action;

using testing::map_tab;

// The one saved connection behind the strip; the fixture's Traffic tab refers to it by row index
// 0.
app::ConnRow tcp_row() {
    app::ConnRow row;
    row.id = "pump";
    row.name = "Pump house";
    row.initials = "PH";
    row.colour = Color32::rgb(0x40, 0xA0, 0x60);
    row.transport = app::row_transport::Tcp{"127.0.0.1", 502};
    return row;
}

// ---- Metrics ----

TEST(TabButtonMetrics, FixedPartAndTitleRoom) {
    struct Case {
        float name, badge_advance, title;
        // The fixed part is 88 px plus the name and the badge advance, and the limit is what
        // remains of 300. First case: 88 + 60 = 148, 300 - 148 = 152, and 148 + 50 = 198 for the
        // button.
        float fixed, limit, width;
    };
    const Case cases[] = {
        // Short title: the button is as wide as its parts.
        {60, 0, 50, 148, 152, 198},
        // With a badge: it takes its room from the title's.
        {60, 23, 50, 171, 129, 221},
        // A title wider than the room left is shown elided to it: the button is 300 px.
        {60, 0, 400, 148, 152, 300},
        // A name so long the title gets no room: never wider than 300.
        {250, 23, 30, 361, 0, 300},
    };
    for (const Case& c : cases) {
        const TabButtonMetrics m = tab_button_metrics(c.name, c.badge_advance);
        EXPECT_FLOAT_EQ(m.fixed, c.fixed) << c.name;
        EXPECT_FLOAT_EQ(m.title_limit, c.limit) << c.name;
        // The title is cut to its limit before the width is asked for, so 400 counts as 152. In
        // the last case the title counts as 0, yet the fixed 361 is still capped at 300.
        EXPECT_FLOAT_EQ(tab_button_width(m, std::min(c.title, m.title_limit)), c.width) << c.name;
    }
}

TEST(TabButtonMetrics, BadgeAdvance) {
    // No badge means no gap either, so the advance is 0 and not 7.
    EXPECT_FLOAT_EQ(tab_badge_advance(std::nullopt), 0);
    EXPECT_FLOAT_EQ(tab_badge_advance(6.0f), 23);  // the least badge, 16 px, and 7 after it
    EXPECT_FLOAT_EQ(tab_badge_advance(8.0f), 23);
    EXPECT_FLOAT_EQ(tab_badge_advance(12.0f), 27);  // text + 8 + 7
}

TEST(TabButtonMetrics, PartsFollowEachOther) {
    const TabButtonParts p = tab_button_parts(50, 60, 23);
    // Worked through: the title starts at 48 and is 50 wide, 7 px on is 105, the name of 60 and
    // another 7 px give 172, and the badge advance of 23 gives 195.
    EXPECT_EQ(p, (TabButtonParts{12, 34, 48, 105, 172, 195}));
    // Without a badge the close button follows the name by 7 px, and the button ends 6 px after it.
    const TabButtonParts q = tab_button_parts(50, 60, 0);
    EXPECT_FLOAT_EQ(q.close, 172);
    EXPECT_FLOAT_EQ(q.close + 20 + 6, tab_button_width(tab_button_metrics(60, 0), 50));
}

TEST(TabButtonMetrics, MeasuredLongTitleIsElidedToTheLimit) {
    testing::HeadlessGui gui;
    app::WorkbenchState app;
    // One title that fits and one far too long for any button, so both sides of the limit are
    // measured with real text.
    app.tabs = {map_tab("a.json"), map_tab(std::string(200, 'w') + ".json")};
    const std::vector<float> widths = tab_button_widths(app, false);
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_LT(widths[0], 300);
    // 88 px is the fixed part before any name is added, so even a short tab must be wider.
    EXPECT_GT(widths[0], 88);
    EXPECT_LE(widths[1], 300);
    // Elision drops whole characters and may stop a little short of 300; the lower bound shows
    // that the room is used nearly to the end.
    EXPECT_GT(widths[1], 290);
    // The strip is the plain sum of its buttons, with no gaps. The fixture uses this sum as the
    // scroll area's content width.
    EXPECT_FLOAT_EQ(tab_strip_width(app, false), widths[0] + widths[1]);
}

// ---- Texts ----

TEST(TabTipText, Forms) {
    struct Case {
        std::optional<std::string> transport;
        // Counted from 0, while the text counts from 1: pane 2 reads "In pane 3".
        std::optional<std::size_t> pane;
        std::string want;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Devices\nWorkspace"},
        {"TCP \xC2\xB7 127.0.0.1:502", std::nullopt,
         "Devices\nWorkspace \xC2\xB7 TCP \xC2\xB7 127.0.0.1:502"},
        {std::nullopt, 2, "Devices\nWorkspace\nIn pane 3"},
        {"RTU \xC2\xB7 9600 8N1", 0, "Devices\nWorkspace \xC2\xB7 RTU \xC2\xB7 9600 8N1\nIn pane 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(tab_tip_text("Devices", "Workspace", c.transport, c.pane), c.want);
}

// Separators become "---", so a single vector comparison checks the labels, their order and where
// the separators stand.
std::vector<std::string> labels(const std::vector<TabMenuItem>& items) {
    std::vector<std::string> out;
    for (const TabMenuItem& i : items) out.push_back(i.separator ? "---" : i.label);
    return out;
}

TEST(TabMenuItems, SingleLayoutEndsWithOpenToTheSide) {
    // Tab 1 of three, without a split layout, so there are no panes to offer and no pane that
    // shows the tab.
    const std::vector<TabMenuItem> items = tab_menu_items(1, 3, false, {}, std::nullopt);
    EXPECT_EQ(labels(items),
              (std::vector<std::string>{"Close", "Close others", "Close all", "---", "Open to the side"}));
    EXPECT_EQ(items[0].icon, std::string(icon::x));
    EXPECT_EQ(items[0].shortcut, "Ctrl W");
    EXPECT_EQ(items[0].action, AppAction(act::CloseTab{1}));
    EXPECT_TRUE(items[1].enabled);
    EXPECT_EQ(items[1].action, AppAction(act::CloseOtherTabs{1}));
    EXPECT_EQ(items[2].action, AppAction(act::CloseAllTabs{}));
    // A separator carries no action at all.
    EXPECT_FALSE(items[3].action);
    EXPECT_EQ(items[4].icon, std::string(icon::panel_right));
    EXPECT_EQ(items[4].shortcut, "Ctrl \\");
    EXPECT_EQ(items[4].action, AppAction(act::OpenTabToSide{1}));
}

TEST(TabMenuItems, CloseOthersDisabledWithOneTab) {
    const std::vector<TabMenuItem> items = tab_menu_items(0, 1, false, {}, std::nullopt);
    EXPECT_FALSE(items[1].enabled);
    // Index 3 is the separator and index 1 was checked above, so only the other three are looked
    // at.
    for (std::size_t i : {0u, 2u, 4u}) EXPECT_TRUE(items[i].enabled) << i;
}

TEST(TabMenuItems, GridSkipsThePaneShowingTheTab) {
    const std::vector<std::optional<Tab>> panes = {map_tab("a.json"), std::nullopt, map_tab("c.json"),
                                                   std::nullopt};
    // The last argument names the pane that already shows the tab; pane 0 is therefore left out of
    // the list.
    const std::vector<TabMenuItem> items = tab_menu_items(0, 3, true, panes, 0);
    const std::vector<std::string> got = labels(items);
    // Five leading items and one for each of the three remaining panes. With no pane to skip, the
    // same grid gives 5 + 4 = 9.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(
        std::vector<std::string>(got.begin() + 5, got.end()),
        (std::vector<std::string>{"Open in pane 2 (empty)", "Open in pane 3", "Open in pane 4 (empty)"}));
    // The action holds the tab index and then the pane index from 0, so "Open in pane 2" puts the
    // tab in pane 1.
    EXPECT_EQ(items[5].action, AppAction(act::PutTabInPane{0, 1}));
    EXPECT_EQ(items[6].action, AppAction(act::PutTabInPane{0, 2}));
    EXPECT_EQ(items[7].action, AppAction(act::PutTabInPane{0, 3}));
    // A tab that no pane shows may go into any of them.
    EXPECT_EQ(tab_menu_items(2, 3, true, panes, std::nullopt).size(), 9u);
}

// ---- The strip in frames ----

class TabStripFrames : public ::testing::Test {
  protected:
    // Fills the state before the first frame, which must run here so that the tests find items to
    // measure and click.
    void SetUp() override {
        app_.rows = {tcp_row()};
        app_.tabs = {map_tab("alpha.json"), map_tab("beta.json"), map_tab("gamma.json"),
                     Tab{0, app::tab_kind::Traffic{}}};
        app_.active_tab = 0;
        h_.scene([this](Ui& ui) {
            TabStripInput in{app_, app::current_tab(app_), split_, changed_, {}, actions_};
            // Copies the drag payload as it stands before the strip is drawn in this frame.
            if (const TabDragPayload* p = ui.kit().drag_payload<TabDragPayload>()) in.payload_at_start = *p;
            ScrollAreaSpec spec;
            spec.horizontal = true;
            spec.vertical = false;
            spec.content = Size{tab_strip_width(app_, split_), kTabButtonHeight};
            ScrollArea area(ui, Rect{0, 0, strip_width_, kTabButtonHeight}, spec);
            // Read before the strip is drawn, so a scroll asked for by the strip reaches this
            // member one frame later.
            scroll_ = area.scroll().x;
            show_tab_strip_row(area.ui(), area, in);
        });
        h_.frame();
    }

    // Uses the item's place in the last frame that ran; run a frame first after changing the
    // state.
    Point centre_of(std::string_view label) { return testing::FrameDriver::centre(h_.require(label).rect); }

    app::WorkbenchState app_;
    bool split_ = false;
    bool changed_ = false;
    float strip_width_ = 1000;
    float scroll_ = 0;
    std::vector<AppAction> actions_;
    // Declared last and so destroyed first, while the members its scene lambda reaches through
    // this still exist.
    testing::KitHarness h_;
};

TEST_F(TabStripFrames, ButtonsTouchAndAreThirtyFivePixelsHigh) {
    const Rect a = h_.require("alpha.json").rect;
    const Rect b = h_.require("beta.json").rect;
    EXPECT_FLOAT_EQ(a.height, 35);
    EXPECT_FLOAT_EQ(b.x, a.x + a.width);
    EXPECT_LE(a.width, 300);
    // The current tab has no connection: its underline is the grey of the workspace, 6 px inside.
    const Color32 grey = Color32::rgb(0x6E, 0x73, 0x80);
    bool underline = false;
    for (const PaintOp& op : h_.ops_of(PaintKind::Fill))
        underline = underline || (op.color == grey && op.rect.x == a.x + 6 && op.rect.width == a.width - 12 &&
                                  op.rect.y == a.y + a.height - 2);
    EXPECT_TRUE(underline);
    // One for each of the three map tabs; the Traffic tab belongs to a saved connection and does
    // not add a fourth.
    EXPECT_EQ(h_.texts("Workspace").size(), 3u);
}

TEST_F(TabStripFrames, CloseButtonTip) {
    h_.move_to("tab-x 0");
    // Lets the pointer rest on the close button for a second, so that the tip has time to appear.
    h_.wait(1.0);
    h_.frame();
    EXPECT_EQ(h_.texts("Close (middle-click)").size(), 1u);
}

TEST_F(TabStripFrames, ClickActivates) {
    h_.click("gamma.json");
    EXPECT_EQ(actions_, (std::vector<AppAction>{act::ActivateTab{2}}));
}

TEST_F(TabStripFrames, MiddleClickClosesATabWhoseCloseGlyphIsHidden) {
    // Only the current tab shows its close glyph while the pointer is elsewhere.
    EXPECT_EQ(h_.texts(icon::x).size(), 1u);
    // Button 2 is the middle one; the context menu test passes 1 for the right one.
    h_.click("beta.json", 2);
    EXPECT_EQ(actions_, (std::vector<AppAction>{act::CloseTab{1}}));
}

TEST_F(TabStripFrames, CloseButtonClosesAndNothingElse) {
    h_.move_to("beta.json");
    EXPECT_EQ(h_.texts(icon::x).size(), 2u);  // hovered and current
    h_.click("tab-x 1");
    // Comparing the whole list also shows that the tab under the close button did not queue its
    // own ActivateTab.
    EXPECT_EQ(actions_, (std::vector<AppAction>{act::CloseTab{1}}));
}

TEST_F(TabStripFrames, ContextMenuCloseQueuesCloseTab) {
    h_.click("gamma.json", 1);
    // The menu is looked for one frame after the click that opens it.
    h_.frame();
    ASSERT_NE(h_.item("Close others"), nullptr);
    EXPECT_TRUE(actions_.empty());
    // The menu opens at the pointer.
    const Point at = centre_of("gamma.json");
    const Rect first = h_.require("Close").rect;
    EXPECT_NEAR(first.x, at.x + 5, 1);
    EXPECT_NEAR(first.y, at.y + 5, 1);
    h_.click("Close");
    EXPECT_EQ(actions_, (std::vector<AppAction>{act::CloseTab{2}}));
    h_.frame();
    EXPECT_EQ(h_.item("Close others"), nullptr);  // the click closed the menu
}

TEST_F(TabStripFrames, DragOntoAnotherTabMovesIt) {
    const Point from = centre_of("alpha.json");
    const Point to = centre_of("gamma.json");
    h_.move_to(from);
    h_.press();
    // Two short moves turn the press into a drag, so the payload exists before the pointer jumps
    // to the target.
    h_.move_to(Point{from.x + 20, from.y});
    h_.move_to(Point{from.x + 40, from.y});
    ASSERT_NE(h_.kit().drag_payload<TabDragPayload>(), nullptr);
    EXPECT_EQ(h_.kit().drag_payload<TabDragPayload>()->title, "alpha.json");
    h_.move_to(to);
    // The insertion bar along the target's left edge.
    const Rect target = h_.require("gamma.json").rect;
    bool bar = false;
    for (const PaintOp& op : h_.ops_of(PaintKind::Fill))
        bar = bar ||
              (op.rect == Rect{target.x, target.y, 2, target.height} && op.color == current_theme().primary);
    EXPECT_TRUE(bar);
    h_.release();
    // Source index first, then the index of the tab it was dropped on.
    EXPECT_EQ(actions_, (std::vector<AppAction>{act::MoveTab{0, 2}}));
    EXPECT_FALSE(h_.kit().has_drag_payload());
}

TEST_F(TabStripFrames, DragOntoItselfDoesNothing) {
    // Makes alpha a tab that is not current, so the fill checks below look at an ordinary button
    // being dragged.
    app_.active_tab = 3;
    h_.frame();
    const Rect a = h_.require("alpha.json").rect;
    h_.move_to(Point{a.x + 10, a.y + 10});
    h_.press();
    h_.move_to(Point{a.x + 40, a.y + 12});
    // Still inside alpha: 60 px is less than the 88 px fixed part that every button has.
    h_.move_to(Point{a.x + 60, a.y + 14});
    ASSERT_TRUE(h_.kit().has_drag_payload());
    for (const PaintOp& op : h_.ops_of(PaintKind::Fill)) {
        // A 2 px wide fill in the primary colour would be the insertion bar.
        EXPECT_FALSE(op.rect.width == 2 && op.color == current_theme().primary);
        // While a tab is dragged no button shows its hover fill, not even the dragged one.
        EXPECT_NE(op.color, current_theme().fill_sunken);
    }
    h_.release();
    EXPECT_TRUE(actions_.empty());
}

TEST_F(TabStripFrames, CurrentTabScrollsIntoViewOnceWhenItChanged) {
    // Three buttons of at least 88 px take 264 px, so the fourth tab starts outside a 200 px view.
    strip_width_ = 200;
    app_.active_tab = 3;
    changed_ = true;
    h_.frame();
    h_.frame();  // the offsets the frame set are kept
    EXPECT_GT(scroll_, 0);
    changed_ = false;
    const float shown = scroll_;
    // The current tab is the same and the flag is off, so the strip must leave the offset alone.
    h_.frame();
    EXPECT_FLOAT_EQ(scroll_, shown);
}

TEST_F(TabStripFrames, SplitLayoutShowsPaneBadges) {
    app_.editor.layout = app::PaneLayout::Columns2;
    // The first pane shows alpha and the second gamma, so badges 1 and 2 each appear once and beta
    // has none.
    app_.editor.panes = {app_.tabs[0], app_.tabs[2]};
    app_.editor.focused_pane = 1;
    split_ = true;
    h_.frame();
    EXPECT_EQ(h_.texts("1").size(), 1u);
    EXPECT_EQ(h_.texts("2").size(), 1u);
    // A badge takes room: the button with one is wider than without.
    split_ = false;
    // Still the split layout's width: the flag has changed, but no frame has run since.
    const float with = h_.require("alpha.json").rect.width;
    h_.frame();
    EXPECT_GT(with, h_.require("alpha.json").rect.width);
}

}  // namespace
}  // namespace korvel::ui
