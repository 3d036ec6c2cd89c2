#pragma once
// What the widget kit and the application object ask of the window shell, without knowing the
// window system: redraw requests and the window's geometry.
#include <optional>

#include "vocab/types.hpp"

namespace korvel::ui {

struct WindowInfo {
    std::optional<bool> maximized;
    std::optional<Rect> inner;
    std::optional<Rect> outer;
};

class ShellServices {
  public:
    virtual ~ShellServices() = default;
    // A redraw as soon as possible; callable from any thread.
    virtual void repaint() = 0;
    // A redraw after this many seconds (GUI thread).
    virtual void repaint_after(double seconds) = 0;
    virtual WindowInfo window_info() const = 0;
    virtual float pixels_per_point() const = 0;
};

}  // namespace korvel::ui
