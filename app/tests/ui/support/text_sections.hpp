#pragma once
// A text section in one call, for the layout and painting tests.
#include <string>
#include <utility>

#include "ui/kit/text_layout.hpp"

namespace korvel::ui::testing {

// The ellipsis that ends cut text.
inline const std::string kEllipsis = "\xE2\x80\xA6";

// The text colours the sections are painted in.
inline const Color32 ink = Color32::rgb(0x10, 0x20, 0x30);
inline const Color32 muted = Color32::rgb(0x80, 0x80, 0x80);

inline TextSection section(std::string text, ImFont* f, float size, Color32 color = ink, float leading = 0) {
    TextSection s;
    s.text = std::move(text);
    s.font = f;
    s.size = size;
    s.color = color;
    s.leading_space = leading;
    return s;
}

}  // namespace korvel::ui::testing
