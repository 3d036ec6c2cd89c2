#pragma once
// The embedded fonts, their families, and the registry of baked fonts: one toolkit font per
// (family, size). The toolkit cannot scale a font cleanly, so every size in use is baked at start-up;
// only those sizes and the glyphs the texts use are baked, since the atlas build delays the first frame.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "vocab/types.hpp"

struct ImFont;
struct ImFontAtlas;

namespace korvel::ui {

enum class Family { Proportional, InterMedium, InterSemibold, Monospace, MonoMedium, Icons };

// "inter-medium", "inter-semibold", "mono-medium", "icons"; the two default families have no name.
std::optional<Family> family_by_name(std::string_view name);

// One embedded font file.
struct FontData {
    std::string_view name;
    const unsigned char* bytes;
    std::size_t size;
};
std::span<const FontData> embedded_fonts();

// The names of a family's fonts in fallback order (the toolkit itself adds no fallback fonts).
std::span<const std::string_view> family_fonts(Family family);

// A text style: a family at a size in points.
struct TextStyleFont {
    Family family;
    float size;
    bool operator==(const TextStyleFont&) const = default;
};

// The named text styles: the toolkit's own (small, body, heading, monospace; buttons use body) and the type
// scale the kit and the views draw with. Text is drawn in one of these; a size that is one view's own exact
// geometry is a style of that view, named there. A new style's size must be baked (fonts.cpp).
namespace text_style {
// Inter Regular.
inline constexpr TextStyleFont small{Family::Proportional, 11};  // captions, menu shortcuts and headings
inline constexpr TextStyleFont note{Family::Proportional, 12};   // notes, notices, details, compact buttons
inline constexpr TextStyleFont body{Family::Proportional, 13};   // labels, menu items, fields, buttons
// Inter Medium.
inline constexpr TextStyleFont key_badge{Family::InterMedium, 10};    // keys in the layout picker's tiles
inline constexpr TextStyleFont badge{Family::InterMedium, 10.5f};     // shortcut badges
inline constexpr TextStyleFont caption{Family::InterMedium, 11};      // select-box captions, key names
inline constexpr TextStyleFont note_medium{Family::InterMedium, 12};  // notice titles, grid headers
inline constexpr TextStyleFont body_medium{Family::InterMedium, 13};  // switch and filled-button labels
// Inter SemiBold.
inline constexpr TextStyleFont chip_compact{Family::InterSemibold, 7.5f};  // text on small colour chips
inline constexpr TextStyleFont chip{Family::InterSemibold, 9};
inline constexpr TextStyleFont small_semibold{Family::InterSemibold, 11};  // inspector headings
inline constexpr TextStyleFont note_semibold{Family::InterSemibold, 12};   // counts, section titles
inline constexpr TextStyleFont title{Family::InterSemibold, 13};           // empty-state and panel titles
inline constexpr TextStyleFont heading{Family::InterSemibold, 15};
// JetBrains Mono: file names, addresses, values and other fixed-width text.
inline constexpr TextStyleFont mono_caption{Family::Monospace, 10.5f};  // grid header subtitles
inline constexpr TextStyleFont mono_small{Family::Monospace, 11};       // paths, counts, timers
inline constexpr TextStyleFont mono_note{Family::Monospace, 12};
inline constexpr TextStyleFont monospace{Family::Monospace, 12.5f};  // grid cells, inspector values
// JetBrains Mono Medium.
inline constexpr TextStyleFont pane_number{Family::MonoMedium, 10};
inline constexpr TextStyleFont mono_note_medium{Family::MonoMedium, 12};     // the words of a write
inline constexpr TextStyleFont monospace_medium{Family::MonoMedium, 12.5f};  // grid cells marked for it
// Icon glyphs painted on their own.
inline constexpr TextStyleFont icon_small{Family::Icons, 12};
inline constexpr TextStyleFont icon{Family::Icons, 14};  // beside labels and in buttons
inline constexpr TextStyleFont icon_large{Family::Icons, 16};
inline constexpr TextStyleFont icon_empty_state{Family::Icons, 28};
}  // namespace text_style

// Registers every family at every size in use with the atlas and builds nothing yet. The default
// font becomes the body style. `pixels_per_point` bakes sharp glyphs on dense screens.
void register_fonts(ImFontAtlas& atlas, float pixels_per_point = 1.0f);

// Whether the registry's fonts are the ones `atlas` holds, registered for `pixels_per_point`: an atlas
// that was filled ahead (e.g. on a worker thread while the window opens) needs no second registration.
bool fonts_registered_in(const ImFontAtlas& atlas, float pixels_per_point);

// The context's atlas gets the fonts unless it holds them already; the body style becomes the default.
void use_fonts(float pixels_per_point);

// The baked font; a size that was not baked is a programming error (asserts, then the nearest).
ImFont* font(Family family, float size);
ImFont* font(TextStyleFont style);
bool font_baked(Family family, float size);

// The width of `text` on one line in a baked font at `size`, as the toolkit measures it.
float text_width(const ImFont* font, float size, std::string_view text);

// Where the ink of `text` on one line lies when the toolkit draws it at `size` from the origin (the
// line's top left): the union of its glyphs' inked pixels, none when nothing inks. A glyph's ink is read
// from the atlas's pixels once per face, every icon face at once while the atlas still holds them (the
// program lets them go after its first frame); without pixels it is the glyph's quad.
std::optional<Rect> ink_box(const ImFont* font, float size, std::string_view text);

}  // namespace korvel::ui
