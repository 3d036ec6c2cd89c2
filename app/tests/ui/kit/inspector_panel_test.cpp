// The inspector panel: side column or stacked under the view, its title bar with Copy, the measured
// footer, the scrolling body, and the rect it leaves for the view.
#include "ui/kit/inspector_panel.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ui/kit/fonts.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

constexpr std::string_view kLong =
    "connection plant-floor-gateway-07 unit 17 holding register 40001 feed pump outlet pressure setpoint";

// ---- Pure parts ----

TEST(InspectorPanelGeometry, StackedHeightRule) {
    const struct {
        float footer, available, height;
    } cases[] = {{40, 100, 76}, {40, 60, 60}, {40, 400, 180}, {0, 400, 180}, {0, 50, 36},
                 {0, 0, 0},     {40, -5, 0},  {0, 101, 45},   {0, 99, 45}};
    for (const auto& c : cases)
        EXPECT_EQ(inspector_stacked_height(c.footer, c.available), c.height)
            << c.footer << " " << c.available;
}

TEST(InspectorPanelGeometry, PlacementLeavesTheRestToTheView) {
    const Rect avail{10, 20, 1000, 600};
    const struct {
        bool stacked;
        float width, footer;
        InspectorPlacement at;
    } cases[] = {
        {false, 380, 0, {Rect{630, 20, 380, 600}, Rect{10, 20, 620, 600}}},
        {false, 1200, 0, {Rect{10, 20, 1000, 600}, Rect{10, 20, 0, 600}}},  // never wider than the area
        {true, 380, 40, {Rect{10, 350, 1000, 270}, Rect{10, 20, 1000, 330}}},
    };
    for (const auto& c : cases) {
        const InspectorPlacement at = inspector_placement(avail, c.stacked, c.width, c.footer);
        EXPECT_EQ(at.panel, c.at.panel) << c.stacked << " " << c.width;
        EXPECT_EQ(at.view, c.at.view) << c.stacked << " " << c.width;
    }
    // An area with no room left gives empty rects, never negative ones.
    const InspectorPlacement none = inspector_placement(Rect{0, 0, -4, -4}, false, 380, 0);
    EXPECT_EQ(none.panel, (Rect{0, 0, 0, 0}));
    EXPECT_EQ(none.view, (Rect{0, 0, 0, 0}));
}

