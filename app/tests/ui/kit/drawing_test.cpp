#include "ui/kit/drawing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/text.hpp"
#include "model/workbench/color.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/kit_harness.hpp"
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

TEST(GlyphText, EveryGlyphIsItsIconFontCharacter) {
    const struct {
        Glyph glyph;
        std::string_view text;
    } glyphs[] = {
        {Glyph::CircleCheck, icon::circle_check},
        {Glyph::TriangleAlert, icon::triangle_alert},
        {Glyph::Timer, "\xEE\x87\xA0"},  // U+E1E0
        {Glyph::CircleX, icon::circle_x},
        {Glyph::Clock, "\xEE\x82\x87"},      // U+E087
        {Glyph::Ban, "\xEE\x81\x91"},        // U+E051
        {Glyph::Send, "\xEE\x85\x92"},       // U+E152
        {Glyph::Download, "\xEE\x82\xB2"},   // U+E0B2
        {Glyph::FileInput, "\xEE\x83\x85"},  // U+E0C5
    };
    for (const auto& g : glyphs) EXPECT_EQ(glyph_text(g.glyph), g.text) << int(g.glyph);
    EXPECT_TRUE(glyph_text(Glyph::None).empty());
}

// The model names glyphs and the kit draws them: a glyph without its character would draw nothing.
TEST(GlyphText, NoGlyphIsLeftWithoutItsCharacter) {
    constexpr int kLast = int(Glyph::FileInput);  // the enum's last member
    for (int g = int(Glyph::None) + 1; g <= kLast; ++g) EXPECT_FALSE(glyph_text(Glyph(g)).empty()) << g;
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

// ---- Widgets, frame by frame ----

using testing::KitHarness;

// The frame's texts drawn in this font.
std::vector<PaintOp> texts_in(const KitHarness& h, Family family, float size) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        if (op.font == font(family, size) && op.font_size == size) out.push_back(op);
    return out;
}

// The glyph is centred in a size × size square that senses hovering only.
TEST(PaintIcon, CentredGlyphInAHoverOnlySquare) {
    KitHarness h;
    const Color32 tint = Color32::rgb(0x12, 0x80, 0xF0);
    Response r;
    Rect next;
    h.scene([&](Ui& ui) {
        Ui area = ui.child({40, 30, 200, 200}, Flow::TopDown, 1);
        r = paint_icon(area, icon::info, tint, 28);
        next = area.allocate_rect({10, 10});
    });
    h.frame();
    EXPECT_EQ(r.rect, (Rect{40, 30, 28, 28}));
    EXPECT_EQ(next.y, 30 + 28 + 8);  // the square was taken with the scope's spacing after it
    const auto glyph = h.texts(icon::info);
    ASSERT_EQ(glyph.size(), 1u);
    EXPECT_EQ(glyph[0].font, font(Family::Icons, 28));
    EXPECT_EQ(glyph[0].font_size, 28);
    EXPECT_EQ(glyph[0].color, tint);
    // The glyph's box is its ink, centred to the nearest whole point.
    EXPECT_NEAR(glyph[0].rect.x + 0.5f * glyph[0].rect.width, 54, 0.5f);
    EXPECT_NEAR(glyph[0].rect.y + 0.5f * glyph[0].rect.height, 44, 0.5f);
    ASSERT_NE(h.item(icon::info), nullptr);
    EXPECT_FALSE(h.item(icon::info)->focusable);
    h.move_to(Point{50, 40});
    EXPECT_TRUE(r.hovered);
    h.press();
    h.release();
    EXPECT_FALSE(r.clicked);
}

