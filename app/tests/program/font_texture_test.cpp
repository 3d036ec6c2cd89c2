// The renderer's objects made before the atlas is read, and its font texture filled from the atlas's
// alpha pixels afterwards, must draw exactly what the renderer's own objects draw. Runs under Xvfb with
// a real GL context.
#include "program/font_texture.hpp"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "gl_context.hpp"

namespace korvel::shell {
namespace {

constexpr int kFontTextureWidth = 320, kFontTextureHeight = 200;

class FontTextureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        testing::ask_for_programs_gl_context();
        window_ =
            SDL_CreateWindow("font texture", 0, 0, kFontTextureWidth, kFontTextureHeight, SDL_WINDOW_OPENGL);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        gl_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(gl_, nullptr) << SDL_GetError();
        SDL_GL_MakeCurrent(window_, gl_);
        ImGui::CreateContext(&atlas_);
        ImGui::GetIO().IniFilename = nullptr;
        atlas_.AddFontDefault();
    }
    void TearDown() override {
        if (renderer_) ImGui_ImplOpenGL3_Shutdown();
        if (ImGui::GetCurrentContext() != nullptr) ImGui::DestroyContext();
        if (gl_ != nullptr) SDL_GL_DeleteContext(gl_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    void start_renderer() {
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 150"));
        renderer_ = true;
    }
    void stop_renderer() {
        ImGui_ImplOpenGL3_Shutdown();
        renderer_ = false;
    }

    // A frame of text drawn into the back buffer, read back as RGBA; the same frame whichever came
    // before it (the toolkit lays a window out in the frames after it first appears).
    std::vector<std::uint8_t> draw_text() {
        for (int i = 0; i < 2; ++i) draw_frame();
        return draw_frame();
    }
    std::vector<std::uint8_t> draw_frame() {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(float(kFontTextureWidth), float(kFontTextureHeight));
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(280, 160));
        ImGui::Begin("Unit 10", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted("Holding register 40001 = 1234");
        ImGui::TextUnformatted("Supply temperature -3276.8 degrees");
        ImGui::Button("Write");
        ImGui::End();
        ImGui::Render();
        glViewport(0, 0, kFontTextureWidth, kFontTextureHeight);
        glClearColor(0.1f, 0.11f, 0.12f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        std::vector<std::uint8_t> out(std::size_t(kFontTextureWidth) * kFontTextureHeight * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kFontTextureWidth, kFontTextureHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return out;
    }

    // What the renderer draws with the objects and the RGBA font texture it makes itself.
    std::vector<std::uint8_t> reference() {
        start_renderer();
        std::vector<std::uint8_t> out = draw_text();
        stop_renderer();
        atlas_.ClearTexData();
        return out;
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    ImFontAtlas atlas_;
    bool renderer_ = false;
};

std::size_t font_texture_inked(const std::vector<std::uint8_t>& rgba) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) n += rgba[i] > 128;
    return n;
}

TEST_F(FontTextureTest, TheObjectsAreMadeAndUsedWithoutReadingTheAtlas) {
    start_renderer();
    const ImTextureID texture = create_renderer_objects();
    EXPECT_NE(texture, nullptr);
    warm_up_renderer(texture, kFontTextureWidth, kFontTextureHeight);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The atlas is neither built nor given a texture: a worker may still be filling it.
    EXPECT_FALSE(atlas_.IsBuilt());
    EXPECT_EQ(atlas_.TexPixelsAlpha8, nullptr);
    EXPECT_EQ(atlas_.TexPixelsRGBA32, nullptr);
    EXPECT_EQ(atlas_.TexID, nullptr);
    EXPECT_EQ(ImGui::GetIO().Fonts, &atlas_);
    // Without alpha pixels the texture is left alone.
    EXPECT_FALSE(fill_alpha_font_texture(atlas_, texture));
    EXPECT_EQ(atlas_.TexID, nullptr);
}

TEST_F(FontTextureTest, TheAlphaTextureDrawsWhatTheRenderersOwnDraws) {
    const std::vector<std::uint8_t> expected = reference();
    EXPECT_GT(font_texture_inked(expected), 200u);  // the text is there to compare

    start_renderer();
    const ImTextureID texture = create_renderer_objects();
    ASSERT_NE(texture, nullptr);
    // As while the program waits for the atlas: the drawing code made ahead changes no frame.
    warm_up_renderer(texture, kFontTextureWidth, kFontTextureHeight);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas_.GetTexDataAsAlpha8(&pixels, &w, &h);  // as the worker bakes it
    ASSERT_TRUE(fill_alpha_font_texture(atlas_, texture));
    EXPECT_EQ(atlas_.TexID, texture);
    EXPECT_TRUE(draw_text() == expected);
    // The atlas's pixels can go once the texture holds them.
    atlas_.ClearTexData();
    EXPECT_TRUE(draw_text() == expected);
}

TEST_F(FontTextureTest, AnAtlasWithoutPixelsGetsTheRenderersOwnTexture) {
    const std::vector<std::uint8_t> expected = reference();
    start_renderer();
    const ImTextureID texture = create_renderer_objects();
    ASSERT_NE(texture, nullptr);
    warm_up_renderer(texture, kFontTextureWidth, kFontTextureHeight);
    // The worker made nothing: the fonts are built here, as the program does then.
    ASSERT_FALSE(fill_alpha_font_texture(atlas_, texture));
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ASSERT_TRUE(ImGui_ImplOpenGL3_CreateFontsTexture());
    EXPECT_TRUE(draw_text() == expected);
}

}  // namespace
}  // namespace korvel::shell
