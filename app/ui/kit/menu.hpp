#pragma once
// Menus: the rows every context and drop-down menu is built from (actions, separators, headings), the
// rule that decides which row is highlighted so that the pointer and the keyboard agree, and the
// compact drop-down with an inline caption whose option list is a popup of such rows.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/kit/kit.hpp"
#include "ui/kit/popup.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

inline constexpr float kMenuRowHeight = 28.0f;
inline constexpr float kMenuSeparatorHeight = 9.0f;
// 6 px above a line of 1.45 × 11 px and 4 px below it.
inline constexpr float kMenuHeadingHeight = 6.0f + 1.45f * 11.0f + 4.0f;
inline constexpr float kSelectBoxHeight = 30.0f;

// Where a row's label starts, the room kept at its right end and its least width: plain rows keep an
// icon column, checkable rows a check-mark column.
struct MenuRowMetrics {
    float label_x = 0, right_reserve = 0, min_width = 0;
    bool operator==(const MenuRowMetrics&) const = default;
};
MenuRowMetrics menu_row_metrics(bool checkable);

// A row's width from its label's and shortcut's measured widths and the width the menu offers (0
// while a menu is measured).
float menu_item_width(const MenuRowMetrics& m, float label_width, std::optional<float> shortcut_width,
                      float available);

struct MenuItemSpec {
    std::optional<std::string> icon;  // one glyph of the icon font
    std::string label;
    std::optional<std::string> shortcut;  // a key hint such as "Ctrl W"
    bool danger = false;                  // a destructive action
    bool enabled = true;
    std::optional<bool> checked;  // present: a checkable row, with its mark when true
};

// One action row, 28 px high; the caller acts when the response reports a click. A click closes the
// popup the row is in.
Response menu_item(Ui& ui, const MenuItemSpec& spec);
// A divider line across the menu, reaching over the frame's margin.
void menu_separator(Ui& ui);
// A small caption line at the top of a menu or of a group of rows.
void menu_heading(Ui& ui, std::string_view text);
// Whether a row is drawn highlighted: a hovered row always (and a pointer moving onto it takes the
// keyboard focus along); a row that is not hovered when it has the focus and the pointer is not over
// the menu.
bool menu_row_active(Ui& ui, const Response& row);

// The drop-down list's top left: the current option's row lies over the box.
Point select_list_origin(const Rect& box, std::size_t index);
// Where the open list of a select box goes. It always lies inside `screen`: moved up or down to fit,
// and, when taller than the screen, as tall as the screen with its rows scrolled by `scroll` so that
// the current one is in view (over the box where it can be).
struct SelectListPlace {
    Rect outer;
    float scroll = 0;
    bool operator==(const SelectListPlace&) const = default;
};
SelectListPlace place_select_list(const Rect& box, Size outer, std::size_t index, const Rect& screen);

// The popup id of the list of the select box `box` drawn in `ui`.
WidgetId select_list_id(const Ui& ui, WidgetId box);

// A 30 px drop-down `width` wide showing `caption` and the current option; clicking it (or Enter)
// opens the list of options. Returns true in the frame the user picks an option other than the
// current one, which `index` then holds. An index out of range shows no value.
bool select_box(Ui& ui, std::string_view caption, std::span<const std::string> options, std::size_t& index,
                float width);

inline constexpr float kChoiceFieldHeight = 32.0f;

// A form's drop-down: a 32 px field across the available width showing `current` (13 pt, or 12.5 pt
// monospace), with a chevron; a click (or Enter) opens the list of `options`, the first one equal to
// `current` marked and lying over the field; a list of more than 300 px of rows scrolls within 300 px,
// its first row over the field. Returns the index of the option picked in this frame, the
// marked one included. `name` names the field for tests; `enabled` false senses hovering only.
std::optional<std::size_t> choice_field(Ui& ui, std::string_view name, std::string_view current,
                                        bool monospace, std::span<const std::string> options,
                                        bool enabled = true);

}  // namespace korvel::ui