// Scrolled out of its scope's clip, the square is still reserved but nothing is painted.
TEST(PaintIcon, OutsideTheClipReservesButPaintsNothing) {
    KitHarness h;
    Response r;
    Rect next;
    h.scene([&](Ui& ui) {
        Ui list = ui.child({0, 0, 200, 50}, Flow::TopDown, 1, true);
        list.allocate_rect({200, 60});  // rows above push the icon below the visible part
        r = paint_icon(list, icon::info, dark_theme.link, 14);
        next = list.allocate_rect({10, 10});
    });
    h.frame();
    EXPECT_EQ(r.rect, (Rect{0, 68, 14, 14}));
    EXPECT_FALSE(r.visible);
    EXPECT_EQ(next.y, 68 + 14 + 8);
    EXPECT_TRUE(h.texts(icon::info).empty());
}

// A wrapping 12 pt faint label padded 12 × 10 px, no fill or border.
TEST(FaintNote, PaddedWrappingFaintLabelInBothThemes) {
    const std::string note = "No connection polls this map yet.";
    for (bool dark : {true, false}) {
        set_dark_mode(dark);
        KitHarness h;
        Rect next;
        h.scene([&](Ui& ui) {
            Ui side = ui.child({20, 10, 120, 300}, Flow::TopDown, 1);
            faint_note(side, note);
            next = side.allocate_rect({10, 10});
        });
        h.frame();
        const auto rows = texts_in(h, Family::Proportional, 12);
        ASSERT_GE(rows.size(), 2u);  // 96 px are too narrow for one row
        std::string all;
        float bottom = 0;
        for (const PaintOp& op : rows) {
            EXPECT_EQ(op.color, (dark ? dark_theme : light_theme).text_faint);
            EXPECT_FLOAT_EQ(op.a.x, 32);
            EXPECT_LE(op.rect.width, 96);
            all += (all.empty() ? "" : " ") + op.text;
            bottom = op.a.y + op.rect.height;
        }
        EXPECT_EQ(all, note);
        EXPECT_NEAR(rows[0].a.y, 20, 0.01f);
        EXPECT_NEAR(next.y, bottom + 10 + 8, 0.01f);
        EXPECT_TRUE(h.ops_of(PaintKind::Fill).empty());
        EXPECT_TRUE(h.ops_of(PaintKind::Stroke).empty());
    }
    set_dark_mode(true);
}

// The count in plain digits, then the caption 4 px after it, in the theme passed.
TEST(CountCaption, DigitsThenCaptionInARow) {
    struct Case {
        std::uint64_t count;
        const char* digits;
    };
    const Case cases[] = {{0, "0"}, {1234, "1234"}, {1000000, "1000000"}};
    for (bool dark : {true, false}) {
        set_dark_mode(dark);
        for (const Case& c : cases) {
            KitHarness h;
            h.scene([&](Ui& ui) {
                Ui bar = ui.child({10, 5, 400, 30}, Flow::TopDown, 1);
                count_caption(bar, c.count, bar.theme(), "registers");
            });
            h.frame();
            const ThemeColors& theme = dark ? dark_theme : light_theme;
            const auto count = h.texts(c.digits);
            const auto caption = h.texts("registers");
            ASSERT_EQ(count.size(), 1u) << c.digits;
            ASSERT_EQ(caption.size(), 1u);
            EXPECT_EQ(count[0].font, font(Family::InterSemibold, 12));
            EXPECT_EQ(count[0].font_size, 12);
            EXPECT_EQ(count[0].color, theme.text);
            EXPECT_EQ(caption[0].font, font(Family::Proportional, 12));
            EXPECT_EQ(caption[0].font_size, 12);
            EXPECT_EQ(caption[0].color, theme.text_muted);
            EXPECT_FLOAT_EQ(count[0].a.x, 10);
            EXPECT_NEAR(caption[0].a.x, count[0].a.x + count[0].rect.width + 4, 0.01f);
            EXPECT_EQ(h.ops_of(PaintKind::Text).size(), 2u);
        }
    }
    set_dark_mode(true);
}

struct NoticeDrawn {
    std::vector<PaintOp> glyph, title, detail;
};

