#include "ui/kit/drawing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "korvel/core/text.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/paint_records.hpp"

namespace korvel::ui {
namespace {

std::string utf8(char32_t c) {
    std::string s;
    core::append_utf8(s, c);
    return s;
}

TEST(CountDigits, PlainDecimalWithoutGrouping) {
    struct Case {
        std::uint64_t count;
        const char* digits;
    };
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {10, "10"},
        {1234, "1234"},
        {1000000, "1000000"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
    };
    for (const Case& c : cases) EXPECT_EQ(count_digits(c.count), c.digits) << c.count;
}

TEST(NoticeKind, SelectsTheGlyph) {
    EXPECT_EQ(static_cast<int>(NoticeKind::Info), 0);
    EXPECT_EQ(static_cast<int>(NoticeKind::Warning), 1);
    EXPECT_EQ(static_cast<int>(NoticeKind::Error), 2);
    EXPECT_EQ(notice_glyph(NoticeKind::Info), utf8(0xE0F9));
    EXPECT_EQ(notice_glyph(NoticeKind::Warning), utf8(0xE193));
    EXPECT_EQ(notice_glyph(NoticeKind::Error), utf8(0xE084));
}

// Title and detail are sections of one layout: the title in inter-medium `text`, the detail in the
// proportional family `text_muted`, 4 px after a title and without that space when there is none.
TEST(NoticeTextJob, SectionsByTitle) {
    testing::HeadlessGui gui;
    struct Case {
        const char* title;
        std::size_t sections;
        float lead;
    };
    const Case cases[] = {
        {"Modbus TCP: no shared bus.", 2, 4},
        {"", 1, 0},
    };
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        for (const Case& c : cases) {
            const std::string detail = "The scheduler skips it; the other devices get the bus back.";
            const TextJob job = notice_text_job(c.title, detail, *theme);
            ASSERT_EQ(job.sections.size(), c.sections) << c.title;
            if (c.sections == 2) {
                const TextSection& t = job.sections[0];
                EXPECT_EQ(t.text, c.title);
                EXPECT_EQ(t.font, font(Family::InterMedium, 12));
                EXPECT_EQ(t.size, 12);
                EXPECT_EQ(t.color, theme->text);
                EXPECT_EQ(t.leading_space, 0);
            }
            const TextSection& d = job.sections.back();
            EXPECT_EQ(d.text, detail);
            EXPECT_EQ(d.font, font(Family::Proportional, 12));
            EXPECT_EQ(d.size, 12);
            EXPECT_EQ(d.color, theme->text_muted);
            EXPECT_EQ(d.leading_space, c.lead) << c.title;
            EXPECT_EQ(job.max_rows, 0);
            EXPECT_EQ(job.overflow, "\xE2\x80\xA6");
        }
    }
}

// The detail continues on the title's row, 4 px after it; wrapped narrow, nothing is cut.
TEST(NoticeTextJob, DetailFollowsTitleOnItsRowAndRowsAreUnlimited) {
    testing::HeadlessGui gui;
    TextJob job = notice_text_job("Unit 3 · Boiler is disabled.",
                                  "The scheduler skips it; the other devices get the bus back.", dark_theme);
    const Galley one = layout_text(job);
    ASSERT_EQ(one.rows.size(), 1u);
    ASSERT_EQ(one.rows[0].runs.size(), 2u);
    const GlyphRun& title = one.rows[0].runs[0];
    EXPECT_FLOAT_EQ(one.rows[0].runs[1].x, title.x + title.width + 4);

    job.wrap_width = 60;
    const Galley narrow = layout_text(job);
    EXPECT_FALSE(narrow.elided);
    EXPECT_GT(narrow.rows.size(), 5u);
    std::string all;
    for (const GalleyRow& row : narrow.rows)
        for (const GlyphRun& run : row.runs) all += narrow.text(run);
    EXPECT_EQ(all.find("…"), std::string::npos);
    EXPECT_NE(all.find("back."), std::string::npos);
}

TEST(ChipLook, RadiusAndTextSizeByCompact) {
    EXPECT_EQ(chip_look(true), (ChipLook{3, 7.5f}));
    EXPECT_EQ(chip_look(false), (ChipLook{4, 9}));
}

// The fill is the caller's, the label is #15161A whatever the fill and the theme, centred in the rect.
TEST(PaintChipRect, FixedLabelColourOnEveryFillInBothThemes) {
    testing::HeadlessGui gui;
    const Color32 fills[] = {Color32::rgb(0xFF, 0xFF, 0xFF), Color32::rgb(0, 0, 0), app::neutral_grey,
                             dark_theme.fill_base,           light_theme.primary,   chip_text_color};
    for (bool dark : {true, false}) {
        set_dark_mode(dark);
        for (bool compact : {true, false}) {
            for (Color32 fill : fills) {
                RecordingBackend rec;
                Painter painter(rec);
                const Rect r{40, 20, 36, compact ? 14.0f : 18.0f};
                paint_chip_rect(painter, r, fill, "PLC", compact);
                const auto fills_drawn = testing::recorded(rec, PaintKind::Fill);
                ASSERT_EQ(fills_drawn.size(), 1u);
                EXPECT_EQ(fills_drawn[0].rect, r);
                EXPECT_EQ(fills_drawn[0].color, fill);
                EXPECT_EQ(fills_drawn[0].radius, compact ? 3 : 4);
                EXPECT_TRUE(testing::recorded(rec, PaintKind::Stroke).empty());
                const auto label = testing::texts(rec, "PLC");
                ASSERT_EQ(label.size(), 1u);
                EXPECT_EQ(label[0].color, Color32::rgb(0x15, 0x16, 0x1A));
                EXPECT_EQ(label[0].font, font(Family::InterSemibold, compact ? 7.5f : 9.0f));
                EXPECT_EQ(label[0].font_size, compact ? 7.5f : 9.0f);
                EXPECT_NEAR(label[0].a.x + 0.5f * label[0].rect.width, r.x + 0.5f * r.width, 0.05f);
                EXPECT_NEAR(label[0].a.y + 0.5f * label[0].rect.height, r.y + 0.5f * r.height, 0.05f);
            }
        }
    }
    set_dark_mode(true);
}

}  // namespace
}  // namespace korvel::ui
