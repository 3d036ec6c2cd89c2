// Option chips: the measurement table, where the parts go, and the chip control in frames (each chip
// kind in each state in both themes, pointer and keys).
#include "ui/kit/option_chips.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/kit/button.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::HeadlessGui;
using testing::KitHarness;

// A chip's width is its padding (20 px full, 16 px compact, both sides together) plus the text,
// plus 20 px of icon room and the badge with a 5 px gap where present. An icon with no text breaks
// this rule: it takes a 26 px square whatever the padding, and a badge then adds its own width
// plus 4 px.
TEST(ChipGeometry, WidthFromItsParts) {
    struct Case {
        const char* what;
        bool compact;
        float text;
        bool icon;
        std::optional<float> badge;
        float width;
    };
    // The last row guards the switch between the two rules. A text width of exactly 0 selects the
    // 26 px square, while 0.25 px already counts as a label and gives 16 + 0.25 + 20 = 36.25.
    const Case cases[] = {
        {"icon alone, compact", true, 0, true, std::nullopt, 26},
        {"icon alone, full", false, 0, true, std::nullopt, 26},
        {"icon alone with a badge", true, 0, true, 12, 12 + 30},
        {"icon and label", false, 50, true, std::nullopt, 20 + 50 + 20},
        {"icon and label, compact", true, 50, true, std::nullopt, 16 + 50 + 20},
        {"icon, label and badge", false, 50, true, 12, 20 + 50 + 20 + 12 + 5},
        {"label and badge", false, 50, false, 12, 20 + 50 + 12 + 5},
        {"empty label", false, 0, false, std::nullopt, 20},
        {"empty label, compact", true, 0, false, std::nullopt, 16},
        {"empty label with a badge", false, 0, false, 12, 20 + 12 + 5},
        {"a label of a hair's width keeps the icon room", true, 0.25f, true, std::nullopt, 16 + 0.25f + 20},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(chip_width(chip_padding(c.compact), c.text, c.icon, c.badge), c.width) << c.what;
}

// The full form takes the long label even when a short one exists. The compact form prefers the
// short label, then an empty text if the option has an icon to stand for it, and falls back to the
// long label so that a chip is never left blank.
TEST(ChipGeometry, ChosenText) {
    const SegOption with_short{
        .label = "Holding registers · FC03", .short_label = "HR", .icon = std::string(icon::info)};
    const SegOption icon_only{.label = "Unit IDs", .icon = std::string(icon::info)};
    const SegOption plain{.label = "All"};
    EXPECT_EQ(chip_text(with_short, true), "HR");
    EXPECT_EQ(chip_text(with_short, false), "Holding registers · FC03");
    EXPECT_EQ(chip_text(icon_only, true), "");
    EXPECT_EQ(chip_text(icon_only, false), "Unit IDs");
    EXPECT_EQ(chip_text(plain, true), "All");
}

TEST(ChipGeometry, PartsPlacedInTheChip) {
    // The chip's width is 0 on purpose: the places follow from the left edge, the padding and the
    // text width alone.
    const Rect chip{100, 10, 0, 24};
    // The expected values are the icon's centre, the label's left edge and the badge's left edge.
    // Half the padding lies on each side, so the label starts at 100 + 20 / 2 = 110.
    EXPECT_EQ(chip_places(chip, 20, false, 40, std::nullopt), (ChipPlaces{std::nullopt, 110, std::nullopt}));
    // Half of 16 puts the content at 108. The icon's centre is 7 px in, at 115, the label follows
    // the 20 px icon room at 128, and the badge stands 5 px after the 40 px text, at 173.
    EXPECT_EQ(chip_places(chip, 16, true, 40, 9), (ChipPlaces{108 + 7, 128, 128 + 40 + 5}));
    // An icon alone is centred in its 26 px square; a badge follows the square.
    EXPECT_EQ(chip_places(chip, 16, true, 0, std::nullopt), (ChipPlaces{113, 126, std::nullopt}));
    // The badge begins right at the square's edge, 100 + 26 = 126, without the 5 px gap that
    // follows a label.
    EXPECT_EQ(chip_places(chip, 16, true, 0, 9), (ChipPlaces{113, 126, 126}));
}

// The track has 2 px before the first chip and 2 px after each chip, so an empty track is still 2
// px wide and these three chips need 2 + 52 + 62 + 28 = 144.
TEST(ChipGeometry, TrackAroundTheChips) {
    EXPECT_FLOAT_EQ(chip_track_width({}), 2);
    const float widths[] = {50, 60, 26};
    EXPECT_FLOAT_EQ(chip_track_width(widths), 2 + 52 + 62 + 28);
}

TEST(ChipGeometry, ColoursByState) {
    // The three flags are selected, hovered and enabled, in that order; the result holds the label
    // colour, whether the chip is raised, and the opacity.
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        const Color32 text = t->text;
        EXPECT_EQ(chip_colors(*t, text, false, false, true), (ChipColors{t->text_muted, false, 1}));
        EXPECT_EQ(chip_colors(*t, text, false, true, true), (ChipColors{text, false, 1}));
        EXPECT_EQ(chip_colors(*t, text, true, false, true), (ChipColors{text, true, 1}));
        // Disabled wins over hovered: the label stays muted although the hover flag is set.
        EXPECT_EQ(chip_colors(*t, text, false, true, false), (ChipColors{t->text_muted, false, 0.45f}));
    }
}

