#pragma once
// The shape of a drop shadow, as the themes define it and the painter draws it.
#include "vocab/types.hpp"

namespace korvel::ui {

// Offset, blur and spread in px, and the colour (premultiplied).
struct ShadowSpec {
    float offset_x = 0, offset_y = 0, blur = 0, spread = 0;
    Color32 color;
};

}  // namespace korvel::ui
