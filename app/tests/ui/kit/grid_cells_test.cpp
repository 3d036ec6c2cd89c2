// The painters every table shares: header cells, rich body cells, typed cells and the fitted width.
#include "ui/kit/grid_cells.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/paint_records.hpp"

namespace korvel::ui {
namespace {

using testing::recorded;
using testing::texts;

float text_width(std::string_view text, TextStyleFont f) {
    TextJob job;
    TextSection s;
    s.text = std::string(text);
    s.font = font(f.family, f.size);
    s.size = f.size;
    job.sections.push_back(s);
    return layout_text(job).width;
}

// A recording painter and a scope over it; the fonts come from a headless context.
struct Canvas {
    testing::HeadlessGui gui;
    Kit kit;
    RecordingBackend rec;
    Painter painter{rec};
    Ui ui{kit, painter, Rect{0, 0, 800, 600}, false};
};

TEST(GridGeometry, CellTextPlacementAndLimits) {
    const Rect cell{100, 50, 200, 24};
    struct Case {
        float width;
        bool right;
        float x;
    };
    const Case cases[] = {{40, false, 110}, {40, true, 250}, {0, true, 290}, {180, true, 110}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(cell_text_x(cell, c.width, c.right, 10), c.x) << c.width;
    EXPECT_FLOAT_EQ(cell_text_y(cell, 16), 54);
    EXPECT_FLOAT_EQ(cell_text_limit(200, 20), 180);
    EXPECT_FLOAT_EQ(cell_text_limit(15, 20), 0);
}

TEST(GridGeometry, FittedColumnWidth) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float text, minimum, width;
    };
    const Case cases[] = {
        {50, 64, 72},                     // ceil(50 + 22)
        {40, 64, 64},                     // the minimum is larger
        {50.2f, 0, 73},                   // rounded up
        {88, 110, 110}, {100, nan, 122},  // a minimum that is not a number yields the fit
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(fit_column_width(c.text, c.minimum), c.width) << c.text;

    testing::HeadlessGui gui;
    EXPECT_FLOAT_EQ(grid_fit_column_width("", 72), 72);  // an empty sample: the minimum unchanged
    EXPECT_TRUE(std::isnan(grid_fit_column_width("", nan)));
    const float w = text_width("holding_register_name", text_style::monospace);
    EXPECT_FLOAT_EQ(grid_fit_column_width("holding_register_name", 64), std::ceil(w + 22));
    EXPECT_FLOAT_EQ(grid_fit_column_width("x", 110), 110);
}

TEST(GridGeometry, TypedCellLayout) {
    const Rect cell{0, 0, 200, 24};
    struct Case {
        bool right, lead, trail;
        float text_w;
        GridCellLayout want;
    };
    const Case cases[] = {
        {false, false, false, 50, {10, 180, 16, 70}},
        {false, true, false, 50, {28, 162, 16, 88}},
        {false, true, true, 50, {28, 144, 16, 88}},
        {true, false, false, 50, {140, 180, 146, 200}},
        {true, true, true, 50, {122, 144, 110, 182}},
        // A text wider than the room is cut at the limit; the icons stay inside the cell.
        {false, true, true, 500, {28, 144, 16, 182}},
    };
    for (const Case& c : cases) {
        const GridCellLayout l = grid_cell_layout(cell, c.text_w, c.right, c.lead, c.trail);
        SCOPED_TRACE(::testing::Message() << c.right << c.lead << c.trail << " " << c.text_w);
        EXPECT_FLOAT_EQ(l.text_x, c.want.text_x);
        EXPECT_FLOAT_EQ(l.text_limit, c.want.text_limit);
        EXPECT_FLOAT_EQ(l.lead_centre, c.want.lead_centre);
        EXPECT_FLOAT_EQ(l.trail_centre, c.want.trail_centre);
    }
    EXPECT_EQ(grid_cell_font(0).family, Family::Monospace);
    EXPECT_EQ(grid_cell_font(1).family, Family::MonoMedium);
    EXPECT_EQ(grid_cell_font(2).family, Family::Proportional);
    EXPECT_FLOAT_EQ(grid_cell_font(200).size, 13);
}

TEST(HeaderCell, TitleSubtitleAndSeparatorInBothThemes) {
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        Canvas c;
        const Rect cell{100, 0, 160, 30};
        paint_header_cell(c.ui, c.painter, cell, GridColumn{"request", "hex", 160, false, false}, *t);
        const auto title = texts(c.rec, "request");
        const auto sub = texts(c.rec, "hex");
        ASSERT_EQ(title.size(), 1u);
        ASSERT_EQ(sub.size(), 1u);
        EXPECT_EQ(title[0].color, t->text);
        EXPECT_EQ(title[0].font, font(Family::InterMedium, 12));
        EXPECT_EQ(sub[0].color, t->text_faint);
        EXPECT_EQ(sub[0].font, font(Family::Monospace, 10.5f));
        EXPECT_FLOAT_EQ(title[0].a.x, 110);
        // The subtitle follows 6 px after the title.
        EXPECT_NEAR(sub[0].a.x, 110 + text_width("request", text_style::note_medium) + 6, 0.01);
        const auto lines = recorded(c.rec, PaintKind::Line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].color, t->fill_subtle);
        EXPECT_FLOAT_EQ(lines[0].a.x, 259.5f);
        EXPECT_FLOAT_EQ(lines[0].a.y, 0.5f);  // snapped to pixel centres over the full height
        EXPECT_FLOAT_EQ(lines[0].b.y, 30.5f);
    }
}

