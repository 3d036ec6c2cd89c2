#include "ui/kit/painter.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <utility>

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

std::vector<ShadowLayer> shadow_layers(const Rect& r, float radius, const ShadowSpec& s) {
    // The blur spreads the edge over `blur` px centred on the spread edge; the layers sample that ramp.
    const int n = s.blur <= 0 ? 1 : std::clamp(int(std::lround(s.blur / 6)), 6, 10);
    const float a = float(s.color.a) / 255.0f;
    // n layers of alpha a*f each compose to 1 - (1 - a*f)^n, which must equal a.
    const float f = a <= 0 ? 0.0f : a >= 1 ? 1.0f : (1.0f - std::pow(1.0f - a, 1.0f / float(n))) / a;
    std::vector<ShadowLayer> out;
    out.reserve(std::size_t(n));
    // A layer smaller than the blur shrinks to the rect's centre line.
    const auto span = [](float start, float size, float grow) {
        const float extent = size + 2 * grow;
        return extent >= 0 ? std::pair{start - grow, extent} : std::pair{start + 0.5f * size, 0.0f};
    };
    for (int i = 0; i < n; ++i) {
        const float grow = s.spread + s.blur * (0.5f - (float(i) + 0.5f) / float(n));
        const auto [x, w] = span(r.x + s.offset_x, r.width, grow);
        const auto [y, h] = span(r.y + s.offset_y, r.height, grow);
        out.push_back(ShadowLayer{Rect{x, y, w, h}, std::max(0.0f, radius + grow), f});
    }
    return out;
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
    const ImVec2 sz = font->CalcTextSizeA(size, FLT_MAX, 0, glyph.data(), glyph.data() + glyph.size());
    text(Point{top_left.x + 0.5f * (square - sz.x), top_left.y + 0.5f * (square - sz.y)}, font, size, c,
         glyph, angle);
}

void Painter::shadow(const Rect& r, float radius, const ShadowSpec& s) {
    for (const ShadowLayer& layer : shadow_layers(r, radius, s)) {
        OpacityGuard layer_alpha(*this, layer.alpha);
        fill(layer.rect, s.color, layer.radius);
    }
}

}  // namespace korvel::ui