// Beside the content when the content keeps the room it needs, else under it; the area's width decides.
TEST(InspectorPanelGeometry, StackedWhenTheContentWouldBeTooNarrowBesideIt) {
    const struct {
        float area, panel, least;
        bool stacked;
    } cases[] = {
        {1000, 380, 620, false}, {999, 380, 620, true},  {1000, 380, 0, false},
        {300, 380, 0, true},     {960, 380, 580, false}, {959, 380, 580, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inspector_stacked(c.area, c.panel, c.least), c.stacked) << c.area << " " << c.least;
    EXPECT_EQ(inspector_widest(1000, 620), 380);
    EXPECT_EQ(inspector_widest(500, 620), 0);
}

TEST(InspectorPanelGeometry, BodyBottomAndDerivedIds) {
    EXPECT_EQ(inspector_body_bottom(36, 500, std::nullopt), 500);
    EXPECT_EQ(inspector_body_bottom(36, 500, 54), 446);
    EXPECT_EQ(inspector_body_bottom(36, 80, 54), 36);  // a tall footer pushes the body out
    EXPECT_NE(inspector_handle_id(7), inspector_footer_id(7));
    EXPECT_NE(inspector_handle_id(7), inspector_handle_id(8));
    EXPECT_NE(inspector_footer_id(7), 7u);
}

// ---- In the kit ----

// A view that shows an inspector in `area` (the whole window when absent) and keeps what it saw.
struct PanelView {
    std::optional<Rect> area;
    std::string title = "Frame";
    std::optional<std::string> subtitle;
    std::optional<std::string> copy_text;
    bool copied = false;
    int body_rows = 3;
    float footer_height = 0;  // no footer when 0
    float least_view = inspector_default_least_view;
    int body_calls = 0;
    int footer_calls = 0;
    Rect left, first_row, body_scope, body_clip;

    void draw(Ui& ui) {
        const auto show = [&](Ui& region) {
            const std::function<void(Ui&)> footer = [&](Ui& row) {
                ++footer_calls;
                row.allocate_rect(Size{60, footer_height});
            };
            left = show_inspector(
                region, region.id("panel-view"), title,
                subtitle ? std::optional<std::string_view>(*subtitle) : std::nullopt,
                copy_text ? std::optional<std::string_view>(*copy_text) : std::nullopt, copied,
                [&](Ui& body) {
                    ++body_calls;
                    body_scope = body.max_rect();
                    body_clip = body.clip();
                    for (int i = 0; i < body_rows; ++i) {
                        const Rect r = body.allocate_rect(Size{body.available_width(), 24});
                        if (i == 0) first_row = r;
                    }
                },
                footer_height > 0 ? footer : std::function<void(Ui&)>{}, least_view);
        };
        if (area) {
            Ui region = ui.child(*area, Flow::TopDown, 5);
            show(region);
        } else {
            show(ui);
        }
    }
};

struct PanelFixture {
    KitHarness h;
    PanelView view;
    explicit PanelFixture(Size display = Size{1440, 900}) : h(display) {
        h.scene([this](Ui& ui) { view.draw(ui); });
    }
    std::vector<PaintOp> fills(const Rect& r, Color32 c) const {
        std::vector<PaintOp> out;
        for (const PaintOp& op : h.ops_of(PaintKind::Fill))
            if (op.rect == r && op.color == c) out.push_back(op);
        return out;
    }
    std::vector<PaintOp> lines(Color32 c) const {
        std::vector<PaintOp> out;
        for (const PaintOp& op : h.ops_of(PaintKind::Line))
            if (op.color == c) out.push_back(op);
        return out;
    }
};

TEST(InspectorPanel, SideAbove960StackedAtOrBelowInBothThemes) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        set_dark_mode(theme->dark);
        // The default room for the content beside the panel: what an area over 960 px leaves.
        for (const float width : {960.0f, 961.0f}) {
            SCOPED_TRACE(std::to_string(width) + (theme->dark ? " dark" : " light"));
            PanelFixture f(Size{width, 700});
            f.h.frame();
            const bool side = width > 960;
            const Rect panel = side ? Rect{width - 380, 0, 380, 700} : Rect{0, 385, width, 315};
            EXPECT_EQ(f.view.left, side ? (Rect{0, 0, width - 380, 700}) : (Rect{0, 0, width, 385}));
            EXPECT_EQ(f.fills(panel, theme->fill_base).size(), 1u);
            EXPECT_EQ(f.h.item("Drag to resize - double-click to reset") != nullptr, side);
            // The outer border: along the left edge at the side, along the top edge stacked.
            const auto border = f.lines(theme->fill_popup);
            ASSERT_EQ(border.size(), 1u);
            if (side) {
                EXPECT_EQ(border[0].a, (Point{panel.x + 0.5f, panel.y + 0.5f}));
                EXPECT_EQ(border[0].b.x, panel.x + 0.5f);
            } else {
                EXPECT_EQ(border[0].a, (Point{0.5f, panel.y + 0.5f}));
                EXPECT_EQ(border[0].b.y, panel.y + 0.5f);
            }
            // The title bar's divider, 36 px down.
            const auto dividers = f.lines(theme->fill_subtle);
            ASSERT_EQ(dividers.size(), 1u);
            EXPECT_EQ(dividers[0].a.y, panel.y + 35.5f);
            // The body fills the rest of the panel.
            EXPECT_EQ(f.view.body_scope.y, panel.y + 36);
            EXPECT_EQ(f.view.first_row.y, panel.y + 36);
            EXPECT_EQ(f.view.first_row.x, panel.x);
        }
    }
    set_dark_mode(true);
}

