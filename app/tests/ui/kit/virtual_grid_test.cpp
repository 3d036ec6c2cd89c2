// The virtualised grid: the column under the pointer, the reset cell, and in frames which rows it
// builds, what it paints and what it reports.
#include "ui/kit/virtual_grid.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/scroll_area.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

TEST(ColumnUnderPointer, FirstColumnWhoseRightEdgeLiesRightOfThePointer) {
    const std::vector<float> widths{64, 130, 88};
    struct Case {
        const char* what;
        float origin;  // the content's left edge; the visible left edge is at 100
        bool pin;
        std::optional<float> x;
        std::size_t column;
    };
    // Unscrolled, the right edges lie at 164, 294 and 382; scrolled sideways by 150, at 14, 144, 232.
    const Case cases[] = {
        {"unknown position", 100, false, std::nullopt, 0},
        {"inside the first", 100, false, 120, 0},
        {"on a right edge: the next column", 100, false, 164, 1},
        {"inside the third", 100, false, 300, 2},
        {"beyond all columns: the last", 100, false, 900, 2},
        {"left of the origin: the first", 100, false, 50, 0},
        {"scrolled, not pinned: the content under the pointer", -50, false, 150, 2},
        {"scrolled, pinned: over the pinned column", -50, true, 150, 0},
        {"scrolled, pinned: right of it", -50, true, 170, 2},
        {"scrolled, pinned, position unknown", -50, true, std::nullopt, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(column_under_pointer(widths, c.origin, 100, c.pin, c.x), c.column) << c.what;
    EXPECT_EQ(column_under_pointer({}, 0, 0, false, 10.0f), 0u);
}

TEST(GridCellInView, ACellPastTheViewsRightEdgeEndsThere) {
    const Rect cell{100, 40, 58, 24};
    EXPECT_EQ(grid_cell_in_view(cell, 400), cell);                     // wholly in view
    EXPECT_EQ(grid_cell_in_view(cell, 158), cell);                     // just in view
    EXPECT_EQ(grid_cell_in_view(cell, 130), (Rect{100, 40, 30, 24}));  // cut
    EXPECT_EQ(grid_cell_in_view(cell, 90), (Rect{100, 40, 0, 24}));    // out of view
}

TEST(ResetGridCell, DefaultsWithTheBuffersKept) {
    GridCell cell;
    cell.text.reserve(64);
    cell.text = "4x";
    cell.secondary_text = "ms";
    cell.background = dark_theme.danger;
    cell.leading_icon = "\xEE\x80\x80";
    cell.trailing_icon = "\xEE\x80\x80";
    cell.underline = true;
    cell.font = 2;
    const std::size_t capacity = cell.text.capacity();
    reset_grid_cell(cell, 7, 3, light_theme);
    EXPECT_TRUE(cell.text.empty());
    EXPECT_EQ(cell.text.capacity(), capacity);
    EXPECT_TRUE(cell.secondary_text.empty());
    EXPECT_FALSE(cell.background);
    EXPECT_TRUE(cell.leading_icon.empty());
    EXPECT_TRUE(cell.trailing_icon.empty());
    EXPECT_FALSE(cell.underline);
    EXPECT_EQ(cell.font, 0);
    EXPECT_EQ(cell.row, 7u);
    EXPECT_EQ(cell.column, 3u);
    EXPECT_EQ(cell.text_color, light_theme.text);
    EXPECT_EQ(cell.secondary_color, light_theme.text_faint);
}

constexpr float kLeft = 20, kTop = 20, kBodyTop = 50;

// A grid in a rect at (20, 20): the header over y 20..50, the body below it. Cell texts read
// "r<row>c<column>".
struct VirtualGridScene {
    std::vector<GridColumn> columns{{"addr", "", 64, true, false},
                                    {"name", "", 130, false, true},
                                    {"raw", "hex", 88, true, false},
                                    {"value", "", 120, true, false}};
    std::size_t rows = 100'000;
    std::size_t data_rows = 100'000;  // rows the cell body has data for
    std::optional<std::size_t> selected;
    std::optional<std::size_t> scroll_to;
    bool pin = false;
    Rect rect{kLeft, kTop, 600, 300};
    WidgetId grid = 0;
    GridResponse response;
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    std::vector<GridCell> received;  // each cell as the body got it

    void draw(Ui& ui) {
        Ui area = ui.child(rect, Flow::TopDown, 1);
        calls.clear();
        received.clear();
        grid = area.id("device-regs");
        response = show_grid(area, grid, area.theme(), columns, rows, selected,
                             std::exchange(scroll_to, std::nullopt), pin, [&](GridCell& c) {
                                 calls.emplace_back(c.row, c.column);
                                 received.push_back(c);
                                 if (c.row >= data_rows || c.column >= columns.size()) return;
                                 c.text = "r" + std::to_string(c.row) + "c" + std::to_string(c.column);
                                 // Set more than the defaults, to see the next cell start afresh.
                                 if (c.column == 1) {
                                     c.underline = true;
                                     c.font = 2;
                                     c.secondary_text = " ok";
                                 }
                             });
    }
    std::set<std::size_t> rows_called() const {
        std::set<std::size_t> out;
        for (const auto& [row, column] : calls) out.insert(row);
        return out;
    }
};

std::vector<PaintOp> fills_of(const KitHarness& h, Color32 c) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : h.ops_of(PaintKind::Fill))
        if (op.color == c) out.push_back(op);
    return out;
}