TEST(HeaderCell, RightAlignedNarrowAndEmpty) {
    Canvas c;
    // Right-aligned: the text ends 10 px left of the right edge.
    paint_header_cell(c.ui, c.painter, Rect{0, 0, 100, 30}, GridColumn{"unit", "", 100, true, false},
                      dark_theme);
    auto unit = texts(c.rec, "unit");
    ASSERT_EQ(unit.size(), 1u);
    EXPECT_NEAR(unit[0].a.x + text_width("unit", text_style::note_medium), 90, 0.01);

    // A title wider than its column is cut with "…" and stays inside the cell less its padding.
    c.rec.ops.clear();
    paint_header_cell(c.ui, c.painter, Rect{0, 0, 60, 30},
                      GridColumn{"occupancy", "of 10 s", 60, false, false}, dark_theme);
    bool ellipsis = false;
    for (const PaintOp& op : recorded(c.rec, PaintKind::Text)) {
        EXPECT_NE(op.text, "occupancy");
        ellipsis = ellipsis || op.text == "\xE2\x80\xA6";
        EXPECT_LE(op.a.x, 50);
    }
    EXPECT_TRUE(ellipsis);

    // An empty title paints only the separator line.
    c.rec.ops.clear();
    paint_header_cell(c.ui, c.painter, Rect{0, 0, 150, 30}, GridColumn{"", "", 150, false, false},
                      dark_theme);
    ASSERT_EQ(c.rec.ops.size(), 1u);
    EXPECT_EQ(c.rec.ops[0].kind, PaintKind::Line);
}

TEST(RichCellPainters, TextIconTextAndJob) {
    Canvas c;
    const RichCell left{c.ui, 1, Rect{0, 24, 200, 24}, 1, 0, false};
    const RichCell right{c.ui, 2, Rect{200, 24, 100, 24}, 1, 1, true};
    paint_rich_cell_text(left, "12:00:01.234", text_style::monospace, dark_theme.code_name);
    paint_rich_cell_text(right, "17", text_style::monospace, dark_theme.code_number);
    const auto time = texts(c.rec, "12:00:01.234");
    ASSERT_EQ(time.size(), 1u);
    EXPECT_FLOAT_EQ(time[0].a.x, 10);
    EXPECT_EQ(time[0].color, dark_theme.code_name);
    const auto unit = texts(c.rec, "17");
    ASSERT_EQ(unit.size(), 1u);
    EXPECT_NEAR(unit[0].a.x + text_width("17", text_style::monospace), 290, 0.01);

    // The glyph centred at left + 16, the text from left + 27 in the proportional 12 pt face; always left.
    c.rec.ops.clear();
    paint_rich_cell_icon_text(right, icon::circle_check, dark_theme.success, "ok", dark_theme.text);
    const auto glyph = texts(c.rec, icon::circle_check);
    ASSERT_EQ(glyph.size(), 1u);
    EXPECT_EQ(glyph[0].color, dark_theme.success);
    EXPECT_EQ(glyph[0].font, font(Family::Icons, 12));
    const auto ok = texts(c.rec, "ok");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_FLOAT_EQ(ok[0].a.x, 227);
    EXPECT_EQ(ok[0].font, font(Family::Proportional, 12));

    // A job of several sections on one line, cut anywhere with "…" in a narrow cell.
    c.rec.ops.clear();
    TextJob job;
    TextSection a;
    a.text = "vfd.json?";
    a.font = font(Family::Proportional, 12);
    a.size = 12;
    TextSection b = a;
    b.text = "same vendor and holding 0";
    b.leading_space = 6;
    job.sections = {a, b};
    paint_rich_cell_job(RichCell{c.ui, 3, Rect{0, 0, 90, 24}, 0, 0, false}, job);
    bool ellipsis = false;
    for (const PaintOp& op : recorded(c.rec, PaintKind::Text)) {
        ellipsis = ellipsis || op.text.find("\xE2\x80\xA6") != std::string::npos;
        EXPECT_LT(op.a.x, 80);
    }
    EXPECT_TRUE(ellipsis);
    EXPECT_TRUE(texts(c.rec, "same vendor and holding 0").empty());
}

