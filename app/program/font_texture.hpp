#pragma once
// The renderer's objects and its font texture, made in two steps so that the shaders are compiled
// while a worker still fills the font atlas, and the texture holds the atlas's alpha pixels only.
#include <imgui.h>

namespace korvel::shell {

// Makes the renderer's objects (shaders, buffers, a font texture of white alpha texels) with the GL
// context current, without reading the context's atlas. Returns the font texture, none when nothing
// was made (the renderer then makes its objects itself at the first frame).
ImTextureID create_renderer_objects();

// Draws a texel in a corner of the window's back buffer as the frames are drawn, with a font texture
// of the kind `fill_alpha_font_texture` makes: a software renderer generates its drawing code at the
// first draw of each kind, which the first frame then finds made. Meant for while the program would
// wait anyway; the first frame clears the whole buffer.
void warm_up_renderer(ImTextureID texture, int width, int height);

// Fills `texture` from the atlas's alpha pixels and gives the atlas its id. False when the atlas holds
// no alpha pixels (or there is no texture): the texture is then left as it is.
bool fill_alpha_font_texture(ImFontAtlas& atlas, ImTextureID texture);

}  // namespace korvel::shell
