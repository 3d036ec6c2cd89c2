#pragma once
// The placeholder of an empty pane in a split editor, and the numbered badge that names a pane.
#include <cstddef>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// ---- Geometry, pure ----

// A badge around a pane number `text_width` px wide: never narrower than 16 px.
float pane_badge_width(float text_width);

// The open tabs no pane shows, in tab order, at most five: what an empty pane offers to show.
std::vector<std::size_t> empty_pane_suggestions(const app::WorkbenchState& app);

// The width the hint wraps at in a body `body_width` wide.
float empty_pane_hint_wrap(float body_width);
// The placeholder's height with a hint `hint_height` tall and `suggestions` rows.
float empty_pane_content_height(float hint_height, std::size_t suggestions);
// Whether a body `body_height` tall scrolls a placeholder `content_height` tall.
bool empty_pane_scrolls(float body_height, float content_height);
// The placeholder's top in a body that holds it whole: centred, on a whole pixel.
float empty_pane_top(const Rect& body, float content_height);

// The "Open here" list below a hint `hint_height` tall, for a placeholder with top `top`, centre `centre_x`
// in a body `body_width` wide.
struct SuggestionList {
    float left = 0, width = 0;
    float top = 0;  // Y: the heading's line starts here, the rows 22 px below
    bool operator==(const SuggestionList&) const = default;
};
SuggestionList suggestion_list(float top, float centre_x, float body_width, float hint_height);
// Row `k` of the list.
Rect suggestion_row(const SuggestionList& list, std::size_t k);

// ---- Painting and widgets ----

// The pane number of a badge, laid out in 10 px of the medium monospace face.
Galley pane_number_text(std::size_t pane, Color32 colour);

// Paints pane `pane`'s number badge from `x`, centred on `centre_y`; returns its width (callers leave
// 7 px after it).
float paint_pane_badge(Painter& painter, std::size_t pane, bool focused, const ThemeColors& theme, float x,
                       float centre_y);

// The body of empty pane `pane`: its placeholder centred, or scrolling when the body is too short.
void show_empty_pane_body(Ui& ui, const app::WorkbenchState& app, std::size_t pane,
                          std::vector<app::AppAction>& actions);

}  // namespace korvel::ui
