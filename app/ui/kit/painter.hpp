#pragma once
// The only way views and widgets draw. The painter keeps the clip and opacity stacks, snaps lines to
// pixel centres and turns compound shapes (dashes, shadows, icons) into plain drawing operations; a
// back-end executes them: into a toolkit draw list, or into a list of records that tests inspect.
#include <imgui.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/shadow.hpp"
#include "vocab/types.hpp"

namespace korvel::ui {


// ---- Geometry, pure ----

// Rects with a negative extent clip everything.
Rect intersect(const Rect& a, const Rect& b);
// Whether `p` lies in `r` (left and top edges in, right and bottom out).
bool contains(const Rect& r, Point p);

// The toolkit strokes along the centre of a path; a stroke inside `r` runs along this rect and radius.
struct StrokePath {
    Point min, max;
    float radius = 0;
    bool operator==(const StrokePath&) const = default;
};
StrokePath inside_stroke(const Rect& r, float radius, float width);

// The centre of the device pixel holding `v` (in points), at `pixels_per_point`.
float snap_to_pixel_centre(float v, float pixels_per_point);

// The dashes of a line from `a` to `b`, starting with a dash; the last one may be cut short.
struct Segment {
    Point a, b;
    bool operator==(const Segment&) const = default;
};
std::vector<Segment> dash_segments(Point a, Point b, float dash, float gap);

// A shadow: the shape (the rect moved by the offset and grown by the spread, its corners rounded by the
// radius plus the spread) in the shadow's colour, fading over `blur` px centred on its edge. The fade
// eases in and out, so it shows no steps; a mesh of rings around the shape carries it, each vertex with
// its share of the colour's alpha, and the back-end blends between them.
struct MeshVertex {
    Point pos;
    float alpha = 0;  // share of the colour's alpha
    bool operator==(const MeshVertex&) const = default;
};
struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;  // triangles, three per
};
// The share of the colour at `distance` px outside the shape's edge (negative: inside): 1 from half the
// blur inside, 0 from half the blur outside, easing between.
float shadow_falloff(float distance, float blur);
// The mesh of a shadow with a blur; empty without one (the painter fills the shape then).
Mesh shadow_mesh(const Rect& r, float radius, const ShadowSpec& shadow);

// ---- Operations handed to a back-end ----

// EditorText is the text a toolkit text editor draws itself: recorded for tests, never painted.
enum class PaintKind { Fill, Stroke, Line, CircleFill, CircleStroke, Gradient, Text, Arc, Mesh, Polyline,
                       EditorText };

struct PaintOp {
    PaintKind kind = PaintKind::Fill;
    Rect rect;                                 // fills, strokes, gradients; the text's measured box
    Point a, b;                                // line ends; a is a circle's centre or the text's position
    Color32 color;                             // as the caller gave it (the gradient's start colour)
    Color32 color_end;                         // the gradient's end colour
    float opacity = 1;                         // the opacity in force
    std::uint32_t packed = 0, packed_end = 0;  // the toolkit colours: opacity applied, straight alpha
    float radius = 0;                          // corner or circle radius
    float width = 0;                           // stroke width
    int segments = 0;                          // circle segments (0: the toolkit chooses)
    float angle_min = 0, angle_max = 0;        // an arc's ends, radians clockwise from +x
    float angle = 0;                           // a text's turn about its box's centre, radians clockwise
    bool vertical = true;                      // gradient direction: top to bottom, or left to right
    Rect clip;                                 // the clip rect in force
    const ImFont* font = nullptr;
    float font_size = 0;
    std::string text;
    std::vector<MeshVertex> vertices;  // a mesh's, in `color` at each vertex's share of its alpha
    std::vector<std::uint32_t> indices;
    std::vector<Point> points;  // a polyline's, in order
    const ImDrawList* list = nullptr;  // in a recording: the draw list it went to
};

class PaintBackend {
  public:
    virtual ~PaintBackend() = default;
    // The clip in force before the painter pushes any.
    virtual Rect base_clip() const = 0;
    virtual void paint(const PaintOp& op) = 0;
    virtual void push_clip(const Rect& clip) = 0;
    virtual void pop_clip() = 0;
};

