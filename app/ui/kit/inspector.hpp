#pragma once
// What the views' side inspectors share: one width for the whole window (kept in the kit's widget
// memory, clamped and rounded by one rule), the resize handle on the panel's left edge, the key: value
// and heading rows inspector bodies are built from, and the footer row and its notes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/kit.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// ---- Width ----

inline constexpr float inspector_default_width = 380;
inline constexpr float inspector_min_width = 280;
inline constexpr float inspector_max_width = 640;
inline constexpr float inspector_key_step = 16;
// At this usable window width and below, inspectors fill their view and have no handle.
inline constexpr float inspector_full_width_limit = 960;

// Where the kit keeps the stored width and the drag record; no widget uses these ids.
inline constexpr WidgetId inspector_width_id = 0x1A5EC701u;
inline constexpr WidgetId inspector_drag_id = 0x1A5EC702u;

// The drag of one handle: which handle, and the stored width when it began (the handle keeps where the
// pointer pressed).
struct InspectorDrag {
    WidgetId handle = 0;
    float start_width = 0;
};

// Every writer of the width goes through this: not finite → 380; else clamped to 280 … 640 and
// rounded to the nearest pixel, halves away from zero.
float inspector_width_rule(float w);
// The width shown while dragging the pointer `drag_dx` px from the press: moving it left widens the
// panel.
float inspector_live_width(float start_width, float drag_dx);
// ArrowLeft widens, ArrowRight narrows; both in one frame cancel.
int inspector_key_steps(bool left, bool right);
// The window's usable width with its edges rounded to 1/32 px.
float inspector_usable_width(const Rect& screen);
bool inspector_full_width(const Rect& screen);
// The handle strip over the panel's left edge: 4 px outside it to 3 px inside, over its full height.
Rect inspector_handle_rect(const Rect& panel);

// The stored width, or 380 when none is stored.
float inspector_width(Kit& kit);
// Stores the width after the rule and asks for a frame, unless it is already the stored width.
void set_inspector_width(Kit& kit, float width);
// The width to lay the inspector out with in this frame: the live width while a handle is dragged,
// the stored width otherwise. Stores nothing.
float inspector_drag_resize(Kit& kit);

// The resize behaviour around one view's inspector: reads the handle's result of the last frame
// (drag start and end, double-click reset, arrow keys when focused), calls `show_panel` with the width
// for this frame and takes the rect it returns as the panel's, then creates the handle strip over its
// left edge with its tip, cursor and highlight. Dragging and the arrow keys widen the panel to `widest`
// at most (never below the narrowest width). In a window 960 px wide or less the panel gets the width
// and there is no handle.
void inspector_resize_handle(Ui& ui, WidgetId handle, const std::function<Rect(float width)>& show_panel,
                             float widest = inspector_max_width);

// ---- Rows ----

// The field row's text wraps at this width: the available width less the key's indent and the hint.
float inspector_field_wrap_width(float available, std::optional<float> hint_width);
// A row is the text height and 4 px, never under 24 px.
float inspector_field_height(float text_height);
// The key in `accent_value`, ":" in `code_dim`, then the value in `value_color` (monospace 12.5 pt).
TextJob inspector_field_job(std::string_view key, std::string_view value, Color32 value_color,
                            const ThemeColors& theme);

// A key: value line over the available width, filled `fill_sunken` under the pointer; an optional
// faint hint sits at its right. Senses hovering only.
Response inspector_field(Ui& ui, std::string_view key, std::string_view value, Color32 value_color,
                         std::optional<std::string_view> hint = std::nullopt);

// The laid-out texts of a field row at the available width, for a body that keeps them while its texts,
// its width, the theme and the layouts' generation (TextLayoutCache::generation) stay.
struct InspectorFieldLayout {
    std::shared_ptr<const Galley> text;
    std::shared_ptr<const Galley> hint;  // none without a hint
};
InspectorFieldLayout inspector_field_layout(Ui& ui, std::string_view key, std::string_view value,
                                            Color32 value_color, std::optional<std::string_view> hint);
// The field row of a kept layout, as the row of its texts draws; `key` names the row.
Response inspector_field(Ui& ui, const InspectorFieldLayout& layout, std::string_view key);

// A section heading 30 px high; all but the first of a body have 6 px above them and a line along
// their top. Senses hovering only.
Response inspector_heading(Ui& ui, std::string_view title, std::optional<std::string_view> subtitle,
                           bool first);

// ---- Footer ----

// The footer strip at the bottom of an inspector: a left-to-right row in `strip`, items 12 px apart
// (the caller may change the spacing in `body`). Returns what the row's items cover.
Rect inspector_footer(Ui& ui, const Rect& strip, const std::function<void(Ui&)>& body);
// One line of faint 11 pt text, as footers carry.
void inspector_note(Ui& ui, std::string_view text);

}  // namespace korvel::ui