TEST(InspectorPanel, TitleAndWrappedSubtitleWithAndWithoutCopy) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        set_dark_mode(theme->dark);
        std::vector<float> subtitle_rows[2];
        for (const bool copy : {false, true}) {
            PanelFixture f;
            f.view.title = "Holding register";
            f.view.subtitle = std::string(kLong);
            if (copy) f.view.copy_text = "40001";
            f.h.frame();
            const Rect panel{1440 - 380, 0, 380, 900};
            const auto title = f.h.texts("Holding register");
            ASSERT_EQ(title.size(), 1u);
            EXPECT_EQ(title[0].font, font(Family::InterSemibold, 13));
            EXPECT_EQ(title[0].color, theme->text);
            EXPECT_NEAR(title[0].a.x, panel.x + 12, 0.5);

            // The subtitle wraps at what the title leaves of the row, less 32 px, Copy or not.
            const float start = title[0].rect.x + title[0].rect.width + 6;
            const float wrap = panel.x + panel.width - 6 - start - 32;
            float right = 0;
            for (const PaintOp& op : f.h.ops_of(PaintKind::Text)) {
                if (op.font != font(Family::Monospace, 11)) continue;
                EXPECT_EQ(op.color, theme->text_faint);
                EXPECT_GE(op.a.x, start - 0.5f);
                right = std::max(right, op.rect.x + op.rect.width);
                subtitle_rows[copy].push_back(op.a.y);
            }
            EXPECT_GE(subtitle_rows[copy].size(), 2u);  // wrapped
            EXPECT_LE(right, start + wrap + 0.5f);
            EXPECT_GT(right, start + wrap - 60);  // the rows do use the width
            EXPECT_EQ(f.h.item("Copy") != nullptr, copy);
            if (copy) {
                const Rect b = f.h.require("Copy").rect;
                EXPECT_EQ(b.width, 24);
                EXPECT_EQ(b.height, 24);
                EXPECT_EQ(b.x + b.width, panel.x + panel.width - 6);
                EXPECT_NEAR(b.y + 12, 17.5f, 0.5);  // centred in the bar above its divider
            }
        }
        EXPECT_EQ(subtitle_rows[0], subtitle_rows[1]);
    }
    set_dark_mode(true);
}

TEST(InspectorPanel, CopyPutsTheTextOnTheClipboardAndSetsCopied) {
    PanelFixture f;
    f.view.copy_text = "40001";
    f.h.frame();
    ImGui::SetClipboardText("");
    f.h.move_to("Copy");
    EXPECT_FALSE(f.view.copied);
    f.h.press();
    f.h.release();
    EXPECT_TRUE(f.view.copied);
    EXPECT_STREQ(ImGui::GetClipboardText(), "40001");
    // The panel never clears it.
    f.h.frames(3);
    EXPECT_TRUE(f.view.copied);

    // By keyboard: the focused button takes Enter.
    f.view.copied = false;
    f.view.copy_text = "30002";
    f.h.move_to(Point{10, 10});
    f.h.key(ImGuiKey_Tab);
    for (int i = 0; i < 8 && !f.h.require("Copy").focused; ++i) f.h.key(ImGuiKey_Tab);
    ASSERT_TRUE(f.h.require("Copy").focused);
    EXPECT_FALSE(f.view.copied);
    f.h.key(ImGuiKey_Enter);
    EXPECT_TRUE(f.view.copied);
    EXPECT_STREQ(ImGui::GetClipboardText(), "30002");
}

TEST(InspectorPanel, FooterIsMeasuredAndTheBodyEndsAboveIt) {
    PanelFixture f;
    f.view.footer_height = 40;
    f.h.frame();
    // The first frame measures the footer (40 + its margins) and asks for another frame.
    const int asked = f.h.shell().delayed;
    EXPECT_GE(asked, 1);
    const auto heights = [&] {
        std::vector<float> out;
        for (const PaintOp& op : f.lines(current_theme().fill_subtle)) out.push_back(op.a.y);
        return out;
    };
    f.h.frame();
    EXPECT_EQ(heights(), (std::vector<float>{35.5f, 900 - 54 + 0.5f}));
    EXPECT_EQ(f.view.body_scope.y + f.view.body_scope.height, 900 - 54);
    f.h.frame();
    const int settled = f.h.shell().delayed;
    f.h.frame();
    EXPECT_EQ(f.h.shell().delayed, settled);  // the same footer is not measured again
    EXPECT_EQ(f.view.footer_calls, 4);

    // A footer that grows by more than half a pixel is measured again.
    f.view.footer_height = 60;
    f.h.frame();
    EXPECT_GT(f.h.shell().delayed, settled);
    f.h.frame();
    EXPECT_EQ(heights().back(), 900 - 74 + 0.5f);
}

TEST(InspectorPanel, BodyOfLessThan16PxIsNotLaidOut) {
    for (const float height : {51.0f, 52.0f}) {
        PanelFixture f;
        f.view.area = Rect{0, 100, 1440, height};
        f.h.frame();
        EXPECT_EQ(f.view.body_calls, height >= 52 ? 1 : 0) << height;
    }
    // A footer taller than the room below the title bar pushes the body out and is still drawn.
    PanelFixture f;
    f.view.area = Rect{0, 100, 1440, 80};
    f.view.footer_height = 40;
    f.h.frames(2);
    EXPECT_EQ(f.view.body_calls, 1);  // only before the footer was measured
    EXPECT_EQ(f.view.footer_calls, 2);
}