NoticeDrawn draw_notice(KitHarness& h, NoticeKind kind, Color32 tint, std::string_view title,
                        std::string_view detail, float width) {
    h.scene([&](Ui& ui) {
        Ui pane = ui.child({30, 20, width, 300}, Flow::TopDown, 1);
        show_notice_line(pane, Notice{kind, tint, title, pane.theme(), detail});
    });
    h.frame();
    NoticeDrawn d;
    d.glyph = texts_in(h, Family::Icons, 14);
    d.title = texts_in(h, Family::InterMedium, 12);
    d.detail = texts_in(h, Family::Proportional, 12);
    return d;
}

// Icon, 8 px, then the title and (4 px later) the detail on the same row, in both themes.
TEST(NoticeLine, IconTitleAndDetailInBothThemes) {
    const std::string detail = "The scheduler skips it; the other devices get the bus back.";
    for (bool dark : {true, false}) {
        set_dark_mode(dark);
        const ThemeColors& theme = dark ? dark_theme : light_theme;
        KitHarness h;
        const NoticeDrawn d =
            draw_notice(h, NoticeKind::Info, theme.link, "Unit 3 · Boiler is disabled.", detail, 900);
        ASSERT_EQ(d.glyph.size(), 1u);
        EXPECT_EQ(d.glyph[0].text, utf8(0xE0F9));
        EXPECT_EQ(d.glyph[0].color, theme.link);
        ASSERT_EQ(d.title.size(), 1u);
        EXPECT_EQ(d.title[0].text, "Unit 3 · Boiler is disabled.");
        EXPECT_EQ(d.title[0].color, theme.text);
        ASSERT_EQ(d.detail.size(), 1u);
        EXPECT_EQ(d.detail[0].text, detail);
        EXPECT_EQ(d.detail[0].color, theme.text_muted);
        // The icon's square starts the row; the text 14 + 8 px later; the detail 4 px after the title.
        EXPECT_NEAR(d.glyph[0].a.x + 0.5f * d.glyph[0].rect.width, 30 + 7, 0.01f);
        EXPECT_FLOAT_EQ(d.title[0].a.x, 30 + 14 + 8);
        EXPECT_NEAR(d.detail[0].a.x, d.title[0].a.x + d.title[0].rect.width + 4, 0.01f);
        // The title and detail share a baseline.
        EXPECT_NEAR(d.title[0].a.y + section_ascent(TextSection{"", font(Family::InterMedium, 12), 12, {}}),
                    d.detail[0].a.y + section_ascent(TextSection{"", font(Family::Proportional, 12), 12, {}}),
                    0.01f);
    }
    set_dark_mode(true);
}

// Without a title: the icon and the muted detail, and no 4 px gap before it.
TEST(NoticeLine, EmptyTitleShowsOnlyIconAndDetail) {
    KitHarness h;
    const NoticeDrawn d = draw_notice(h, NoticeKind::Info, dark_theme.link, "",
                                      "Mixed units (V, A) share one axis. Pick registers with one unit for "
                                      "a readable scale.",
                                      900);
    EXPECT_EQ(d.glyph.size(), 1u);
    EXPECT_TRUE(d.title.empty());
    ASSERT_EQ(d.detail.size(), 1u);
    EXPECT_FLOAT_EQ(d.detail[0].a.x, 30 + 14 + 8);
    EXPECT_EQ(h.ops_of(PaintKind::Text).size(), 2u);
}

// Each kind paints its glyph in the colour the caller gives.
TEST(NoticeLine, KindPicksTheGlyph) {
    struct Case {
        NoticeKind kind;
        char32_t glyph;
    };
    for (const Case& c : {Case{NoticeKind::Info, 0xE0F9}, Case{NoticeKind::Warning, 0xE193},
                          Case{NoticeKind::Error, 0xE084}}) {
        KitHarness h;
        const NoticeDrawn d = draw_notice(h, c.kind, dark_theme.danger, "Title", "Detail.", 900);
        ASSERT_EQ(d.glyph.size(), 1u);
        EXPECT_EQ(d.glyph[0].text, utf8(c.glyph));
        EXPECT_EQ(d.glyph[0].color, dark_theme.danger);
        EXPECT_EQ(d.glyph[0].font_size, 14);
    }
}

