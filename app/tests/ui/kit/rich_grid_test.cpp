// The rich grid: column widths and visible rows, and in frames what it lays out, paints and reports.
#include "ui/kit/rich_grid.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "ui/kit/scroll_area.hpp"
#include "ui/kit/virtual_grid.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

struct WidthCase {
    const char* what;
    std::vector<GridColumn> columns;
    float available;
    std::vector<float> widths;
};

TEST(GridColumnWidths, SpareWidthGoesToGrowingColumnsOnly) {
    const GridColumn fixed{"a", "", 100, false, false};
    const GridColumn grows{"b", "", 50, false, true};
    const WidthCase cases[] = {
        {"two growing share equally", {fixed, grows, grows}, 400, {100, 150, 150}},
        {"no growing column keeps the base", {fixed, fixed}, 400, {100, 100}},
        {"narrower than the sum: columns without a least width keep theirs", {fixed, grows}, 120, {100, 50}},
        {"exactly the sum", {fixed, grows}, 150, {100, 50}},
        {"no columns", {}, 300, {}},
        {"not a number: the base", {fixed, grows}, std::numeric_limits<float>::quiet_NaN(), {100, 50}},
    };
    for (const WidthCase& c : cases) EXPECT_EQ(grid_column_widths(c.columns, c.available), c.widths) << c.what;
}

// Columns narrower than their widths: the lowest rank gives way first, of one rank the long texts,
// each step's columns in proportion to their room; none goes below its least width.
TEST(GridColumnWidths, NarrowTablesNarrowTheLeastImportantColumnsFirst) {
    const GridColumn answer{"result", "", 200, false, false, 120, ColumnRank::Answer, true};
    const GridColumn time{"time", "", 124, false, false, 112, ColumnRank::Answer};
    const GridColumn hex{"request", "hex", 196, false, false, 40, ColumnRank::Extra, true};
    const GridColumn bytes{"bytes", "", 78, true, false, 44, ColumnRank::Extra};
    const GridColumn summary{"summary", "", 190, false, true, 40, ColumnRank::Useful, true};
    const GridColumn fixed{"a", "", 100, false, false};
    const GridColumn buttons{"", "", 150, false, false, 150, ColumnRank::Answer};
    const WidthCase cases[] = {
        {"room: every column keeps its width", {time, hex, answer}, 520, {124, 196, 200}},
        {"room to spare: the growing column takes it", {time, summary, answer}, 614, {124, 290, 200}},
        {"the long extra gives way before the answer", {time, hex, answer}, 420, {124, 96, 200}},
        {"a long extra before a short one", {time, hex, bytes, answer}, 500, {124, 98, 78, 200}},
        {"the short extra after the long one is at its least",
         {time, hex, bytes, answer},
         440,
         {124, 40, 76, 200}},
        {"two long extras share in proportion to their room", {hex, hex, answer}, 400, {100, 100, 200}},
        {"extras at their least, then the useful column", {hex, summary, answer}, 300, {40, 60, 200}},
        {"then the answers, the long one first", {time, hex, answer}, 280, {120, 40, 120}},
        {"all at their least: the table scrolls", {time, hex, answer}, 100, {112, 40, 120}},
        {"a column without a least width keeps its width", {fixed, hex}, 140, {100, 40}},
        {"buttons keep their width", {buttons, hex, answer}, 300, {150, 40, 120}},
        {"a least width above the width is the width", {{"x", "", 60, false, false, 90}, hex}, 50, {60, 40}},
        {"not a number: the base", {time, hex}, std::numeric_limits<float>::quiet_NaN(), {124, 196}},
    };
    for (const WidthCase& c : cases) EXPECT_EQ(grid_column_widths(c.columns, c.available), c.widths) << c.what;
}

