// The error card and its banner form: frame, tint, glyph, heading and text, buttons beside or under the
// text, and the rule.
#include "ui/kit/error_card.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/drawing.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

const ButtonSpec kRetry{.label = "Retry", .kind = ButtonKind::Secondary, .compact = true};
const ButtonSpec kEdit{.label = "Edit connection", .kind = ButtonKind::Secondary, .compact = true};

// A card of the given width at (20, 40), and a marker item after it.
struct CardScene {
    float width = 700;
    ErrorCard card;
    std::vector<bool> clicked;
    Rect marker;
    void draw(Ui& ui) {
        Ui area = ui.child(Rect{20, 40, width, 600}, Flow::TopDown, 7);
        area.set_spacing(0, 0);
        clicked = show_error_card(area, card);
        marker = area.allocate_rect(Size{10, 10});
    }
};

ErrorCard banner(const ThemeColors& t, const std::vector<ButtonSpec>& actions) {
    return ErrorCard{.text = notice_text_job("Could not reach 10.0.0.7:502.", "Last try 4 s ago.", t),
                     .glyph = notice_glyph(NoticeKind::Error),
                     .glyph_color = t.danger,
                     .fill = background_tint(t, t.danger),
                     .least_height = 28,
                     .actions = actions,
                     .rule = true};
}

std::optional<PaintOp> glyph_op(const KitHarness& h, std::string_view glyph) {
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        if (op.text == glyph) return op;
    return std::nullopt;
}

// Wide: the glyph, the text beside it, the buttons from the right edge leftwards, the tint and the rule;
// a click comes back as the button's flag.
TEST(ErrorCardFrames, BannerWideInBothThemes) {
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        set_dark_mode(t->dark);
        SCOPED_TRACE(t->dark ? "dark" : "light");
        KitHarness h(Size{900, 700});
        const std::vector<ButtonSpec> actions{kRetry, kEdit};
        CardScene s;
        s.card = banner(*t, actions);
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();

        // 4 px above and below a content at least 28 px high.
        ASSERT_GE(s.marker.y, 40 + 36);
        const float height = s.marker.y - 40;
        const Rect frame{20, 40, 700, height};
        const auto fills = testing::fills_at(h, frame);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].color, lerp_color(t->danger, t->fill_base, 0.09f));
        EXPECT_EQ(fills[0].radius, 0);
        bool rule = false;
        for (const PaintOp& op : h.ops_of(PaintKind::Line))
            rule = rule || (op.color == t->fill_popup && op.a.y == 40 + height - 0.5f && op.a.x == 20.5f &&
                            op.b.x == 720.5f);
        EXPECT_TRUE(rule);

        const std::optional<PaintOp> glyph = glyph_op(h, notice_glyph(NoticeKind::Error));
        ASSERT_TRUE(glyph.has_value());
        EXPECT_EQ(glyph->color, t->danger);
        EXPECT_NEAR(glyph->rect.x + glyph->rect.width / 2, 20 + 12 + 7, 0.6f);
        ASSERT_EQ(h.texts("Could not reach 10.0.0.7:502.").size(), 1u);
        EXPECT_FLOAT_EQ(h.texts("Could not reach 10.0.0.7:502.")[0].a.x, 20 + 12 + 22);

        // The first button is the rightmost, 8 px in from the right edge.
        const ItemRecord& retry = h.require("Retry");
        const ItemRecord& edit = h.require("Edit connection");
        EXPECT_FLOAT_EQ(retry.rect.x + retry.rect.width, 720 - 8);
        EXPECT_FLOAT_EQ(edit.rect.x + edit.rect.width, retry.rect.x - 6);
        EXPECT_EQ(s.clicked, (std::vector<bool>{false, false}));
        h.click("Edit connection");
        EXPECT_EQ(s.clicked, (std::vector<bool>{false, true}));
    }
    set_dark_mode(true);
}

// Under 480 px the buttons go on a 28 px row under the text, 22 px in, left to right; the stack gap is
// the card's.
TEST(ErrorCardFrames, BannerNarrowStacksTheButtons) {
    for (const float gap : {4.0f, 0.0f}) {
        SCOPED_TRACE(gap);
        KitHarness h(Size{900, 700});
        const std::vector<ButtonSpec> actions{kRetry, kEdit};
        CardScene s;
        s.width = 420;
        s.card = banner(dark_theme, actions);
        s.card.stack_gap = gap;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        const ItemRecord& retry = h.require("Retry");
        const ItemRecord& edit = h.require("Edit connection");
        EXPECT_FLOAT_EQ(retry.rect.x, 20 + 12 + 22);
        EXPECT_FLOAT_EQ(edit.rect.x, retry.rect.x + retry.rect.width + 6);
        const std::optional<PaintOp> glyph = glyph_op(h, notice_glyph(NoticeKind::Error));
        ASSERT_TRUE(glyph.has_value());
        // The text row is 14 px at least; the buttons' row starts under it.
        const float text_bottom = std::max(glyph->rect.y + glyph->rect.height, 40.0f + 4 + 14);
        EXPECT_GE(retry.rect.y, text_bottom + gap - 0.5f);
        EXPECT_FLOAT_EQ(s.marker.y, retry.rect.y + retry.rect.height / 2 + 14 + 4);
    }
}

