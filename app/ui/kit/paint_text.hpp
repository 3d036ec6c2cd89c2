#pragma once
// Painting laid-out text: every run of a galley through the painter, in its section's font, size and
// colour, on its row's baseline.
#include "ui/kit/painter.hpp"
#include "ui/kit/text_layout.hpp"

namespace korvel::ui {

// Paints `galley` with its top left at `origin`; an underlined section gets a 1 px line below its runs.
void paint_galley(Painter& painter, const Galley& galley, Point origin);

}  // namespace korvel::ui
