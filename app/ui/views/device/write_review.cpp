/*
 * Draws the dialog in which a register write is checked and started, and tells the caller whether
 * it stays open. Each frame `write_review_frame` describes the dialog, which is drawn as rows,
 * status lines and buttons while clicks and keys are gathered into one `ReviewInput`. Only after
 * the drawing does `write_review_step` act on that input, and its outcome is handed on. The body
 * must run before the footer, because the confirmation typed there helps decide whether the write
 * button is enabled.
 */
#include "ui/views/device/write_review.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "model/views/device/review_text.hpp"
#include "model/views/device/write_review_step.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/device/live_plant.hpp"
#include "ui/views/device/register_decode.hpp"

namespace korvel::ui {
namespace {

constexpr float kLabelWidth = 84, kLabelHeight = 20, kLabelGap = 6;
// The register name between the title's semibold runs.
constexpr TextStyleFont kTitleName{Family::MonoMedium, 14};
constexpr float kSwatch = 8, kSwatchRadius = 2, kSwatchGap = 6;
constexpr float kStatusMark = 14, kStatusGap = 8;

// Having no `default` lets a compiler warn when a font is added to the enum; a value without its
// own case gets the plain note style.
TextStyleFont run_style(app::RunFont font) {
    switch (font) {
        case app::RunFont::Monospace:
            return text_style::mono_note;
        case app::RunFont::MonoMedium:
            return text_style::mono_note_medium;
        case app::RunFont::Proportional:
            break;
    }
    return text_style::note;
}

// A label cell, then the row's value (its runs, or the coloured frame) in the rest of the row.
void review_row(Ui& body, const app::ReviewRow& row, const ThemeColors& t) {
    TextJob value;
    // A frame takes the place of the runs: when it is set, `row.runs` is not read.
    if (row.frame) {
        value = coloured_frame_hex_job(*row.frame, text_style::mono_note, t);
    } else {
        for (const app::ReviewRun& run : row.runs)
            value.sections.push_back(text_section(run.text, run_style(run.font), tone_color(t, run.tone)));
    }
    const float width = body.available_width();
    // Values start at 84 + 6 = 90 px, or at 90 + 8 + 6 = 104 px behind a colour swatch.
    const float value_x = kLabelWidth + kLabelGap + (row.swatch ? kSwatch + kSwatchGap : 0);
    // Kept at 1 px or more, so that a very narrow body never gives a zero or negative wrap width.
    value.wrap_width = std::max(1.0f, width - value_x);
    const Galley g = layout_text(value);
    // The value is laid out before the space is taken because its wrapped height sets the row's:
    // 20 px at least, more when it runs over several lines.
    const Rect r = body.allocate_rect(Size{width, std::max(kLabelHeight, std::ceil(g.height))});
    Painter& p = body.painter();
    const Galley l = layout_text(text_job(row.label, text_style::note, t.text_muted));
    paint_galley(p, l, Point{r.x, std::round(r.y + 0.5f * (kLabelHeight - l.height))});
    // The first line, not the whole text, is centred on the label's height, so label and value
    // stay level when the value wraps. A 16 px line starts 2 px down; one taller than 20 px starts
    // at the top.
    const float first_row = g.rows.empty() ? kLabelHeight : g.rows.front().height;
    const float y = std::round(r.y + std::max(0.0f, 0.5f * (kLabelHeight - first_row)));
    if (row.swatch) {
        const float x = r.x + kLabelWidth + kLabelGap;
        p.fill(Rect{x, std::round(r.y + 0.5f * (kLabelHeight - kSwatch)), kSwatch, kSwatch}, *row.swatch,
               kSwatchRadius);
    }
    paint_galley(p, g, Point{r.x + value_x, y});
}

void status_row(Ui& body, const app::ReviewStatusLine& line, const ThemeColors& t) {
    TextJob job = text_job(line.text, text_style::note, tone_color(t, line.tone));
    // The mark and its gap take 22 px, so a 300 px body wraps the text at 278.
    job.wrap_width = std::max(1.0f, body.available_width() - kStatusMark - kStatusGap);
    // Stays empty for a line without a glyph; `busy` is passed on separately.
    std::optional<StatusIcon> icon;
    if (line.glyph != Glyph::None)
        icon = StatusIcon{std::string(glyph_text(line.glyph)), tone_color(t, line.glyph_tone)};
    status_line(body, icon, line.busy, job);
}

// "Not connected: connect first" and its Connect button; true when the button was clicked.
bool connect_offer_row(Ui& body, const ThemeColors& t) {
    const Rect r = body.allocate_rect(Size{body.available_width(), 24});
    Ui row = body.child(r, Flow::LeftToRight, 0xc0ec7);
    row.set_spacing(8, 0);
    row.set_cross(Cross::Center);
    // The mark is as wide as that of the status lines and the 8 px spacing equals their gap, so
    // the texts line up beneath each other.
    const Rect mark = row.allocate_rect(Size{kStatusMark, kStatusMark});
    row.painter().icon(Point{mark.x, mark.y}, kStatusMark, font(text_style::icon), text_style::icon.size,
                       t.warning, icon::unplug);
    const Galley g = layout_text(text_job(app::not_connected_text, text_style::note, t.text));
    const Rect tr = row.allocate_rect(Size{g.width, g.height});
    paint_galley(row.painter(), g, Point{tr.x, tr.y});
    return show_button(row, ButtonSpec{.label = "Connect",
                                       .icon = std::string(icon::plug),
                                       .kind = ButtonKind::Primary,
                                       .compact = true})
        .clicked;
}

}  // namespace

// Returns whether the dialog stays open; false means the caller is to drop it.
bool show_write_review_modal(ModalContext& ctx, app::WriteReview& review) {
    const std::optional<app::ReviewFrame> frame = app::write_review_frame(ctx.status, review, ctx.notation);
    // With no frame there is nothing to show for this review, so the dialog ends without running
    // the step.
    if (!frame) return false;
    const app::ReviewFrame& f = *frame;
    // Relies on every frame having its register set; the pointer is not tested here.
    const core::Register& reg = *f.facts.reg;
    const ThemeColors& t = current_theme();
    app::ReviewInput input;
    // Only noted here. The step weighs it together with `confirm_focused`, which is not known
    // until the body has been drawn.
    input.enter = dialog_enter_pressed(ctx.kit);

    DialogSpec spec;
    spec.id = "korvel-write-review";
    spec.width = kReviewDialogWidth;
    spec.icon = std::string(icon::send);
    // A live target turns both this icon and the write button to the danger look.
    spec.icon_color = f.facts.live ? t.danger : t.link;
    spec.title.sections.push_back(text_section("Write ", text_style::heading, t.text));
    spec.title.sections.push_back(text_section(reg.name, kTitleName, t.text));
    spec.title.sections.push_back(text_section(f.title_tail, text_style::heading, t.text));

    const DialogFrame dialog = show_dialog_frame(
        ctx.dialog(), spec,
        [&](Ui& body) {
            for (const app::ReviewRow& row : f.rows) review_row(body, row, t);
            for (const app::ReviewStatusLine& line : f.lines) status_row(body, line, t);
            // The flag has to be tested first: the call on the right draws the row, so swapping
            // the two would show the offer every time.
            if (f.facts.offer_connect && connect_offer_row(body, t)) input.connect = true;
            if (f.asks_confirmation) {
                // The field edits `review.confirm_text` in place, and `review_can_write` reads the
                // same review in the footer.
                const LivePlantConfirmation c =
                    live_plant_confirm(body, *f.facts.conn, reg.name, review.confirm_text);
                input.confirm_focused = c.field.has_focus;
                // Asked for until the field has it: the toolkit may pass over a request in the frames a
                // window opens in.
                if (f.focus_confirmation && !c.field.has_focus) request_text_focus(body.kit(), c.field.id);
            }
        },
        [&](Ui& footer) {
            // Once the write is finished, Done is the only button; the early return keeps Write
            // and Cancel from being drawn.
            if (f.facts.finished) {
                if (show_button(footer, ButtonSpec{.label = "Done", .kind = ButtonKind::Primary}).clicked)
                    input.close = true;
                return;
            }
            // After the body: the confirmation typed in this frame counts.
            ButtonSpec write{.label = f.write_label,
                             .icon = std::string(icon::send),
                             .kind = f.facts.live ? ButtonKind::Danger : ButtonKind::Primary,
                             .enabled = app::review_can_write(f.facts, review)};
            if (show_button(footer, write).clicked) input.write = true;
            if (show_button(footer, ButtonSpec{.label = "Cancel", .kind = ButtonKind::Ghost}).clicked)
                input.close = true;
        });
    // A close from the dialog frame itself counts like a click on Done or Cancel.
    input.close = input.close || dialog.close;

    app::ReviewStep step = app::write_review_step(f.facts, review, input, ctx.last_request_id);
    hand_on(ctx, std::move(step.outcome));
    // A dialog that is closing is not drawn again, so the frame is discarded only when it stays
    // open.
    if (step.stays_open && step.redraw) ctx.kit.discard_frame("write review changed what it drew");
    return step.stays_open;
}

}  // namespace korvel::ui
