/*
 * Draws one frame of a map tab and collects what the user did in it. The model first supplies a
 * frame of texts, flags and the view to show; the widgets then record clicks and picks in one
 * shared input. After drawing, the step receives that input, and its outcome, the keys it took and
 * its wish for a redraw go back to the context and the kit. The order frame, drawing, step
 * matters: the drawing reads the first and fills the input for the last.
 */
#include "ui/views/map/map_editor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "model/views/map/map_editor_step.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/map/map_diff_body.hpp"
#include "ui/views/map/map_notes_row.hpp"
#include "ui/views/map/map_table.hpp"

namespace korvel::ui {
namespace {

constexpr float kMapBarHeight = 36, kMapBarLeft = 10, kMapBarRight = 8, kMapBarGap = 4;
constexpr float kMapMoreSize = 28;
constexpr float kMapDirtyBox = 10, kMapDirtyRadius = 3.5f;
// The JSON margin is added once to the content's width and once to its height. It has to stay
// larger than the left and top insets, or the end of the longest line and the last line could not
// be scrolled fully into view.
constexpr float kMapJsonLeft = 12, kMapJsonTop = 8, kMapJsonMargin = 24;
constexpr float kMapCardPad = 12;
// The height of the whole card with its padding; the card is given the inner part, 64 - 2 * 12 =
// 40.
constexpr float kMapCardHeight = 64;
constexpr float kMapCardMix = 0.09f;  // the share of `danger` in the parse-error card's fill
constexpr float kMapBandPadX = 12, kMapBandHeight = 30, kMapBandLeast = 28;
constexpr float kMapBandMix = 0.12f;  // the share of `warning` in the changed-on-disk band's fill

// The index is the number of an `app::MapViewMode`, so the labels must keep the order of that
// enumeration. Valid for 0 to 2.
std::string map_mode_label(std::size_t i) {
    static constexpr std::array<std::string_view, 3> labels{"Table", "JSON", "Diff"};
    return std::string(labels[i]);
}

// The compact form drops the label and offers it as a tip instead. Each value is the option's
// index, which the toolbar casts back to a mode, so the glyphs follow the same order as the
// labels.
std::array<SegOption, 3> map_mode_options(bool compact) {
    const std::array<std::string_view, 3> glyphs{icon::table, icon::file_braces, icon::file_diff};
    std::array<SegOption, 3> o;
    for (std::size_t i = 0; i < o.size(); ++i) {
        o[i].label = compact ? std::string() : map_mode_label(i);
        o[i].icon = std::string(glyphs[i]);
        if (compact) o[i].tip = map_mode_label(i);
        o[i].value = std::uint8_t(i);
    }
    return o;
}

struct MapBarButtons {
    ButtonSpec save, revert, export_csv, import_csv, add;
};
// Built before the form of the toolbar is known, since the widths of these specs decide it. Save
// and Revert need unsaved edits and the CSV pair follows its own flag, while adding a register
// carries no condition.
MapBarButtons map_bar_buttons(const app::MapEditorFrame& f) {
    MapBarButtons b;
    b.save = ButtonSpec{.label = "Save", .icon = std::string(icon::save), .kind = ButtonKind::Secondary,
                        .enabled = f.unsaved};
    b.revert = ButtonSpec{.label = "Revert", .icon = std::string(icon::undo_2), .kind = ButtonKind::Ghost,
                          .enabled = f.unsaved};
    b.export_csv = ButtonSpec{.label = "Export CSV", .icon = std::string(icon::download), .kind = ButtonKind::Ghost,
                              .enabled = f.csv_enabled};
    b.import_csv = ButtonSpec{.label = "Import CSV", .icon = std::string(icon::file_input),
                              .kind = ButtonKind::Ghost, .enabled = f.csv_enabled};
    b.add = ButtonSpec{.label = "Add register", .icon = std::string(icon::plus), .kind = ButtonKind::Ghost};
    return b;
}

// Works on its own copy of the spec, so switching to the icon leaves the caller's labelled spec as
// it was. The label then moves to the hover tip.
Response map_bar_button(Ui& ui, ButtonSpec spec, bool icon_only) {
    spec.icon_only = icon_only;
    const Response r = show_button(ui, spec);
    if (icon_only) show_hover_tip(r, spec.label);
    return r;
}

// One entry of the toolbar's "More" menu; a disabled entry is greyed and never reports a click.
bool map_more_menu_item(bool enabled, Ui& menu, std::string_view glyph, std::string_view label) {
    MenuItemSpec spec;
    spec.icon = std::string(glyph);
    spec.label = std::string(label);
    spec.enabled = enabled;
    return menu_item(menu, spec).clicked && enabled;
}

// Measures, chooses a form, then draws the right group, the left group and last the path. The path
// takes what the two groups leave, so both must have been laid out before its room can be worked
// out.
void map_toolbar(Ui& ui, const app::MapEditorState& s, const app::MapEditorFrame& f, app::MapEditorInput& in) {
    const ThemeColors& t = ui.theme();
    const auto [band, inner] = section_band(
        ui, SectionBand{.height = kMapBarHeight, .inset_left = kMapBarLeft, .inset_right = kMapBarRight});

    const MapBarButtons buttons = map_bar_buttons(f);
    const std::array<SegOption, 3> labelled = map_mode_options(false);
    // Widths are measured with full labels even while icons are shown. The choice then does not
    // depend on the form now on screen, which could otherwise flip back and forth at a boundary.
    app::ToolbarWidths widths;
    for (std::size_t i = 0; i < 3; ++i) widths.modes[i] = chip_layout(ui, labelled[i], false, t.text, t.text_faint).width;
    const ButtonSpec* specs[5] = {&buttons.save, &buttons.revert, &buttons.export_csv, &buttons.import_csv,
                                  &buttons.add};
    for (std::size_t i = 0; i < 5; ++i) widths.buttons[i] = button_layout(ui, *specs[i]).width;
    const float width = band.width;
    const app::ToolbarFit fit = app::toolbar_fit(width, widths);
    // Each narrower form keeps the savings of the one before: first the buttons lose their labels,
    // then Compact also moves the CSV pair into the menu and strips the mode labels.
    const bool icons = fit != app::ToolbarFit::Full;
    const bool compact = fit == app::ToolbarFit::Compact;

    // The flow runs from the right edge, so the first widget drawn is the rightmost: Save without
    // the menu, the menu button in the compact form.
    Ui right = ui.child(inner, Flow::RightToLeft, 0x6d61702d6261u);
    right.set_spacing(kMapBarGap, 0);
    right.set_cross(Cross::Center);
    if (compact) {
        const WidgetId menu = right.id("map-more");
        const Response more = icon_button(right, icon::ellipsis, "More", kMapMoreSize);
        if (more.clicked) toggle_popup(right.kit(), menu);
        // Asked after the toggle, so a click can open the menu in the same frame.
        if (popup_open(right.kit(), menu))
            show_popup(right, menu, anchored_popup(more.rect, Side::Below, Side::Above, 4), [&](Ui& m) {
                if (map_more_menu_item(f.csv_enabled, m, icon::file_input, "Import CSV")) in.import_clicked = true;
                if (map_more_menu_item(f.csv_enabled, m, icon::download, "Export CSV")) in.export_clicked = true;
            });
    }
    in.save_clicked = map_bar_button(right, buttons.save, icons).clicked;
    in.revert_clicked = map_bar_button(right, buttons.revert, icons).clicked;
    // The CSV pair is drawn either here or in the menu, never in both. Both places only ever set
    // the flags to true, so a place that saw no click cannot clear one.
    if (!compact) {
        if (map_bar_button(right, buttons.export_csv, icons).clicked) in.export_clicked = true;
        if (map_bar_button(right, buttons.import_csv, icons).clicked) in.import_clicked = true;
    }
    in.add_clicked = map_bar_button(right, buttons.add, icons).clicked;
    const float right_used = right.used().width;

    Ui left = ui.child(inner, Flow::LeftToRight, 0x6d61702d626cu);
    left.set_spacing(8, 0);
    left.set_cross(Cross::Center);
    const std::array<SegOption, 3> options = compact ? map_mode_options(true) : labelled;
    // The control edits a copy. A pick travels in the input and `s.mode` is left alone here, so
    // the body below still draws the mode the frame began with.
    std::uint8_t mode = std::uint8_t(s.mode);
    if (chip_segmented_control(left, options, mode, compact, t.text, t.text_faint))
        in.mode_picked = app::MapViewMode(mode);

    // The smaller of the model's estimate and the space really left. With 900 inside, 200 used on
    // the left, 500 on the right and unsaved edits, the second is 900 - 200 - 8 - 500 - 8 - 18 =
    // 166; the 18 are the dot and its gap, kept free because the dot is drawn after the path.
    const float room = std::min(app::toolbar_path_room(width, fit, widths),
                                inner.width - left.used().width - 8 - right_used - 8 - (f.unsaved ? kMapDirtyBox + 8 : 0));
    // Below the least width the path is left out altogether. Where it is shown but cut short, the
    // tip still has it in full.
    if (room >= app::kToolbarPathMin) {
        const Galley g = one_line(f.shown_path, text_style::mono_small, t.text_faint, room);
        const Response r = left.allocate(Size{g.width, g.height}, left.id("map-path"), Sense::Hover, true, f.shown_path);
        if (r.visible) paint_galley(left.painter(), g, Point{r.rect.x, r.rect.y});
        show_hover_tip(r, f.shown_path);
    }
    if (f.unsaved) {
        const Response r = left.allocate(Size{kMapDirtyBox, kMapDirtyBox}, left.id("map-dirty"), Sense::Hover, true,
                                         "Unsaved edits");
        if (r.visible)
            left.painter().fill_circle(Point{r.rect.x + kMapDirtyBox / 2, r.rect.y + kMapDirtyBox / 2},
                                       kMapDirtyRadius, t.warning);
        show_hover_tip(r, "Unsaved edits");
    }
}

// Drawn in place of the toolbar and the modes, as there is no draft to act on; the hint below the
// card takes the remaining space.
void map_parse_error_card(Ui& ui, std::string_view error) {
    const ThemeColors& t = ui.theme();
    show_error_card(
        ui, ErrorCard{.text = text_job(error, text_style::mono_note, t.danger),
                      .heading = text_job("The file does not parse:", text_style::note_semibold, t.text),
                      .fill = background_tint(t, t.danger, kMapCardMix),
                      .insets = {kMapCardPad, kMapCardPad, kMapCardPad, kMapCardPad},
                      .least_height = kMapCardHeight - 2 * kMapCardPad,
                      .text_top = true});
    show_empty_state(ui, icon::file_braces, "Fix the JSON on disk",
                     "The map opens here once it parses; the folder is re-read when you come back.");
}

// The file changed on disk under unsaved edits: what happened, and the two ways on.
void map_changed_notice(Ui& ui, const app::MapEditorFrame& f, app::MapEditorInput& in) {
    const ThemeColors& t = ui.theme();
    const std::array<ButtonSpec, 2> choices{
        ButtonSpec{.label = "Save my version", .icon = std::string(icon::save), .kind = ButtonKind::Ghost,
                   .compact = true},
        ButtonSpec{.label = "Reload", .icon = std::string(icon::refresh_cw), .kind = ButtonKind::Secondary,
                   .compact = true}};
    const std::vector<bool> clicked =
        show_error_card(ui, ErrorCard{.text = notice_text_job(f.changed_title, f.changed_detail, t),
                                      .glyph = notice_glyph(NoticeKind::Warning),
                                      .glyph_color = t.warning,
                                      .fill = background_tint(t, t.warning, kMapBandMix),
                                      .least_height = kMapBandLeast,
                                      .actions = choices,
                                      .rule = true});
    // The flags answer `choices` by position, so reordering the buttons means reordering these two
    // lines. The size checks read a shorter answer as no click.
    in.overwrite_clicked = clicked.size() > 0 && clicked[0];
    in.reload_clicked = clicked.size() > 1 && clicked[1];
}

// A CSV file is being read: the tab says so until the import's outcome is in.
void map_importing_line(Ui& ui, std::string_view text) {
    const ThemeColors& t = ui.theme();
    Ui line = section_band_ui(ui, SectionBand{.height = kMapBandHeight, .inset_left = kMapBandPadX,
                                              .inset_right = kMapBandPadX},
                              Flow::LeftToRight, 0x6d61702d696du);
    line.set_cross(Cross::Center);
    show_notice_line(line, Notice{NoticeKind::Info, t.link, text, t, {}});
}

Color32 map_json_color(const ThemeColors& t, app::JsonTokenKind kind) {
    switch (kind) {
        case app::JsonTokenKind::Key:
            return t.accent_value;
        case app::JsonTokenKind::String:
            return t.code_string;
        case app::JsonTokenKind::Number:
            return t.code_number;
        case app::JsonTokenKind::Word:
            return t.code_keyword;
        case app::JsonTokenKind::Punctuation:
            return t.code_dim;
        // Blank runs are skipped by the caller before they need a colour; the plain text colour is
        // only the fallback.
        case app::JsonTokenKind::Space:
            break;
    }
    return t.text;
}

void map_json_body(Ui& ui, const app::MapEditorState& s) {
    const ThemeColors& t = ui.theme();
    if (!s.json) return;
    const app::JsonCache* json = &*s.json;
    // One digit stands for the cell of the monospace face. Both measures are held at 1 or more
    // because the line height is a divisor below.
    const Galley probe = one_line("0", text_style::monospace, t.text);
    const float advance = std::max(1.0f, probe.width), line_h = std::max(1.0f, probe.height);
    ScrollAreaSpec spec;
    spec.id_salt = ui.id("map-json:" + s.file_name);
    spec.horizontal = true;
    spec.content = Size{float(json->widest_chars) * advance + kMapJsonMargin,
                        float(json->lines.size()) * line_h + kMapJsonMargin};
    ScrollArea area(ui, ui.available(), spec);
    Ui& content = area.ui();
    const Rect view = area.viewport_in_content();
    const Point origin = area.content_origin();
    const std::size_t first = std::size_t(std::max(0.0f, std::floor((view.y - kMapJsonTop) / line_h)));
    const std::size_t end =
        std::min(json->lines.size(), std::size_t(std::max(0.0f, std::ceil((view.y + view.height - kMapJsonTop) / line_h))));
    // The runs are offsets into this one text, which stays in the cache; the pieces are views and
    // copy nothing.
    const std::string_view text = json->text;
    for (std::size_t i = first; i < end; ++i) {
        float x = origin.x + kMapJsonLeft;
        const float y = origin.y + kMapJsonTop + float(i) * line_h;
        for (const app::JsonRun& run : json->lines[i].runs) {
            const std::string_view piece = text.substr(run.begin, run.end - run.begin);
            // Nothing is painted for blanks, so the pen moves by their count times the cell width;
            // a tab counts as one cell.
            if (run.kind == app::JsonTokenKind::Space) {
                x += float(piece.size()) * advance;  // blanks and tabs only inside a line
                continue;
            }
            const Galley g = one_line(piece, text_style::monospace, map_json_color(t, run.kind));
            // Skips runs that lie wholly left or right of the view. `x` includes the content's
            // origin, so the view's edges are shifted by it too. The pen advances either way, or
            // the runs after a skipped one would slide left.
            if (x < view.x + origin.x + view.width && x + g.width > origin.x + view.x)
                paint_galley(content.painter(), g, Point{x, y});
            x += g.width;
        }
    }
}

// The toolbar, the notes row and the open mode's body of a file that opened as a draft.
void map_draft_body(Ui& ui, ViewContext& ctx, app::MapEditorState& s, const app::MapEditorFrame& f,
                    app::MapEditorInput& in) {
    // The calls run from top to bottom of the tab: each band takes its height from `ui`, and the
    // mode's body gets the rest, so it has to stay last.
    map_toolbar(ui, s, f, in);
    // Tells the step which mode this frame really drew, which differs from `mode_picked` in the
    // frame of a pick.
    in.shown = s.mode;
    if (!f.changed_title.empty()) map_changed_notice(ui, f, in);
    if (!f.importing.empty()) map_importing_line(ui, f.importing);
    if (s.notes) show_map_notes_row(ui, ui.id("map-notes:" + s.file_name), ctx.theme, *s.notes);
    switch (s.mode) {
        case app::MapViewMode::Table:
            show_map_table(ui, s, s.cell_edit, f, ctx.notation, in);
            break;
        case app::MapViewMode::Json:
            map_json_body(ui, s);
            break;
        case app::MapViewMode::Diff:
            if (!f.diff_waiting) show_map_diff_body(ui, ctx.theme, s.diff, s.file_name);
            break;
    }
}

}  // namespace

void show_map_editor(Ui& ui, ViewContext& ctx, app::MapEditorState& s) {
    ui.set_spacing(0, 0);
    app::MapEditorInput in;
    in.frame = frame_number();
    // Without keys from the context the input keeps its default ones.
    if (ctx.keys) in.keys = *ctx.keys;
    // Taken once before drawing, so the toolbar, the notices and the body agree on the same facts
    // for the whole frame.
    const app::MapEditorFrame f = app::map_editor_frame(
        s, app::MapEditorFacts{ctx.store, ctx.status.connections, ctx.status.revision, ctx.notation, ui.theme().dark});
    switch (f.look.view) {
        case app::MapFileView::NotFound:
            show_empty_state(ui, icon::file_braces, "Map file not found", f.missing_text);
            break;
        case app::MapFileView::ParseError:
            map_parse_error_card(ui, f.look.error);
            break;
        case app::MapFileView::Draft:
            map_draft_body(ui, ctx, s, f, in);
            break;
    }
    // Runs whichever view was drawn, also when the file is missing or does not parse and no widget
    // could report a click.
    app::MapEditorStep step = app::map_editor_step(s, app::MapEditorPorts{ctx.store, ctx.wake}, in);
    hand_on(ctx, std::move(step.outcome));
    hand_on_keys(ctx, step.taken);
    // The drawing came before the step, so it may show what the step has just replaced; discarding
    // the frame avoids presenting that outdated picture.
    if (step.redraw) ui.kit().discard_frame("map tab changed what it drew");
}

}  // namespace korvel::ui
