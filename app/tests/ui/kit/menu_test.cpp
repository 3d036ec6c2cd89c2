// Menus: row metrics, the rows' looks in each state, and a menu driven by the pointer and the keys.
#include "ui/kit/menu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ui/kit/button.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

TEST(MenuRows, MetricsAndWidthsByKind) {
    EXPECT_EQ(menu_row_metrics(false), (MenuRowMetrics{30, 8, 210}));
    EXPECT_EQ(menu_row_metrics(true), (MenuRowMetrics{8, 32, 118}));
    struct Case {
        const char* what;
        bool checkable;
        float label;
        std::optional<float> shortcut;
        float available;
        float want;
    };
    const Case cases[] = {
        {"short plain row: its least width", false, 40, std::nullopt, 0, 210},
        {"short checkable row: its least width", true, 40, std::nullopt, 0, 118},
        {"long plain row", false, 200, std::nullopt, 0, 200 + 30 + 8},
        {"long checkable row", true, 100, std::nullopt, 0, 100 + 8 + 32},
        {"shortcut and its gap", false, 150, 40.0f, 0, 150 + 30 + 40 + 16 + 8},
        {"as wide as the menu offers", true, 40, std::nullopt, 260, 260},
        {"wider than the menu offers", false, 300, std::nullopt, 260, 338},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu_item_width(menu_row_metrics(c.checkable), c.label, c.shortcut, c.available), c.want)
            << c.what;
}

// A "More" button and its menu: a heading, a plain row with icon and shortcut, a checked row, a
// disabled row, a separator and a danger row.
struct MenuScene {
    WidgetId id = 0;
    bool drawn = false;
    int copied = 0, wrapped = 0, closed_others = 0, deleted = 0;
    Rect menu_body;

    void draw(Ui& ui) {
        Ui col = ui.child(Rect{20, 20, 600, 600}, Flow::TopDown, 1);
        id = col.id("more");
        const Response more = show_button(col, ButtonSpec{.label = "More"});
        if (more.clicked) open_popup(col.kit(), id, more.id);
        drawn = show_popup(col, id, anchored_popup(more.rect, Side::Below, Side::Above, 4), [&](Ui& m) {
            menu_body = m.max_rect();
            menu_heading(m, "Connection");
            if (menu_item(
                    m, MenuItemSpec{.icon = std::string(icon::copy), .label = "Copy", .shortcut = "Ctrl C"})
                    .clicked)
                ++copied;
            if (menu_item(m, MenuItemSpec{.label = "Wrap lines", .checked = true}).clicked) ++wrapped;
            if (menu_item(m, MenuItemSpec{.label = "Close others", .enabled = false}).clicked)
                ++closed_others;
            menu_separator(m);
            if (menu_item(m, MenuItemSpec{.icon = std::string(icon::trash_2),
                                          .label = "Delete connection\xE2\x80\xA6",
                                          .danger = true})
                    .clicked)
                ++deleted;
        });
    }
};

constexpr const char* kDelete = "Delete connection\xE2\x80\xA6";

// The fills of a row's rect in a colour, in the last frame.
int fills(const KitHarness& h, const Rect& r, Color32 c) {
    int n = 0;
    for (const PaintOp& op : h.ops())
        if (op.kind == PaintKind::Fill && op.rect == r && op.color == c && op.radius == 5) ++n;
    return n;
}

Color32 text_color(const KitHarness& h, std::string_view text) {
    const auto t = h.texts(text);
    EXPECT_EQ(t.size(), 1u) << text;
    return t.empty() ? Color32{} : t[0].color;
}

struct MenuTest : ::testing::Test {
    KitHarness h;
    MenuScene s;
    const ThemeColors& t = current_theme();
    void SetUp() override {
        h.scene([this](Ui& ui) { s.draw(ui); });
        h.frame();
        h.click("More");
        h.move_to(Point{900, 700});  // away from the menu
    }
    Rect row(std::string_view label) { return h.require(label).rect; }
};

