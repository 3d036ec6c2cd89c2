/*
 * Measures a card's buttons and texts, derives its height from them, takes the rectangle in one
 * allocation and only then paints: fill, glyph and texts, buttons, and last the rule. The
 * available width picks between side by side and stacked, and that choice steers the wrap width,
 * the height and the buttons' direction.
 */
#include "ui/kit/error_card.hpp"

#include <algorithm>

#include "ui/kit/drawing.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/section_band.hpp"

namespace korvel::ui {
namespace {

constexpr float kCardGlyph = 14;
constexpr float kCardGlyphGap = 8;
constexpr float kCardButtonGap = 6;
constexpr float kCardButtonRow = 28;
constexpr float kCardButtonIndent = kCardGlyph + kCardGlyphGap;  // under the text, past the glyph

}  // namespace

bool card_stacks(float width) {
    // The card passes the full available width, margin included; exactly 480 px still counts as
    // wide.
    return width < kCardStackWidth;
}

std::vector<bool> show_error_card(Ui& ui, const ErrorCard& c) {
    std::vector<bool> clicked(c.actions.size(), false);
    const float outer_w = ui.available_width();
    const float width = std::max(0.0f, outer_w - 2 * c.margin);
    // Narrow, the card is one column: the text at its top, then the buttons' row when there are any.
    const bool stacked = card_stacks(outer_w);
    const float content_w = std::max(0.0f, width - c.insets.left - c.insets.right);

    float actions_w = 0, actions_h = 0;
    for (const ButtonSpec& spec : c.actions) {
        const ButtonLayout l = button_layout(ui, spec);
        actions_w += l.width;
        actions_h = std::max(actions_h, l.height);
    }
    // Without the test, size() - 1 would wrap around for an empty list, as it is unsigned. Buttons
    // of 80 and 60 px come to 146.
    if (!c.actions.empty()) actions_w += kCardButtonGap * float(c.actions.size() - 1);

    const bool glyph = !c.glyph.empty();
    // With those 146 px of buttons, a 600 px content leaves the text 600 - 146 - 6 = 448, which
    // wraps at 426 beside a glyph.
    const float text_w =
        stacked || c.actions.empty() ? content_w : std::max(0.0f, content_w - actions_w - kCardButtonGap);
    const float wrap = std::max(0.0f, text_w - (glyph ? kCardGlyph + kCardGlyphGap : 0.0f));
    std::optional<Galley> heading;
    if (c.heading) {
        TextJob job = *c.heading;
        job.wrap_width = wrap;
        heading = layout_text(job);
    }
    TextJob job = c.text;
    job.wrap_width = wrap;
    const Galley text = layout_text(job);
    const float heading_h = heading ? heading->height + c.heading_gap : 0.0f;
    const float words_h = heading_h + text.height;
    const float text_h = std::max(glyph ? kCardGlyph : 0.0f, words_h);
    // Stacked, the heights add up, with the button row at its fixed 28 px rather than the measured
    // height: a 40 px text and a gap of 4 give 72. Side by side, the taller one counts.
    float inner_h = stacked ? text_h + (c.actions.empty() ? 0.0f : c.stack_gap + kCardButtonRow)
                            : std::max(text_h, actions_h);
    inner_h = std::max(inner_h, c.least_height);

    const Rect outer =
        ui.allocate_rect(Size{outer_w, inner_h + c.insets.top + c.insets.bottom + 2 * c.margin});
    const Rect frame{outer.x + c.margin, outer.y + c.margin, width, outer.height - 2 * c.margin};
    const bool visible = ui.is_visible(frame);
    Painter& p = ui.painter();
    if (visible && c.fill) p.fill(frame, *c.fill, c.radius);
    const Rect content{frame.x + c.insets.left, frame.y + c.insets.top, content_w, inner_h};

    const float text_y = stacked || c.text_top ? content.y : content.y + 0.5f * (inner_h - text_h);
    const float words_x = content.x + (glyph ? kCardGlyph + kCardGlyphGap : 0.0f);
    if (glyph && !c.glyph_centre && !heading) {
        Ui words = ui.child(Rect{content.x, text_y, text_w, text_h}, Flow::TopDown, ui.auto_id());
        glyph_galley_row(words, c.glyph, c.glyph_color, text);
    } else if (visible) {
        if (glyph)
            paint_glyph(p,
                        Point{content.x + 0.5f * kCardGlyph, text_y + c.glyph_centre.value_or(0.5f * text_h)},
                        kCardGlyph, c.glyph_color, c.glyph);
        if (heading) paint_galley(p, *heading, Point{words_x, text_y});
        paint_galley(p, text, Point{words_x, text_y + heading_h});
    }
    if (!c.actions.empty()) {
        // Placed from text_h, not inner_h, so height added by least_height falls below the
        // buttons.
        const Rect row = stacked ? Rect{content.x + kCardButtonIndent, content.y + text_h + c.stack_gap,
                                        std::max(0.0f, content_w - kCardButtonIndent), kCardButtonRow}
                                 : content;
        // Wide, the first action ends up at the far right; stacked, it is the leftmost. The flags
        // follow the order of the actions either way.
        Ui buttons = ui.child(row, stacked ? Flow::LeftToRight : Flow::RightToLeft, ui.auto_id());
        buttons.set_spacing(kCardButtonGap, 0);
        buttons.set_cross(Cross::Center);
        for (std::size_t i = 0; i < c.actions.size(); ++i)
            clicked[i] = show_button(buttons, c.actions[i]).clicked;
    }
    if (visible && c.rule) paint_bottom_rule(p, frame, band_rule_color(ui.theme(), BandRule::Separator));
    return clicked;
}

}  // namespace korvel::ui
