#include "ui/kit/painter.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "ui/kit/fonts.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::ui {
namespace {

ImVec2 im(Point p) {
    return ImVec2(p.x, p.y);
}
ImVec2 im_min(const Rect& r) {
    return ImVec2(r.x, r.y);
}
ImVec2 im_max(const Rect& r) {
    return ImVec2(r.x + r.width, r.y + r.height);
}

}  // namespace

Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool contains(const Rect& r, Point p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

StrokePath inside_stroke(const Rect& r, float radius, float width) {
    const float h = 0.5f * width;
    return StrokePath{Point{r.x + h, r.y + h}, Point{r.x + r.width - h, r.y + r.height - h},
                      std::max(0.0f, radius - h)};
}

float snap_to_pixel_centre(float v, float pixels_per_point) {
    // floor, not round: rounding halves away from zero would move 0 to the pixel left of it.
    return (std::floor(v * pixels_per_point) + 0.5f) / pixels_per_point;
}

std::vector<Segment> dash_segments(Point a, Point b, float dash, float gap) {
    std::vector<Segment> out;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0 || dash <= 0) return out;
    const float step = dash + std::max(0.0f, gap);
    const float ux = dx / length, uy = dy / length;
    for (float s = 0; s < length; s += step) {
        const float e = std::min(s + dash, length);
        out.push_back(Segment{Point{a.x + ux * s, a.y + uy * s}, Point{a.x + ux * e, a.y + uy * e}});
    }
    return out;
}

float shadow_falloff(float distance, float blur) {
    if (!(blur > 0)) return distance <= 0 ? 1.0f : 0.0f;
    const float t = std::clamp(distance / blur + 0.5f, 0.0f, 1.0f);
    return 1.0f - t * t * (3.0f - 2.0f * t);
}

Mesh shadow_mesh(const Rect& r, float radius, const ShadowSpec& s) {
    Mesh mesh;
    if (!(s.blur > 0)) return mesh;
    // Rings about 6 px apart: the fade is eased between them, and the back-end blends within a ring.
    constexpr float kRingStep = 6;
    constexpr int kMaxRings = 8;
    constexpr int kArcSegments = 8;  // per corner
    constexpr int kLoop = 4 * (kArcSegments + 1);
    const int rings = std::clamp(int(std::ceil(s.blur / kRingStep)), 1, kMaxRings);
    const float x0 = r.x + s.offset_x - s.spread, x1 = r.x + s.offset_x + r.width + s.spread;
    const float y0 = r.y + s.offset_y - s.spread, y1 = r.y + s.offset_y + r.height + s.spread;
    const float cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
    const float base_radius = std::max(0.0f, radius + s.spread);

    mesh.vertices.reserve(std::size_t(1 + (rings + 1) * kLoop));
    mesh.indices.reserve(std::size_t(3 * kLoop + 6 * kLoop * rings));
    mesh.vertices.push_back(MeshVertex{Point{cx, cy}, 1.0f});
    for (int k = 0; k <= rings; ++k) {
        const float d = s.blur * (float(k) / float(rings) - 0.5f);
        // The shape grown by d; one smaller than nothing stays on its centre lines.
        const float left = std::min(x0 - d, cx), right = std::max(x1 + d, cx);
        const float top = std::min(y0 - d, cy), bottom = std::max(y1 + d, cy);
        const float rad = std::clamp(base_radius + d, 0.0f, 0.5f * std::min(right - left, bottom - top));
        const float alpha = shadow_falloff(d, s.blur);
        // Corners clockwise from the top left, each arc a quarter turn (y grows downwards).
        const Point centres[4] = {{left + rad, top + rad}, {right - rad, top + rad},
                                  {right - rad, bottom - rad}, {left + rad, bottom - rad}};
        for (int c = 0; c < 4; ++c) {
            const float start = std::numbers::pi_v<float> * (1.0f + 0.5f * float(c));
            for (int j = 0; j <= kArcSegments; ++j) {
                const float a = start + 0.5f * std::numbers::pi_v<float> * float(j) / float(kArcSegments);
                mesh.vertices.push_back(MeshVertex{
                    Point{centres[c].x + rad * std::cos(a), centres[c].y + rad * std::sin(a)}, alpha});
            }
        }
    }
    const auto at = [](int ring, int i) { return std::uint32_t(1 + ring * kLoop + (i % kLoop)); };
    // The inside, a fan about the centre; then a band of quads between each pair of rings.
    for (int i = 0; i < kLoop; ++i) mesh.indices.insert(mesh.indices.end(), {0u, at(0, i), at(0, i + 1)});
    for (int k = 0; k < rings; ++k) {
        for (int i = 0; i < kLoop; ++i) {
            const std::uint32_t a = at(k, i), b = at(k, i + 1), c = at(k + 1, i + 1), e = at(k + 1, i);
            mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, e});
        }
    }
    return mesh;
}

// ---- Draw list back-end ----

Rect DrawListBackend::base_clip() const {
    const ImVec2 a = list_->GetClipRectMin(), b = list_->GetClipRectMax();
    return Rect{a.x, a.y, b.x - a.x, b.y - a.y};
}

