#pragma once
// The embedded fonts, their families, and the registry of baked fonts: one toolkit font per
// (family, size). The toolkit cannot scale a font cleanly, so every size in use is baked at start-up;
// only those sizes and the glyphs the texts use are baked, since the atlas build delays the first frame.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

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

enum class TextStyle { Small, Body, Button, Heading, Monospace };
struct TextStyleFont {
    Family family;
    float size;
};
TextStyleFont text_style_font(TextStyle style);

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
ImFont* font(TextStyle style);
bool font_baked(Family family, float size);

// The width of `text` on one line in a baked font at `size`, as the toolkit measures it.
float text_width(const ImFont* font, float size, std::string_view text);

}  // namespace korvel::ui
