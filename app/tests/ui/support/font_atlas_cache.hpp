#pragma once
// The headless tests' font atlas, rasterised once per build: baking every size of every face takes
// seconds under the sanitizers, and each test runs in a process of its own. The file is the atlas the
// program carries (program/bake_font_atlas.cpp), in the format of its cache (ui/kit/font_cache.hpp).
#include <filesystem>

struct ImFontAtlas;

namespace korvel::ui::testing {

// Writes a built atlas to `path`.
bool save_font_atlas(const ImFontAtlas& atlas, const std::filesystem::path& path);

// Builds the atlas's fonts from the cache at `path`: true when it was made from exactly these fonts and
// options. On false the atlas is left for the usual build.
bool load_font_atlas(ImFontAtlas& atlas, const std::filesystem::path& path);

// Fills the atlas's texture for a headless test: from this build's cache when it fits, else rasterised.
void fill_font_atlas(ImFontAtlas& atlas);

}  // namespace korvel::ui::testing
