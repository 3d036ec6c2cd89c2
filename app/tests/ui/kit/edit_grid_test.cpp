// The editable grid: the reset cell, its identities and cell painting, and in frames its layout, which
// cells it builds, the cell editor's life, the choice list, the row menu and what it reports.
#include "ui/kit/edit_grid.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/menu.hpp"
#include "ui/kit/rich_grid.hpp"
#include "ui/kit/scroll_area.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// The header takes the 30 px between the grid's top and its body. A grid 300 px high therefore
// leaves 270 px for rows.
constexpr float kEditGridLeft = 20, kEditGridTop = 20, kEditGridBodyTop = 50;

// Five columns, 584 px in all: addr 20..100, name 100..300, value 300..440, mode 440..544, unit 544..604.
std::vector<GridColumn> edit_register_columns() {
    return {{"addr", "", 80, true, false},
            {"name", "", 200, false, false},
            {"value", "dec", 140, true, false},
            {"mode", "", 104, false, false},
            {"unit", "", 60, false, false}};
}
// Six edges for five columns: column c runs from entry c to entry c + 1. They hold only while the
// columns keep their declared widths and the grid is not scrolled sideways.
const float kEditColumnLeft[] = {20, 100, 300, 440, 544, 604};

// The position in this list is what a pick reports: "ramp" is 1 and "noise" is 2.
const std::vector<std::string> kEditModes{"fixed", "ramp", "noise"};

// Row r: "4000<r>", "Reg r" with the suffix "u16", the editable value "v<r>", the mode "ramp" from a
// list, and "°C". Every call is logged.
class EditRegisterRows final : public EditGridRows {
  public:
    // Tests change this between frames to empty, shrink or enlarge the grid under an open editor
    // or a scroll position.
    std::size_t count = 40;
    std::string mode = "ramp";
    // Mutable because cell() is const. The scene clears it before each draw, so it holds the calls
    // of the latest frame only.
    mutable std::vector<std::pair<std::size_t, std::size_t>> calls;

    std::size_t row_count() const override { return count; }
    // Sets only what differs from a reset cell. The suffix and font given for column 1 are not
    // undone for column 2, so a cell object that is reused has to be reset between calls.
    void cell(std::size_t row, std::size_t column, EditGridCell& c) const override {
        calls.emplace_back(row, column);
        switch (column) {
            case 0:
                // Addresses count from 40001: row 0 shows "40001" and row 12 shows "40013".
                c.text = std::to_string(40'001 + row);
                break;
            case 1:
                c.text = "Reg " + std::to_string(row);
                c.suffix = "u16";
                c.font = CellFont::Proportional;
                break;
            case 2:
                c.kind = CellKind::Text;
                // The text depends on the row alone. A committed edit is not stored here, so after
                // a commit the cell shows "v<r>" again and the new text exists only in the report.
                c.text = "v" + std::to_string(row);
                break;
            case 3:
                c.kind = CellKind::Choice;
                c.choices = kEditModes;
                c.text = mode;
                break;
            default:
                c.text = "°C";
                break;
        }
    }
};

// Plays the caller of the grid: it keeps what must last from frame to frame, such as the open edit
// and the row source, and collects what the grid reports.
struct EditGridScene {
    EditRegisterRows rows;
    std::vector<GridColumn> columns = edit_register_columns();
    Rect rect{kEditGridLeft, kEditGridTop, 700, 300};
    // draw does not copy a clicked row into this, so the tests judge selection by the reports
    // alone.
    std::optional<std::size_t> selected;
    // A request for one frame: draw hands it over and empties it, so a later frame does not scroll
    // again.
    std::optional<std::size_t> scroll_to;
    // Written from both sides. The grid fills it when a text cell is clicked and empties it when
    // the editor closes, and a test may set it to open an editor itself.
    std::optional<CellEdit> edit;
    RowMenu row_menu;
    WidgetId grid = 0;
    GridOutput out;
    std::vector<GridOutput> reports;  // every frame's, since the last clear

    void draw(Ui& ui) {
        Ui area = ui.child(rect, Flow::TopDown, 1);
        rows.calls.clear();
        grid = area.id("sim-regs");
        out = show_edit_grid(area, grid, rows, columns, selected, std::exchange(scroll_to, std::nullopt), edit,
                             row_menu, area.theme());
        // Frames with neither a click nor an outcome leave no entry, so the size of the list
        // counts events and not frames.
        if (out.clicked_row || out.outcome) reports.push_back(out);
    }
    // The set is ordered, so its first element is the top row built and its last the bottom one.
    // Reading either needs a frame that built at least one cell.
    std::set<std::size_t> rows_built() const {
        std::set<std::size_t> s;
        for (const auto& [r, c] : rows.calls) s.insert(r);
        return s;
    }
};

// Row 3, column 2 gives x = (300 + 440) / 2 = 370 and y = 50 + 72 + 12 = 134. It ignores
// scrolling, so it is right only for a grid at its start position.
Point edit_cell_centre(std::size_t row, std::size_t column) {
    return Point{(kEditColumnLeft[column] + kEditColumnLeft[column + 1]) / 2, kEditGridBodyTop + 24.0f * float(row) + 12};
}

// The pointer is moved before the press so that the cell under it can be hovered. Button 0 is the
// primary one and 1 the secondary.
void edit_click_at(KitHarness& h, Point p, int button = 0) {
    h.move_to(p);
    h.press(button);
    h.release(button);
}

// Matches the rectangle exactly, so an outline that is inset by even 1 px has to be asked for with
// its own inset rectangle.
std::vector<PaintOp> edit_strokes_of(const KitHarness& h, const Rect& r) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : h.ops_of(PaintKind::Stroke))
        if (op.rect == r) out.push_back(op);
    return out;
}

