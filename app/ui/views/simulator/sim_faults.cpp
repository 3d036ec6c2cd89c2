/*
 * Draws a scrolling panel of fault switches with their number fields, followed by a fixed row
 * about the reply gap. Each row is built in child scopes far taller than needed; their used height
 * is then claimed in the parent, which places the next row. Switch clicks and fields that lost the
 * focus are reported into the input, while typed text goes straight into the state. Focus is
 * remembered between frames in the kit's memory, so the panel has to be drawn each frame for a
 * loss to be noticed in time.
 */
#include "ui/views/simulator/sim_faults.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "ui/kit/view_kit.hpp"

namespace korvel::ui {
namespace {

constexpr float kFaultsMarginX = 22, kFaultsMarginTop = 18, kFaultsMarginBottom = 28;
constexpr float kFaultsMaxWidth = 760, kFaultsWideFrom = 520;
constexpr float kFaultRowPad = 10;       // above and below each row's content
constexpr float kFaultSwitchLead = 4;    // before the switch
// Two fields and the gap between them take 190 of it.
constexpr float kFaultFieldsRoom = 204;  // what a wide row keeps beside its switch column
constexpr float kFaultSwitchMin = 200;
constexpr float kFaultFieldWidth = 92, kFaultFieldHeight = 30, kFaultFieldGap = 6;
constexpr float kGapIconLead = 12, kGapIconSize = 14, kGapIconGap = 14, kGapNoteGap = 2;
// Tall enough for any row: scopes whose height is only known once their items are placed.
constexpr float kFaultScopeHeight = 4096;

// The switch and field salts end in a zero byte, so the row number can be added to give each row
// ids of its own.
constexpr std::uint64_t kFaultsClipSalt = 0x73696d2d66636c70u, kFaultsScrollSalt = 0x73696d2d6673636cu;
constexpr std::uint64_t kFaultPanelSalt = 0x66706e6cu, kFaultSwitchSalt = 0x66737700u,
                        kFaultFieldsSalt = 0x66666c00u, kFaultGapSalt = 0x66676170u;

void paint_faults_rule(Ui& panel, float width) {
    const Rect r = panel.allocate_rect(Size{width, 1});
    // The half pixel puts the line in the middle of the one-pixel strip it claims.
    panel.painter().line(Point{r.x, r.y + 0.5f}, Point{r.x + width, r.y + 0.5f},
                         grid_line_color(panel.theme()));
}

// One number field; true in the frame in which it loses the keyboard focus (Enter, Tab or a click
// elsewhere), when its text is to be read.
bool faults_number_field(Ui& fields, app::FaultNumber number, std::string& text) {
    const Response r = compact_text_field(fields, app::fault_number_unit(number), text, kFaultFieldWidth);
    // Last frame's focus, stored under an id made from the field's number. It starts as false, so
    // a field seen for the first time reports nothing. Focus of yes, yes, no over three frames
    // returns false, false, true.
    bool& focused = fields.kit().memory().get<bool>(fields.id(fmt::format("focus-{}", int(number))), false);
    const bool lost = focused && !r.has_focus;
    focused = r.has_focus;
    return lost;
}

// The row's fields from the right edge of `rect` leftwards, the last one first.
void faults_number_fields(Ui& panel, const Rect& rect, app::FaultRow row, app::SimFaultState& state,
                          app::SimFaultsInput& input) {
    Ui fields = panel.child(rect, Flow::RightToLeft, kFaultFieldsSalt + std::uint64_t(row));
    fields.set_spacing(kFaultFieldGap, 0);
    const auto numbers = app::fault_row_numbers(row);
    // Walked backwards because the scope fills from the right: for fields A and B, B takes the
    // right edge and A lands to its left, so they still read A, B.
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it)
        if (faults_number_field(fields, *it, state.fault_texts[std::size_t(*it)]))
            input.committed.push_back(*it);
}

void faults_panel_row(Ui& panel, float w, app::FaultRow row, app::SimFaultState& state, std::uint8_t unit,
                      app::SimFaultsInput& input) {
    const std::string title = app::fault_title(row, state.fault_settings);
    const std::string help = app::fault_help(row, unit);
    const bool has_fields = !app::fault_row_numbers(row).empty();
    const bool wide = sim_faults_wide(w);
    const Point at = panel.cursor();
    // A wide row of 700 px gives the switch 496; a narrow one of 400 gives it 396, all but the
    // lead.
    const float switch_w = wide ? sim_faults_switch_width(w) : std::max(0.0f, w - kFaultSwitchLead);

    Ui sw = panel.child(Rect{at.x + kFaultSwitchLead, at.y, switch_w, kFaultScopeHeight}, Flow::TopDown,
                        kFaultSwitchSalt + std::uint64_t(row));
    sw.set_spacing(0, 0);
    // The toggle flips a copy. Only the row is reported, and the settings keep their value until
    // the step applies it.
    bool on = app::fault_switch(state.fault_settings, row);
    if (toggle_switch(sw, on, title, help).changed) input.switched = row;
    const float switch_h = sw.used().height;

    float height = switch_h;
    if (has_fields) {
        if (wide) {
            // The fields start where the switch column ends: in a row of 700 px that is 500 in,
            // leaving 200.
            const float left = at.x + kFaultSwitchLead + switch_w;
            faults_number_fields(panel, Rect{left, at.y, std::max(0.0f, at.x + w - left), kFaultFieldHeight},
                                 row, state, input);
            // Side by side the taller part counts, stacked the heights add up. A switch 44 px high
            // gives a row of 44 when wide and 74 when narrow.
            height = std::max(height, kFaultFieldHeight);
        } else {
            faults_number_fields(panel, Rect{at.x, at.y + switch_h, w, kFaultFieldHeight}, row, state, input);
            height += kFaultFieldHeight;
        }
    }
    // The children were placed by explicit rectangles, so the row's real height is claimed here,
    // once it is known; the next row begins below it.
    panel.allocate_rect(Size{w, height});
}

void faults_reply_gap_row(Ui& panel, float w, const core::LineSettings& line) {
    const ThemeColors& theme = panel.theme();
    const Point at = panel.cursor();
    Ui row = panel.child(Rect{at.x, at.y, w, kFaultScopeHeight}, Flow::LeftToRight, kFaultGapSalt);
    row.set_spacing(0, 0);
    row.add_space(kGapIconLead);
    paint_icon(row, icon::lock, theme.text_faint, kGapIconSize);
    row.add_space(kGapIconGap);
    // Read after the icon and its gaps are placed, so the text column starts right behind them and
    // wrapped lines stay clear of the icon.
    const float text_x = row.cursor().x;
    Ui col = row.child(Rect{text_x, at.y, std::max(0.0f, at.x + w - text_x), kFaultScopeHeight},
                       Flow::TopDown, kFaultGapSalt + 1);
    col.set_spacing(0, 0);
    label(col, app::reply_gap_title(line), text_style::body_medium, theme.text,
          LabelOptions{col.available_width()});
    col.add_space(kGapNoteGap);
    show_paragraph(col, app::kReplyGapNote, text_style::note, theme.text_faint);
    panel.allocate_rect(Size{w, std::max(kGapIconSize, col.used().height)});
}

}  // namespace