std::vector<PaintOp> fills_at_row(const KitHarness& h, Color32 c, std::size_t row) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : fills_of(h, c))
        if (op.rect.y == kBodyTop + 24.0f * float(row) && op.rect.height == 24) out.push_back(op);
    return out;
}

// The rows whose interactive item the last frame showed.
std::set<std::size_t> row_items(const KitHarness& h, WidgetId grid, std::size_t rows) {
    std::set<std::size_t> out;
    for (const ItemRecord& it : h.items())
        for (std::size_t i = 0; i < rows; ++i)
            if (it.id == grid_row_id(grid, i)) out.insert(i);
    return out;
}

float bar() {
    return ImGui::GetStyle().ScrollbarSize;
}

TEST(VirtualGridFrames, AHundredThousandRowsBuildOnlyAScreenful) {
    KitHarness h(Size{800, 400});
    VirtualGridScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frames(2);
    // Body 270 px tall: rows 0 .. 11, every column of them, nothing else.
    const std::set<std::size_t> first{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(s.rows_called(), first);
    EXPECT_EQ(s.calls.size(), 12u * 4);
    EXPECT_EQ(h.items().size(), 12u);  // one interactive row each, and nothing for the rest
    EXPECT_EQ(h.texts("r11c3").size(), 1u);
    EXPECT_TRUE(h.texts("r12c0").empty());

    // Far down the table the frame still holds one screenful; the last row is reachable, so the
    // content is as tall as every row.
    for (std::size_t target : {std::size_t(50'000), std::size_t(99'999)}) {
        s.scroll_to = target;
        h.frame();
        h.wait(kScrollAnimation.max_seconds);
        EXPECT_EQ(s.calls.size(), 12u * 4) << target;
        const std::set<std::size_t> rows = s.rows_called();
        EXPECT_EQ(*rows.rbegin(), target);
        EXPECT_EQ(*rows.begin(), target - 11);
        EXPECT_EQ(row_items(h, s.grid, s.rows), rows);
        ASSERT_EQ(h.texts("r" + std::to_string(target) + "c1").size(), 1u);
        // The row's bottom line lies on the viewport's last pixel row.
        bool bottom_line = false;
        for (const PaintOp& op : h.ops_of(PaintKind::Line))
            bottom_line = bottom_line || (op.a.y == op.b.y && op.a.y == kTop + 300 - 0.5f);
        EXPECT_TRUE(bottom_line) << target;
    }
}

TEST(VirtualGridFrames, NoRowsDrawsTheHeaderOnly) {
    KitHarness h(Size{800, 400});
    VirtualGridScene s;
    s.rows = 0;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frames(2);
    EXPECT_TRUE(s.calls.empty());
    EXPECT_TRUE(h.items().empty());
    EXPECT_EQ(h.texts("addr").size(), 1u);
    EXPECT_EQ(h.texts("hex").size(), 1u);
    // Nothing in the body: no row lines and no column lines.
    for (const PaintOp& op : h.ops_of(PaintKind::Line)) EXPECT_LT(op.a.y, kBodyTop) << op.a.x;
}

TEST(VirtualGridFrames, ABottomOnARowBoundaryBuildsNoRowBelowIt) {
    KitHarness h(Size{800, 400});
    VirtualGridScene s;
    s.rect.height = 30 + 24 * 10;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frames(2);
    EXPECT_EQ(*s.rows_called().rbegin(), 9u);
    EXPECT_EQ(s.rows_called().size(), 10u);
}

TEST(VirtualGridFrames, SelectionHoverLinesAndDefaultsInBothThemes) {
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        set_dark_mode(t->dark);
        SCOPED_TRACE(t->dark ? "dark" : "light");
        // The header's colours are the mode's fixed header fill and rule.
        EXPECT_EQ(grid_header_color(*t),
                  t->dark ? Color32::rgb(0x2B, 0x2D, 0x30) : Color32::rgb(0xF7, 0xF8, 0xFA));
        EXPECT_EQ(grid_header_rule_color(*t),
                  t->dark ? Color32::rgb(0x39, 0x3B, 0x40) : Color32::rgb(0xE4, 0xE6, 0xEB));
        KitHarness h(Size{800, 400});
        VirtualGridScene s;
        for (GridColumn& c : s.columns) c.grows = false;  // 402 px of columns in a wider area
        s.selected = 2;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        const float visible_width = 600 - bar();

        // Pointer over row 4: the hover fill across the whole visible width; row 2 keeps the selection.
        h.move_to(Point{300, kBodyTop + 24 * 4 + 12});
        const auto hover = fills_of(h, grid_hover_color(*t));
        ASSERT_EQ(hover.size(), 1u);
        EXPECT_EQ(hover[0].rect, (Rect{kLeft, kBodyTop + 96, visible_width, 24}));
        const auto sel = fills_at_row(h, grid_selection_color(*t), 2);
        ASSERT_EQ(sel.size(), 1u);
        EXPECT_EQ(sel[0].rect.width, visible_width);

        // Row lines span the visible width too, on the last pixel row inside each row.
        int row_lines = 0;
        for (const PaintOp& op : h.ops_of(PaintKind::Line))
            if (op.color == grid_line_color(*t) && op.a.y == op.b.y) {
                ++row_lines;
                EXPECT_FLOAT_EQ(op.b.x - op.a.x, visible_width);
                EXPECT_FLOAT_EQ(std::fmod(op.a.y - kBodyTop, 24.0f), 23.5f);
            }
        EXPECT_EQ(row_lines, 12);

        // Every cell starts from the defaults, whatever the body set in the one before.
        for (const GridCell& c : s.received) {
            EXPECT_TRUE(c.text.empty() && c.secondary_text.empty());
            EXPECT_FALSE(c.underline || c.background);
            EXPECT_EQ(c.font, 0);
            EXPECT_EQ(c.text_color, t->text);
            EXPECT_EQ(c.secondary_color, t->text_faint);
        }
        ASSERT_EQ(h.texts("r4c0").size(), 1u);
        EXPECT_EQ(h.texts("r4c0")[0].color, t->text);
        ASSERT_EQ(h.texts(" ok").size(), 12u);
        EXPECT_EQ(h.texts(" ok")[0].color, t->text_faint);

        // A row both selected and hovered shows the selection only.
        h.move_to(Point{300, kBodyTop + 24 * 2 + 12});
        EXPECT_TRUE(fills_of(h, grid_hover_color(*t)).empty());
        EXPECT_EQ(fills_at_row(h, grid_selection_color(*t), 2).size(), 1u);
    }
    set_dark_mode(true);
}