bool edit_filled(const KitHarness& h, const Rect& r, Color32 c) {
    for (const PaintOp& op : h.ops_of(PaintKind::Fill))
        if (op.rect == r && op.color == c) return true;
    return false;
}

// The full cell, borders included. Row 2, column 3 is x 440, y 98, 104 wide and 24 high.
Rect edit_cell_rect(std::size_t row, std::size_t column) {
    return Rect{kEditColumnLeft[column], kEditGridBodyTop + 24.0f * float(row), kEditColumnLeft[column + 1] - kEditColumnLeft[column],
                24};
}

// ---- Pure ----

TEST(EditGridCell, ResetKeepsTheBuffersAndTakesTheThemesColours) {
    const std::vector<std::string> choices{"a", "b"};
    EditGridCell c;
    // Reserved well beyond the text so that replacing the string, instead of clearing it, would
    // show as a smaller capacity.
    c.text.reserve(80);
    c.text = "12.5";
    c.suffix = "sentinel";
    c.kind = CellKind::Choice;
    c.choices = choices;
    c.struck = true;
    c.font = CellFont::Proportional;
    // Read after the assignments, because the capacity just before the reset is the one that must
    // survive.
    const std::size_t capacity = c.text.capacity();
    reset_edit_grid_cell(c, light_theme);
    EXPECT_EQ(c.kind, CellKind::ReadOnly);
    EXPECT_TRUE(c.choices.empty());
    EXPECT_TRUE(c.text.empty());
    EXPECT_EQ(c.text.capacity(), capacity);
    EXPECT_TRUE(c.suffix.empty());
    EXPECT_EQ(c.color, light_theme.text);
    EXPECT_EQ(c.suffix_color, light_theme.text_faint);
    EXPECT_FALSE(c.struck);
    EXPECT_EQ(c.font, CellFont::Mono);
}

TEST(EditGridIds, EveryElementOfEveryGridHasItsOwn) {
    std::set<WidgetId> ids;
    // Counts the identities asked for. Two grids of three rows, each row with 2 of its own and 4
    // for each of three columns, make 84, and any collision leaves the set smaller.
    std::size_t made = 0;
    for (WidgetId grid : {WidgetId(11), WidgetId(12)})
        for (std::size_t r = 0; r < 3; ++r) {
            ids.insert(grid_row_id(grid, r));
            ids.insert(edit_grid_row_menu_id(grid, r));
            made += 2;
            for (std::size_t c = 0; c < 3; ++c) {
                ids.insert(edit_grid_cell_id(grid, r, c, CellKind::Text));
                ids.insert(edit_grid_cell_id(grid, r, c, CellKind::Choice));
                ids.insert(edit_grid_choice_list_id(grid, r, c));
                ids.insert(edit_grid_editor_id(grid, r, c));
                made += 4;
            }
        }
    EXPECT_EQ(ids.size(), made);
    // Zero must stay free, as it is the value the scene's grid identity holds before the first
    // frame.
    EXPECT_FALSE(ids.contains(0u));
}

// ---- Cell painting ----

struct EditPaintedCell {
    std::vector<PaintOp> texts, lines;
};

// Paints one cell straight through the painter, without a grid. The new harness for each call
// keeps texts of an earlier cell out of the result.
EditPaintedCell edit_paint_cell(const EditGridCell& c, const Rect& r, bool right_aligned, float reserve) {
    KitHarness h;
    h.scene([&](Ui& ui) { edit_grid_cell_text(ui.painter(), r, c, right_aligned, reserve); });
    h.frame();
    return EditPaintedCell{h.ops_of(PaintKind::Text), h.ops_of(PaintKind::Line)};
}