float sim_faults_content_width(float inner_width) {
    // The lower bound turns the negative width of a panel narrower than its margins into 0.
    return std::clamp(inner_width, 0.0f, kFaultsMaxWidth);
}

bool sim_faults_wide(float content_width) {
    return content_width >= kFaultsWideFrom;
}

float sim_faults_switch_width(float content_width) {
    // At 520 px, the narrowest wide row, this gives 316; the floor of 200 takes over below 404.
    return std::max(content_width - kFaultFieldsRoom, kFaultSwitchMin);
}

void show_sim_faults(Ui& ui, app::SimFaultState& state, const SimFaultsPanel& panel, app::SimFaultsInput& input) {
    const Rect area = ui.available();
    // Mixed into both scroll salts, so each connection's panel has its own scroll area.
    const WidgetId salt = ui.id(fmt::format("sim-faults:{}", panel.connection_id));
    measured_scroll_body(ui, area, kFaultsClipSalt ^ salt, kFaultsScrollSalt ^ salt, [&](Ui& content) {
        // With 900 px available the margins leave 856, capped to 760; with 500 they leave 456,
        // which puts the fields below the switches.
        const float w = sim_faults_content_width(content.available_width() - 2 * kFaultsMarginX);
        const Point top = content.cursor();
        Ui body = content.child(Rect{top.x + kFaultsMarginX, top.y + kFaultsMarginTop, w, kFaultScopeHeight},
                                Flow::TopDown, kFaultPanelSalt);
        body.set_spacing(0, 0);
        paint_faults_rule(body, w);
        // The index is cast to the row, so the enum's order is the order on screen.
        for (std::size_t i = 0; i < app::kFaultRows; ++i) {
            body.add_space(kFaultRowPad);
            faults_panel_row(body, w, app::FaultRow(i), state, panel.unit, input);
            body.add_space(kFaultRowPad);
            paint_faults_rule(body, w);
        }
        body.add_space(kFaultRowPad);
        faults_reply_gap_row(body, w, panel.line);
        body.add_space(kFaultRowPad);
        paint_faults_rule(body, w);
        // Gives the scroll area its content height. The body starts below the top margin, so
        // measuring from `top` already includes it and only the bottom margin is added.
        content.allocate_rect(Size{content.available_width(), body.cursor().y - top.y + kFaultsMarginBottom});
    });
    ui.allocate_rect(Size{area.width, area.height});
}

}  // namespace korvel::ui
