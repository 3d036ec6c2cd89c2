#pragma once
// The baked font atlas kept on disk: rasterising every face at every size is most of the time to the
// first frame, and the result only changes with the fonts, their sizes and the builder's options. The
// file holds what the toolkit's builder made (texture, packed rectangles, glyphs, metrics) under a key
// of everything the builder reads, the fonts' bytes included, and a checksum of its contents; a file
// made from anything else, cut short or damaged is refused and the atlas is baked anew. The program
// carries the atlas baked at build time and reads the file only when that one does not fit.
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

// The file's bytes for the fonts registered in `atlas` around a payload made elsewhere (the metrics
// and the texture): the key and the checksum the reader checks before it reads the payload.
std::string font_atlas_image(const ImFontAtlas& atlas, std::string_view meta, std::string_view pixels);

// Writes the bytes beside `file` and renames them over it, so that a reader sees the old file or the
// new one, never a part; makes the folder. False when any step fails (nothing is left behind).
bool write_font_atlas(const std::filesystem::path& file, std::string_view image);

// Fills the registered fonts and the alpha texture of `atlas` from the bytes of an atlas file: true
// when they were made from exactly these fonts and options, are whole and hold nothing out of range.
// On false the atlas is left for the usual build.
bool load_font_atlas_image(ImFontAtlas& atlas, std::string_view image);

// `load_font_atlas_image` of `file`, read only when it is a regular file of a plausible size: a FIFO, a
// device or a folder at that name is refused without waiting on it.
bool load_font_atlas(ImFontAtlas& atlas, const std::filesystem::path& file);

enum class FontSource { built_in, cache, rasterised };

// What `bake_fonts` did: `image` holds the bytes to keep when the atlas was rasterised.
struct BakedFonts {
    FontSource source = FontSource::rasterised;
    std::string image;
};

// Gives the registered fonts of `atlas` their alpha texture: from the `built_in` atlas image when it
// fits them, else from `file` when that holds them, else rasterised (and `image` set for the caller to
// write to `file` when it has the time).
BakedFonts bake_fonts(ImFontAtlas& atlas, const std::optional<std::filesystem::path>& file,
                      std::string_view built_in = {});

}  // namespace korvel::ui
