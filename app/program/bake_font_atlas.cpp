// Rasterises the headless tests' font atlas once per build and writes it where the tests read it.
#include <imgui.h>

#include <cstdio>

#include "ui/kit/fonts.hpp"
#include "ui/support/font_atlas_cache.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <atlas file>\n", argv[0]);
        return 2;
    }
    ImFontAtlas atlas;
    korvel::ui::register_fonts(atlas);
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsAlpha8(&px, &w, &h);
    if (!korvel::ui::testing::save_font_atlas(atlas, argv[1])) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
