#pragma once
// What a view tells the window's toast: where it must not cover the view's buttons.
#include "vocab/types.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// The toast keeps clear of `r` in this frame: the buttons at the bottom of an inspector or a view (a
// footer, a row of actions) stay in reach while a toast is shown. Only the part of `r` inside the
// clip of `ui` counts.
void keep_toast_clear(Ui& ui, const Rect& r);

}  // namespace korvel::ui