TEST(VisibleRows, FloorOfTheTopToCeilingOfTheBottom) {
    struct Case {
        float top, bottom;
        std::size_t rows;
        RowRange range;
    };
    const Case cases[] = {
        {0, 240, 1000, {0, 10}},  {0, 250, 1000, {0, 11}},   {12, 250, 1000, {0, 11}},
        {24, 264, 1000, {1, 11}}, {23.9f, 48, 1000, {0, 2}}, {0, 240, 5, {0, 5}},
        {0, 240, 0, {0, 0}},      {480, 720, 10, {10, 10}},  {-50, 30, 10, {0, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(visible_rows(c.top, c.bottom, 24, c.rows), c.range)
            << c.top << " " << c.bottom << " " << c.rows;
}

// A grid in a 520 × 300 rect at (20, 20): the header over y 20..50, the body below it.
struct RichGridScene {
    std::vector<GridColumn> columns{{"unit", "", 60, true, false},
                                    {"device", "", 190, false, true},
                                    {"request", "hex", 196, false, false}};
    std::size_t rows = 1000;
    std::size_t data_rows = 1000;  // rows the body has data for
    std::optional<std::size_t> selected;
    std::optional<std::size_t> scroll_to;
    RowTint tint;
    Rect rect{20, 20, 520, 300};
    RichGridResponse response;
    std::vector<RichCell> cells;
    std::vector<std::pair<std::size_t, std::size_t>> cell_keys;

    void draw(Ui& ui) {
        Ui area = ui.child(rect, Flow::TopDown, 1);
        cells.clear();
        cell_keys.clear();
        response = show_rich_grid(area, area.id("bus-devs"), columns, rows, selected,
                                  std::exchange(scroll_to, std::nullopt), tint, [&](const RichCell& c) {
                                      cell_keys.emplace_back(c.row, c.column);
                                      if (c.row >= data_rows) return;
                                      cells.push_back(c);
                                      paint_rich_cell_text(c, "r" + std::to_string(c.row),
                                                           text_style::monospace, c.ui.theme().code_number);
                                  });
    }
};

constexpr float kBodyTop = 50;

std::vector<PaintOp> fills_of(const KitHarness& h, Color32 c) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : h.ops_of(PaintKind::Fill))
        if (op.color == c) out.push_back(op);
    return out;
}

std::size_t index_of(const std::vector<PaintOp>& ops, const PaintOp& op) {
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (ops[i].kind == op.kind && ops[i].rect == op.rect && ops[i].color == op.color) return i;
    return ops.size();
}

TEST(RichGridFrames, LaysOutOnlyTheVisibleRowsAndCells) {
    KitHarness h(Size{800, 400});
    RichGridScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frames(2);
    // Body 270 px tall: rows 0 .. ceil(270 / 24) - 1.
    EXPECT_EQ(s.response.rows_drawn, 12u);
    EXPECT_EQ(s.cell_keys.size(), 12u * 3);
    // The growing column takes the spare width (520 - 446, less the vertical scroll bar's width).
    ASSERT_FALSE(s.cells.empty());
    EXPECT_EQ(s.cells[0].rect, (Rect{20, kBodyTop, 60, 24}));
    EXPECT_FLOAT_EQ(s.cells[1].rect.x, 80);
    EXPECT_FLOAT_EQ(s.cells[1].rect.width, 190 + 520 - 446 - ImGui::GetStyle().ScrollbarSize);
    EXPECT_TRUE(s.cells[0].right_aligned);
    EXPECT_FALSE(s.cells[1].right_aligned);
    EXPECT_NE(s.cells[0].id, s.cells[1].id);
    EXPECT_NE(s.cells[0].id, s.cells[3].id);
    EXPECT_EQ(h.texts("r11").size(), 3u);
    EXPECT_TRUE(h.texts("r12").empty());

    // The header: fill_panel over the full width, the titles, the bottom rule in fill_popup.
    const ThemeColors& t = current_theme();
    const auto panel = fills_of(h, t.fill_panel);
    ASSERT_EQ(panel.size(), 1u);
    EXPECT_EQ(panel[0].rect, (Rect{20, 20, 520, 30}));
    ASSERT_EQ(h.texts("device").size(), 1u);
    ASSERT_EQ(h.texts("hex").size(), 1u);
    bool rule = false;
    for (const PaintOp& op : h.ops_of(PaintKind::Line))
        rule = rule || (op.color == t.fill_popup && op.a.y == 49.5f && op.a.x == 20.5f);
    EXPECT_TRUE(rule);

    // Every row's bottom line and every column's right line in fill_subtle.
    int row_lines = 0, column_lines = 0;
    for (const PaintOp& op : h.ops_of(PaintKind::Line)) {
        if (op.color != t.fill_subtle) continue;
        if (op.a.y == op.b.y) ++row_lines;
        if (op.a.x == op.b.x && op.a.y >= kBodyTop) ++column_lines;
    }
    EXPECT_EQ(row_lines, 12);
    EXPECT_EQ(column_lines, 3);
}

TEST(RichGridFrames, NoRowsDrawsTheHeaderAndAnEmptyBody) {
    KitHarness h(Size{800, 400});
    RichGridScene s;
    s.rows = 0;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frames(2);
    EXPECT_EQ(s.response.rows_drawn, 0u);
    EXPECT_TRUE(s.cell_keys.empty());
    EXPECT_EQ(h.texts("unit").size(), 1u);
    for (const PaintOp& op : h.ops_of(PaintKind::Line)) {
        if (op.a.x == op.b.x && op.a.y >= kBodyTop) {
            EXPECT_FLOAT_EQ(op.a.y, op.b.y);  // zero length
        }
    }
}

TEST(RichGridFrames, SelectionHoverAndTintInBothThemes) {
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        set_dark_mode(t->dark);
        SCOPED_TRACE(t->dark ? "dark" : "light");
        KitHarness h(Size{800, 400});
        RichGridScene s;
        s.selected = 2;
        const Color32 tint = grid_warning_tint(*t);
        EXPECT_EQ(tint, lerp_color(t->warning, t->fill_base, 0.07f));
        s.tint = [&](std::size_t i) -> std::optional<Color32> {
            if (i == 2 || i == 4) return tint;
            return std::nullopt;
        };
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        const auto row_rect = [&](std::size_t i) { return Rect{20, kBodyTop + 24.0f * float(i), 0, 24}; };
        const auto at_row = [&](const std::vector<PaintOp>& fills, std::size_t i) {
            std::vector<PaintOp> out;
            for (const PaintOp& op : fills)
                if (op.rect.x == 20 && op.rect.y == row_rect(i).y && op.rect.height == 24) out.push_back(op);
            return out;
        };

        // Pointer over row 4: its hover fill; the selected row keeps fill_highlight.
        h.move_to(Point{300, kBodyTop + 24 * 4 + 12});
        EXPECT_EQ(s.response.hovered, 4u);
        auto sunken = fills_of(h, t->fill_sunken);
        ASSERT_EQ(sunken.size(), 1u);
        EXPECT_EQ(at_row(sunken, 4).size(), 1u);
        ASSERT_EQ(at_row(fills_of(h, t->fill_highlight), 2).size(), 1u);
        // The tint lies under the row's highlight.
        const auto tints = fills_of(h, tint);
        ASSERT_EQ(tints.size(), 2u);
        const auto& ops = h.ops();
        const auto tint4 = at_row(tints, 4), hover4 = at_row(sunken, 4);
        ASSERT_EQ(tint4.size(), 1u);
        EXPECT_LT(index_of(ops, tint4[0]), index_of(ops, hover4[0]));
        const auto tint2 = at_row(tints, 2), sel2 = at_row(fills_of(h, t->fill_highlight), 2);
        ASSERT_EQ(tint2.size(), 1u);
        EXPECT_LT(index_of(ops, tint2[0]), index_of(ops, sel2[0]));
        // The body's text over it in the theme's number colour.
        ASSERT_EQ(h.texts("r4").size(), 3u);
        EXPECT_EQ(h.texts("r4")[0].color, t->code_number);

        // Hovering the selected row keeps the selection fill and shows no hover fill.
        h.move_to(Point{300, kBodyTop + 24 * 2 + 12});
        EXPECT_EQ(s.response.hovered, 2u);
        EXPECT_TRUE(fills_of(h, t->fill_sunken).empty());
        EXPECT_EQ(at_row(fills_of(h, t->fill_highlight), 2).size(), 1u);

        // Off the grid: no row is hovered.
        h.move_to(Point{700, 380});
        EXPECT_FALSE(s.response.hovered);
        EXPECT_TRUE(fills_of(h, t->fill_sunken).empty());
    }
    set_dark_mode(true);
}