TEST_F(MenuTest, RowsShareTheMenuWidthAndKeepTheirHeightsAndMarks) {
    ASSERT_TRUE(s.drawn);
    const float w = row("Copy").width;
    EXPECT_GE(w, 210.0f);
    for (const char* label : {"Connection", "Wrap lines", "Close others", kDelete})
        EXPECT_EQ(row(label).width, w) << label;
    EXPECT_EQ(s.menu_body.width, w);
    EXPECT_EQ(row("Copy").height, 28.0f);
    EXPECT_FLOAT_EQ(row("Copy").y - row("Connection").y, 25.95f);
    // Rows touch; the separator is 9 px between the disabled row and the danger row.
    EXPECT_EQ(row("Wrap lines").y, row("Copy").y + 28);
    EXPECT_EQ(row(kDelete).y, row("Close others").y + 28 + 9);

    // The separator line: 1 px on a pixel centre, 4 px past the row on each side.
    const Rect sep{row("Copy").x, row("Close others").y + 28, w, 9};
    bool line = false;
    for (const PaintOp& op : h.ops_of(PaintKind::Line)) {
        if (op.color != t.fill_popup) continue;
        line = true;
        EXPECT_EQ(op.width, 1.0f);
        EXPECT_EQ(op.a.y, op.b.y);
        EXPECT_EQ(op.a.y - std::floor(op.a.y), 0.5f);
        EXPECT_NEAR(op.a.y, sep.y + 4.5f, 0.5f);
        EXPECT_EQ(op.b.x - op.a.x, w + 8);
        EXPECT_NEAR(op.a.x, sep.x - 4, 0.5f);
    }
    EXPECT_TRUE(line);

    // The plain row's label after the icon column, its icon centred 15 px in; the checkable row's label
    // 8 px in and its check mark centred 15 px from the right; the shortcut 8 px from the right.
    const auto copy = h.texts("Copy");
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].a.x, row("Copy").x + 30);
    const auto copy_icon = h.texts(icon::copy);
    ASSERT_EQ(copy_icon.size(), 1u);
    EXPECT_FLOAT_EQ(copy_icon[0].rect.x + copy_icon[0].rect.width / 2, row("Copy").x + 15);
    EXPECT_EQ(h.texts("Wrap lines")[0].a.x, row("Wrap lines").x + 8);
    const auto check = h.texts(icon::check);
    ASSERT_EQ(check.size(), 1u);
    EXPECT_FLOAT_EQ(check[0].rect.x + check[0].rect.width / 2, row("Wrap lines").x + w - 15);
    EXPECT_EQ(check[0].color, t.text_muted);
    const auto sc = h.texts("Ctrl C");
    ASSERT_EQ(sc.size(), 1u);
    EXPECT_NEAR(sc[0].rect.x + sc[0].rect.width, row("Copy").x + w - 8, 0.5f);
    EXPECT_EQ(sc[0].color, t.text_faint);
    EXPECT_EQ(text_color(h, "Connection"), t.text_faint);
}

TEST_F(MenuTest, ThePointerHighlightsRowsInTheirColoursAndAClickChoosesAndCloses) {
    // Idle: no fills; the danger row is red, the others in the text colours.
    EXPECT_EQ(fills(h, row("Copy"), t.primary), 0);
    EXPECT_EQ(text_color(h, "Copy"), t.text);
    EXPECT_EQ(text_color(h, kDelete), t.danger);
    EXPECT_EQ(h.texts(icon::trash_2)[0].color, t.danger);
    EXPECT_EQ(h.texts(icon::copy)[0].color, t.text_muted);

    h.move_to("Copy");
    EXPECT_EQ(fills(h, row("Copy"), t.primary), 1);
    EXPECT_EQ(text_color(h, "Copy"), t.text_on_primary);
    EXPECT_EQ(text_color(h, "Ctrl C"), t.text_on_primary);
    EXPECT_EQ(h.texts(icon::copy)[0].color, t.text_on_primary);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);

    h.move_to(kDelete);
    EXPECT_EQ(fills(h, row("Copy"), t.primary), 0);
    EXPECT_EQ(fills(h, row(kDelete), t.danger), 1);
    EXPECT_EQ(text_color(h, kDelete), t.text_on_primary);

    // The disabled row: half opacity, never highlighted, no click reported.
    h.move_to("Close others");
    EXPECT_EQ(fills(h, row("Close others"), t.primary), 0);
    EXPECT_EQ(h.texts("Close others")[0].opacity, 0.5f);
    EXPECT_EQ(h.texts("Copy")[0].opacity, 1.0f);
    EXPECT_FALSE(h.require("Close others").focusable);

    h.click("Copy");
    EXPECT_EQ(s.copied, 1);
    h.frame();
    EXPECT_FALSE(s.drawn);
    EXPECT_EQ(s.wrapped + s.deleted + s.closed_others, 0);
}

