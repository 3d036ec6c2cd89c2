/*
 * Draws the port list from a view and records clicks in the input; the selection is read from the
 * view and not changed here. Everything goes down a child scope in order: the label row with
 * Rescan, a framed list as high as its rows, the caller's own block, then the notes. The outer
 * scope is advanced once, at the end, by the height used. Within a row the chip is painted before
 * the texts, because its left edge decides where they are cut.
 */
#include "ui/views/connection/serial_port_picker.hpp"

#include <algorithm>

namespace korvel::ui {
namespace {

constexpr float kPortEmptyRowHeight = 40;
constexpr float kPortLabelGap = 6;   // the label row to the list
constexpr float kPortNoteGap = 6;    // the list to its notes, and between notes
constexpr float kPortRadioX = 17;    // the radio mark's centre from the row's left edge
constexpr float kPortTextX = 33;     // the row's texts from its left edge
constexpr float kPortChipInset = 8;  // the chip from the row's right edge
constexpr float kPortChipHeight = 18;
constexpr float kPortChipPad = 6;      // text to the chip's ends
constexpr float kPortChipMark = 13;    // a dot or icon and its gap before the text
constexpr float kPortChipTextGap = 8;  // the row's texts stop this far left of the chip
constexpr float kPortFirstLineMid = 17;
constexpr float kPortSecondLineMid = 34;

// The list's rule between rows: the grid line colour.
Color32 port_rule_color(const ThemeColors& t) {
    return t.fill_subtle;
}
// The chip's default fill: a faint overlay.
Color32 port_chip_overlay(const ThemeColors& t) {
    return t.dark ? Color32{0x10, 0x10, 0x10, 0x12} : Color32{0x02, 0x02, 0x02, 0x12};
}

void port_header(Ui& ui, bool rescan_enabled, bool& rescan) {
    const ThemeColors& t = ui.theme();
    const ButtonSpec spec{.label = "Rescan",
                          .icon = std::string(icon::refresh_cw),
                          .icon_size = 14,
                          .kind = ButtonKind::Ghost,
                          .compact = true,
                          .enabled = rescan_enabled};
    // The compact button sets the row's height, so that the label is centred on the same line as
    // the button.
    const float height = button_metrics(true).height;
    const Rect row = ui.allocate_rect(Size{ui.available_width(), height});
    // Two scopes lie over the same rectangle and fill it from opposite ends, which puts the button
    // at the right edge without measuring it.
    Ui left = ui.child(row, Flow::LeftToRight, 0x506f72744cu);
    left.set_cross(Cross::Center);
    label(left, "Port", text_style::note_medium, t.text);
    Ui right = ui.child(row, Flow::RightToLeft, 0x506f727452u);
    right.set_cross(Cross::Center);
    // This is assigned in every frame, so a click lasts for one frame only.
    rescan = show_button(right, spec).clicked;
}

void paint_port_radio(Painter& p, const ThemeColors& t, Point centre, bool selected) {
    if (selected) {
        p.fill_circle(centre, 7, t.primary);
        p.fill_circle(centre, 3, t.text_on_primary);
    } else {
        p.fill_circle(centre, 7, t.fill_base);
        // The outline runs half a pixel inside the 7 px disc, which keeps both states of the mark
        // about the same size.
        p.stroke_circle(centre, 6.5f, t.outline);
    }
}

// One row; returns whether it was clicked.
bool port_row(Ui& ui, const Rect& r, std::size_t index, const app::PortRow& row) {
    const ThemeColors& t = ui.theme();
    // The id comes from the path, not the index, so a row keeps its identity when a rescan moves
    // it; paths in one list must differ. The interaction is registered before the visibility test,
    // so a row out of view still has it.
    const Response resp = ui.interact(r, ui.id(row.path), Sense::Click, true, row.path);
    if (!ui.is_visible(r)) return resp.clicked;
    Painter& p = ui.painter();
    // Selection wins over hover, so the chosen row keeps its colour under the pointer.
    if (row.selected)
        p.fill(r, t.fill_highlight);
    else if (resp.hovered)
        p.fill(r, t.fill_sunken);
    // Each row after the first draws the rule on its own top edge, above its fill: three rows get
    // two rules and none touches the frame.
    if (index > 0) p.line(Point{r.x, r.y}, Point{r.x + r.width, r.y}, port_rule_color(t));
    if (resp.hovered && resp.enabled) ui.kit().set_hand_cursor();
    paint_port_radio(p, t, Point{r.x + kPortRadioX, r.y + r.height / 2}, row.selected);

    const float right = r.x + r.width - kPortChipInset;
    const float mid = r.y + r.height / 2;
    // Without a chip the texts end 12 px before the row's right edge; a chip moves this further
    // left.
    float text_end = r.x + r.width - 12;
    // A row has one chip at most, and a port in use shows its user even if it also has no access.
    if (row.in_use) {
        const std::string text = "in use by " + row.in_use->name;
        text_end = paint_port_chip(p, t, PortChip{row.in_use->color, {}, text, t.text_muted, std::nullopt},
                                   right, mid);
    } else if (row.no_access) {
        text_end = paint_port_chip(
            p, t,
            PortChip{std::nullopt, icon::lock, "permission denied", t.danger, scale_color(t.danger, 0.12f)},
            right, mid);
    }
    // In a 500 px row without a chip the texts get 488 - 33 = 455 px. A 100 px chip starts at 392,
    // the texts stop at 384, and 351 px remain.
    const float x = r.x + kPortTextX;
    const float limit = std::max(0.0f, text_end - x);
    paint_galley_centred(p, one_line(row.path, text_style::mono_note, t.text, limit), x,
                         r.y + kPortFirstLineMid);
    paint_galley_centred(p, one_line(row.detail, text_style::small, t.text_faint, limit), x,
                         r.y + kPortSecondLineMid);
    // The focus ring comes last so that the row's fill and rule do not cover it.
    if (resp.has_focus && ui.kit().focus_visible()) paint_focus_ring(p, t, r, 4);
    return resp.clicked;
}

}  // namespace

float paint_port_chip(Painter& painter, const ThemeColors& theme, const PortChip& chip, float right,
                      float centre_y) {
    // A dot and an icon use the same 13 px slot before the text. The icon takes the text's colour
    // while the dot brings its own.
    const bool mark = chip.dot.has_value() || !chip.icon.empty();
    const TextChip look{.text = chip.text,
                        .color = chip.text_color,
                        .fill = chip.fill.value_or(port_chip_overlay(theme)),
                        .height = kPortChipHeight,
                        .pad_left = kPortChipPad,
                        .pad_right = kPortChipPad,
                        .glyph = chip.icon,
                        .glyph_color = chip.text_color,
                        .dot = chip.dot,
                        .mark = mark ? kPortChipMark : 0};
    // The chip is placed by its right end, so its width must be measured before it can be painted.
    const float left = right - text_chip_width(look);
    paint_text_chip(painter, look, left, centre_y);
    return left - kPortChipTextGap;
}

void show_serial_port_picker(Ui& outer, const app::PortPickerView& view, app::PortPickerInput& in,
                             const PortNotePainter& note, const std::function<void(Ui&)>& below_list) {
    Ui ui = outer.child(outer.available(), Flow::TopDown, 0x5365726961u);
    ui.set_spacing(0, 0);
    const ThemeColors& t = ui.theme();

    port_header(ui, view.rescan_enabled, in.rescan);
    ui.add_space(kPortLabelGap);

    const float width = ui.available_width();
    // Three ports give 3 * 50 = 150 px, and an empty list 40. The box adds 2 px, one on each side,
    // so that rows lie inside the border.
    const float inner = view.rows.empty() ? kPortEmptyRowHeight : kPortRowHeight * float(view.rows.size());
    const Rect box = ui.allocate_rect(Size{width, inner + 2});
    if (ui.is_visible(box)) ui.painter().stroke(box, t.fill_popup, 6);
    // The empty text is drawn where the first row would be, so the view is expected to give it
    // only when there are no rows.
    if (view.empty_text) {
        const Rect row{box.x + 1, box.y + 1, box.width - 2, kPortEmptyRowHeight};
        const float x = row.x + 12;
        if (ui.is_visible(row))
            paint_galley_centred(ui.painter(),
                                 one_line(*view.empty_text, text_style::note, t.text_faint,
                                          std::max(0.0f, row.x + row.width - 12 - x)),
                                 x, row.y + row.height / 2);
    }
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        // The box has already taken the space, so rows are placed by arithmetic and allocate
        // nothing: row 2 starts 1 + 100 px below the box's top.
        const Rect r{box.x + 1, box.y + 1 + kPortRowHeight * float(i), box.width - 2, kPortRowHeight};
        // The index refers to this frame's rows and is written only on a click.
        if (port_row(ui, r, i, view.rows[i])) in.row_clicked = i;
    }

    if (below_list) {
        ui.add_space(kPortNoteGap);
        below_list(ui);
    }
    for (const app::PortNote& n : view.notes) {
        ui.add_space(kPortNoteGap);
        // Calling an empty std::function throws, hence the test here and the one on below_list.
        if (note) note(ui, glyph_text(n.glyph), n.text);
    }
    // The outer scope goes on below what the picker took.
    outer.allocate_rect(Size{width, ui.used().height});
}

}  // namespace korvel::ui
