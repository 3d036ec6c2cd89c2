#pragma once
// Look-ups in what a recording painter kept: the texts by their text, the fills by rect or colour, and
// the shade that fills and meshes of one colour lay at a point.
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/painter.hpp"

namespace korvel::ui::testing {

inline std::vector<PaintOp> recorded(const RecordingBackend& rec, PaintKind kind) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : rec.ops)
        if (op.kind == kind) out.push_back(op);
    return out;
}

// The texts drawn with exactly this text.
inline std::vector<PaintOp> texts(const RecordingBackend& rec, std::string_view text) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : recorded(rec, PaintKind::Text))
        if (op.text == text) out.push_back(op);
    return out;
}

// The fills of exactly this rect.
inline std::vector<PaintOp> fills_at(const RecordingBackend& rec, const Rect& r) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : recorded(rec, PaintKind::Fill))
        if (op.rect == r) out.push_back(op);
    return out;
}

// The fills in this colour (as the caller gave it).
inline std::vector<PaintOp> fills_in(const RecordingBackend& rec, Color32 c) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : recorded(rec, PaintKind::Fill))
        if (op.color == c) out.push_back(op);
    return out;
}

// The alpha (0 … 1) that the fills and meshes in colour `c` lay at `p`, each over the ones before, with
// the opacity in force: a shadow's shade there. A fill's rounded corners count as square; a mesh blends
// its vertices' alpha across each triangle.
inline float alpha_at(const std::vector<PaintOp>& ops, Color32 c, Point p) {
    float clear = 1;
    for (const PaintOp& op : ops) {
        if (op.color != c) continue;
        const float a = float((op.packed >> IM_COL32_A_SHIFT) & 0xFFu) / 255.0f;
        if (op.kind == PaintKind::Fill && contains(op.rect, p)) clear *= 1 - a;
        if (op.kind != PaintKind::Mesh) continue;
        for (std::size_t t = 0; t + 2 < op.indices.size(); t += 3) {
            const MeshVertex& v0 = op.vertices.at(op.indices[t]);
            const MeshVertex& v1 = op.vertices.at(op.indices[t + 1]);
            const MeshVertex& v2 = op.vertices.at(op.indices[t + 2]);
            const float area =
                (v1.pos.x - v0.pos.x) * (v2.pos.y - v0.pos.y) - (v2.pos.x - v0.pos.x) * (v1.pos.y - v0.pos.y);
            if (area * area < 1e-12f) continue;
            const float w1 =
                ((p.x - v0.pos.x) * (v2.pos.y - v0.pos.y) - (v2.pos.x - v0.pos.x) * (p.y - v0.pos.y)) / area;
            const float w2 =
                ((v1.pos.x - v0.pos.x) * (p.y - v0.pos.y) - (p.x - v0.pos.x) * (v1.pos.y - v0.pos.y)) / area;
            const float w0 = 1 - w1 - w2;
            constexpr float kEdge = -1e-5f;
            if (w0 < kEdge || w1 < kEdge || w2 < kEdge) continue;
            clear *= 1 - a * (w0 * v0.alpha + w1 * v1.alpha + w2 * v2.alpha);
            break;
        }
    }
    return 1 - clear;
}

// The shade at `n` points, 1 px apart from `from` in the direction (`dx`, `dy`).
inline std::vector<float> alpha_profile(const std::vector<PaintOp>& ops, Color32 c, Point from, float dx,
                                        float dy, int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
        out.push_back(alpha_at(ops, c, Point{from.x + dx * float(i), from.y + dy * float(i)}));
    return out;
}

// Where a shadow's shade is not a smooth falloff, along a profile that starts inside the shade at
// `full` and ends beyond it: empty when the shade never grows with distance, falls all the way to
// nothing, and changes at every pixel of its way down (no flat band longer than two pixels).
inline std::string falloff_fault(const std::vector<float>& profile, float full) {
    if (profile.empty() || std::abs(profile.front() - full) > 0.01f * full)
        return "the profile starts off full";
    if (profile.back() > 0.001f) return "the profile ends short of nothing";
    int flat = 0;
    for (std::size_t i = 1; i < profile.size(); ++i) {
        const float step = profile[i] - profile[i - 1];
        if (step > 1e-5f) return "the shade grows at pixel " + std::to_string(i);
        const bool ramp = profile[i] < 0.99f * full && profile[i] > 0.01f * full;
        flat = ramp && -step < 1e-3f * full ? flat + 1 : 0;
        if (flat > 2) return "a flat band ends at pixel " + std::to_string(i);
    }
    return {};
}

}  // namespace korvel::ui::testing
