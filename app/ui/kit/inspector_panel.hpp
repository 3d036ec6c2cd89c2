#pragma once
// The detail panel a view docks at the edge of its area for the selected item: a title bar (title,
// optional subtitle, optional Copy), a body that scrolls vertically and an optional footer row. Where
// the view's area leaves its content the room it needs beside the panel, the panel stands at the right
// at the shared inspector width, resized by its left-edge handle; otherwise it sits under the content
// at full width.
#include <functional>
#include <optional>
#include <string_view>

#include "ui/kit/inspector.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

inline constexpr float inspector_title_height = 36;
// A body shorter than this is not laid out at all.
inline constexpr float inspector_min_body = 16;
inline constexpr std::string_view inspector_copy_tip = "Copy";

// Where the panel and the view go in the view's available area `avail`: the panel `width` wide at the
// right (never wider than the area), or, stacked, at the bottom as high as the stacked-height rule says
// for the stored footer height.
struct InspectorPlacement {
    Rect panel;
    Rect view;  // what is left for the view's content
};
InspectorPlacement inspector_placement(const Rect& avail, bool stacked, float width, float footer_height);

// The room a view's content needs beside the panel when the view names none: an area 960 px wide or
// less stacks a panel of the default width.
inline constexpr float inspector_default_least_view =
    inspector_full_width_limit + 1 - inspector_default_width;

// The panel goes under the view's content when, beside it at `panel_width`, the content of an area
// `area_width` wide would be narrower than `least_view`: the area's width decides, not the window's.
bool inspector_stacked(float area_width, float panel_width, float least_view);
// The widest the panel may be dragged beside the content: the area less `least_view`.
float inspector_widest(float area_width, float least_view);

// Stacked: the footer and the title bar, or 45 % of the area when that is more, but never more than the
// area.
float inspector_stacked_height(float footer_height, float available_height);

// The body's bottom: the panel's bottom without a footer; with one, the footer's stored height above
// it, but never above the body's top.
float inspector_body_bottom(float body_top, float panel_bottom, std::optional<float> footer_height);

// The ids a panel keeps its parts under, derived from its own id.
WidgetId inspector_handle_id(WidgetId panel);
WidgetId inspector_footer_id(WidgetId panel);

// The footer's stored height for this panel, its margins included; 0 before it was measured.
float inspector_footer_height(Kit& kit, WidgetId panel);

// Places and draws the panel in what is left of `region` (beside the content or under it, by
// `inspector_stacked` with the stored width, never more than `most_width`, and `least_view`); returns
// the rect left for the view's
// content. `copied` is set (never cleared) in the frame Copy is activated; the copy text then goes to
// the clipboard. `body` draws inside the scroll area only when the body is at least 16 px tall;
// `footer` (none when empty) draws into the footer row. Both get scopes with no item spacing; a
// footer row starts with the footer spacing. A footer whose height changed asks for one more frame.
Rect show_inspector(Ui& region, WidgetId id, std::string_view title, std::optional<std::string_view> subtitle,
                    std::optional<std::string_view> copy_text, bool& copied,
                    const std::function<void(Ui&)>& body, const std::function<void(Ui&)>& footer = {},
                    float least_view = inspector_default_least_view,
                    float most_width = inspector_max_width);

}  // namespace korvel::ui
