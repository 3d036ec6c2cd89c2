#include "ui/kit/empty_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/paint_records.hpp"

namespace korvel::ui {
namespace {

const std::string kBody =
    "Start probes every unit ID in the range with one read; a reply or an exception means a device is "
    "there. Polling of this line pauses while it runs.";

TEST(EmptyStateGeometry, BodyWidthHeightIconAndTop) {
    struct Case {
        const char* what;
        Rect area;
        float width;
        float height;
        bool icon;
        float top;
    };
    const Case cases[] = {
        // 179 px: no icon, the 104 px block centred.
        {"179 tall", {0, 0, 600, 179}, 420, 104, false, 89.5f - 52},
        // 180 px: the icon, the 140 px block centred.
        {"180 tall", {0, 0, 600, 180}, 420, 140, true, 90 - 70},
        {"100 wide", {10, 0, 100, 400}, 120, 140, true, 200 - 70},
        {"2000 wide", {0, 0, 2000, 400}, 420, 140, true, 200 - 70},
        {"300 wide", {0, 0, 300, 400}, 260, 140, true, 200 - 70},
        {"160 wide", {0, 0, 160, 400}, 120, 140, true, 200 - 70},
        // Exactly block + 16 tall: centring and the 8 px margin agree.
        {"120 tall", {0, 50, 600, 120}, 420, 104, false, 50 + 8},
        // Shorter than block + 16: 8 px below the top instead of centred.
        {"119 tall", {0, 50, 600, 119}, 420, 104, false, 50 + 8},
        {"40 tall", {0, 50, 600, 40}, 420, 104, false, 50 + 8},
        {"121 tall", {0, 50, 600, 121}, 420, 104, false, 50 + 8.5f},
        {"ragged", {0, 0, 600, 0}, 420, 104, false, 8},
    };
    for (const Case& c : cases) {
        const EmptyStateGeometry g = empty_state_geometry(c.area);
        EXPECT_EQ(g.body_width, c.width) << c.what;
        EXPECT_EQ(g.expected_height, c.height) << c.what;
        EXPECT_EQ(g.icon, c.icon) << c.what;
        EXPECT_FLOAT_EQ(g.block.y, c.top) << c.what;
        EXPECT_EQ(g.block.height, c.height) << c.what;
        EXPECT_EQ(g.block.width, c.width) << c.what;
        // Centred horizontally, even where it is wider than the area.
        EXPECT_FLOAT_EQ(g.block.x + 0.5f * g.block.width, c.area.x + 0.5f * c.area.width) << c.what;
    }
}

TEST(EmptyHintBodyWidth, AtLeast80AtMost420) {
    struct Case {
        float area, wrap;
    };
    const Case cases[] = {{0, 80},    {90, 80},   {112, 80},  {113, 81},
                          {300, 268}, {452, 420}, {453, 420}, {2000, 420}};
    for (const Case& c : cases) EXPECT_EQ(empty_hint_body_width(c.area), c.wrap) << c.area;
}

TEST(EmptyHintGeometry, IconThresholdAndPositions) {
    const Size title{100, 13};
    const Size body{200, 36};
    // E = 13 + 8 + 36 = 57; the icon needs 57 + 52 = title + body + 60 = 109 px.
    struct Case {
        const char* what;
        Rect area;
        bool icon;
        float title_top;
    };
    const Case cases[] = {
        {"109 tall: icon", {0, 0, 400, 109}, true, 8 + 36},  // centre 54.5 − 46.5 = 8 exactly
        {"108 tall: none", {0, 0, 400, 108}, false, 54 - 28.5f},
        {"300 tall: icon", {0, 100, 400, 300}, true, 250 - 46.5f + 36},
        {"short: 8 px down", {0, 100, 400, 60}, false, 108},
        {"exactly E + 16", {0, 100, 400, 73}, false, 108},
    };
    for (const Case& c : cases) {
        const EmptyHintGeometry g = empty_hint_geometry(c.area, title, body);
        EXPECT_EQ(g.block_height, 57) << c.what;
        EXPECT_EQ(g.icon, c.icon) << c.what;
        EXPECT_FLOAT_EQ(g.title.y, c.title_top) << c.what;
        EXPECT_FLOAT_EQ(g.title.x, 200 - 50) << c.what;
        EXPECT_FLOAT_EQ(g.body.x, 200 - 100) << c.what;
        EXPECT_FLOAT_EQ(g.body.y, c.title_top + 13 + 8) << c.what;
        if (c.icon) {
            EXPECT_FLOAT_EQ(g.glyph_centre.x, 200) << c.what;
            EXPECT_FLOAT_EQ(g.glyph_centre.y, c.title_top - 36 + 14) << c.what;
        }
    }
}

TEST(LayoutMutedText, WrappedCentredUnlimited) {
    testing::HeadlessGui gui;
    const Galley g = layout_muted_text(kBody, dark_theme.text_faint, 120);
    ASSERT_EQ(g.job.sections.size(), 1u);
    EXPECT_EQ(g.job.sections[0].font, font(Family::Proportional, 12));
    EXPECT_EQ(g.job.sections[0].size, 12);
    EXPECT_EQ(g.job.sections[0].color, dark_theme.text_faint);
    EXPECT_FALSE(g.elided);
    EXPECT_GT(g.rows.size(), 6u);
    EXPECT_EQ(g.width, 120);
    for (const GalleyRow& row : g.rows) {
        EXPECT_LE(row.width, 120);
        EXPECT_FLOAT_EQ(row.x + 0.5f * row.width, 60);  // centred on the galley's centre line
    }
    std::string last;
    for (const GlyphRun& run : g.rows.back().runs) last += g.text(run);
    EXPECT_EQ(last.substr(last.size() - 5), "runs.");
}

struct HintDrawn {
    std::vector<PaintOp> glyphs, titles, body;
};

HintDrawn paint_hint(const Rect& area, std::string_view title, std::string_view body) {
    RecordingBackend rec;
    Painter painter(rec);
    paint_empty_hint(painter, area, icon::info, title, body);
    HintDrawn d;
    for (const PaintOp& op : testing::recorded(rec, PaintKind::Text)) {
        if (op.text == icon::info)
            d.glyphs.push_back(op);
        else if (op.font == font(Family::InterSemibold, 13))
            d.titles.push_back(op);
        else
            d.body.push_back(op);
    }
    return d;
}

// Fonts, sizes and colours of the hint's three parts, in both themes.
TEST(PaintEmptyHint, FontsAndColoursInBothThemes) {
    testing::HeadlessGui gui;
    for (bool dark : {true, false}) {
        set_dark_mode(dark);
        const ThemeColors& theme = dark ? dark_theme : light_theme;
        const Rect area{0, 0, 640, 400};
        const HintDrawn d = paint_hint(area, "No recordings yet", kBody);
        ASSERT_EQ(d.glyphs.size(), 1u);
        EXPECT_EQ(d.glyphs[0].font, font(Family::Icons, 28));
        EXPECT_EQ(d.glyphs[0].font_size, 28);
        EXPECT_EQ(d.glyphs[0].color, theme.text_faint);
        ASSERT_EQ(d.titles.size(), 1u);
        EXPECT_EQ(d.titles[0].text, "No recordings yet");
        EXPECT_EQ(d.titles[0].color, theme.text);
        EXPECT_EQ(d.titles[0].font_size, 13);
        ASSERT_GE(d.body.size(), 2u);
        for (const PaintOp& op : d.body) {
            EXPECT_EQ(op.font, font(Family::Proportional, 12));
            EXPECT_EQ(op.font_size, 12);
            EXPECT_EQ(op.color, theme.text_muted);
        }
        // The glyph centred on (centre x, T + 14), the title 36 px below T, centred.
        const PaintOp& g = d.glyphs[0];
        const PaintOp& t = d.titles[0];
        // A glyph's box is its ink, centred to the nearest whole point.
        EXPECT_NEAR(g.rect.x + 0.5f * g.rect.width, 320, 0.5f);
        EXPECT_NEAR(g.rect.y + 0.5f * g.rect.height, t.a.y - 36 + 14, 1.1f);
        EXPECT_NEAR(t.a.x + 0.5f * t.rect.width, 320, 0.05f);
        // Body rows left-aligned in a block centred under the title, wrapped at 420.
        float right = 0;
        for (const PaintOp& op : d.body) {
            EXPECT_FLOAT_EQ(op.a.x, d.body[0].a.x);
            right = std::max(right, op.a.x + op.rect.width);
        }
        EXPECT_NEAR(0.5f * (d.body[0].a.x + right), 320, 0.6f);
        EXPECT_LE(right - d.body[0].a.x, 420);
        EXPECT_GT(right - d.body[0].a.x, 320);
        EXPECT_NEAR(d.body[0].a.y, t.a.y + 13 + 8, 0.6f);
    }
    set_dark_mode(true);
}

// The icon appears exactly when the area is title + body + 60 px tall.
TEST(PaintEmptyHint, IconOnlyWhenTheBlockFitsWithIt) {
    testing::HeadlessGui gui;
    const Galley t = layout_text([] {
        TextJob j;
        TextSection s;
        s.text = "Paste hex";
        s.font = font(Family::InterSemibold, 13);
        s.size = 13;
        j.sections.push_back(s);
        return j;
    }());
    const Galley b = layout_text([] {
        TextJob j;
        TextSection s;
        s.text = kBody;
        s.font = font(Family::Proportional, 12);
        s.size = 12;
        j.sections.push_back(s);
        j.wrap_width = 400 - 32;
        return j;
    }());
    const float need = t.height + b.height + 60;
    EXPECT_EQ(paint_hint({0, 0, 400, need}, "Paste hex", kBody).glyphs.size(), 1u);
    EXPECT_EQ(paint_hint({0, 0, 400, need - 0.5f}, "Paste hex", kBody).glyphs.size(), 0u);
    // Without the icon, in an area shorter than the block + 16, the title starts 8 px below the top.
    const HintDrawn low = paint_hint({0, 30, 400, 20}, "Paste hex", kBody);
    ASSERT_EQ(low.titles.size(), 1u);
    EXPECT_NEAR(low.titles[0].a.y, 38, 0.6f);
}

// In a 90 px area the body wraps at 80 px: the rows are those of an 80 px layout.
TEST(PaintEmptyHint, NarrowAreaWrapsAt80) {
    testing::HeadlessGui gui;
    const HintDrawn d =
        paint_hint({0, 0, 90, 600}, "No map", "Add a register map to the maps folder to decode against it.");
    TextJob j;
    TextSection s;
    s.text = "Add a register map to the maps folder to decode against it.";
    s.font = font(Family::Proportional, 12);
    s.size = 12;
    j.sections.push_back(s);
    j.wrap_width = 80;
    const Galley at80 = layout_text(j);
    j.wrap_width = 58;  // what 90 − 32 would give
    const Galley at58 = layout_text(j);
    ASSERT_NE(at80.rows.size(), at58.rows.size());
    ASSERT_EQ(d.body.size(), at80.rows.size());
    for (std::size_t i = 0; i < d.body.size(); ++i) {
        std::string row;
        for (const GlyphRun& run : at80.rows[i].runs) row += at80.text(run);
        EXPECT_EQ(d.body[i].text, row);
        EXPECT_FLOAT_EQ(d.body[i].a.x, 45 - 0.5f * at80.width);
    }
}

// ---- Widgets, frame by frame ----

using testing::KitHarness;

struct BlockDrawn {
    std::vector<PaintOp> glyph, title, body;
    const ItemRecord* item = nullptr;
    Rect next;  // what the scope gives the item after the block
};

enum class Block { State, Hint };

// The block drawn in a scope `scope`, after an item `before` px tall; the painter clipped to `clip`.
BlockDrawn draw_block(KitHarness& h, Block block, Rect scope, std::string_view title, std::string_view body,
                      float before = 0, Rect clip = Rect{-1e5f, -1e5f, 2e5f, 2e5f}) {
    h.scene([&, scope, title, body, before, clip](Ui& ui) {
        ClipGuard narrow(ui.painter(), clip);
        Ui area = ui.child(scope, Flow::TopDown, 1);
        area.set_spacing(0, 0);
        if (before > 0) area.allocate_rect({scope.width, before});
        if (block == Block::State)
            show_empty_state(area, icon::info, title, body);
        else
            show_empty_hint(area, icon::info, title, body);
    });
    h.frame();
    BlockDrawn d;
    for (const PaintOp& op : h.ops_of(PaintKind::Text)) {
        if (op.text == icon::info)
            d.glyph.push_back(op);
        else if (op.font == font(Family::InterSemibold, 13))
            d.title.push_back(op);
        else
            d.body.push_back(op);
    }
    d.item = h.item(title);
    return d;
}

// 179 px: no icon, the 104 px block centred; 180 px: the icon and the 140 px block centred. Fonts,
// colours and places of icon, title and body in both themes; the whole area taken, hovering only.
TEST(ShowEmptyState, IconFrom180PxAndTheBlockCentred) {
    struct Case {
        float height;
        bool icon;
        float block_top;
    };
    for (bool dark : {true, false}) {
        set_dark_mode(dark);
        const ThemeColors& theme = dark ? dark_theme : light_theme;
        for (const Case& c : {Case{179, false, 50 + 89.5f - 52}, Case{180, true, 50 + 90 - 70}}) {
            KitHarness h;
            const Rect area{100, 50, 600, c.height};
            const BlockDrawn d = draw_block(h, Block::State, area, "No frames yet",
                                            "Frames appear here as the scheduler polls.");
            ASSERT_EQ(d.glyph.size(), c.icon ? 1u : 0u) << c.height;
            float title_top = c.block_top;
            if (c.icon) {
                EXPECT_EQ(d.glyph[0].font, font(Family::Icons, 28));
                EXPECT_EQ(d.glyph[0].font_size, 28);
                EXPECT_EQ(d.glyph[0].color, theme.text_faint);
                EXPECT_NEAR(d.glyph[0].rect.x + 0.5f * d.glyph[0].rect.width, 400, 0.5f);
                EXPECT_NEAR(d.glyph[0].rect.y + 0.5f * d.glyph[0].rect.height, c.block_top + 14, 0.5f);
                title_top += 28 + 8;
            }
            ASSERT_EQ(d.title.size(), 1u);
            EXPECT_EQ(d.title[0].text, "No frames yet");
            EXPECT_EQ(d.title[0].font_size, 13);
            EXPECT_EQ(d.title[0].color, theme.text);
            EXPECT_NEAR(d.title[0].a.y, title_top, 0.01f) << c.height;
            EXPECT_NEAR(d.title[0].a.x + 0.5f * d.title[0].rect.width, 400, 0.01f);
            ASSERT_EQ(d.body.size(), 1u);
            EXPECT_EQ(d.body[0].text, "Frames appear here as the scheduler polls.");
            EXPECT_EQ(d.body[0].font, font(Family::Proportional, 12));
            EXPECT_EQ(d.body[0].font_size, 12);
            EXPECT_EQ(d.body[0].color, theme.text_faint);
            EXPECT_NEAR(d.body[0].a.y, title_top + 13 + 8, 0.01f);
            EXPECT_NEAR(d.body[0].a.x + 0.5f * d.body[0].rect.width, 400, 0.01f);
            for (const PaintOp& op : h.ops()) EXPECT_EQ(op.clip, area);
            ASSERT_NE(d.item, nullptr);
            EXPECT_EQ(d.item->rect, area);
            EXPECT_FALSE(d.item->focusable);
        }
    }
    set_dark_mode(true);
}

// The body wraps at 120 px in a 100 px area (clipped at the area's edges) and at 420 px in a 2000 px one;
// each row is centred.
TEST(ShowEmptyState, BodyWidthBoundsAndClip) {
    struct Case {
        float width;
        float wrap;
    };
    for (const Case& c : {Case{100, 120}, Case{2000, 420}}) {
        KitHarness h(Size{2200, 900});
        const Rect area{100, 50, c.width, 400};
        const BlockDrawn d = draw_block(h, Block::State, area, "No scan yet", kBody);
        const Galley want = layout_muted_text(kBody, dark_theme.text_faint, c.wrap);
        ASSERT_EQ(d.body.size(), want.rows.size()) << c.width;
        const float cx = 100 + 0.5f * c.width;
        for (std::size_t i = 0; i < d.body.size(); ++i) {
            EXPECT_LE(d.body[i].rect.width, c.wrap + 0.01f);
            EXPECT_NEAR(d.body[i].a.x + 0.5f * d.body[i].rect.width, cx, 0.01f);
            EXPECT_EQ(d.body[i].clip, area);
        }
    }
}

// An area shorter than the block + 16 px starts the block 8 px below its top.
TEST(ShowEmptyState, ShortAreaStartsTheBlock8PxDown) {
    struct Case {
        float height;
        float title_top;
    };
    for (const Case& c : {Case{60, 58}, Case{119, 58}, Case{120, 58}, Case{121, 58.5f}}) {
        KitHarness h;
        const BlockDrawn d = draw_block(h, Block::State, {100, 50, 600, c.height}, "No probe yet", "Probe.");
        ASSERT_EQ(d.title.size(), 1u);
        EXPECT_NEAR(d.title[0].a.y, c.title_top, 0.01f) << c.height;
        EXPECT_TRUE(d.glyph.empty());
    }
}

// A body longer than the estimated block runs on below it, clipped only by the area; a clip of the
// scope narrower than the area narrows it further.
TEST(ShowEmptyState, LongBodyRunsOnBelowTheBlockWithinTheArea) {
    KitHarness h;
    const Rect area{100, 50, 100, 179};
    const Rect clip{0, 0, 160, 900};
    const BlockDrawn d = draw_block(h, Block::State, area, "No scan yet", kBody + " " + kBody, 0, clip);
    ASSERT_FALSE(d.body.empty());
    const float block_bottom = empty_state_geometry(area).block.y + 104;
    EXPECT_GT(d.body.back().a.y, block_bottom);
    for (const PaintOp& op : h.ops()) EXPECT_EQ(op.clip, (Rect{100, 50, 60, 179}));
}

// The hint takes what is left of its scope and paints clipped to that and the scope's clip, in both
// themes: glyph, title and body.
TEST(ShowEmptyHint, TakesTheRestAndPaintsWithinIt) {
    for (bool dark : {true, false}) {
        set_dark_mode(dark);
        const ThemeColors& theme = dark ? dark_theme : light_theme;
        KitHarness h;
        const Rect clip{0, 0, 500, 900};
        const BlockDrawn d =
            draw_block(h, Block::Hint, {100, 50, 600, 400}, "No recordings yet", kBody, 40, clip);
        const Rect rest{100, 90, 600, 360};
        ASSERT_NE(d.item, nullptr);
        EXPECT_EQ(d.item->rect, rest);
        EXPECT_FALSE(d.item->focusable);
        ASSERT_EQ(d.glyph.size(), 1u);
        EXPECT_EQ(d.glyph[0].color, theme.text_faint);
        EXPECT_EQ(d.glyph[0].font, font(Family::Icons, 28));
        ASSERT_EQ(d.title.size(), 1u);
        EXPECT_EQ(d.title[0].color, theme.text);
        EXPECT_NEAR(d.title[0].a.x + 0.5f * d.title[0].rect.width, 400, 0.01f);
        EXPECT_NEAR(d.glyph[0].rect.y + 0.5f * d.glyph[0].rect.height, d.title[0].a.y - 36 + 14, 0.5f);
        ASSERT_GE(d.body.size(), 1u);
        for (const PaintOp& op : d.body) EXPECT_EQ(op.color, theme.text_muted);
        for (const PaintOp& op : h.ops()) EXPECT_EQ(op.clip, (Rect{100, 90, 400, 360}));
    }
    set_dark_mode(true);
}

// A hint in an area too short for its icon shows none; in a 90 px wide one it wraps at 80 px.
TEST(ShowEmptyHint, NoIconWhenShortAndNarrowWrapAt80) {
    KitHarness h;
    const BlockDrawn low = draw_block(h, Block::Hint, {100, 50, 600, 60}, "Paste hex", kBody);
    EXPECT_TRUE(low.glyph.empty());
    ASSERT_EQ(low.title.size(), 1u);
    EXPECT_NEAR(low.title[0].a.y, 58, 0.01f);

    const std::string body = "Add a register map to the maps folder to decode against it.";
    const BlockDrawn narrow = draw_block(h, Block::Hint, {100, 50, 90, 600}, "No map", body);
    TextJob j;
    TextSection s;
    s.text = body;
    s.font = font(Family::Proportional, 12);
    s.size = 12;
    j.sections.push_back(s);
    j.wrap_width = 80;
    const Galley at80 = layout_text(j);
    ASSERT_EQ(narrow.body.size(), at80.rows.size());
    for (const PaintOp& op : narrow.body) EXPECT_FLOAT_EQ(op.a.x, 145 - 0.5f * at80.width);
}

}  // namespace
}  // namespace korvel::ui
