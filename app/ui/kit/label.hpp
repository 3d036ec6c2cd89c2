#pragma once
// A label: one line of text in a named style, placed as the scope's next item and painted.
#include <optional>
#include <string_view>

#include "ui/kit/fonts.hpp"
#include "vocab/types.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

struct LabelOptions {
    std::optional<float> limit;  // px: a wider text is cut there with "…"
};

// Lays `text` out on one row, allocates its rect and paints it when visible; returns the rect.
Rect label(Ui& ui, std::string_view text, TextStyleFont style, Color32 color, LabelOptions options = {});
Rect label(Ui& ui, std::string_view text, TextStyleFont style, Tone tone, LabelOptions options = {});

}  // namespace korvel::ui