TEST(ChipLayoutMeasure, EdgeCasesWithTheRealFonts) {
    // Kept alive for the whole test, because the layouts below measure text with the real fonts.
    HeadlessGui gui;
    const Color32 text = dark_theme.text, faint = dark_theme.text_faint;
    const std::string glyph(icon::info);

    const SegOption icon_only{.label = "Unit IDs", .icon = glyph};
    EXPECT_FLOAT_EQ(chip_layout(icon_only, true, text, faint).width, 26);

    SegOption icon_badge = icon_only;
    icon_badge.badge = "128";
    const ChipLayout ib = chip_layout(icon_badge, true, text, faint);
    ASSERT_TRUE(ib.badge.has_value());
    EXPECT_GT(ib.badge->width, 0);
    // Badge and label widths depend on the font, so the expectations read the measured width back
    // from the layout and check only the fixed parts around it.
    EXPECT_FLOAT_EQ(ib.width, ib.badge->width + 30);
    EXPECT_EQ(ib.badge->job.sections.at(0).color, faint);

    const ChipLayout full = chip_layout(icon_only, false, text, faint);
    EXPECT_FLOAT_EQ(full.width, 20 + full.label.width + 20);
    EXPECT_EQ(full.label.job.sections.at(0).color, text);
    SegOption full_badge = icon_badge;
    const ChipLayout fb = chip_layout(full_badge, false, text, faint);
    EXPECT_FLOAT_EQ(fb.width, 20 + fb.label.width + 20 + fb.badge->width + 5);

    // Without a badge there is no badge layout and no gap for one, so only the padding is left.
    const SegOption empty{};
    EXPECT_FLOAT_EQ(chip_layout(empty, false, text, faint).width, 20);
    EXPECT_FLOAT_EQ(chip_layout(empty, true, text, faint).width, 16);
    EXPECT_FALSE(chip_layout(empty, true, text, faint).badge.has_value());

    // The short label replaces the icon only as the text: the icon's room is still counted.
    const SegOption with_short{.label = "Holding registers", .short_label = "HR", .icon = glyph};
    const ChipLayout hr = chip_layout(with_short, true, text, faint);
    EXPECT_GT(hr.label.width, 0);
    EXPECT_FLOAT_EQ(hr.width, 16 + hr.label.width + 20);
    // The same text must measure the same with or without an icon. The option used for comparison
    // has no short label, so its compact text is its long one.
    EXPECT_FLOAT_EQ(hr.label.width, chip_layout(SegOption{.label = "HR"}, true, text, faint).label.width);

    // The filter chip is the full chip.
    const ChipLayout filter = filter_chip_layout(with_short, text, faint);
    const ChipLayout wide = chip_layout(with_short, false, text, faint);
    EXPECT_FLOAT_EQ(filter.width, wide.width);
    // The filter chip ignores the short label, so it is wider than the compact chip both in text
    // and in padding.
    EXPECT_GT(filter.width, hr.width);
}

// ---- In frames ----

std::vector<SegOption> kinds() {
    // Each value equals the option's index, so the selections 0, 1 and 2 in the tests name the
    // chips in this order. The first has an icon but no short label and shrinks to its glyph when
    // compact.
    return {
        SegOption{.label = "Unit IDs", .icon = std::string(icon::info), .tip = "Scan unit IDs", .value = 0},
        SegOption{.label = "Holding registers", .short_label = "HR", .badge = "12", .value = 1},
        SegOption{.label = "All", .value = 2},
        SegOption{.label = "Coils", .short_label = "CO", .enabled = false, .value = 3},
    };
}

// Keeps the selection and the count of reported changes between frames, since the scene calls draw
// again for each one.
struct Control {
    std::vector<SegOption> options = kinds();
    std::uint8_t selection = 1;
    bool compact = false;
    int changes = 0;
    void draw(Ui& ui) {
        const ThemeColors& t = ui.theme();
        if (chip_segmented_control(ui, options, selection, compact, t.text, t.text_faint)) ++changes;
    }
};