TEST(RichGridFrames, ClicksDoubleClicksAndSecondaryClicks) {
    KitHarness h(Size{800, 400});
    RichGridScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    const Point row5{200, kBodyTop + 24 * 5 + 5};
    h.move_to(row5);
    h.press();
    EXPECT_FALSE(s.response.clicked);
    h.release();
    EXPECT_EQ(s.response.clicked, 5u);
    EXPECT_FALSE(s.response.secondary_clicked);
    h.frame();
    EXPECT_FALSE(s.response.clicked);  // one frame only

    h.press();
    EXPECT_EQ(s.response.double_clicked, 5u);  // the second press within the double-click time
    h.release();

    const Point row7{200, kBodyTop + 24 * 7 + 20};
    h.wait(1.0);
    h.move_to(row7);
    h.press(1);
    h.release(1);
    EXPECT_EQ(s.response.secondary_clicked, 7u);
    EXPECT_FALSE(s.response.clicked);

    // A row beyond the body's data still takes clicks and gets its lines, but no cell content.
    s.data_rows = 3;
    h.move_to(Point{200, kBodyTop + 24 * 6 + 12});
    EXPECT_EQ(s.response.hovered, 6u);
    EXPECT_TRUE(h.texts("r6").empty());
    h.press();
    h.release();
    EXPECT_EQ(s.response.clicked, 6u);
}

