// The Recordings tab: draws through the kit and hands what was pressed to the model.
#include "ui/views/recordings/recordings_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "model/texts/register_text.hpp"
#include "model/views/recordings/recordings_view.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

namespace {

// Title, subtitle, width, right-aligned, grows, least width, rank, long text.
constexpr std::array<GridColumn, 7> kRecordingsColumns{{
    {"#", "", 44, true, false, 36, ColumnRank::Useful},
    {"name", "", 180, false, true, 140, ColumnRank::Answer, true},
    {"connection", "", 160, false, false, 50, ColumnRank::Extra, true},
    {"started", "", 156, false, false, 50, ColumnRank::Useful, true},
    {"reads", "", 80, true, false, 68, ColumnRank::Extra},
    {"frames", "", 80, true, false, 68, ColumnRank::Extra},
    {"size", "", 80, true, false, 72, ColumnRank::Answer},
}};
// The values index kRecordingsColumns and are compared with the grid's column number, so the order
// here must match the table above. Moving a column means moving it in both places.
enum RecordingsColumn : std::size_t {
    kRecNumberCol,
    kRecNameCol,
    kRecConnectionCol,
    kRecStartedCol,
    kRecReadsCol,
    kRecFramesCol,
    kRecSizeCol,
};

// Measures in px, shared by the banner, the title bar, the inspector's note and the dialog. The
// title bar reuses the banner's left and right insets, so the two bands line up.
constexpr float kRecBannerHeight = 40;
constexpr float kRecBannerTint = 0.08f;
constexpr float kRecBannerInsetLeft = 12;
constexpr float kRecBannerInsetRight = 10;
constexpr float kRecDotOuter = 5;
constexpr float kRecDotInner = 3;
constexpr float kRecDotGap = 8;
constexpr float kRecBannerGap = 8;
constexpr float kRecBannerLeast = 24;
constexpr float kRecTitleHeight = 34;
constexpr float kRecTitleGap = 6;
constexpr float kRecTaglineRoom = 48;
constexpr float kRecRescanSize = 24;
constexpr float kRecFooterGap = 6;
constexpr float kRecInspectorTop = 4;
constexpr float kRecNoteBottom = 16;
constexpr float kRecNoteInset = 12;
constexpr float kRecNoteGap = 8;
constexpr float kRecDialogWidth = 460;
constexpr std::string_view kRecDash = "\xE2\x80\x94";
// Base of the child regions' ids in this tab. Each region adds its own offset, 1 to 6, and a new
// region needs an unused one so that it does not share an id with another.
constexpr std::uint64_t kRecSalt = 0x5EC0'0001u;

ButtonSpec rec_button(std::string_view label, std::string_view glyph, ButtonKind kind, bool compact = true) {
    return ButtonSpec{.label = std::string(label), .icon = std::string(glyph), .icon_size = 14, .kind = kind,
                      .compact = compact};
}

// The banner of the running recording; Stop goes into the input.
void rec_banner(Ui& ui, const std::string& summary, app::RecordingsInput& input) {
    const ThemeColors& t = ui.theme();
    const Rect bar = section_band(ui, SectionBand{.height = kRecBannerHeight,
                                                  .fill = background_tint(t, t.danger, kRecBannerTint)})
                         .band;
    Painter& p = ui.painter();
    // The band's last pixel row is left out of the centring, here and in the child heights below:
    // 40 px gives a middle 19.5 px down.
    const float mid = bar.y + (kRecBannerHeight - 1) / 2;
    const float dot_x = bar.x + kRecBannerInsetLeft + kRecDotOuter;
    // A faint disc of radius 5 with a solid one of radius 3 on top; the order matters, as the
    // later circle covers the earlier.
    p.fill_circle(Point{dot_x, mid}, kRecDotOuter, scale_color(t.danger, 0.25f));
    p.fill_circle(Point{dot_x, mid}, kRecDotInner, t.danger);

    const ButtonSpec stop = rec_button("Stop", icon::square, ButtonKind::Secondary);
    // The button is measured before anything is placed, because the words may only use what lies
    // to the left of it.
    const ButtonLayout stop_size = button_layout(ui, stop);
    const float right = bar.x + bar.width - kRecBannerInsetRight;
    // With the constants above, the dot's centre is 17 px from the band's left edge and the words
    // start 30 px from it.
    const float words_x = dot_x + kRecDotOuter + kRecDotGap;
    {
        // On a narrow band the button could reach past the start of the words; the width then
        // stops at zero instead of going negative.
        Ui row = ui.child(Rect{words_x, bar.y, std::max(0.0f, right - stop_size.width - kRecBannerGap - words_x),
                               kRecBannerHeight - 1},
                          Flow::LeftToRight, kRecSalt + 1, true);
        row.set_cross(Cross::Center);
        row.set_spacing(kRecBannerGap, 0);
        label(row, "Recording", text_style::body_medium, t.text);
        // Read after the "Recording" label is placed, so it is the room left for the summary. At
        // 24 px or less the summary is dropped whole, and above that it is limited to the room.
        const float room = row.available_width();
        if (room > kRecBannerLeast) label(row, summary, text_style::note, t.text_muted, {.limit = room});
    }
    // A region of its own at the right edge, so the button's place does not depend on how long the
    // words are.
    Ui button_row = ui.child(Rect{right - stop_size.width, bar.y, stop_size.width, kRecBannerHeight - 1},
                             Flow::LeftToRight, kRecSalt + 2);
    button_row.set_cross(Cross::Center);
    if (show_button(button_row, stop).clicked) input.stop = true;
}

// The title bar: the count and the rescan button. Whether Rescan was pressed.
bool rec_title_bar(Ui& ui, std::size_t count, std::string_view count_word) {
    // Laid out like the banner: the right edge is fixed first, the texts get a clipped row that
    // ends before the button, and the button gets its own region.
    const ThemeColors& t = ui.theme();
    const Rect bar = section_band(ui, SectionBand{.height = kRecTitleHeight}).band;
    const float right = bar.x + bar.width - kRecBannerInsetRight;
    const float left = bar.x + kRecBannerInsetLeft;
    {
        // The row clips its texts; it ends before the button is placed.
        Ui row = ui.child(Rect{left, bar.y, std::max(0.0f, right - kRecRescanSize - left), kRecTitleHeight - 1},
                          Flow::LeftToRight, kRecSalt + 3, true);
        row.set_cross(Cross::Center);
        row.set_spacing(0, 0);
        label(row, fmt::format("{}", count), text_style::note_medium, t.text);
        label(row, fmt::format(" {}", count_word), text_style::note, t.text_muted);
        const Galley tagline = one_line(app::kRecordingsTagline, text_style::note, t.text_faint);
        // The tagline is shown in full or not at all. It needs 48 px beyond its own width, more
        // than the 12 px gap put before it: a tagline of 200 px appears from 248 px of free room.
        if (tagline.width + kRecTaglineRoom <= row.available_width()) {
            row.add_space(kRecTitleGap * 2);
            label(row, app::kRecordingsTagline, text_style::note, t.text_faint);
        }
    }
    Ui button = ui.child(Rect{right - kRecRescanSize, bar.y, kRecRescanSize, kRecTitleHeight - 1},
                         Flow::LeftToRight, kRecSalt + 4);
    button.set_cross(Cross::Center);
    return icon_button(button, icon::refresh_cw, "Rescan the folder", kRecRescanSize).clicked;
}

// Fills one cell for the grid. The row's texts are worked out again for each cell, so the work
// here is repeated for every column of a row that is drawn.
void rec_cell(GridCell& cell, const app::RecordingEntry& e, const ViewContext& ctx, const ThemeColors& t) {
    const app::RecordingRowTexts r = app::recording_row_texts(e, ctx.status, ctx.store);
    switch (cell.column) {
        case kRecNumberCol:
            // The row's position counted from 1, not something stored with the recording: the
            // numbers shift when an entry before it goes away.
            cell.text = fmt::format("{}", cell.row + 1);
            cell.text_color = t.text_faint;
            break;
        case kRecNameCol:
            cell.text = e.name;
            cell.text_color = t.text;
            break;
        case kRecConnectionCol:
            cell.font = 2;
            // An empty connection text becomes a faint dash, so the cell does not look as if it
            // had failed to load.
            cell.text = r.connection.empty() ? std::string(kRecDash) : r.connection;
            cell.text_color = r.connection.empty() ? t.text_faint : t.text;
            break;
        case kRecStartedCol:
            cell.text = r.started;
            cell.text_color = t.code_name;
            break;
        case kRecReadsCol:
            cell.text = r.reads;
            cell.text_color = t.code_number;
            break;
        case kRecFramesCol:
            cell.text = r.frames;
            cell.text_color = t.code_number;
            break;
        case kRecSizeCol:
            cell.text = r.size;
            cell.text_color = t.code_number;
            break;
        default:
            break;
    }
}

// Keeps the last component of the path only, since the inspector's column is narrow:
// "/data/run/a.csv" gives "a.csv".
std::string rec_file_name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Lists the entry's facts from the same row texts as the table, so the two agree, and adds the
// file names and a closing note.
void rec_inspector_body(Ui& ui, const app::RecordingEntry& e, const ViewContext& ctx) {
    const ThemeColors& t = ui.theme();
    ui.add_space(kRecInspectorTop);
    const app::RecordingRowTexts r = app::recording_row_texts(e, ctx.status, ctx.store);
    // `r` lives to the end of the function, so the view into its connection text stays valid
    // during the call.
    inspector_field(ui, "connection", r.connection.empty() ? kRecDash : std::string_view(r.connection), t.text);
    // The time may be missing. With one, its source is shown beside it; without one, the field
    // stays and shows a dash, so the rows below do not move.
    if (auto s = app::format_file_time(e))
        inspector_field(ui, "started", s->text, t.code_name, s->source);
    else
        inspector_field(ui, "started", kRecDash, t.code_name);
    inspector_field(ui, "readings", r.reads, t.code_number, "rows");
    inspector_field(ui, "frames", r.frames, t.code_number, "lines");
    inspector_field(ui, "size", r.size, t.code_number);
    // A recording may have the readings file, the frames file or both; a field is drawn only for a
    // file that is there.
    if (e.csv) inspector_field(ui, "csv", rec_file_name(e.csv->path), t.code_string);
    if (e.frames) inspector_field(ui, "log", rec_file_name(e.frames->path), t.code_string);
    ui.add_space(kRecNoteGap);
    // The wrap width leaves an inset on both sides, so 300 px gives 276. The floor of 1 keeps it
    // positive in a very narrow inspector.
    const float width = std::max(1.0f, ui.available_width() - 2 * kRecNoteInset);
    const Galley note = layout_text(text_job(app::kRecordingsNote, text_style::note, t.text_faint, width));
    // The space is taken over the full width and the text painted by hand inside it, which gives
    // the inset without a child region.
    const Rect at = ui.allocate_rect(Size{ui.available_width(), note.height});
    paint_galley(ui.painter(), note, Point{at.x + kRecNoteInset, at.y});
    ui.add_space(kRecNoteBottom);
}

// The delete confirmation with its text.
void rec_delete_dialog(Ui& ui, const std::string& text, app::RecordingsInput& input) {
    // Only reports the answer in the input. The recording is still there when this returns, and
    // recordings_step receives the answer at the end of the frame.
    const ThemeColors& t = ui.theme();
    DialogSpec spec;
    spec.id = "rec-delete";
    spec.width = kRecDialogWidth;
    spec.icon = std::string(icon::triangle_alert);
    spec.icon_color = t.danger;
    spec.title.sections.push_back(text_section("Delete recording?", text_style::heading, t.text));
    const DialogFrame frame = show_dialog_frame(
        DialogContext{ui.kit(), true}, spec,
        [&](Ui& body) { show_paragraph(body, text, text_style::body, t.text_muted); },
        [&](Ui& footer) {
            if (show_button(footer, ButtonSpec{.label = "Cancel", .kind = ButtonKind::Ghost}).clicked)
                input.cancel_delete = true;
            if (show_button(footer, ButtonSpec{.label = "Delete", .kind = ButtonKind::Danger}).clicked)
                input.confirm_delete = true;
        });
    // Closing the dialog by other means counts as Cancel, so the pending question does not outlive
    // its dialog.
    if (frame.close) input.cancel_delete = true;
}

}  // namespace