TEST(VirtualGridFrames, ClicksDoubleClicksAndKeyboardActivation) {
    KitHarness h(Size{800, 400});
    VirtualGridScene s;
    for (GridColumn& c : s.columns) c.grows = false;  // columns end at x 422
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.move_to(Point{300, kBodyTop + 24 * 5 + 5});  // row 5, column 2 (x 214 .. 302)
    h.press();
    EXPECT_FALSE(s.response.clicked);
    h.release();
    EXPECT_EQ(s.response.clicked, 5u);
    EXPECT_FALSE(s.response.double_clicked);
    h.frame();
    EXPECT_FALSE(s.response.clicked);  // one frame only
    h.press();
    EXPECT_EQ(s.response.double_clicked, (std::pair<std::size_t, std::size_t>{5, 2}));
    h.release();

    // Right of the last column: the last column.
    h.wait(1.0);
    h.move_to(Point{560, kBodyTop + 24 * 7 + 5});
    h.press();
    h.release();
    EXPECT_EQ(s.response.clicked, 7u);
    h.press();
    EXPECT_EQ(s.response.double_clicked, (std::pair<std::size_t, std::size_t>{7, 3}));
    h.release();

    // A secondary click reports nothing.
    h.wait(1.0);
    h.press(1);
    h.release(1);
    EXPECT_FALSE(s.response.clicked);
    EXPECT_FALSE(s.response.double_clicked);

    // From the keyboard: the pressed row 7 holds the focus, Tab moves it to row 8, Enter activates it.
    h.move_to(Point{780, 390});
    h.key(ImGuiKey_Tab);
    h.key(ImGuiKey_Enter);
    EXPECT_FALSE(s.response.clicked);  // reported in the frame of the key only
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[ImGuiKey_Enter] = true;
    h.frame();
    EXPECT_EQ(s.response.clicked, 8u);
    io.KeysDown[ImGuiKey_Enter] = false;
    h.frame();
}

