/*
 * Draws the dialog that exports connections to a file and imports them from one. Each pass builds
 * a TransferFrame from the state, draws body and footer from both, and collects clicks in one
 * TransferInput that transfer_step applies once the dialog is drawn. The drawing code doesn't
 * change the state itself: checkboxes work on local copies and report only that they were clicked.
 * While the frame is busy, the controls that would start or change a transfer are disabled, but
 * Close still works.
 */
#include "ui/views/transfer/transfer_window.hpp"

#include <algorithm>

#include "ui/kit/view_kit.hpp"

namespace korvel::ui {
namespace {

constexpr float kXferRowGap = 12, kXferSectionGap = 16, kXferListMaxHeight = 288;
constexpr float kXferListHeader = 32, kXferListRadius = 6, kXferBoxX = 17, kXferBoxY = 16;
constexpr float kXferLabelX = 34, kXferLabelMid = 15.425f, kXferSummaryMid = 36.85f, kXferNoteLine = 17.95f;
constexpr float kXferChipHeight = 16, kXferChipPad = 6, kXferChipGap = 8, kXferBulletBox = 20;
constexpr float kXferBulletLine = 17.4f, kXferBulletDot = 2.5f, kXferBulletDotX = 11;
constexpr TextStyleFont kXferChipFont = text_style::badge;
constexpr std::uint64_t kXferListSalt = 0x78666c7374u;  // "xflst"
constexpr std::uint64_t kXferRowSalt = 0x78667277u;     // "xfrw"

constexpr std::string_view kXferHint =
    "Moves connections between machines as Korvel's own JSON file, with every option of each connection: "
    "transport, line settings, timing, safety and devices.";
constexpr std::string_view kXferImportHint =
    "Import a Korvel export. Register map files don't come along: copy them into the maps folder too, or "
    "their devices show no registers.";

void xfer_heading(Ui& ui, std::string_view text) {
    label(ui, text, text_style::note_semibold, ui.theme().text_muted);
}

// A glyph and a wrapped text beside it, both in `color`.
Response xfer_labelled_row(Ui& ui, std::string_view glyph, std::string_view text, Color32 color, float width) {
    // 20 of the width goes to the glyph's column. The text never wraps narrower than 40, even
    // where the row is smaller than that.
    const Galley g = layout_text(text_job(text, text_style::note, color, std::max(40.0f, width - 20)));
    // Shrinks to the text, so the hover area ends where the words end. The height is at least one
    // line, 17.4, and the glyph sits at half of that, which keeps it beside the first line when
    // the text wraps.
    const Rect r = ui.allocate_rect(Size{std::min(width, g.width + 20), std::max(17.4f, g.height)});
    paint_glyph(ui.painter(), Point{r.x + 7, r.y + 8.7f}, text_style::icon.size, color, glyph);
    paint_galley(ui.painter(), g, Point{r.x + 20, r.y});
    return ui.interact(r, ui.auto_id(), Sense::Hover);
}

// A row of items left to right, `height` tall, across the width.
template <typename Body>
void xfer_row(Ui& ui, float height, std::uint64_t salt, Body&& body) {
    // The child is laid over the space at the cursor, and the same space is allocated from the
    // parent afterwards, so that the next item lands below the row.
    const Point at = ui.cursor();
    Ui row = ui.child(Rect{at.x, at.y, ui.available_width(), height}, Flow::LeftToRight, salt);
    row.set_spacing(kXferRowGap, 0);
    row.set_cross(Cross::Center);
    body(row);
    ui.allocate_rect(Size{ui.available_width(), height});
}

void xfer_bullets(Ui& ui, const std::vector<std::string>& items, Color32 color) {
    const float width = ui.available_width();
    for (const std::string& item : items) {
        // Wraps within what the bullet's column leaves. The dot is placed by the height of one
        // line, not of the item, so it stays with the first line of a wrapped text.
        const Galley g = layout_text(text_job(item, text_style::note, color, std::max(40.0f, width - kXferBulletBox)));
        const Rect r = ui.allocate_rect(Size{width, std::max(kXferBulletLine, g.height)});
        ui.painter().fill_circle(Point{r.x + kXferBulletDotX, r.y + kXferBulletLine / 2}, kXferBulletDot, color);
        paint_galley(ui.painter(), g, Point{r.x + kXferBulletBox, r.y});
    }
}

// A small chip: the text in `color` on the colour at 12 %; returns its width.
float xfer_chip(Painter& p, std::string_view text, Color32 color, float x, float mid) {
    return paint_text_chip(p,
                           TextChip{.text = text,
                                    .style = kXferChipFont,
                                    .color = color,
                                    .fill = scale_color(color, 0.12f),
                                    .height = kXferChipHeight,
                                    .pad_left = kXferChipPad,
                                    .pad_right = kXferChipPad},
                           x, mid)
        .width;
}

// Paints one candidate by hand at fixed offsets: checkbox, name and chips on the first line, then
// summary, map note and error as far as the row has them. Its height comes from
// app::import_row_height, so a line added here needs its room there too.
void xfer_import_row(Ui& ui, const app::ImportCandidates& c, std::size_t i, app::TransferInput& in) {
    const ThemeColors& t = ui.theme();
    const app::ImportRow& row = c.rows[i];
    const float width = ui.available_width();
    const float height = app::import_row_height(row);
    const Rect r = ui.allocate_rect(Size{width, height});
    // The whole row is the click target. A row that can't be selected senses hover only, which
    // still lets it show its error as a tip. The id comes from the row's index.
    const Response resp = ui.interact(r, ui.id(kXferRowSalt + i), row.selectable() ? Sense::Click : Sense::Hover,
                                      ui.enabled(), row.label);
    Painter& p = ui.painter();
    if (row.selectable() && resp.hovered) p.fill(r, t.fill_hover);
    // A rule between rows, left out under the last one.
    if (i + 1 < c.rows.size()) p.fill(Rect{r.x, r.y + r.height - 1, r.width, 1}, t.fill_subtle);
    // Just a picture of the selection: clicks are taken by the row, not by the box.
    paint_checkbox_box(p, c.selection.contains(i), t, Point{r.x + kXferBoxX, r.y + kXferBoxY});
    const float left = r.x + kXferLabelX;
    const float w = std::max(0.0f, r.x + r.width - 10 - left);
    // Leaves 200 for the chips but never less than 80 for the name: with w at 400 the name gets
    // 200, with w at 250 it gets 80.
    const Galley name = one_line(row.label.empty() ? std::string_view("(unnamed)") : std::string_view(row.label),
                                 text_style::body, row.selectable() ? t.text : t.text_muted, std::max(w - 200, 80.0f));
    const float mid = r.y + kXferLabelMid;
    paint_galley_centred(p, name, left, mid);
    float x = left + name.width + kXferChipGap;
    // The chip's own width moves `x` on, so the next chip follows with a gap, or takes this place
    // if the row isn't saved yet.
    if (row.already_saved) x += xfer_chip(p, "already saved", t.warning, x, mid) + kXferChipGap;
    // An error outranks a map note here, so a row with both gets just the error's chip. Both texts
    // still appear on the lines below.
    if (row.error)
        xfer_chip(p, "can't import", t.danger, x, mid);
    else if (row.map_note)
        xfer_chip(p, "needs attention", t.warning, x, mid);
    float line_mid = r.y + kXferSummaryMid;
    if (!row.summary.empty()) {
        paint_galley_centred(p, one_line(row.summary, text_style::note, t.text_faint, w), left, line_mid);
        line_mid += kXferNoteLine;
    } else {
        // Without a summary the next line moves up to 15.425 + 17.95 + 1 = 34.375, so that no
        // empty line stays under the name.
        line_mid = r.y + kXferLabelMid + kXferNoteLine + 1;
    }
    if (row.map_note) {
        paint_galley_centred(p, one_line(*row.map_note, text_style::small, t.warning, w), left, line_mid);
        line_mid += kXferNoteLine;
    }
    if (row.error) {
        paint_galley_centred(p, one_line("Can't import: " + *row.error, text_style::small, t.danger, w), left, line_mid);
        // The line above is limited to the row's width, so the tip carries the full error.
        show_hover_tip(resp, *row.error);
    }
    // Reports the index into `c.rows`; the selection itself is changed by the step, not here.
    if (resp.clicked) in.row_clicked = i;
}

void xfer_import_list(Ui& ui, const app::ImportCandidates& c, const app::TransferFrame& f, app::TransferInput& in) {
    const ThemeColors& t = ui.theme();
    const float width = ui.available_width();
    float rows_height = 0;
    for (const app::ImportRow& row : c.rows) rows_height += app::import_row_height(row);
    // The list grows with its rows between 64 and 288: no rows still give 64, rows of 150 in total
    // give 150, and rows of 500 give 288 and scroll.
    const float list_height = std::max(64.0f, std::min(kXferListMaxHeight, rows_height));
    const Rect frame = ui.allocate_rect(Size{width, kXferListHeader + list_height});
    Painter& p = ui.painter();
    p.fill(Rect{frame.x, frame.y, frame.width, kXferListHeader}, t.fill_panel, kXferListRadius);
    const Color32 line = band_rule_color(t, BandRule::Separator);
    p.fill(Rect{frame.x, frame.y + kXferListHeader - 1, frame.width, 1}, line);
    p.stroke(frame, line, kXferListRadius);
    // "Select all" and the count.
    Ui head = ui.child(Rect{frame.x + 10, frame.y, frame.width - 20, kXferListHeader}, Flow::LeftToRight, kXferListSalt);
    head.set_cross(Cross::Center);
    // The checkbox needs something to write to. The copy is dropped, and only the fact of a change
    // goes to the input, so the next frame's value decides what is shown.
    bool ticked = f.select_all.ticked;
    in.select_all_clicked =
        checkbox(head, ticked, "Select all", text_style::note, kXferListHeader, true, f.select_all.enabled && !f.busy)
            .changed;
    // Painted directly rather than added to `head`, so its right edge stays 10 from the frame
    // whatever the checkbox takes up.
    const Galley count = one_line(f.selection_count, text_style::note, t.text_muted);
    paint_galley_centred(p, count, frame.x + frame.width - 10 - count.width, frame.y + kXferListHeader / 2);
    // The rows.
    ScrollAreaSpec spec;
    spec.id_salt = kXferListSalt + 1;
    // The content height is the sum of the row heights, which holds only because the spacing
    // between rows is set to zero below.
    spec.content = Size{width, rows_height};
    ScrollArea area(ui, Rect{frame.x, frame.y + kXferListHeader, frame.width, list_height}, spec);
    Ui& rows = area.ui();
    rows.set_spacing(0, 0);
    // Rows hand `ui.enabled()` to their interaction, so this one switch stops clicks in the whole
    // list while it can still be scrolled into view.
    if (f.busy) rows.set_enabled(false);
    for (std::size_t i = 0; i < c.rows.size(); ++i) xfer_import_row(rows, c, i, in);
}

}  // namespace

// Draws export above import. What depends on earlier steps, such as the candidates, the last
// export and the last import, appears only once the state holds it.
void show_transfer_body(Ui& ui, const app::TransferState& s, const app::TransferFrame& f, app::TransferInput& in) {
    const ThemeColors& t = ui.theme();
    const float width = ui.available_width();
    show_paragraph(ui, kXferHint, text_style::note, t.text_muted);
    // The layout is taken to put kXferRowGap (12) between items already, so only the missing 4 is
    // added to reach the section gap of 16.
    ui.add_space(kXferSectionGap - kXferRowGap);

    xfer_heading(ui, "Export");
    bool include_passwords = s.include_passwords;
    in.include_passwords_clicked = checkbox(ui, include_passwords, "Include passwords (plaintext) in the exported file",
                                            text_style::note, 20, false, !f.busy)
                                       .changed;
    // Tests the state rather than the local copy, so the warning follows the value that the step
    // has accepted.
    if (s.include_passwords)
        xfer_labelled_row(ui, icon::triangle_alert,
                          "The file will contain plaintext credentials - store it somewhere safe.", t.warning, width);
    xfer_row(ui, 28, 0x78666578u, [&](Ui& row) {
        const ButtonSpec button{.label = "Export to file\xE2\x80\xA6", .icon = std::string(icon::download),
                                .icon_size = 16, .enabled = !f.busy};
        in.export_file = show_button(row, button).clicked;
        // Needs both the stored export and the text the frame made for it: the text is shown in
        // the row, the stored path in its tip.
        if (s.last_export && f.exported) {
            const Response done = xfer_labelled_row(row, icon::circle_check, *f.exported, t.success, row.available_width());
            show_hover_tip(done, s.last_export->path.string());
        }
    });

    ui.add_space(kXferSectionGap - kXferRowGap);
    const Rect sep = ui.allocate_rect(Size{width, 1});
    ui.painter().fill(sep, t.fill_subtle);
    // 5 on top of the usual 12 makes 17 below the separator.
    ui.add_space(17 - kXferRowGap);
    xfer_heading(ui, "Import");
    show_paragraph(ui, kXferImportHint, text_style::note, t.text_muted);
    const ButtonSpec choose{.label = std::string(f.choose_label), .icon = std::string(icon::upload), .icon_size = 16,
                            .enabled = !f.busy};
    in.choose_file = show_button(ui, choose).clicked;
    // The list stays away until a file has produced candidates; the footer's import button follows
    // the same condition.
    if (s.candidates) xfer_import_list(ui, *s.candidates, f, in);
    if (s.last_import && f.imported) {
        const float old = 12;
        // Sets the result line and its bullets closer together, 4 apart instead of 12, and goes
        // back to 12 after them. Notices come in the warning colour, failures in the danger
        // colour.
        ui.set_spacing(8, 4);
        xfer_labelled_row(ui, icon::circle_check, *f.imported, t.success, width);
        xfer_bullets(ui, s.last_import->notices, t.warning);
        xfer_bullets(ui, s.last_import->failures, t.danger);
        ui.set_spacing(8, old);
    }
}

void show_transfer_footer(Ui& footer, const app::TransferState& s, const app::TransferFrame& f, app::TransferInput& in) {
    const ThemeColors& t = footer.theme();
    // Import needs at least one selected row and no work in progress. Close has no such condition.
    const ButtonSpec import{.label = f.import_label, .kind = ButtonKind::Primary, .enabled = !f.busy && f.selected > 0};
    const ButtonSpec close{.label = "Close", .kind = s.candidates ? ButtonKind::Ghost : ButtonKind::Secondary};
    // Each button shown is counted with a gap of 8, and the status gets the rest. With 400
    // available, a Close of 60 and an Import of 90 leave 400 - 68 - 98 = 234.
    float buttons = button_layout(footer, close).width + 8;
    if (s.candidates) buttons += button_layout(footer, import).width + 8;
    const float status_width = std::max(0.0f, footer.available_width() - buttons);
    if (s.status) {
        const Galley g = one_line(*s.status, text_style::note, t.danger, status_width);
        const Rect r = footer.allocate_rect(Size{status_width, 20});
        paint_galley_centred(footer.painter(), g, r.x, r.y + 10);
        // The status is cut to one line of the width left, so the tip carries it in full.
        show_hover_tip(footer.interact(r, footer.auto_id(), Sense::Hover), *s.status);
    } else {
        // A blank of the same width, so the buttons stay at the right end with or without a
        // status.
        footer.allocate_rect(Size{status_width, 1});
    }
    in.close_footer = show_button(footer, close).clicked;
    if (s.candidates) in.import = show_button(footer, import).clicked;
}

// One pass of the dialog: state, frame, drawing, step. Returns whether the dialog is to stay open,
// as the step decided.
bool show_transfer_dialog(ModalContext& ctx, app::modal::Transfer& request) {
    app::TransferState& s = app::transfer_window_state(request, ctx.wake);
    const app::TransferFrame f = app::transfer_frame(s);
    // Shared by the body, the footer and the frame's own close controls, so the step sees one
    // combined input for the pass.
    app::TransferInput in;
    DialogSpec spec;
    spec.id = "korvel-conn-transfer";
    spec.width = kTransferWindowWidth;
    spec.title = text_job(kTransferWindowTitle, text_style::heading, current_theme().text);
    const DialogFrame frame = show_dialog_frame(
        ctx.dialog(), spec, [&](Ui& body) { show_transfer_body(body, s, f, in); },
        [&](Ui& footer) { show_transfer_footer(footer, s, f, in); });
    // The header's button is kept apart from Escape and a click on the backdrop, which count
    // together as dismissal; the footer's Close has its own field.
    in.close_header = frame.by == DialogCloseBy::CloseButton;
    in.dismissed = frame.by == DialogCloseBy::Escape || frame.by == DialogCloseBy::Backdrop;
    const app::TransferStep step = app::transfer_step(s, in);
    // `f` was made before the step, so what has just been drawn may be out of date; the kit is
    // asked to drop this frame.
    if (step.redraw) ctx.kit.discard_frame("transfer window changed what it drew");
    return step.stays_open;
}

}  // namespace korvel::ui
