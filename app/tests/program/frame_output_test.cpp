// Frames put on a window, rendered only where they changed (copied to the window, or through an
// offscreen picture), must leave exactly the pixels a whole render of the same frame leaves. Runs under Xvfb
// with a real GL context.
#include "program/frame_output.hpp"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Xlib's macros (None, Bool, Status...) come after every other header.
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include "gl_context.hpp"

namespace korvel::shell {
namespace {

// A framebuffer of its own into which every frame is rendered whole: what the screen must show.
struct Reference {
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC gen_renderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bind_renderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer = nullptr;
    GLuint fbo = 0, colour = 0;
    int width = 0, height = 0;

    template <typename F>
    static void load(F& f, const char* name) {
        f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
        ASSERT_NE(f, nullptr) << name;
    }
    void init() {
        load(gen_framebuffers, "glGenFramebuffers");
        load(delete_framebuffers, "glDeleteFramebuffers");
        load(bind_framebuffer, "glBindFramebuffer");
        load(gen_renderbuffers, "glGenRenderbuffers");
        load(delete_renderbuffers, "glDeleteRenderbuffers");
        load(bind_renderbuffer, "glBindRenderbuffer");
        load(renderbuffer_storage, "glRenderbufferStorage");
        load(framebuffer_renderbuffer, "glFramebufferRenderbuffer");
    }
    void release() {
        if (fbo != 0) delete_framebuffers(1, &fbo);
        if (colour != 0) delete_renderbuffers(1, &colour);
        fbo = colour = 0;
    }
    void render(ImDrawData& data, const ui::FrameTarget& target) {
        if (target.width != width || target.height != height) {
            release();
            gen_renderbuffers(1, &colour);
            bind_renderbuffer(GL_RENDERBUFFER, colour);
            renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, target.width, target.height);
            gen_framebuffers(1, &fbo);
            bind_framebuffer(GL_FRAMEBUFFER, fbo);
            framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
            width = target.width;
            height = target.height;
        }
        bind_framebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, target.width, target.height);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(target.clear[0], target.clear[1], target.clear[2], target.clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(&data);
        bind_framebuffer(GL_FRAMEBUFFER, 0);
    }
    // A whole render into the back buffer of `other`, a window of the pixel format of the one shown,
    // whose blending may round otherwise than a framebuffer object's; `gl` is current on `shown` again
    // afterwards. The switch may cost `shown` its back buffer's pixels, which frames shown by copies
    // must not need.
    std::vector<std::uint8_t> render_in(SDL_Window* other, SDL_Window* shown, SDL_GLContext gl,
                                        ImDrawData& data, const ui::FrameTarget& target) {
        // Of the size of the picture: the renderer's tiles start at a window's top row, and a blend
        // across a tile's edge may round otherwise.
        int w = 0, h = 0;
        SDL_GetWindowSize(other, &w, &h);
        if (w != target.width || h != target.height) {
            SDL_SetWindowSize(other, target.width, target.height);
            SDL_PumpEvents();
        }
        SDL_GL_MakeCurrent(other, gl);
        bind_framebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, target.width, target.height);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(target.clear[0], target.clear[1], target.clear[2], target.clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(&data);
        std::vector<std::uint8_t> out = read(0, target.width, target.height, 4);
        SDL_GL_MakeCurrent(shown, gl);
        return out;
    }
    // The pixels of `framebuffer`, `channels` bytes each, bottom row first.
    std::vector<std::uint8_t> read(GLuint framebuffer, int w, int h, int channels) {
        std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * std::size_t(channels));
        bind_framebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glReadBuffer(framebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, channels == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, out.data());
        bind_framebuffer(GL_READ_FRAMEBUFFER, 0);
        return out;
    }
};

// What the X server shows of the window, as RGB bottom row first (as GL reads pixels).
std::vector<std::uint8_t> frame_output_window_pixels(SDL_Window* window, int w, int h) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, unsigned(w), unsigned(h),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(w) * std::size_t(h) * 3);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            out.insert(out.end(), {std::uint8_t((p & image->red_mask) >> 16), std::uint8_t((p & image->green_mask) >> 8),
                                   std::uint8_t(p & image->blue_mask)});
        }
    XDestroyImage(image);
    return out;
}

std::vector<std::uint8_t> frame_output_rgb(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> out;
    out.reserve(rgba.size() / 4 * 3);
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return out;
}

// What one frame of the sequence shows.
struct Scene {
    std::string value = "12.5";
    int rows = 3;
    bool popup = false;
    std::string popup_text = "Write 1 register?";
    bool light = false;
    int progress = 0;
    int width = 800, height = 600;
};

