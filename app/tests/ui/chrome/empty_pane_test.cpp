/*
 * Checks the body shown in a split pane that holds no tab: its hint, the "Open here" list of tabs
 * to put there, and the numbered pane badge. The geometry tests call the layout functions on bare
 * numbers, so a wrong constant shows up without a frame being drawn. The frame tests draw the body
 * through the kit harness, change the fixture's state, draw again, and read back the painted ops,
 * the labelled items and the queued actions.
 */
#include "ui/chrome/empty_pane.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/workbench/workspace.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using app::AppAction;
using app::Tab;
namespace act = app::action;

using testing::map_tab;

// The names differ by index, so each tab can be told apart as a value and found in a frame by its
// label.
app::WorkbenchState with_tabs(std::size_t n) {
    app::WorkbenchState app;
    for (std::size_t i = 0; i < n; ++i) app.tabs.push_back(map_tab("t" + std::to_string(i) + ".json"));
    return app;
}

// The wrap is the body less 32 px, held between 40 and 290: 200 gives 168, while 60 would give 28
// and is raised to 40.
TEST(EmptyPaneGeometry, HintWrapIsClamped) {
    struct Case {
        float body, wrap;
    };
    for (const Case& c :
         {Case{0, 40}, Case{-50, 40}, Case{60, 40}, Case{200, 168}, Case{322, 290}, Case{900, 290}})
        EXPECT_FLOAT_EQ(empty_pane_hint_wrap(c.body), c.wrap) << c.body;
}

// The height is 74.85 px plus the hint's height; a list adds 36 px once and 29 px for each row, so
// five rows add 36 + 145. Without rows the 36 px go too.
TEST(EmptyPaneGeometry, ContentHeight) {
    EXPECT_FLOAT_EQ(empty_pane_content_height(36, 0), 110.85f);
    EXPECT_FLOAT_EQ(empty_pane_content_height(36, 1), 110.85f + 36 + 29);
    EXPECT_FLOAT_EQ(empty_pane_content_height(18, 5), 92.85f + 36 + 145);
}

// The margin is 48 px in all, so content of 112 px just fits in 160. A body that fits centres its
// content on a whole pixel: 100 + (401 - 110.85) / 2 is 245.075, which becomes 245.
TEST(EmptyPaneGeometry, ScrollsWhenShorterThanContentAndMargin) {
    EXPECT_FALSE(empty_pane_scrolls(160, 112));
    EXPECT_TRUE(empty_pane_scrolls(159.5f, 112));
    EXPECT_FLOAT_EQ(empty_pane_top(Rect{0, 100, 300, 401}, 110.85f), 245);
}

TEST(EmptyPaneGeometry, ListWidthAndRows) {
    struct Case {
        float body, width;
    };
    // The list is the body less 32 px, at most 320 px, and never under 1 px.
    for (const Case& c : {Case{500, 320}, Case{300, 268}, Case{20, 1}}) {
        const SuggestionList l = suggestion_list(10, 200, c.body, 36);
        EXPECT_FLOAT_EQ(l.width, c.width) << c.body;
        EXPECT_FLOAT_EQ(l.left, 200 - c.width / 2) << c.body;
        EXPECT_FLOAT_EQ(l.top, 10 + 74.85f + 36 + 14) << c.body;
    }
    // Rows start 22 px below the list's top and follow every 29 px, 28 px of row and 1 px of gap:
    // row 2 lies at 100 + 22 + 58 = 180.
    const SuggestionList l{40, 320, 100};
    EXPECT_EQ(suggestion_row(l, 0), (Rect{40, 122, 320, 28}));
    EXPECT_EQ(suggestion_row(l, 2), (Rect{40, 180, 320, 28}));
}

// Tab 1 is already in a pane and is left out; of the six others the list stops at five, so tab 6
// is missing. The results are indices into the open tabs, not positions in the list.
TEST(EmptyPaneSuggestions, FirstFiveUnshownTabs) {
    app::WorkbenchState app = with_tabs(7);
    app.editor.layout = app::PaneLayout::Columns2;
    app.editor.panes = {app.tabs[1], std::nullopt};
    EXPECT_EQ(empty_pane_suggestions(app), (std::vector<std::size_t>{0, 2, 3, 4, 5}));

    app::WorkbenchState all = with_tabs(2);
    all.editor.layout = app::PaneLayout::Columns3;
    all.editor.panes = {all.tabs[0], std::nullopt, all.tabs[1]};
    EXPECT_TRUE(empty_pane_suggestions(all).empty());
}

