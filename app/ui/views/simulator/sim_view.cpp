/*
 * Draws one frame of the simulator tab and turns the user's input into one model step.
 * show_simulator_view builds a SimViewFrame from the state and the engine's status; the header,
 * the RTU notice and the open sub-tab draw from it. Clicks and edits are gathered in one
 * SimViewInput, which app::sim_view_step reads after the drawing is done. The step's outcome then
 * goes to hand_on, and a frame that the step has made out of date is discarded. Drawing code
 * should therefore report what happened through the input and leave decisions to the step.
 */
#include "ui/views/simulator/sim_view.hpp"

#include <fmt/format.h>

#include "ui/views/simulator/sim_faults.hpp"
#include "ui/views/simulator/sim_requests.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <variant>
#include <vector>

namespace korvel::ui {
namespace {

// The gap serves twice: as spacing between header widgets and as the margin around the status
// line.
constexpr float kSimHeaderHeight = 36, kSimHeaderLeft = 10, kSimHeaderRight = 8, kSimGap = 8;
constexpr float kSimBandHeight = 34, kSimBandLeft = 12, kSimBandRight = 10, kSimBandGap = 12;
// The state chip: its glyph centred 6 px in, its text 17 px in; 12 px wide without a text.
constexpr float kSimChipHeight = 16, kSimChipPad = 2, kSimChipTextX = 17, kSimChipBare = 12;
// Below this available width the RTU notice puts its text under the icon instead of beside it.
constexpr float kSimNoticeWide = 480;
// Upper limit for the heading; what the band has left after it decides whether the note beside it
// is drawn.
constexpr float kSimHeadingMax = 420;
constexpr TextStyleFont kSimText = text_style::note;
constexpr TextStyleFont kSimMono = text_style::mono_note;

struct SimChipLook {
    Color32 color;
    std::string_view glyph;
};
SimChipLook sim_chip_look(const ThemeColors& t, ChipState state) {
    switch (state) {
        case ChipState::Ok:
            return {t.success, icon::circle_check};
        case ChipState::Warning:
            return {t.warning, icon::triangle_alert};
        case ChipState::Error:
            return {t.danger, icon::circle_x};
        // Idle shares the return after the switch, which also gives a look to a value outside the
        // enumerators.
        case ChipState::Idle:
            break;
    }
    return {t.text_faint, icon::clock};
}

// Builds the sub-tabs in one of two forms, so that sim_header can measure both before choosing.
// Each option's value is its index, which sim_header casts back to app::SimTab: the order of
// labels and glyphs must follow that enum.
std::array<SegOption, 3> sim_tab_options(int faults_on, bool glyphs_only) {
    std::array<SegOption, 3> o;
    const std::array<std::string_view, 3> labels{"Registers", "Faults", "Requests"};
    const std::array<std::string_view, 3> glyphs{icon::rows_3, icon::skull, icon::arrow_left_right};
    for (std::size_t i = 0; i < o.size(); ++i) {
        o[i].label = glyphs_only ? std::string() : std::string(labels[i]);
        o[i].icon = std::string(glyphs[i]);
        // Without a label the name moves to the hover tip, so a tab shown as a bare glyph can
        // still be identified.
        if (glyphs_only) o[i].tip = std::string(labels[i]);
        o[i].value = std::uint8_t(i);
    }
    // Index 1 is Faults. The badge is set for zero as well, as "0".
    o[1].badge = std::to_string(faults_on);
    return o;
}

// Measures the tab strip without drawing it: the chips' widths plus 4 px between neighbours, so
// three options add 8 px. `options` must not be empty, because size() - 1 is unsigned and would
// wrap.
float sim_tabs_width(const Ui& ui, std::span<const SegOption> options) {
    const ThemeColors& t = ui.theme();
    float w = 0;
    for (const SegOption& o : options) w += chip_layout(ui, o, false, t.text, t.text_faint).width;
    return w + 4 * float(options.size() - 1);
}

// Measures the labelled and the glyph forms first, lets app::sim_header_fit choose, then draws the
// right side before the left. That order matters: the status line on the left gets the width that
// the tabs and the button have not used.
void sim_header(Ui& ui, const app::SimViewState& s, const app::SimViewFrame& f, app::SimViewInput& in) {
    const ThemeColors& t = ui.theme();
    const auto [band, inner] = section_band(
        ui, SectionBand{
                .height = kSimHeaderHeight, .inset_left = kSimHeaderLeft, .inset_right = kSimHeaderRight});

    // The wider of the two words is taken, so the chip's share of the fit stays the same when the
    // simulator starts or stops.
    const float chip_text = std::max(one_line("Running", kSimText, t.text).width,
                                     one_line("Stopped", kSimText, t.text).width);
    const std::array<SegOption, 3> labelled = sim_tab_options(f.faults_on, false);
    const std::array<SegOption, 3> glyphs = sim_tab_options(f.faults_on, true);
    const bool running = f.running;
    ButtonSpec button{.label = std::string(f.button_label),
                      .icon = std::string(running ? icon::square : icon::play),
                      .kind = running ? ButtonKind::Secondary : ButtonKind::Primary};
    app::SimHeaderWidths widths;
    widths.chip = chip_text + kSimChipTextX;
    widths.tabs_labelled = sim_tabs_width(ui, labelled);
    widths.tabs_glyphs = sim_tabs_width(ui, glyphs);
    widths.button_labelled = button_layout(ui, button).width;
    // 18 is the sum of the band's side insets, 10 on the left and 8 on the right.
    const app::SimHeaderFit fit = app::sim_header_fit(band.width - 18, widths);
    const bool full = fit == app::SimHeaderFit::Full;
    // This comes after button_layout has measured the labelled form. The label stays in the spec,
    // because the hover tip below uses it.
    if (!full) button.icon_only = true;
    const std::span<const SegOption> tabs = full ? std::span<const SegOption>(labelled) : glyphs;

    // The flow runs from the right edge inwards: the button added first ends up outermost, with
    // the tabs to its left.
    Ui right = ui.child(inner, Flow::RightToLeft, 0x73696d2d6864u);
    right.set_spacing(kSimGap, 0);
    right.set_cross(Cross::Center);
    in.start_stop_clicked = show_hover_tip(show_button(right, button), button.label).clicked;
    // The control changes a local copy. The state is const here, so a pick reaches it through
    // in.tab_picked and the step at the end of the frame.
    std::uint8_t tab = std::uint8_t(s.tab);
    if (chip_segmented_control(right, tabs, tab, false, t.text, t.text_faint)) in.tab_picked = app::SimTab(tab);
    const float right_used = right.used().width;

    Ui left = ui.child(inner, Flow::LeftToRight, 0x73696d2d686cu);
    left.set_spacing(kSimGap, 0);
    left.set_cross(Cross::Center);
    const ChipState state = running ? ChipState::Ok : ChipState::Idle;
    // The narrowest fit drops the chip's word and passes it as the hover text instead.
    if (fit == app::SimHeaderFit::Narrowest)
        sim_status_chip(left, state, std::nullopt, f.state_text);
    else
        sim_status_chip(left, state, f.state_text);
    // What is left between both sides, less a gap at each end. With an inner width of 600, 70 used
    // on the left and 300 on the right, room is 600 - 70 - 8 - 300 - 8 = 214, and the text may
    // take 206. Below kSimStatusLineMin the line is left out rather than cut to a stub.
    const float room = inner.width - left.used().width - kSimGap - right_used - kSimGap;
    if (room >= app::kSimStatusLineMin) sim_paint_text(left, f.status_line, room - kSimGap);
}

// Lays the notice out in one of two shapes. With 500 px available the text stands beside the icon
// and wraps at 480 - 20 - 14 - 8 = 438; with 400 px it goes under the icon and wraps at 380 - 20 =
// 360. The choice compares the full available width, not the width already reduced by 20.
void sim_rtu_notice(Ui& ui) {
    const ThemeColors& t = ui.theme();
    const float width = std::max(1.0f, ui.available_width() - 20);
    const bool stacked = ui.available_width() < kSimNoticeWide;
    const float text_width = stacked ? width - 20 : width - 20 - 14 - 8;
    const Galley g = layout_text(text_job("The RTU pseudo-terminal is not open; TCP is serving.", kSimText,
                                          t.text_muted, std::max(1.0f, text_width)));
    // Stacked heights add up, icon plus gap plus text; side by side the taller one counts. With 4
    // px above and below, a 16 px line gives 24 and is raised to the minimum of 28.
    const float content = stacked ? 14 + 4 + g.height : std::max(14.0f, g.height);
    const Rect r = ui.allocate_rect(Size{width, std::max(28.0f, content + 8)});
    // The space is allocated before this test, so the content below keeps its place when the
    // notice is out of sight.
    if (!ui.is_visible(r)) return;
    Painter& p = ui.painter();
    const float top = r.y + 4;
    if (stacked) {
        // The glyph is placed by its centre, hence the 7, half its size; the text is placed by its
        // top left corner.
        paint_glyph(p, Point{r.x + 12 + 7, top + 7}, 14, t.link, icon::info);
        paint_galley(p, g, Point{r.x + 12, top + 14 + 4});
    } else {
        const float mid = r.y + r.height * 0.5f;
        paint_glyph(p, Point{r.x + 12 + 7, mid}, 14, t.link, icon::info);
        paint_galley(p, g, Point{r.x + 12 + 14 + 8, mid - g.height * 0.5f});
    }
}

// The grid's columns, from the model's table.
const std::array<GridColumn, app::kSimColumnCount>& sim_grid_columns() {
    // Built on the first call and shared by all later frames. Fields of GridColumn that are not
    // named here keep their defaults.
    static const std::array<GridColumn, app::kSimColumnCount> columns = [] {
        std::array<GridColumn, app::kSimColumnCount> c;
        for (std::size_t i = 0; i < c.size(); ++i) {
            const app::SimColumnSpec& spec = app::kSimColumns[i];
            c[i] = GridColumn{.title = spec.title,
                              .subtitle = spec.hint,
                              .width = spec.width,
                              .grows = spec.grows,
                              .min_width = spec.least,
                              .rank = spec.rank,
                              .long_text = spec.long_text};
        }
        return c;
    }();
    return columns;
}

// Built once, because SimRegisterRows::cell asks for the list at each Choice cell. The order is
// that of app::kGeneratorNames.
const std::array<std::string, app::kGeneratorNames.size()>& sim_generator_choices() {
    static const std::array<std::string, app::kGeneratorNames.size()> names = [] {
        std::array<std::string, app::kGeneratorNames.size()> n;
        for (std::size_t i = 0; i < n.size(); ++i) n[i] = std::string(app::kGeneratorNames[i]);
        return n;
    }();
    return names;
}

// The model's cells in the grid's record.
class SimRegisterRows final : public EditGridRows {
  public:
    // Stores references, so the rows and the theme must outlive this object; sim_registers makes a
    // new one each frame.
    SimRegisterRows(const app::SimGridRows& rows, const ThemeColors& theme) : rows_(rows), theme_(theme) {}
    std::size_t row_count() const override { return rows_.row_count(); }
    // Has the model write the cell into scratch_, then translates kind, tones and texts into the
    // grid's record. Choices are set just for the Choice kind.
    void cell(std::size_t row, std::size_t column, EditGridCell& out) const override {
        rows_.cell(row, column, scratch_);
        switch (scratch_.kind) {
            case app::SimCellKind::ReadOnly:
                out.kind = CellKind::ReadOnly;
                break;
            case app::SimCellKind::Text:
                out.kind = CellKind::Text;
                break;
            case app::SimCellKind::Choice:
                out.kind = CellKind::Choice;
                out.choices = sim_generator_choices();
                break;
        }
        out.text = scratch_.text;
        out.suffix = scratch_.suffix;
        out.color = tone_color(theme_, scratch_.tone);
        out.suffix_color = tone_color(theme_, scratch_.suffix_tone);
        out.struck = scratch_.struck;
        out.font = CellFont::Mono;
    }

