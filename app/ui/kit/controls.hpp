#pragma once
// Form controls that edit a caller's boolean in place: the animated on/off switch with its label and
// hint, and the checkbox with its box painter. Both take keyboard focus (Enter or Space flips them) and
// report the flip as a changed response; neither pushes actions.
#include <string_view>

#include "ui/kit/fonts.hpp"
#include "ui/kit/kit.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// 1 − 2^(−10 t), and exactly 1 at t = 1.
float ease_out_expo(float t);

// ---- Switch geometry, pure ----

struct SwitchGeometry {
    Rect track;
    Point knob;         // the white circle's centre
    Point knob_shadow;  // the shadow circle's centre
    float knob_radius = 0, shadow_radius = 0, track_radius = 0;
    bool operator==(const SwitchGeometry&) const = default;
};
// The track and knob of a switch row whose top left is `origin`, at animation value `t` (0 off, 1 on).
SwitchGeometry switch_geometry(Point origin, float t);
// The row's height from the laid-out label and hint heights (0 without a hint).
float switch_row_height(float label_height, float hint_height);
// The width the label and hint wrap at in a row `available` wide.
float switch_wrap_width(float available);
// The track's colour at animation value `t`.
Color32 switch_track_color(const ThemeColors& theme, float t);

// The seconds a flip takes to animate.
inline constexpr float kSwitchSeconds = 0.15f;

// An on/off switch across the available width: the track and knob on the left, the label and, when
// `hint` is not empty, the hint beside them. A click or a keyboard activation flips `value`.
Response toggle_switch(Ui& ui, bool& value, std::string_view label, std::string_view hint);

// ---- Checkbox ----

// The 14 × 14 box centred on `centre`: checked, a primary box with a check mark; unchecked, an
// input-filled box with an outline.
void paint_checkbox_box(Painter& painter, bool checked, const ThemeColors& theme, Point centre);

// The box followed by a one-line label, `row_height` tall. `muted` draws the label in `text_muted`.
// A disabled checkbox senses hovering only and is drawn half transparent.
Response checkbox(Ui& ui, bool& value, std::string_view label, TextStyleFont font, float row_height,
                  bool muted = false, bool enabled = true);

}  // namespace korvel::ui
