// The traffic toolbar: measures its parts, takes the form that fits, draws it and reports what was
// pressed.
#include "ui/views/traffic/traffic_toolbar.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "model/views/traffic/traffic_step.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/traffic/traffic_view.hpp"

namespace korvel::ui {

namespace {

constexpr float kTrafficBarRowHeight = 46;     // one-row forms
constexpr float kTrafficBarTwoRowHeight = 40;  // each row of the two-row form
constexpr float kTrafficBarInset = 12;         // left and right
constexpr float kTrafficBarGap = 8;
constexpr float kTrafficBarActionGap = 6;
constexpr float kTrafficBarMenuGap = 4;
constexpr float kTrafficBarIconSize = 14;
constexpr float kTrafficBarFullPicker = 220;
constexpr float kTrafficBarMenuPicker = 150;
constexpr float kTrafficBarLeastPicker = 96;
constexpr std::uint8_t kTrafficBarNoChip = 255;  // the filtered unit has no chip

// Built once per draw and used both to measure the widths and to draw the buttons, so the form is
// chosen from the same labels and icons that appear.
struct TrafficBarButtons {
    ButtonSpec errors, csv, txt, clear, pause;
};

ButtonSpec traffic_bar_button(std::string label, std::string_view glyph, ButtonKind kind) {
    ButtonSpec b;
    b.label = std::move(label);
    b.icon = std::string(glyph);
    b.icon_size = kTrafficBarIconSize;
    b.kind = kind;
    return b;
}

// Takes the spec by value, so the caller's labelled spec stays as it is and can still be measured
// or drawn in full.
ButtonSpec traffic_bar_icon_only(ButtonSpec b) {
    b.icon_only = true;
    return b;
}

TrafficBarButtons traffic_bar_buttons(const app::TrafficToolbarShown& shown) {
    const bool paused = shown.paused;
    TrafficBarButtons b;
    // The label never changes with the filter; an active filter shows by the Primary kind alone.
    b.errors = traffic_bar_button("Errors only", icon::triangle_alert,
                                  shown.errors_only ? ButtonKind::Primary : ButtonKind::Secondary);
    b.csv = traffic_bar_button(".csv", icon::download, ButtonKind::Ghost);
    b.txt = traffic_bar_button(".txt", icon::download, ButtonKind::Ghost);
    b.clear = traffic_bar_button("Clear", icon::trash_2, ButtonKind::Ghost);
    // Label and glyph name what a press will do, while `selected` below marks the paused state.
    // The width differs between "Pause" and "Resume", so the form that fits may change with it.
    b.pause = traffic_bar_button(paused ? "Resume" : "Pause", paused ? icon::play : icon::pause,
                                 ButtonKind::Secondary);
    b.pause.selected = paused;
    return b;
}

// "All" and one chip per unit that has one.
std::vector<SegOption> traffic_bar_chips(const app::TrafficToolbarShown& shown) {
    std::vector<SegOption> chips;
    // Chip values are positions, not unit numbers: 0 is "All" and the unit at index i gets i + 1,
    // so the third unit's chip has value 3.
    chips.push_back(SegOption{.label = "All", .value = 0});
    for (std::size_t i = 0; i < shown.unit_chips.size(); ++i)
        chips.push_back(SegOption{.label = shown.unit_chips[i].second, .value = std::uint8_t(i + 1)});
    return chips;
}

// What one frame of the toolbar draws with and reports into.
struct TrafficBarFrame {
    // References to the caller's objects, so a frame must not outlive the draw_traffic_toolbar
    // call that built it.
    const app::TrafficToolbarShown& shown;
    const std::vector<SegOption>& chips;
    const TrafficBarButtons& buttons;
    app::TrafficToolbarInput& input;
    // Popup id of the More menu, derived from the connection's name, so that toolbars of two
    // connections don't share one menu's state.
    WidgetId menu = 0;
};

// Both controls work on local copies and write to the input on a change alone. The shown state
// stays untouched, and an unchanged control leaves its input field as it was.
void traffic_bar_filters(Ui& row, TrafficBarFrame& f, float picker_width) {
    const ThemeColors& t = row.theme();
    // Without a chip for the filtered unit the control gets 255, a value that is not meant to
    // match an option, so that no chip looks chosen, not even "All".
    std::uint8_t chip = f.shown.chip ? std::uint8_t(*f.shown.chip) : kTrafficBarNoChip;
    if (chip_segmented_control(row, f.chips, chip, false, t.text, t.text_faint)) f.input.chip = chip;
    std::size_t choice = f.shown.function_choice;
    if (select_box(row, "function", f.shown.function_labels, choice, picker_width))
        f.input.function_choice = choice;
}

void traffic_bar_errors(Ui& row, TrafficBarFrame& f, bool icon_only) {
    const ButtonSpec spec = icon_only ? traffic_bar_icon_only(f.buttons.errors) : f.buttons.errors;
    if (show_button(row, spec).clicked) f.input.toggle_errors_only = true;
}

void traffic_bar_pause(Ui& row, TrafficBarFrame& f, bool icon_only) {
    const ButtonSpec spec = icon_only ? traffic_bar_icon_only(f.buttons.pause) : f.buttons.pause;
    // The input carries the press, not the wanted state: Pause and Resume both set the same flag.
    if (show_button(row, spec).clicked) f.input.pause = true;
}

void traffic_bar_more(Ui& row, TrafficBarFrame& f) {
    const Response more = icon_button(row, icon::ellipsis, "More", app::kTrafficIconOnlyWidth);
    Kit& kit = row.kit();
    // The toggle comes before show_popup, so that the popup call below already works with the
    // state after this press.
    if (more.clicked) toggle_popup(kit, f.menu, more.id);
    show_popup(
        row, f.menu, anchored_popup(more.rect, Side::Below, Side::Above, kTrafficBarMenuGap), [&](Ui& m) {
            const std::string glyph(icon::download);
            if (menu_item(m, MenuItemSpec{.icon = glyph, .label = "Export .csv"}).clicked)
                f.input.export_format = app::FrameLogFormat::Csv;
            if (menu_item(m, MenuItemSpec{.icon = glyph, .label = "Export .txt"}).clicked)
                f.input.export_format = app::FrameLogFormat::Text;
            menu_separator(m);
            if (menu_item(m, MenuItemSpec{.icon = std::string(icon::trash_2), .label = "Clear"}).clicked)
                f.input.clear = true;
        });
}

// The right end of a one-row form: the actions and Pause, placed from the right.
void traffic_bar_right(Ui& row, TrafficBarFrame& f, app::TrafficToolbarForm form) {
    // Takes what is left of the row, so it has to come after the filters and "Errors only". Items
    // run from the right: Pause is drawn first and ends outermost, and the full form reads .csv,
    // .txt, Clear, Pause from left to right.
    Ui right = row.child(row.available(), Flow::RightToLeft, 0x7a11u);
    right.set_cross(Cross::Center);
    right.set_spacing(kTrafficBarActionGap, 0);
    const bool full = form == app::TrafficToolbarForm::Full;
    // Outside the full form Pause shrinks to its icon, and so does Clear where it is drawn as a
    // button.
    traffic_bar_pause(right, f, !full);
    if (form == app::TrafficToolbarForm::Menu) {
        traffic_bar_more(right, f);
        return;
    }
    if (show_button(right, full ? f.buttons.clear : traffic_bar_icon_only(f.buttons.clear)).clicked)
        f.input.clear = true;
    // The two exports keep their labels in both forms that show them as buttons: they share the
    // download glyph, so an icon alone couldn't tell them apart.
    const Response txt = show_button(right, f.buttons.txt);
    show_hover_tip(txt, "Frame log, one line per frame");
    if (txt.clicked) f.input.export_format = app::FrameLogFormat::Text;
    const Response csv = show_button(right, f.buttons.csv);
    show_hover_tip(csv, "Frame log as CSV");
    if (csv.clicked) f.input.export_format = app::FrameLogFormat::Csv;
}

// A row of the toolbar with its rule under it, inset from both ends.
Ui traffic_bar_row(Ui& ui, float height, std::uint64_t salt) {
    // The band is one unit taller than the row for the rule under it. The bar's height in
    // draw_traffic_toolbar counts the same extra unit and has to change with it.
    return section_band_ui(
        ui,
        SectionBand{.height = height + 1, .inset_left = kTrafficBarInset, .inset_right = kTrafficBarInset},
        Flow::LeftToRight, salt);
}

void traffic_bar_row_style(Ui& row, float gap) {
    row.set_cross(Cross::Center);
    row.set_spacing(gap, 0);
}

}  // namespace

// Runs in two passes: it measures the parts with labels, lets choose_traffic_toolbar_form pick a
// form from those widths, then draws that form. Nothing is applied here; presses are only
// collected in the returned input.
app::TrafficToolbarInput draw_traffic_toolbar(Ui& ui, const app::TrafficToolbarShown& shown,
                                              std::string_view connection) {
    app::TrafficToolbarInput input;
    const TrafficBarButtons buttons = traffic_bar_buttons(shown);
    const std::vector<SegOption> chips = traffic_bar_chips(shown);

    const ThemeColors& t = ui.theme();
    std::vector<float> chip_widths;
    chip_widths.reserve(chips.size());
    // Measured with the same colours and options that chip_segmented_control gets later, so the
    // measured row matches the drawn one.
    for (const SegOption& c : chips)
        chip_widths.push_back(filter_chip_layout(ui, c, t.text, t.text_faint).width);
    app::TrafficToolbarWidths w;
    // The bands are inset at both ends, so 24 of the width is not available to the controls.
    w.available = ui.available_width() - 2 * kTrafficBarInset;
    w.chip_row = app::traffic_chip_row_width(chip_widths);
    w.errors_only = button_layout(ui, buttons.errors).width;
    w.csv = button_layout(ui, buttons.csv).width;
    w.txt = button_layout(ui, buttons.txt).width;
    w.clear = button_layout(ui, buttons.clear).width;
    w.pause = button_layout(ui, buttons.pause).width;
    const app::TrafficToolbarForm form = app::choose_traffic_toolbar_form(w);

    // `f.input` refers to the local `input`, so whatever the helpers report ends up in the value
    // returned below.
    TrafficBarFrame f{shown, chips, buttons, input, ui.id(fmt::format("traffic-more/{}", connection))};
    // The rows and their rules as one block, so that the caller's spacing falls only below it.
    const bool two_rows = form == app::TrafficToolbarForm::TwoRows;
    // Two rows take 2 * (40 + 1) = 82, one row takes 46 + 1 = 47. The spacing of `bar` is zero so
    // that the bands fill exactly this height.
    const float height = two_rows ? 2 * (kTrafficBarTwoRowHeight + 1) : kTrafficBarRowHeight + 1;
    Ui bar = ui.child(ui.allocate_rect(Size{ui.available_width(), height}), Flow::TopDown, 0x7a00u);
    bar.set_spacing(0, 0);
    if (two_rows) {
        Ui first = traffic_bar_row(bar, kTrafficBarTwoRowHeight, 0x7a01u);
        traffic_bar_row_style(first, kTrafficBarGap);
        // The picker gets what the chips and one gap leave, held between 96 and 220. With 400
        // available, chips of 250 leave 142; chips of 330 would leave 62, so the picker stays at
        // 96; chips of 100 would leave 292, so it stops at 220.
        const float room = first.available_width() - w.chip_row - kTrafficBarGap;
        traffic_bar_filters(first, f,
                            std::min(kTrafficBarFullPicker, std::max(kTrafficBarLeastPicker, room)));
        Ui second = traffic_bar_row(bar, kTrafficBarTwoRowHeight, 0x7a02u);
        traffic_bar_row_style(second, kTrafficBarActionGap);
        traffic_bar_errors(second, f, true);
        traffic_bar_more(second, f);
        // This row flows from left to right, so Pause comes last here, whereas traffic_bar_right
        // draws it first.
        traffic_bar_pause(second, f, true);
    } else {
        Ui row = traffic_bar_row(bar, kTrafficBarRowHeight, 0x7a03u);
        traffic_bar_row_style(row, kTrafficBarGap);
        const bool menu = form == app::TrafficToolbarForm::Menu;
        traffic_bar_filters(row, f, menu ? kTrafficBarMenuPicker : kTrafficBarFullPicker);
        traffic_bar_errors(row, f, form != app::TrafficToolbarForm::Full);
        traffic_bar_right(row, f, form);
    }
    return input;
}

// Draws the toolbar without the table and still runs the full step, with the table's part of the
// input left at its defaults. No unit is passed, as on a Traffic tab.
void show_traffic_toolbar(Ui& ui, ViewContext& ctx, app::TrafficViewState& state) {
    const app::TrafficFrame frame = app::traffic_frame(state, ctx.status, state.connection, std::nullopt, ctx.notation);
    if (frame.conn == nullptr) return;
    app::TrafficInput input;
    input.toolbar = draw_traffic_toolbar(ui, frame.toolbar, state.connection);
    finish_traffic_frame(ui, ctx, state, frame, input);
}

}  // namespace korvel::ui