// A column line's x on screen (its ends snapped to pixel centres).
std::vector<float> column_line_xs(const KitHarness& h) {
    std::vector<float> xs;
    for (const PaintOp& op : h.ops_of(PaintKind::Line))
        if (op.a.x == op.b.x && op.a.y >= kBodyTop && op.color == grid_line_color(current_theme()))
            xs.push_back(op.a.x);
    return xs;
}

TEST(VirtualGridFrames, SidewaysScrollMovesTheHeaderAndScrollToKeepsIt) {
    KitHarness h(Size{800, 400});
    VirtualGridScene s;
    s.columns.push_back(GridColumn{"note", "", 400, false, false});  // wider than the area
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    const float name_x = h.texts("name")[0].a.x;
    const float cell_x = h.texts("r0c1")[0].a.x;

    h.move_to(Point{300, 200});
    ImGui::GetIO().MouseWheelH = -2;
    h.frame();
    const float dx = name_x - h.texts("name")[0].a.x;
    EXPECT_GT(dx, 0);
    EXPECT_FLOAT_EQ(h.texts("r0c1")[0].a.x, cell_x - dx);
    // The header keeps its place and width; a column scrolled out of the view gets no cell.
    EXPECT_EQ(fills_of(h, grid_header_color(current_theme()))[0].rect, (Rect{kLeft, kTop, 600, 30}));
    EXPECT_FLOAT_EQ(dx, 96);  // two notches of the wheel
    for (const auto& [row, column] : s.calls) EXPECT_NE(column, 0u) << row;

    // A visible row: nothing moves. One past the end: nothing. A far row: only vertically.
    const std::vector<std::pair<std::size_t, std::size_t>> before = s.calls;
    s.scroll_to = 3;
    h.frames(2);
    EXPECT_EQ(s.calls, before);
    s.scroll_to = s.rows;
    h.frames(2);
    EXPECT_EQ(s.calls, before);
    s.scroll_to = 4'000;
    h.frame();
    h.wait(kScrollAnimation.max_seconds);
    EXPECT_EQ(*s.rows_called().rbegin(), 4'000u);
    EXPECT_FLOAT_EQ(h.texts("name")[0].a.x, name_x - dx);
    EXPECT_FLOAT_EQ(h.texts("r4000c1")[0].a.x, cell_x - dx);
}

TEST(VirtualGridFrames, PinnedFirstColumnStaysAtTheLeftEdge) {
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        set_dark_mode(t->dark);
        SCOPED_TRACE(t->dark ? "dark" : "light");
        KitHarness h(Size{800, 400});
        VirtualGridScene s;
        s.columns.push_back(GridColumn{"note", "", 400, false, false});
        s.pin = true;
        s.selected = 1;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.move_to(Point{300, 200});
        ImGui::GetIO().MouseWheelH = -3;  // 144 px sideways
        h.frame();
        const float dx = h.texts("name").empty() ? 0 : 20 + 64 - h.texts("name")[0].a.x + 10;
        EXPECT_GT(dx, 64);

        // The pinned cells sit at the visible left edge: the selected row's in the text colour over
        // the selection, the others in the faint colour over the base background.
        for (std::size_t row : {0u, 1u, 2u}) {
            const auto text = h.texts("r" + std::to_string(row) + "c0");
            ASSERT_EQ(text.size(), 1u) << row;
            EXPECT_LT(text[0].a.x, kLeft + 64);
            EXPECT_GT(text[0].a.x, kLeft);
            EXPECT_EQ(text[0].color, row == 1 ? t->text : t->text_faint);
        }
        const Rect pinned0{kLeft, kBodyTop, 64, 24}, pinned1{kLeft, kBodyTop + 24, 64, 24};
        bool base0 = false, sel1 = false;
        for (const PaintOp& op : h.ops_of(PaintKind::Fill)) {
            base0 = base0 || (op.rect == pinned0 && op.color == t->fill_base);
            sel1 = sel1 || (op.rect == pinned1 && op.color == grid_selection_color(*t));
        }
        EXPECT_TRUE(base0);
        EXPECT_TRUE(sel1);
        // The header of the pinned column stays over it too.
        ASSERT_EQ(h.texts("addr").size(), 1u);
        EXPECT_LT(h.texts("addr")[0].a.x, kLeft + 64);
        // Its column line stays at its right edge; none of the scrolled columns' lines crosses it.
        const std::vector<float> xs = column_line_xs(h);
        for (float x : xs) EXPECT_GE(x, kLeft + 64 - 0.5f);
        EXPECT_EQ(std::count(xs.begin(), xs.end(), kLeft + 64 - 0.5f), 1);

        // A double click over the pinned column reports column 0, whatever lies beneath it.
        h.move_to(Point{kLeft + 40, kBodyTop + 24 * 3 + 5});
        h.press();
        h.release();
        h.press();
        EXPECT_EQ(s.response.double_clicked, (std::pair<std::size_t, std::size_t>{3, 0}));
        h.release();
    }
    set_dark_mode(true);
}

