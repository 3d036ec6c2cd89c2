#pragma once
// The baked font atlas kept on disk: rasterising every face at every size is most of the time to the
// first frame, and the result only changes with the fonts, their sizes and the builder's options. The
// file holds what the toolkit's builder made (texture, packed rectangles, glyphs, metrics) under a key
// of everything the builder reads, the fonts' bytes included, and a checksum of its contents; a file
// made from anything else, cut short or damaged is refused and the atlas is baked anew.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct ImFontAtlas;

namespace korvel::ui {

// The atlas file in the user's cache folder: $XDG_CACHE_HOME/korvel, else ~/.cache/korvel; none
// when neither is known.
std::optional<std::filesystem::path> font_cache_file();

// The built atlas as the file's bytes; empty when the atlas holds no alpha texture.
std::string font_atlas_image(const ImFontAtlas& atlas);

// Writes the bytes beside `file` and renames them over it, so that a reader sees the old file or the
// new one, never a part; makes the folder. False when any step fails (nothing is left behind).
bool write_font_atlas(const std::filesystem::path& file, std::string_view image);

// Fills the registered fonts and the alpha texture of `atlas` from `file`: true when it was made from
// exactly these fonts and options and is whole. On false the atlas is left for the usual build.
bool load_font_atlas(ImFontAtlas& atlas, const std::filesystem::path& file);

// What `bake_fonts` did: `image` holds the bytes to keep when the atlas was baked and not read.
struct BakedFonts {
    bool from_cache = false;
    std::string image;
};

// Gives the registered fonts of `atlas` their alpha texture: from `file` when it holds them, else
// rasterised (and `image` set for the caller to write when it has the time).
BakedFonts bake_fonts(ImFontAtlas& atlas, const std::optional<std::filesystem::path>& file);

}  // namespace korvel::ui
