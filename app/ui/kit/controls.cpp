/*
 * Switches and checkboxes flip a boolean owned by the caller and paint its new state in the same
 * frame. Both lay out their text first to learn their size, allocate it, apply a click, and only
 * then test visibility and paint. The switch also passes its value through an animation kept by
 * the kit under the widget's id, and switch_geometry and switch_track_color turn that animation
 * value into positions and a colour. The checkbox keeps no animation and draws its box through
 * paint_checkbox_box.
 */
#include "ui/kit/controls.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "ui/kit/button.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/text_layout.hpp"

namespace korvel::ui {
namespace {

// Switch row.
constexpr float kTrackWidth = 30, kTrackHeight = 18, kTrackRadius = 9, kTrackTop = 1;
// The shadow is half a unit larger than the knob and sits one lower, so it shows mainly below it.
constexpr float kKnobRadius = 7, kKnobShadowRadius = 7.5f, kKnobShadowDrop = 1;
// The knob's centre runs from 11 to 21 within the 30 wide track; with radius 7 it covers 4 to 18
// when off and 14 to 28 when on.
constexpr float kKnobOffX = 11, kKnobTravel = 10;
constexpr float kSwitchTextX = 40;
constexpr float kSwitchMinWrap = 60;
constexpr float kSwitchMinHeight = 19;
// The focus ring's centre line runs 1 outside the track, so its radius is the track's 9 plus 1.
// The checkbox ring follows the same rule with 3 plus 1.
constexpr float kSwitchRingRadius = 10;
constexpr float kLineFactor = 1.45f;
// The knob's shadow: black at alpha 40.
constexpr Color32 kKnobShadow{0, 0, 0, 40};

// Checkbox.
constexpr float kBoxSide = 14, kBoxRadius = 3, kBoxRingRadius = 4;
constexpr float kCheckSize = 12;
constexpr float kBoxLabelGap = 8;
// Must stay equal to kBoxSide + kBoxLabelGap, 14 + 8, because the checkbox allocates its width
// from those two but places its label by this one.
constexpr float kCheckboxLabelX = 22;
constexpr float kDisabledControlOpacity = 0.5f;

}  // namespace

// The curve alone ends at 1 - 2^-10, about 0.999, so the end is returned exactly. It starts at 0
// and has already reached 0.96875 at t = 0.5.
float ease_out_expo(float t) {
    if (t == 1.0f) return 1.0f;
    return 1.0f - std::exp2(-10.0f * t);
}

// For an origin of 0, 0 the track spans y from 1 to 19, the knob's centre lies at y = 10 and its
// shadow at 11. At t = 0.5 the knob is at x = 16.
SwitchGeometry switch_geometry(Point origin, float t) {
    SwitchGeometry g;
    g.track = Rect{origin.x, origin.y + kTrackTop, kTrackWidth, kTrackHeight};
    g.track_radius = kTrackRadius;
    const float cx = origin.x + kKnobOffX + kKnobTravel * t;
    const float cy = g.track.y + 0.5f * kTrackHeight;
    g.knob = Point{cx, cy};
    g.knob_shadow = Point{cx, cy + kKnobShadowDrop};
    g.knob_radius = kKnobRadius;
    g.shadow_radius = kKnobShadowRadius;
    return g;
}

// The minimum of 19 is the track's top inset of 1 plus its height of 18, so a short label cannot
// make the row cut the track.
float switch_row_height(float label_height, float hint_height) {
    return std::max(label_height + hint_height, kSwitchMinHeight);
}

// A row of 300 wraps at 260. Below 100 the minimum of 60 applies, and the text may then reach past
// the row's right edge.
float switch_wrap_width(float available) {
    return std::max(available - kSwitchTextX, kSwitchMinWrap);
}

Color32 switch_track_color(const ThemeColors& theme, float t) {
    return lerp_color(theme.primary, theme.outline, t);
}

// The whole row is the click target, text included, because the full width and height are
// allocated under one id.
Response toggle_switch(Ui& ui, bool& value, std::string_view label, std::string_view hint) {
    const ThemeColors& theme = ui.theme();
    const float width = ui.available_width();
    const float wrap = switch_wrap_width(width);
    const LineHeightLayout text =
        layout_with_line_height(text_job(label, text_style::body_medium, theme.text, wrap),
                                kLineFactor * text_style::body_medium.size);
    std::optional<LineHeightLayout> note;
    if (!hint.empty())
        note = layout_with_line_height(text_job(hint, text_style::note, theme.text_faint, wrap),
                                       kLineFactor * text_style::note.size);
    const float height = switch_row_height(text.galley.height, note ? note->galley.height : 0.0f);

    const WidgetId id = ui.auto_id();
    Response r = ui.allocate(Size{width, height}, id, Sense::Click, true, label);
    // A disabled area clears r.enabled, so a click there does not flip the value although the
    // switch itself has no disabled form.
    if (r.clicked && r.enabled) {
        value = !value;
        r.changed = true;
    }
    // Comes after the flip, so the animation heads for the new value in this very frame, and
    // before the visibility test, so it is also updated while the row is out of view.
    const float t = ui.kit().animate_bool(id, value, kSwitchSeconds, ease_out_expo);
    if (!ui.is_visible(r.rect)) return r;

    Painter& p = ui.painter();
    const Point origin{r.rect.x, r.rect.y};
    const SwitchGeometry g = switch_geometry(origin, t);
    p.fill(g.track, switch_track_color(theme, t), g.track_radius);
    p.fill_circle(g.knob_shadow, g.shadow_radius, kKnobShadow);
    p.fill_circle(g.knob, g.knob_radius, theme.text_on_primary);
    if (r.has_focus && ui.kit().focus_visible()) paint_focus_ring(p, theme, g.track, kSwitchRingRadius);
    paint_galley(p, text.galley, Point{origin.x + kSwitchTextX, origin.y + text.offset});
    // The hint starts where the label's last full line ends, so a label that wraps pushes it down.
    if (note)
        paint_galley(p, note->galley,
                     Point{origin.x + kSwitchTextX, origin.y + text.galley.height + note->offset});
    return r;
}

// A checked box has no outline. The check mark of 12 is smaller than the 14 box it is placed in.
void paint_checkbox_box(Painter& painter, bool checked, const ThemeColors& theme, Point centre) {
    const Rect box{centre.x - 0.5f * kBoxSide, centre.y - 0.5f * kBoxSide, kBoxSide, kBoxSide};
    if (checked) {
        painter.fill(box, theme.primary, kBoxRadius);
        painter.icon(Point{box.x, box.y}, kBoxSide, font(text_style::icon_small), kCheckSize,
                     theme.text_on_primary, icon::check);
    } else {
        painter.fill(box, theme.fill_input, kBoxRadius);
        painter.stroke(box, theme.outline, kBoxRadius, 1.0f);
    }
}

// The label is laid out without a wrap width, and the row takes exactly the width of box, gap and
// text. The caller's row_height is used as it is, even if the text is taller.
Response checkbox(Ui& ui, bool& value, std::string_view label, TextStyleFont f, float row_height, bool muted,
                  bool enabled) {
    const ThemeColors& theme = ui.theme();
    const Galley text = layout_text(text_job(label, f.family, f.size, muted ? theme.text_muted : theme.text));
    const WidgetId id = ui.auto_id();
    Response r = ui.allocate(Size{text.width + kBoxLabelGap + kBoxSide, row_height}, id,
                             enabled ? Sense::Click : Sense::Hover, enabled, label);
    if (r.clicked && r.enabled) {
        value = !value;
        r.changed = true;
    }
    if (!ui.is_visible(r.rect)) return r;

    Painter& p = ui.painter();
    // Stays in force until the function returns, so box and label fade together.
    OpacityGuard fade(p, r.enabled ? 1.0f : kDisabledControlOpacity);
    // The box sits at the row's left edge and is centred in its height.
    const Point centre{r.rect.x + 0.5f * kBoxSide, r.rect.y + 0.5f * r.rect.height};
    paint_checkbox_box(p, value, theme, centre);
    if (r.enabled && r.has_focus && ui.kit().focus_visible())
        paint_focus_ring(p, theme,
                         Rect{centre.x - 0.5f * kBoxSide, centre.y - 0.5f * kBoxSide, kBoxSide, kBoxSide},
                         kBoxRingRadius);
    // The label's top is rounded to a whole unit: text 13 tall in a row of 20 would start at 3.5
    // and is moved to 4.
    paint_galley(
        p, text,
        Point{r.rect.x + kCheckboxLabelX, std::round(r.rect.y + 0.5f * (r.rect.height - text.height))});
    return r;
}

}  // namespace korvel::ui
