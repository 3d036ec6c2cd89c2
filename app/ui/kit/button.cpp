/*
 * Buttons, key badges and body paragraphs are measured first, then given a place in the Ui, then
 * painted from the same measurements. For a button, button_layout lays out the texts and sums the
 * width, show_button allocates that size and derives the hot and focus state from the response,
 * and paint_button walks the same parts from left to right. Sizes and colours come from functions
 * that take plain values, so they can be worked out without a frame. The line-height helpers at
 * the end serve show_paragraph and other widgets that need rows taller than their font.
 */
#include "ui/kit/button.hpp"

#include <algorithm>
#include <cmath>

#include "ui/kit/hover_tip.hpp"
#include "ui/kit/paint_text.hpp"

namespace korvel::ui {
namespace {

constexpr float kButtonRadius = 6.0f;
constexpr float kDisabledButtonOpacity = 0.45f;
constexpr float kHotDangerMix = 0.9f;
constexpr float kBadgeHeight = 18.0f;
constexpr float kBadgeExtra = 12.0f;  // the badge's width beyond its text
constexpr float kBadgeRadius = 4.0f;
constexpr float kBadgeLineInset = 2.0f;
constexpr float kBadgeTextRaise = 0.5f;
constexpr float kParagraphLine = 1.45f;
// The badge outline on filled buttons: white at alpha 89, premultiplied.
constexpr Color32 kBadgeOnFill{0x59, 0x59, 0x59, 89};

// Filled kinds set their label in the medium face and draw the shortcut badge as an outline only,
// so this choice affects both measuring and painting.
bool filled_kind(ButtonKind k) {
    return k == ButtonKind::Primary || k == ButtonKind::Danger;
}

// A galley may hold rows without any runs, so counting rows would not tell whether there is
// something to draw.
bool has_text(const Galley& g) {
    for (const GalleyRow& row : g.rows)
        if (!row.runs.empty()) return true;
    return false;
}

}  // namespace

// The values are height, padding, gap and label size, in that order.
ButtonMetrics button_metrics(bool compact) {
    return compact ? ButtonMetrics{24, 8, 4, 12} : ButtonMetrics{28, 10, 6, 13};
}

// Regular metrics with a 14 wide icon and a 40 wide label give 2 * 10 + 14 + 40 + 6 = 80. A
// shortcut 20 wide adds 20 + 12 for its badge and one more gap of 6, giving 118. paint_button
// advances by the same widths and gaps, so a change here must be made there too.
float button_width(const ButtonMetrics& m, std::optional<float> icon_size, std::optional<float> label_width,
                   std::optional<float> shortcut_width) {
    // The icon's own size plays no part here: 28 wide, or 24 when compact.
    if (icon_size && !label_width && !shortcut_width) return m.height;
    float width = 2 * m.padding;
    int parts = 0;
    if (icon_size) width += *icon_size, ++parts;
    if (label_width) width += *label_width, ++parts;
    if (shortcut_width) width += *shortcut_width + kBadgeExtra, ++parts;
    // Gaps lie only between parts; the lower limit keeps a button with no parts at its two
    // paddings instead of taking a gap away.
    return width + m.gap * float(std::max(0, parts - 1));
}

// Primary and Danger return one colour for outline and fill, so their border merges into the body.
// Secondary keeps its outline in both states and gains a fill when hot, while Ghost has no outline
// at all.
ButtonColors button_colors(const ThemeColors& t, ButtonKind kind, bool hot) {
    switch (kind) {
        case ButtonKind::Secondary:
            return {t.text, t.outline, hot ? std::optional(t.fill_hover) : std::nullopt};
        case ButtonKind::Primary: {
            const Color32 c = hot ? t.primary_hover : t.primary;
            return {t.text_on_primary, c, c};
        }
        case ButtonKind::Ghost:
            return hot ? ButtonColors{t.text, std::nullopt, t.fill_hover}
                       : ButtonColors{t.text_muted, std::nullopt, std::nullopt};
        case ButtonKind::Danger: {
            const Color32 c = hot ? lerp_color(t.danger, t.fill_base, kHotDangerMix) : t.danger;
            return {t.text_on_primary, c, c};
        }
    }
    // Reached only by a value that is none of the four enumerators.
    return {t.text, std::nullopt, std::nullopt};
}

// Only the top is rounded, to a whole point; x stays as given. A centre line at 14.5 gives 5.5,
// which rounds to 6.
Rect key_badge_rect(float x, float centre_y, float text_width) {
    return Rect{x, std::round(centre_y - 0.5f * kBadgeHeight), text_width + kBadgeExtra, kBadgeHeight};
}

// A stroke centred on a pixel centre fills that pixel row instead of blurring over two. With
// bottom 23 at scale 1, 21.5 stays 21.5; at scale 2 the position 43 moves to 43.5 device pixels,
// which is 21.75. The scale must not be zero.
float key_cap_line_y(float bottom, float ppp) {
    return (std::round((bottom - 1.5f) * ppp - 0.5f) + 0.5f) / ppp;
}

// An item of 100 x 28 at the origin with radius 7 gives a rect from -2, -2 sized 104 x 32 with
// radius 8. The radius grows by half the stroke because it is handed over for the outer edge, not
// for the centre line.
FocusRing focus_ring(const Rect& item, float radius) {
    // The stroke's centre line runs along the item grown by 1 px at `radius`.
    constexpr float width = 2.0f;
    return FocusRing{Rect{item.x - width, item.y - width, item.width + 2 * width, item.height + 2 * width},
                     radius + 0.5f * width, width};
}

void paint_focus_ring(Painter& painter, const ThemeColors& theme, const Rect& item, float radius) {
    const FocusRing ring = focus_ring(item, radius);
    painter.stroke(ring.rect, theme.primary, ring.radius, ring.width);
}

// Both limits are inclusive: 20 gives a 12 glyph with radius 4, 24 gives 14 with radius 6, and
// anything larger gives 16 with radius 6.
IconButtonMetrics icon_button_metrics(float size) {
    const float glyph = size <= 20 ? 12.0f : size <= 24 ? 14.0f : 16.0f;
    return IconButtonMetrics{glyph, size <= 20 ? 4.0f : 6.0f};
}

ButtonLayout button_layout(const Ui&, const ButtonSpec& spec) {
    return button_layout(spec);
}

// Texts are laid out in the resting colour, since hovering is not known until the button has been
// allocated. The size depends only on the spec, so hovering does not shift the layout.
ButtonLayout button_layout(const ButtonSpec& spec) {
    const ButtonMetrics m = button_metrics(spec.compact);
    const Color32 color = button_colors(current_theme(), spec.kind, false).text;
    ButtonLayout out;
    out.height = m.height;
    out.padding = m.padding;
    if (!spec.label.empty() && !spec.icon_only)
        out.label = layout_text(text_job(spec.label,
                                         filled_kind(spec.kind) ? Family::InterMedium : Family::Proportional,
                                         m.label_size, color));
    if (spec.shortcut && !spec.icon_only)
        out.shortcut = layout_text(text_job(*spec.shortcut, text_style::badge, color));
    out.width = button_width(m, spec.icon ? std::optional(spec.icon_size) : std::nullopt,
                             out.label ? std::optional(out.label->width) : std::nullopt,
                             out.shortcut ? std::optional(out.shortcut->width) : std::nullopt);
    return out;
}

// The layout must come from the same spec, because the icon and padding are read from one and the
// text widths from the other.
void paint_button(Painter& painter, const ThemeColors& theme, const Rect& rect, const ButtonSpec& spec,
                  const ButtonLayout& layout, ButtonPaintState state) {
    const ButtonMetrics m = button_metrics(spec.compact);
    const ButtonColors colors = button_colors(theme, spec.kind, state.hot || spec.selected);
    {
        // The guard lasts to the end of this block, which keeps the focus ring below it at full
        // strength.
        OpacityGuard fade(painter, spec.enabled && state.area_enabled ? 1.0f : kDisabledButtonOpacity);
        if (colors.fill) painter.fill(rect, *colors.fill, kButtonRadius);
        if (colors.outline) painter.stroke(rect, *colors.outline, kButtonRadius, 1.0f);

        const float cy = rect.y + 0.5f * rect.height;
        // An icon alone is centred in the rect: a 14 icon in a 28 button starts at 7, where the
        // padding of 10 would push it off centre.
        const bool square = !layout.label && layout.width == layout.height;
        float x = square ? rect.x + 0.5f * rect.width - 0.5f * spec.icon_size : rect.x + layout.padding;
        if (spec.icon) {
            const float s = spec.icon_size;
            painter.icon(Point{x, cy - 0.5f * s}, s, font(Family::Icons, s), s, colors.text, *spec.icon);
            x += s + m.gap;
        }
        if (layout.label) {
            const Galley& g = *layout.label;
            // The label still carries the resting colour from the layout, so the colour of the
            // present state is put in here.
            paint_galley(painter, recoloured(g, colors.text), Point{x, cy - 0.5f * g.height});
            x += g.width + m.gap;
        }
        if (layout.shortcut) {
            const Rect badge = key_badge_rect(x, cy, layout.shortcut->width);
            if (filled_kind(spec.kind))
                paint_key_badge(painter, badge, *layout.shortcut, std::nullopt, kBadgeOnFill, colors.text);
            else
                paint_key_badge(painter, badge, *layout.shortcut, theme.fill_base, theme.fill_popup,
                                colors.text);
        }
    }
    if (state.focus_ring) paint_focus_ring(painter, theme, rect);
}

// The layout comes first because its size is what gets allocated, and the response to that
// allocation then decides the look.
Response show_button(Ui& ui, const ButtonSpec& spec) {
    const ButtonLayout layout = button_layout(ui, spec);
    const WidgetId id = ui.auto_id();
    Response r = ui.allocate(Size{layout.width, layout.height}, id,
                             spec.enabled ? Sense::Click : Sense::Hover, spec.enabled, spec.label);
    if (spec.icon_only) show_hover_tip(r, spec.label);
    // The response is returned even when nothing is painted, and the hover tip has been handled by
    // then.
    if (!ui.is_visible(r.rect)) return r;
    // r.enabled: the button's own flag and its area's.
    const bool hot = r.enabled && (r.hovered || r.pressed);
    paint_button(ui.painter(), ui.theme(), r.rect, spec, layout,
                 ButtonPaintState{hot, r.enabled && r.has_focus && ui.kit().focus_visible(), r.area_enabled});
    // A selected button looks hot, but the hand cursor follows only real hovering or pressing.
    if (hot) ui.kit().set_hand_cursor();
    return r;
}

// Has no layout step: the side length is given and the glyph is placed in the whole square. The
// fade guard here lives until the painting block ends, so it covers the focus ring as well.
Response icon_button(Ui& ui, std::string_view glyph, std::string_view hover_text, float size, bool enabled) {
    const WidgetId id = ui.auto_id();
    Response r = ui.allocate(Size{size, size}, id, Sense::Click, enabled, hover_text);
    if (ui.is_visible(r.rect)) {
        const ThemeColors& theme = ui.theme();
        const IconButtonMetrics m = icon_button_metrics(size);
        const bool active = r.enabled && (r.hovered || r.pressed);
        Painter& p = ui.painter();
        OpacityGuard fade(p, r.enabled && r.area_enabled ? 1.0f : kDisabledButtonOpacity);
        if (active) p.fill(r.rect, theme.fill_hover, m.radius);
        p.icon(Point{r.rect.x, r.rect.y}, size, font(Family::Icons, m.glyph_size), m.glyph_size,
               active ? theme.text : theme.text_muted, glyph);
        if (r.has_focus && ui.kit().focus_visible()) paint_focus_ring(p, theme, r.rect);
    }
    return show_hover_tip(r, hover_text);
}

// Paints from back to front: fill, outline, key-cap line, text. A badge without any text still
// gets its box and line.
void paint_key_badge(Painter& painter, const Rect& rect, const Galley& text, std::optional<Color32> fill,
                     Color32 outline, Color32 text_color) {
    if (fill) painter.fill(rect, *fill, kBadgeRadius);
    painter.stroke(rect, outline, kBadgeRadius, 1.0f);
    const float y = key_cap_line_y(rect.y + rect.height, painter.pixels_per_point());
    painter.line(Point{rect.x + kBadgeLineInset, y}, Point{rect.x + rect.width - kBadgeLineInset, y},
                 outline);
    if (!has_text(text)) return;
    const Point at{rect.x + 0.5f * (rect.width - text.width),
                   rect.y + 0.5f * (rect.height - text.height) - kBadgeTextRaise};
    // A copy only where a section takes the badge's text colour.
    if (std::none_of(text.job.sections.begin(), text.job.sections.end(),
                     [](const TextSection& s) { return s.color.a == 0; })) {
        paint_galley(painter, text, at);
        return;
    }
    // The caller's galley is const and may be painted again, so the colour is filled in on a copy.
    Galley g = text;
    for (TextSection& s : g.job.sections)
        if (s.color.a == 0) s.color = text_color;
    paint_galley(painter, g, at);
}

// Gives 0 for a job without sections.
float natural_row_height(const TextJob& job) {
    // A row of one style is as tall as its size: its ascent plus its descent.
    float m = 0;
    for (const TextSection& s : job.sections) m = std::max(m, s.size);
    return m;
}

// Size 13 at a line of 18.85 leaves 5.85, half of which is 2.925 and rounds to 3. A line shorter
// than the text gives 0, never a negative offset.
float line_height_offset(float line_height, float natural) {
    return std::round(std::max(0.0f, 0.5f * (line_height - natural)));
}

// The natural height is taken from the sections before the forced row height is set for
// layout_text.
LineHeightLayout layout_with_line_height(TextJob job, float line_height) {
    const float natural = natural_row_height(job);
    job.row_height = line_height;
    LineHeightLayout out{layout_text(job), line_height_offset(line_height, natural)};
    // The layout centres glyphs in tall rows; they go to the top, and the whole-pixel offset centres them.
    const float centring = 0.5f * (line_height - natural);
    // Takes back the exact, unrounded centring, 2.925 in the example of line_height_offset; the
    // caller then draws the galley 3 lower. Only baselines move, so the galley's height still
    // counts full lines.
    for (GalleyRow& row : out.galley.rows) row.baseline -= centring;
    return out;
}

// Wrapping decides the height, so the text is laid out before the space is allocated, even if it
// turns out not to be visible. The paragraph claims the full available width however short its
// text is.
Response show_paragraph(Ui& ui, std::string_view text, TextStyleFont f, Color32 color) {
    const float width = ui.available_width();
    TextJob job;
    TextSection s;
    s.text = std::string(text);
    s.font = font(f.family, f.size);
    s.size = f.size;
    s.color = color;
    job.sections.push_back(std::move(s));
    job.wrap_width = width;
    const LineHeightLayout l = layout_with_line_height(std::move(job), kParagraphLine * f.size);
    Response r = ui.allocate(Size{width, l.galley.height}, ui.auto_id(), Sense::Hover, true);
    if (ui.is_visible(r.rect)) paint_galley(ui.painter(), l.galley, Point{r.rect.x, r.rect.y + l.offset});
    return r;
}

}  // namespace korvel::ui