TEST(EditGridCellText, PlacementSuffixCutAndStrike) {
    const Rect r{100, 40, 200, 24};
    EditGridCell c;
    reset_edit_grid_cell(c, dark_theme);

    // Nothing to paint.
    EXPECT_TRUE(edit_paint_cell(c, r, false, 0).texts.empty());

    // Left: 10 px in; the suffix 6 px after the text in its own colour, the same font.
    c.text = "12.5";
    c.suffix = "sentinel";
    c.suffix_color = dark_theme.danger;
    EditPaintedCell p = edit_paint_cell(c, r, false, 0);
    ASSERT_EQ(p.texts.size(), 2u);
    // The cell starts at 100 and the padding is 10.
    EXPECT_FLOAT_EQ(p.texts[0].a.x, 110);
    EXPECT_EQ(p.texts[0].color, dark_theme.text);
    EXPECT_EQ(p.texts[1].text, "sentinel");
    EXPECT_EQ(p.texts[1].color, dark_theme.danger);
    EXPECT_FLOAT_EQ(p.texts[1].a.x, 110 + p.texts[0].rect.width + 6);
    EXPECT_EQ(p.texts[1].font_size, 12.5f);
    EXPECT_TRUE(p.lines.empty());

    // Struck: one line across the main text only, in its colour.
    c.struck = true;
    c.color = dark_theme.danger;
    p = edit_paint_cell(c, r, false, 0);
    ASSERT_EQ(p.lines.size(), 1u);
    EXPECT_NEAR(p.lines[0].a.x, 110, 1);
    // The suffix starts 6 px after the text, so a line drawn across both would miss this end by
    // more than the 1 px allowed.
    EXPECT_NEAR(p.lines[0].b.x, 110 + p.texts[0].rect.width, 1);
    EXPECT_EQ(p.lines[0].color, dark_theme.danger);
    EXPECT_GT(p.lines[0].a.y, p.texts[0].rect.y);
    EXPECT_LT(p.lines[0].a.y, p.texts[0].rect.y + p.texts[0].rect.height);

    // Right-aligned with a reserve: ends 10 px plus the reserve before the right edge.
    c.struck = false;
    c.suffix.clear();
    p = edit_paint_cell(c, r, true, 22);
    ASSERT_EQ(p.texts.size(), 1u);
    // The cell's right edge is 300, so the text must end at 268.
    EXPECT_NEAR(p.texts[0].a.x + p.texts[0].rect.width, 300 - 10 - 22, 0.01);

    // A suffix alone starts at the padding, with no gap; proportional cells are 13 pt.
    c.text.clear();
    c.suffix = "tod";
    c.font = CellFont::Proportional;
    p = edit_paint_cell(c, r, false, 0);
    ASSERT_EQ(p.texts.size(), 1u);
    EXPECT_FLOAT_EQ(p.texts[0].a.x, 110);
    EXPECT_EQ(p.texts[0].font_size, 13.0f);

    // Too wide: cut with "…" inside the cell less 20 px and the reserve.
    c.text = std::string(80, 'W');
    // The cell object is carried on from the steps above, so the long text is still set in the
    // proportional font.
    c.suffix.clear();
    for (float reserve : {0.0f, 22.0f}) {
        p = edit_paint_cell(c, r, false, reserve);
        ASSERT_FALSE(p.texts.empty());
        // The ellipsis is recorded as a text of its own and comes last, so its right edge is that
        // of the whole cut text. The limit is 290 without a reserve and 268 with 22.
        EXPECT_EQ(p.texts.back().text, "\xE2\x80\xA6");
        EXPECT_LE(p.texts.back().a.x + p.texts.back().rect.width, 300 - 10 - reserve + 0.01) << reserve;
    }
}

// ---- Layout ----

TEST(EditGridFrames, GrowingColumnsShareTheSpareWidthAndTheHeaderIsDrawnLast) {
    KitHarness h(Size{800, 400});
    EditGridScene s;
    s.columns[1].grows = true;
    s.columns[2].grows = true;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frames(2);
    // 40 rows overflow the body: the scroll bar's width is left to it.
    const float spare = (700 - ImGui::GetStyle().ScrollbarSize - 584) / 2;
    // Both growing columns get the same share. With a scroll bar of 14, for example, the share is
    // 51 and the value column ends at 542. The column is right-aligned, so its text ends 10 px
    // before that.
    const float value_right = 100 + 200 + spare + 140 + spare;
    const auto v = h.texts("v0");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0].a.x + v[0].rect.width, value_right - 10, 0.01);

    // The header band is edit_filled after every body cell was painted, and its rule lies below it.
    std::size_t header_fill = 0, last_body_text = 0;
    // Keeps the last match of each kind. A header that was not filled leaves its index at 0, which
    // cannot be greater than the other, so the check fails.
    for (std::size_t i = 0; i < h.ops().size(); ++i) {
        const PaintOp& op = h.ops()[i];
        if (op.kind == PaintKind::Fill && op.rect == Rect{kEditGridLeft, kEditGridTop, 700, 30}) header_fill = i;
        // Row 11 is the last one in view: it starts 264 px into a body of 270 px.
        if (op.kind == PaintKind::Text && op.text == "v11") last_body_text = i;
    }
    EXPECT_GT(header_fill, last_body_text);
    ASSERT_EQ(h.texts("dec").size(), 1u);
    EXPECT_EQ(h.texts("dec")[0].color, current_theme().text_faint);
}

TEST(EditGridFrames, NoRowsDrawTheHeaderOnly) {
    KitHarness h(Size{800, 400});
    EditGridScene s;
    s.rows.count = 0;
    // An editor is left open on row 0 of a grid that has no rows. The grid must drop it without
    // reporting its text.
    s.edit = CellEdit{0, 2, "5", false, true};
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frames(2);
    EXPECT_TRUE(s.rows.calls.empty());
    EXPECT_FALSE(s.edit);
    EXPECT_TRUE(s.reports.empty());
    EXPECT_EQ(h.texts("addr").size(), 1u);
    // Lines are allowed above y 50 only, where the header's own rule lies.
    for (const PaintOp& op : h.ops_of(PaintKind::Line)) EXPECT_LT(op.a.y, kEditGridBodyTop) << op.a.x;
}

