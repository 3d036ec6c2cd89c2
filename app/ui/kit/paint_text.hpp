#pragma once
// Painting laid-out text: every run of a galley through the painter, in its section's font, size and
// colour, on its row's baseline; and a glyph of the icon font on its own.
#include <string_view>

#include "ui/kit/painter.hpp"
#include "ui/kit/text_layout.hpp"
#include "vocab/types.hpp"

namespace korvel::ui {

// Paints `galley` with its top left at `origin`; an underlined section gets a 1 px line below its runs,
// in its underline colour when it has one.
void paint_galley(Painter& painter, const Galley& galley, Point origin);
// Paints `galley` from `x`, centred on the line `mid`, its top on a whole pixel.
void paint_galley_centred(Painter& painter, const Galley& galley, float x, float mid);

// A glyph of the icon font at `size` pt, centred on `centre` in a square as wide as its size, turned
// by `angle` (radians clockwise) about that centre.
void paint_glyph(Painter& painter, Point centre, float size, Color32 color, std::string_view glyph,
                 float angle = 0);

// The turn of a busy glyph at toolkit time `time` (seconds): one turn a second, 0 … 2π.
float busy_turn(double time);

}  // namespace korvel::ui
