#include "program/frame_output.hpp"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace korvel::shell {
namespace {

template <typename F>
bool fo_load(F& f, const char* name) {
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return f != nullptr;
}

// The GLX copy of a part of the back buffer to the window, when the window is an X11 one and its GL
// offers it.
FrameOutput::CopySubBuffer fo_copy_sub_buffer(void*& display, unsigned long& drawable) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return nullptr;
    using CurrentDisplay = void* (*)();
    using CurrentDrawable = unsigned long (*)();
    using CurrentContext = void* (*)();
    using QueryContext = int (*)(void*, void*, int, int*);
    using QueryExtensions = const char* (*)(void*, int);
    CurrentDisplay current_display = nullptr;
    CurrentDrawable current_drawable = nullptr;
    CurrentContext current_context = nullptr;
    QueryContext query_context = nullptr;
    QueryExtensions query_extensions = nullptr;
    FrameOutput::CopySubBuffer copy = nullptr;
    if (!fo_load(current_display, "glXGetCurrentDisplay") || !fo_load(current_drawable, "glXGetCurrentDrawable") ||
        !fo_load(current_context, "glXGetCurrentContext") || !fo_load(query_context, "glXQueryContext") ||
        !fo_load(query_extensions, "glXQueryExtensionsString") || !fo_load(copy, "glXCopySubBufferMESA"))
        return nullptr;
    display = current_display();
    drawable = current_drawable();
    void* context = current_context();
    if (display == nullptr || drawable == 0 || context == nullptr) return nullptr;
    constexpr int kGlxScreen = 0x800C;
    int screen = 0;
    if (query_context(display, context, kGlxScreen, &screen) != 0) return nullptr;
    const char* extensions = query_extensions(display, screen);
    if (extensions == nullptr) return nullptr;
    // A whole word of the list, not a prefix of a longer name.
    const std::string_view list(extensions), name("GLX_MESA_copy_sub_buffer");
    for (std::size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1)) {
        const bool starts = at == 0 || list[at - 1] == ' ';
        const bool ends = at + name.size() == list.size() || list[at + name.size()] == ' ';
        if (starts && ends) return copy;
    }
    return nullptr;
}

}  // namespace

FrameOutput::FrameOutput(bool keep_picture, bool copy_to_front) {
    if (!keep_picture) return;
    // Where parts of the back buffer can be copied to the window, the window itself keeps the picture.
    if (copy_to_front) copy_sub_buffer_ = fo_copy_sub_buffer(display_, drawable_);
    if (copy_sub_buffer_ != nullptr) return;
    offscreen_ = fo_load(gl_.gen_framebuffers, "glGenFramebuffers") &&
                 fo_load(gl_.delete_framebuffers, "glDeleteFramebuffers") &&
                 fo_load(gl_.bind_framebuffer, "glBindFramebuffer") &&
                 fo_load(gl_.gen_renderbuffers, "glGenRenderbuffers") &&
                 fo_load(gl_.delete_renderbuffers, "glDeleteRenderbuffers") &&
                 fo_load(gl_.bind_renderbuffer, "glBindRenderbuffer") &&
                 fo_load(gl_.renderbuffer_storage, "glRenderbufferStorage") &&
                 fo_load(gl_.framebuffer_renderbuffer, "glFramebufferRenderbuffer") &&
                 fo_load(gl_.check_framebuffer_status, "glCheckFramebufferStatus") &&
                 fo_load(gl_.blit_framebuffer, "glBlitFramebuffer");
}

FrameOutput::~FrameOutput() {
    release();
}

void FrameOutput::release() {
    if (!offscreen_) return;
    if (framebuffer_ != 0) gl_.delete_framebuffers(1, &framebuffer_);
    if (colour_ != 0) gl_.delete_renderbuffers(1, &colour_);
    framebuffer_ = colour_ = 0;
    width_ = height_ = 0;
    fresh_ = true;
}