TEST(EditGridFrames, WithoutGrowingColumnsTheLinesStopAtTheLastColumnAndRowsSpanTheView) {
    KitHarness h(Size{800, 400});
    EditGridScene s;
    s.rows.count = 5;  // no vertical scroll bar
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frames(2);
    std::vector<float> column_xs;
    int row_lines = 0;
    for (const PaintOp& op : h.ops_of(PaintKind::Line)) {
        // Leaves out the header's lines and lines in other colours, so only the grid lines of the
        // body are measured.
        if (op.a.y < kEditGridBodyTop || op.color != grid_line_color(current_theme())) continue;
        if (op.a.x == op.b.x) {
            column_xs.push_back(op.a.x);
            // The column lines end with the fifth row, at 120 px, and do not run on through the
            // empty part of the body.
            EXPECT_FLOAT_EQ(op.b.y - op.a.y, 5 * 24);
        } else {
            ++row_lines;
            EXPECT_FLOAT_EQ(op.b.x - op.a.x, 700);
            // Each row's line is centred half a pixel above the row's lower edge: the first lies
            // at y 73.5 for an edge at 74.
            EXPECT_FLOAT_EQ(std::fmod(op.a.y - kEditGridBodyTop, 24.0f), 23.5f);
        }
    }
    EXPECT_EQ(row_lines, 5);
    // Each line lies half a pixel inside its column's right edge. The last is at 603.5 although
    // the rows reach on to 720.
    EXPECT_EQ(column_xs, (std::vector<float>{99.5f, 299.5f, 439.5f, 543.5f, 603.5f}));
}

