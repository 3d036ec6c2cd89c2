#pragma once
// The renderer's objects and its font texture, made in two steps so that the shaders are compiled
// while a worker still fills the font atlas, and the texture holds the atlas's alpha pixels only.
#include <imgui.h>

namespace korvel::shell {

// Makes the renderer's objects (shaders, buffers, a font texture of one white texel) with the GL
// context current, without reading the context's atlas. Returns the font texture, none when nothing
// was made (the renderer then makes its objects itself at the first frame).
ImTextureID create_renderer_objects();

// Fills `texture` from the atlas's alpha pixels and gives the atlas its id. False when the atlas holds
// no alpha pixels (or there is no texture): the texture is then left as it is.
bool fill_alpha_font_texture(ImFontAtlas& atlas, ImTextureID texture);

}  // namespace korvel::shell