// Draws into a toolkit draw list.
class DrawListBackend final : public PaintBackend {
  public:
    explicit DrawListBackend(ImDrawList* list) : list_(list) {}
    Rect base_clip() const override;
    void paint(const PaintOp& op) override;
    void push_clip(const Rect& clip) override;
    void pop_clip() override;

  private:
    ImDrawList* list_;
};

// Keeps what was drawn, for tests.
class RecordingBackend final : public PaintBackend {
  public:
    explicit RecordingBackend(Rect base = Rect{-1e6f, -1e6f, 2e6f, 2e6f}) : base_(base) {}
    Rect base_clip() const override { return base_; }
    void paint(const PaintOp& op) override { ops.push_back(op); }
    void push_clip(const Rect&) override { ++clip_depth; }
    void pop_clip() override { --clip_depth; }

    std::vector<PaintOp> ops;
    int clip_depth = 0;

  private:
    Rect base_;
};

class ClipGuard;
class OpacityGuard;

class Painter {
  public:
    explicit Painter(PaintBackend& backend, float pixels_per_point = 1.0f);
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void fill(const Rect& r, Color32 c, float radius = 0);
    // A stroke of `width` px lying wholly inside `r`.
    void stroke(const Rect& r, Color32 c, float radius = 0, float width = 1);
    // A line with both ends moved to pixel centres, so a 1 px line stays sharp.
    void line(Point a, Point b, Color32 c, float width = 1);
    void dashed_line(Point a, Point b, Color32 c, float dash, float gap, float width = 1);
    // An open path through `points` as they are (a data line: no snapping), joined at its corners.
    void polyline(std::span<const Point> points, Color32 c, float width = 1);
    void fill_circle(Point centre, float radius, Color32 c, int segments = 0);
    void stroke_circle(Point centre, float radius, Color32 c, float width = 1, int segments = 0);
    // An open arc of the circle, its stroke centred on `radius`, from `angle_min` to `angle_max`.
    void arc(Point centre, float radius, float angle_min, float angle_max, Color32 c, float width = 1,
             int segments = 0);
    // From `from` at the top (or left) to `to` at the bottom (or right).
    void gradient(const Rect& r, Color32 from, Color32 to, bool vertical = true);
    // `angle` turns the text about the centre of its box, radians clockwise.
    void text(Point pos, const ImFont* font, float size, Color32 c, std::string_view text, float angle = 0);
    // A glyph whose ink is centred in a `square` px square whose top left is `top_left` (to the nearest
    // whole point), turned by `angle` about that centre.
    void icon(Point top_left, float square, const ImFont* font, float size, Color32 c, std::string_view glyph,
              float angle = 0);
    // Below a shape: see shadow_mesh.
    void shadow(const Rect& r, float radius, const ShadowSpec& shadow);

    Rect clip() const { return clips_.back(); }
    float opacity() const { return opacities_.back(); }
    float pixels_per_point() const { return ppp_; }

  private:
    friend class ClipGuard;
    friend class OpacityGuard;
    void push_clip(const Rect& r);
    void pop_clip();
    PaintOp op(PaintKind kind, Color32 c) const;

    PaintBackend& backend_;
    float ppp_;
    std::vector<Rect> clips_;
    std::vector<float> opacities_;
};

// Clips to `r` within the clip in force, for the guard's lifetime.
class [[nodiscard]] ClipGuard {
  public:
    ClipGuard(Painter& p, const Rect& r) : p_(p) { p_.push_clip(r); }
    ~ClipGuard() { p_.pop_clip(); }
    ClipGuard(const ClipGuard&) = delete;
    ClipGuard& operator=(const ClipGuard&) = delete;

  private:
    Painter& p_;
};

// Multiplies every colour by `factor` (on top of the opacity in force), for the guard's lifetime.
class [[nodiscard]] OpacityGuard {
  public:
    OpacityGuard(Painter& p, float factor);
    ~OpacityGuard() { p_.opacities_.pop_back(); }
    OpacityGuard(const OpacityGuard&) = delete;
    OpacityGuard& operator=(const OpacityGuard&) = delete;

  private:
    Painter& p_;
};

}  // namespace korvel::ui