void DrawListBackend::push_clip(const Rect& clip) {
    list_->PushClipRect(im_min(clip), im_max(clip), true);
}

void DrawListBackend::pop_clip() {
    list_->PopClipRect();
}

void DrawListBackend::paint(const PaintOp& op) {
    switch (op.kind) {
        case PaintKind::Fill:
            list_->AddRectFilled(im_min(op.rect), im_max(op.rect), op.packed, op.radius);
            break;
        case PaintKind::Stroke: {
            // AddRect insets by half a pixel on its own; the path is placed here instead.
            const StrokePath p = inside_stroke(op.rect, op.radius, op.width);
            list_->PathRect(im(p.min), im(p.max), p.radius);
            list_->PathStroke(op.packed, ImDrawFlags_Closed, op.width);
            break;
        }
        case PaintKind::Line:
            // AddLine shifts by half a pixel; the painter has snapped the ends already.
            list_->PathLineTo(im(op.a));
            list_->PathLineTo(im(op.b));
            list_->PathStroke(op.packed, 0, op.width);
            break;
        case PaintKind::Polyline:
            for (const Point& q : op.points) list_->PathLineTo(im(q));
            list_->PathStroke(op.packed, 0, op.width);
            break;
        case PaintKind::CircleFill:
            list_->AddCircleFilled(im(op.a), op.radius, op.packed, op.segments);
            break;
        case PaintKind::CircleStroke: {
            const float r = std::max(0.0f, op.radius - 0.5f * op.width);
            const int n = op.segments > 2 ? op.segments : list_->_CalcCircleAutoSegmentCount(r);
            const float a_max = 2.0f * std::numbers::pi_v<float> * float(n - 1) / float(n);
            list_->PathArcTo(im(op.a), r, 0.0f, a_max, n - 1);
            list_->PathStroke(op.packed, ImDrawFlags_Closed, op.width);
            break;
        }
        case PaintKind::Arc:
            list_->PathArcTo(im(op.a), op.radius, op.angle_min, op.angle_max, op.segments);
            list_->PathStroke(op.packed, 0, op.width);
            break;
        case PaintKind::Gradient: {
            const ImU32 a = op.packed, b = op.packed_end;
            if (op.vertical)
                list_->AddRectFilledMultiColor(im_min(op.rect), im_max(op.rect), a, a, b, b);
            else
                list_->AddRectFilledMultiColor(im_min(op.rect), im_max(op.rect), a, b, b, a);
            break;
        }
        case PaintKind::Text: {
            const int first = list_->VtxBuffer.Size;
            list_->AddText(const_cast<ImFont*>(op.font), op.font_size, im(op.a), op.packed, op.text.data(),
                           op.text.data() + op.text.size());
            // The toolkit lays glyph quads out upright; a turned text turns the quads it just added.
            if (op.angle != 0) {
                const float c = std::cos(op.angle), s = std::sin(op.angle);
                const ImVec2 o(op.rect.x + 0.5f * op.rect.width, op.rect.y + 0.5f * op.rect.height);
                for (int i = first; i < list_->VtxBuffer.Size; ++i) {
                    ImVec2& v = list_->VtxBuffer[i].pos;
                    const float dx = v.x - o.x, dy = v.y - o.y;
                    v = ImVec2(o.x + dx * c - dy * s, o.y + dx * s + dy * c);
                }
            }
            break;
        }
        case PaintKind::EditorText:
            break;
        case PaintKind::Mesh: {
            if (op.vertices.empty() || op.indices.empty()) break;
            list_->PrimReserve(int(op.indices.size()), int(op.vertices.size()));
            const unsigned int base = list_->_VtxCurrentIdx;
            const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
            for (const MeshVertex& v : op.vertices)
                list_->PrimWriteVtx(im(v.pos), uv, to_im_color(op.color, op.opacity * v.alpha));
            for (const std::uint32_t i : op.indices) list_->PrimWriteIdx(ImDrawIdx(base + i));
            break;
        }
    }
}

// ---- Painter ----

Painter::Painter(PaintBackend& backend, float pixels_per_point)
    : backend_(backend), ppp_(pixels_per_point > 0 ? pixels_per_point : 1.0f) {
    clips_.push_back(backend_.base_clip());
    opacities_.push_back(1.0f);
}

void Painter::push_clip(const Rect& r) {
    clips_.push_back(intersect(clips_.back(), r));
    backend_.push_clip(clips_.back());
}

void Painter::pop_clip() {
    clips_.pop_back();
    backend_.pop_clip();
}

OpacityGuard::OpacityGuard(Painter& p, float factor) : p_(p) {
    p_.opacities_.push_back(p_.opacities_.back() * std::clamp(factor, 0.0f, 1.0f));
}

PaintOp Painter::op(PaintKind kind, Color32 c) const {
    PaintOp o;
    o.kind = kind;
    o.color = c;
    o.opacity = opacity();
    o.packed = to_im_color(c, o.opacity);
    o.clip = clip();
    return o;
}

void Painter::fill(const Rect& r, Color32 c, float radius) {
    PaintOp o = op(PaintKind::Fill, c);
    o.rect = r;
    o.radius = radius;
    backend_.paint(o);
}

