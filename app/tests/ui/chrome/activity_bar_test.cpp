// The activity bar: item geometry, the active marker, the tips, and the actions its items queue.
#include "ui/chrome/activity_bar.hpp"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/chrome/palette.hpp"
#include "model/desktop/secrets.hpp"
#include "model/saved/state.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using app::ExplorerPanel;
using testing::KitHarness;

// ---- Geometry ----

TEST(ActivityBarGeometry, ItemSquaresMarkerAndTransferItem) {
    const Rect strip{0, 40, 40, 734};
    const struct {
        int index;
        Rect square;
    } cases[] = {{0, {5, 46, 30, 30}}, {1, {5, 80, 30, 30}}, {2, {5, 114, 30, 30}}, {3, {5, 148, 30, 30}}};
    for (const auto& c : cases) EXPECT_EQ(activity_item_rect(strip, c.index), c.square) << c.index;
    EXPECT_EQ(activity_transfer_rect(strip), (Rect{5, 738, 30, 30}));
    // The marker lies against the window's left edge in a 40 px strip.
    EXPECT_EQ(activity_marker_rect(Rect{5, 46, 30, 30}), (Rect{0, 53, 2, 16}));
    // Centred across a strip of another width and origin.
    EXPECT_EQ(activity_item_rect(Rect{100, 0, 60, 200}, 1), (Rect{115, 40, 30, 30}));
    // In a short strip the import / export item stays 6 px above the bottom, over the panel items.
    const Rect short_strip{0, 40, 40, 100};
    EXPECT_EQ(activity_transfer_rect(short_strip), (Rect{5, 104, 30, 30}));
    EXPECT_LT(activity_transfer_rect(short_strip).y, activity_item_rect(short_strip, 3).y);
}

TEST(ActivityBarGeometry, ActiveOnlyWhenShownAndChosen) {
    const struct {
        bool open;
        ExplorerPanel shown, item;
        bool active;
    } cases[] = {
        {true, ExplorerPanel::Explorer, ExplorerPanel::Explorer, true},
        {false, ExplorerPanel::Explorer, ExplorerPanel::Explorer, false},
        {true, ExplorerPanel::Problems, ExplorerPanel::Explorer, false},
        {true, ExplorerPanel::Recordings, ExplorerPanel::Recordings, true},
    };
    for (const auto& c : cases) EXPECT_EQ(activity_item_active(c.open, c.shown, c.item), c.active);
}

TEST(ActivityBarGeometry, ItemsAndTheirActions) {
    const auto& items = activity_items();
    const ExplorerPanel panels[] = {ExplorerPanel::Explorer, ExplorerPanel::RegisterMaps,
                                    ExplorerPanel::Recordings, ExplorerPanel::Problems};
    const char* tips[] = {"Explorer", "Register maps", "Recordings", "Problems"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i].tip, tips[i]);
        EXPECT_EQ(activity_item_action(items[i]), app::AppAction(app::action::ToggleSidePanel{panels[i]}));
        EXPECT_EQ(items[i].key_hint.has_value(), i == 0);
    }
    EXPECT_EQ(items[0].key_hint, "Ctrl B");
    EXPECT_EQ(items[4].tip, "Import / export connections");
    EXPECT_EQ(activity_item_action(items[4]),
              app::AppAction(app::action::OpenTransferDialog{app::TransferMode::ImportAndExport}));
    EXPECT_EQ(items[0].glyph, icon::network);
    EXPECT_EQ(items[1].glyph, icon::file_braces);
    EXPECT_EQ(items[2].glyph, icon::circle_dot);
    EXPECT_EQ(items[3].glyph, icon::bell);
    EXPECT_EQ(items[4].glyph, icon::arrow_left_right);
}

// ---- In frames ----

constexpr Rect kStrip{0, 40, 40, 734};

// The bar in its strip, with the application's actions applied after each frame.
struct BarFixture {
    KitHarness h{Size{1200, 800}};
    app::WorkbenchState app;
    app::UiState ui_state;
    app::Store store;
    app::MemorySecretStore secrets;
    std::vector<app::AppAction> seen;  // every action the bar queued

    BarFixture() {
        app.side_panel_open = false;
        h.scene([this](Ui& ui) {
            Ui strip = ui.child(kStrip, Flow::TopDown, 1);
            show_activity_bar(strip, app.side_panel_open, app.side_panel, ui_state.actions);
            seen.insert(seen.end(), ui_state.actions.begin(), ui_state.actions.end());
            app::ActionContext ctx{app, ui_state, store, secrets};
            app::apply_app_actions(ctx, false);
        });
        h.frame();
    }
    std::vector<PaintOp> marker_fills() const {
        std::vector<PaintOp> out;
        for (const PaintOp& op : h.ops_of(PaintKind::Fill))
            if (op.rect.width == 2 && op.rect.height == 16) out.push_back(op);
        return out;
    }
};

