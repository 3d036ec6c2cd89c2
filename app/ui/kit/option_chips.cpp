/*
 * Measures and paints small buttons made of an optional icon, a text and an optional badge, and
 * joins them into a control with one selected value. Measuring comes first: the text is laid out,
 * and its width, the padding and the other parts give the chip's width. That layout goes on to
 * allocation and then to painting, which works the part positions out from it, so measuring and
 * placing must count the same gaps. The segmented control measures its chips before drawing, since
 * the track behind them has to be sized and filled first.
 */
#include "ui/kit/option_chips.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/kit/button.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/hover_tip.hpp"
#include "ui/kit/inspector.hpp"
#include "ui/kit/paint_text.hpp"

namespace korvel::ui {
namespace {

constexpr float kPaddingCompact = 16.0f, kPaddingFull = 20.0f;
constexpr float kIconRoom = 20.0f;  // the glyph and the gap after it
constexpr float kChipIconSize = 14.0f;
constexpr float kIconSquare = 26.0f;   // a chip showing only its icon
constexpr float kIconBadgeGap = 4.0f;  // after an icon-only square, before the badge
constexpr float kBadgeGap = 5.0f;      // between the label and the badge
constexpr float kChipRadius = 4.0f;
constexpr float kTrackRadius = 6.0f;
constexpr float kTrackTint = 0.06f;  // the track: the text colour at this share
constexpr float kShadowDrop = 1.0f;
constexpr float kDisabledChipOpacity = 0.45f;

}  // namespace

std::string_view chip_text(const SegOption& option, bool compact) {
    if (!compact) return option.label;
    // An empty short label is taken as it is, so together with an icon it leaves the icon alone,
    // just as a missing short label does.
    if (option.short_label) return *option.short_label;
    if (option.icon) return {};
    return option.label;
}

float chip_padding(bool compact) {
    return compact ? kPaddingCompact : kPaddingFull;
}

float chip_width(float padding, float text_width, bool has_icon, std::optional<float> badge_width) {
    // Only a text that measures exactly nothing leaves the icon on its own.
    const bool icon_alone = has_icon && text_width == 0.0f;
    // With padding 16, a 40 px text and an icon this is 76, and a 10 px badge makes it 91. An icon
    // alone takes 26 instead, or 40 with that badge, and ignores the padding.
    float width = padding + text_width + (has_icon ? kIconRoom : 0.0f);
    if (badge_width)
        return icon_alone ? *badge_width + kIconBadgeGap + kIconSquare : width + *badge_width + kBadgeGap;
    return icon_alone ? kIconSquare : width;
}

ChipPlaces chip_places(const Rect& chip, float padding, bool has_icon, float text_width,
                       std::optional<float> badge_width) {
    ChipPlaces out;
    // Must be the same test as in chip_width, or the parts would be placed for a width that was
    // not allocated.
    if (has_icon && text_width == 0.0f) {
        out.icon_centre = chip.x + 0.5f * kIconSquare;
        out.label_x = chip.x + kIconSquare;
        if (badge_width) out.badge_x = chip.x + kIconSquare;
        return out;
    }
    // For the 91 px chip at x 0, the icon is centred at 15, the label starts at 28 and the badge
    // at 73. The badge ends at 83, which leaves the other half of the padding, 8 px, on the right.
    float x = chip.x + 0.5f * padding;
    if (has_icon) {
        out.icon_centre = x + 0.5f * kChipIconSize;
        x += kIconRoom;
    }
    out.label_x = x;
    if (badge_width) out.badge_x = x + text_width + kBadgeGap;
    return out;
}

float chip_track_width(std::span<const float> chip_widths) {
    // One gap leads and one follows each chip: three chips of 50 px give 150 px plus four gaps.
    float width = kChipGap;
    for (float w : chip_widths) width += w + kChipGap;
    return width;
}

ChipColors chip_colors(const ThemeColors& theme, Color32 text_color, bool selected, bool hovered,
                       bool enabled) {
    ChipColors out;
    out.raised = selected;
    // Hovering lifts the label colour of an enabled chip alone. The badge is not covered here and
    // keeps the colour it was laid out with.
    out.label = selected || (hovered && enabled) ? text_color : theme.text_muted;
    out.opacity = enabled ? 1.0f : kDisabledChipOpacity;
    return out;
}

ChipLayout chip_layout(const SegOption& option, bool compact, Color32 text_color, Color32 badge_color) {
    ChipLayout out;
    out.label = one_line(chip_text(option, compact), text_style::body, text_color);
    if (option.badge) out.badge = one_line(*option.badge, text_style::body, badge_color);
    out.width = chip_width(chip_padding(compact), out.label.width, option.icon.has_value(),
                           out.badge ? std::optional(out.badge->width) : std::nullopt);
    return out;
}

ChipLayout chip_layout(const Ui&, const SegOption& option, bool compact, Color32 text_color,
                       Color32 badge_color) {
    return chip_layout(option, compact, text_color, badge_color);
}

ChipLayout filter_chip_layout(const SegOption& option, Color32 text_color, Color32 badge_color) {
    // A filter chip takes the full form: the long label and 20 px of padding.
    return chip_layout(option, false, text_color, badge_color);
}

ChipLayout filter_chip_layout(const Ui&, const SegOption& option, Color32 text_color, Color32 badge_color) {
    return filter_chip_layout(option, text_color, badge_color);
}

void paint_option_chip(Painter& p, const ThemeColors& theme, const Rect& rect, const SegOption& option,
                       const ChipLayout& layout, Color32 text_color, ChipPaintState state) {
    const ChipColors colors = chip_colors(theme, text_color, state.selected, state.hovered, state.enabled);
    {
        // The enclosing block ends the fade before the focus ring, which is painted at full
        // strength.
        OpacityGuard fade(p, colors.opacity);
        if (colors.raised) {
            // Painted from back to front: the face covers the shadow except for the strip 1 px
            // lower, and the outline goes over both.
            p.fill(Rect{rect.x, rect.y + kShadowDrop, rect.width, rect.height}, theme.shadow.color,
                   kChipRadius);
            p.fill(rect, theme.fill_base, kChipRadius);
            p.stroke(rect, theme.fill_popup, kChipRadius, 1.0f);
        }
        // The padding is recovered from the layout, so that compact and full chips place alike.
        const float text_width = layout.label.width;
        const std::optional<float> badge_width =
            layout.badge ? std::optional(layout.badge->width) : std::nullopt;
        const float extra =
            (option.icon ? kIconRoom : 0.0f) + (badge_width ? *badge_width + kBadgeGap : 0.0f);
        // Width added by the segmented control comes back as padding: a chip with a 40 px text and
        // 35 px of extras, widened from 91 to 107, gets 32 instead of 16, so its parts stay
        // centred. The maximum keeps a layout narrower than its parts from pushing them out on the
        // left.
        const float padding = std::max(0.0f, layout.width - text_width - extra);
        const ChipPlaces at = chip_places(rect, padding, option.icon.has_value(), text_width, badge_width);
        const float cy = rect.y + 0.5f * rect.height;
        if (at.icon_centre)
            paint_glyph(p, Point{*at.icon_centre, cy}, kChipIconSize, colors.label, *option.icon);
        if (text_width > 0) paint_galley_centred(p, recoloured(layout.label, colors.label), at.label_x, cy);
        if (layout.badge && at.badge_x)
            paint_galley(p, *layout.badge, Point{*at.badge_x, std::round(cy - 0.5f * layout.badge->height)});
    }
    if (state.focus_ring) paint_focus_ring(p, theme, rect, kChipRadius);
}

Response option_chip(Ui& ui, const SegOption& option, const ChipLayout& layout, Color32 text_color,
                     bool selected) {
    const WidgetId id = ui.auto_id();
    Response r = ui.allocate(Size{layout.width, kChipHeight}, id,
                             option.enabled ? Sense::Click : Sense::Hover, option.enabled, option.label);
    // Comes before the early return and does not depend on enabled, so a disabled chip can have a
    // tip too.
    if (option.tip) show_hover_tip(r, *option.tip);
    if (ui.sizing() || !ui.is_visible(r.rect)) return r;
    if (r.enabled && r.hovered) ui.kit().set_hand_cursor();
    paint_option_chip(
        ui.painter(), ui.theme(), r.rect, option, layout, text_color,
        ChipPaintState{selected, r.hovered, r.enabled, r.enabled && r.has_focus && ui.kit().focus_visible()});
    return r;
}

bool chip_segmented_control(Ui& ui, std::span<const SegOption> options, std::uint8_t& selection, bool compact,
                            Color32 text_color, Color32 badge_color, float min_width) {
    // Nothing is allocated for an empty list, and the division by the number of options below
    // needs at least one.
    if (options.empty()) return false;
    std::vector<ChipLayout> layouts;
    std::vector<float> widths;
    layouts.reserve(options.size());
    widths.reserve(options.size());
    for (const SegOption& o : options) {
        layouts.push_back(chip_layout(ui, o, compact, text_color, badge_color));
        widths.push_back(layouts.back().width);
    }
    if (const float room = min_width - chip_track_width(widths); room > 0) {
        // Whole pixels only, with the remainder dropped: 50 px of room over three chips adds 16 to
        // each and leaves the track 2 px short of min_width.
        const float share = std::floor(room / float(options.size()));
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            // Both lists must grow together: the chips are allocated from the layouts and the
            // track from the widths.
            layouts[i].width += share;
            widths[i] = layouts[i].width;
        }
    }
    const Rect track = ui.allocate_rect(Size{chip_track_width(widths), kChipTrackHeight});
    // Filled before the chips are drawn, so that they lie on top of it.
    if (!ui.sizing() && ui.is_visible(track))
        ui.painter().fill(track, scale_color(ui.theme().text, kTrackTint), kTrackRadius);

    const Rect inner{track.x + kChipGap, track.y + kChipGap, track.width - 2 * kChipGap,
                     track.height - 2 * kChipGap};
    Ui row = ui.child(inner, Flow::LeftToRight, ui.auto_id());
    // The spacing has to equal the gap counted in chip_track_width, or the chips would not end one
    // gap before the track does.
    row.set_spacing(kChipGap, 0);
    // The selected value at the start of the frame: a pick shows from the next frame on.
    const std::uint8_t shown = selection;
    bool changed = false;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const SegOption& o = options[i];
        const Response r = option_chip(row, o, layouts[i], text_color, o.value == shown);
        // Compared with the value shown, not with selection, which may have changed earlier in
        // this loop. A click on the shown value reports no change, and the first accepted click in
        // a frame wins.
        if (r.clicked && r.enabled && o.value != shown && !changed) {
            selection = o.value;
            changed = true;
        }
    }
    return changed;
}

}  // namespace korvel::ui
