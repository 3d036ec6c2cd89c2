/*
 * Places and paints a small framed text beside an anchor rectangle, and lays out a status row with
 * an optional spinner or icon. Both show functions test whether a tip is due and no popup stands
 * in the way, then hand over to the painting function. That one lays out the text first, because
 * the frame's size comes from the text and the position from the frame's size. The geometry
 * helpers keep no state, so sizes and positions depend on their arguments alone.
 */
#include "ui/kit/hover_tip.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/kit/button.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/popup.hpp"

namespace korvel::ui {
namespace {

constexpr float kMarginX = 8, kMarginY = 4, kOutline = 1;
constexpr float kTipRadius = 6;
constexpr float kTipLineHeight = 1.45f * text_style::note.size;
constexpr float kHintLeading = 8;
constexpr float kShadowOffsetY = 6, kShadowBlur = 14;
constexpr float kStatusSpacing = 8;
constexpr float kStatusMark = 14;

// Snaps to the nearest 1/32 px: 100.02 becomes 3200.64, rounds to 3201 and gives 100.03125.
float round_32(float v) {
    return std::round(v * 32.0f) / 32.0f;
}

// Centres the box on the anchor along one axis and sets it `gap` away along the other. The result
// may lie off the screen; place_tip corrects that afterwards.
Point at_side(TipSide side, const Rect& a, Size s, float gap) {
    const float cx = a.x + 0.5f * a.width, cy = a.y + 0.5f * a.height;
    switch (side) {
        case TipSide::Below:
            return {cx - 0.5f * s.width, a.y + a.height + gap};
        case TipSide::Above:
            return {cx - 0.5f * s.width, a.y - gap - s.height};
        case TipSide::Right:
            return {a.x + a.width + gap, cy - 0.5f * s.height};
        case TipSide::Left:
            return {a.x - gap - s.width, cy - 0.5f * s.height};
    }
    // Reached only by a value outside the enumerators.
    return {a.x, a.y};
}

// Tests only the screen edge the tip grows towards. Overflow along the other axis doesn't call for
// the fallback side, since sliding the tip along the anchor cures it.
bool fits(TipSide side, Point p, Size s, const Rect& screen) {
    switch (side) {
        case TipSide::Below:
            return p.y + s.height <= screen.y + screen.height;
        case TipSide::Above:
            return p.y >= screen.y;
        case TipSide::Right:
            return p.x + s.width <= screen.x + screen.width;
        case TipSide::Left:
            return p.x >= screen.x;
    }
    return true;
}

// Inside [lo, hi - extent], the low edge first when it cannot fit at all.
float keep_inside(float v, float extent, float lo, float hi) {
    // The outer max makes the low edge win: an extent of 300 between 0 and 200 gives min(v, -100),
    // then 0. std::clamp would be undefined there, its upper bound being below its lower one.
    return std::max(lo, std::min(v, hi - extent));
}

TextSection tip_section(std::string_view text, Color32 color, float leading = 0) {
    return text_section(text, text_style::note, color, leading);
}

}  // namespace

float tip_wrap_width(float max_width, const Rect& screen) {
    const float screen_width = round_32(screen.x + screen.width) - round_32(screen.x);
    // Never negative, even on a screen narrower than the frame. A width of 800 leaves 800 - 2 * (8
    // + 1) = 782 for text, so a maximum of 430 stays 430 and an infinite one becomes 782.
    const float room = std::max(0.0f, screen_width - 2 * (kMarginX + kOutline));
    // Needs its own test: a NaN compares false with everything, so std::min would return it as the
    // wrap width.
    if (std::isnan(max_width)) return room;
    return std::min(max_width, room);
}

Point place_tip(const Rect& anchor, Size size, const TipPlacement& placement, const Rect& screen) {
    Point p = at_side(placement.side, anchor, size, placement.gap);
    // The fallback is taken without a second fit test. With a screen 600 high, an anchor at y 570
    // of height 20, a tip 30 high and a gap of 14, Below ends at 634, so Above is used and y
    // becomes 526.
    if (!fits(placement.side, p, size, screen)) p = at_side(placement.fallback, anchor, size, placement.gap);
    // Clamping comes last and covers both axes, so a tip that fits on neither side may end up
    // overlapping its anchor.
    return Point{keep_inside(p.x, size.width, screen.x, screen.x + screen.width),
                 keep_inside(p.y, size.height, screen.y, screen.y + screen.height)};
}

// The outline counts as part of the frame: a text of 100 by 20 gets a frame of 118 by 30, with the
// text starting at (9, 5).
TipFrame tip_frame(Size text) {
    const float ox = kMarginX + kOutline, oy = kMarginY + kOutline;
    return TipFrame{Size{text.width + 2 * ox, text.height + 2 * oy}, Point{ox, oy}};
}

Rect paint_hover_tip(Painter& p, const ThemeColors& theme, const Rect& anchor, const Rect& screen,
                     std::string_view text, const TipPlacement& placement,
                     std::optional<std::string_view> key_hint) {
    TextJob job;
    job.sections.push_back(tip_section(text, theme.text));
    // The hint is a second section of the same job, so it takes part in the same wrapping and in
    // the measured size.
    if (key_hint) job.sections.push_back(tip_section(*key_hint, theme.text_faint, kHintLeading));
    job.wrap_width = tip_wrap_width(placement.max_width, screen);
    const LineHeightLayout l = layout_with_line_height(std::move(job), kTipLineHeight);

    const TipFrame frame = tip_frame(Size{l.galley.width, l.galley.height});
    const Point at = place_tip(anchor, frame.size, placement, screen);
    const Rect box{at.x, at.y, frame.size.width, frame.size.height};
    // Painted from back to front: the shadow, the card over it, the outline on the card's edge,
    // then the text.
    p.shadow(box, kTipRadius, ShadowSpec{0, kShadowOffsetY, kShadowBlur, 0, theme.shadow.color});
    p.fill(box, theme.fill_card, kTipRadius);
    p.stroke(box, theme.fill_popup, kTipRadius, kOutline);
    paint_galley(p, l.galley, Point{at.x + frame.text_offset.x, at.y + frame.text_offset.y + l.offset});
    return box;
}

Response show_hover_tip(const Response& response, std::string_view text, const TipPlacement& placement,
                        std::optional<std::string_view> key_hint) {
    // The kit pointer must be tested before it is dereferenced below. An empty text ends here too,
    // so no empty frame is painted.
    if (text.empty() || response.kit == nullptr || !response.area_enabled) return response;
    Kit& kit = *response.kit;
    if (!kit.tip_due(response)) return response;
    // An open popup keeps the tips of everything outside it, its own control's first: they would cover it.
    if (popup_over_item(kit)) return response;

    paint_hover_tip(kit.overlay(), current_theme(), response.rect, kit.screen(), text, placement, key_hint);
    return response;
}

// Runs the same gates as show_hover_tip before calling `text`, so the callback costs nothing on
// frames without a tip.
Response show_hover_tip_when_due(const Response& response, const std::function<std::string()>& text,
                                 const TipPlacement& placement) {
    if (response.kit == nullptr || !response.area_enabled) return response;
    Kit& kit = *response.kit;
    if (!kit.tip_due(response)) return response;
    if (popup_over_item(kit)) return response;
    // Kept in a local because the painting call only gets a view of it. Emptiness can't be tested
    // earlier, as the text doesn't exist until now.
    const std::string made = text();
    if (made.empty()) return response;
    paint_hover_tip(kit.overlay(), current_theme(), response.rect, kit.screen(), made, placement);
    return response;
}

SpinnerArc spinner_arc(const Rect& square, double time) {
    // The toolkit's spinner: one turn a second, the arc growing and shrinking with the sine of time.
    constexpr double kTau = 2 * std::numbers::pi;
    const double start = time * kTau;
    // The sweep is 240 degrees times sin(time), with time taken as radians, so its cycle lasts
    // about 6.28 seconds against one second for a turn. At 0.25 s the start is 90 degrees and the
    // sweep about 59. While the sine is negative the end lies before the start.
    const double end = start + (240.0 / 360.0) * kTau * std::sin(time);
    // The start is reduced to a single turn before the narrowing to float, which would lose
    // precision as time grows. The end is rebuilt from the reduced start, so the sweep stays
    // intact.
    return SpinnerArc{Point{square.x + 0.5f * square.width, square.y + 0.5f * square.height},
                      0.5f * square.height - 2.0f, float(std::fmod(start, kTau)),
                      float(std::fmod(start, kTau) + (end - start)), 3.0f};
}

void status_line(Ui& ui, const std::optional<StatusIcon>& icon, bool busy, const TextJob& text) {
    // Laid out before any space is taken, because the row's height is the larger of the text's and
    // the mark's.
    const Galley galley = layout_text(text);
    const bool mark = busy || icon.has_value();
    const float height = std::max(mark ? kStatusMark : 0.0f, galley.height);
    const Rect rect = ui.allocate_rect(Size{ui.available_width(), height});
    // The row runs horizontally whatever the parent's flow is; only right-to-left is carried over.
    const Flow flow = ui.flow() == Flow::RightToLeft ? Flow::RightToLeft : Flow::LeftToRight;
    Ui row = ui.child(rect, flow, ui.auto_id());
    row.set_spacing(kStatusSpacing, kStatusSpacing);
    row.set_cross(Cross::Center);
    Painter& p = row.painter();
    // Busy wins over a given icon. The mark is allocated before the text, so it takes the leading
    // end of the row in either direction.
    if (busy) {
        const Rect square = row.allocate_rect(Size{kStatusMark, kStatusMark});
        if (row.is_visible(square)) {
            const SpinnerArc a = spinner_arc(square, row.kit().now());
            p.arc(a.centre, a.radius, a.angle_min, a.angle_max, row.theme().link, a.width);
        }
        // Asked for outside the visibility test, so frames keep coming even while the spinner is
        // out of view.
        row.kit().request_frame();
    } else if (icon) {
        const Rect square = row.allocate_rect(Size{kStatusMark, kStatusMark});
        if (row.is_visible(square))
            p.icon(Point{square.x, square.y}, kStatusMark, font(text_style::icon), text_style::icon.size,
                   icon->color, icon->glyph);
    }
    const Rect label = row.allocate_rect(Size{galley.width, galley.height});
    if (row.is_visible(label)) paint_galley(p, galley, Point{label.x, label.y});
}

}  // namespace korvel::ui