TEST(InspectorPanel, BodyScrollsVertically) {
    PanelFixture f;
    f.view.body_rows = 100;
    f.h.frames(2);  // the body's extent is known from the first frame
    const float top = f.view.first_row.y;
    EXPECT_EQ(top, 36);
    f.h.move_to(Point{1300, 400});
    ImGui::GetIO().MouseWheel = -2;
    f.h.frame();
    ImGui::GetIO().MouseWheel = 0;
    f.h.frame();
    EXPECT_LT(f.view.first_row.y, top);
    EXPECT_EQ(f.view.first_row.x, 1440 - 380);  // never sideways
    // The panel's title bar stays put.
    EXPECT_EQ(f.lines(current_theme().fill_subtle)[0].a.y, 35.5f);
}

TEST(InspectorPanel, StackedHeightFollowsTheFooter) {
    const struct {
        float available, footer, panel;
    } cases[] = {{100, 40, 90}, {60, 40, 60}, {400, 40, 180}, {400, 0, 180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.available);
        PanelFixture f(Size{900, 700});
        f.view.area = Rect{0, 50, 900, c.available};
        f.view.footer_height = c.footer;
        f.h.frames(2);
        EXPECT_EQ(f.view.left, (Rect{0, 50, 900, c.available - c.panel}));
    }
}

TEST(InspectorPanel, HandleDragsThePanelsWidth) {
    PanelFixture f;
    f.h.frame();
    EXPECT_EQ(f.view.left.width, 1440 - 380);
    const Point start{1440 - 380 - 0.5f, 400};
    f.h.move_to(start);
    f.h.press();
    f.h.move_to(Point{start.x - 25, start.y});
    f.h.move_to(Point{start.x - 50, start.y});
    f.h.frame();
    EXPECT_EQ(f.view.left.width, 1440 - 430);  // live while dragging
    EXPECT_EQ(inspector_width(f.h.kit()), 380);
    EXPECT_EQ(f.view.first_row.width, 430);
    f.h.release();
    f.h.frame();
    EXPECT_EQ(inspector_width(f.h.kit()), 430);
    EXPECT_EQ(f.view.left.width, 1440 - 430);
}

// A view in a narrow pane of a wide window: its own width puts the panel under its content.
TEST(InspectorPanel, ThePanesWidthDecidesNotTheWindows) {
    for (const float pane : {700.0f, 800.0f}) {
        SCOPED_TRACE(pane);
        PanelFixture f;  // 1440 px wide
        f.view.area = Rect{0, 0, pane, 600};
        f.view.least_view = 400;  // 700 - 380 is less, 800 - 380 is not
        f.h.frames(2);
        const bool side = pane == 800;
        EXPECT_EQ(f.h.item("Drag to resize - double-click to reset") != nullptr, side);
        EXPECT_EQ(f.view.left, side ? (Rect{0, 0, pane - 380, 600}) : (Rect{0, 0, pane, 330}));
        EXPECT_EQ(f.view.body_clip.width, side ? 380 : pane);
    }
}

// Dragging never takes the content's room: the panel stops where the content would become too narrow,
// and that is the width it keeps.
TEST(InspectorPanel, DragStopsWhereTheContentKeepsItsRoom) {
    PanelFixture f;
    f.view.area = Rect{0, 0, 1000, 600};
    f.view.least_view = 500;
    f.h.frame();
    EXPECT_EQ(f.view.left.width, 1000 - 380);
    const Point start{1000 - 380 - 0.5f, 300};
    f.h.move_to(start);
    f.h.press();
    f.h.move_to(Point{start.x - 100, start.y});
    f.h.move_to(Point{start.x - 200, start.y});
    f.h.frame();
    EXPECT_EQ(f.view.left.width, 500);  // live, held at the content's room
    f.h.release();
    f.h.frame();
    EXPECT_EQ(inspector_width(f.h.kit()), 500);
    EXPECT_EQ(f.view.left.width, 500);
    EXPECT_NE(f.h.item("Drag to resize - double-click to reset"), nullptr);  // still beside it
}

}  // namespace
}  // namespace korvel::ui
