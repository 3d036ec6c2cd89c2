#pragma once
// The command palette's window: the backdrop, the query bar and the grouped result list. The rows, the
// matching and the keys belong to the model (model/chrome/palette.hpp); this only draws them and reports
// a chosen row or a click beside the window.
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/chrome/palette.hpp"
#include "ui/kit/kit.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// ---- Geometry, pure ----

inline constexpr float kPaletteTop = 72;
inline constexpr float kPaletteBarHeight = 46;
inline constexpr float kPaletteListMax = 420;
inline constexpr float kPaletteListMargin = 6;
inline constexpr float kPaletteRowHeight = 32;
inline constexpr float kPaletteHeaderHeight = 27.95f;
inline constexpr float kPaletteEmptyHeight = 65.4f;
inline constexpr float kPaletteBottomSpace = 4;

// The width inside the window's 1 px border: min(W − 32, 640) − 2, at least 1 px.
float palette_inner_width(float screen_width);

// Where each row and each group header of the list stands, from the list's top (inside its margin).
struct PaletteListLayout {
    std::vector<float> row_top;                    // one per row
    std::vector<std::optional<float>> header_top;  // one per row: the header drawn above it, if any
    float height = 0;                              // of the list, rows or the empty text
    bool operator==(const PaletteListLayout&) const = default;
};
// `groups` holds the group label of each row in display order.
PaletteListLayout palette_list_layout(const std::vector<std::string_view>& groups);

// The window's rect on `screen` for a list `list_height` high: top centre, 72 px down, the bar, the
// scrolling list (at most 420 px, margins included) and 4 px below it, inside a 1 px border.
Rect palette_window_rect(const Rect& screen, float list_height);
// The scrolling list's height for a list `list_height` high: its margins added, at most 420 px, ≥ 1 px.
float palette_scroll_height(float list_height);

// The byte range [first, second) of `title` to highlight: the first occurrence of `query_lower` in
// `title_lower`, provided the lowering kept the title's byte length and the range starts and ends on
// character boundaries of the title. None for an empty query.
std::optional<std::pair<std::size_t, std::size_t>> palette_highlight(std::string_view title,
                                                                     std::string_view title_lower,
                                                                     std::string_view query_lower);

// Register and map titles are names from files, drawn in the monospace family.
bool palette_title_monospace(const app::PaletteItem& item);

// ---- The window ----

struct PaletteViewResult {
    std::optional<std::size_t> chosen;  // the item index of a clicked row
    bool close = false;                 // a click on the backdrop, beside the window
};

// Draws the open palette over everything, for rows already matched this frame. Typing into the query
// resets the selection to the first row; hovering a row with a moving pointer selects it.
PaletteViewResult show_palette_window(Kit& kit, app::PaletteState& palette, bool scroll_to_selection);

// While the palette is open, the keyboard focus of the view under it is held aside (its keys are the
// palette's); call every frame with the open flag so that it comes back when the palette closes.
void hold_focus_under_palette(Kit& kit, bool open);

}  // namespace korvel::ui
