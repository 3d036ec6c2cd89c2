/*
 * Draws the two dialogs through the kit's dialog frame and turns this frame's clicks into a
 * ModalOutcome. Each function starts from an outcome that stays open; the body and footer
 * callbacks set local flags by reference, and those flags are read after the frame call returns.
 * The edited name lives in the modal itself, while the wish to focus its field is remembered in
 * the kit's memory between frames.
 */
#include "ui/chrome/modals.hpp"

#include <algorithm>
#include <initializer_list>

#include "korvel/core/text.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/text_field.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::ui {
namespace {

constexpr float kFooterGap = 8;

// A row of buttons whose total width is known ahead: the space before them that puts them at the right.
float right_aligned_lead(float row_width, std::initializer_list<float> widths) {
    // One gap is counted per button, the last included: widths 60 and 80 in a row of 400 use 156
    // and leave a lead of 244. A row too narrow for the buttons gives 0, not a negative space.
    float used = 0;
    for (float w : widths) used += w + kFooterGap;
    return std::max(0.0f, row_width - used);
}

TextJob dialog_title(std::string_view title) {
    return text_job(title, text_style::heading, current_theme().text);
}

}  // namespace

app::ModalOutcome show_confirm(const DialogContext& ctx, app::modal::Confirm& c) {
    const ThemeColors& t = current_theme();
    app::ModalOutcome out;
    out.stays_open = true;
    DialogSpec spec;
    spec.id = c.title;
    spec.icon = std::string(icon::triangle_alert);
    spec.icon_color = t.danger;
    spec.title = dialog_title(c.title);
    bool confirmed = false, cancelled = false;
    const DialogFrame f = show_dialog_frame(
        ctx, spec,
        [&](Ui& body) { show_paragraph(body, c.text, TextStyleFont{text_style::body}, t.text_muted); },
        [&](Ui& footer) {
            ButtonSpec cancel{.label = "Cancel", .kind = ButtonKind::Secondary};
            ButtonSpec confirm{.label = c.button, .kind = ButtonKind::Danger};
            // Measured from the same specs that are drawn below, so a change of label or kind
            // moves the lead with it.
            footer.add_space(right_aligned_lead(
                footer.available_width(),
                {button_layout(footer, cancel).width, button_layout(footer, confirm).width}));
            cancelled = show_button(footer, cancel).clicked;
            confirmed = show_button(footer, confirm).clicked;
        });
    if (confirmed) {
        out.actions.push_back(c.action);
        out.stays_open = false;
    }
    if (cancelled || f.close) out.stays_open = false;
    return out;
}

app::ModalOutcome show_rename_site(const DialogContext& ctx, app::modal::SiteRename& r) {
    const ThemeColors& t = current_theme();
    app::ModalOutcome out;
    out.stays_open = true;
    // After the field, so that this frame's typing counts.
    auto valid = [&r] {
        // The view points into the edited text, so it is taken anew on each call. With the old
        // name "Plant", the text " Plant " trims to the same name and is refused.
        const std::string_view trimmed = core::trim(r.text);
        return !trimmed.empty() && trimmed != r.old_name;
    };
    DialogSpec spec;
    spec.id = "korvel-rename-site";
    spec.title = dialog_title("Rename site");
    spec.body_spacing_y = 6;
    bool submit = false, cancelled = false;
    // Asked before the frame is drawn, with the id the spec carries; the body needs the answer to
    // request the focus.
    const bool opening = dialog_opens_now(ctx.kit, spec.id);
    const DialogFrame f = show_dialog_frame(
        ctx, spec,
        [&](Ui& body) {
            const Galley label = layout_text(text_job("Name", text_style::note_medium, t.text));
            const Rect lr = body.allocate_rect(Size{label.width, label.height});
            paint_galley(body.painter(), label, Point{lr.x, lr.y});
            // The field's own focus state from the previous frame decides whether Enter submits.
            const bool had_focus_before = text_input_active();
            const Response field = form_text_field(body, r.text, "Site name", false, body.available_width());
            // Asked for from the frame the dialog opens until the field has it.
            bool& focus_pending = body.kit().memory().get<bool>(field.id);
            if (opening) focus_pending = true;
            if (field.has_focus) focus_pending = false;
            if (focus_pending) request_text_focus(body.kit(), field.id);
            if (had_focus_before && dialog_enter_pressed(body.kit())) submit = true;
        },
        [&](Ui& footer) {
            cancelled = show_button(footer, ButtonSpec{.label = "Cancel", .kind = ButtonKind::Ghost}).clicked;
            if (show_button(footer,
                            ButtonSpec{.label = "Rename", .kind = ButtonKind::Primary, .enabled = valid()})
                    .clicked)
                submit = true;
        });
    // Enter sets `submit` without looking at the name, so the name is tested here too; an empty or
    // unchanged one leaves the dialog open.
    if (submit && valid()) {
        out.actions.push_back(app::action::RenameSite{r.old_name, std::string(core::trim(r.text))});
        out.stays_open = false;
    }
    if (cancelled || f.close) out.stays_open = false;
    return out;
}

}  // namespace korvel::ui
