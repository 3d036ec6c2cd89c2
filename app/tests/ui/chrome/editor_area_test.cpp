// The editor area: its geometry (tab row, pane grid, layout picker, header text) and, frame by frame,
// the drop targets of a dragged tab, focusing a pane by a press, the pane buttons and the layout picker.
#include "ui/chrome/editor_area.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/engine/shared.hpp"
#include "model/saved/state.hpp"
#include "ui/chrome/tab_strip.hpp"
#include "ui/kit/scroll_area.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {
namespace {

using app::PaneLayout;
using testing::KitHarness;

// ---- Geometry ----

TEST(PaneSlots, GridCellsRoundTheirNearEdgesAndTheLastReachTheFarEdges) {
    struct Case {
        Rect area;
        PaneLayout layout;
        std::optional<std::size_t> maximized;
        std::vector<PaneSlot> slots;
    };
    const Case cases[] = {
        {{0, 36, 1000, 600}, PaneLayout::Single, std::nullopt, {{0, {0, 36, 1000, 600}}}},
        {{0, 36, 1001, 600},
         PaneLayout::Columns2,
         std::nullopt,
         {{0, {0, 36, 500, 600}}, {1, {501, 36, 500, 600}}}},
        // Cells of 499.5 px: the second starts at 500.5 rounded, the first keeps its fraction.
        {{0, 0, 1000, 600},
         PaneLayout::Columns2,
         std::nullopt,
         {{0, {0, 0, 499.5f, 600}}, {1, {501, 0, 499, 600}}}},
        {{0, 0, 1000, 600},
         PaneLayout::Columns3,
         std::nullopt,
         {{0, {0, 0, 998.0f / 3, 600}}, {1, {334, 0, 998.0f / 3, 600}}, {2, {667, 0, 333, 600}}}},
        {{10, 20, 801, 601},
         PaneLayout::Grid2x2,
         std::nullopt,
         {{0, {10, 20, 400, 300}},
          {1, {411, 20, 400, 300}},
          {2, {10, 321, 400, 300}},
          {3, {411, 321, 400, 300}}}},
        // A maximized pane fills the area alone; one past the panes is no maximized pane.
        {{10, 20, 801, 601}, PaneLayout::Grid2x2, 2, {{2, {10, 20, 801, 601}}}},
        {{0, 0, 1001, 600}, PaneLayout::Columns2, 5, {{0, {0, 0, 500, 600}}, {1, {501, 0, 500, 600}}}},
        // Too small for the gaps: every pane keeps a pixel.
        {{0, 0, 2, 0},
         PaneLayout::Columns3,
         std::nullopt,
         {{0, {0, 0, 1, 1}}, {1, {1, 0, 1, 1}}, {2, {2, 0, 1, 1}}}},
    };
    for (const Case& c : cases) {
        const std::vector<PaneSlot> got = pane_slots(c.area, c.layout, c.maximized);
        ASSERT_EQ(got.size(), c.slots.size()) << int(c.layout);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].pane, c.slots[i].pane);
            EXPECT_FLOAT_EQ(got[i].rect.x, c.slots[i].rect.x) << int(c.layout) << " pane " << i;
            EXPECT_FLOAT_EQ(got[i].rect.y, c.slots[i].rect.y) << int(c.layout) << " pane " << i;
            EXPECT_FLOAT_EQ(got[i].rect.width, c.slots[i].rect.width) << int(c.layout) << " pane " << i;
            EXPECT_FLOAT_EQ(got[i].rect.height, c.slots[i].rect.height) << int(c.layout) << " pane " << i;
        }
    }
}

TEST(PaneSlots, HeaderAndBodySplitAPaneAndAnEmptyBodyIsNone) {
    EXPECT_EQ(pane_header_rect(Rect{5, 10, 300, 200}), (Rect{5, 10, 300, 30}));
    EXPECT_EQ(pane_body_rect(Rect{5, 10, 300, 200}), (Rect{5, 40, 300, 170}));
    EXPECT_EQ(pane_body_rect(Rect{5, 10, 300, 31}), (Rect{5, 40, 300, 1}));
    EXPECT_EQ(pane_body_rect(Rect{5, 10, 300, 30}), std::nullopt);
    EXPECT_EQ(pane_body_rect(Rect{5, 10, 300, 12}), std::nullopt);
    EXPECT_EQ(pane_header_rect(Rect{5, 10, 300, 12}), (Rect{5, 10, 300, 12}));
}

