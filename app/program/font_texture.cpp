#include "program/font_texture.hpp"

#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>

#include <cstdint>

namespace korvel::shell {

// Makes the renderer's objects (shaders, buffers, a font texture of one white texel) without reading
// the context's atlas, which a worker may still be filling: compiling the shaders overlaps its bake.
// The renderer sees a stand-in atlas meanwhile. Returns the font texture, none when nothing was made.
ImTextureID create_renderer_objects() {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* const fonts = io.Fonts;
    ImFontAtlas stand_in;
    unsigned int white = 0xFFFFFFFFu;
    stand_in.TexPixelsRGBA32 = &white;  // handed out as they are, nothing is built
    stand_in.TexWidth = stand_in.TexHeight = 1;
    io.Fonts = &stand_in;
    const bool made = ImGui_ImplOpenGL3_CreateDeviceObjects();
    io.Fonts = fonts;
    const ImTextureID texture = stand_in.TexID;
    stand_in.TexPixelsRGBA32 = nullptr;  // not the stand-in's to free
    return made ? texture : nullptr;
}

// Fills the renderer's font texture from the atlas's alpha pixels: one byte a texel, sampled as white
// with that alpha, which is what the renderer's own RGBA texture holds in four times the memory (a
// copy to make and to upload, the critical path of the first frame on a software renderer). False
// when the atlas holds no alpha pixels; the texture is then left as it is.
bool fill_alpha_font_texture(ImFontAtlas& atlas, ImTextureID texture) {
    unsigned char* const alpha = atlas.TexPixelsAlpha8;
    const int w = atlas.TexWidth, h = atlas.TexHeight;
    if (texture == nullptr || alpha == nullptr || atlas.TexPixelsRGBA32 != nullptr || w <= 0 || h <= 0)
        return false;
    GLint bound = 0, unpack = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    glBindTexture(GL_TEXTURE_2D, GLuint(reinterpret_cast<std::intptr_t>(texture)));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, alpha);
    const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    atlas.SetTexID(texture);
    return true;
}

}  // namespace korvel::shell
