#pragma once
// The notice row across the top of a view, which adapts to the width it gets: from 480 px on, the
// notice is the left part of a two-part row whose right part is aligned to the right edge; below that
// the two parts are stacked. Keeps no state between frames.
#include <cstdint>

#include "ui/kit/drawing.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// Below this width the two parts are stacked.
inline constexpr float split_stack_below = 480;
inline constexpr float split_min_height = 28;

enum class SplitForm : std::uint8_t { Row, Stacked };

// Stacked below 480 px; side by side otherwise, also for a width that is not a number.
SplitForm split_form(float width);
// The row's width inside the caller's strip: its available width less 20 px.
float split_area_width(float width);
// The height the row takes: the notice and, stacked, the indented second part below it after a 4 px
// gap; side by side, the toolkit's standard interactive height. Never under 28 px.
float split_height(SplitForm form, float notice_height, float interactive_height);
// The second part's rect when stacked, below a notice of `notice_height` in an area at `area`.
Rect split_stacked_second(const Rect& area, float notice_height, float interactive_height);

// The notice row for a width `width` measured by the caller before it opened its strip, drawn into
// `ui` (the strip's layout).
void show_responsive_split(Ui& ui, float width, const Notice& notice);

}  // namespace korvel::ui
