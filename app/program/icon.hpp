/*
 * Computes the icon's pixels once into a static array and wraps them in an SDL surface that
 * borrows the array, so the caller frees only the surface.
 */
#pragma once
// The window icon, drawn at start: 64 × 64 straight RGBA.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace korvel::shell {

inline constexpr int kIconSize = 64;

// A rounded tile in the primary blue with a white register grid; the corners are transparent.
inline std::array<std::uint8_t, kIconSize * kIconSize * 4> window_icon_pixels() {
    std::array<std::uint8_t, kIconSize * kIconSize * 4> px{};
    const float r = 14.0f;
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            // Nearest point of the inner square from r to 64 - r. Along the straight edges d is at
            // most 13.5, so cover stays 1; pixel (0, 0) lies about 19.1 from (14, 14) and gets 0.
            const float cx = std::clamp(float(x) + 0.5f, r, kIconSize - r);
            const float cy = std::clamp(float(y) + 0.5f, r, kIconSize - r);
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            const float cover = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
            // Three by three squares of 8 pixels with gaps of 3, starting at 16, 27 and 38.
            const bool grid =
                x >= 16 && x < 48 && y >= 16 && y < 48 && ((x - 16) % 11 < 8) && ((y - 16) % 11 < 8);
            std::uint8_t* p = &px[std::size_t(y * kIconSize + x) * 4];
            p[0] = grid ? 0xFF : 0x35;
            p[1] = grid ? 0xFF : 0x74;
            p[2] = grid ? 0xFF : 0xF0;
            p[3] = std::uint8_t(std::lround(cover * 255.0f));
        }
    }
    return px;
}

inline SDL_Surface* make_window_icon() {
    static const auto pixels = window_icon_pixels();
    // Bytes in the order R, G, B, A are ABGR8888 on a little-endian machine.
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(pixels.data()), kIconSize, kIconSize,
                                              32, kIconSize * 4, SDL_PIXELFORMAT_ABGR8888);
}

}  // namespace korvel::shell
