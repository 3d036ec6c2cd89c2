/*
 * Draws one frame of the register screen and gathers what the user did in it into one
 * `app::RegistersInput`, on which nothing acts until the end. `begin_registers_frame` has to come
 * first, because the later parts read the row cache, the selected row and the inspector head it is
 * given to prepare. The header, keys, strip, inspector and grid then run in that order, each
 * filling its own fields of the input. `finish_frame` closes both ways out, with or without rows:
 * it runs the model step, keeps the request id, passes the outcome on and may discard the frame.
 */
#include "ui/views/device/registers_view.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "model/views/device/decode_text.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/views/device/registers_step.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/rows.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/device/device_view.hpp"
#include "ui/views/device/register_grids.hpp"
#include "ui/views/device/register_inspector.hpp"
#include "ui/views/device/registers_toolbar.hpp"
#include "ui/views/device/write_panel.hpp"

namespace korvel::ui {

namespace {

// The notation chip: its text 7 px in, the chevron centred 11 px from its right end, 30 px beside the text.
constexpr float kNotationChipHeight = 22, kNotationChipTextX = 7, kNotationChipChevron = 11,
                kNotationChipRoom = 30;

// Lays the text out as one unwrapped line and takes its width; the colour is a placeholder, since
// it has no effect on the measure.
float text_width(std::string_view text, TextStyleFont style) {
    return one_line(text, style, app::Color32{}).width;
}

}  // namespace

// ---- The view ----

namespace {

// The notation chip at the right of the status strip with its popup; the popup
// works on `picked`.
void notation_chip(Ui& ui, core::AddressNotation& picked, core::AddressNotation shown, float width) {
    const ThemeColors& theme = ui.theme();
    const WidgetId id = ui.id("notation-chip");
    // Allocated before painting because the fill depends on whether the pointer is over it, and
    // the popup is anchored to the same rectangle.
    const Response r =
        ui.allocate(Size{width, kNotationChipHeight}, id, Sense::Click, true, "Address notation");
    // The paddings are 7 px on the left and 30 - 7 = 23 px on the right, so a 60 px text makes a
    // 90 px chip. That must equal the `width` the caller measured, or the painted chip and its
    // click area drift apart.
    paint_text_chip(ui.painter(),
                    TextChip{.text = app::notation_text(shown),
                             .style = text_style::small,
                             .color = theme.text_muted,
                             .fill = r.hovered ? theme.outline : theme.fill_popup,
                             .height = kNotationChipHeight,
                             .pad_left = kNotationChipTextX,
                             .pad_right = kNotationChipRoom - kNotationChipTextX,
                             .glyph_color = theme.text_muted,
                             .trailing = icon::chevron_down,
                             .trailing_centre = kNotationChipChevron},
                    r.rect.x, r.rect.y + r.rect.height / 2);
    // One id serves both the toggle and the popup, so the two calls must agree on it. The popup
    // call runs each frame; the click only toggles.
    const WidgetId popup = ui.id("notation-popup");
    if (r.clicked) toggle_popup(ui.kit(), popup, id);
    show_popup(
        ui, popup, anchored_popup(r.rect, Side::Below, Side::Above, 4),
        [&](Ui& body) { notation_popup_body(picked, body); }, 0, PopupDismiss::AnyClick);
}

// The strip under the toolbar: the count, the read summary, the response, the time of the data, the
// notation chip and Export CSV. The notation picked and the export's click go into `in`.
void status_strip(Ui& ui, const ViewContext& ctx, const app::RegistersFrame& f,
                  const app::RegisterRowCache& cache, app::RegistersInput& in) {
    const ThemeColors& theme = ui.theme();
    // Starts as the current notation, so a frame in which nothing is picked reports the notation
    // already in use.
    core::AddressNotation picked = ctx.notation;
    const Rect area = ui.allocate_rect(Size{ui.available_width(), 32});
    // The insets are 12 px on the left and 10 px on the right, the 22 px that `fit_status_strip`
    // also takes off: an 800 px strip has 778 px of room. The last pixel row of the strip is left
    // free.
    const Rect inner{area.x + 12, area.y, std::max(0.0f, area.width - 22), area.height - 1};
    Ui row = ui.child(inner, Flow::LeftToRight, 0x57121Bu, true);
    row.set_cross(Cross::Center);
    // No automatic spacing: the gaps are added by hand below, so that they match the measured
    // widths exactly.
    row.set_spacing(0, 0);

    // The number and its word as the status bar says them for the same tab.
    const std::string count = std::to_string(cache.rows.size());
    const std::string_view kind_word = app::register_count_word(f.kind, cache.rows.size());
    const std::string summary = cache.plan_text + " \xC2\xB7 limit " + std::to_string(f.map.max_per_read);
    const std::string response = response_text(f.conn, f.unit);
    const std::string time =
        cache.newest_reading_us != 0
            ? app::write_time_of_day(local_now_seconds(), ctx.status.changed_at, cache.newest_reading_us)
            : std::string();
    // Each width includes the gap drawn before its text: 4 px before the word, 12 px before the
    // others. Change a gap here and in the `strip_text` calls together, or texts will be shown
    // that do not fit.
    StripWidths w;
    w.count = text_width(count, text_style::note) + 4 + text_width(kind_word, text_style::note);
    w.summary = text_width(summary, text_style::note) + 12;
    w.response = text_width(response, text_style::note) + 12;
    w.time = time.empty() ? 0 : text_width(time, text_style::note) + 12;
    const float chip_width =
        text_width(app::notation_text(ctx.notation), text_style::small) + kNotationChipRoom;
    w.notation = chip_width + 16;
    // Measured with its label, the widest form; the fit decides whether the label stays.
    w.export_button = button_layout(ui, export_csv_button_spec(true)).width;
    w.strip = area.width;
    const StripFit fit = fit_status_strip(w);

    const auto strip_text = [&](std::string_view text, Color32 color, float before) {
        row.add_space(before);
        label(row, text, text_style::note, color);
    };
    // The count and its word are drawn whatever the fit says; only the parts after them can drop
    // out.
    strip_text(count, theme.text, 0);
    strip_text(kind_word, theme.text_muted, 4);
    if (fit.summary) strip_text(summary, theme.text_muted, 12);
    if (fit.response) strip_text(response, theme.text_muted, 12);
    // With no reading yet the time has width 0 and can count as fitting, so the empty text is
    // tested too; otherwise its 12 px gap would still be added.
    if (fit.time && !time.empty()) strip_text(time, theme.text_faint, 12);

    // A second row over the same rectangle, filled from the right: the export button at the edge,
    // then the chip. Nothing here stops it from running into the texts on the left; only the fit
    // keeps them apart.
    Ui right = ui.child(inner, Flow::RightToLeft, 0x57121Cu);
    right.set_cross(Cross::Center);
    in.export_clicked = show_button(right, export_csv_button_spec(fit.export_label)).clicked;
    if (fit.notation) {
        right.add_space(8);
        notation_chip(right, picked, ctx.notation, chip_width);
    }
    in.notation_picked = picked;
}

// The header: one 46 px row, or two 40 px rows at level 5. The toolbar's clicks go into `in`.
void header(Ui& ui, ViewContext& ctx, const app::RegistersFrame& f, const std::string& range_text,
            app::RegistersInput& in) {
    const ThemeColors& theme = ui.theme();
    const std::array<std::size_t, 4>& counts = f.kinds;
    const std::vector<SegOption> all = register_kind_options(counts);
    const ButtonSpec poll = poll_button_spec(ctx.polling);
    const ButtonSpec read = read_now_button_spec();
    const bool simulator = engine::is_simulator(f.conn.profile.transport);

    LevelWidths w;
    std::size_t shown = 0;
    for (const SegOption& o : all) {
        // The wide and compact sums count disabled tabs as well, since those are still drawn at
        // the wider levels.
        w.tabs_wide += chip_layout(ui, o, false, theme.text, theme.text_faint).width;
        const float compact = chip_layout(ui, o, true, theme.text, theme.text_faint).width;
        w.tabs_compact += compact;
        if (o.enabled) {
            w.tabs_shown += compact;
            ++shown;
        }
    }
    // Four tabs have three 2 px gaps and 4 px of track padding, which makes 10.
    w.tabs_wide += 10;
    w.tabs_compact += 10;
    // The same sum for the enabled tabs alone: three of 40 px give 120 + 4 + 4 = 128. Zero is
    // handled apart because `shown - 1` is unsigned and would wrap to a huge number.
    w.tabs_shown = shown == 0 ? 0 : w.tabs_shown + 2 * float(shown - 1) + 4;
    // Level 5 needs no entry, as the buttons have a row to themselves there.
    for (int l = 0; l < 5; ++l) w.buttons[std::size_t(l)] = registers_buttons_width(ui, l, poll, read);
    w.row = ui.available_width();
    const int level = registers_layout_level(w, simulator);
    // The toolbar input holds a span over this vector, so it must stay a named local that outlives
    // the last row drawn. The 24 px are the margins of the row, 12 on each side.
    const std::vector<SegOption> kinds = kind_options_for_level(all, level, w.tabs_compact <= w.row - 24);

    const RegistersToolbarInput toolbar{level,     kinds,      f.kind, f.conn, f.unit,
                                        simulator, range_text, poll,   read,   f.interval_ms};
    RegistersToolbarClicks clicks;
    // Both rows of the narrow layout add to the same `clicks`, so they are read only after the
    // last row is drawn. The salt differs for each call to keep the rows' widget ids apart.
    const auto toolbar_row = [&](float height, bool left, bool right, std::uint64_t salt) {
        const Rect r = ui.allocate_rect(Size{ui.available_width(), height});
        Ui row = ui.child(Rect{r.x + 12, r.y, std::max(0.0f, r.width - 24), r.height - 1}, Flow::LeftToRight,
                          salt);
        show_registers_toolbar(row, toolbar, left, right, clicks);
    };
    if (level < 5) {
        toolbar_row(46, true, true, 0x7001u);
    } else {
        toolbar_row(40, true, false, 0x7002u);
        toolbar_row(40, false, true, 0x7003u);
    }
    in.poll_clicked = clicks.poll;
    in.read_clicked = clicks.read;
    in.kind_picked = clicks.kind;
    in.interval_picked = clicks.interval;
}

// The table keys, while nothing else has the keyboard and no modal is open.
void table_keys(Ui& ui, const ViewContext& ctx, app::RegistersInput& in) {
    if (text_input_active() || ctx.modal || ui.kit().focus().focused()) return;
    // Up wins when both arrows are pressed in one frame, so the step never gets two opposite moves
    // from here.
    if (key_pressed(Key::ArrowUp, false))
        in.key_up = true;
    else if (key_pressed(Key::ArrowDown, false))
        in.key_down = true;
    in.key_home = key_pressed(Key::Home, false);
    in.key_end = key_pressed(Key::End, false);
    in.key_page_up = key_pressed(Key::PageUp, false);
    in.key_page_down = key_pressed(Key::PageDown, false);
    in.key_enter = key_pressed(Key::Enter, false);
}

// The inspector of the selected row's register beside (or under) the table, its signals added to
// `in`. Returns the area left for the table.
Rect registers_inspector(Ui& ui, ViewContext& ctx, app::DeviceViewState& state, const app::RegistersFrame& f,
                         app::RegistersInput& in) {
    const Rect content = ui.available();
    // Without a selection no inspector is drawn and the table gets the whole area.
    if (!f.selected_row || !f.inspector) return content;
    // `selected_row` is a position in the row cache, whereas `register_index` is the register's
    // place in the map; the two must not be swapped.
    const app::RegisterRow& row = state.row_cache.rows[*f.selected_row];
    const auto index = static_cast<std::size_t>(row.register_index);
    const app::InspectorHead& head = *f.inspector;
    const bool bits = app::is_bit_table(f.kind);
    const InspectorInput input{
        ctx.theme, f.conn, f.unit, f.map, index, f.kind, ctx.notation, row, ctx.status.changed_at};
    Ui region = ui.child(content, Flow::TopDown, 0x1A5Eu);
    // The id names the connection and the unit, so panels of different units do not share an id.
    // The last argument is the least width the grid needs for this kind and its widest address.
    return show_inspector(
        region, ui.id("device-insp/" + f.conn.profile.id + "/" + std::to_string(f.unit.unit)), head.title,
        head.subtitle, head.address ? std::optional<std::string_view>(*head.address) : std::nullopt,
        in.address_copied,
        [&](Ui& body) {
            const std::string& hint = head.hint;
            if (!hint.empty()) {
                // The note's own padding lines its text up with the rows below.
                Ui pad = body.child(Rect{body.cursor().x, body.cursor().y + 6, body.available_width(), 18},
                                    Flow::TopDown, 0x41u);
                faint_note(pad, hint);
                // The note was drawn in a child region of its own, so its space is claimed here: 6
                // px above plus 18 px of text make the 24.
                body.allocate_rect(Size{body.available_width(), 24});
            }
            // Both bodies return the same output type, so the signals below are copied once
            // whichever was drawn.
            const InspectorOutput out = bits ? show_register_read_with(body, input, state)
                                             : register_inspector_body(body, input, state);
            in.coil_picked = out.coil_click;
            in.value_typed = out.value_typed;
            in.write_requested = out.write_requested;
            in.simulator_opened = out.open_simulator;
        },
        {}, register_grid_least_width(f.kind, state.row_cache.widest_address));
}

// Hands the frame's input to the model step and carries out its outcome. A frame that drew a table or
// a selection the step has since moved is thrown away, and the next one drawn at once.
void finish_frame(Ui& ui, ViewContext& ctx, app::DeviceViewState& state, const app::RegistersFrame& f,
                  const app::RegistersInput& in) {
    app::RegistersStep step =
        app::registers_step(state, f, in, ctx.last_request_id, app::RegistersPorts{ctx.store, ctx.wake});
    // The id goes into the step and comes back, and is kept here so that the next frame's requests
    // go on from it.
    ctx.last_request_id = step.last_request_id;
    hand_on(ctx, std::move(step.outcome));
    // The review takes the modal slot, dropping the modal that was there.
    if (step.review) ctx.modal = app::ModalRequest(app::write_review_of(std::move(*step.review)));
    // Comes last, when the outcome and the modal are already in place; it concerns the drawing,
    // not what the step did.
    if (step.redraw) ui.kit().discard_frame("registers view changed what it drew");
}

}  // namespace

void show_registers_view(Ui& ui, ViewContext& ctx, app::DeviceViewState& state,
                         const engine::ConnStatus& conn, const engine::UnitStatus& unit, const core::Map& map,
                         core::RegisterKind kind) {
    ui.set_spacing(0, 0);
    app::RegistersFrame f{conn,         unit, map,       app::unit_revision(ctx.status.revision, unit),
                          ctx.notation, kind, &ctx.store};
    app::begin_registers_frame(state, f);
    // `cache` and `rows` refer into `state`, which the model step is free to change. Read nothing
    // through them after `finish_frame`.
    const app::RegisterRowCache& cache = state.row_cache;
    const auto& rows = cache.rows;

    app::RegistersInput in;
    header(ui, ctx, f, cache.range_text, in);
    table_keys(ui, ctx, in);
    status_strip(ui, ctx, f, cache, in);
    // An empty kind has neither inspector nor grid, but its toolbar clicks and keys still have to
    // reach the step, so the user can switch to another kind.
    if (rows.empty()) {
        cell_label(ui, "No registers of this kind in the map");
        finish_frame(ui, ctx, state, f, in);
        return;
    }

    const std::optional<std::size_t> selected = f.selected_row;
    const Rect grid_rect = registers_inspector(ui, ctx, state, f, in);

    // The table.
    // A page is the rows the table shows whole under its header.
    const float body_height = grid_rect.height - grid_metrics::kHeaderHeight;
    // A height less than the header's would be negative, and converting that to an unsigned count
    // is undefined, so it is clamped first. The outer limit makes a page at least one row, so Page
    // Up and Page Down have a distance to move. If rows were 20 px high, a 210 px body would make
    // a page of 10.
    in.page_rows = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::max(0.0f, std::floor(body_height / grid_metrics::kRowHeight))));
    Ui grid_ui = ui.child(grid_rect, Flow::TopDown, 0x6E1Du);
    const GridResponse g = show_register_grid(
        grid_ui, RegisterGridInput{RegisterGridRows{ctx.theme, rows, map.registers, selected,
                                                    app::connection_takes_writes(conn)},
                                   f.kind, cache.widest_address, conn.profile.id, unit.unit, f.scroll_to});
    in.row_clicked = g.clicked;
    in.row_double_clicked = g.double_clicked;
    if (g.clicked) {
        // A pointer click leaves the keyboard with the table.
        const WidgetId grid_id = register_grid_id(
            grid_ui, app::is_bit_table(f.kind) ? register_grid_ids::kCoils : register_grid_ids::kRegisters,
            conn.profile.id, unit.unit);
        // `table_keys` does nothing while a widget has the focus, so a focused row would block the
        // arrow keys. Only focus on the clicked row is dropped; focus held elsewhere stays.
        if (ui.kit().focus().focused() == grid_row_id(grid_id, *g.clicked))
            ui.kit().focus().set_focus(std::nullopt);
    }
    finish_frame(ui, ctx, state, f, in);
}

}  // namespace korvel::ui