// A card without a glyph: the heading at the content's top, the text `heading_gap` under it, inside a
// rounded frame held in by its margin; the least height holds.
TEST(ErrorCardFrames, HeadingTextMarginAndLeastHeight) {
    KitHarness h(Size{900, 700});
    const ThemeColors& t = dark_theme;
    CardScene s;
    s.card = ErrorCard{.text = text_job("expected ',' at line 4", text_style::mono_note, t.danger),
                       .heading = text_job("The file does not parse:", text_style::note_semibold, t.text),
                       .heading_gap = 6,
                       .fill = background_tint(t, t.danger),
                       .radius = 6,
                       .margin = 12,
                       .insets = {12, 12, 12, 12},
                       .least_height = 80,
                       .text_top = true};
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    EXPECT_FLOAT_EQ(s.marker.y, 40 + 12 + 12 + 80 + 12 + 12);
    const auto fills = testing::fills_at(h, Rect{32, 52, 676, 104});
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].radius, 6);
    const auto heading = h.texts("The file does not parse:");
    const auto text = h.texts("expected ',' at line 4");
    ASSERT_EQ(heading.size(), 1u);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(heading[0].a, (Point{44, 64}));
    EXPECT_EQ(text[0].color, t.danger);
    EXPECT_FLOAT_EQ(text[0].a.x, 44);
    EXPECT_GE(text[0].a.y, heading[0].a.y + 6 + 12);  // a 12 pt heading row, then the gap
    EXPECT_TRUE(h.ops_of(PaintKind::Line).empty());   // no rule
}

// A glyph placed from the text's top (the connection window's banner) and a text wrapped at the room
// the glyph leaves.
TEST(ErrorCardFrames, GlyphAtAFixedDepthAndTheTextWrapsBesideIt) {
    KitHarness h(Size{900, 700});
    const ThemeColors& t = dark_theme;
    CardScene s;
    s.width = 300;
    TextJob job =
        text_job("Could not save the connection: the file system is read-only, so nothing was written.",
                 text_style::note, t.danger);
    job.row_height = 17.4f;
    s.card = ErrorCard{.text = job,
                       .glyph = icon::circle_alert,
                       .glyph_color = t.danger,
                       .glyph_centre = 8,
                       .fill = scale_color(t.danger, 0.1f),
                       .radius = 6,
                       .insets = {12, 12, 8, 8}};
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    const std::optional<PaintOp> glyph = glyph_op(h, icon::circle_alert);
    ASSERT_TRUE(glyph.has_value());
    EXPECT_NEAR(glyph->rect.x + glyph->rect.width / 2, 20 + 12 + 7, 0.6f);
    EXPECT_NEAR(glyph->rect.y + glyph->rect.height / 2, 40 + 8 + 8, 0.6f);
    float right = 0;
    int rows = 0;
    for (const PaintOp& op : h.ops_of(PaintKind::Text)) {
        if (op.text == icon::circle_alert) continue;
        right = std::max(right, op.rect.x + op.rect.width);
        EXPECT_FLOAT_EQ(op.a.x, 20 + 12 + 22);
        ++rows;
    }
    EXPECT_GE(rows, 2);
    EXPECT_LE(right, 20 + 300 - 12 + 0.5f);
    EXPECT_FLOAT_EQ(s.marker.y, 40 + 8 + 17.4f * float(rows) + 8);
}

// Without buttons a one-row text is centred in the least height when wide, and stands at the top of the
// column when narrow.
TEST(ErrorCardFrames, TextCentredWhenWideAtTheTopWhenNarrow) {
    for (const float width : {700.0f, 420.0f}) {
        SCOPED_TRACE(width);
        KitHarness h(Size{900, 700});
        CardScene s;
        s.width = width;
        s.card = banner(dark_theme, {});
        s.card.least_height = 60;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        EXPECT_FLOAT_EQ(s.marker.y, 40 + 4 + 60 + 4);
        const auto title = h.texts("Could not reach 10.0.0.7:502.");
        ASSERT_EQ(title.size(), 1u);
        const float row_mid = title[0].a.y + title[0].rect.height / 2;
        if (card_stacks(width))
            EXPECT_LT(row_mid, 44 + 14);
        else
            EXPECT_NEAR(row_mid, 44 + 30, 1.5f);
    }
}

}  // namespace
}  // namespace korvel::ui
