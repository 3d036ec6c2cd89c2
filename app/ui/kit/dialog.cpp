/*
 * Draws a modal dialog above a backdrop, its body and footer filled in by callbacks, and tells the
 * caller how the user dismissed it; closing means the caller stops drawing it. Unless a fixed
 * height is given, the window is sized from the body height kept from the previous frame. The body
 * is measured while it is drawn, and a different result is stored and the frame discarded. What
 * must survive between frames sits in the kit's memory under an ImGui id, so calls for one dialog
 * have to run under the same ID stack.
 */
#include "ui/kit/dialog.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/kit/backdrop.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/popup.hpp"
#include "ui/kit/text_field.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/toolkit_keys.hpp"

namespace korvel::ui {
namespace {

// Both sides together: a centred dialog at its largest leaves 16 on each side.
constexpr float kWindowMargin = 32;
constexpr float kHeaderInsetLeft = 18, kHeaderInsetRight = 10;
constexpr float kHeaderIconSize = 16, kHeaderIconGap = 8;
constexpr float kCloseSize = 28;
constexpr float kBodyMarginX = 22, kBodyMarginY = 18;
constexpr float kFooterInsetLeft = 18, kFooterInsetRight = 14;
constexpr float kFooterGap = 8;

// The body's height as measured in the dialog's previous frame.
struct MeasuredBody {
    float height = 0;
    // Tells a body measured as empty from one not measured yet; both have height 0.
    bool known = false;
};

bool key_taken(Kit& kit, ImGuiKey key) {
    const int index = ImGui::GetKeyIndex(key);
    const std::vector<int>& taken = taken_keys_mask(kit).keys;
    return std::find(taken.begin(), taken.end(), index) != taken.end();
}

// The key of a dialog's memory (its measured body, when it was last drawn).
WidgetId dialog_key(std::string_view id) {
    // ImGui seeds the hash with the current window's ID stack, so the same text gives another key
    // inside another window.
    return ImGui::GetID(id.data(), id.data() + id.size());
}

// The frame number a dialog was last drawn in.
struct LastDrawn {
    // -2 rather than -1, so that even in frame 0 the previous frame (-1) doesn't match and the
    // dialog counts as opening.
    int frame = -2;
};

}  // namespace

// The margin wins over the wanted width: 480 in a content width of 500 becomes 468. The floor of 1
// keeps the width positive in a tiny window.
float dialog_width(float own_width, float content_width) {
    return std::max(1.0f, std::min(content_width - kWindowMargin, own_width));
}

// The sum must match the stacking in `show_dialog_frame`: header, separator, margin, body, margin,
// separator, footer. A change to one without the other moves the footer off the frame's bottom
// edge.
Rect dialog_rect(const Rect& screen, float width, float body_height, float body_margin_y) {
    const float height = kDialogHeaderHeight + 1 + 2 * body_margin_y + body_height + 1 + kDialogFooterHeight;
    const float x = std::round(screen.x + 0.5f * (screen.width - width));
    // Centred; a dialog taller than the window keeps its header on screen.
    const float y = std::round(std::max(screen.y + 0.5f * (screen.height - height), screen.y));
    return Rect{x, y, width, height};
}

// Shrinks to fit where `dialog_rect` overflows downwards: a height of 700 on a screen of 600
// becomes 568, starting 16 below the top.
Rect fixed_dialog_rect(const Rect& screen, float width, float height) {
    const float h = std::max(1.0f, std::min(screen.height - kWindowMargin, height));
    return Rect{std::round(screen.x + 0.5f * (screen.width - width)),
                std::round(screen.y + 0.5f * (screen.height - h)), width, h};
}

// True when the dialog wasn't drawn in the previous frame, so skipping a single frame makes it
// open anew. Call it once per frame: the call records the current frame, and a second one would
// find that number instead of the previous one and answer true again.
bool dialog_opens_now(Kit& kit, std::string_view id) {
    int& last = kit.memory().get<LastDrawn>(dialog_key(id)).frame;
    const int now = frame_number();
    const bool opening = last != now - 1;
    last = now;
    return opening;
}

// Key repeat is ignored, so holding Enter confirms once. Each Enter key is checked against the
// taken keys by itself; one being taken leaves the other working.
bool dialog_enter_pressed(Kit& kit) {
    if (modifier_held()) return false;
    const bool enter = key_pressed(ImGuiKey_Enter, false) && !key_taken(kit, ImGuiKey_Enter);
    const bool pad = key_pressed(ImGuiKey_KeyPadEnter, false) && !key_taken(kit, ImGuiKey_KeyPadEnter);
    return enter || pad;
}

DialogFrame show_dialog_frame(const DialogContext& ctx, const DialogSpec& spec,
                              const std::function<void(Ui&)>& body, const std::function<void(Ui&)>& footer) {
    Kit& kit = ctx.kit;
    const ThemeColors& t = current_theme();
    const Rect screen = kit.screen();
    const float width = dialog_width(spec.width, screen.width);

    // Taken before the dialog's own window begins, because the id depends on the current window.
    const WidgetId key = dialog_key(spec.id);
    MeasuredBody& measured = kit.memory().get<MeasuredBody>(key);
    const bool fixed = spec.height.has_value();
    const Rect frame = fixed ? fixed_dialog_rect(screen, width, *spec.height)
                             : dialog_rect(screen, width, measured.height, kBodyMarginY);

    DialogFrame out;
    // A provisional reason: a click on the close button later overwrites it, while Escape applies
    // only if no reason is set.
    if (show_modal_backdrop(kit, frame).clicked_outside) out.by = DialogCloseBy::Backdrop;

    const std::string window = "##dialog-" + spec.id;
    const bool hoverable = begin_kit_window(window.c_str(), frame, WindowLayer::Front);
    raise_above_backdrop();
    ImDrawList* list = ImGui::GetWindowDrawList();
    {
        // The shadow falls outside the window.
        list->PushClipRectFullScreen();
        // The card has its own painter and is finished before the clip is popped, so the contents
        // drawn next lie over it and within the window's clip.
        Painter card(kit.backend(list), kit.pixels_per_point());
        card.shadow(frame, kDialogRadius, t.shadow);
        card.fill(frame, t.fill_base, kDialogRadius);
        card.stroke(frame, t.fill_popup, kDialogRadius, 1);
        list->PopClipRect();
    }
    float body_height = 0;
    {
        Painter painter(kit.backend(list), kit.pixels_per_point());
        Ui root(kit, painter, frame, hoverable, Flow::TopDown, key);
        root.set_spacing(0, 0);

        // Header: icon, title, and the close button at the right end.
        const Rect header = root.allocate_rect(Size{frame.width, kDialogHeaderHeight});
        {
            const float mid = header.y + 0.5f * (kDialogHeaderHeight - 1);
            float x = header.x + kHeaderInsetLeft;
            if (spec.icon) {
                painter.icon(Point{x, std::round(mid - 0.5f * kHeaderIconSize)}, kHeaderIconSize,
                             font(text_style::icon_large), text_style::icon_large.size, spec.icon_color,
                             *spec.icon);
                x += kHeaderIconSize + kHeaderIconGap;
            }
            // The title gets what lies between the icon and this button. In a header 400 wide
            // starting at 0, the button is at 362 and a title after an icon at 42, which leaves
            // 312 with the gap taken off.
            const float close_x = header.x + header.width - kHeaderInsetRight - kCloseSize;
            TextJob title = spec.title;
            cut_to_one_line(title, std::max(1.0f, close_x - kHeaderIconGap - x));
            const Galley g = layout_text(title);
            paint_galley_centred(painter, g, x, mid);
            Ui close_row =
                root.child(Rect{close_x, std::round(mid - 0.5f * kCloseSize), kCloseSize, kCloseSize},
                           Flow::LeftToRight, 0xc105e);
            if (icon_button(close_row, icon::x, "Close", kCloseSize).clicked)
                out.by = DialogCloseBy::CloseButton;
        }
        const float sep1 = header.y + header.height;
        painter.line(Point{frame.x, sep1 + 0.5f}, Point{frame.x + frame.width, sep1 + 0.5f}, t.fill_popup);
        // Takes the separator's row in the root's layout too; the body and footer below are placed
        // by explicit rectangles.
        root.allocate_rect(Size{frame.width, 1});

        // Body: drawn in the room measured last frame, measured again; a fixed window's body is the
        // whole room down to the footer.
        const float body_top = fixed ? sep1 + 1 : sep1 + 1 + kBodyMarginY;
        if (fixed) {
            // A fixed body gets no margins from the frame: it spans the full width, and any
            // padding is up to the callback.
            const float room = std::max(1.0f, frame.y + frame.height - kDialogFooterHeight - 1 - body_top);
            Ui b = root.child(Rect{frame.x, body_top, frame.width, room}, Flow::TopDown, 0xb0d1, true);
            b.set_spacing(0, 0);
            body(b);
        } else {
            // Given the screen's height instead of the measured one, so that a body that has grown
            // since the last frame isn't held to its old size while being measured.
            Ui b = root.child(
                Rect{frame.x + kBodyMarginX, body_top, std::max(1.0f, frame.width - 2 * kBodyMarginX),
                     std::max(1.0f, screen.height)},
                Flow::TopDown, 0xb0d1);
            b.set_spacing(8, spec.body_spacing_y);
            body(b);
            const Rect used = b.used();
            // Measured from `body_top` to the bottom of what was used, so space the body leaves
            // above its first item counts as well.
            body_height = used.height > 0 ? used.y + used.height - body_top : 0;
        }

        // Footer under its separator.
        const float sep2 = fixed ? frame.y + frame.height - kDialogFooterHeight - 1
                                 : body_top + measured.height + kBodyMarginY;
        painter.line(Point{frame.x, sep2 + 0.5f}, Point{frame.x + frame.width, sep2 + 0.5f}, t.fill_popup);
        {
            Ui f = root.child(
                Rect{frame.x + kFooterInsetLeft, sep2 + 1,
                     std::max(1.0f, frame.width - kFooterInsetLeft - kFooterInsetRight), kDialogFooterHeight},
                Flow::LeftToRight, 0xf007);
            f.set_spacing(kFooterGap, 0);
            f.set_cross(Cross::Center);
            footer(f);
        }
    }
    ImGui::End();

    // Whole numbers keep the exact comparison below steady: 120.2 and 120.7 both give 121 and
    // cause no new layout.
    body_height = std::ceil(body_height);
    if (!fixed && (!measured.known || measured.height != body_height)) {
        // A first frame with a body of 120.4 was laid out for 0, so it is discarded and 121
        // stored; the next frame then agrees and stays. A first body that is empty was already
        // laid out correctly with 0, so that frame is kept.
        if (measured.known || body_height > 0) kit.discard_frame("dialog body measured");
        measured.height = body_height;
        measured.known = true;
    }

    // Escape belongs to an open popup first, and to a modal only while it is the top-most layer.
    if (ctx.topmost && !popup_shown_this_frame(kit) && key_pressed(ImGuiKey_Escape, false) &&
        !key_taken(kit, ImGuiKey_Escape) && out.by == DialogCloseBy::None)
        out.by = DialogCloseBy::Escape;
    // Set after every source of a reason has had its turn. Footer buttons don't show up here:
    // their callback gets only the `Ui`, so the caller has to note those clicks itself.
    out.close = out.by != DialogCloseBy::None;
    return out;
}

}  // namespace korvel::ui