void Painter::stroke(const Rect& r, Color32 c, float radius, float width) {
    PaintOp o = op(PaintKind::Stroke, c);
    o.rect = r;
    o.radius = radius;
    o.width = width;
    backend_.paint(o);
}

void Painter::line(Point a, Point b, Color32 c, float width) {
    PaintOp o = op(PaintKind::Line, c);
    o.a = Point{snap_to_pixel_centre(a.x, ppp_), snap_to_pixel_centre(a.y, ppp_)};
    o.b = Point{snap_to_pixel_centre(b.x, ppp_), snap_to_pixel_centre(b.y, ppp_)};
    o.width = width;
    backend_.paint(o);
}

void Painter::dashed_line(Point a, Point b, Color32 c, float dash, float gap, float width) {
    for (const Segment& s : dash_segments(a, b, dash, gap)) line(s.a, s.b, c, width);
}

void Painter::polyline(std::span<const Point> points, Color32 c, float width) {
    if (points.size() < 2) return;
    PaintOp o = op(PaintKind::Polyline, c);
    o.points.assign(points.begin(), points.end());
    o.width = width;
    backend_.paint(o);
}

void Painter::fill_circle(Point centre, float radius, Color32 c, int segments) {
    PaintOp o = op(PaintKind::CircleFill, c);
    o.a = centre;
    o.radius = radius;
    o.segments = segments;
    backend_.paint(o);
}

void Painter::stroke_circle(Point centre, float radius, Color32 c, float width, int segments) {
    PaintOp o = op(PaintKind::CircleStroke, c);
    o.a = centre;
    o.radius = radius;
    o.width = width;
    o.segments = segments;
    backend_.paint(o);
}

void Painter::arc(Point centre, float radius, float angle_min, float angle_max, Color32 c, float width,
                  int segments) {
    PaintOp o = op(PaintKind::Arc, c);
    o.a = centre;
    o.radius = radius;
    o.angle_min = angle_min;
    o.angle_max = angle_max;
    o.width = width;
    o.segments = segments;
    backend_.paint(o);
}

void Painter::gradient(const Rect& r, Color32 from, Color32 to, bool vertical) {
    PaintOp o = op(PaintKind::Gradient, from);
    o.rect = r;
    o.color_end = to;
    o.packed_end = to_im_color(to, o.opacity);
    o.vertical = vertical;
    backend_.paint(o);
}

void Painter::text(Point pos, const ImFont* font, float size, Color32 c, std::string_view text, float angle) {
    if (font == nullptr || text.empty()) return;
    PaintOp o = op(PaintKind::Text, c);
    o.a = pos;
    const ImVec2 sz = font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
    o.rect = Rect{pos.x, pos.y, sz.x, sz.y};
    o.font = font;
    o.font_size = size;
    o.text = std::string(text);
    o.angle = angle;
    backend_.paint(o);
}

void Painter::icon(Point top_left, float square, const ImFont* font, float size, Color32 c,
                   std::string_view glyph, float angle) {
    if (font == nullptr || glyph.empty()) return;
    // Centred by its ink: the line box holds room above and below the mark that differs between faces.
    const std::optional<Rect> ink = ink_box(font, size, glyph);
    Rect box;
    if (ink) {
        box = *ink;
    } else {
        const ImVec2 sz = font->CalcTextSizeA(size, FLT_MAX, 0, glyph.data(), glyph.data() + glyph.size());
        box = Rect{0, 0, sz.x, sz.y};
    }
    // The toolkit draws text from whole points: the origin goes on the nearest one.
    const Point pos{std::round(top_left.x + 0.5f * square - (box.x + 0.5f * box.width)),
                    std::round(top_left.y + 0.5f * square - (box.y + 0.5f * box.height))};
    PaintOp o = op(PaintKind::Text, c);
    o.a = pos;
    o.rect = Rect{pos.x + box.x, pos.y + box.y, box.width, box.height};  // a turn goes about the ink's centre
    o.font = font;
    o.font_size = size;
    o.text = std::string(glyph);
    o.angle = angle;
    backend_.paint(o);
}

void Painter::shadow(const Rect& r, float radius, const ShadowSpec& s) {
    if (s.color.a == 0) return;
    Mesh mesh = shadow_mesh(r, radius, s);
    if (mesh.vertices.empty()) {
        fill(Rect{r.x + s.offset_x - s.spread, r.y + s.offset_y - s.spread, std::max(0.0f, r.width + 2 * s.spread),
                  std::max(0.0f, r.height + 2 * s.spread)},
             s.color, std::max(0.0f, radius + s.spread));
        return;
    }
    PaintOp o = op(PaintKind::Mesh, s.color);
    const float reach = 0.5f * s.blur + s.spread;
    o.rect = Rect{r.x + s.offset_x - reach, r.y + s.offset_y - reach, std::max(0.0f, r.width + 2 * reach),
                  std::max(0.0f, r.height + 2 * reach)};
    o.vertices = std::move(mesh.vertices);
    o.indices = std::move(mesh.indices);
    backend_.paint(o);
}

}  // namespace korvel::ui
