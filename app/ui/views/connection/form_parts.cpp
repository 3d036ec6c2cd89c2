/*
 * Draws the connection form's shared pieces in immediate mode: text is laid out, given a rectangle
 * of the caller's scope, and painted if that rectangle is in view. The scope's cursor is what the
 * pieces share, so the order of calls is the order down the form. Field texts are edited in place;
 * a field's change comes back in its Response, and a copied command goes into the window's input.
 * The callout also keeps its measured height in the kit's memory from one frame to the next.
 */
#include "ui/views/connection/form_parts.hpp"

#include "model/views/connection/form_fields.hpp"

#include <algorithm>
#include <cmath>

namespace korvel::ui::conn_form {
namespace {

constexpr float kNoteIndent = 17, kNoteGlyphCentre = 6, kNoteGlyphSize = 12, kNoteSize = 11;
constexpr float kNoteLine = 15.95f;
constexpr float kHeadingAbove = 4, kHeadingPullUp = 6, kHeadingGap = 6, kHeadingRow = 24;
constexpr float kCalloutPadX = 12, kCalloutPadY = 9, kCalloutRadius = 6, kCalloutGap = 9, kCalloutInner = 5;
constexpr float kCalloutGlyphBox = 16, kCalloutGlyphHeight = 18, kCalloutSize = 12;
// A command row gives the box all but 74 px: a 400 px row has a 326 px box, the 6 px spacing, and
// 68 px for "Copy".
constexpr float kCommandHeight = 26, kCommandRadius = 4, kCommandLess = 74, kCommandTextX = 8;
constexpr float kInfoMix = 0.06f, kDangerFillMix = 0.09f, kDangerStrokeMix = 0.35f;

// The text laid out in a column `width` wide at the scope's cursor, painted.
Rect paint_job(Ui& ui, const TextJob& job, float x_offset = 0) {
    // Layout comes first because the wrapped height is known only from the galley. The rectangle
    // is taken even when out of view, so that the scroll length does not depend on what is
    // painted.
    const Galley g = layout_text(job);
    const Rect r = ui.allocate_rect(Size{std::max(1.0f, ui.available_width()), g.height});
    if (ui.is_visible(r)) paint_galley(ui.painter(), g, Point{r.x + x_offset, r.y});
    return r;
}

// A one-line box holding `command` in 12 pt monospace and "Copy" beside it; a click on either copies.
void command_row(Ui& ui, const std::string& command, app::ConnWindowInput& in) {
    const ThemeColors& t = ui.theme();
    const Rect row = ui.allocate_rect(Size{std::max(1.0f, ui.available_width()), kCommandHeight});
    Ui r = ui.child(row, Flow::LeftToRight, 0x636d64u);
    r.set_spacing(6, 0);
    r.set_cross(Cross::Center);
    const float box_width = std::max(1.0f, row.width - kCommandLess);
    const Response box =
        r.allocate(Size{box_width, kCommandHeight}, r.id("command"), Sense::Click, true, command);
    if (box.visible) {
        ui.painter().fill(box.rect, t.fill_base, kCommandRadius);
        ui.painter().stroke(box.rect, t.fill_popup, kCommandRadius, 1);
        TextJob job = text_job(command, text_style::mono_note, t.text, box_width - 2 * kCommandTextX);
        paint_galley_centred(ui.painter(), layout_text(job), box.rect.x + kCommandTextX,
                             box.rect.y + 0.5f * box.rect.height);
    }
    const Response copy = show_button(
        r, ButtonSpec{
               .label = "Copy", .icon = std::string(icon::copy), .kind = ButtonKind::Ghost, .compact = true});
    // The box is asked only when the button was not clicked, so either one gives the same single
    // result. The command is only recorded here; nothing is assigned in a frame without a click.
    bool copied = copy.clicked;
    if (!copied) {
        show_hover_tip(box, "Click to copy");
        copied = box.clicked;
    }
    if (copied) in.copied = command;
}

}  // namespace

void field_label(Ui& ui, std::string_view text) {
    label(ui, text, text_style::note_medium, ui.theme().text);
    ui.add_space(kLabelGap);
}

// Turns each marked span into a section of one job, so that styles mix within a wrapped line. Code
// is half a point larger than the rest: 11.5 beside 11. The row height is left to the caller, as
// show_field_note does.
TextJob marked_text_job(std::string_view text, float size, Color32 plain, Color32 marked, float wrap) {
    TextJob job;
    for (const app::MarkedSpan& span : app::marked_spans(text)) {
        switch (span.style) {
            case app::MarkStyle::Code:
                job.sections.push_back(text_section(span.text, Family::Monospace, size + 0.5f, marked));
                break;
            case app::MarkStyle::Bold:
                job.sections.push_back(text_section(span.text, Family::InterMedium, size, marked));
                break;
            case app::MarkStyle::Plain:
                job.sections.push_back(text_section(span.text, Family::Proportional, size, plain));
                break;
        }
    }
    // A column narrower than its indent gives a negative width, such as 10 - 17 = -7; the job then
    // wraps at 1.
    job.wrap_width = std::max(1.0f, wrap);
    return job;
}

void show_field_note(Ui& ui, std::string_view glyph, std::string_view text, std::optional<Color32> color) {
    const ThemeColors& t = ui.theme();
    // The given colour replaces only that of the glyph and the plain text; bold and code spans
    // stay muted, in an error note too.
    const Color32 plain = color.value_or(t.text_faint);
    TextJob job = marked_text_job(text, kNoteSize, plain, t.text_muted, ui.available_width() - kNoteIndent);
    job.row_height = kNoteLine;
    const Galley g = layout_text(job);
    const Rect r = ui.allocate_rect(Size{std::max(1.0f, ui.available_width()), g.height});
    if (!ui.is_visible(r)) return;
    // The glyph is centred on the first line, not on the whole note: in a note of three lines
    // (47.85 px) it sits about 8 px from the top.
    paint_glyph(ui.painter(), Point{r.x + kNoteGlyphCentre, r.y + 0.5f * std::min(r.height, kNoteLine)},
                kNoteGlyphSize, plain, glyph);
    paint_galley(ui.painter(), g, Point{r.x + kNoteIndent, r.y});
}

void error_note(Ui& ui, std::string_view text) {
    show_field_note(ui, icon::circle_alert, text, ui.theme().danger);
}

void show_form_subheading(Ui& ui, std::string_view title, std::optional<std::string_view> note) {
    const ThemeColors& t = ui.theme();
    ui.add_space(kHeadingAbove);
    const Rect row = ui.allocate_rect(Size{std::max(1.0f, ui.available_width()), kHeadingRow});
    Ui r = ui.child(row, Flow::LeftToRight, 0x73756268u);
    r.set_spacing(kHeadingGap, 0);
    r.set_cross(Cross::Center);
    label(r, title, text_style::note_semibold, t.text_muted);
    if (note) label(r, *note, text_style::note, t.text_faint);
    // Negative space moves the cursor back up over the row's lower edge. A section that then adds
    // 8 px starts its content 2 px below the row.
    ui.add_space(-kHeadingPullUp);
}

void columns(Ui& ui, float left_width, float gap, float right_width, const std::function<void(Ui&)>& left,
             const std::function<void(Ui&)>& right) {
    // Both callbacks run before this returns, the left one first, so they may capture the caller's
    // locals by reference.
    const Point at = ui.cursor();
    // A column's height is unknown until it is drawn, so each gets a very tall scope and its real
    // extent is read from used() afterwards.
    const float tall = 100000;
    // Each row's columns have ids of their own, so that fields in the same place of two rows differ.
    const WidgetId row = ui.auto_id();
    Ui l = ui.child(Rect{at.x, at.y, std::max(1.0f, left_width), tall}, Flow::TopDown, row ^ 0x6c656674u);
    l.set_spacing(8, 0);
    left(l);
    Ui r = ui.child(Rect{at.x + left_width + gap, at.y, std::max(1.0f, right_width), tall}, Flow::TopDown,
                    row ^ 0x72676874u);
    r.set_spacing(8, 0);
    right(r);
    const Rect lu = l.used(), ru = r.used();
    // A column that drew nothing counts as ending at the row's top, so with 70 px on the left and
    // an empty right side the row is 70 px high.
    const float bottom =
        std::max(lu.height > 0 ? lu.y + lu.height : at.y, ru.height > 0 ? ru.y + ru.height : at.y);
    // Drawing in the child scopes does not move the parent's cursor; this allocation does, and
    // without it the next item would be drawn over the columns.
    ui.allocate_rect(Size{std::max(1.0f, ui.available_width()), std::max(0.0f, bottom - at.y)});
}

void two_columns(Ui& ui, const std::function<void(Ui&)>& left, const std::function<void(Ui&)>& right) {
    // Whole-pixel columns keep the right one's edge sharp: 511 px gives floor(248.5) = 248 for
    // each, with 1 px left over at the right.
    const float w = std::floor((ui.available_width() - kColumnGap) / 2);
    columns(ui, w, kColumnGap, w, left, right);
}

Response text_field_block(Ui& ui, std::string& text, const TextFieldBlock& b) {
    field_label(ui, b.label);
    const Response r = form_text_field(ui, text, b.placeholder, b.monospace, ui.available_width(), b.password,
                                       b.message.has_value(), kFormFieldFocus);
    // The gap is added only when a note follows. A message takes the hint's place, so the two are
    // never shown together.
    if (b.message || b.hint) ui.add_space(kNoteGap);
    if (b.message)
        error_note(ui, *b.message);
    else if (b.hint)
        show_field_note(ui, b.hint_glyph.value_or(icon::info), *b.hint);
    return r;
}

void show_form_callout(Ui& ui, const Callout& c, app::ConnWindowInput& in) {
    const ThemeColors& t = ui.theme();
    const Color32 accent = c.danger ? t.danger : t.link;
    const Color32 fill = c.danger ? lerp_color(t.danger, t.fill_base, kDangerFillMix)
                                  : lerp_color(t.primary, t.fill_base, kInfoMix);
    const Color32 stroke = c.danger ? lerp_color(t.danger, t.fill_popup, kDangerStrokeMix) : t.fill_popup;
    const float width = std::max(1.0f, ui.available_width());
    // The title is the key of the stored height and of the text scope, so callouts in the same
    // scope need different titles.
    const WidgetId key = ui.id(c.title);
    float& measured = ui.kit().memory().get<float>(key);
    // The frame has to be painted before the contents that lie on it, while their height is known
    // only after they are laid out. It therefore uses the height stored by the previous frame, and
    // the end of this function corrects it.
    const Rect frame = ui.allocate_rect(Size{width, measured});
    if (ui.is_visible(frame)) {
        ui.painter().fill(frame, fill, kCalloutRadius);
        ui.painter().stroke(frame, stroke, kCalloutRadius, 1);
    }
    const Rect inner{frame.x + kCalloutPadX, frame.y + kCalloutPadY, std::max(1.0f, width - 2 * kCalloutPadX),
                     100000};
    if (ui.is_visible(frame))
        paint_glyph(ui.painter(),
                    Point{inner.x + 0.5f * kCalloutGlyphBox, inner.y + 0.5f * kCalloutGlyphHeight},
                    text_style::icon_large.size, accent, c.glyph);
    // The texts start 12 + 16 + 9 = 37 px from the frame's left edge, past the padding, the
    // glyph's box and the gap.
    const float col_x = inner.x + kCalloutGlyphBox + kCalloutGap;
    Ui col = ui.child(Rect{col_x, inner.y, std::max(1.0f, inner.x + inner.width - col_x), inner.height},
                      Flow::TopDown, key);
    col.set_spacing(8, kCalloutInner);
    const float wrap = col.available_width();
    paint_job(col, text_job(c.title, text_style::body_medium, t.text, wrap));
    paint_job(col, marked_text_job(c.body, kCalloutSize, t.text_muted, t.text_muted, wrap));
    if (c.command) command_row(col, *c.command, in);
    if (c.note) paint_job(col, marked_text_job(*c.note, kCalloutSize, t.text_faint, t.text_muted, wrap));
    const Rect used = col.used();
    // Contents of 60.3 px give 9 + 60.3 + 9 = 78.3, rounded up to 79.
    const float height = std::ceil(used.y + used.height - frame.y + kCalloutPadY);
    // A new height asks for another frame, so the box is corrected without waiting for user input.
    // Once the height settles no more frames are requested.
    if (std::abs(height - measured) > 0.5f) {
        measured = height;
        ui.kit().request_frame();
    }
}

}  // namespace korvel::ui::conn_form