TEST(EditGridFrames, AHundredThousandRowsBuildOnlyTheVisibleCells) {
    KitHarness h(Size{800, 400});
    EditGridScene s;
    s.rows.count = 100'000;
    h.scene([&](Ui& ui) { s.draw(ui); });
    // 270 / 24 is 11.25, so a twelfth row is partly visible and has to be built as well.
    h.frames(2);
    // A 270 px body: rows 0 .. 11, each cell once.
    EXPECT_EQ(s.rows.calls.size(), 12u * 5);
    EXPECT_EQ(*s.rows_built().rbegin(), 11u);
    // A cell built twice in one frame would make the set smaller than the list of calls.
    std::set<std::pair<std::size_t, std::size_t>> unique(s.rows.calls.begin(), s.rows.calls.end());
    EXPECT_EQ(unique.size(), s.rows.calls.size());

    s.scroll_to = 70'000;
    h.frame();
    // The scroll is animated, so the rows are checked only after its longest duration has passed.
    h.wait(kScrollAnimation.max_seconds);
    EXPECT_EQ(s.rows.calls.size(), 12u * 5);
    // The target lands at the bottom edge. The view then starts at row 69989.75, so rows 69989 to
    // 70000 are built, again twelve.
    EXPECT_EQ(*s.rows_built().rbegin(), 70'000u);
    EXPECT_EQ(h.texts("v70000").size(), 1u);

    // Columns scrolled out of view sideways are not built.
    s.columns[4].width = 900;
    // The wheel acts on what lies under the pointer, so the pointer has to be over the grid first.
    h.move_to(Point{300, 200});
    ImGui::GetIO().MouseWheelH = -6;
    h.frame();
    h.frame();
    for (const auto& [r, c] : s.rows.calls) EXPECT_NE(c, 0u) << r;
}

TEST(EditGridFrames, ScrollToMovesByTheLeastAmountAndOnlyVertically) {
    KitHarness h(Size{800, 400});
    EditGridScene s;
    s.rows.count = 1'000;
    s.columns[4].width = 900;  // room to scroll sideways
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.move_to(Point{300, 200});
    ImGui::GetIO().MouseWheelH = -1;
    h.frame();
    h.frame();
    // Taken after the sideways scroll. A vertical scroll request that also reset the horizontal
    // position would move this text.
    const float addr_x = h.texts("40001")[0].a.x;
    const auto top_row = [&] { return *s.rows_built().begin(); };
    const auto last_row = [&] { return *s.rows_built().rbegin(); };
    enum class Lands { Unmoved, Last, First };
    // The cases share one scroll position and depend on their order: row 95 moves nothing only
    // because the case before it brought row 100 to the bottom. Moving or removing one changes
    // what the next has to expect.
    struct Case {
        std::size_t target;
        Lands lands;
    };
    // A visible row moves nothing, a row below becomes the last one built, a row above the first, and
    // a row past the end is ignored.
    const Case cases[] = {{5, Lands::Unmoved},  {100, Lands::Last},     {95, Lands::Unmoved},
                          {40, Lands::First},   {1'000, Lands::Unmoved}, {999, Lands::Last}};
    for (const Case& c : cases) {
        const std::size_t top_before = top_row();
        s.scroll_to = c.target;
        h.frame();
        h.wait(kScrollAnimation.max_seconds);
        h.frame();
        // Only the edge that the case is about has a fixed expectation: the old top for an unmoved
        // view, the target for the other two. The remaining edge is compared with its own current
        // value.
        const std::size_t expected_top = c.lands == Lands::Unmoved ? top_before : top_row();
        const std::size_t expected_last = c.lands == Lands::Last ? c.target : last_row();
        EXPECT_EQ(top_row(), c.lands == Lands::First ? c.target : expected_top) << c.target;
        EXPECT_EQ(last_row(), expected_last) << c.target;
        // The address is unique to its row, so the text of the top row can be found without
        // knowing where it was drawn.
        const auto addr = h.texts(std::to_string(40'001 + top_row()));
        ASSERT_EQ(addr.size(), 1u) << c.target;
        EXPECT_FLOAT_EQ(addr[0].a.x, addr_x) << c.target;  // not moved sideways
    }
}

// ---- Clicks and the cell editor ----

TEST(EditGridFrames, ClicksSelectTheRow) {
    KitHarness h(Size{800, 400});
    EditGridScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    struct Case {
        const char* what;
        Point at;
        std::size_t row;
        bool opens_editor;
    };
    // The second point is at x 650, past the last column's edge at 604 but inside the row, which
    // still counts as a click on it.
    const Case cases[] = {
        {"a read-only cell", edit_cell_centre(3, 1), 3, false},
        {"right of the last column", Point{650, edit_cell_centre(4, 0).y}, 4, false},
        {"a text cell", edit_cell_centre(6, 2), 6, true},
        {"a choice cell", edit_cell_centre(2, 3), 2, false},
    };
    for (const Case& c : cases) {
        s.reports.clear();
        // Closes an editor that the case before may have left, so that its commit cannot add a
        // report to this one.
        s.edit.reset();
        edit_click_at(h, c.at);
        ASSERT_EQ(s.reports.size(), 1u) << c.what;
        EXPECT_EQ(s.reports[0].clicked_row, c.row) << c.what;
        EXPECT_FALSE(s.reports[0].outcome) << c.what;
        // A choice cell opens its list without using the edit state, so of these four only the
        // text cell sets it.
        EXPECT_EQ(s.edit.has_value(), c.opens_editor) << c.what;
        h.frame();
        h.key(ImGuiKey_Escape);  // closes a list or an editor
        EXPECT_FALSE(s.edit) << c.what;
    }
}

// Clicks the value cell of `row` and lets the editor take the focus.
void edit_open_editor(KitHarness& h, EditGridScene& s, std::size_t row) {
    // Opening takes two frames. The click fills the edit state while the cell still paints its
    // text, and the next frame builds the field, gives it the focus and clears the pending flag.
    edit_click_at(h, edit_cell_centre(row, 2));
    ASSERT_TRUE(s.edit);
    EXPECT_TRUE(s.edit->focus_pending);
    EXPECT_TRUE(h.texts("v" + std::to_string(row)).size() == 1u);  // the cell itself, this frame
    // Drops the report of the row click, so that what a test finds later comes from the editor
    // alone.
    s.reports.clear();
    h.frame();
    ASSERT_TRUE(s.edit);
    EXPECT_FALSE(s.edit->focus_pending);
    EXPECT_TRUE(s.reports.empty());
}

TEST(EditGridEditor, OpensOnTheNextFrameWithThePaintedTextInBothThemes) {
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        set_dark_mode(t->dark);
        SCOPED_TRACE(t->dark ? "dark" : "light");
        KitHarness h(Size{800, 400});
        EditGridScene s;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        edit_open_editor(h, s, 3);
        EXPECT_EQ(s.edit->text, "v3");
        EXPECT_EQ(s.edit->row, 3u);
        EXPECT_EQ(s.edit->col, 2u);
        // The field fill, a 2 px primary outline inside the cell; the cell's own texts are the editor's.
        const Rect cell = edit_cell_rect(3, 2);
        EXPECT_TRUE(edit_filled(h, cell, t->fill_input));
        // The outline is recorded with the cell's own rectangle, unlike the hover outline, which
        // is inset by 1 px.
        const auto outline = edit_strokes_of(h, cell);
        ASSERT_EQ(outline.size(), 1u);
        EXPECT_EQ(outline[0].color, t->primary);
        EXPECT_EQ(outline[0].width, 2);
        EXPECT_TRUE(h.texts("v3").empty());  // not painted by the grid under the editor
        h.frame();
        // The focus is checked one frame after the field was first built, when it has become
        // active.
        EXPECT_TRUE(text_input_active());
        ASSERT_TRUE(s.edit);
    }
    set_dark_mode(true);
}

TEST(EditGridEditor, CommitsOnFocusLossAndCancelsOnEscape) {
    struct Case {
        const char* what;
        const char* typed;
        std::optional<std::string> reported;  // none: cancelled
    };
    // Typed text is added to "v3", so "5" gives "v35". Leaving the text unchanged still counts as
    // a commit and reports "v3"; only escape reports nothing.
    const Case cases[] = {
        {"enter", "5", "v35"},
        {"enter, unchanged", "", "v3"},
        {"tab", "7", "v37"},
        {"click on another row", "1", "v31"},
        {"escape", "9", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KitHarness h(Size{800, 400});
        EditGridScene s;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        edit_open_editor(h, s, 3);
        // The cursor stands at the end of the text.
        if (*c.typed != '\0') h.type(c.typed);
        EXPECT_TRUE(s.reports.empty());
        const std::string what = c.what;
        // Covers both enter cases, the one with typed text and the one without.
        if (what.starts_with("enter"))
            h.key(ImGuiKey_Enter);
        else if (what == "tab")
            h.key(ImGuiKey_Tab);
        else if (what == "escape")
            h.key(ImGuiKey_Escape);
        else
            edit_click_at(h, edit_cell_centre(8, 1));
        EXPECT_FALSE(s.edit);
        // Clicking another row also leaves a report of that click, so only the reports with an
        // outcome are collected and counted.
        std::vector<CellEdited> edits;
        for (const GridOutput& o : s.reports)
            if (o.outcome) edits.push_back(std::get<CellEdited>(*o.outcome));
        if (c.reported) {
            ASSERT_EQ(edits.size(), 1u);
            EXPECT_EQ(edits[0], (CellEdited{3, 2, *c.reported}));
        } else {
            EXPECT_TRUE(edits.empty());
        }
        // The cell is a cell again, painted by the row source's text.
        h.frame();
        // The row source keeps no edits, so the cell reads "v3" even where "v35" was committed.
        EXPECT_EQ(h.texts("v3").size(), 1u);
        EXPECT_FALSE(text_input_active());
    }
}

TEST(EditGridEditor, AClickOnAnotherTextCellCommitsAndOpensThere) {
    KitHarness h(Size{800, 400});
    EditGridScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    edit_open_editor(h, s, 3);
    h.type("2");
    edit_click_at(h, edit_cell_centre(5, 2));
    // The commit and the click arrive as two reports, the commit first. A caller can therefore
    // store the text of row 3 before it handles the selection of row 5.
    ASSERT_EQ(s.reports.size(), 2u);
    EXPECT_EQ(s.reports[0].outcome, (std::optional<CellOutcome>(CellEdited{3, 2, "v32"})));
    EXPECT_EQ(s.reports[1].clicked_row, 5u);
    ASSERT_TRUE(s.edit);
    // The edit state now belongs to row 5 and starts from that row's own text, with nothing
    // carried over from "v32".
    EXPECT_EQ(s.edit->row, 5u);
    EXPECT_EQ(s.edit->text, "v5");
    h.frame();
    h.type("0");
    EXPECT_EQ(s.edit->text, "v50");
}

TEST(EditGridEditor, ARefusedEditStaysOpenInTheDangerLook) {
    KitHarness h(Size{800, 400});
    EditGridScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    edit_open_editor(h, s, 3);
    h.type("x");
    h.key(ImGuiKey_Enter);
    ASSERT_FALSE(s.reports.empty());
    // Copied out, because the list of reports is cleared before the text is used again.
    const CellEdited committed = std::get<CellEdited>(*s.reports.back().outcome);
    EXPECT_EQ(committed.text, "v3x");

    // The caller refuses: the editor opens again on the cell with the refused text.
    s.edit = CellEdit{committed.row, committed.col, committed.text, true, true};
    s.reports.clear();
    h.frame();
    // Opening the editor from the caller's side is not a click and not a commit, so it must not be
    // reported.
    EXPECT_TRUE(s.reports.empty());
    const auto outline = edit_strokes_of(h, edit_cell_rect(3, 2));
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].color, current_theme().danger);
    // Idle frames must neither commit the refused text again nor clear the refused state.
    h.frames(3);
    ASSERT_TRUE(s.edit);
    EXPECT_TRUE(s.edit->refused);
    EXPECT_TRUE(text_input_active());  // it keeps the focus
    h.type("1");
    EXPECT_EQ(s.edit->text, "v3x1");
    h.key(ImGuiKey_Enter);
    // A refused edit can be corrected and committed like any other, and the caller gets the new
    // text to judge.
    EXPECT_EQ(s.reports.back().outcome, (std::optional<CellOutcome>(CellEdited{3, 2, "v3x1"})));
}

TEST(EditGridEditor, ARowThatVanishedClosesItWithoutAReport) {
    KitHarness h(Size{800, 400});
    EditGridScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    edit_open_editor(h, s, 3);
    // Leaves "v34" uncommitted in the field, so that a late commit would have something to report.
    h.type("4");
    s.rows.count = 3;  // rows 0 .. 2 remain
    // With three rows left, row index 3 lies just past the end. There is no cell to commit to, so
    // the text is discarded.
    h.frame();
    EXPECT_FALSE(s.edit);
    h.frames(2);
    // Further frames give a delayed commit, such as one on the loss of focus, the chance to show
    // up.
    EXPECT_TRUE(s.reports.empty());
    EXPECT_FALSE(text_input_active());
}

TEST(EditGridEditor, ScrolledOutOfViewItCommitsAtOnce) {
    KitHarness h(Size{800, 400});
    EditGridScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    edit_open_editor(h, s, 3);
    h.type("6");
    s.reports.clear();
    h.move_to(Point{300, 200});
    ImGui::GetIO().MouseWheel = -3;  // 144 px: rows 0 .. 5 leave the view
    h.frame();
    // The report has to come in the very frame that scrolls the cell away, since the field is not
    // built while its row is out of view and could not report later.
    ASSERT_EQ(s.reports.size(), 1u);
    EXPECT_EQ(s.reports[0].outcome, (std::optional<CellOutcome>(CellEdited{3, 2, "v36"})));
    EXPECT_FALSE(s.edit);
    // Back in view it is a cell again, and reports nothing more.
    ImGui::GetIO().MouseWheel = 3;
    // The editor closed when it committed, so bringing the row back must not open it or commit a
    // second time.
    h.frames(2);
    EXPECT_EQ(s.reports.size(), 1u);
    EXPECT_EQ(h.texts("v3").size(), 1u);
    EXPECT_FALSE(text_input_active());
}

TEST(EditGridFrames, HoveredEditableCellsGetAnOutline) {
    KitHarness h(Size{800, 400});
    EditGridScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    const Color32 separator = current_theme().fill_popup;
    h.frame();
    struct Case {
        std::size_t column;
        bool outlined;
    };
    for (const Case c : {Case{1, false}, Case{2, true}, Case{3, true}}) {
        h.move_to(edit_cell_centre(2, c.column));
        const Rect r = edit_cell_rect(2, c.column);
        // The hover outline is inset by 1 px on every side: for column 2 the cell at 300, 98 of
        // 140 by 24 gives 301, 99 of 138 by 22.
        const auto strokes = edit_strokes_of(h, Rect{r.x + 1, r.y + 1, r.width - 2, r.height - 2});
        EXPECT_EQ(strokes.size(), c.outlined ? 1u : 0u) << c.column;
        if (!strokes.empty()) {
            EXPECT_EQ(strokes[0].color, separator);
        }
        // The row under the pointer is hovered in every case.
        EXPECT_TRUE(edit_filled(h, Rect{kEditGridLeft, r.y, 700 - ImGui::GetStyle().ScrollbarSize, 24},
                           grid_hover_color(current_theme())))
            << c.column;
    }
}

// ---- The choice list ----

TEST(EditGridChoice, TheListMarksTheCurrentValueAndReportsThePick) {
    KitHarness h(Size{800, 400});
    EditGridScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // A chevron at the cell's right end, the text left-aligned.
    const Rect cell = edit_cell_rect(2, 3);
    bool chevron = false;
    // Every row has a chevron, so the place is checked too: between y 98 and 122, with its centre
    // within 2 px of x 528, which is 16 before the cell's right edge.
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        chevron = chevron || (op.text == icon::chevron_down && op.rect.y > cell.y && op.rect.y < cell.y + 24 &&
                              std::abs(op.rect.x + op.rect.width / 2 - (cell.x + cell.width - 16)) < 2);
    EXPECT_TRUE(chevron);

    edit_click_at(h, edit_cell_centre(2, 3));
    EXPECT_EQ(s.reports.back().clicked_row, 2u);
    // The click only opens the list; its rows can be found from the next frame on.
    h.frame();
    // The list's rows: the cell itself is labelled with its text too and comes first.
    const ItemRecord* fixed = h.item("fixed");
    ASSERT_NE(fixed, nullptr);
    const ItemRecord* ramp = nullptr;
    // Each mode cell is labelled "ramp" as well. The left edge shared with "fixed" tells the
    // list's row from those cells.
    for (const ItemRecord& it : h.items())
        if (it.label == "ramp" && it.rect.x == fixed->rect.x) ramp = &it;
    ASSERT_NE(ramp, nullptr);
    // Below the cell, at least as wide as the cell and 120 px.
    EXPECT_GE(fixed->rect.y, cell.y + cell.height);
    // A list row is narrower than the list by the frame inset on both sides. The cell is 104 wide,
    // so the minimum of 120 decides here.
    EXPECT_GE(fixed->rect.width + 2 * kMenuFrameInset, std::max(120.0f, cell.width));
    // The check glyph on the current entry only.
    std::vector<PaintOp> checks;
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        if (op.text == icon::check) checks.push_back(op);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_GT(checks[0].rect.y, ramp->rect.y);
    EXPECT_LT(checks[0].rect.y, ramp->rect.y + ramp->rect.height);

    s.reports.clear();
    h.click("noise");
    ASSERT_FALSE(s.reports.empty());
    // Row 2, column 3 and entry 2 of the choices: a pick is reported by its position, not by its
    // text.
    EXPECT_EQ(s.reports.back().outcome, (std::optional<CellOutcome>(CellPicked{2, 3, 2})));
    h.frame();
    EXPECT_EQ(h.item("noise"), nullptr);  // closed
}

TEST(EditGridChoice, AClickOnTheCellOrOutsideOrEscapeClosesTheList) {
    KitHarness h(Size{800, 400});
    EditGridScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // All three ways run on the same grid, so each round also shows that the list opens again
    // after the one before.
    const auto close_by = [&](const char* how) {
        SCOPED_TRACE(how);
        edit_click_at(h, edit_cell_centre(2, 3));
        h.frame();
        ASSERT_NE(h.item("fixed"), nullptr);
        s.reports.clear();
        const std::string w = how;
        if (w == "cell")
            edit_click_at(h, edit_cell_centre(2, 3));
        else if (w == "outside")
            edit_click_at(h, Point{760, 380});
        else
            h.key(ImGuiKey_Escape);
        h.frame();
        EXPECT_EQ(h.item("fixed"), nullptr);
        // Closing by a click may still report a selected row, but without a pick there must be no
        // outcome.
        for (const GridOutput& o : s.reports) EXPECT_FALSE(o.outcome);
    };
    close_by("cell");
    close_by("outside");
    close_by("escape");
}

TEST(EditGridChoice, NoEntryIsMarkedWhenNoneEqualsTheText) {
    KitHarness h(Size{800, 400});
    EditGridScene s;
    s.rows.mode = "ramp ";  // as an ascii register's type matches no entry of the type list
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    edit_click_at(h, edit_cell_centre(1, 3));
    h.frame();
    // The cells are labelled "ramp " with the space, so this label can only belong to the open
    // list.
    ASSERT_NE(h.item("ramp"), nullptr);
    // The entry is compared with the cell's text as a whole, so a trailing space is enough to
    // leave every entry unmarked.
    for (const PaintOp& op : h.ops_of(PaintKind::Text)) EXPECT_NE(op.text, icon::check);
}

// ---- The row menu ----

TEST(EditGridRowMenu, OnlyWhenGivenASecondaryClickSelectsAndOpensIt) {
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given ? "with a row menu" : "without");
        KitHarness h(Size{800, 400});
        EditGridScene s;
        // Gets an entry each time the menu is drawn, so its last one names the row of the menu
        // that is open now.
        std::vector<std::size_t> drawn_for;
        std::optional<std::size_t> acted;
        if (given)
            s.row_menu = [&](Ui& m, std::size_t row) {
                drawn_for.push_back(row);
                // The menu's own code acts on the item directly. The grid only passes the row and
                // has no outcome for a menu choice.
                if (menu_item(m, MenuItemSpec{.label = "Duplicate"}).clicked) acted = row;
            };
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        for (const std::size_t column : {1u, 2u, 3u}) {  // the row, a text cell, a choice cell
            s.reports.clear();
            edit_click_at(h, edit_cell_centre(4, column), 1);
            h.frame();
            // Without a menu a secondary click does nothing at all: it does not select the row
            // either.
            if (!given) {
                EXPECT_TRUE(s.reports.empty()) << column;
                EXPECT_EQ(h.item("Duplicate"), nullptr);
                continue;
            }
            ASSERT_EQ(s.reports.size(), 1u) << column;
            EXPECT_EQ(s.reports[0].clicked_row, 4u);
            EXPECT_FALSE(s.edit) << column;  // a secondary click opens no editor
            ASSERT_NE(h.item("Duplicate"), nullptr) << column;
            EXPECT_EQ(drawn_for.back(), 4u);
            // Closes the menu before the next column is tried, so that each round opens it from a
            // closed state.
            h.key(ImGuiKey_Escape);
            EXPECT_EQ(h.item("Duplicate"), nullptr) << column;
        }
        if (!given) continue;
        // Another row than in the loop, so that a row number remembered from an earlier menu would
        // be noticed.
        edit_click_at(h, edit_cell_centre(7, 1), 1);
        h.frame();
        h.click("Duplicate");
        EXPECT_EQ(acted, 7u);
        h.frame();
        EXPECT_EQ(h.item("Duplicate"), nullptr);
    }
}

// A narrowed column's text cut short shows whole, with its suffix, in a tip while the pointer rests on
// its cell; a text that fits shows none.
TEST(EditGridFrames, ACutTextShowsWholeInATip) {
    KitHarness h;
    EditGridScene s;
    // Even with the name at 40 the columns need 424 px, more than the grid's 400, so the name goes
    // down to its minimum.
    s.columns[1].min_width = 40;
    s.columns[1].long_text = true;
    s.rect.width = 400;  // the name narrows to 40 px
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // The cell paints name and suffix as separate texts, so the joined string can come only from
    // the tip.
    EXPECT_TRUE(h.texts("Reg 0 u16").empty());
    h.move_to(Point{kEditColumnLeft[1] + 20, edit_cell_centre(0, 1).y});
    // The tip appears only after the pointer has rested, and one second is long enough for that.
    h.wait(1.0);
    h.frame();
    EXPECT_EQ(h.texts("Reg 0 u16").size(), 1u) << "the tip";
    // The name now ends at 140, so 60 px past its left edge is x 160, inside the value column. The
    // declared edges no longer apply to the columns after the name.
    h.move_to(Point{kEditColumnLeft[1] + 60, edit_cell_centre(0, 1).y});  // the value "v0", whole
    h.wait(1.0);
    h.frame();
    EXPECT_TRUE(h.texts("Reg 0 u16").empty());
    EXPECT_EQ(h.texts("v0").size(), 1u);
}

}  // namespace
}  // namespace korvel::ui
