#pragma once
// The band every view's header bar, toolbar and summary row is made of: a strip across the view, of a
// fixed height, with a 1 px rule along its bottom edge; its content sits inset from both ends above the
// rule. A rule alone closes a block of content that measures its own height.
#include <cstdint>
#include <optional>

#include "ui/kit/painter.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// The colour of a rule: the separator under a view's bars and sections, or the chrome line under the
// window's own toolbar.
enum class BandRule : std::uint8_t { Separator, Chrome };
Color32 band_rule_color(const ThemeColors& theme, BandRule rule);

struct SectionBand {
    float height = 0;  // the rule's pixel included
    float inset_left = 0;
    float inset_right = 0;
    std::optional<Color32> fill;  // behind the whole band; none: nothing
    BandRule rule = BandRule::Separator;
};

// Where a band's content goes: in from the insets, from the band's top to the rule; never negative.
Rect section_band_inner(const Rect& band, const SectionBand& spec);

// ---- Painting ----

// A 1 px line along the bottom edge of `r`, on the pixel row just above it.
void paint_bottom_rule(Painter& painter, const Rect& r, Color32 color);

// ---- Widgets ----

struct BandRects {
    Rect band;   // the whole strip
    Rect inner;  // its content (`section_band_inner`)
};
// Allocates the band across the available width of `ui` and paints its fill and rule.
BandRects section_band(Ui& ui, const SectionBand& spec);
// The same band, with a scope over its content in `flow` (clipped to it when `clip` is set).
Ui section_band_ui(Ui& ui, const SectionBand& spec, Flow flow, std::uint64_t salt, bool clip = false);

// A 1 px rule across the available width of `ui`, as an item of its own.
void section_rule(Ui& ui, BandRule rule = BandRule::Separator);

}  // namespace korvel::ui
