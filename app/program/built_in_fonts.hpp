#pragma once
// The font atlas baked at build time (bake_font_atlas.cpp), linked into the program whole: a start
// fills the atlas from it without rasterising and without the user's cache.
#include <cstddef>
#include <string_view>

extern "C" const unsigned char korvel_built_in_font_atlas[];
extern "C" const unsigned char korvel_built_in_font_atlas_end[];

namespace korvel::shell {

inline std::string_view built_in_font_atlas() {
    return std::string_view(reinterpret_cast<const char*>(korvel_built_in_font_atlas),
                            std::size_t(korvel_built_in_font_atlas_end - korvel_built_in_font_atlas));
}

}  // namespace korvel::shell
