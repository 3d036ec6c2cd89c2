#pragma once
// The frame every small dialog of the window is drawn in: the backdrop over the window, and a card
// centred on it with a header (icon, title, close button), the body and a footer row. The dialog
// closes on the close button, on a click on the backdrop, and on Escape while it is the top-most
// layer and no popup is open.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/kit.hpp"
#include "ui/kit/text_layout.hpp"
#include "vocab/types.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

inline constexpr float kDialogWidth = 448;
inline constexpr float kDialogHeaderHeight = 48;
inline constexpr float kDialogFooterHeight = 56;
inline constexpr float kDialogRadius = 10;

// What a dialog frame is drawn with: the kit, and whether the dialog is the top-most layer (false while
// another modal layer, such as the command palette, stands above it).
struct DialogContext {
    Kit& kit;
    bool topmost = true;
};

// The dialog's width in a window whose content is `content_width` wide: its own width, at most that
// less 32 px.
float dialog_width(float own_width, float content_width);
// The frame's rect for a body `body_height` tall: centred in `screen`, never above its top.
Rect dialog_rect(const Rect& screen, float width, float body_height, float body_margin_y = 18);
// The frame's rect of a fixed-height dialog: `height`, at most the screen's less 32 px, centred.
Rect fixed_dialog_rect(const Rect& screen, float width, float height);

struct DialogSpec {
    std::string id;                   // the toolkit window's name and the key of the measured height
    float width = kDialogWidth;       // before the window's limit
    std::optional<std::string> icon;  // a glyph of the icon font, 16 px
    Color32 icon_color;
    TextJob title;              // its runs; no wrap
    float body_spacing_y = 12;  // between the body's items
    // A window of a fixed height (at most the screen's less 32 px): the body is then the whole room
    // between the two separators, without margins, and the caller lays it out.
    std::optional<float> height;
};

// What closed a dialog in its frame, if anything.
enum class DialogCloseBy : std::uint8_t { None, CloseButton, Backdrop, Escape };

// How a dialog frame ended its frame.
struct DialogFrame {
    bool close = false;  // the close button, a click on the backdrop, or Escape
    DialogCloseBy by = DialogCloseBy::None;
};

// Draws the backdrop and the frame and runs `body` (top to bottom) and `footer` (left to right, the
// buttons centred across the row) in it. The body's height is the one measured in the previous frame
// of the same dialog; a frame whose measure changed is thrown away and drawn again.
DialogFrame show_dialog_frame(const DialogContext& ctx, const DialogSpec& spec,
                              const std::function<void(Ui&)>& body, const std::function<void(Ui&)>& footer);

// Whether the dialog `id` (its `DialogSpec::id`) was not drawn in the previous frame, i.e. opens in
// this one. Asked once in each frame the dialog is drawn, before its frame.
bool dialog_opens_now(Kit& kit, std::string_view id);

// Enter pressed this frame without a modifier and not taken by a shortcut.
bool dialog_enter_pressed(Kit& kit);

}  // namespace korvel::ui