// A detail wider than the row wraps under the text block, never past the row's right edge, with no
// limit on its rows; the row below starts after the whole block.
TEST(NoticeLine, LongDetailWrapsWithinTheRow) {
    KitHarness h;
    const std::string detail =
        "3 timeouts × 1000 ms cost the other devices 3000 ms of bus time in the last minute; backing off "
        "30 s, next try in 12 s.";
    Rect next;
    h.scene([&](Ui& ui) {
        Ui pane = ui.child({30, 20, 200, 300}, Flow::TopDown, 1);
        show_notice_line(pane, Notice{NoticeKind::Error, pane.theme().danger, "", pane.theme(), detail});
        next = pane.allocate_rect({10, 10});
    });
    h.frame();
    const auto rows = texts_in(h, Family::Proportional, 12);
    ASSERT_GE(rows.size(), 4u);
    std::string all;
    for (const PaintOp& op : rows) {
        EXPECT_FLOAT_EQ(op.a.x, 30 + 22);
        EXPECT_LE(op.a.x + op.rect.width, 30 + 200 + 0.01f);
        all += (all.empty() ? "" : " ") + op.text;
    }
    EXPECT_EQ(all, detail);
    EXPECT_NEAR(next.y, rows.back().a.y + rows.back().rect.height + 8, 0.01f);
}

// A chip is its paddings, its mark and its text; a limit cuts the text so that the chip keeps to it.
TEST(TextChip, WidthAndTheRectItPaints) {
    testing::HeadlessGui gui;
    const float text = one_line("permission denied", text_style::caption, dark_theme.danger).width;
    struct Case {
        const char* what;
        TextChip chip;
        float width;
    };
    const Case cases[] = {
        {"text only", {.text = "permission denied", .pad_left = 6, .pad_right = 6}, text + 12},
        {"with a mark", {.text = "permission denied", .pad_left = 6, .pad_right = 6, .mark = 13}, text + 25},
        {"a glyph alone", {.pad_left = 2, .pad_right = 0, .glyph = icon::circle_x, .mark = 10}, 12},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(text_chip_width(c.chip), c.width) << c.what;
        RecordingBackend rec;
        Painter painter(rec);
        const Rect r = paint_text_chip(painter, c.chip, 100, 50);
        EXPECT_FLOAT_EQ(r.x, 100) << c.what;
        EXPECT_NEAR(r.width, c.width, 0.01f) << c.what;
        EXPECT_FLOAT_EQ(r.y, 50 - 9) << c.what;
        EXPECT_FLOAT_EQ(r.height, 18) << c.what;
    }
    // Cut with "…" to keep within the limit, as measured so painted.
    const TextChip limited{.text = "permission denied", .max_width = 60};
    EXPECT_LE(text_chip_width(limited), 60);
    EXPECT_GT(text_chip_width(limited), 12);
    RecordingBackend rec;
    Painter painter(rec);
    EXPECT_FLOAT_EQ(paint_text_chip(painter, limited, 0, 0).width, text_chip_width(limited));
    EXPECT_EQ(testing::texts(rec, "\xE2\x80\xA6").size(), 1u);
}