bool FrameOutput::ensure_target(int width, int height) {
    if (!offscreen_) return false;
    if (framebuffer_ != 0 && width == width_ && height == height_) return true;
    release();
    while (glGetError() != GL_NO_ERROR) {
    }
    gl_.gen_renderbuffers(1, &colour_);
    gl_.bind_renderbuffer(GL_RENDERBUFFER, colour_);
    gl_.renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl_.bind_renderbuffer(GL_RENDERBUFFER, 0);
    gl_.gen_framebuffers(1, &framebuffer_);
    gl_.bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    const bool complete = gl_.check_framebuffer_status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl_.bind_framebuffer(GL_FRAMEBUFFER, 0);
    if (!complete || glGetError() != GL_NO_ERROR) {
        // The window is drawn straight from now on.
        release();
        offscreen_ = false;
        return false;
    }
    width_ = width;
    height_ = height;
    fresh_ = true;
    return true;
}

void FrameOutput::draw_whole(ImDrawData& data, const ui::FrameTarget& target) {
    const auto& c = target.clear;
    glViewport(0, 0, target.width, target.height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(&data);
}

bool FrameOutput::draw_places(ImDrawData& data, const ui::FrameTarget& target, const ui::Damage& damage,
                              long long& drawn) {
    ui::DamageClip clip(data, damage.rects);
    if (!clip.exact()) return false;
    const auto& c = target.clear;
    glViewport(0, 0, target.width, target.height);
    glClearColor(c[0], c[1], c[2], c[3]);
    glEnable(GL_SCISSOR_TEST);
    drawn = 0;
    for (const ui::PixelBox& r : damage.rects) {
        glScissor(r.x0, target.height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
        glClear(GL_COLOR_BUFFER_BIT);
        drawn += r.area();
    }
    glDisable(GL_SCISSOR_TEST);
    // A list whose commands all lie outside the changed places has none left; the renderer would
    // still upload its vertices, so it is left out.
    lists_.clear();
    for (int i = 0; i < data.CmdListsCount; ++i)
        if (data.CmdLists[i]->CmdBuffer.Size > 0) lists_.push_back(data.CmdLists[i]);
    ImDrawData cut = data;
    cut.CmdLists = lists_.data();
    cut.CmdListsCount = int(lists_.size());
    ImGui_ImplOpenGL3_RenderDrawData(&cut);
    return true;
}

long long FrameOutput::draw(ImDrawData& data, const ui::FrameTarget& target, const ui::Damage& damage) {
    const long long whole = (long long)std::max(target.width, 0) * std::max(target.height, 0);
    copy_.clear();
    if (copy_sub_buffer_ != nullptr && target.width > 0 && target.height > 0) {
        // Only the changed places are copied to the window, which keeps the rest; what else the back
        // buffer holds is never shown.
        const bool kept = target.width == width_ && target.height == height_;
        width_ = target.width;
        height_ = target.height;
        long long drawn = 0;
        if (kept && !damage.everything && draw_places(data, target, damage, drawn)) {
            copy_ = damage.rects;
            return drawn;
        }
        // A whole frame is swapped, which also follows a window whose size the GL has not seen yet.
        draw_whole(data, target);
        return whole;
    }
    // The first frame goes straight to the window: it is drawn whole anyway, and making the picture
    // and copying it out would delay what is seen first (on a software renderer, by more than the
    // drawing itself). The next frame drawn makes the picture and draws it whole.
    const bool first = first_;
    first_ = false;
    if (first || target.width <= 0 || target.height <= 0 || !ensure_target(target.width, target.height)) {
        draw_whole(data, target);
        return whole;
    }
    long long drawn = whole;
    gl_.bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
    const bool all = damage.everything || fresh_ || !draw_places(data, target, damage, drawn);
    if (all) {
        draw_whole(data, target);
        drawn = whole;
    }
    fresh_ = false;
    // The window's back buffer holds nothing to count on after a swap: it gets the whole picture.
    gl_.bind_framebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    gl_.bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl_.blit_framebuffer(0, 0, target.width, target.height, 0, 0, target.width, target.height,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl_.bind_framebuffer(GL_FRAMEBUFFER, 0);
    return drawn;
}

void FrameOutput::show(SDL_Window* window) {
    if (copy_.empty()) {
        SDL_GL_SwapWindow(window);
        return;
    }
    // The copy flushes the rendering first; its rectangles count from the bottom left.
    for (const ui::PixelBox& r : copy_)
        copy_sub_buffer_(display_, drawable_, r.x0, height_ - r.y1, r.x1 - r.x0, r.y1 - r.y0);
    copy_.clear();
}

}  // namespace korvel::shell