TEST(RichGridFrames, ScrollToRowAndHeaderFollowsSidewaysScroll) {
    KitHarness h(Size{800, 400});
    RichGridScene s;
    s.columns.push_back(GridColumn{"ms", "", 400, true, false});  // wider than the area: scrolls sideways
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    const float device_x = h.texts("device")[0].a.x;

    // Scroll-to brings row 500 into view at the bottom edge, without moving sideways.
    s.scroll_to = 500;
    h.frame();
    h.wait(kScrollAnimation.max_seconds);
    ASSERT_FALSE(h.texts("r500").empty());
    EXPECT_LE(s.response.rows_drawn, 12u);
    for (const RichCell& c : s.cells) {
        EXPECT_LE(c.row, 500u);
        // Its bottom meets the viewport's, above the sideways scroll bar.
        if (c.row == 500) {
            EXPECT_FLOAT_EQ(c.rect.y + 24, 320 - ImGui::GetStyle().ScrollbarSize);
        }
        EXPECT_FLOAT_EQ(c.rect.x, 20 + (c.column == 0 ? 0 : c.column == 1 ? 60 : c.column == 2 ? 250 : 446));
    }
    // A row at or past the row count is ignored.
    std::vector<std::size_t> before;
    for (const RichCell& c : s.cells) before.push_back(c.row);
    s.scroll_to = 1000;
    h.frame();
    h.frame();
    std::vector<std::size_t> after;
    for (const RichCell& c : s.cells) after.push_back(c.row);
    EXPECT_EQ(after, before);

    // The wheel sideways: the body and the header move together.
    h.move_to(Point{300, 200});
    ImGui::GetIO().MouseWheelH = -2;
    h.frame();
    const float dx = device_x - h.texts("device")[0].a.x;
    EXPECT_GT(dx, 0);
    ASSERT_FALSE(s.cells.empty());
    const auto first_device =
        std::find_if(s.cells.begin(), s.cells.end(), [](const RichCell& c) { return c.column == 1; });
    ASSERT_NE(first_device, s.cells.end());
    EXPECT_FLOAT_EQ(first_device->rect.x, 80 - dx);
    // The columns scrolled out of the clip get no cell; the header keeps its full width.
    for (const auto& [row, column] : s.cell_keys) EXPECT_NE(column, 0u) << row;
    EXPECT_EQ(fills_of(h, current_theme().fill_panel)[0].rect, (Rect{20, 20, 520, 30}));
    // The header is clipped to its rect: the first column's title is gone left of it.
    for (const PaintOp& op : h.texts("unit")) EXPECT_LT(op.clip.x + op.clip.width, 541);
}

// A text cut short in a narrowed column shows whole in a tip while the pointer rests on its cell, in
// the rich grid and in the virtualised grid; a text that fits shows none.
TEST(RichGridFrames, ACutTextShowsWholeInATip) {
    const std::string whole = "exception 03 Illegal data value";
    // 280 px of columns in 180: the result narrows to 120 and its text is cut.
    const std::vector<GridColumn> columns{{"unit", "", 60, true, false},
                                          {"result", "", 220, false, false, 90, ColumnRank::Answer, true}};
    for (const bool rich : {true, false}) {
        SCOPED_TRACE(rich ? "rich grid" : "virtualised grid");
        KitHarness h;
        h.scene([&](Ui& ui) {
            Ui area = ui.child(Rect{20, 20, 180, 200}, Flow::TopDown, 1);
            if (rich)
                show_rich_grid(area, area.id("g"), columns, 3, std::nullopt, std::nullopt, {},
                               [&](const RichCell& c) {
                                   paint_rich_cell_text(c, c.column == 0 ? "7" : whole, text_style::note,
                                                        c.ui.theme().text);
                               });
            else
                show_grid(area, area.id("g"), area.theme(), columns, 3, std::nullopt, std::nullopt, false,
                          [&](GridCell& c) { c.text = c.column == 0 ? "7" : whole; });
        });
        h.frame();
        EXPECT_TRUE(h.texts(whole).empty()) << "cut in the cell";
        h.move_to(Point{20 + 60 + 60, kBodyTop + 12});
        h.wait(1.0);
        h.frame();
        EXPECT_EQ(h.texts(whole).size(), 1u) << "the tip";
        h.move_to(Point{20 + 30, kBodyTop + 12});
        h.wait(1.0);
        h.frame();
        EXPECT_TRUE(h.texts(whole).empty());
        EXPECT_EQ(h.texts("7").size(), 3u) << "no tip for a text that fits";
        // Back on the cut cell, the tip waits for the pointer to rest again.
        h.move_to(Point{20 + 60 + 60, kBodyTop + 12});
        EXPECT_TRUE(h.texts(whole).empty());
        h.wait(1.0);
        h.frame();
        EXPECT_EQ(h.texts(whole).size(), 1u);
    }
}

}  // namespace
}  // namespace korvel::ui
