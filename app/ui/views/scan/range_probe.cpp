/*
 * Draws the range probe's results and reports presses through the frame's input. The frame decides
 * how far the drawing gets: a device brings the header, an empty state ends it there, and rows
 * bring the title, the coverage chart and the table. The chart has four lanes over one axis, each
 * with a label column and a track on which the found ranges are drawn as bars. The table shows the
 * same kind of rows as text, and a row that wants to be added to the map gets both a tint and a
 * button. The step text is the one thing edited in place in the view's state.
 */
#include "ui/views/scan/range_probe.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "model/texts/grid_text.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {
namespace {

// Title, subtitle, width, right-aligned, grows, least width, rank, long text.
constexpr std::array<GridColumn, app::kProbeColumns> kRangeProbeGridColumns{{
    {"kind", "", 170, false, false, 110, ColumnRank::Answer, true},
    {"range", "", 160, false, false, 110, ColumnRank::Answer},
    {"count", "", 80, true, false, 56, ColumnRank::Extra},
    {"FC", "", 70, false, false, 48, ColumnRank::Extra},
    {"map", "", 300, false, true, 100, ColumnRank::Useful, true},
    {"", "", 140, false, false, 140, ColumnRank::Answer},
}};

// Measures in px. The chart's lanes and its axis both start after kRangeProbeLabelColumn, so a
// change to it moves them together.
constexpr float kRangeProbeInset = 12;
constexpr float kRangeProbeGap = 8;
constexpr float kRangeProbeHeaderRow = 36;
constexpr float kRangeProbeUnitWidth = 220;
constexpr float kRangeProbeStepWidth = 86;
constexpr float kRangeProbeTitleRow = 26;
constexpr float kRangeProbeNotationGap = 12;
constexpr float kRangeProbeLaneHeight = 16;
constexpr float kRangeProbeLaneGap = 6;
constexpr float kRangeProbeLabelColumn = 200;
constexpr float kRangeProbeFunctionGap = 5;
constexpr float kRangeProbeAxisGap = 4;
constexpr float kRangeProbeChartBottom = 12;
constexpr float kRangeProbeActionInset = 10;
constexpr TextStyleFont kRangeProbeLaneNote{Family::Proportional, 10.5f};

// One spec serves both for measuring and for showing the button, so the width that the header
// reserves is the width drawn.
ButtonSpec range_probe_button_spec(bool enabled) {
    return ButtonSpec{.label = "Probe",
                      .icon = std::string(icon::radar),
                      .icon_size = 14,
                      .kind = ButtonKind::Primary,
                      .enabled = enabled};
}

// The selector, the step, the description where it fits, and Probe; two rows when one is too narrow.
void range_probe_header(Ui& ui, app::ScanViewState& state, const app::RangeProbeFrame& f,
                        app::RangeProbeInput& in) {
    const ThemeColors& theme = ui.theme();
    // Probe is enabled only while the frame finds the step text acceptable.
    const ButtonSpec probe = range_probe_button_spec(f.step_ok);
    const float button_w = button_layout(ui, probe).width;
    const float description_w = one_line(f.description, text_style::note, theme.text_faint).width;
    const float inner_w = std::max(0.0f, ui.available_width() - 2 * kRangeProbeInset);
    // The fixed parts take 220 + 8 + 86 + 8 = 322 px plus the button, so a 90 px button needs 412
    // px. The model decides from that whether one row is enough and how much of the description
    // fits.
    const app::ProbeHeaderFit fit = app::fit_probe_header(
        inner_w, kRangeProbeUnitWidth + kRangeProbeGap + kRangeProbeStepWidth + kRangeProbeGap + button_w,
        kRangeProbeGap, description_w);

    // 36 px for one row, 72 px for two. The height is taken before the controls are drawn, so what
    // follows starts below both rows.
    const float height = fit.one_row ? kRangeProbeHeaderRow : 2 * kRangeProbeHeaderRow;
    const Rect area = ui.allocate_rect(Size{ui.available_width(), height});
    const Rect first{area.x + kRangeProbeInset, area.y, inner_w, kRangeProbeHeaderRow};
    {
        Ui row = ui.child(first, Flow::LeftToRight, 0x9A0BE001u, true);
        row.set_cross(Cross::Center);
        row.set_spacing(kRangeProbeGap, 0);
        // The selector works on a copy: the state keeps its device index here, and a change is
        // only reported as `device_picked`.
        std::size_t index = state.device_index;
        if (select_box(row, "unit", f.device_labels, index, kRangeProbeUnitWidth)) in.device_picked = index;
        // Edits the state's text directly, unlike the selector, so what was typed is kept between
        // frames.
        compact_text_field(row, "step", state.step_text, kRangeProbeStepWidth);
        if (fit.one_row) {
            if (fit.description > 0)
                label(row, f.description, text_style::note, theme.text_faint, {.limit = fit.description});
            in.probe_clicked = show_button(row, probe).clicked;
            // Everything is placed in one row, so the second row below must not be drawn: it would
            // show Probe twice.
            return;
        }
    }
    // The first row's clip ends with it: Probe goes on a row of its own.
    const Rect second{first.x, first.y + kRangeProbeHeaderRow, inner_w, kRangeProbeHeaderRow};
    Ui next = ui.child(second, Flow::LeftToRight, 0x9A0BE002u, true);
    next.set_cross(Cross::Center);
    in.probe_clicked = show_button(next, probe).clicked;
}

// "Unit {} · {map file}" and the notation's name where it fits.
void range_probe_title(Ui& ui, const app::RangeProbeFrame& f) {
    // Reads through `f.device` without a check, so it may only be called for a frame that has a
    // device.
    const ThemeColors& theme = ui.theme();
    const Rect area = ui.allocate_rect(Size{ui.available_width(), kRangeProbeTitleRow});
    const Rect inner{area.x + kRangeProbeInset, area.y, std::max(0.0f, area.width - 2 * kRangeProbeInset),
                     area.height};
    Ui row = ui.child(inner, Flow::LeftToRight, 0x9A0BE003u, true);
    row.set_cross(Cross::Center);
    row.set_spacing(0, 0);
    // One job, so that the blank before the file name stays.
    TextJob job;
    job.sections.push_back(text_section(f.title, text_style::note, theme.text));
    job.sections.push_back(text_section(f.device->map_file, text_style::note, theme.text));
    const Galley title = one_line(std::move(job), row.available_width());
    const Rect at = row.allocate_rect(Size{title.width, title.height});
    paint_galley(row.painter(), title, Point{at.x, at.y});
    const float name_w = one_line(f.notation_name, text_style::note, theme.text_faint).width;
    // Tested against what is left after the title. The notation's name is shown whole or left out,
    // never cut.
    if (row.available_width() >= kRangeProbeNotationGap + name_w) {
        row.add_space(kRangeProbeNotationGap);
        label(row, f.notation_name, text_style::note, theme.text_faint);
    }
}

// One lane is a label column of fixed width and, in the rest, a track. Bars are placed only
// relative to the track, so the lanes share one scale.
void range_probe_lane(Ui& ui, const Rect& lane, const app::ProbeLane& l) {
    const ThemeColors& theme = ui.theme();
    Painter& p = ui.painter();
    // The label column: the table's name and its read function.
    const Galley name = one_line(l.title, text_style::note, theme.text_muted, kRangeProbeLabelColumn);
    const float name_y = std::round(lane.y + (lane.height - name.height) / 2);
    paint_galley(p, name, Point{lane.x, name_y});
    const Galley code = one_line(l.function, text_style::note, theme.text_faint);
    // The read function appears only if it fits beside the name: 120 + 5 + 60 = 185 px is shown,
    // 150 + 5 + 60 = 215 px is left out so that it does not run into the track.
    if (name.width + kRangeProbeFunctionGap + code.width <= kRangeProbeLabelColumn)
        paint_galley(p, code, Point{lane.x + name.width + kRangeProbeFunctionGap, name_y});

    const Rect track{lane.x + kRangeProbeLabelColumn, lane.y,
                     std::max(0.0f, lane.width - kRangeProbeLabelColumn), lane.height};
    p.fill(track, scale_color(theme.text, 0.06f), 3);
    // Holds to the end of the function, so the bars and the exception text alike are cut at the
    // track's edges. The label column is painted before it because it lies outside.
    const ClipGuard clip(p, track);
    for (const app::ProbeTableRow& bar : l.bars) {
        const app::ProbeBarSpan span = app::probe_bar_span(bar.first, bar.last, track.x, track.width);
        const Rect r{span.x, track.y, span.width, track.height};
        // Solid means that the map has all addresses of the run; a single missing one switches the
        // whole bar to the hatch.
        if (bar.missing == 0)
            p.fill(r, theme.primary, 2);
        else
            // A run that the map lacks addresses of: the warning colour, faded, hatched.
            paint_hatch(p, r, scale_color(theme.warning, 0.45f), theme.warning);
    }
    // The exception text stands in the track itself, so it is shown only when there are no bars it
    // would cover.
    if (l.bars.empty() && l.exception) {
        const Galley g = one_line(l.exception_text, kRangeProbeLaneNote, theme.text_faint,
                                  track.width - 2 * kRangeProbeGap);
        paint_galley(p, g,
                     Point{track.x + kRangeProbeGap, std::round(track.y + (track.height - g.height) / 2)});
    }
}

// Labels are centred on the quarter points, except the first and last, which are pulled inside the
// ends. On a 400 px bar with 30 px labels they start at 0, 85, 185, 285 and 370 px.
void range_probe_axis(Painter& p, const Rect& bar, const std::array<std::string, 5>& labels,
                      const ThemeColors& theme) {
    constexpr std::array<float, 5> at{0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const Galley g = one_line(labels[i], text_style::mono_caption, theme.text_faint);
        float x = bar.x + bar.width * at[i] - g.width / 2;
        if (i == 0) x = bar.x;
        if (i + 1 == labels.size()) x = bar.x + bar.width - g.width;
        paint_galley(p, g, Point{std::round(x), bar.y});
    }
}

// `text` is a buffer lent by the caller and reused from cell to cell, so it is cleared first. The
// model fills it and returns how the cell should look.
void range_probe_cell_paint(const RichCell& cell, const app::ProbeTableRow& row,
                            core::AddressNotation notation, std::string& text) {
    const ThemeColors& theme = cell.ui.theme();
    text.clear();
    const app::ProbeCellLook look = app::probe_cell(row, app::ProbeColumn(cell.column), notation, text);
    // Comes before the test for empty text, so a cell with a glyph and no words is still painted.
    if (look.glyph != Glyph::None) {
        paint_rich_cell_icon_text(cell, glyph_text(look.glyph), tone_color(theme, look.glyph_tone), text,
                                  tone_color(theme, look.tone));
        return;
    }
    if (text.empty()) return;
    const TextStyleFont font = look.small          ? text_style::note
                               : look.proportional ? text_style::body
                                                   : text_style::monospace;
    paint_rich_cell_text(cell, text, font, tone_color(theme, look.tone));
}

// "Add to map" in the action cell; true when clicked.
bool range_probe_add_button(const RichCell& cell) {
    // The row number goes into the id, so the buttons of different rows do not share one and a
    // click belongs to its own row.
    Ui inside = cell.ui.child(cell.rect, Flow::LeftToRight, 0x9A0BE100u + cell.row, true);
    inside.set_cross(Cross::Center);
    inside.add_space(kRangeProbeActionInset);
    return show_button(inside, ButtonSpec{.label = std::string(app::kAddToMapLabel),
                                          .icon = std::string(icon::plus),
                                          .icon_size = 12,
                                          .kind = ButtonKind::Secondary,
                                          .compact = true})
        .clicked;
}

}  // namespace

