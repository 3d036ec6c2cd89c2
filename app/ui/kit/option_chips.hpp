#pragma once
// Option chips: the measurement of one option of a chip control (its label, or in the compact form its
// short label or only its icon, and an optional badge), the chip painted from that measurement, and
// the chip control itself: a row of mutually exclusive chips on a track, bound to a value.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/kit/painter.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// One option of a chip control.
struct SegOption {
    std::string label;                       // full label
    std::optional<std::string> short_label;  // compact label, where the full one has no room
    std::optional<std::string> icon;         // one glyph of the icon font
    std::optional<std::string> badge;        // secondary text after the label, e.g. a count
    std::optional<std::string> tip;          // hover text
    bool enabled = true;
    std::uint8_t value = 0;
};

// A measured chip: the chosen label and the badge laid out on one line, and the chip's width.
struct ChipLayout {
    Galley label;
    float width = 0;
    std::optional<Galley> badge;
};

inline constexpr float kChipHeight = 24.0f;
inline constexpr float kChipTrackHeight = 28.0f;
inline constexpr float kChipGap = 2.0f;  // between chips and at both ends of the track

// ---- Pure parts ----

// The text a chip shows: compact, the short label, else nothing when it has an icon, else the label.
std::string_view chip_text(const SegOption& option, bool compact);
float chip_padding(bool compact);
// The chip's width from its padding, the chosen text's width, whether it has an icon, and the badge's
// width when it has one. An icon with no text makes a 26 px square (the badge beside it).
float chip_width(float padding, float text_width, bool has_icon, std::optional<float> badge_width);

// Where the parts of a chip go, as x positions in the chip.
struct ChipPlaces {
    std::optional<float> icon_centre;  // of the glyph
    float label_x = 0;
    std::optional<float> badge_x;
    bool operator==(const ChipPlaces&) const = default;
};
ChipPlaces chip_places(const Rect& chip, float padding, bool has_icon, float text_width,
                       std::optional<float> badge_width);

// The track's width around chips of these widths.
float chip_track_width(std::span<const float> chip_widths);

// The chip's colours: the label's (and icon's), whether it is raised, and its opacity.
struct ChipColors {
    Color32 label;
    bool raised = false;
    float opacity = 1;
    bool operator==(const ChipColors&) const = default;
};
// `text_color` is the colour the label was laid out in; a chip that is neither selected nor hovered
// shows it muted.
ChipColors chip_colors(const ThemeColors& theme, Color32 text_color, bool selected, bool hovered,
                       bool enabled);

// ---- Measuring ----

// Lays out the option's chosen text (13 pt proportional, one line) in `text_color` and its badge in
// `badge_color`, and measures the chip.
ChipLayout chip_layout(const SegOption& option, bool compact, Color32 text_color, Color32 badge_color);
ChipLayout chip_layout(const Ui& ui, const SegOption& option, bool compact, Color32 text_color,
                       Color32 badge_color);
// The same, always with the full label.
ChipLayout filter_chip_layout(const SegOption& option, Color32 text_color, Color32 badge_color);
ChipLayout filter_chip_layout(const Ui& ui, const SegOption& option, Color32 text_color, Color32 badge_color);

// ---- Widgets ----

// Paints a measured chip into `rect` (24 px high). `focus_ring` adds the keyboard focus ring.
struct ChipPaintState {
    bool selected = false;
    bool hovered = false;
    bool enabled = true;
    bool focus_ring = false;
};
void paint_option_chip(Painter& painter, const ThemeColors& theme, const Rect& rect, const SegOption& option,
                       const ChipLayout& layout, Color32 text_color, ChipPaintState state);

// Places one measured chip; an enabled chip takes clicks and the keyboard focus, a disabled one senses
// hovering only. The option's hover text shows as a tip. The caller acts on the response.
Response option_chip(Ui& ui, const SegOption& option, const ChipLayout& layout, Color32 text_color,
                     bool selected);

// The options as chips on a 28 px track, the one whose value is `selection` selected. A click (or
// Enter / Space) on an enabled chip of another value writes that value into `selection` and returns
// true; picking the selected chip changes nothing. No options draw nothing. A track narrower than
// `min_width` grows to it, its chips sharing the room equally with their contents centred.
bool chip_segmented_control(Ui& ui, std::span<const SegOption> options, std::uint8_t& selection, bool compact,
                            Color32 text_color, Color32 badge_color, float min_width = 0);

}  // namespace korvel::ui