TEST(TypedCell, BackgroundTextsAndIcons) {
    Canvas c;
    const Rect cell{0, 0, 200, 24};
    // Empty texts and no icons: only the background, and nothing without one.
    GridCell empty;
    paint_grid_cell(c.ui, c.painter, cell, empty, false);
    EXPECT_TRUE(c.rec.ops.empty());
    empty.background = dark_theme.fill_hover;
    paint_grid_cell(c.ui, c.painter, cell, empty, false);
    ASSERT_EQ(c.rec.ops.size(), 1u);
    EXPECT_EQ(c.rec.ops[0].kind, PaintKind::Fill);
    EXPECT_EQ(c.rec.ops[0].rect, cell);

    // Main and secondary text in one line, the main one underlined, icons on both sides.
    c.rec.ops.clear();
    GridCell g;
    g.text = "40001";
    g.secondary_text = " hr";
    g.text_color = dark_theme.code_number;
    g.secondary_color = dark_theme.text_faint;
    g.underline = true;
    g.leading_icon = icon::pencil;
    g.leading_icon_color = dark_theme.warning;
    g.trailing_icon = icon::info;
    g.trailing_icon_color = dark_theme.link;
    paint_grid_cell(c.ui, c.painter, cell, g, false);
    const auto main = texts(c.rec, "40001");
    const auto sec = texts(c.rec, " hr");
    ASSERT_EQ(main.size(), 1u);
    ASSERT_EQ(sec.size(), 1u);
    EXPECT_FLOAT_EQ(main[0].a.x, 28);  // left + 10 + 18 of the leading icon
    EXPECT_EQ(main[0].font, font(Family::Monospace, 12.5f));
    EXPECT_EQ(sec[0].color, dark_theme.text_faint);
    const auto lines = recorded(c.rec, PaintKind::Line);
    ASSERT_EQ(lines.size(), 1u);  // the underline, of the main text only
    EXPECT_EQ(lines[0].color, dark_theme.code_number);
    ASSERT_EQ(texts(c.rec, icon::pencil).size(), 1u);
    ASSERT_EQ(texts(c.rec, icon::info).size(), 1u);

    // Both texts empty: only the leading icon, centred 16 px from the aligned edge.
    c.rec.ops.clear();
    GridCell only_icon;
    only_icon.leading_icon = icon::circle_check;
    only_icon.leading_icon_color = dark_theme.success;
    paint_grid_cell(c.ui, c.painter, cell, only_icon, true);
    ASSERT_EQ(c.rec.ops.size(), 1u);
    const PaintOp& op = c.rec.ops[0];
    EXPECT_NEAR(op.rect.x + 0.5f * op.rect.width, 184, 0.5);  // the glyph's box is its ink
    // Font kind 1 is the medium monospace face.
    c.rec.ops.clear();
    GridCell medium;
    medium.text = "0x1F";
    medium.font = 1;
    paint_grid_cell(c.ui, c.painter, cell, medium, false);
    ASSERT_EQ(texts(c.rec, "0x1F").size(), 1u);
    EXPECT_EQ(texts(c.rec, "0x1F")[0].font, font(Family::MonoMedium, 12.5f));
}

}  // namespace
}  // namespace korvel::ui