// Uses the same test as the button in the action cell, so the tinted rows are the ones that offer
// "Add to map". No value means no tint.
std::optional<Color32> probe_row_tint(const ThemeColors& theme, const app::ProbeTableRow& row) {
    if (!app::probe_row_wants_add(row)) return std::nullopt;
    return grid_warning_tint(theme);
}

// Takes the full width and a fixed height from `ui` and returns that area. Lanes and axis are
// painted into it by position, not by the layout.
Rect show_probe_coverage(Ui& ui, const std::array<app::ProbeLane, 4>& lanes,
                         const std::array<std::string, 5>& axis) {
    const ThemeColors& theme = ui.theme();
    // The height of a sample digit in the axis font stands for the whole label line, so the space
    // can be taken before the labels are laid out.
    const float axis_h = one_line("0", text_style::mono_caption, theme.text_faint).height;
    // Four lanes and the three gaps between them: 4 * 16 + 3 * 6 = 82 px. The 4 and the 3 follow
    // the array's size of four.
    const float lanes_h = 4 * kRangeProbeLaneHeight + 3 * kRangeProbeLaneGap;
    const Rect area = ui.allocate_rect(
        Size{ui.available_width(), lanes_h + kRangeProbeAxisGap + axis_h + kRangeProbeChartBottom});
    const float x = area.x + kRangeProbeInset;
    const float w = std::max(0.0f, area.width - 2 * kRangeProbeInset);
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        // Lanes follow each other every 22 px, so they start at 0, 22, 44 and 66 px.
        const Rect lane{x, area.y + float(i) * (kRangeProbeLaneHeight + kRangeProbeLaneGap), w,
                        kRangeProbeLaneHeight};
        range_probe_lane(ui, lane, lanes[i]);
    }
    // Starts and ends where the lanes' tracks do. If it were computed otherwise, the labels would
    // no longer stand under the addresses they name.
    const Rect bar{x + kRangeProbeLabelColumn, area.y + lanes_h + kRangeProbeAxisGap,
                   std::max(0.0f, w - kRangeProbeLabelColumn), axis_h};
    range_probe_axis(ui.painter(), bar, axis, theme);
    return area;
}

