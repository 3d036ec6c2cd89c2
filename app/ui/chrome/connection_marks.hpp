#pragma once

#include "ui/kit/painter.hpp"

namespace korvel::ui {

// The marks that stand for a connection beside its name wherever the chrome lists it: the colour square
// and the initials chip, the same size in tabs, lists, the palette and the status bar.
inline constexpr float kConnectionSquareSize = 8;
inline constexpr float kConnectionSquareRadius = 2;
inline constexpr float kConnectionChipSize = 14;

// The colour square from `left`, centred on `centre_y`.
inline void paint_connection_square(Painter& p, float left, float centre_y, Color32 colour) {
    p.fill(Rect{left, centre_y - kConnectionSquareSize / 2, kConnectionSquareSize, kConnectionSquareSize},
           colour, kConnectionSquareRadius);
}

}  // namespace korvel::ui
