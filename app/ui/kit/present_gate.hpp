#pragma once
// Skipping the GPU work of frames that would show what is already on screen. The toolkit still runs
// every frame (input, animations); only the render and the swap of an identical frame are left out.
#include <array>
#include <cstddef>
#include <vector>

struct ImDrawData;

namespace korvel::ui {

// What a frame is drawn into besides its draw data.
struct FrameTarget {
    int width = 0;  // the drawable in pixels
    int height = 0;
    std::array<float, 4> clear{};
};

// Flattens everything that decides a frame's pixels into `out`: the display position, size and
// framebuffer scale, the target, and per draw list the vertices, indices and every command's clip
// rectangle, texture, offsets, element count and callback. Two frames draw the same pixels when their
// bytes are equal.
void flatten_frame(const ImDrawData& data, const FrameTarget& target, std::vector<std::byte>& out);

// True when the frame has a draw callback of its own; what a callback draws cannot be compared.
bool has_user_callback(const ImDrawData& data);

class PresentGate {
  public:
    // Whether the frame must be rendered and swapped. False only when it equals the last frame this
    // gate let through and nothing invalidated the screen since; a true answer counts as presented.
    bool should_present(const ImDrawData& data, const FrameTarget& target);
    // The picture on screen may be gone (exposed, resized, restored, a new context): the next frame
    // presents whatever it holds.
    void invalidate() { valid_ = false; }

  private:
    std::vector<std::byte> presented_;
    std::vector<std::byte> current_;
    bool valid_ = false;
};

}  // namespace korvel::ui