  private:
    const app::SimGridRows& rows_;
    const ThemeColors& theme_;
    // Mutable because cell() is const. It is reused from cell to cell, so the model has to set
    // each field read above, or the previous cell's value would show; calls on one object must not
    // overlap.
    mutable app::SimCell scratch_;
};

// `editor`: the grid's open cell editor, which it keeps in the tab's state between frames.
void sim_registers(Ui& ui, const app::SimViewState& s, std::optional<CellEdit>& editor, const app::SimViewFrame& f,
                   app::SimViewInput& in) {
    const ThemeColors& t = ui.theme();
    Ui b = section_band_ui(
        ui, SectionBand{.height = kSimBandHeight, .inset_left = kSimBandLeft, .inset_right = kSimBandRight},
        Flow::LeftToRight, 0x73696d2d7262u);
    b.set_spacing(kSimBandGap, 0);
    b.set_cross(Cross::Center);
    sim_paint_text(b, f.heading, std::min(b.available_width(), kSimHeadingMax));
    const Galley note = one_line("values are what the next reply carries", kSimText, t.text_faint);
    // Tested after the heading has taken its share: the note is drawn whole or not at all.
    if (b.available_width() >= note.width) {
        const Rect r = b.allocate_rect(Size{note.width, note.height});
        if (b.is_visible(r)) paint_galley(b.painter(), note, Point{r.x, r.y});
    }

    const SimRegisterRows source(f.rows, t);
    // The connection is part of the id, so the grids of two simulators get different ids.
    const WidgetId id = ui.id(fmt::format("sim-regs:{}", s.connection_id));
    const GridOutput out =
        show_edit_grid(ui, id, source, sim_grid_columns(), s.selected_row, std::nullopt, editor, {}, t);
    // The state is const here: the clicked row and the edit's outcome are passed on for the step
    // to apply.
    in.row_clicked = out.clicked_row;
    in.cell = out.outcome;
}

}  // namespace

// The mark's width is counted from the end of the left padding: with text 17 - 2 = 15, so the word
// starts 17 px in; without text 12 - 2 = 10, so the chip ends at 12. A text that is present but
// empty still counts as text here.
Response sim_status_chip(Ui& ui, ChipState state, std::optional<std::string_view> text, std::string_view tip) {
    const ThemeColors& t = ui.theme();
    const SimChipLook look = sim_chip_look(t, state);
    // No fill: the state's glyph, then its word.
    const TextChip chip{.text = text.value_or(std::string_view()),
                        .style = kSimText,
                        .color = t.text,
                        .height = kSimChipHeight,
                        .pad_left = kSimChipPad,
                        .pad_right = 0,
                        .glyph = look.glyph,
                        .glyph_color = look.color,
                        .mark = text ? kSimChipTextX - kSimChipPad : kSimChipBare - kSimChipPad};
    const Response r = ui.allocate(Size{text_chip_width(chip), kSimChipHeight}, ui.id("sim-chip"),
                                   Sense::Hover, true, text ? *text : tip);
    if (r.visible) paint_text_chip(ui.painter(), chip, r.rect.x, r.rect.y + r.rect.height * 0.5f);
    // The tip is for the bare chip; when a text is given, the tip is ignored.
    if (!text && !tip.empty()) show_hover_tip(r, tip);
    return r;
}

Response sim_paint_text(Ui& ui, std::span<const app::SimTextSection> sections, float max_width) {
    const ThemeColors& t = ui.theme();
    TextJob job;
    for (const app::SimTextSection& s : sections)
        job.sections.push_back(text_section(s.text, s.mono ? kSimMono : kSimText, tone_color(t, s.tone)));
    // The cut comes before the layout, so the space allocated below is that of the shortened line.
    // A negative width counts as zero.
    cut_to_one_line(job, std::max(0.0f, max_width));
    const Galley g = layout_text(job);
    const Response r = ui.allocate(Size{g.width, g.height}, ui.id("sim-text"), Sense::Hover, true, "");
    if (r.visible) paint_galley(ui.painter(), g, Point{r.rect.x, r.rect.y});
    return r;
}

void show_simulator_view(Ui& ui, ViewContext& ctx, app::SimViewState& s) {
    ui.set_spacing(0, 0);
    const app::SimViewFrame f = app::sim_view_frame(s, ctx.status, ctx.notation);
    // Besides showing the hint, this return guards the code below, which dereferences f.row. No
    // step runs in such a frame.
    if (f.row == nullptr) {
        show_empty_hint(ui, icon::flask_conical, "Simulator not available",
                        "This connection has no simulator in the engine.");
        return;
    }
    app::SimViewInput in;
    sim_header(ui, s, f, in);
    if (f.rtu_notice) sim_rtu_notice(ui);
    // Draws the sub-tab that was open when the frame began. A tab picked in the header just now is
    // still waiting in `in`.
    switch (s.tab) {
        case app::SimTab::Registers:
            sim_registers(ui, s, s.cell_edit, f, in);
            break;
        case app::SimTab::Faults:
            show_sim_faults(ui, s.faults, SimFaultsPanel{s.connection_id, f.row->unit, f.info.line}, in.faults);
            break;
        case app::SimTab::Requests:
            // The list needs the connection's frames, so without a connection the area under the
            // header stays blank.
            if (f.conn) show_sim_requests(ui, s.requests, SimRequestsInput{*f.conn, *f.row, ctx.notation});
            break;
    }
    // Must follow all the drawing above, since the widgets fill `in` as they are drawn.
    app::SimViewStep step = app::sim_view_step(s, f, in);
    hand_on(ctx, std::move(step.outcome));
    // The step can change what has already been drawn, for instance the open sub-tab; the frame is
    // then dropped instead of showing the old state.
    if (step.redraw) ui.kit().discard_frame("simulator tab changed what it drew");
}

}  // namespace korvel::ui
