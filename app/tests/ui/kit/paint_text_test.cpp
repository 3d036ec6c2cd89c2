/*
 * Lays out text jobs, paints them through a Painter into a RecordingBackend and compares the
 * recorded operations with the layout they came from, so most expected positions are computed from
 * the galley and not fixed in the test. The tests that need fonts create the headless GUI first
 * and keep it to their end. The glyph tests at the end check the turn of a busy glyph as a plain
 * function of time, and the box and angle of one painted glyph.
 */
#include "ui/kit/paint_text.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <numbers>
#include <string>

#include "ui/kit/fonts.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/paint_records.hpp"
#include "ui/support/text_sections.hpp"

namespace korvel::ui {
namespace {

using testing::section;

using testing::ink;
using testing::muted;

// Each run lands at its laid-out place: on the row's baseline, at the run's x, in its section's style.
TEST(PaintGalley, RunsSitOnTheirRowsBaselineInTheirSectionsStyle) {
    testing::HeadlessGui gui;
    ImFont* f12 = font(Family::Proportional, 12);
    ImFont* f15 = font(Family::InterSemibold, 15);
    ASSERT_NE(f12, nullptr);
    ASSERT_NE(f15, nullptr);
    TextJob job;
    job.sections = {section("Heading", f15, 15, ink), section("detail text that wraps", f12, 12, muted, 4)};
    // Narrow enough to wrap the second section. With a single row the test could not show that
    // each row's own top is added to the origin.
    job.wrap_width = 140;
    const Galley g = layout_text(job);
    ASSERT_GE(g.rows.size(), 2u);

    RecordingBackend rec;
    Painter painter(rec);
    const Point origin{100, 50};
    paint_galley(painter, g, origin);

    const auto drawn = testing::recorded(rec, PaintKind::Text);
    // Counts across rows: text operations must come row by row and, within a row, run by run. The
    // bound check in the loop catches too few, the equality after it any extra.
    std::size_t i = 0;
    for (const GalleyRow& row : g.rows) {
        for (const GlyphRun& run : row.runs) {
            ASSERT_LT(i, drawn.size());
            const PaintOp& op = drawn[i++];
            const TextSection& s = job.sections[run.section];
            EXPECT_EQ(op.text, std::string(g.text(run)));
            EXPECT_EQ(op.font, s.font);
            EXPECT_EQ(op.font_size, s.size);
            EXPECT_EQ(op.color, s.color);
            EXPECT_FLOAT_EQ(op.a.x, origin.x + run.x);
            // The run's baseline is the row's: its top plus the section's ascent.
            EXPECT_NEAR(op.a.y + section_ascent(s), origin.y + row.top + row.baseline, 1e-4);
        }
    }
    EXPECT_EQ(i, drawn.size());
    EXPECT_TRUE(testing::recorded(rec, PaintKind::Line).empty());
}

TEST(PaintGalley, ElisionAndUnderline) {
    testing::HeadlessGui gui;
    ImFont* f12 = font(Family::Proportional, 12);
    TextJob job;
    job.sections = {section("a long line of words that cannot fit", f12, 12, ink)};
    job.sections[0].underline = true;
    job.wrap_width = 80;
    job.max_rows = 1;
    const Galley g = layout_text(job);
    ASSERT_TRUE(g.elided);

    RecordingBackend rec;
    Painter painter(rec);
    paint_galley(painter, g, Point{0, 0});
    // The overflow character is painted in the section's style, last.
    const auto drawn = testing::recorded(rec, PaintKind::Text);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().text, "\xE2\x80\xA6");
    EXPECT_EQ(drawn.back().color, ink);
    // Every run is underlined one pixel below the baseline, as wide as the run.
    const auto lines = testing::recorded(rec, PaintKind::Line);
    ASSERT_EQ(lines.size(), g.rows[0].runs.size());
    const float baseline = g.rows[0].top + g.rows[0].baseline;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const GlyphRun& run = g.rows[0].runs[k];
        // The line sits on a pixel centre at one pixel per unit: a baseline of 11.3 gives
        // floor(12.3) + 0.5 = 12.5.
        EXPECT_NEAR(lines[k].a.y, std::floor(baseline + 1.0f) + 0.5f, 1e-4);
        // Each end is snapped on its own and moves by at most half a pixel, so the length may
        // differ from the run's width by up to one.
        EXPECT_NEAR(lines[k].b.x - lines[k].a.x, run.width, 1.0f);
    }
}

// An underline colour of its own leaves the text in the section's colour.
TEST(PaintGalley, UnderlineInItsOwnColour) {
    testing::HeadlessGui gui;
    ImFont* mono = font(Family::Monospace, 12.5f);
    TextJob job;
    job.sections = {section("01", mono, 12.5f, ink), section("C4 0B", mono, 12.5f, muted, 4)};
    job.sections[1].underline = true;
    job.sections[1].underline_color = ink;
    const Galley g = layout_text(job);

    RecordingBackend rec;
    Painter painter(rec);
    paint_galley(painter, g, Point{0, 0});
    ASSERT_EQ(testing::texts(rec, "C4 0B").size(), 1u);
    EXPECT_EQ(testing::texts(rec, "C4 0B")[0].color, muted);
    const auto lines = testing::recorded(rec, PaintKind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].color, ink);
    EXPECT_NEAR(lines[0].a.x, g.rows[0].runs[1].x, 1.0f);
}

TEST(PaintGlyph, BusyTurnIsOneTurnASecond) {
    constexpr double kTau = 2 * std::numbers::pi;
    // Whole seconds drop out, so 1 gives 0 and 3600.125 leaves an eighth of a turn. The tolerance
    // also needs the fraction taken precisely: 3600.125 turns are about 22620 radians, where a
    // float moves in steps of about 0.002.
    const struct {
        double time;
        double turn;
    } cases[] = {
        {0, 0}, {0.25, kTau / 4}, {0.5, kTau / 2}, {1, 0}, {1.75, 3 * kTau / 4}, {3600.125, kTau / 8},
    };
    for (const auto& c : cases) EXPECT_NEAR(busy_turn(c.time), c.turn, 1e-4) << c.time;
}

TEST(PaintGlyph, CentredAndTurnedAboutItsCentre) {
    testing::HeadlessGui gui;
    RecordingBackend rec;
    Painter p(rec);
    paint_glyph(p, Point{50, 40}, 14, ink, "\xee\x84\x8a", 2.0f);  // U+E10A
    ASSERT_EQ(rec.ops.size(), 1u);
    const PaintOp& op = rec.ops[0];
    EXPECT_EQ(op.font, font(Family::Icons, 14));
    // The point passed in is the glyph's centre, unlike Painter::icon, which takes the top left
    // corner of a square.
    EXPECT_FLOAT_EQ(op.rect.x + op.rect.width / 2, 50);
    EXPECT_FLOAT_EQ(op.rect.y + op.rect.height / 2, 40);
    EXPECT_FLOAT_EQ(op.angle, 2.0f);
}

}  // namespace
}  // namespace korvel::ui