void frame_output_draw_scene(const Scene& s) {
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    ImGui::SetNextWindowSize(ImVec2(420, 400));
    ImGui::Begin("Registers", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::Text("Value: %s", s.value.c_str());
    ImGui::ProgressBar(float(s.progress % 100) / 100.0f);
    for (int r = 0; r < s.rows; ++r) ImGui::Text("Row %d  holding register %d = %d", r, 40001 + r, r * 7 + s.progress);
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(float(s.width) - 300, 60));
    ImGui::SetNextWindowSize(ImVec2(260, 140));
    ImGui::Begin("Status", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::Text("Requests: %d", 1000 + s.progress * 13);
    ImGui::Text("Errors: %d", s.progress / 7);
    ImGui::End();
    if (s.popup) ImGui::OpenPopup("confirm");
    ImGui::SetNextWindowPos(ImVec2(200, 250));
    if (ImGui::BeginPopupModal("confirm", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(s.popup_text.c_str());
        ImGui::Button("Write");
        if (!s.popup) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

class FrameOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        testing::ask_for_programs_gl_context();
        window_ = SDL_CreateWindow("frame output", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        // Hidden, so that it covers nothing: where frames shown by copies to the window are drawn whole
        // for reference.
        twin_ =
            SDL_CreateWindow("frame output reference", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(twin_, nullptr) << SDL_GetError();
        gl_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(gl_, nullptr) << SDL_GetError();
        SDL_GL_MakeCurrent(window_, gl_);
        SDL_GL_SetSwapInterval(0);
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.Fonts->AddFontDefault();
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 150"));
        reference_.init();
    }
    void TearDown() override {
        if (gl_ != nullptr) {
            reference_.release();
            ImGui_ImplOpenGL3_Shutdown();
        }
        if (ImGui::GetCurrentContext() != nullptr) ImGui::DestroyContext();
        if (gl_ != nullptr) SDL_GL_DeleteContext(gl_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        if (twin_ != nullptr) SDL_DestroyWindow(twin_);
        SDL_Quit();
    }

    // Draws the scenes one after the other through a tracker and the output, and after each compares
    // the kept picture and what the window shows with a whole render of the same frame. Returns the
    // pixels rendered over all frames after the first.
    long long run(const std::vector<Scene>& scenes, bool keep = true, bool copy = true) {
        window_checks_ = 0;
        FrameOutput output(keep, copy);
        // Xvfb's Mesa copies parts of the back buffer to the window: no offscreen picture is needed.
        EXPECT_EQ(output.copies_to_front(), keep && copy);
        const bool offscreen = keep && !copy;
        EXPECT_EQ(output.offscreen(), offscreen);
        ui::DamageTracker tracker;
        long long rendered = 0;
        int none = 0, partial = 0, drawn_frames = 0;
        for (std::size_t i = 0; i < scenes.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const Scene& s = scenes[i];
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            if (w != s.width || h != s.height) {
                SDL_SetWindowSize(window_, s.width, s.height);
                SDL_PumpEvents();
                tracker.invalidate();  // as the program does on the resize event
            }
            ImGuiIO& io = ImGui::GetIO();
            io.DisplaySize = ImVec2(float(s.width), float(s.height));
            io.DeltaTime = 1.0f / 60.0f;
            if (s.light)
                ImGui::StyleColorsLight();
            else
                ImGui::StyleColorsDark();
            ImGui_ImplOpenGL3_NewFrame();
            ImGui::NewFrame();
            frame_output_draw_scene(s);
            ImGui::Render();
            ImDrawData& data = *ImGui::GetDrawData();
            ui::FrameTarget target{s.width, s.height, {}};
            target.clear = s.light ? std::array<float, 4>{0.94f, 0.94f, 0.95f, 1} : std::array<float, 4>{0.1f, 0.11f, 0.12f, 1};

            const ui::Damage damage = tracker.track(data, target);
            const bool drawn = !damage.none();
            if (drawn) {
                ++drawn_frames;
                const long long n = output.draw(data, target, damage);
                if (i > 0) rendered += n;
                output.show(window_);
            }
            none += damage.none();
            partial += !damage.none() && !damage.everything;
            EXPECT_TRUE(i > 0 || damage.everything);
            // The first frame goes only to the window; every frame drawn after it goes through the picture.
            if (offscreen && i == 0) {
                EXPECT_EQ(output.framebuffer(), 0u);
            }
            if (offscreen && drawn_frames >= 2) {
                EXPECT_NE(output.framebuffer(), 0u);
            }
            if (keep && copy) {
                EXPECT_EQ(output.framebuffer(), 0u);
            }
            const bool picture = offscreen && output.framebuffer() != 0;
            std::vector<std::uint8_t> shown;
            if (picture) shown = reference_.read(output.framebuffer(), s.width, s.height, 4);
            const std::vector<std::uint8_t> front = frame_output_window_pixels(window_, s.width, s.height);
            std::vector<std::uint8_t> whole;
            if (keep && copy) {
                whole = reference_.render_in(twin_, window_, gl_, data, target);
            } else {
                reference_.render(data, target);
                whole = reference_.read(reference_.fbo, s.width, s.height, 4);
            }
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            if (picture) {
                EXPECT_TRUE(shown == whole) << "the kept picture differs from a whole render";
            }
            // A window system may give the GL its new size only after the frame of a resize: the
            // window shows the right picture from the frame after, as with whole redraws.
            const bool resized = i > 0 && (s.width != scenes[i - 1].width || s.height != scenes[i - 1].height);
            int wd = 0, hd = 0;
            SDL_GL_GetDrawableSize(window_, &wd, &hd);
            if (!resized && wd == s.width && hd == s.height) {
                const std::vector<std::uint8_t> expected = frame_output_rgb(whole);
                std::size_t differ = 0, first = 0;
                for (std::size_t k = 0; k < std::min(front.size(), expected.size()); ++k)
                    if (front[k] != expected[k] && differ++ == 0) first = k;
                EXPECT_TRUE(front == expected) << "the window differs from a whole render in " << differ
                                               << " bytes, first at pixel " << first / 3 << " of "
                                               << s.width << "×" << s.height;
                ++window_checks_;
            }
        }
        partial_frames_ = partial;
        unchanged_frames_ = none;
        return rendered;
    }

    SDL_Window* window_ = nullptr;
    SDL_Window* twin_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    Reference reference_;
    int partial_frames_ = 0;
    int unchanged_frames_ = 0;
    int window_checks_ = 0;
};

std::vector<Scene> frame_output_sequence() {
    std::vector<Scene> scenes;
    Scene s;
    scenes.push_back(s);
    scenes.push_back(s);  // unchanged
    s.value = "12.5 degrees Celsius";  // text grows
    scenes.push_back(s);
    s.value = "9";  // and shrinks
    scenes.push_back(s);
    s.rows = 4;  // a row appears
    scenes.push_back(s);
    s.popup = true;  // a popup opens over both windows
    scenes.push_back(s);
    scenes.push_back(s);
    s.popup_text = "Write 12 registers to unit 10?";
    scenes.push_back(s);
    s.popup = false;  // and closes
    scenes.push_back(s);
    scenes.push_back(s);
    for (int i = 0; i < 12; ++i) {  // counters tick in both windows
        s.progress = i * 3;
        scenes.push_back(s);
    }
    s.width = 900;  // the window grows
    s.height = 640;
    scenes.push_back(s);
    s.progress = 50;
    scenes.push_back(s);
    s.light = true;  // the theme changes
    scenes.push_back(s);
    s.progress = 51;
    s.rows = 2;
    scenes.push_back(s);
    s.width = 700;  // and shrinks
    s.height = 500;
    scenes.push_back(s);
    s.value = "-3276.8";
    scenes.push_back(s);
    return scenes;
}

TEST_F(FrameOutputTest, PartialRedrawsShowWhatAWholeRedrawShows) {
    run(frame_output_sequence());
    EXPECT_GE(partial_frames_, 12);
    EXPECT_GE(unchanged_frames_, 1);
    EXPECT_GE(window_checks_, 20);
}

TEST_F(FrameOutputTest, WithoutCopiesToTheWindowEachFrameIsSwappedWhole) {
    run(frame_output_sequence(), true, false);
    EXPECT_GE(partial_frames_, 12);
    EXPECT_GE(window_checks_, 20);
}


TEST_F(FrameOutputTest, ACounterCostsAFractionOfTheWindow) {
    std::vector<Scene> scenes;
    Scene s;
    for (int i = 0; i < 6; ++i) {
        s.progress = i * 20;  // the bar, a row and the counters
        scenes.push_back(s);
    }
    const long long rendered = run(scenes);
    EXPECT_LT(rendered, 5LL * 800 * 600 / 2);
    EXPECT_EQ(partial_frames_, 5);
}

}  // namespace
}  // namespace korvel::shell
