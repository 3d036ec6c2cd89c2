#pragma once
// A 32-bit colour with premultiplied alpha, as every colour of the interface is kept.
#include <cstdint>

namespace korvel::app {

struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0xFF;

    static constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return Color32{r, g, b, 0xFF};
    }
    bool operator==(const Color32&) const = default;
};

// The grey of a connection without a usable colour, and of tabs that belong to no connection.
inline constexpr Color32 neutral_grey = Color32::rgb(0x6E, 0x73, 0x80);

}  // namespace korvel::app
