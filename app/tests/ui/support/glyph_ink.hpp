#pragma once
// Where a recorded text's ink lands on the screen, read the way the toolkit draws it: each glyph's quad
// from the text's origin floored to whole points, mapped onto the glyph's texels in the font atlas, and
// trimmed to the texels with any coverage.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "ui/kit/painter.hpp"
#include "ui/kit/utf8.hpp"

namespace korvel::ui::testing {

inline int atlas_alpha(const ImFontAtlas& atlas, int x, int y) {
    const std::size_t i = std::size_t(y) * std::size_t(atlas.TexWidth) + std::size_t(x);
    if (atlas.TexPixelsAlpha8 != nullptr) return atlas.TexPixelsAlpha8[i];
    if (atlas.TexPixelsRGBA32 != nullptr) return int(atlas.TexPixelsRGBA32[i] >> IM_COL32_A_SHIFT) & 0xFF;
    return 0;
}

// None when the text inks nothing or the atlas holds no pixels.
inline std::optional<Rect> drawn_ink(const PaintOp& text) {
    const ImFont* font = text.font;
    if (font == nullptr || font->ContainerAtlas == nullptr) return std::nullopt;
    const ImFontAtlas& atlas = *font->ContainerAtlas;
    const float scale = text.font_size / font->FontSize;
    float x = std::floor(text.a.x);
    const float y = std::floor(text.a.y);
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (std::size_t at = 0; at < text.text.size();) {
        const ImFontGlyph* g = font->FindGlyph(ImWchar(next_code_point(text.text, at)));
        if (g == nullptr) continue;
        if (g->Visible) {
            // Screen position of texel column / row edges.
            const float u0 = g->U0 * float(atlas.TexWidth), u1 = g->U1 * float(atlas.TexWidth);
            const float v0 = g->V0 * float(atlas.TexHeight), v1 = g->V1 * float(atlas.TexHeight);
            const float qx0 = x + g->X0 * scale, qx1 = x + g->X1 * scale;
            const float qy0 = y + g->Y0 * scale, qy1 = y + g->Y1 * scale;
            for (int ty = int(std::lround(v0)); ty < int(std::lround(v1)); ++ty) {
                for (int tx = int(std::lround(u0)); tx < int(std::lround(u1)); ++tx) {
                    if (atlas_alpha(atlas, tx, ty) == 0) continue;
                    left = std::min(left, qx0 + (float(tx) - u0) / (u1 - u0) * (qx1 - qx0));
                    right = std::max(right, qx0 + (float(tx + 1) - u0) / (u1 - u0) * (qx1 - qx0));
                    top = std::min(top, qy0 + (float(ty) - v0) / (v1 - v0) * (qy1 - qy0));
                    bottom = std::max(bottom, qy0 + (float(ty + 1) - v0) / (v1 - v0) * (qy1 - qy0));
                }
            }
        }
        x += g->AdvanceX * scale;
    }
    if (right <= left) return std::nullopt;
    return Rect{left, top, right - left, bottom - top};
}

}  // namespace korvel::ui::testing
