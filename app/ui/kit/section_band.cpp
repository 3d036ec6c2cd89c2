/*
 * Lays out and paints full-width strips. Each band takes its room in the layout even when it is
 * out of sight; just the painting is skipped then, so scrolling does not shift what follows. The
 * fill goes first, since it covers the bottom row where the rule is drawn.
 */
#include "ui/kit/section_band.hpp"

#include <algorithm>

namespace korvel::ui {

Color32 band_rule_color(const ThemeColors& theme, BandRule rule) {
    return rule == BandRule::Chrome ? theme.fill_chrome : theme.fill_popup;
}

Rect section_band_inner(const Rect& band, const SectionBand& spec) {
    return Rect{band.x + spec.inset_left, band.y,
                std::max(0.0f, band.width - spec.inset_left - spec.inset_right),
                std::max(0.0f, band.height - 1)};
}

void paint_bottom_rule(Painter& painter, const Rect& r, Color32 color) {
    // The middle of the last pixel row: a band at y 10 with height 32 gets its line at 41.5.
    const float y = r.y + r.height - 0.5f;
    painter.line(Point{r.x, y}, Point{r.x + r.width, y}, color);
}

BandRects section_band(Ui& ui, const SectionBand& spec) {
    const Rect band = ui.allocate_rect(Size{ui.available_width(), spec.height});
    if (ui.is_visible(band)) {
        if (spec.fill) ui.painter().fill(band, *spec.fill);
        paint_bottom_rule(ui.painter(), band, band_rule_color(ui.theme(), spec.rule));
    }
    return BandRects{band, section_band_inner(band, spec)};
}

Ui section_band_ui(Ui& ui, const SectionBand& spec, Flow flow, std::uint64_t salt, bool clip) {
    return ui.child(section_band(ui, spec).inner, flow, salt, clip);
}

void section_rule(Ui& ui, BandRule rule) {
    section_band(ui, SectionBand{.height = 1, .rule = rule});
}

}  // namespace korvel::ui
