/*
 * Saves and loads atlases through the kit's font cache, and rasterises one when no cached copy
 * loads.
 */
#include "ui/support/font_atlas_cache.hpp"

#include <imgui.h>

#include "ui/kit/font_cache.hpp"

namespace korvel::ui::testing {

bool save_font_atlas(const ImFontAtlas& atlas, const std::filesystem::path& path) {
    return write_font_atlas(path, font_atlas_image(atlas));
}

// Without `ui::` the call would resolve to this function and recurse.
bool load_font_atlas(ImFontAtlas& atlas, const std::filesystem::path& path) {
    return ui::load_font_atlas(atlas, path);
}

void fill_font_atlas(ImFontAtlas& atlas) {
#ifdef KORVEL_FONT_ATLAS_CACHE
    if (load_font_atlas(atlas, KORVEL_FONT_ATLAS_CACHE)) return;
#endif
    // Requesting the pixels makes ImGui build an unbuilt atlas; the outputs go unused.
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsAlpha8(&px, &w, &h);
}

}  // namespace korvel::ui::testing
