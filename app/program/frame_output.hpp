#pragma once
// Putting frames on the window, so that a frame that changes only in places is rendered only there.
// Where the GL offers to copy a part of the back buffer to the window (GLX_MESA_copy_sub_buffer: Mesa
// on X11, software renderers included), those places are rendered into the back buffer and only they
// are copied to the window, which keeps the rest; a frame drawn whole is swapped. Elsewhere the
// picture is kept in an offscreen framebuffer of the drawable's size, copied whole to the back buffer
// and swapped. Without framebuffer objects (or with an incomplete one) every frame is drawn whole
// straight into the window, as a plain renderer does.
#include <SDL.h>
#include <SDL_opengl.h>

#include <vector>

#include "ui/kit/damage.hpp"

struct ImDrawData;

namespace korvel::shell {

class FrameOutput {
  public:
    // Needs the window's GL context current; `keep_picture` false draws every frame whole into the
    // window, `copy_to_front` false keeps the picture offscreen and shows every frame by a swap.
    explicit FrameOutput(bool keep_picture = true, bool copy_to_front = true);
    ~FrameOutput();  // with the context still current
    FrameOutput(const FrameOutput&) = delete;
    FrameOutput& operator=(const FrameOutput&) = delete;

    // Renders what `damage` names of the frame into the back buffer, or into the offscreen picture and
    // from there whole into the back buffer (the first frame only into the back buffer, whole: the
    // picture is made by the next). Returns the pixels rendered (cleared and drawn), the whole drawable
    // when it had to draw everything.
    long long draw(ImDrawData& data, const ui::FrameTarget& target, const ui::Damage& damage);
    // Shows what the last `draw` changed: a copy of its places to the window, or a swap.
    void show(SDL_Window* window);
    // Whether partial frames are shown by copying their places (false: by a swap of the whole).
    bool copies_to_front() const { return copy_sub_buffer_ != nullptr; }

    using CopySubBuffer = void (*)(void* display, unsigned long drawable, int x, int y, int w, int h);
    // Whether frames go through the offscreen picture (false when they are copied to the window, and
    // after a fallback).
    bool offscreen() const { return offscreen_; }
    // The offscreen picture's framebuffer object, 0 when there is none.
    GLuint framebuffer() const { return framebuffer_; }

  private:
    bool ensure_target(int width, int height);
    void release();
    void draw_whole(ImDrawData& data, const ui::FrameTarget& target);
    // Clears and draws only the places of `damage` into the bound framebuffer, setting `drawn` to their
    // pixels; false (nothing drawn) when the frame's commands cannot be cut to them.
    bool draw_places(ImDrawData& data, const ui::FrameTarget& target, const ui::Damage& damage,
                     long long& drawn);

    struct Gl {
        PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
        PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
        PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
        PFNGLGENRENDERBUFFERSPROC gen_renderbuffers = nullptr;
        PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers = nullptr;
        PFNGLBINDRENDERBUFFERPROC bind_renderbuffer = nullptr;
        PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage = nullptr;
        PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer = nullptr;
        PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status = nullptr;
        PFNGLBLITFRAMEBUFFERPROC blit_framebuffer = nullptr;
    } gl_;
    // GLX, taken through SDL so that no X11 header is needed; the display is an opaque pointer.
    CopySubBuffer copy_sub_buffer_ = nullptr;
    void* display_ = nullptr;
    unsigned long drawable_ = 0;
    std::vector<ui::PixelBox> copy_;  // the places of the last frame to copy to the window; empty: swap
    std::vector<ImDrawList*> lists_;  // the lists a partial frame draws
    bool offscreen_ = false;
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
    // The offscreen picture's size, or where frames are copied the size of the last frame drawn (0: none).
    int width_ = 0;
    int height_ = 0;
    bool fresh_ = true;  // the offscreen picture holds nothing yet
    bool first_ = true;  // no frame drawn yet
};

}  // namespace korvel::shell
