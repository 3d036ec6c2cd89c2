// The Decoder tab's header, paste editor, summary, notes and register table.
#include "ui/views/decoder/decoder_view.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/views/decoder/decoder_view.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/device/device_banners.hpp"

namespace korvel::ui {

namespace {

// Insets the header's content on each side; the room for the rows is the pane's width less twice
// this.
constexpr float kDecoderHeaderInset = 10;
constexpr float kDecoderItemGap = 8;
constexpr float kDecoderButtonGap = 4;
constexpr float kDecoderFirstWidth = 92;
// Stands for the icon-only buttons' width when the map line's room is worked out; the spacer
// before the buttons uses their measured width instead.
constexpr float kDecoderIconOnlyButtons = 92;
constexpr float kDecoderMapLineGap = 12;
constexpr float kDecoderMapLineMin = 40;
constexpr float kDecoderPasteMarginX = 12, kDecoderPasteMarginY = 8;
constexpr float kDecoderPastePadX = 10, kDecoderPastePadY = 6;
constexpr float kDecoderPasteRadius = 6;
// The editor grows with its text between these limits: 3 rows give 45 px, 10 rows give 150 px, and
// longer text no longer makes it taller.
constexpr int kDecoderPasteMinRows = 3, kDecoderPasteMaxRows = 10;
constexpr float kDecoderPasteRowHeight = 15;
constexpr float kDecoderSummaryHeight = 34, kDecoderSummaryInset = 12;
// The summary chip: its glyph centred 14 px in, its text 25 px in, 8 px short of its right end.
constexpr float kDecoderChipHeight = 22, kDecoderChipPadLeft = 10, kDecoderChipMark = 15,
                kDecoderChipPadRight = 8;
constexpr float kDecoderChipFill = 0.12f;
constexpr TextStyleFont kDecoderPasteFont = text_style::monospace;

// One example button and the sample it asks for. The views hold no copy, so the text they point at
// must live as long as the static table.
struct DecoderExample {
    std::string_view label;
    std::string_view glyph;
    app::SampleImageForm form;
};
const std::array<DecoderExample, 3> kDecoderExamples = {{
    {"TCP frame", icon::ethernet_port, app::SampleImageForm::TcpFrame},
    {"RTU frame", icon::usb, app::SampleImageForm::RtuFrame},
    {"MQTT blob", icon::file_text, app::SampleImageForm::Blob},
}};

// Measuring and drawing both take their spec from here, so the width that decides the header's
// layout is that of the button drawn.
ButtonSpec decoder_example_spec(const DecoderExample& e, bool icon_only) {
    return ButtonSpec{.label = std::string(e.label),
                      .icon = std::string(e.glyph),
                      .kind = ButtonKind::Ghost,
                      .icon_only = icon_only};
}

// The buttons' total width: their widths and 4 px between each two.
float decoder_examples_width(Ui& ui, bool icon_only) {
    // Widths of 80, 78 and 84 px come to 242 px, plus two gaps of 4 px: 250 px.
    float total = 0;
    int counted = 0;
    for (const DecoderExample& e : kDecoderExamples) {
        const float w = button_layout(ui, decoder_example_spec(e, icon_only)).width;
        // A button without width adds no gap either, and the next one does not count it as a
        // predecessor.
        if (w <= 0) continue;
        total += w + (counted > 0 ? kDecoderButtonGap : 0);
        ++counted;
    }
    return total;
}

// Error leaves the switch for the final return, so a value outside the enumerators also gets the
// danger colour and the function has a result on every path.
Color32 decoder_severity_color(const ThemeColors& t, app::Severity s) {
    switch (s) {
        case app::Severity::Ok:
            return t.success;
        case app::Severity::Warning:
            return t.warning;
        case app::Severity::Error:
            break;
    }
    return t.danger;
}

// Pairs with decoder_severity_color case by case; a severity added to one needs its case in the
// other, or it shows as an error.
std::string_view decoder_severity_glyph(app::Severity s) {
    switch (s) {
        case app::Severity::Ok:
            return icon::check;
        case app::Severity::Warning:
            return icon::triangle_alert;
        case app::Severity::Error:
            break;
    }
    return icon::circle_x;
}

// The map drop-down and the first-register field, as the frame shows them.
void show_decoder_source(Ui& row, const app::DecoderFrame& frame, float dropdown_width, app::DecoderInput& input) {
    // The widgets edit local copies because the frame is const. A pick or an edit travels through
    // the input and reaches the state in decoder_step, after drawing.
    std::size_t index = frame.map_index;
    if (select_box(row, "map", frame.map_names, index, dropdown_width)) input.map_picked = index;
    std::string first = frame.fields.first_text;
    if (compact_text_field(row, "first", first, kDecoderFirstWidth).changed) input.first_text = std::move(first);
}

// The example buttons; the form of the one clicked.
std::optional<app::SampleImageForm> show_decoder_examples(Ui& row, bool icon_only) {
    // The loop runs to its end even after a click, since each call also draws its button; leaving
    // early would drop the buttons behind the clicked one for that pass.
    std::optional<app::SampleImageForm> clicked;
    for (const DecoderExample& e : kDecoderExamples)
        if (show_button(row, decoder_example_spec(e, icon_only)).clicked) clicked = e.form;
    return clicked;
}

void show_decoder_header(Ui& ui, const ThemeColors& t, const app::DecoderFrame& frame, app::DecoderInput& in) {
    const float room = std::max(0.0f, ui.available_width() - 2 * kDecoderHeaderInset);
    // The labelled width is measured first because the layout needs it to choose between labels
    // and icons, and between one row and two.
    const float labelled = decoder_examples_width(ui, false);
    const app::DecoderHeaderLayout l = app::decoder_header_layout(room, labelled);
    // The icon-only buttons are measured only when the layout chose them; otherwise the first
    // measurement is used again.
    const float buttons = l.icon_only ? decoder_examples_width(ui, true) : labelled;

    const Rect first = ui.allocate_rect(Size{ui.available_width(), l.first_row_height});
    {
        // Each row's clip ends with its scope: the second row is not drawn inside the first's.
        Ui row = ui.child(Rect{first.x + kDecoderHeaderInset, first.y, room, first.height}, Flow::LeftToRight,
                          0xDEC0u, true);
        row.set_cross(Cross::Center);
        row.set_spacing(kDecoderItemGap, 0);
        show_decoder_source(row, frame, l.dropdown_width, in);
        // The buttons are drawn either here or in the second row, never in both, so in.example is
        // assigned once per pass.
        if (!l.two_rows) {
            const float before_buttons = row.available_width() - kDecoderItemGap;
            // With 500 px left after the source fields and icon-only buttons: 500 - 8 = 492, less
            // 92 for the buttons and 12 for the gap leaves 388 px for the map line.
            const float line_room =
                before_buttons - (l.icon_only ? kDecoderIconOnlyButtons : buttons) - kDecoderMapLineGap;
            // Under 40 px the line is left out altogether rather than cut to a few letters.
            if (frame.map_line && line_room >= kDecoderMapLineMin)
                label(row, *frame.map_line, text_style::note, t.text_faint, {.limit = line_room});
            // Takes up the slack so that the buttons sit at the right. It must be worked out after
            // the map line, which has already used part of the row; the lower bound keeps the
            // spacer from going negative in a tight row.
            row.add_space(std::max(0.0f, row.available_width() - buttons - kDecoderItemGap));
            // Only now does the spacing drop to 4 px, the gap decoder_examples_width counted; set
            // earlier, it would also pull the source fields together.
            row.set_spacing(kDecoderButtonGap, 0);
            in.example = show_decoder_examples(row, l.icon_only);
        }
    }
    // The second row is allocated after the first row's scope has closed, so it lies below it and
    // gets a clip of its own.
    if (l.two_rows) {
        const Rect second = ui.allocate_rect(Size{ui.available_width(), l.second_row_height});
        Ui row2 = ui.child(Rect{second.x + kDecoderHeaderInset, second.y, room, second.height},
                           Flow::LeftToRight, 0xDEC1u, true);
        row2.set_cross(Cross::Center);
        row2.set_spacing(kDecoderButtonGap, 0);
        in.example = show_decoder_examples(row2, l.icon_only);
    }
    section_rule(ui);
}

// The paste editor in its panel; the text after an edit.
std::optional<std::string> show_decoder_paste(Ui& ui, const ThemeColors& t, std::string text) {
    // Counts line breaks, so empty text is one line and a long line that wraps still counts as
    // one.
    const int lines = int(std::count(text.begin(), text.end(), '\n')) + 1;
    const int rows = std::clamp(lines, kDecoderPasteMinRows, kDecoderPasteMaxRows);
    const float editor_h = float(rows) * kDecoderPasteRowHeight;
    // Five lines give 75 px of editor, 12 px of padding and 16 px of margin: 103 px in all.
    const float outer_h = editor_h + 2 * kDecoderPastePadY + 2 * kDecoderPasteMarginY;
    const Rect outer = ui.allocate_rect(Size{ui.available_width(), outer_h});
    const Rect panel{outer.x + kDecoderPasteMarginX, outer.y + kDecoderPasteMarginY,
                     std::max(0.0f, outer.width - 2 * kDecoderPasteMarginX), outer_h - 2 * kDecoderPasteMarginY};
    // Only the panel's painting is skipped out of view; the editor below is built in either case.
    if (ui.is_visible(panel)) {
        ui.painter().fill(panel, t.fill_base, kDecoderPasteRadius);
        ui.painter().stroke(panel, t.outline, kDecoderPasteRadius);
    }
    // At least 1 px wide, so the editor never gets an empty or negative width in a very narrow
    // pane.
    const Rect inner{panel.x + kDecoderPastePadX, panel.y + kDecoderPastePadY,
                     std::max(1.0f, panel.width - 2 * kDecoderPastePadX), editor_h};
    bool changed = false;
    {
        // The child's scope ends before the rule is drawn, so the editor's clip does not cover it.
        Ui editor = ui.child(inner, Flow::TopDown, 0xDEC2u, true);
        changed = multiline_text_field(editor, text, "Paste hex: blob, RTU or TCP frame", kDecoderPasteFont,
                                       inner.width, inner.height)
                      .changed;
    }
    section_rule(ui);
    // No value means no edit. An editor that was just emptied returns an empty string, which the
    // caller can tell apart from an untouched one.
    if (!changed) return std::nullopt;
    return text;
}

// Needs r.summary to be set, as it is read without a check; show_decoder_body returns before this
// call when it is not.
void show_decoder_summary(Ui& ui, const ThemeColors& t, const app::DecoderResult& r, std::string_view source) {
    const Rect row = ui.allocate_rect(Size{ui.available_width(), kDecoderSummaryHeight});
    if (ui.is_visible(row)) {
        Painter& p = ui.painter();
        const Color32 c = decoder_severity_color(t, r.severity);
        const float x = row.x + kDecoderSummaryInset;
        const float width = std::max(0.0f, row.width - 2 * kDecoderSummaryInset);
        // The chip is painted first because the source text starts where the returned rectangle
        // ends.
        const Rect chip = paint_text_chip(p,
                                          TextChip{.text = *r.summary,
                                                   .style = text_style::small,
                                                   .color = c,
                                                   .fill = scale_color(c, kDecoderChipFill),
                                                   .height = kDecoderChipHeight,
                                                   .pad_left = kDecoderChipPadLeft,
                                                   .pad_right = kDecoderChipPadRight,
                                                   .max_width = width,
                                                   .glyph = decoder_severity_glyph(r.severity),
                                                   .glyph_color = c,
                                                   .mark = kDecoderChipMark},
                                          x, row.y + 0.5f * row.height);
        const float after = chip.x + chip.width + kDecoderItemGap + 2;
        // In a row 600 px wide at x 0, the content runs from 12 to 588. A chip of 150 px ends at
        // 162, the source starts at 172 and has 416 px.
        const float rest = x + width - after;
        // A chip that fills the row leaves nothing for the source, which is then not laid out at
        // all.
        if (rest > 0) {
            const Galley g = one_line(source, text_style::note, t.text_faint, rest);
            paint_galley(p, g, Point{after, row.y + 0.5f * (row.height - g.height)});
        }
    }
    section_rule(ui);
}

void show_decoder_banner(Ui& ui, const ThemeColors& t, app::Severity level, std::string_view title,
                         std::string_view text) {
    // Two looks only: anything but an error, an Ok note included, takes the warning look.
    const bool error = level == app::Severity::Error;
    show_device_banner(ui, t, error ? BannerSeverity::Error : BannerSeverity::Warning, error ? t.danger : t.warning,
                       title, text);
}

// Fills one cell for show_grid. The case numbers are positions in the column array of
// show_decoder_table, so moving a column there means moving its case here.
void decoder_grid_row(GridCell& cell, const app::DecoderResult& result, const ThemeColors& t) {
    // A row past the end leaves the cell as it came in instead of reading outside the vector.
    if (cell.row >= result.rows.size()) return;
    const app::DecoderRow& row = result.rows[cell.row];
    // Set only for a row with the Outside status; this one pointer then dims the address, name and
    // raw cells and supplies the reason.
    const auto* outside = std::get_if<app::row_status::Outside>(&row.status);
    switch (cell.column) {
        case 0:
            cell.text = row.address_text;
            cell.text_color = outside ? t.text_faint : t.code_number;
            break;
        case 1:
            cell.text = row.name;
            // The space is part of the secondary text and sets the type off from the name.
            cell.secondary_text = ' ' + row.type_text;
            cell.font = 2;
            if (outside) cell.text_color = t.text_faint;
            cell.secondary_color = outside ? t.text_faint : t.text_muted;
            break;
        case 2:
            // An outside row shows its reason where the hex would stand.
            cell.text = outside ? outside->reason : row.hex;
            cell.text_color = outside ? t.text_faint : t.text_muted;
            break;
        case 3:
            cell.text = row.value_text;
            cell.text_color = t.code_number;
            if (!row.unit.empty()) cell.secondary_text = ' ' + row.unit;
            cell.secondary_color = t.text_muted;
            break;
        case 4:
            cell.font = 2;
            // A status that is neither Ok nor Invalid leaves the cell without text or icon; for an
            // outside row the reason already stands in the raw column.
            if (std::holds_alternative<app::row_status::Ok>(row.status)) {
                cell.text = "ok";
                cell.text_color = t.success;
                cell.leading_icon = icon::circle_check;
                cell.leading_icon_color = t.success;
            } else if (const auto* bad = std::get_if<app::row_status::Invalid>(&row.status)) {
                cell.text = "invalid \u00b7 " + bad->text;
                cell.text_color = t.danger;
                cell.leading_icon = icon::circle_x;
                cell.leading_icon_color = t.danger;
            }
            break;
        default:
            break;
    }
}

void show_decoder_table(Ui& ui, const ThemeColors& t, const app::DecoderResult& r) {
    // The order here gives the column numbers that decoder_grid_row switches on.
    const std::array<GridColumn, 5> columns = {{
        {.title = "address",
         .width = grid_fit_column_width(r.widest_address, 110),
         .min_width = grid_fit_column_width(r.widest_address, 0),
         .rank = ColumnRank::Useful},
        {.title = "name",
         .width = 260,
         .grows = true,
         .min_width = 120,
         .rank = ColumnRank::Answer,
         .long_text = true},
        {.title = "raw", .subtitle = "hex", .width = 140, .min_width = 60},
        {.title = "value", .width = 170, .min_width = 110, .rank = ColumnRank::Answer},
        {.title = "status",
         .width = 220,
         .grows = true,
         .min_width = 120,
         .rank = ColumnRank::Answer,
         .long_text = true},
    }};
    // The cell callback holds r and t by reference, so both must outlive each call to it.
    show_grid(ui, ui.id("decoder-rows"), t, columns, r.rows.size(), std::nullopt, std::nullopt, false,
              [&](GridCell& cell) { decoder_grid_row(cell, r, t); });
}

// The result under the paste: the No map block, the hint of an empty paste, or the summary, the notes
// and the rows.
void show_decoder_body(Ui& ui, const ThemeColors& t, const app::DecoderFrame& frame) {
    // This check comes first because the result is dereferenced right after it: a frame with a map
    // must also carry a result.
    if (!frame.map) {
        show_empty_hint(ui, icon::file_braces, "No map", "Add a register map to the maps folder to decode against it.");
        return;
    }
    const app::DecoderResult& r = *frame.result;
    // A missing summary marks a paste with nothing to report on yet, so the hint takes the place
    // of the whole result.
    if (!r.summary) {
        show_empty_hint(ui, icon::binary, "Paste hex",
                        "A positional blob (4 hex digits per register, as gateways publish over MQTT), an RTU "
                        "response like 0A 03 28 \u2026, or a Modbus TCP response with its MBAP header.");
        return;
    }
    show_decoder_summary(ui, t, r, frame.source);
    if (frame.first_warning) show_decoder_banner(ui, t, app::Severity::Warning, "First register:", *frame.first_warning);
    for (const app::DecoderNote& note : r.notes) show_decoder_banner(ui, t, note.level, {}, note.text);
    // A result may have a summary and notes but no rows; it then ends with the notes, without an
    // empty grid.
    if (!r.rows.empty()) show_decoder_table(ui, t, r);
}

}  // namespace

// Draws one pass of the tab in three stages: derive a frame from the state, draw it while
// collecting input, then apply the input. The drawing functions never write to the state, so
// header, paste and body all show the same moment.
void show_decoder(Ui& ui, ViewContext& ctx, app::DecoderViewState& state) {
    const ThemeColors& t = ctx.theme;
    ui.set_spacing(0, 0);
    // Built before any widget runs, so the body below still shows the result of the text as it was
    // before this pass's edit.
    const app::DecoderFrame frame = app::decoder_frame(state, ctx.store.map_files, ctx.notation);
    app::DecoderInput input;
    show_decoder_header(ui, t, frame, input);
    // The state's text is passed as a copy for the editor to change.
    input.paste_text = show_decoder_paste(ui, t, state.paste_text);
    show_decoder_body(ui, t, frame);
    // Applies the collected input last. When the step reports a change, another frame is
    // requested, since this one was drawn from the old state.
    if (app::decoder_step(state, frame, input, ctx.notation)) ui.kit().request_frame();
}

}  // namespace korvel::ui