TEST_F(MenuTest, AClickOnTheDisabledRowReportsNothing) {
    h.click("Close others");
    EXPECT_EQ(s.closed_others, 0);
}

TEST_F(MenuTest, ArrowsWalkTheEnabledRowsEnterActivatesAndEscapeCloses) {
    h.key(ImGuiKey_DownArrow);
    EXPECT_EQ(fills(h, row("Copy"), t.primary), 1);  // the pointer rests outside the menu
    h.key(ImGuiKey_DownArrow);
    EXPECT_EQ(fills(h, row("Wrap lines"), t.primary), 1);
    EXPECT_EQ(fills(h, row("Copy"), t.primary), 0);
    h.key(ImGuiKey_DownArrow);  // past the disabled row
    EXPECT_EQ(fills(h, row(kDelete), t.danger), 1);
    h.key(ImGuiKey_DownArrow);  // stays on the last
    EXPECT_EQ(fills(h, row(kDelete), t.danger), 1);
    h.key(ImGuiKey_UpArrow);
    EXPECT_EQ(fills(h, row("Wrap lines"), t.primary), 1);

    h.key(ImGuiKey_Enter);
    EXPECT_EQ(s.wrapped, 1);
    EXPECT_FALSE(s.drawn);
    // The focus goes back to the button that opened the menu.
    EXPECT_EQ(h.kit().focus().focused(), h.require("More").id);

    h.click("More");
    h.frame();
    ASSERT_TRUE(s.drawn);
    h.key(ImGuiKey_Escape);
    EXPECT_FALSE(s.drawn);
    EXPECT_EQ(s.copied + s.deleted + s.closed_others, 0);
}

TEST_F(MenuTest, APointerRestingInTheMenuWinsOverTheKeyboardUntilItMovesOntoARow) {
    h.move_to("Wrap lines");  // moving onto a row takes the focus along
    EXPECT_EQ(h.kit().focus().focused(), h.require("Wrap lines").id);
    h.key(ImGuiKey_DownArrow);
    EXPECT_EQ(h.kit().focus().focused(), h.require(kDelete).id);
    // The pointer did not move: the hovered row is highlighted, the focused one is not.
    EXPECT_EQ(fills(h, row("Wrap lines"), t.primary), 1);
    EXPECT_EQ(fills(h, row(kDelete), t.danger), 0);
    h.move_to("Copy");
    EXPECT_EQ(h.kit().focus().focused(), h.require("Copy").id);
    EXPECT_EQ(fills(h, row("Copy"), t.primary), 1);
    EXPECT_EQ(fills(h, row(kDelete), t.danger), 0);
}

TEST(MenuHeading, IsAtLeast210WideAndCutsLongTextWithAnEllipsis) {
    KitHarness h;
    const std::string text = "A very long caption that cannot fit in a heading of two hundred and ten px";
    h.scene([&](Ui& ui) {
        Ui col = ui.child(Rect{0, 0, 100, 200}, Flow::TopDown, 1);
        menu_heading(col, text);
    });
    h.frame();
    const Rect heading = h.require(text).rect;
    EXPECT_EQ(heading.width, 210.0f);
    EXPECT_FLOAT_EQ(heading.height, 25.95f);
    bool cut = false;
    for (const PaintOp& op : h.ops_of(PaintKind::Text)) {
        if (op.text.ends_with("\xE2\x80\xA6")) cut = true;
        EXPECT_EQ(op.a.x >= 8, true);
        EXPECT_LE(op.rect.x + op.rect.width, 210.0f - 8 + 0.5f);
        EXPECT_EQ(op.color, current_theme().text_faint);
    }
    EXPECT_TRUE(cut);
}

}  // namespace
}  // namespace korvel::ui