TEST(TabRow, AreasFromTheRightWithAndWithoutTheOverflowButton) {
    struct Case {
        Rect row;
        bool overflow;
        TabRowAreas areas;
    };
    const Case cases[] = {
        {{0, 0, 800, 36}, false, {{0, 0, 763, 35}, {763, 0, 37, 35}, std::nullopt, 35.5f}},
        {{0, 0, 800, 36}, true, {{0, 0, 731, 35}, {731, 0, 37, 35}, Rect{768, 0, 32, 35}, 35.5f}},
        {{40, 100, 500, 36}, true, {{40, 100, 431, 35}, {471, 100, 37, 35}, Rect{508, 100, 32, 35}, 135.5f}},
        // Narrower than the buttons: the strip has nothing left, the layout area what remains.
        {{0, 0, 50, 36}, true, {{0, 0, 0, 35}, {0, 0, 18, 35}, Rect{18, 0, 32, 35}, 35.5f}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tab_row_areas(c.row, c.overflow), c.areas) << c.row.width << c.overflow;
    EXPECT_EQ(layout_button_rect(Rect{763, 0, 37, 35}), (Rect{768, 3.5f, 28, 28}));
}

TEST(TabRow, OverflowsOnlyBeyondOnePixel) {
    struct Case {
        float content, visible;
        bool overflows;
    };
    const Case cases[] = {{0, 0, false},     {500, 700, false},   {500, 500, false},
                          {501, 500, false}, {501.5f, 500, true}, {2000, 500, true}};
    for (const Case& c : cases)
        EXPECT_EQ(tab_row_overflows(c.content, c.visible), c.overflows) << c.content << " in " << c.visible;
}

TEST(LayoutPicker, TilesPreviewsAndCells) {
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(layout_tile_rect(Point{100, 50}, i), (Rect{100 + 74.0f * float(i), 50, 68, 91}));
    const Rect preview = layout_preview_rect(Rect{100, 50, 68, 91});
    EXPECT_EQ(preview, (Rect{111, 58, 46, 32}));
    struct Case {
        PaneLayout layout;
        std::vector<Rect> cells;
    };
    const Case cases[] = {
        {PaneLayout::Single, {{114, 61, 40, 26}}},
        {PaneLayout::Columns2, {{114, 61, 19, 26}, {135, 61, 19, 26}}},
        {PaneLayout::Columns3, {{114, 61, 12, 26}, {128, 61, 12, 26}, {142, 61, 12, 26}}},
        {PaneLayout::Grid2x2, {{114, 61, 19, 12}, {135, 61, 19, 12}, {114, 75, 19, 12}, {135, 75, 19, 12}}},
    };
    for (const Case& c : cases) EXPECT_EQ(layout_preview_cells(preview, c.layout), c.cells) << int(c.layout);
}

TEST(PaneHeader, TitleAndNameShrinkInProportionOnlyWhenTheyDoNotFit) {
    struct Case {
        float title, name, space;
        HeaderTextWidths widths;
    };
    const Case cases[] = {
        {100, 50, 200, {100, 50}},                          // room to spare
        {100, 50, 150, {100, 50}},                          // exactly
        {100, 50, 75, {50, 25}},                            // half the room: each half as wide
        {90, 30, 60, {45, 15}},    {100, 50, -10, {0, 0}},  // no room at all
        {0, 0, -5, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(header_text_widths(c.title, c.name, c.space), c.widths)
            << c.title << "+" << c.name << " in " << c.space;
}

// ---- Frames ----

// An application with three open tabs (two on one connection, a decoder without one) and the pane
// context the editor hands to its panes.
struct EditorFixture {
    EditorFixture() {
        app::ConnRow row;
        row.id = "c1";
        row.name = "Line 3 PLC";
        row.initials = "L3";
        row.colour = Color32::rgb(0x4C, 0xAF, 0x50);
        app.rows.push_back(row);
        app.tabs = {app::Tab{0, app::tab_kind::Device{1}}, app::Tab{0, app::tab_kind::Bus{}},
                    app::Tab{std::nullopt, app::tab_kind::Decoder{}}};
        app.active_tab = 0;
    }
    void split(PaneLayout layout, std::vector<std::optional<app::Tab>> slots, std::size_t focused = 0) {
        app.editor.layout = layout;
        app.editor.panes = std::move(slots);
        app.editor.focused_pane = focused;
    }

    app::WorkbenchState app;
    engine::SharedState status;
    std::optional<app::WelcomeRequest> welcome;
    app::Store store;
    std::vector<engine::EngineCommand> engine_queue;
    std::vector<app::AppAction> actions;
    std::optional<app::ModalRequest> modal;
    std::optional<app::PendingToast> toast;
    std::vector<app::ViewRequest> view_requests;
    std::uint64_t last_request_id = 0;
    // The views' bodies, as the application hands them to the panes.
    TabBody tab_body = [this](Ui& body, app::TabViewState& state) {
        ViewContext view{current_theme(), status, store, engine_queue,
                         actions,         toast,  modal, last_request_id};
        show_tab_body(body, view, state);
    };
    PaneContext panes{status, app.rows, welcome, store, app.tab_views, view_requests, tab_body};
    EditorContext ctx{app, actions, panes};
};

struct EditorScene : EditorFixture {
    explicit EditorScene(Size display = Size{1440, 900}) : h(display) {
        h.scene([this](Ui& ui) { show_editor_area(ui, ctx); });
    }
    // The items of the last frame with this label, left to right.
    std::vector<ItemRecord> items(std::string_view label) const {
        std::vector<ItemRecord> out;
        for (const ItemRecord& it : h.items())
            if (it.label == label) out.push_back(it);
        std::sort(out.begin(), out.end(),
                  [](const ItemRecord& a, const ItemRecord& b) { return a.rect.x < b.rect.x; });
        return out;
    }
    void click_at(Point p) {
        h.move_to(p);
        h.press();
        h.release();
    }
    // Texts drawn below the tab row (the panes' own).
    std::vector<PaintOp> pane_texts(std::string_view text) const {
        std::vector<PaintOp> out;
        for (const PaintOp& op : h.texts(text))
            if (op.a.y > 36) out.push_back(op);
        return out;
    }
    // Presses tab `index`'s button and drags it to `to`, keeping the press.
    void start_drag(std::size_t index, Point to) {
        h.move_to(app::tab_title(app.rows, app.tabs[index]));
        h.press();
        h.move_to(to);
    }
    // A tab dragged from the tab row and let go at `to`.
    void drag_tab(std::size_t index, Point to) {
        start_drag(index, to);
        h.move_to(to);
        actions.clear();
        h.release();
    }
    KitHarness h;
};

TEST(EditorAreaFrames, ADroppedTabOpensToTheSideOnlyOverTheRightHalfOfASinglePane) {
    EditorScene s;
    s.h.frame();
    s.start_drag(1, Point{1100, 400});
    // While dragging: the right half's pill and the label at the pointer.
    EXPECT_EQ(s.h.texts("Drop to open side by side").size(), 1u);
    const std::vector<PaintOp> label = s.pane_texts("Bus");
    ASSERT_FALSE(label.empty());
    EXPECT_FLOAT_EQ(label.back().a.x, 1100 + 12 + 10);
    s.actions.clear();
    s.h.release();
    EXPECT_EQ(s.actions, (std::vector<app::AppAction>{app::action::OpenTabToSide{1}}));
    EXPECT_FALSE(s.h.kit().has_drag_payload());

    s.drag_tab(1, Point{300, 400});
    EXPECT_TRUE(s.actions.empty());
    s.h.frame();
    EXPECT_TRUE(s.h.texts("Drop to open side by side").empty());
    EXPECT_FALSE(s.h.kit().has_drag_payload());
}

TEST(EditorAreaFrames, ATabDroppedOnAPaneOfASplitGoesIntoThatPane) {
    EditorScene s;
    s.split(PaneLayout::Grid2x2, {s.app.tabs[0], s.app.tabs[1], std::nullopt, std::nullopt});
    s.h.frame();
    s.drag_tab(2, Point{1000, 700});  // the fourth pane, bottom right
    EXPECT_EQ(s.actions, (std::vector<app::AppAction>{app::action::PutTabInPane{2, 3}}));
    s.drag_tab(0, Point{1000, 60});  // the second pane's header
    EXPECT_EQ(s.actions, (std::vector<app::AppAction>{app::action::PutTabInPane{0, 1}}));
    // The drag neither focused a pane nor changed the active tab.
    EXPECT_EQ(s.app.editor.focused_pane, 0u);
    EXPECT_EQ(s.app.active_tab, 0u);
}

TEST(EditorAreaFrames, APressInAnotherPaneFocusesItAndActivatesItsTab) {
    EditorScene s;
    s.split(PaneLayout::Columns2, {s.app.tabs[0], s.app.tabs[1]});
    s.h.frame();
    s.h.move_to(Point{1100, 500});
    s.h.press(1);  // any button
    EXPECT_EQ(s.app.editor.focused_pane, 1u);
    EXPECT_EQ(s.app.active_tab, 1u);
    s.h.release(1);

    // Inside the focused pane nothing changes.
    s.click_at(Point{1200, 600});
    EXPECT_EQ(s.app.editor.focused_pane, 1u);
    EXPECT_EQ(s.app.active_tab, 1u);
    EXPECT_TRUE(s.actions.empty());

    // An empty pane takes the focus and leaves the active tab alone.
    s.split(PaneLayout::Columns3, {s.app.tabs[0], s.app.tabs[1], std::nullopt}, 1);
    s.click_at(Point{1300, 500});
    EXPECT_EQ(s.app.editor.focused_pane, 2u);
    EXPECT_EQ(s.app.active_tab, 1u);
}

TEST(EditorAreaFrames, APressCountsInsideAPaneViewsOwnWindowsButNotUnderAPopup) {
    EditorScene s;
    s.split(PaneLayout::Columns2, {s.app.tabs[0], s.app.tabs[1]});
    // A view's scroll area in the second pane: a child window of the editor's.
    s.h.scene([&s](Ui& ui) {
        ScrollAreaSpec spec;
        spec.id_salt = 99;
        spec.content = Size{300, 900};
        { ScrollArea view(ui, Rect{900, 300, 300, 300}, spec); }
        show_editor_area(ui, s.ctx);
    });
    s.h.frame();
    s.click_at(Point{1000, 400});
    EXPECT_EQ(s.app.editor.focused_pane, 1u);
    EXPECT_EQ(s.app.active_tab, 1u);

    // The layout picker lies over the second pane; a press on it leaves the focus where it is.
    s.split(PaneLayout::Columns2, {s.app.tabs[0], s.app.tabs[1]}, 0);
    s.click_at(KitHarness::centre(s.h.require("Split the editor: 2 columns").rect));
    const Rect tile = s.h.require("Grid 2 \xC3\x97 2").rect;
    ASSERT_GT(tile.x, 721);
    s.actions.clear();
    s.click_at(KitHarness::centre(tile));
    EXPECT_EQ(s.app.editor.focused_pane, 0u);
    EXPECT_EQ(s.actions, (std::vector<app::AppAction>{app::action::SetLayout{PaneLayout::Grid2x2}}));
}

TEST(EditorAreaFrames, PaneButtonsCloseAndMaximizeTheirPane) {
    EditorScene s;
    s.split(PaneLayout::Columns2, {s.app.tabs[0], std::nullopt});
    s.h.frame();
    const std::vector<ItemRecord> close = s.items("Close pane");
    ASSERT_EQ(close.size(), 2u);
    // The empty pane has no maximize button and says so in its header.
    ASSERT_EQ(s.items("Show only this pane").size(), 1u);
    EXPECT_EQ(s.h.texts("Empty").size(), 1u);
    EXPECT_EQ(close[1].rect, (Rect{1440 - 14 - 10, 36 + 15 - 10, 20, 20}));

    s.click_at(KitHarness::centre(close[1].rect));
    EXPECT_EQ(s.actions, (std::vector<app::AppAction>{app::action::ClosePane{1}}));
    s.actions.clear();
    s.click_at(KitHarness::centre(s.items("Show only this pane")[0].rect));
    EXPECT_EQ(s.actions, (std::vector<app::AppAction>{app::action::ToggleMaximizePane{0}}));

    // Maximized: the one pane fills the area and its button leads back.
    s.app.editor.maximized_pane = 0;
    s.h.frame();
    EXPECT_EQ(s.items("Close pane").size(), 1u);
    EXPECT_EQ(s.items("Back to the split").size(), 1u);
    EXPECT_EQ(s.items("pane 1")[0].rect, (Rect{0, 36, 1440, 900 - 36}));
}

TEST(EditorAreaFrames, PaneHeaderNamesTheConnectionOnlyInWideWindows) {
    for (const float width : {1440.0f, 1000.0f}) {
        EditorScene s(Size{width, 700});
        s.split(PaneLayout::Columns2, {s.app.tabs[1], s.app.tabs[2]});
        s.h.frame();
        EXPECT_EQ(s.pane_texts("Bus").size(), 1u) << width;
        EXPECT_EQ(s.pane_texts("Line 3 PLC").size(), width >= 1100 ? 1u : 0u) << width;
        EXPECT_EQ(s.pane_texts("Workspace").size(), width >= 1100 ? 1u : 0u) << width;
    }
}

TEST(EditorAreaFrames, TheLayoutPickerOpensBelowItsButtonAndATileSetsTheLayout) {
    EditorScene s;
    s.h.frame();
    const ItemRecord button = s.h.require("Split the editor: Single");
    EXPECT_EQ(button.rect, (Rect{1440 - 18 - 14, 17.5f - 14, 28, 28}));
    s.click_at(KitHarness::centre(button.rect));
    const std::vector<std::string> names = {"Single", "2 columns", "3 columns", "Grid 2 \xC3\x97 2"};
    for (const std::string& n : names) ASSERT_NE(s.h.item(n), nullptr) << n;
    // Right-aligned to the button, 4 px below it, inside a 12 px margin and a 1 px outline.
    const Rect last = s.h.require(names[3]).rect;
    EXPECT_FLOAT_EQ(last.x + last.width, button.rect.x + button.rect.width - 13);
    EXPECT_GT(s.h.require(names[0]).rect.y, button.rect.y + button.rect.height + 4 + 13);
    EXPECT_EQ(s.h.texts("Ctrl Alt 3").size(), 1u);

    s.click_at(KitHarness::centre(s.h.require("3 columns").rect));
    EXPECT_EQ(s.actions, (std::vector<app::AppAction>{app::action::SetLayout{PaneLayout::Columns3}}));
    s.h.frame();
    EXPECT_EQ(s.h.item("3 columns"), nullptr);  // the click closed it
}

TEST(EditorAreaFrames, NoTabNoTabRowAndNoOverflowButtonWhileTheStripFits) {
    EditorScene s;
    s.app.tabs.clear();
    s.h.frame();
    EXPECT_EQ(s.h.item("Split the editor: Single"), nullptr);
    EXPECT_EQ(s.h.item("All open tabs"), nullptr);

    EditorScene t;
    t.h.frame();
    EXPECT_NE(t.h.item("Split the editor: Single"), nullptr);
    EXPECT_EQ(t.h.item("All open tabs"), nullptr);
    EXPECT_FALSE(t.h.kit().frame_discarded());
}

TEST(EditorAreaFrames, TheOverflowButtonComesWithTooManyTabsAndGoesWhenTheyFitAgain) {
    EditorScene s(Size{1000, 700});
    for (int i = 0; i < 12; ++i)
        s.app.tabs.push_back(
            app::Tab{std::nullopt, app::tab_kind::Map{"map-" + std::to_string(i) + ".json"}});
    s.h.frame();
    // The frame that found the overflow is thrown away and the next one shows the button.
    EXPECT_TRUE(s.h.kit().frame_discarded());
    s.h.frame();
    EXPECT_FALSE(s.h.kit().frame_discarded());
    const ItemRecord button = s.h.require("All open tabs");
    EXPECT_EQ(button.rect.x + button.rect.width, 1000.0f);
    EXPECT_EQ(s.h.require("Split the editor: Single").rect.x, 1000 - 32 - 18 - 14.0f);

    // Its list holds every open tab, the current one marked; a row activates its tab.
    s.click_at(KitHarness::centre(button.rect));
    EXPECT_EQ(s.h.texts("map-11.json \u00b7 Workspace").size(), 1u);
    s.actions.clear();
    s.click_at(KitHarness::centre(s.h.require("map-11.json \u00b7 Workspace").rect));
    EXPECT_EQ(s.actions, (std::vector<app::AppAction>{app::action::ActivateTab{14}}));

    // Back to three tabs: the button goes, again after one discarded frame.
    s.app.tabs.resize(3);
    s.h.frame();
    EXPECT_TRUE(s.h.kit().frame_discarded());
    s.h.frame();
    EXPECT_EQ(s.h.item("All open tabs"), nullptr);
    EXPECT_EQ(s.h.require("Split the editor: Single").rect.x, 1000 - 18 - 14.0f);
}

}  // namespace
}  // namespace korvel::ui