// The texts drawn inside `r`.
std::vector<PaintOp> texts_in(const KitHarness& h, const Rect& r) {
    std::vector<PaintOp> out;
    // A text belongs to the rect if its anchor lies inside, even when its end runs past the edge.
    // The matches stay in paint order, so callers can rely on the icon or label coming before the
    // badge.
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        if (op.a.x >= r.x && op.a.x < r.x + r.width && op.a.y >= r.y - 1 && op.a.y < r.y + r.height)
            out.push_back(op);
    return out;
}

using testing::fills_at;

TEST(ChipControl, EachChipInEachStateInBothThemes) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        // The theme is global state, so it is set before the harness draws anything and put back
        // to dark at the end for the tests that follow.
        set_dark_mode(theme->dark);
        SCOPED_TRACE(theme->dark ? "dark" : "light");
        for (bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "full");
            KitHarness h;
            Control c;
            c.compact = compact;
            h.scene([&](Ui& ui) { c.draw(ui); });
            // Parks the pointer away from the chips, so the first checks see no hover.
            h.move_to(Point{700, 700});

            // The track: 28 px, the text colour at 6 %, as wide as the chips and their gaps.
            float sum = 0;
            for (const SegOption& o : c.options)
                sum += chip_layout(o, compact, theme->text, theme->text_faint).width + 2;
            // The track has to be the first fill painted, as the chips lie on top of it.
            const auto track = h.ops_of(PaintKind::Fill).at(0);
            EXPECT_FLOAT_EQ(track.rect.height, 28);
            EXPECT_FLOAT_EQ(track.rect.width, sum + 2);
            EXPECT_FLOAT_EQ(track.radius, 6);
            // 6 % of 255 is 15.3, which is stored as 15.
            EXPECT_EQ(track.color.a, 15);

            const Rect icon_chip = h.require("Unit IDs").rect;
            // Items are found by their long label even when the compact chip shows "HR" or only a
            // glyph. The rects are read once and reused after the pointer and key steps, so hover
            // and focus must not shift the layout.
            const Rect selected = h.require("Holding registers").rect;
            const Rect plain = h.require("All").rect;
            const Rect disabled = h.require("Coils").rect;
            EXPECT_FLOAT_EQ(selected.height, 24);
            EXPECT_FLOAT_EQ(
                icon_chip.width,
                compact ? 26 : chip_layout(c.options[0], false, theme->text, theme->text_faint).width);
            EXPECT_FLOAT_EQ(selected.y, track.rect.y + 2);
            EXPECT_FLOAT_EQ(icon_chip.x, track.rect.x + 2);

            // Normal: muted labels, no chip fill. The icon-only chip paints only its glyph.
            const auto plain_text = texts_in(h, plain);
            ASSERT_EQ(plain_text.size(), 1u);
            EXPECT_EQ(plain_text[0].color, theme->text_muted);
            EXPECT_TRUE(fills_at(h, plain).empty());
            const auto icon_texts = texts_in(h, icon_chip);
            ASSERT_EQ(icon_texts.size(), compact ? 1u : 2u);
            EXPECT_EQ(icon_texts[0].text, std::string(icon::info));
            EXPECT_EQ(icon_texts[0].color, theme->text_muted);

            // Selected: raised (shadow 1 px down, window fill, hairline), label in the text colour, the
            // badge in the faint colour.
            const auto raised = fills_at(h, selected);
            // The shadow's rect is 1 px lower, so it does not match here and the window fill is
            // the only one counted.
            ASSERT_EQ(raised.size(), 1u);
            EXPECT_EQ(raised[0].color, theme->fill_base);
            EXPECT_FLOAT_EQ(raised[0].radius, 4);
            EXPECT_EQ(
                fills_at(h, Rect{selected.x, selected.y + 1, selected.width, selected.height}).at(0).color,
                theme->shadow.color);
            bool outline = false;
            for (const PaintOp& op : h.ops_of(PaintKind::Stroke))
                outline = outline || (op.rect == selected && op.color == theme->fill_popup);
            EXPECT_TRUE(outline);
            const auto sel_texts = texts_in(h, selected);
            ASSERT_EQ(sel_texts.size(), 2u);
            EXPECT_EQ(sel_texts[0].text, compact ? "HR" : "Holding registers");
            EXPECT_EQ(sel_texts[0].color, theme->text);
            EXPECT_EQ(sel_texts[1].text, "12");
            EXPECT_EQ(sel_texts[1].color, theme->text_faint);

            // Disabled: faded to 45 %, muted, not focusable.
            const auto dis = texts_in(h, disabled);
            ASSERT_EQ(dis.size(), 1u);
            EXPECT_FLOAT_EQ(dis[0].opacity, 0.45f);
            EXPECT_EQ(dis[0].color, theme->text_muted);
            EXPECT_FALSE(h.require("Coils").focusable);

            // Hovered: the label in the text colour and the hand cursor; not for the disabled chip.
            h.move_to("All");
            EXPECT_EQ(texts_in(h, plain).at(0).color, theme->text);
            EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
            // Hover changes only the label's colour; a fill of the chip's own rect is kept for the
            // selected chip.
            EXPECT_TRUE(fills_at(h, plain).empty());
            h.move_to("Coils");
            EXPECT_EQ(texts_in(h, disabled).at(0).color, theme->text_muted);
            EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);

            // Focused from the keyboard: the ring in `primary` around the chip.
            h.move_to(Point{700, 700});
            // The first Tab goes to the first chip in the row, not to the selected one.
            h.key(ImGuiKey_Tab);
            ASSERT_TRUE(h.require("Unit IDs").focused);
            const FocusRing ring = focus_ring(icon_chip, 4);
            bool ringed = false;
            for (const PaintOp& op : h.ops_of(PaintKind::Stroke))
                ringed = ringed || (op.rect == ring.rect && op.color == theme->primary && op.width == 2);
            EXPECT_TRUE(ringed);
        }
    }
    set_dark_mode(true);
}