TEST(PaneBadge, WidthAndColours) {
    testing::HeadlessGui gui;
    // The badge is its text plus 8 px, but at least 16 px wide: a text of 6 would give 14 and is
    // widened.
    EXPECT_FLOAT_EQ(pane_badge_width(0), 16);
    EXPECT_FLOAT_EQ(pane_badge_width(6), 16);
    EXPECT_FLOAT_EQ(pane_badge_width(12), 20);
    for (bool dark : {true, false}) {
        const ThemeColors& t = dark ? dark_theme : light_theme;
        {
            RecordingBackend rec;
            Painter p(rec);
            const float w = paint_pane_badge(p, 0, true, t, 10, 50.3f);
            EXPECT_GE(w, 16);
            ASSERT_EQ(rec.ops.size(), 2u);
            EXPECT_EQ(rec.ops[0].kind, PaintKind::Fill);
            EXPECT_EQ(rec.ops[0].color, t.primary);
            // The y passed in is the badge's middle: 50.3 - 8 = 42.3 is drawn at 42.
            EXPECT_EQ(rec.ops[0].rect, (Rect{10, 42, w, 16}));
            EXPECT_FLOAT_EQ(rec.ops[0].radius, 3);
            EXPECT_EQ(rec.ops[1].text, "1");
            EXPECT_EQ(rec.ops[1].color, t.text_on_primary);
        }
        {
            RecordingBackend rec;
            Painter p(rec);
            EXPECT_GE(paint_pane_badge(p, 3, false, t, 0, 8), 16);
            ASSERT_EQ(rec.ops.size(), 2u);
            EXPECT_EQ(rec.ops[0].kind, PaintKind::Stroke);
            EXPECT_EQ(rec.ops[0].color, t.outline);
            EXPECT_EQ(rec.ops[1].text, "4");
            EXPECT_EQ(rec.ops[1].color, t.text_muted);
        }
    }
}

// Three open tabs in a two-column split, with the first tab in pane 0 and the empty body drawn for
// pane 1. The scene reads the members anew in each frame, so a test changes them and calls frame()
// to see the effect.
class EmptyPaneFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        app_ = with_tabs(3);
        app_.editor.layout = app::PaneLayout::Columns2;
        app_.editor.panes = {app_.tabs[0], std::nullopt};
        app_.editor.focused_pane = 0;
        h_.scene([this](Ui& ui) {
            Ui body = ui.child(body_, Flow::TopDown, 1, true);
            show_empty_pane_body(body, app_, 1, actions_);
        });
        h_.frame();
    }
    std::vector<PaintOp> fills_of(Color32 c) {
        std::vector<PaintOp> out;
        for (const PaintOp& op : h_.ops_of(PaintKind::Fill))
            if (op.color == c) out.push_back(op);
        return out;
    }

    app::WorkbenchState app_;
    Rect body_{0, 0, 600, 500};
    std::vector<AppAction> actions_;
    // Declared last and so destroyed first, while the members its scene refers to still exist.
    testing::KitHarness h_;
};

TEST_F(EmptyPaneFrames, TextsOfAnUnfocusedPane) {
    EXPECT_EQ(h_.texts("Open here").size(), 1u);
    EXPECT_EQ(h_.item("t0.json"), nullptr);  // shown in pane 1
    EXPECT_NE(h_.item("t1.json"), nullptr);
    EXPECT_NE(h_.item("t2.json"), nullptr);
    bool other_hint = false;
    for (const PaintOp& op : h_.ops_of(PaintKind::Text))
        other_hint = other_hint || op.text.find("Drag a tab") == 0;
    EXPECT_TRUE(other_hint);
}

TEST_F(EmptyPaneFrames, FocusedPaneHint) {
    app_.editor.focused_pane = 1;
    h_.frame();
    bool focused_hint = false;
    for (const PaintOp& op : h_.ops_of(PaintKind::Text))
        focused_hint = focused_hint || op.text.find("Click a tab") == 0;
    EXPECT_TRUE(focused_hint);
}

// The tab sits in the list's second row, yet the action carries its index among the open tabs, 2,
// followed by the pane's index, 1.
TEST_F(EmptyPaneFrames, SuggestionClickPutsTheTabInThisPane) {
    h_.click("t2.json");
    EXPECT_EQ(actions_, (std::vector<AppAction>{act::PutTabInPane{2, 1}}));
}

TEST_F(EmptyPaneFrames, NoListWhenEveryTabIsShown) {
    // Only the tab already in pane 0 remains, so there is nothing to suggest.
    app_.tabs.resize(1);
    h_.frame();
    EXPECT_TRUE(h_.texts("Open here").empty());
}

TEST_F(EmptyPaneFrames, CentredInATallBodyAndScrolledFromTwentyFourPixelsInAShortOne) {
    const std::vector<PaintOp> tall = fills_of(current_theme().fill_sunken);
    ASSERT_EQ(tall.size(), 1u);  // the icon tile
    EXPECT_FLOAT_EQ(tall[0].rect.x, 280);
    EXPECT_GT(tall[0].rect.y, 100);

    // Even without the hint, 74.85 + 36 + 58 px of content exceed 150, so the body scrolls and the
    // tile starts at 40 + 24 = 64.
    body_ = Rect{0, 40, 600, 150};
    h_.frame();
    const std::vector<PaintOp> short_body = fills_of(current_theme().fill_sunken);
    ASSERT_EQ(short_body.size(), 1u);
    EXPECT_FLOAT_EQ(short_body[0].rect.y, 64);
    // The rows below the visible part still exist; clicking a visible one works.
    ASSERT_NE(h_.item("t1.json"), nullptr);
}

}  // namespace
}  // namespace korvel::ui
