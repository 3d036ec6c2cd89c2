#pragma once
// Push buttons: the one look of every button of the interface (four kinds, two sizes, optional icon and
// shortcut badge), square icon buttons, the key-cap badge, text laid out at a forced line height and a
// paragraph of body text. Geometry and colours are pure functions; the widgets allocate, interact and
// paint from them.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/kit/fonts.hpp"
#include "ui/kit/kit.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

enum class ButtonKind : std::uint8_t { Secondary, Primary, Ghost, Danger };

struct ButtonSpec {
    std::string label;                    // may be empty
    std::optional<std::string> icon;      // one glyph of the icon font, before the label
    float icon_size = 14.0f;              // pt; also the width reserved for the icon
    std::optional<std::string> shortcut;  // a key hint drawn in a badge after the label
    ButtonKind kind = ButtonKind::Secondary;
    bool compact = false;    // 24 px high instead of 28
    bool enabled = true;     // false: senses hovering only, painted faded
    bool selected = false;   // painted in the hot look wherever the pointer is
    bool icon_only = false;  // no label and no shortcut; the label becomes the hover tip
};

// What differs between the two sizes.
struct ButtonMetrics {
    float height = 0, padding = 0, gap = 0, label_size = 0;
    bool operator==(const ButtonMetrics&) const = default;
};
ButtonMetrics button_metrics(bool compact);

struct ButtonLayout {
    std::optional<Galley> label;  // none without a label or when icon-only
    float width = 0, height = 0;
    float padding = 0;
    std::optional<Galley> shortcut;  // none without a shortcut or when icon-only
};

// The width from the parts present: the icon's reserved width, the label's and the shortcut's measured
// widths. An icon alone makes the button square.
float button_width(const ButtonMetrics& m, std::optional<float> icon_size, std::optional<float> label_width,
                   std::optional<float> shortcut_width);

// A kind's colours; an absent fill or outline is not painted.
struct ButtonColors {
    Color32 text;
    std::optional<Color32> outline;
    std::optional<Color32> fill;
    bool operator==(const ButtonColors&) const = default;
};
// `hot`: hovered or pressed while enabled, or selected.
ButtonColors button_colors(const ThemeColors& theme, ButtonKind kind, bool hot);

// The badge's box for a shortcut of `text_width` starting at `x` on the centre line `centre_y`.
Rect key_badge_rect(float x, float centre_y, float text_width);
// The key-cap line's y: 1.5 px above the bottom, moved to the nearest device-pixel centre.
float key_cap_line_y(float bottom, float pixels_per_point);

// The keyboard focus ring: a 2 px stroke lying outside the item, along the item grown by 1 px at
// `radius` (7 for buttons); as an inside stroke of the item grown by 2 px.
struct FocusRing {
    Rect rect;     // the outer edge of the stroke
    float radius;  // of that outer edge
    float width;
    bool operator==(const FocusRing&) const = default;
};
FocusRing focus_ring(const Rect& item, float radius = 7.0f);
void paint_focus_ring(Painter& painter, const ThemeColors& theme, const Rect& item, float radius = 7.0f);

// The square icon button's glyph size (pt) and hover corner radius by its side length.
struct IconButtonMetrics {
    float glyph_size = 0, radius = 0;
    bool operator==(const IconButtonMetrics&) const = default;
};
IconButtonMetrics icon_button_metrics(float size);

// Lays out and measures a button without placing it.
ButtonLayout button_layout(const Ui& ui, const ButtonSpec& spec);
ButtonLayout button_layout(const ButtonSpec& spec);

// Paints a laid-out button into `rect`; `hot` as for `button_colors` (without `selected`), and the
// focus ring when `focus_ring` is set. A button in a disabled area fades like a disabled one.
struct ButtonPaintState {
    bool hot = false;
    bool focus_ring = false;
    bool area_enabled = true;
};
void paint_button(Painter& painter, const ThemeColors& theme, const Rect& rect, const ButtonSpec& spec,
                  const ButtonLayout& layout, ButtonPaintState state);

// Places and draws one button; the caller acts on the response.
Response show_button(Ui& ui, const ButtonSpec& spec);

// A size x size button showing one icon glyph, always with its hover text. A disabled one is faded,
// senses hovering only and still shows its hover text.
Response icon_button(Ui& ui, std::string_view glyph, std::string_view hover_text, float size,
                     bool enabled = true);

// A key-cap box with `text` centred in it. An absent `fill` paints none. Sections whose colour is fully
// transparent take `text_color`; the others keep their own.
void paint_key_badge(Painter& painter, const Rect& rect, const Galley& text, std::optional<Color32> fill,
                     Color32 outline, Color32 text_color);

// The tallest natural row height among the job's sections, as the text layout measures rows.
float natural_row_height(const TextJob& job);
// The offset that centres glyphs of row height `natural` in a line `line_height` tall, in whole px.
float line_height_offset(float line_height, float natural);

// Text laid out with every row `line_height` tall and its glyphs at the top of the row; drawn `offset`
// lower they sit centred in each row on whole pixels.
struct LineHeightLayout {
    Galley galley;
    float offset = 0;
};
LineHeightLayout layout_with_line_height(TextJob job, float line_height);

// A block of body text wrapped across the available width, at 1.45 x the font size per line; senses
// hovering only.
Response show_paragraph(Ui& ui, std::string_view text, TextStyleFont font, Color32 color);

}  // namespace korvel::ui