TEST(ChipControl, PointerPicksAnotherEnabledChipOnly) {
    KitHarness h;
    Control c;
    h.scene([&](Ui& ui) { c.draw(ui); });
    // A first frame has to lay out the chips before a click can find one by its label.
    h.frame();
    h.click("Holding registers");  // the selected one
    EXPECT_EQ(c.selection, 1);
    // A click on the selected chip is not a change, so the control returns false and callers do
    // not react to it.
    EXPECT_EQ(c.changes, 0);
    h.click("Coils");  // disabled
    EXPECT_EQ(c.selection, 1);
    EXPECT_EQ(c.changes, 0);
    h.click("All");
    EXPECT_EQ(c.selection, 2);
    EXPECT_EQ(c.changes, 1);
    // The pick shows from the next frame: "All" is then the raised chip.
    h.frame();
    EXPECT_EQ(fills_at(h, h.require("All").rect).size(), 1u);
    EXPECT_TRUE(fills_at(h, h.require("Holding registers").rect).empty());
}

TEST(ChipControl, KeysMoveTheFocusAndPick) {
    KitHarness h;
    Control c;
    h.scene([&](Ui& ui) { c.draw(ui); });
    h.frame();
    h.key(ImGuiKey_Tab);
    EXPECT_TRUE(h.require("Unit IDs").focused);
    // Moving the focus leaves the selection alone; Enter or Space picks the focused chip.
    h.key(ImGuiKey_Enter);
    EXPECT_EQ(c.selection, 0);
    EXPECT_EQ(c.changes, 1);
    h.key(ImGuiKey_Space);  // the selected chip again: nothing
    EXPECT_EQ(c.changes, 1);
    h.key(ImGuiKey_Tab);
    // Two steps from "Unit IDs", past "Holding registers" to "All".
    h.key(ImGuiKey_Tab);
    EXPECT_TRUE(h.require("All").focused);
    h.key(ImGuiKey_Tab);  // the disabled chip is skipped: the focus wraps
    EXPECT_FALSE(h.require("Coils").focused);
    EXPECT_TRUE(h.require("Unit IDs").focused);
}

TEST(ChipControl, HoverTextShowsAfterTheDelay) {
    KitHarness h;
    Control c;
    h.scene([&](Ui& ui) { c.draw(ui); });
    h.frame();
    h.move_to("Unit IDs");
    // The wait has to be longer than the hover delay, with the pointer resting on the chip.
    h.wait(1.0);
    EXPECT_FALSE(h.texts("Scan unit IDs").empty());
}

TEST(ChipControl, NoOptionsDrawNothing) {
    KitHarness h;
    std::uint8_t selection = 0;
    bool changed = false;
    h.scene(
        [&](Ui& ui) { changed = chip_segmented_control(ui, {}, selection, false, Color32{}, Color32{}); });
    h.frame();
    // With no options even the track is left out, although the width formula would still give it 2
    // px.
    EXPECT_TRUE(h.ops().empty());
    EXPECT_TRUE(h.items().empty());
    EXPECT_FALSE(changed);
}

}  // namespace
}  // namespace korvel::ui
