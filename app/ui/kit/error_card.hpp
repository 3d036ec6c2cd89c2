#pragma once
// The card a view shows where something went wrong, and the banner form of it that also carries a
// notice: a tinted frame across the available width holding a glyph, a heading line, a wrapped text,
// and buttons at its right end (under the text when the view is narrow). As a banner it closes with
// the separator rule along its bottom edge.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/kit/button.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// Under this width a card is one column: its text at the top, its buttons on a row of their own under it.
inline constexpr float kCardStackWidth = 480;
bool card_stacks(float width);

struct CardInsets {
    float left = 12, right = 8, top = 4, bottom = 4;
};

struct ErrorCard {
    TextJob text;                    // its wrap width is the room the glyph and the buttons leave
    std::optional<TextJob> heading;  // a line above the text, wrapped the same
    float heading_gap = 4;           // between the heading and the text
    std::string_view glyph;          // 14 pt, 8 px left of the text; empty: none
    Color32 glyph_color;
    // The glyph's centre below the text's top; none: centred on the text beside it.
    std::optional<float> glyph_centre;
    std::optional<Color32> fill;  // none: no fill
    float radius = 0;
    float margin = 0;  // around the frame, inside the width it takes
    CardInsets insets;
    float least_height = 0;  // of the content
    bool text_top = false;   // the text at the content's top when wide too; else centred in it
    std::span<const ButtonSpec> actions;
    float stack_gap = 4;  // between the text and the row of buttons under it
    bool rule = false;    // the separator along the frame's bottom edge
};

// Draws the card; one flag per button, set when it was clicked.
std::vector<bool> show_error_card(Ui& ui, const ErrorCard& card);

}  // namespace korvel::ui
