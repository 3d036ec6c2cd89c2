#pragma once
// Popups: where one goes next to the item that opens it, the frame every menu and option list is drawn
// in, and the window that holds its content above everything else. A popup is open while the kit's
// widget memory says so under its id; Escape and any click close it. Its size is measured before it
// is placed, so it shows in its place from its first frame.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/kit/kit.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

enum class Side : std::uint8_t { Below, Above, Right, Left };

// A popup of `size` next to `anchor`: on `side` at `gap` from it, aligned with the anchor's start
// (left edge below or above, top edge right or left); on `fallback` when it does not fit on `side` but
// fits there (when it fits on neither, on the roomier of the two); then moved along both axes to lie
// inside `screen` where it can.
Rect place_anchored(const Rect& anchor, Size size, Side side, Side fallback, float gap, const Rect& screen);

// The menu frame: 1 px outline, then 4 px margin around the content, corners of 8 px.
inline constexpr float kMenuFrameRadius = 8.0f;
inline constexpr float kMenuFrameOutline = 1.0f;
inline constexpr float kMenuFrameMargin = 4.0f;
// From the frame's outer edge to its content.
inline constexpr float kMenuFrameInset = kMenuFrameOutline + kMenuFrameMargin;

// The frame's outer size around content of `content`.
Size menu_frame_size(Size content);
// Shadow, card fill and outline of a frame whose outer edge is `outer`; the shadow reaches past it.
void paint_menu_frame(Painter& painter, const ThemeColors& theme, const Rect& outer);

// Opening and closing by id. `return_focus` gets the keyboard focus back when the popup closes with
// the focus on one of its rows (or nowhere).
void open_popup(Kit& kit, WidgetId id, std::optional<WidgetId> return_focus = std::nullopt);
void close_popup(Kit& kit, WidgetId id);
bool popup_open(Kit& kit, WidgetId id);
// A click on the item that owns a popup: opens it when closed, closes it when open.
void toggle_popup(Kit& kit, WidgetId id, std::optional<WidgetId> return_focus = std::nullopt);

// Where an open popup goes, from its outer size (frame included) and the screen. An outer rect lower
// than the size asks for a scroll area; `initial_scroll` is taken in the frame the popup opens.
struct PopupPlace {
    Rect outer;
    std::optional<float> initial_scroll;
};
using PopupPlacer = std::function<PopupPlace(Size outer, const Rect& screen)>;
// `place_anchored`, and no taller than the screen.
PopupPlacer anchored_popup(const Rect& anchor, Side side, Side fallback, float gap);

// What the rows of the popup being drawn know of it.
struct PopupFrame {
    WidgetId id = 0;
    Rect outer;                   // the whole popup, frame included
    Rect viewport;                // where its content shows
    bool pointer_inside = false;  // the pointer is over the popup, on the popup's own layer
    bool close = false;           // a row asked to close it
    float reveal = 0;             // scrolling asked for, to bring a row into view
    std::vector<WidgetId> rows;   // its rows that take the focus, in order, for the arrow keys
    std::vector<Rect> row_rects;
};
// The popup whose content is being drawn, if any.
PopupFrame* current_popup(Kit& kit);
// A row of the current popup that takes the focus (arrow keys move among these).
void add_popup_row(Kit& kit, WidgetId id, const Rect& rect);
// Scrolls the current popup, from the next frame, so that `r` lies in its viewport.
void reveal_in_popup(Kit& kit, const Rect& r);

// Which clicks close a popup: any click (menus), or only a click outside it (a popup whose rows act
// several times in a row; its rows may still close it).
enum class PopupDismiss : std::uint8_t { AnyClick, OutsideClick };

// Draws popup `id` when it is open: the content is measured (a sizing pass), placed by `place`, framed
// and drawn in a window of its own above all others, with no vertical spacing between its items and
// at least `min_content_width` wide. The arrow keys move the focus among its rows, the wheel scrolls a
// popup taller than its place, and Escape or a click (inside after the frame it opened in, unless
// `dismiss` keeps it open then, or anywhere outside) closes it. Returns whether it was drawn.
bool show_popup(Ui& ui, WidgetId id, const PopupPlacer& place, const std::function<void(Ui&)>& content,
                float min_content_width = 0, PopupDismiss dismiss = PopupDismiss::AnyClick);

// Whether an open popup was drawn so far in this frame: a modal drawn around it leaves Escape to it.
bool popup_shown_this_frame(Kit& kit);

// Whether a popup stands open over the item being drawn: one was drawn in this frame or the last, and
// the item is not part of a popup's content.
bool popup_over_item(Kit& kit);

}  // namespace korvel::ui
