#pragma once
// The window's single transient message, as the model asks for it: whoever shows a toast stores a new
// record, and the window takes it from there when it next draws its toast, replacing the one it shows.
// Drawing and ageing it belong to the interface.
#include <string>

#include "vocab/types.hpp"

namespace korvel::app {

inline constexpr Glyph toast_icon_default = Glyph::CircleCheck;

struct Toast {
    std::string title;
    std::string body;
    Glyph icon = toast_icon_default;
    bool operator==(const Toast&) const = default;
};

// A toast with the default icon.
Toast make_toast(std::string title, std::string body);

}  // namespace korvel::app