TEST(ActivityBar, ItemsQueueToggleSidePanelAndShowTheMarker) {
    BarFixture f;
    EXPECT_TRUE(f.marker_fills().empty());  // hidden: no marker
    f.h.click("Recordings");
    ASSERT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(f.seen[0], app::AppAction(app::action::ToggleSidePanel{ExplorerPanel::Recordings}));
    f.h.frame();
    EXPECT_TRUE(f.app.side_panel_open);
    EXPECT_EQ(f.app.side_panel, ExplorerPanel::Recordings);
    auto marker = f.marker_fills();
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_EQ(marker[0].rect, activity_marker_rect(activity_item_rect(kStrip, 2)));
    EXPECT_EQ(marker[0].color, dark_theme.primary);
    EXPECT_EQ(marker[0].radius, 2);

    // Pressing the active item hides the panel; pressing it again shows the same panel.
    f.h.click("Recordings");
    f.h.frame();
    EXPECT_FALSE(f.app.side_panel_open);
    EXPECT_TRUE(f.marker_fills().empty());
    f.h.click("Recordings");
    f.h.frame();
    EXPECT_TRUE(f.app.side_panel_open);
    EXPECT_EQ(f.app.side_panel, ExplorerPanel::Recordings);

    // Another item switches the panel.
    f.h.click("Problems");
    f.h.frame();
    EXPECT_TRUE(f.app.side_panel_open);
    EXPECT_EQ(f.app.side_panel, ExplorerPanel::Problems);
    EXPECT_EQ(f.marker_fills().at(0).rect, activity_marker_rect(activity_item_rect(kStrip, 3)));
    EXPECT_EQ(f.seen.size(), 4u);  // one action per click

    f.h.click("Import / export connections");
    ASSERT_EQ(f.seen.size(), 5u);
    EXPECT_EQ(f.seen.back(),
              app::AppAction(app::action::OpenTransferDialog{app::TransferMode::ImportAndExport}));
}

TEST(ActivityBar, KeyboardActivationQueuesTheAction) {
    BarFixture f;
    f.h.key(ImGuiKey_Tab);  // the first item takes the focus
    f.h.key(ImGuiKey_Enter);
    ASSERT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(f.seen[0], app::AppAction(app::action::ToggleSidePanel{ExplorerPanel::Explorer}));
    EXPECT_TRUE(f.app.side_panel_open);
}

TEST(ActivityBar, BackgroundHoverGlyphsAndTipsInBothThemes) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        SCOPED_TRACE(theme->dark ? "dark" : "light");
        set_dark_mode(theme->dark);
        BarFixture f;
        // The strip and its right line.
        const auto fills = f.h.ops_of(PaintKind::Fill);
        ASSERT_GE(fills.size(), 2u);
        EXPECT_EQ(fills[0].rect, kStrip);
        EXPECT_EQ(fills[0].color, theme->fill_panel);
        EXPECT_EQ(fills[1].rect, (Rect{39, 40, 1, 734}));
        EXPECT_EQ(fills[1].color, theme->fill_chrome);
        // Every glyph muted while nothing is active or hovered.
        const ImFont* icons = font(Family::Icons, 16);
        for (const ActivityItem& item : activity_items()) {
            const auto glyph = f.h.texts(item.glyph);
            ASSERT_EQ(glyph.size(), 1u);
            EXPECT_EQ(glyph[0].color, theme->text_muted);
            EXPECT_EQ(glyph[0].font, icons);
        }
        // Hovering an inactive item: the hover background and the bright glyph, no marker.
        const Rect maps = activity_item_rect(kStrip, 1);
        f.h.move_to("Register maps");
        EXPECT_EQ(f.h.texts(icon::file_braces).at(0).color, theme->text);
        EXPECT_EQ(f.h.texts(icon::network).at(0).color, theme->text_muted);
        bool hover_fill = false;
        for (const PaintOp& op : f.h.ops_of(PaintKind::Fill))
            hover_fill = hover_fill || (op.rect == maps && op.color == theme->fill_hover && op.radius == 6);
        EXPECT_TRUE(hover_fill);
        EXPECT_TRUE(f.marker_fills().empty());
        // Its tip, beside the item and with no hint.
        f.h.wait(0.6);
        f.h.frame();
        const auto tip = f.h.texts("Register maps");
        ASSERT_EQ(tip.size(), 1u);
        EXPECT_GT(tip[0].a.x, maps.x + maps.width + 16);
        EXPECT_TRUE(f.h.texts("Ctrl B").empty());
        // The Explorer tip carries the key hint.
        f.h.move_to("Explorer");
        f.h.wait(0.6);
        f.h.frame();
        EXPECT_EQ(f.h.texts("Explorer").size(), 1u);
        EXPECT_EQ(f.h.texts("Ctrl B").size(), 1u);
        // An active item shows bright with the marker.
        f.h.move_to(Point{600, 400});
        f.h.click("Problems");
        f.h.move_to(Point{600, 400});
        EXPECT_EQ(f.h.texts(icon::bell).at(0).color, theme->text);
        ASSERT_EQ(f.marker_fills().size(), 1u);
        EXPECT_EQ(f.marker_fills()[0].color, theme->primary);
    }
    set_dark_mode(true);
}

}  // namespace
}  // namespace korvel::ui
