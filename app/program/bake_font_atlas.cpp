// Rasterises the program's font atlas at build time: the program carries it (built_in_fonts.S), and
// the headless tests read it instead of rasterising it in every test process.
#include <imgui.h>

#include <cstdio>

#include "ui/kit/font_cache.hpp"
#include "ui/kit/fonts.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <atlas file>\n", argv[0]);
        return 2;
    }
    ImFontAtlas atlas;
    // At the program's scale: an atlas for another scale is refused by its key.
    korvel::ui::register_fonts(atlas, 1.0f);
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsAlpha8(&px, &w, &h);
    if (!korvel::ui::write_font_atlas(argv[1], korvel::ui::font_atlas_image(atlas))) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
