// The widget kit's gallery: every page of kit elements drawn in the dark and the light theme and
// written as <page>-dark.png and <page>-light.png for a person to look at.
//   korvel-gallery --out DIR [--page NAME]   draw the pages (or one page) into DIR
//   korvel-gallery --list                    print each page's name, width and height
#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "gallery/gallery.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/kit.hpp"
#include "ui/kit/theme.hpp"

namespace {

using namespace korvel;
using gallery::GalleryPage;

// Enough frames for whatever opens or moves on the first frame to settle; the clock is fixed. A
// window made in the first frame takes the pointer from the second, whatever the page before left.
constexpr int kFrames = 4;
constexpr int kRestFrame = 2;  // the frame that comes after the hover-tip delay
constexpr float kFrameSeconds = 1.0f / 60.0f;

int fail(const std::string& what) {
    std::fprintf(stderr, "korvel-gallery: %s\n", what.c_str());
    return 1;
}

int usage() {
    std::fprintf(stderr, "usage: korvel-gallery --out DIR [--page NAME]\n       korvel-gallery --list\n");
    return 2;
}

int width_of(const GalleryPage& p) {
    return int(std::lround(p.size.width));
}
int height_of(const GalleryPage& p) {
    return int(std::lround(p.size.height));
}

// A window and its GL context, torn down in reverse order.
struct Display {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool sdl = false, imgui = false, renderer = false;
    ~Display() {
        if (renderer) ImGui_ImplOpenGL3_Shutdown();
        if (imgui) ImGui::DestroyContext();
        if (gl != nullptr) SDL_GL_DeleteContext(gl);
        if (window != nullptr) SDL_DestroyWindow(window);
        if (sdl) SDL_Quit();
    }
};

// Draws the page's frames in the current theme with a kit of its own and returns the last frame's
// pixels, top row first, RGB.
std::vector<unsigned char> render_page(const GalleryPage& page) {
    const int w = width_of(page), h = height_of(page);
    ImGuiIO& io = ImGui::GetIO();
    ui::Kit kit(&gallery::gallery_shell());
    std::vector<unsigned char> pixels(std::size_t(w) * std::size_t(h) * 3);
    for (int frame = 0; frame < kFrames; ++frame) {
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) {
        }
        // No pointer unless the page places one: every page looks the same on every run. A resting
        // pointer's third frame comes after the hover-tip delay.
        io.DisplaySize = ImVec2(page.size.width, page.size.height);
        io.DisplayFramebufferScale = ImVec2(1, 1);
        io.DeltaTime =
            page.pointer && frame == kRestFrame ? float(ui::Kit::kTipDelay) + kFrameSeconds : kFrameSeconds;
        io.MousePos = page.pointer ? ImVec2(page.pointer->x, page.pointer->y) : ImVec2(-FLT_MAX, -FLT_MAX);
        io.KeyMap[ImGuiKey_Tab] = ImGuiKey_Tab;
        io.KeysDown[ImGuiKey_Tab] = page.keyboard_focus && frame == 1;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        kit.begin_frame(page.keyboard_focus);
        {
            ui::HostWindow host(kit, "gallery", ui::Rect{0, 0, page.size.width, page.size.height});
            page.draw(host.ui());
        }
        kit.end_frame();
        ImGui::Render();
        // The renderer draws the page into the bottom-left corner of the window's drawable: GL's origin.
        const ImVec4 base = ImGui::ColorConvertU32ToFloat4(ui::to_im_color(ui::current_theme().fill_base));
        glClearColor(base.x, base.y, base.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (frame == kFrames - 1) {
            // The back buffer, before the swap leaves it undefined; GL's rows run bottom to top.
            std::vector<unsigned char> rows(pixels.size());
            glReadBuffer(GL_BACK);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
            const std::size_t stride = std::size_t(w) * 3;
            for (int y = 0; y < h; ++y)
                std::memcpy(&pixels[std::size_t(y) * stride], &rows[std::size_t(h - 1 - y) * stride], stride);
        }
        SDL_GL_SwapWindow(SDL_GL_GetCurrentWindow());
    }
    return pixels;
}

int run(const std::filesystem::path& out, const std::vector<const GalleryPage*>& pages) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec || !std::filesystem::is_directory(out))
        return fail("cannot make the output folder " + out.string() + ": " +
                    (ec ? ec.message() : std::string("not a folder")));

    int window_w = 1, window_h = 1;
    for (const GalleryPage* p : pages) {
        window_w = std::max(window_w, width_of(*p));
        window_h = std::max(window_h, height_of(*p));
    }

    Display d;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(std::string("no video: ") + SDL_GetError());
    d.sdl = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    d.window = SDL_CreateWindow("Korvel gallery", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, window_w,
                                window_h, SDL_WINDOW_OPENGL);
    if (d.window == nullptr) return fail(std::string("cannot open the window: ") + SDL_GetError());
    d.gl = SDL_GL_CreateContext(d.window);
    if (d.gl == nullptr) return fail(std::string("cannot create the OpenGL 3.3 context: ") + SDL_GetError());
    if (SDL_GL_MakeCurrent(d.window, d.gl) != 0)
        return fail(std::string("cannot use the OpenGL context: ") + SDL_GetError());
    SDL_GL_SetSwapInterval(0);
    SDL_ShowCursor(SDL_DISABLE);
    int drawable_w = 0, drawable_h = 0;
    SDL_GL_GetDrawableSize(d.window, &drawable_w, &drawable_h);
    if (drawable_w < window_w || drawable_h < window_h)
        return fail("the window is " + std::to_string(drawable_w) + "x" + std::to_string(drawable_h) +
                    ", smaller than the pages need (" + std::to_string(window_w) + "x" +
                    std::to_string(window_h) + ")");

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    d.imgui = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    const float ppp = gallery::gallery_shell().pixels_per_point();
    ui::use_fonts(ppp);
    ui::install_styles(ppp);
    if (!ImGui_ImplOpenGL3_Init("#version 150")) return fail("the OpenGL renderer did not start");
    d.renderer = true;

    for (const GalleryPage* page : pages) {
        for (const bool dark : {true, false}) {
            ui::set_dark_mode(dark);
            const std::vector<unsigned char> pixels = render_page(*page);
            if (const GLenum err = glGetError(); err != GL_NO_ERROR)
                return fail("OpenGL error " + std::to_string(err) + " on page " + std::string(page->name));
            const std::filesystem::path file =
                out / (std::string(page->name) + (dark ? "-dark.png" : "-light.png"));
            const int w = width_of(*page), h = height_of(*page);
            if (stbi_write_png(file.c_str(), w, h, 3, pixels.data(), w * 3) == 0)
                return fail("cannot write " + file.string());
            std::printf("%s %dx%d\n", file.c_str(), w, h);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> out;
    std::optional<std::string_view> only;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--list") {
            list = true;
        } else if ((arg == "--out" || arg == "--page") && i + 1 < argc) {
            if (arg == "--out")
                out = argv[++i];
            else
                only = argv[++i];
        } else {
            return usage();
        }
    }
    const auto all = gallery::gallery_pages();
    if (list) {
        for (const GalleryPage& p : all)
            std::printf("%.*s %d %d\n", int(p.name.size()), p.name.data(), width_of(p), height_of(p));
        return 0;
    }
    if (!out || out->empty()) return usage();
    std::vector<const GalleryPage*> pages;
    for (const GalleryPage& p : all)
        if (!only || p.name == *only) pages.push_back(&p);
    if (pages.empty()) {
        std::string names;
        for (const GalleryPage& p : all) names += " " + std::string(p.name);
        return fail("no page named \"" + std::string(*only) + "\"; the pages are:" + names);
    }
    return run(*out, pages);
}