// One frame runs in a fixed order: recordings_frame works out what to show, the drawing collects
// presses in `input`, and recordings_step gets both at the end. Keep calls that change `state` out
// of the drawing, because the frame's index and the references taken below rest on it.
void show_recordings(Ui& ui, ViewContext& ctx, app::RecordingsViewState& state) {
    const ThemeColors& t = ui.theme();
    ui.set_spacing(0, 0);
    const app::RecordingsFrame f = app::recordings_frame(state, ctx.status, ctx.store);

    app::RecordingsInput input;
    // The banner takes its height from the top first, so the title bar and the table move down
    // while it is shown.
    if (f.banner) rec_banner(ui, *f.banner, input);
    input.rescan = rec_title_bar(ui, f.count, f.count_word);
    if (!f.shown) {
        show_empty_hint(ui, icon::circle_dot, "No recordings yet", f.empty_body);
    } else {
        // `shown` is an index into the entries, and the reference is used by the inspector's
        // callbacks below. The list must therefore stay as it is until they have run.
        const app::RecordingEntry& entry = state.entries[*f.shown];
        // The inspector reports through this reference, but this tab has no use for the answer, so
        // it is dropped.
        bool copied_unused = false;
        Ui region = ui.child(ui.available(), Flow::TopDown, kRecSalt + 5);
        const Rect table = show_inspector(
            region, ui.id("recordings-insp"), "Recording", std::string_view(entry.name), std::nullopt,
            copied_unused, [&](Ui& body) { rec_inspector_body(body, entry, ctx); },
            [&](Ui& footer) {
                footer.set_spacing(kRecFooterGap, 0);
                input.open_folder =
                    show_button(footer, rec_button("Open folder", icon::folder_open, ButtonKind::Secondary)).clicked;
                ButtonSpec decoder = rec_button("Open in decoder", icon::binary, ButtonKind::Secondary);
                // The button stays in its place and is disabled when the frame does not offer the
                // decoder, so the footer keeps its layout.
                decoder.enabled = f.offers_decoder;
                input.open_in_decoder = show_button(footer, decoder).clicked;
                input.ask_delete = show_button(footer, rec_button("Delete", icon::trash_2, ButtonKind::Danger)).clicked;
            });
        // The table gets the rectangle that the inspector left over, which is why the inspector
        // has to be drawn first.
        Ui area = ui.child(table, Flow::TopDown, kRecSalt + 6);
        const GridResponse grid =
            show_grid(area, ui.id("recordings-grid"), t, kRecordingsColumns, state.entries.size(), *f.shown,
                      std::nullopt, false, [&](GridCell& cell) {
                          // The check keeps the index within the list whatever row the grid asks
                          // for; a cell beyond the end stays as it was passed.
                          if (cell.row < state.entries.size()) rec_cell(cell, state.entries[cell.row], ctx, t);
                      });
        input.clicked_row = grid.clicked;
    }
    // Outside the branch above and after it, so the question is drawn after the table and does not
    // depend on an entry being shown.
    if (f.pending_delete) rec_delete_dialog(ui, f.delete_text, input);

    // Runs once per frame, also when nothing was pressed, and after the dialog, so that its answer
    // is handled in the same frame.
    app::RecordingsStep step = app::recordings_step(state, f, input, app::RecordingsWorld{ctx.status, ctx.store});
    if (step.redraw) ui.kit().request_frame();
    // The outcome is moved out here, so it must not be read from `step` after this line.
    hand_on(ctx, std::move(step.outcome));
}

}  // namespace korvel::ui
