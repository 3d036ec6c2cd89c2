/*
 * Checks the button code from its plain sizing and colour functions up to the shapes it paints.
 * The geometry and colour tests compare functions with tables of worked values and lay out no
 * text; the tests that do lay out text create a HeadlessGui before they use a font. Painting tests
 * pass a ButtonSpec through button_layout and paint_button into a RecordingBackend, then look up
 * the recorded operations by rectangle, kind or text. The dark or light mode is shared between
 * tests, so the test that switches it to light puts dark back at its end.
 */
#include "ui/kit/button.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>

#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/paint_records.hpp"
#include "ui/support/text_sections.hpp"

namespace korvel::ui {
namespace {

using testing::HeadlessGui;

// White at alpha 89, premultiplied: the badge outline on filled buttons.
constexpr Color32 white_89{0x59, 0x59, 0x59, 89};

using testing::hex;

TEST(ButtonGeometry, MetricsBySize) {
    // The numbers are, in order, the height, the padding on each side, the gap between two parts
    // and the label's font size. The bare 20 in later widths is twice the regular padding of 10.
    EXPECT_EQ(button_metrics(false), (ButtonMetrics{28, 10, 6, 13}));
    EXPECT_EQ(button_metrics(true), (ButtonMetrics{24, 8, 4, 12}));
}

// The width is both paddings, the parts that are present and one gap between neighbouring parts.
// With icon 14, label 40 and shortcut 30 that is 20 + 14 + 40 + (30 + 12) + 2 * 6 = 128. An icon
// alone leaves this sum, which would give 34, and takes the button's height of 28 as its width.
TEST(ButtonGeometry, WidthFromItsParts) {
    struct Case {
        bool compact;
        // Absence is nullopt and not a width of 0, because the number of parts present decides how
        // many gaps are added.
        std::optional<float> icon, label, shortcut;
        float want;
    };
    const Case cases[] = {
        {false, std::nullopt, 40, std::nullopt, 2 * 10 + 40},
        {true, std::nullopt, 40, std::nullopt, 2 * 8 + 40},
        {false, 14, 40, std::nullopt, 2 * 10 + 14 + 40 + 6},
        {true, 14, 40, std::nullopt, 2 * 8 + 14 + 40 + 4},
        {false, 16, 40, std::nullopt, 2 * 10 + 16 + 40 + 6},
        // The badge is 12 px wider than its text, with one more gap.
        {false, 14, 40, 30, 2 * 10 + 14 + 40 + 30 + 12 + 2 * 6},
        {true, std::nullopt, 40, 30, 2 * 8 + 40 + 30 + 12 + 4},
        {false, std::nullopt, std::nullopt, 30, 2 * 10 + 30 + 12},
        {false, 14, std::nullopt, 30, 2 * 10 + 14 + 30 + 12 + 6},
        // An icon alone is square.
        {false, 14, std::nullopt, std::nullopt, 28},
        {true, 14, std::nullopt, std::nullopt, 24},
        {false, 16, std::nullopt, std::nullopt, 28},
        // Nothing at all: the padding only.
        {false, std::nullopt, std::nullopt, std::nullopt, 20},
        {true, std::nullopt, std::nullopt, std::nullopt, 16},
    };
    // The flags streamed after the check tell the rows apart on failure: compact first, then
    // whether icon, label and shortcut are present.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(button_width(button_metrics(c.compact), c.icon, c.label, c.shortcut), c.want)
            << c.compact << " " << c.icon.has_value() << c.label.has_value() << c.shortcut.has_value();
}

// The wanted colours are in the order text, outline, fill, and nullopt means that the part isn't
// painted. Secondary and Ghost have no fill until they are hot, and Ghost has no outline in either
// state.
TEST(ButtonColors, ByKindAndHotStatePerTheme) {
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        struct Case {
            ButtonKind kind;
            bool hot;
            ButtonColors want;
        };
        // The themes hold no entry for the hot danger colour, so it is mixed here from danger and
        // fill_base and then expected for outline and fill alike.
        const Color32 hot_danger = lerp_color(t->danger, t->fill_base, 0.9f);
        const Case cases[] = {
            {ButtonKind::Secondary, false, {t->text, t->outline, std::nullopt}},
            {ButtonKind::Secondary, true, {t->text, t->outline, t->fill_hover}},
            {ButtonKind::Primary, false, {t->text_on_primary, t->primary, t->primary}},
            {ButtonKind::Primary, true, {t->text_on_primary, t->primary_hover, t->primary_hover}},
            {ButtonKind::Ghost, false, {t->text_muted, std::nullopt, std::nullopt}},
            {ButtonKind::Ghost, true, {t->text, std::nullopt, t->fill_hover}},
            {ButtonKind::Danger, false, {t->text_on_primary, t->danger, t->danger}},
            {ButtonKind::Danger, true, {t->text_on_primary, hot_danger, hot_danger}},
        };
        for (const Case& c : cases)
            EXPECT_EQ(button_colors(*t, c.kind, c.hot), c.want)
                << int(c.kind) << c.hot << " dark " << t->dark;
    }
    // The hot colours the two themes name.
    EXPECT_EQ(button_colors(dark_theme, ButtonKind::Danger, true).fill, hex(0xD16059));
    // The table above takes its wanted colours from the themes, so it would follow a changed theme
    // entry without failing. These literal values are what would show such a change.
    EXPECT_EQ(button_colors(light_theme, ButtonKind::Danger, true).fill, hex(0xCE4B41));
    EXPECT_EQ(button_colors(dark_theme, ButtonKind::Primary, true).fill, hex(0x4682FA));
    EXPECT_EQ(button_colors(light_theme, ButtonKind::Primary, true).outline, hex(0x2A63D6));
}

// The badge starts at x, is 12 px wider than its text and 18 px high, and is centred on cy. Only
// its top is rounded to a whole pixel: cy 14.4 gives 14.4 - 9 = 5.4, hence 5.
TEST(ButtonGeometry, KeyBadgeRect) {
    struct Case {
        float x, cy, text_w;
        Rect want;
    };
    const Case cases[] = {
        {100, 14, 30, {100, 5, 42, 18}},   {100, 12, 30, {100, 3, 42, 18}},
        {50, 14.4f, 20, {50, 5, 32, 18}},   // round(5.4)
        {50, 14.5f, 20, {50, 6, 32, 18}},   // round(5.5) half away from zero
        {50, 26.75f, 0, {50, 18, 12, 18}},  // round(17.75)
    };
    // Comparing the rectangles exactly works because the rounded top is a whole number and the x
    // positions and widths in the table are whole already.
    for (const Case& c : cases) EXPECT_EQ(key_badge_rect(c.x, c.cy, c.text_w), c.want) << c.cy;
}

// The line lies 1.5 px above the badge's bottom and is then moved to the nearest centre of a
// device pixel, so that a thin line doesn't spread over two pixel rows. For bottom 22.9 at 2
// pixels per point: 21.4 * 2 - 0.5 = 42.3 rounds to 42, and (42 + 0.5) / 2 = 21.25.
TEST(ButtonGeometry, KeyCapLineOnAPixelCentre) {
    struct Case {
        // ppp is the number of device pixels per point. At 1 the centres lie at .5, at 2 they lie
        // at .25 and .75, which is why the wanted values differ for the same bottom.
        float bottom, ppp, want;
    };
    const Case cases[] = {
        {23, 1, 21.5f},      // 21.5 is a centre already
        {23.3f, 1, 21.5f},   // 21.8 -> round(21.3) + 0.5
        {23.7f, 1, 22.5f},   // 22.2 -> round(21.7) + 0.5
        {23, 2, 21.75f},     // 21.5 * 2 - 0.5 = 42.5 rounds to 43: (43 + 0.5) / 2
        {23.1f, 2, 21.75f},  // 42.7 -> 43
        {22.9f, 2, 21.25f},  // 42.3 -> 42
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(key_cap_line_y(c.bottom, c.ppp), c.want) << c.bottom << " @" << c.ppp;
}

TEST(ButtonGeometry, FocusRingLiesOutsideAlongTheRectGrownByOne) {
    const Rect item{10, 20, 100, 28};
    const FocusRing ring = focus_ring(item);
    // The ring's rectangle is the item grown by 2 px on each side, the full stroke width. A stroke
    // painted inside that rectangle ends exactly where the item begins: x runs from 8 to 10, and
    // the item starts at 10.
    EXPECT_EQ(ring.rect, (Rect{8, 18, 104, 32}));
    EXPECT_FLOAT_EQ(ring.width, 2);
    // The stroke's centre runs along the item grown by 1 px at radius 7; its inner edge is the item's.
    EXPECT_EQ(inside_stroke(ring.rect, ring.radius, ring.width), (StrokePath{{9, 19}, {111, 49}, 7}));
    // The second argument is the corner radius of the stroke's centre line, not of the ring's
    // rectangle. 10 gives a rectangle radius of 11, and taking off half the 2 px stroke leads back
    // to 10. Without the argument the two are 7 and 8.
    EXPECT_FLOAT_EQ(focus_ring(item, 10).radius - 0.5f * ring.width, 10);
}

TEST(ButtonGeometry, IconButtonGlyphAndRadiusBySize) {
    struct Case {
        float size;
        IconButtonMetrics want;
    };
    // The sizes sit on both sides of each step: 20 still has the small glyph and radius while 21
    // has the next ones, and 24 and 25 do the same for the glyphs of 14 and 16. The radius changes
    // only at the first step.
    const Case cases[] = {{16, {12, 4}}, {20, {12, 4}}, {21, {14, 6}}, {24, {14, 6}},
                          {25, {16, 6}}, {28, {16, 6}}, {32, {16, 6}}};
    for (const Case& c : cases) EXPECT_EQ(icon_button_metrics(c.size), c.want) << c.size;
}

// The offset is half the room left between line height and natural row height, rounded to a whole
// pixel: (17.4 - 12) / 2 = 2.7 gives 3. A line lower than its row, such as 10 against 12, gives 0,
// so glyphs are never moved upwards.
TEST(LineHeight, Offset) {
    struct Case {
        float line, natural, want;
    };
    const Case cases[] = {
        {17.4f, 12, 3},                // 2.7
        {18.85f, 13, 3},               // 2.925
        {17.4f, 13, 2},                // 2.2
        {15.95f, 11, 2},               // 2.475
        {13, 12, 1},                   // 0.5 rounds away from zero
        {12, 12, 0},     {10, 12, 0},  // never negative
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(line_height_offset(c.line, c.natural), c.want) << c.line;
}

TEST(LineHeight, RowsAtTheLineHeightGlyphsCentredByTheOffset) {
    HeadlessGui gui;
    TextJob job;
    job.sections = {
        testing::section("one two three four five six", font(Family::Proportional, 12), 12, testing::ink),
        testing::section("Ctrl B", font(Family::Proportional, 11), 11, testing::ink, 8)};
    // The narrow width makes the text wrap, which the check for at least three rows relies on.
    // With a single row, the summed height would prove little about the rows that follow it.
    job.wrap_width = 60;
    const LineHeightLayout l = layout_with_line_height(job, 17.4f);
    // The sections have sizes 12 and 11; the natural height follows the larger one, so every row
    // gets the same offset even where only the smaller text stands.
    EXPECT_FLOAT_EQ(natural_row_height(job), 12);
    EXPECT_FLOAT_EQ(l.offset, 3);
    ASSERT_GE(l.galley.rows.size(), 3u);
    for (const GalleyRow& row : l.galley.rows) EXPECT_FLOAT_EQ(row.height, 17.4f);
    EXPECT_FLOAT_EQ(l.galley.height, 17.4f * float(l.galley.rows.size()));
    // A 12 pt row's glyphs start at its top; drawn `offset` lower they are centred within rounding.
    const TextSection& s = job.sections[0];
    // The baseline minus the ascent is the top of the glyphs, and here it is 0 within the row. The
    // layout therefore does no centring itself, and whoever draws the rows must add the offset.
    EXPECT_NEAR(l.galley.rows[0].baseline, section_ascent(s), 1e-4);
    const float glyph_top = l.offset + l.galley.rows[0].baseline - section_ascent(s);
    // Exact centring would put the glyphs at 2.7 and the rounded offset puts them at 3. Rounding
    // moves a value by half a pixel at most, which is the tolerance used.
    EXPECT_NEAR(glyph_top, 0.5f * (17.4f - 12), 0.5f);
}

// ---- Laying out with the fonts ----

TEST(ButtonLayoutTest, MeasuresLabelIconAndShortcut) {
    HeadlessGui gui;
    // button_layout takes no theme, so the colours it writes into the label come from the current
    // mode. The comparisons with dark_theme below need dark to be set.
    set_dark_mode(true);
    ButtonSpec spec;
    spec.label = "Save and connect";
    spec.kind = ButtonKind::Primary;
    ButtonLayout l = button_layout(spec);
    ASSERT_TRUE(l.label);
    EXPECT_FALSE(l.shortcut);
    const TextSection& s = l.label->job.sections.at(0);
    EXPECT_EQ(s.font, font(Family::InterMedium, 13));
    EXPECT_EQ(s.color, dark_theme.text_on_primary);
    // Without a wrap width the label stays on one row, and the button grows with its text instead
    // of its text breaking.
    EXPECT_FALSE(l.label->job.wrap_width);
    ASSERT_EQ(l.label->rows.size(), 1u);
    const float label_w = l.label->width;
    // The width check that follows would also hold for a label measured as 0, so this makes sure
    // that the font really measured something.
    EXPECT_GT(label_w, 50);
    EXPECT_FLOAT_EQ(l.width, 20 + label_w);
    EXPECT_FLOAT_EQ(l.height, 28);
    EXPECT_FLOAT_EQ(l.padding, 10);

    // The default families for the outlined kinds, 12 pt when compact.
    spec.kind = ButtonKind::Ghost;
    spec.compact = true;
    l = button_layout(spec);
    EXPECT_EQ(l.label->job.sections.at(0).font, font(Family::Proportional, 12));
    EXPECT_EQ(l.label->job.sections.at(0).color, dark_theme.text_muted);
    EXPECT_FLOAT_EQ(l.height, 24);
    EXPECT_FLOAT_EQ(l.padding, 8);

    // A fresh spec drops the compact flag and the Ghost kind, so the regular padding of 10 and gap
    // of 6 apply again in the width below.
    spec = ButtonSpec{};
    spec.label = "New connection";
    spec.icon = std::string(icon::plus);
    spec.shortcut = "Ctrl N";
    l = button_layout(spec);
    ASSERT_TRUE(l.label && l.shortcut);
    const TextSection& k = l.shortcut->job.sections.at(0);
    EXPECT_EQ(k.font, font(Family::InterMedium, 10.5f));
    EXPECT_FLOAT_EQ(k.size, 10.5f);
    EXPECT_EQ(k.color, dark_theme.text);
    // The parts are both paddings, the default icon of 14, the label, the shortcut text with the
    // 12 px its badge adds, and the two gaps between three parts.
    EXPECT_FLOAT_EQ(l.width, 20 + 14 + l.label->width + l.shortcut->width + 12 + 2 * 6);
}

TEST(ButtonLayoutTest, IconOnlyAndEmptyButtons) {
    HeadlessGui gui;
    ButtonSpec spec;
    spec.label = "Copy";
    spec.icon = std::string(icon::copy);
    spec.shortcut = "Ctrl C";
    // This flag wins over the label and shortcut set above: neither is laid out, and the width is
    // that of an icon alone, 28 or 24 when compact.
    spec.icon_only = true;
    ButtonLayout l = button_layout(spec);
    EXPECT_FALSE(l.label);
    EXPECT_FALSE(l.shortcut);
    EXPECT_FLOAT_EQ(l.width, 28);
    spec.compact = true;
    EXPECT_FLOAT_EQ(button_layout(spec).width, 24);

    // An icon with an empty label is square too.
    ButtonSpec bare;
    bare.icon = std::string(icon::copy);
    EXPECT_FLOAT_EQ(button_layout(bare).width, 28);
    EXPECT_FALSE(button_layout(bare).label);
    // With no icon there is nothing to make square, so an empty spec shrinks to its two paddings
    // of 10.
    EXPECT_FLOAT_EQ(button_layout(ButtonSpec{}).width, 20);
}

// ---- Painting a laid-out button ----

struct Painted {
    // Operations pile up in the recorder, so each painting gets a Painted of its own; otherwise
    // counts and positions in the list would mix two buttons.
    RecordingBackend rec;
    // The rectangle the button was painted into, with the size from its layout. Checks find the
    // background by exactly this rectangle.
    Rect rect;
};

// Paints one button at its natural size, outside any frame. The theme given here reaches only
// paint_button, while button_layout colours the text by the current mode, so a test that checks
// text colours must keep the two in step.
void paint(Painted& out, const ButtonSpec& spec, ButtonPaintState state, const ThemeColors& theme,
           Point at = {100, 40}) {
    const ButtonLayout l = button_layout(spec);
    out.rect = Rect{at.x, at.y, l.width, l.height};
    Painter painter(out.rec);
    paint_button(painter, theme, out.rect, spec, l, state);
}

TEST(ButtonPaint, BackgroundLabelAndShortcutPerKind) {
    HeadlessGui gui;
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        set_dark_mode(t->dark);
        for (ButtonKind kind :
             {ButtonKind::Secondary, ButtonKind::Primary, ButtonKind::Ghost, ButtonKind::Danger}) {
            // States 1 and 2 reach the painter by different ways, one through the paint state and
            // one through the spec, but both are expected to have the hot colours.
            for (int state = 0; state < 3; ++state) {  // normal, hot, selected
                ButtonSpec spec;
                spec.label = "Retry";
                spec.shortcut = "Ctrl R";
                spec.kind = kind;
                spec.selected = state == 2;
                Painted p;
                paint(p, spec, ButtonPaintState{state == 1, false}, *t);
                const ButtonColors want = button_colors(*t, kind, state != 0);
                // Filled kinds put the badge straight on their strong colour: it has a translucent
                // white outline and no fill. On the other kinds it has a fill and outline from the
                // theme.
                const bool filled = kind == ButtonKind::Primary || kind == ButtonKind::Danger;
                SCOPED_TRACE(::testing::Message()
                             << "kind " << int(kind) << " state " << state << " dark " << t->dark);

                const auto bg = testing::fills_at(p.rec, p.rect);
                ASSERT_EQ(bg.size(), want.fill ? 1u : 0u);
                if (want.fill) {
                    EXPECT_EQ(bg[0].color, *want.fill);
                    EXPECT_FLOAT_EQ(bg[0].radius, 6);
                }
                const auto strokes = testing::recorded(p.rec, PaintKind::Stroke);
                // The button's outline (when its kind has one), then the badge's.
                ASSERT_EQ(strokes.size(), want.outline ? 2u : 1u);
                if (want.outline) {
                    EXPECT_EQ(strokes[0].rect, p.rect);
                    EXPECT_EQ(strokes[0].color, *want.outline);
                    EXPECT_FLOAT_EQ(strokes[0].width, 1);
                    EXPECT_FLOAT_EQ(strokes[0].radius, 6);
                }
                const PaintOp& badge = strokes.back();
                EXPECT_FLOAT_EQ(badge.radius, 4);
                EXPECT_FLOAT_EQ(badge.rect.height, 18);
                // The badge is centred on the 28 px button, so its top is the middle at 14 less
                // half its height of 18. With the button at y 40 that is 45.
                EXPECT_FLOAT_EQ(badge.rect.y, std::round(p.rect.y + 14 - 9));
                EXPECT_EQ(badge.color, filled ? white_89 : t->fill_popup);
                EXPECT_EQ(testing::fills_at(p.rec, badge.rect).size(), filled ? 0u : 1u);
                if (!filled) {
                    EXPECT_EQ(testing::fills_at(p.rec, badge.rect)[0].color, t->fill_base);
                }

                const auto label = testing::texts(p.rec, "Retry");
                ASSERT_EQ(label.size(), 1u);
                EXPECT_EQ(label[0].color, want.text);  // the hot Ghost label turns to `text`
                EXPECT_FLOAT_EQ(label[0].a.x, p.rect.x + 10);
                EXPECT_EQ(label[0].font_size, 13);
                // The shortcut keeps the kind's normal text colour in every state.
                const auto sc = testing::texts(p.rec, "Ctrl R");
                ASSERT_EQ(sc.size(), 1u);
                EXPECT_EQ(sc[0].color, button_colors(*t, kind, false).text);
                EXPECT_FLOAT_EQ(sc[0].font_size, 10.5f);
                for (const PaintOp& op : p.rec.ops) EXPECT_FLOAT_EQ(op.opacity, 1.0f);
            }
        }
    }
    // The loop ends in light mode. Later tests compare with dark_theme without setting the mode
    // themselves, so dark has to be put back.
    set_dark_mode(true);
}

TEST(ButtonPaint, SelectedLooksExactlyLikeHot) {
    HeadlessGui gui;
    for (ButtonKind kind :
         {ButtonKind::Secondary, ButtonKind::Primary, ButtonKind::Ghost, ButtonKind::Danger}) {
        ButtonSpec spec;
        spec.label = "Delete";
        spec.icon = std::string(icon::trash_2);
        spec.kind = kind;
        Painted hot, selected;
        // The first painting is hot and not selected, the second selected and not hot. Everything
        // else is equal, including the position, so the operations can be compared pair by pair.
        paint(hot, spec, ButtonPaintState{true, false}, dark_theme);
        spec.selected = true;
        paint(selected, spec, ButtonPaintState{false, false}, dark_theme);
        ASSERT_EQ(hot.rec.ops.size(), selected.rec.ops.size());
        for (std::size_t i = 0; i < hot.rec.ops.size(); ++i) {
            EXPECT_EQ(hot.rec.ops[i].kind, selected.rec.ops[i].kind);
            EXPECT_EQ(hot.rec.ops[i].color, selected.rec.ops[i].color);
            EXPECT_EQ(hot.rec.ops[i].rect, selected.rec.ops[i].rect);
        }
    }
}

TEST(ButtonPaint, DisabledFadesEveryShapeAndShowsNoHotLook) {
    HeadlessGui gui;
    ButtonSpec spec;
    spec.label = "Write…";
    spec.icon = std::string(icon::send);
    spec.shortcut = "Ctrl W";
    spec.kind = ButtonKind::Primary;
    spec.enabled = false;
    Painted p;
    // show_button never passes `hot` for a disabled button; the colours are the normal ones.
    paint(p, spec, ButtonPaintState{false, false}, dark_theme);
    // An empty recording would let the loop over the operations pass without checking anything.
    ASSERT_FALSE(p.rec.ops.empty());
    for (const PaintOp& op : p.rec.ops) EXPECT_FLOAT_EQ(op.opacity, 0.45f);
    // The fade is carried by each operation's opacity, and the recorded colour stays the full one.
    // This is why the colour can be compared with the theme unchanged.
    EXPECT_EQ(testing::fills_at(p.rec, p.rect).at(0).color, dark_theme.primary);
}

TEST(ButtonPaint, IconPlacement) {
    HeadlessGui gui;
    const ImFont* icons14 = font(Family::Icons, 14);
    // A square icon-only button: the glyph centred in it.
    ButtonSpec spec;
    spec.label = "Rescan";
    spec.icon = std::string(icon::refresh_cw);
    spec.icon_only = true;
    spec.compact = true;
    Painted p;
    paint(p, spec, {}, dark_theme);
    EXPECT_EQ(p.rect.width, 24);
    // Icons are glyphs of an icon font and are recorded as text, so the one text operation is the
    // icon itself.
    ASSERT_EQ(testing::recorded(p.rec, PaintKind::Text).size(), 1u);  // no label drawn
    const PaintOp glyph = testing::texts(p.rec, icon::refresh_cw).at(0);
    EXPECT_EQ(glyph.font, icons14);
    EXPECT_FLOAT_EQ(glyph.font_size, 14);
    // The middle of the compact 24 px square is 12. The glyph keeps its size of 14, as compact
    // doesn't shrink the icon.
    EXPECT_NEAR(glyph.rect.x + 0.5f * glyph.rect.width, p.rect.x + 12, 1e-3);
    EXPECT_NEAR(glyph.rect.y + 0.5f * glyph.rect.height, p.rect.y + 12, 1e-3);
    EXPECT_EQ(glyph.color, dark_theme.text);

    // Icon and label: the icon's 16 px square at the padding, the label one gap after it.
    ButtonSpec wide;
    wide.label = "Export to file…";
    wide.icon = std::string(icon::pencil);
    wide.icon_size = 16;
    Painted q;
    paint(q, wide, {}, dark_theme);
    const PaintOp g2 = testing::texts(q.rec, icon::pencil).at(0);
    EXPECT_EQ(g2.font, font(Family::Icons, 16));
    EXPECT_NEAR(g2.rect.x + 0.5f * g2.rect.width, q.rect.x + 10 + 8, 1e-3);
    const PaintOp label = testing::texts(q.rec, "Export to file…").at(0);
    // The label starts after the padding of 10, the icon's square of 16 and one gap of 6, so 32 px
    // from the left edge.
    EXPECT_FLOAT_EQ(label.a.x, q.rect.x + 10 + 16 + 6);
    // The label sits centred on the middle line.
    EXPECT_NEAR(label.a.y + 0.5f * 13, q.rect.y + 14, 1.0);
}

TEST(ButtonPaint, FocusRingOutsideThePrimaryOutline) {
    HeadlessGui gui;
    ButtonSpec spec;
    spec.label = "Save";
    Painted p;
    paint(p, spec, ButtonPaintState{false, true}, light_theme);
    const auto strokes = testing::recorded(p.rec, PaintKind::Stroke);
    // The default kind has an outline, so a focused button has two strokes. The ring is painted
    // after the outline, and the check below takes it from the end of the list.
    ASSERT_EQ(strokes.size(), 2u);
    const PaintOp& ring = strokes.back();
    EXPECT_EQ(ring.color, light_theme.primary);
    EXPECT_EQ(ring.rect, focus_ring(p.rect).rect);
    EXPECT_FLOAT_EQ(ring.width, 2);
    EXPECT_FLOAT_EQ(ring.radius, 8);

    Painted none;
    // Hot without focus leaves just the outline: hovering alone never brings the ring.
    paint(none, spec, ButtonPaintState{true, false}, light_theme);
    EXPECT_EQ(testing::recorded(none.rec, PaintKind::Stroke).size(), 1u);
}

// ---- Key badge ----

TEST(KeyBadge, BoxKeyCapLineAndCentredText) {
    HeadlessGui gui;
    const Color32 fill = dark_theme.fill_base, outline = dark_theme.fill_popup, ink = dark_theme.text_muted;
    TextJob job;
    // A fully transparent colour marks text that has no colour of its own, and paint_key_badge
    // then uses its ink argument.
    job.sections = {testing::section("Ctrl K", font(Family::InterMedium, 10.5f), 10.5f, Color32{0, 0, 0, 0})};
    const Galley g = layout_text(job);
    // The x position lies off the pixel grid, so the snapping of the line's ends has something to
    // do. The 12 px added to the text are 6 on each side.
    const Rect r{40.3f, 10, g.width + 12, 18};
    RecordingBackend rec;
    Painter painter(rec, 2.0f);
    paint_key_badge(painter, r, g, fill, outline, ink);

    const auto fills = testing::fills_at(rec, r);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].color, fill);
    EXPECT_FLOAT_EQ(fills[0].radius, 4);
    const auto strokes = testing::recorded(rec, PaintKind::Stroke);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].color, outline);
    EXPECT_FLOAT_EQ(strokes[0].width, 1);
    const auto lines = testing::recorded(rec, PaintKind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].color, outline);
    // The badge's bottom is 10 + 18 = 28. At 2 pixels per point, (28 - 1.5) * 2 - 0.5 = 52.5
    // rounds to 53, which puts the line at 26.75.
    EXPECT_FLOAT_EQ(lines[0].a.y, key_cap_line_y(28, 2.0f));
    EXPECT_FLOAT_EQ(lines[0].b.y, lines[0].a.y);
    // The line stops 2 px short of both sides of the box, and each end is snapped by itself: the
    // left one starts from 40.3 + 2 = 42.3.
    EXPECT_FLOAT_EQ(lines[0].a.x, snap_to_pixel_centre(42.3f, 2.0f));
    EXPECT_FLOAT_EQ(lines[0].b.x, snap_to_pixel_centre(r.x + r.width - 2, 2.0f));

    const auto text = testing::texts(rec, "Ctrl K");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].color, ink);  // a text without its own colour takes the badge's
    EXPECT_NEAR(text[0].a.x, r.x + 6, 1e-3);
    // Vertically centred, raised by half a pixel.
    const float row_top = text[0].a.y + section_ascent(job.sections[0]) - g.rows[0].baseline;
    // The recorded position is the top of the glyphs, so row_top first takes back the distance
    // between the row's top and its glyphs.
    EXPECT_NEAR(row_top, r.y + 0.5f * (18 - g.height) - 0.5f, 1e-3);

    // A coloured text keeps its colour; an absent fill paints none; an empty text draws no text.
    job.sections[0].color = dark_theme.text_on_primary;
    RecordingBackend rec2;
    Painter p2(rec2);
    paint_key_badge(p2, r, layout_text(job), std::nullopt, outline, ink);
    EXPECT_EQ(testing::texts(rec2, "Ctrl K").at(0).color, dark_theme.text_on_primary);
    EXPECT_TRUE(testing::recorded(rec2, PaintKind::Fill).empty());
    job.sections[0].text.clear();
    RecordingBackend rec3;
    Painter p3(rec3);
    // The caller gives the box, so it keeps its size when the text is empty, and the outline is
    // still painted.
    paint_key_badge(p3, r, layout_text(job), fill, outline, ink);
    EXPECT_TRUE(testing::recorded(rec3, PaintKind::Text).empty());
    EXPECT_EQ(testing::recorded(rec3, PaintKind::Stroke).size(), 1u);
}

}  // namespace
}  // namespace korvel::ui
