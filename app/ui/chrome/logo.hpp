#pragma once
// The application's mark, painted (the toolbar and the welcome page show it at different sizes).
#include "ui/kit/painter.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::ui {

// A rounded square in the accent colour with three bars of a reading, scaled to `r` (drawn as the
// toolbar shows it at 18 px).
void paint_app_logo(Painter& p, const ThemeColors& t, const Rect& r);

}  // namespace korvel::ui
