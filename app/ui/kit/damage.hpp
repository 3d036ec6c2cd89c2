#pragma once
// Which parts of the window a frame changes. The drawable is split into tiles; a tile's pixels follow
// from the clear colour and the triangles that can touch it, in draw order, with their texture and
// scissor. A tile whose triangles differ from the frame on screen is damaged, and only the damaged
// rectangles are rendered again.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <vector>

namespace korvel::ui {

// What a frame is drawn into besides its draw data.
struct FrameTarget {
    int width = 0;  // the drawable in pixels
    int height = 0;
    std::array<float, 4> clear{};
};

// A rectangle of framebuffer pixels, top row first; [x0, x1) × [y0, y1).
struct PixelBox {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long long area() const { return empty() ? 0 : (long long)(x1 - x0) * (y1 - y0); }
    bool operator==(const PixelBox&) const = default;
};

PixelBox intersect(const PixelBox& a, const PixelBox& b);

// The framebuffer the renderer draws a frame's data into: its display size times its scale.
PixelBox framebuffer_of(const ImDrawData& data);

// The pixels a command may draw into: its clip rectangle turned into the scissor box exactly as the
// OpenGL renderer does it (truncations included), limited to the framebuffer.
PixelBox scissor_of(const ImDrawData& data, const ImDrawCmd& cmd);

struct Damage {
    bool everything = false;    // draw the whole frame
    std::vector<PixelBox> rects;  // else these, disjoint; none: the frame equals the one on screen
    bool none() const { return !everything && rects.empty(); }
    long long pixels(int width, int height) const;
};

class DamageTracker {
  public:
    static constexpr int kTile = 64;
    static constexpr std::size_t kMaxRects = 4;

    // What must be drawn again to turn the last frame this tracker saw into this one; the frame then
    // counts as the one on screen.
    Damage track(const ImDrawData& data, const FrameTarget& target);
    // The picture on screen may be gone (exposed, resized): the next frame is drawn whole, and so is the
    // one after it, since a window system may give the GL its new size only after a frame.
    void invalidate() {
        valid_ = false;
        settle_ = 2;
    }
    // A frame must still be drawn whole before the screen can be trusted: the caller draws another one
    // even when nothing changes.
    bool settling() const { return settle_ > 0; }

  private:
    std::vector<std::uint64_t> tiles_;
    std::vector<std::uint64_t> next_;
    std::vector<std::uint8_t> damaged_;
    // Of each vertex of the draw list being read: its hash spread for mixing, and the pixels a triangle
    // with this corner reaches at least, rounded outwards as {x0, y0, x1, y1} (x0 is kNotFinite when
    // its position is not a finite number of pixels).
    struct VertexInfo {
        std::uint64_t spread;
        std::array<int, 4> box;
    };
    static constexpr int kNotFinite = -2147483647 - 1;
    std::vector<VertexInfo> vertices_;
    std::vector<std::uint64_t> where_;        // per tile, what of the current command's scissor lies in it
    std::vector<std::uint32_t> where_stamp_;  // the command whose scissor `where_` holds, per tile
    std::uint32_t stamp_ = 0;
    // A list's share of each tile it reaches, mixed into the tiles in list order. Most lists of a frame
    // are drawn again unchanged: their shares are kept with a copy of what they were made from, and a
    // list equal to its copy gives its kept shares again without reading a triangle.
    struct ListShares {
        std::vector<ImDrawVert> vertices;
        std::vector<ImDrawIdx> indices;
        std::vector<ImDrawCmd> commands;
        std::vector<std::pair<std::uint32_t, std::uint64_t>> tiles;  // tile, share; first reached first
        bool readable = true;
    };
    std::vector<ListShares> lists_;
    std::vector<std::uint64_t> share_;        // per tile, the share of the list being read
    std::vector<std::uint32_t> share_stamp_;  // the list whose share `share_` holds, per tile
    std::uint32_t list_stamp_ = 0;
    std::uint64_t globals_ = 0;
    int settle_ = 0;     // frames still drawn whole after the drawable changed or the screen was lost
    bool seen_ = false;  // a frame was tracked
    bool valid_ = false;
};

// Merges the damaged tiles of a grid (`columns` × `rows`, row after row) into at most `max_rects`
// disjoint rectangles of tiles covering them all.
std::vector<PixelBox> merge_tiles(const std::vector<std::uint8_t>& damaged, int columns, int rows,
                                  std::size_t max_rects);

// Limits a frame's commands to `rects` for one render: each command is drawn once per rectangle it
// meets, with its scissor cut to that rectangle, and not at all where it meets none. The commands are
// put back when this ends. `exact()` is false when a cut scissor cannot be given to the renderer
// exactly; the frame must then be drawn whole (the commands are left as they were).
class DamageClip {
  public:
    DamageClip(ImDrawData& data, const std::vector<PixelBox>& rects);
    ~DamageClip();
    DamageClip(const DamageClip&) = delete;
    DamageClip& operator=(const DamageClip&) = delete;
    bool exact() const { return exact_; }

  private:
    ImDrawData& data_;
    std::vector<ImVector<ImDrawCmd>> saved_;  // each list's own commands while the cut ones are drawn
    bool exact_ = true;
};

}  // namespace korvel::ui