// The tint under the text with the chip's radius, the glyph 4 px past the padding, the text after the
// mark, centred on `mid`; a dot in place of the glyph; the trailing glyph from the right end; no fill
// where it is transparent.
TEST(TextChip, PaintsTintMarksAndText) {
    testing::HeadlessGui gui;
    const ThemeColors& t = light_theme;
    const TextChip chip{.text = "permission denied",
                        .color = t.danger,
                        .fill = scale_color(t.danger, 0.12f),
                        .glyph = icon::lock,
                        .glyph_color = t.danger,
                        .mark = 13};
    RecordingBackend rec;
    Painter painter(rec);
    const Rect r = paint_text_chip(painter, chip, 40, 30);
    const auto fills = testing::recorded(rec, PaintKind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, r);
    EXPECT_EQ(fills[0].color, scale_color(t.danger, 0.12f));
    EXPECT_EQ(fills[0].radius, 4);
    const auto lock = testing::texts(rec, std::string(icon::lock));
    ASSERT_EQ(lock.size(), 1u);
    EXPECT_NEAR(lock[0].rect.x + lock[0].rect.width / 2, 40 + 6 + 4, 0.6f);
    EXPECT_NEAR(lock[0].rect.y + lock[0].rect.height / 2, 30, 0.6f);
    const auto label = testing::texts(rec, "permission denied");
    ASSERT_EQ(label.size(), 1u);
    EXPECT_FLOAT_EQ(label[0].a.x, 40 + 6 + 13);
    EXPECT_EQ(label[0].color, t.danger);
    EXPECT_EQ(label[0].font, font(text_style::caption));

    RecordingBackend dot_rec;
    Painter dot_painter(dot_rec);
    const Color32 dot = t.series_2;
    TextChip with_dot{.text = "in use by Bench", .color = t.text_muted, .dot = dot, .mark = 13};
    paint_text_chip(dot_painter, with_dot, 0, 20);
    const auto dots = testing::fills_in(dot_rec, dot);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].rect, (Rect{6, 16, 8, 8}));
    EXPECT_EQ(dots[0].radius, 2);
    EXPECT_EQ(testing::recorded(dot_rec, PaintKind::Fill).size(), 1u);  // transparent: no tint

    RecordingBackend trailing_rec;
    Painter trailing_painter(trailing_rec);
    const Rect box = paint_text_chip(trailing_painter,
                                     TextChip{.text = "Protocol (0-based)",
                                              .style = text_style::small,
                                              .color = t.text_muted,
                                              .fill = t.fill_popup,
                                              .height = 22,
                                              .pad_left = 7,
                                              .pad_right = 23,
                                              .glyph_color = t.text_muted,
                                              .trailing = icon::chevron_down,
                                              .trailing_centre = 11},
                                     10, 11);
    const auto chevron = testing::texts(trailing_rec, std::string(icon::chevron_down));
    ASSERT_EQ(chevron.size(), 1u);
    EXPECT_NEAR(chevron[0].rect.x + chevron[0].rect.width / 2, box.x + box.width - 11, 0.6f);
    EXPECT_FLOAT_EQ(testing::texts(trailing_rec, "Protocol (0-based)")[0].a.x, 17);
}

// The fill, then stripes 5 px apart rising to the right, 1.5 px wide, clipped to the rect.
TEST(PaintHatch, FillThenClippedStripes) {
    const ThemeColors& t = dark_theme;
    RecordingBackend rec;
    Painter painter(rec);
    const Rect r{10, 20, 40, 8};
    paint_hatch(painter, r, scale_color(t.danger, 0.18f), t.danger, 2);
    const auto fills = testing::recorded(rec, PaintKind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, r);
    EXPECT_EQ(fills[0].radius, 2);
    const auto lines = testing::recorded(rec, PaintKind::Line);
    // x from left − h while x < right: (40 + 8) / 5 rounded up.
    ASSERT_EQ(lines.size(), 10u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].color, t.danger);
        EXPECT_FLOAT_EQ(lines[i].width, 1.5f);
        EXPECT_EQ(lines[i].clip, r);
        EXPECT_FLOAT_EQ(lines[i].b.x - lines[i].a.x, 8);  // rising one height over one height
        EXPECT_FLOAT_EQ(lines[i].a.y - lines[i].b.y, 8);
    }
    EXPECT_FLOAT_EQ(lines[1].a.x - lines[0].a.x, 5);
}

}  // namespace
}  // namespace korvel::ui
