#pragma once
// The modal host: runs the dialog of the modal slot for one frame, and the one frame every small
// dialog is drawn in (backdrop, card, header with a close button, body, footer).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/actions.hpp"
#include "model/actions/modal_step.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/kit.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// What the host is given for one frame, by reference from the application. The status stays
// read-locked (or fixed) for the whole frame.
struct ModalContext {
    Kit& kit;
    const engine::SharedState& status;
    std::vector<engine::EngineCommand>& engine_queue;
    std::optional<app::PendingToast>& toast;  // a later request of the frame replaces an earlier one
    std::uint64_t& last_request_id;           // the application's one counter of write requests
    core::AddressNotation notation = core::AddressNotation::Protocol;
    bool topmost = true;  // false while another modal layer (the command palette) stands above
};

// Draws the slot's dialog. Dialogs the host does not draw close at once and queue nothing.
app::ModalOutcome show_modals(ModalContext& ctx, app::ModalRequest& modal);

// ---- The dialog frame ----

inline constexpr float kDialogWidth = 448;
inline constexpr float kReviewDialogWidth = 560;
inline constexpr float kDialogHeaderHeight = 48;
inline constexpr float kDialogFooterHeight = 56;
inline constexpr float kDialogRadius = 10;

// The dialog's width in a window whose content is `content_width` wide: its own width, at most that
// less 32 px.
float dialog_width(float own_width, float content_width);
// The frame's rect for a body `body_height` tall: centred in `screen`, never above its top.
Rect dialog_rect(const Rect& screen, float width, float body_height, float body_margin_y = 18);

struct DialogSpec {
    std::string id;                   // the toolkit window's name and the key of the measured height
    float width = kDialogWidth;       // before the window's limit
    std::optional<std::string> icon;  // a glyph of the icon font, 16 px
    Color32 icon_color;
    TextJob title;              // its runs; no wrap
    float body_spacing_y = 12;  // between the body's items
};

// How a dialog frame ended its frame.
struct DialogFrame {
    bool close = false;  // the close button, a click on the backdrop, or Escape
};

// Draws the backdrop and the frame and runs `body` (top to bottom) and `footer` (left to right, the
// buttons centred across the row) in it. The body's height is the one measured in the previous frame
// of the same dialog; a frame whose measure changed is thrown away and drawn again.
DialogFrame show_dialog_frame(ModalContext& ctx, const DialogSpec& spec, const std::function<void(Ui&)>& body,
                              const std::function<void(Ui&)>& footer);

// Enter pressed this frame without a modifier and not taken by a shortcut.
bool dialog_enter_pressed(Kit& kit);

}  // namespace korvel::ui
