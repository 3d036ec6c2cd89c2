/*
 * Draws a connection's traffic and turns one pass of input into one step of the view's state. Each
 * entry point asks the model for a TrafficFrame, stops if it has no connection status, draws from
 * that frame while collecting presses in a TrafficInput, and ends in finish_traffic_frame, which
 * applies them. The table part draws its header first, then the inspector, and gives the grid the
 * rectangle the inspector leaves. Cell texts, colours and row positions come from the model; the
 * code here lays them out and paints them.
 */
#include "ui/views/traffic/traffic_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "ui/kit/view_kit.hpp"
#include "ui/views/frame_bytes.hpp"
#include "ui/views/traffic/frame_inspector.hpp"
#include "ui/views/traffic/traffic_toolbar.hpp"

namespace korvel::ui {
namespace {

// Title, subtitle, width, right-aligned, grows, least width, rank, long text.
constexpr std::array<GridColumn, app::kTrafficColumns> kTrafficGridColumns{{
    {"time", "", 124, false, false, 112, ColumnRank::Answer},
    {"unit", "", 52, true, false, 44, ColumnRank::Answer},
    {"FC", "", 100, false, false, 84, ColumnRank::Answer},
    {"summary", "", 190, false, true, 40, ColumnRank::Useful, true},
    {"request", "hex", 196, false, false, 40, ColumnRank::Extra, true},
    {"response", "hex", 196, false, false, 40, ColumnRank::Extra, true},
    {"bytes", "", 78, true, false, 44, ColumnRank::Extra},
    {"ms", "", 62, true, false, 40, ColumnRank::Extra},
    {"result", "", 220, false, false, 150, ColumnRank::Answer, true},
}};

constexpr float kTrafficHeaderHeight = 32;
constexpr float kTrafficHeaderInset = 12;
constexpr float kTrafficHeaderGap = 12;
constexpr TextStyleFont kTrafficLegendMono{Family::Monospace, 11};

// Lays the text out on one line just to read its width; the colour plays no part in that, so an
// empty one will do.
float traffic_text_width(std::string_view text, TextStyleFont style) {
    return one_line(text, style, Color32{}).width;
}

// The byte colours the table's hex cells use, named at the header's right end.
TextJob traffic_legend(bool mbap, const ThemeColors& theme) {
    TextJob job;
    const auto word = [&](std::string_view text, core::FramePart part) {
        job.sections.push_back(frame_byte_section(text, kTrafficLegendMono, part, theme));
    };
    const auto plain = [&](std::string_view text) {
        job.sections.push_back(text_section(text, text_style::small, theme.text_faint));
    };
    // Frames with an MBAP header get a legend for that header alone; the others get unit, function
    // and CRC, the parts named in the same colours as in the hex cells.
    if (mbap) {
        word("MBAP", core::FramePart::Transaction);
        plain(" header");
        return job;
    }
    word("unit", core::FramePart::Address);
    plain(" \xC2\xB7 ");
    word("function", core::FramePart::Function);
    plain(" \xC2\xB7 ");
    word("CRC", core::FramePart::Crc);
    plain(" low byte first");
    return job;
}

// Measures the parts first and lets fit_traffic_header decide which of figure, "newest first" and
// legend have room. The count is drawn in any case, and so is the paused mark while paused.
void traffic_header(Ui& ui, const app::TrafficHeaderTexts& t, bool mbap) {
    const ThemeColors& theme = ui.theme();
    const Rect area = ui.allocate_rect(Size{ui.available_width(), kTrafficHeaderHeight});
    const Galley legend = layout_text(traffic_legend(mbap, theme));
    const float count_w = traffic_text_width(t.count, text_style::note_semibold) +
                          traffic_text_width(t.count_word, text_style::note);
    // The gap belongs to the figure's width, because it is added only when the figure is drawn.
    // Keep the sums here in step with the labels below, or the fit is decided on wrong widths.
    const float figure_w = kTrafficHeaderGap + traffic_text_width(t.figure, text_style::note) +
                           traffic_text_width(t.figure_tail, text_style::note);
    const float newest_w = traffic_text_width(app::kNewestFirst, text_style::note);
    const app::TrafficHeaderFit fit =
        app::fit_traffic_header(area.width, count_w, figure_w, newest_w, legend.width);

    // Clamped at zero, so a header narrower than its two insets (24) gives an empty row instead of
    // a negative width.
    const Rect inner{area.x + kTrafficHeaderInset, area.y,
                     std::max(0.0f, area.width - 2 * kTrafficHeaderInset), area.height};
    Ui row = ui.child(inner, Flow::LeftToRight, 0x7EAD0001u, true);
    row.set_cross(Cross::Center);
    row.set_spacing(0, 0);
    label(row, t.count, text_style::note_semibold, theme.text);
    label(row, t.count_word, text_style::note, theme.text_muted);
    if (fit.figure) {
        row.add_space(kTrafficHeaderGap);
        // Only the figure turns to the warning colour when there are errors; its tail stays muted.
        label(row, t.figure, text_style::note, t.errors ? theme.warning : theme.text_muted);
        if (!t.figure_tail.empty()) label(row, t.figure_tail, text_style::note, theme.text_muted);
    }
    if (fit.newest) label(row, app::kNewestFirst, text_style::note, theme.text_muted);
    if (t.paused) {
        row.add_space(kTrafficHeaderGap);
        label(row, icon::pause, text_style::icon_small, theme.warning);
        label(row, app::kPausedWord, text_style::note, theme.warning);
    }
    // Painted straight at the right end rather than added to the row, so it takes no part in the
    // left-to-right flow. Rounding puts its top on a whole coordinate.
    if (fit.legend)
        paint_galley(ui.painter(), legend,
                     Point{inner.x + inner.width - legend.width,
                           std::round(inner.y + (inner.height - legend.height) / 2)});
}

// One cell of a listed frame, painted from the model's text and look.
void traffic_cell_paint(const RichCell& cell, const app::TrafficCellSource& source,
                        const engine::FrameRecord& frame, std::string& text) {
    const ThemeColors& theme = cell.ui.theme();
    // The caller lends one string for all cells; clearing it keeps its storage, so a cell rarely
    // needs a new allocation.
    text.clear();
    // The cast takes the grid's column index as the model's column, so kTrafficGridColumns has to
    // stay in the order of app::TrafficColumn.
    const app::TrafficCellLook look = app::traffic_cell(source, frame, app::TrafficColumn(cell.column), text);
    // Hex cells are coloured from the frame's bytes and don't use `text`. A look other than
    // Request reads `*frame.reply`, which relies on the model asking for response hex only when
    // there is a reply.
    if (look.hex != app::TrafficCellLook::Hex::None) {
        const bool request = look.hex == app::TrafficCellLook::Hex::Request;
        const std::span<const std::uint8_t> bytes = request ? std::span<const std::uint8_t>(frame.request)
                                                            : std::span<const std::uint8_t>(*frame.reply);
        paint_rich_cell_job(cell, frame_field_spans(bytes, true, source.mbap, theme, 0, false));
        return;
    }
    // No spans means an empty cell. This check also guards the reads of `spans[0]` below.
    if (look.span_count == 0) return;
    if (look.glyph != Glyph::None) {
        paint_rich_cell_icon_text(cell, glyph_text(look.glyph), tone_color(theme, look.glyph_tone), text,
                                  tone_color(theme, look.spans[0].tone));
        return;
    }
    const TextStyleFont font = look.proportional ? text_style::body : text_style::monospace;
    if (look.span_count == 1) {
        paint_rich_cell_text(cell, text, font, tone_color(theme, look.spans[0].tone));
        return;
    }
    TextJob job;
    // Spans store just their end, each beginning where the one before it stopped: ends 2 and 5
    // over "ab cd" give "ab" and " cd". An empty span adds no section.
    std::size_t begin = 0;
    for (std::size_t i = 0; i < look.span_count; ++i) {
        const app::TrafficSpan& s = look.spans[i];
        if (s.end > begin)
            job.sections.push_back(text_section(std::string_view(text).substr(begin, s.end - begin), font,
                                                tone_color(theme, s.tone)));
        begin = s.end;
    }
    paint_rich_cell_job(cell, std::move(job));
}

ButtonSpec traffic_footer_button(std::string_view label, std::string_view glyph) {
    return ButtonSpec{.label = std::string(label),
                      .icon = std::string(glyph),
                      .icon_size = 14,
                      .kind = ButtonKind::Ghost,
                      .compact = true};
}

// The header, then the table beside the inspector, or the empty state.
void draw_traffic_table(Ui& ui, const app::TrafficFrame& f, app::TrafficInput& input) {
    ui.set_spacing(0, 0);
    const engine::ConnStatus& conn = *f.conn;
    const engine::FrameRing& ring = conn.frames;
    traffic_header(ui, f.header, f.mbap);
    // Without an inspector there is no exchange to list, so the empty state takes the place of the
    // grid. The header above is still drawn, and the input keeps its defaults.
    if (!f.inspector) {
        show_empty_state(ui, icon::arrow_left_right, f.empty.title, f.empty.body);
        return;
    }
    const app::TrafficInspectorShown& shown = *f.inspector;
    // Holds pointers and views into `f`, not copies of the fields; `f` has to live until
    // show_inspector has returned.
    FrameInspectorInput body;
    body.frame = shown.frame;
    body.mbap = f.mbap;
    body.request_fields = shown.fields->request;
    body.reply_fields = shown.fields->reply ? &*shown.fields->reply : nullptr;
    body.line = shown.line;
    body.timeout_ms = shown.timeout_ms;
    body.inter_frame_us = shown.inter_frame_us;

    bool copied_unused = false;
    // Takes all that the header left over. The inspector is drawn first because it returns the
    // rectangle that remains for the table.
    Ui region = ui.child(ui.available(), Flow::TopDown, 0x7EAD0002u);
    const Rect table = show_inspector(
        region, ui.id("traffic-insp/" + shown.salt), "Frame", shown.subtitle, std::nullopt, copied_unused,
        [&](Ui& inner) { show_frame_inspector(inner, body); },
        [&](Ui& footer) {
            input.copy_frames = show_button(footer, traffic_footer_button("Copy frames", icon::copy)).clicked;
            // The decoder button is missing when the model doesn't offer it, and the input field
            // then keeps its default.
            if (shown.offers_decoder)
                input.open_in_decoder =
                    show_button(footer, traffic_footer_button("Open in decoder", icon::binary)).clicked;
        });

    Ui area = ui.child(table, Flow::TopDown, 0x7EAD0003u);
    const app::TrafficCellSource source{conn, f.zone, f.mbap, f.notation};
    const std::vector<std::uint32_t>& positions = f.rows->positions;
    // Lives outside the cell callback so that all cells share its storage.
    std::string text;
    const RichGridResponse grid =
        show_rich_grid(area, ui.id("traffic-grid/" + shown.salt), kTrafficGridColumns, positions.size(),
                       shown.row, std::nullopt, {}, [&](const RichCell& cell) {
                           // Grid rows index `positions`, and those index the ring's records: if
                           // `positions` starts with 41, row 0 shows record 41. Both steps are
                           // checked, and a cell out of range stays blank.
                           if (cell.row >= positions.size() || positions[cell.row] >= ring.size()) return;
                           traffic_cell_paint(cell, source, ring.records[positions[cell.row]], text);
                       });
    input.row_clicked = grid.clicked;
}

}  // namespace

// Runs after drawing, because `frame` describes the state as it was drawn and the step may move
// that state on. Call it once per drawn frame, with the same frame the input was collected from.
void finish_traffic_frame(Ui& ui, ViewContext& ctx, app::TrafficViewState& state, const app::TrafficFrame& frame,
                          const app::TrafficInput& input) {
    app::TrafficStep step = app::traffic_step(state, frame, input, ctx.store.folders.recordings, ctx.wake);
    if (step.clipboard) set_clipboard_text(*step.clipboard);
    if (step.redraw) ui.kit().request_frame();
    // Comes last since it moves the outcome out of the step, which must not be used afterwards.
    hand_on(ctx, std::move(step.outcome));
}

void show_traffic_tab(Ui& ui, ViewContext& ctx, app::TrafficViewState& state) {
    const app::TrafficFrame frame = app::traffic_frame(state, ctx.status, state.connection, std::nullopt, ctx.notation);
    if (frame.conn == nullptr) return;
    app::TrafficInput input;
    input.toolbar = draw_traffic_toolbar(ui, frame.toolbar, state.connection);
    // Toolbar and table are drawn from the same frame, so a filter changed in this pass reaches
    // the table after the step, in the next one.
    draw_traffic_table(ui, frame, input);
    finish_traffic_frame(ui, ctx, state, frame, input);
}

// Has no toolbar, so the toolbar part of the input stays at its defaults and the step sees no
// presses there.
void show_traffic_view(Ui& ui, ViewContext& ctx, const std::string& connection,
                       std::optional<std::uint8_t> unit, app::TrafficViewState& state) {
    const app::TrafficFrame frame = app::traffic_frame(state, ctx.status, connection, unit, ctx.notation);
    if (frame.conn == nullptr) return;
    app::TrafficInput input;
    draw_traffic_table(ui, frame, input);
    finish_traffic_frame(ui, ctx, state, frame, input);
}

}  // namespace korvel::ui
