#pragma once
// The detail panel a view docks at the edge of its area for the selected item: a title bar (title,
// optional subtitle, optional Copy), a body that scrolls vertically and an optional footer row. In a
// wide window it stands at the right at the shared inspector width, resized by its left-edge handle;
// in a window 960 px wide or less it sits under the view's content at full width.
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

// Places and draws the panel in what is left of `region`; returns the rect left for the view's
// content. `copied` is set (never cleared) in the frame Copy is activated; the copy text then goes to
// the clipboard. `body` draws inside the scroll area only when the body is at least 16 px tall;
// `footer` (none when empty) draws into the footer row. Both get scopes with no item spacing; a
// footer row starts with the footer spacing. A footer whose height changed asks for one more frame.
Rect show_inspector(Ui& region, WidgetId id, std::string_view title, std::optional<std::string_view> subtitle,
                    std::optional<std::string_view> copy_text, bool& copied,
                    const std::function<void(Ui&)>& body, const std::function<void(Ui&)>& footer = {});

}  // namespace korvel::ui