void show_range_probe(Ui& ui, app::ScanViewState& state, const app::RangeProbeFrame& f,
                      app::RangeProbeInput& in) {
    ui.set_spacing(0, 0);
    // Drawn before the empty state is looked at, so the unit and the step can still be changed
    // when there is nothing to show.
    if (f.device != nullptr) range_probe_header(ui, state, f, in);
    if (f.empty) {
        show_empty_state(ui, glyph_text(f.empty->glyph), f.empty->title, f.empty->body);
        return;
    }
    // Without rows and without an empty state the header stands alone.
    if (f.rows == nullptr) return;
    const std::vector<app::ProbeTableRow>& rows = *f.rows;
    range_probe_title(ui, f);
    show_probe_coverage(ui, f.lanes, f.axis);

    // Taken after the title and the chart have used their height, so the table fills what is left.
    Ui area = ui.child(ui.available(), Flow::TopDown, 0x9A0BE004u);
    const ThemeColors& theme = ui.theme();
    // Declared outside the callback so that one string serves all cells of the frame instead of a
    // new one for each.
    std::string text;
    show_rich_grid(
        area, ui.id("scan-ranges"), kRangeProbeGridColumns, rows.size(), std::nullopt, std::nullopt,
        [&](std::size_t i) { return i < rows.size() ? probe_row_tint(theme, rows[i]) : std::nullopt; },
        [&](const RichCell& cell) {
            if (cell.row >= rows.size()) return;
            const app::ProbeTableRow& row = rows[cell.row];
            // The action column is handled here and returns in either case, so the text painter
            // never sees it. A row that needs no adding leaves the cell blank.
            if (app::ProbeColumn(cell.column) == app::ProbeColumn::Action) {
                if (app::probe_row_wants_add(row) && range_probe_add_button(cell)) in.add_row = cell.row;
                return;
            }
            range_probe_cell_paint(cell, row, f.notation, text);
        });
}

}  // namespace korvel::ui