TEST(VirtualGridFrames, FittedColumnsAndCutHeaders) {
    KitHarness h(Size{800, 400});
    VirtualGridScene s;
    s.rows = 3;
    const float fitted = grid_fit_column_width("r0c0", 40);
    EXPECT_GT(fitted, 40);
    s.columns = {{"addr", "", fitted, true, false},
                 {"a very long column title", "scale", 70, false, false},
                 {"name", "", 130, false, true}};
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frames(2);
    // The fitted column shows its sample whole; the growing column takes the spare width (no
    // vertical bar with three rows).
    ASSERT_EQ(h.texts("r0c0").size(), 1u);
    EXPECT_TRUE(h.texts("\xE2\x80\xA6").size() >= 1u);
    const std::vector<float> xs = column_line_xs(h);
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_FLOAT_EQ(xs[0], kLeft + fitted - 0.5f);
    EXPECT_FLOAT_EQ(xs[1], kLeft + fitted + 70 - 0.5f);
    EXPECT_FLOAT_EQ(xs[2], kLeft + 600 - 0.5f);
    // The long title is cut with "…" inside its header cell.
    bool cut = false;
    for (const PaintOp& op : h.texts("\xE2\x80\xA6"))
        cut = cut || (op.a.y < kBodyTop && op.a.x > kLeft + fitted && op.a.x < kLeft + fitted + 70);
    EXPECT_TRUE(cut);
    EXPECT_TRUE(h.texts("a very long column title").empty());

    // Rows past the body's data are built and lined but painted empty.
    s.data_rows = 1;
    h.frame();
    EXPECT_EQ(s.rows_called().size(), 3u);
    EXPECT_TRUE(h.texts("r1c0").empty());
    EXPECT_EQ(h.texts("r0c0").size(), 1u);
}

}  // namespace
}  // namespace korvel::ui
