#pragma once
// Putting frames on the window. The picture is kept in an offscreen framebuffer of the drawable's
// size, so a frame that changes only in places is rendered only there and then copied to the window
// whole. Without framebuffer objects (or with an incomplete one) every frame is drawn whole straight
// into the window, as a plain renderer does.
#include <SDL_opengl.h>

#include "ui/kit/damage.hpp"

struct ImDrawData;

namespace korvel::shell {

class FrameOutput {
  public:
    // Needs the window's GL context current; `offscreen` false draws every frame whole into the window.
    explicit FrameOutput(bool offscreen = true);
    ~FrameOutput();  // with the context still current
    FrameOutput(const FrameOutput&) = delete;
    FrameOutput& operator=(const FrameOutput&) = delete;

    // Renders what `damage` names of the frame and leaves the whole picture in the window's back
    // buffer, to be swapped. Returns the pixels rendered (cleared and drawn), the whole drawable when
    // it had to draw everything.
    long long draw(ImDrawData& data, const ui::FrameTarget& target, const ui::Damage& damage);
    // Whether frames go through the offscreen picture (false after a fallback).
    bool offscreen() const { return offscreen_; }
    // The offscreen picture's framebuffer object, 0 when there is none.
    GLuint framebuffer() const { return framebuffer_; }

  private:
    bool ensure_target(int width, int height);
    void release();
    void draw_whole(ImDrawData& data, const ui::FrameTarget& target);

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
    bool offscreen_ = false;
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool fresh_ = true;  // the offscreen picture holds nothing yet
};

}  // namespace korvel::shell
