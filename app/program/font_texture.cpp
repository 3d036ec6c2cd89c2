#include "program/font_texture.hpp"

#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>

#include <cstdint>

namespace korvel::shell {

namespace {

// Gives `texture` the alpha texels, sampled as white with that alpha.
void upload_alpha(ImTextureID texture, const unsigned char* alpha, int w, int h) {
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
}

}  // namespace

// Makes the renderer's objects (shaders, buffers, a font texture of white texels) without reading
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
    if (!made || texture == nullptr) return nullptr;
    // The texture gets the kind the atlas's pixels will have (alpha texels, a width that is a power of
    // two and a height that is not): a software renderer makes drawing code for each kind.
    const unsigned char alpha[4 * 3] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    upload_alpha(texture, alpha, 4, 3);
    return texture;
}

void warm_up_renderer(ImTextureID texture, int width, int height) {
    if (texture == nullptr || width <= 0 || height <= 0) return;
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushClipRect(ImVec2(0, 0), ImVec2(1, 1));
    list.PushTextureID(texture);
    list.AddRectFilled(ImVec2(0, 0), ImVec2(1, 1), IM_COL32(0, 0, 0, 255));
    ImDrawList* lists[] = {&list};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.TotalIdxCount = list.IdxBuffer.Size;
    data.TotalVtxCount = list.VtxBuffer.Size;
    data.DisplayPos = ImVec2(0, 0);
    data.DisplaySize = ImVec2(float(width), float(height));
    data.FramebufferScale = ImVec2(1, 1);
    ImGui_ImplOpenGL3_RenderDrawData(&data);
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
    upload_alpha(texture, alpha, w, h);
    atlas.SetTexID(texture);
    return true;
}

}  // namespace korvel::shell
