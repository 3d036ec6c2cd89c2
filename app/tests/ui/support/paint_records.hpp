#pragma once
// Look-ups in what a recording painter kept: the texts by their text, the fills by rect or colour.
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

}  // namespace korvel::ui::testing
