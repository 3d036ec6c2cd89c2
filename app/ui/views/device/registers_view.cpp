#include "ui/views/device/registers_view.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "korvel/core/text.hpp"
#include "model/views/device/decode_text.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/inspector_panel.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/option_list.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/popup.hpp"
#include "ui/kit/rich_grid.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/views/device/register_grids.hpp"
#include "ui/views/device/register_inspector.hpp"
#include "ui/views/device/registers_toolbar.hpp"
#include "ui/views/device/write_panel.hpp"

namespace korvel::ui {

namespace {

constexpr std::uint8_t kind_code(core::RegisterKind k) {
    return static_cast<std::uint8_t>(k);
}

std::string_view kind_word(core::RegisterKind k) {
    switch (k) {
        case core::RegisterKind::Coil:
            return "coils";
        case core::RegisterKind::Discrete:
            return "discrete inputs";
        default:
            return "registers";
    }
}

float text_width(std::string_view text, Family family, float size) {
    return layout_text(text_job(text, family, size, app::Color32{})).width;
}

}  // namespace

// ---- The view ----

namespace {

struct Frame {
    ViewContext& ctx;
    app::DeviceViewState& state;
    const engine::ConnStatus& conn;
    const engine::UnitStatus& unit;
    const core::Map& map;
};

// The notation chip at the right of the status strip with its popup; the popup
// works on `picked`.
void notation_chip(Ui& ui, core::AddressNotation& picked, core::AddressNotation shown, float width) {
    const ThemeColors& theme = ui.theme();
    const WidgetId id = ui.id("notation-chip");
    const Response r = ui.allocate(Size{width, 22}, id, Sense::Click, true, "Address notation");
    Painter& p = ui.painter();
    p.fill(r.rect, r.hovered ? theme.outline : theme.fill_popup, 4);
    const Galley label =
        layout_text(text_job(app::notation_text(shown), Family::Proportional, 11, theme.text_muted));
    const float mid = r.rect.y + r.rect.height / 2;
    paint_galley(p, label, Point{r.rect.x + 7, std::round(mid - label.height / 2)});
    const Galley chevron = layout_text(text_job(icon::chevron_down, Family::Icons, 12, theme.text_muted));
    paint_galley(p, chevron,
                 Point{std::round(r.rect.x + r.rect.width - 11 - chevron.width / 2),
                       std::round(mid - chevron.height / 2)});
    const WidgetId popup = ui.id("notation-popup");
    if (r.clicked) toggle_popup(ui.kit(), popup, id);
    show_popup(
        ui, popup, anchored_popup(r.rect, Side::Below, Side::Above, 4),
        [&](Ui& body) { notation_popup_body(picked, body); }, 0, PopupDismiss::AnyClick);
}

// The strip under the toolbar: the count, the read summary, the response, the
// time of the data and the notation chip. Returns the notation picked in it.
core::AddressNotation status_strip(Ui& ui, const Frame& f, const app::RegisterRowCache& cache,
                                   core::RegisterKind kind) {
    const ThemeColors& theme = ui.theme();
    core::AddressNotation picked = f.ctx.notation;
    const Rect area = ui.allocate_rect(Size{ui.available_width(), 32});
    const Rect inner{area.x + 12, area.y, std::max(0.0f, area.width - 22), area.height - 1};
    Ui row = ui.child(inner, Flow::LeftToRight, 0x57121Bu, true);
    row.set_cross(Cross::Center);
    row.set_spacing(0, 0);

    const std::string count = std::to_string(cache.rows.size());
    const std::string summary = cache.plan_text + " \xC2\xB7 limit " + std::to_string(f.map.max_per_read);
    const std::string response = response_text(f.unit);
    const std::string time =
        cache.newest_reading_us != 0
            ? app::write_time_of_day(local_now_seconds(), f.ctx.status.changed_at, cache.newest_reading_us)
            : std::string();
    StripWidths w;
    w.count = text_width(count, Family::Proportional, 12) + 4 +
              text_width(kind_word(kind), Family::Proportional, 12);
    w.summary = text_width(summary, Family::Proportional, 12) + 12;
    w.response = text_width(response, Family::Proportional, 12) + 12;
    w.time = time.empty() ? 0 : text_width(time, Family::Proportional, 12) + 12;
    const float chip_width = text_width(app::notation_text(f.ctx.notation), Family::Proportional, 11) + 30;
    w.notation = chip_width + 16;
    w.strip = area.width;
    const StripFit fit = fit_status_strip(w);

    const auto label = [&](std::string_view text, Color32 color, float before) {
        row.add_space(before);
        const Galley g = layout_text(text_job(text, Family::Proportional, 12, color));
        const Rect r = row.allocate_rect(Size{g.width, g.height});
        paint_galley(row.painter(), g, Point{r.x, r.y});
    };
    label(count, theme.text, 0);
    label(kind_word(kind), theme.text_muted, 4);
    if (fit.summary) label(summary, theme.text_muted, 12);
    if (fit.response) label(response, theme.text_muted, 12);
    if (fit.time && !time.empty()) label(time, theme.text_faint, 12);

    if (fit.notation) {
        Ui right = ui.child(inner, Flow::RightToLeft, 0x57121Cu);
        right.set_cross(Cross::Center);
        notation_chip(right, picked, f.ctx.notation, chip_width);
    }
    return picked;
}

// The header: one 46 px row, or two 40 px rows at level 5.
void header(Ui& ui, const Frame& f, core::RegisterKind& kind, const std::string& range_text,
            bool& poll_clicked, bool& read_clicked, bool& kind_picked) {
    const ThemeColors& theme = ui.theme();
    const std::array<std::size_t, 4> counts = count_register_kinds(f.map);
    const std::vector<SegOption> all = register_kind_options(counts);
    const ButtonSpec poll = poll_button_spec(f.ctx.polling);
    const ButtonSpec read = read_now_button_spec();
    const bool simulator = engine::is_simulator(f.conn.profile.transport);

    LevelWidths w;
    std::size_t shown = 0;
    for (const SegOption& o : all) {
        w.tabs_wide += chip_layout(ui, o, false, theme.text, theme.text_faint).width;
        const float compact = chip_layout(ui, o, true, theme.text, theme.text_faint).width;
        w.tabs_compact += compact;
        if (o.enabled) {
            w.tabs_shown += compact;
            ++shown;
        }
    }
    w.tabs_wide += 10;
    w.tabs_compact += 10;
    w.tabs_shown = shown == 0 ? 0 : w.tabs_shown + 2 * float(shown - 1) + 4;
    for (int l = 0; l < 5; ++l) w.buttons[std::size_t(l)] = registers_buttons_width(ui, l, poll, read);
    w.row = ui.available_width();
    const int level = registers_layout_level(w, simulator);
    const std::vector<SegOption> kinds = kind_options_for_level(all, level, w.tabs_compact <= w.row - 24);

    std::uint8_t k = kind_code(kind);
    const RegistersToolbarInput in{level,      kinds, k,    f.state, f.conn,       f.unit,       simulator,
                                   range_text, poll,  read, f.ctx,   poll_clicked, read_clicked, kind_picked};
    const auto toolbar_row = [&](float height, bool left, bool right, std::uint64_t salt) {
        const Rect r = ui.allocate_rect(Size{ui.available_width(), height});
        Ui row = ui.child(Rect{r.x + 12, r.y, std::max(0.0f, r.width - 24), r.height - 1}, Flow::LeftToRight,
                          salt);
        show_registers_toolbar(row, in, left, right);
    };
    if (level < 5) {
        toolbar_row(46, true, true, 0x7001u);
    } else {
        toolbar_row(40, true, false, 0x7002u);
        toolbar_row(40, false, true, 0x7003u);
    }
    kind = static_cast<core::RegisterKind>(k & 3);
}

}  // namespace

void show_registers_view(Ui& ui, ViewContext& ctx, app::DeviceViewState& state,
                         const engine::ConnStatus& conn, const engine::UnitStatus& unit, const core::Map& map,
                         core::RegisterKind kind) {
    ui.set_spacing(0, 0);
    const Frame f{ctx, state, conn, unit, map};
    app::RegisterRowCache& cache = state.row_cache;
    // The rows are keyed by the map object; a map that is not the unit's own is rebuilt every frame.
    const std::shared_ptr<const core::Map> map_ptr =
        unit.map.get() == &map ? unit.map
                               : std::shared_ptr<const core::Map>(std::shared_ptr<const core::Map>(), &map);

    // A register selected from outside (the palette, the problems list) shows in
    // its own table.
    if (state.selection && *state.selection < map.registers.size()) {
        const core::RegisterKind k = map.registers[*state.selection].kind;
        if (k != kind) {
            kind = k;
            state.kind = k;
        }
    }

    app::rebuild_register_rows(cache, ctx.status.revision, ctx.notation, kind, unit, map_ptr);
    bool poll_clicked = false, read_clicked = false, kind_picked = false;
    header(ui, f, kind, cache.range_text, poll_clicked, read_clicked, kind_picked);
    app::rebuild_register_rows(cache, ctx.status.revision, ctx.notation, kind, unit, map_ptr);
    const auto& rows = cache.rows;

    if (kind_picked) {
        state.selection =
            rows.empty() ? std::nullopt : std::optional<std::size_t>(rows.front().register_index);
        state.reveal_selection = true;
    } else if (!state.selection && !rows.empty()) {
        // A tab opens on its first row.
        state.selection = rows.front().register_index;
    }
    std::optional<std::size_t> selected = selected_row_of(state.selection, rows, map.registers.size());

    // Table keys, while nothing else has the keyboard and no modal is open.
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.WantTextInput && !ctx.modal && !ui.kit().focus().focused() && !rows.empty()) {
        if (key_pressed(ImGuiKey_UpArrow, false)) {
            const std::size_t row = selected ? (*selected > 0 ? *selected - 1 : 0) : 0;
            if (!selected || row != *selected) {
                state.selection = rows[row].register_index;
                state.reveal_selection = true;
            }
        } else if (key_pressed(ImGuiKey_DownArrow, false)) {
            const std::size_t row = selected ? std::min(*selected + 1, rows.size() - 1) : 0;
            if (!selected || row != *selected) {
                state.selection = rows[row].register_index;
                state.reveal_selection = true;
            }
        }
        if (key_pressed(ImGuiKey_Enter, false) || key_pressed(ImGuiKey_KeyPadEnter, false))
            read_clicked = true;
        selected = selected_row_of(state.selection, rows, map.registers.size());
    }

    if (read_clicked) ctx.engine_queue.push_back(engine::cmd::ReadUnitNow{conn.profile.id, unit.unit});
    if (poll_clicked) ctx.actions.push_back(app::action::TogglePolling{});

    const core::AddressNotation picked = status_strip(ui, f, cache, kind);
    if (picked != ctx.notation) ctx.actions.push_back(app::action::SetNotation{picked});

    if (rows.empty()) {
        faint_note(ui, "No registers of this kind in the map");
        return;
    }
    const bool writes = connection_takes_writes(conn);

    // The inspector of the selected register: nothing for a register outside the
    // map.
    InspectorOutput out;
    const Rect content = ui.available();
    Rect grid_rect = content;
    std::optional<std::size_t> reg_index;
    if (selected) reg_index = static_cast<std::size_t>(rows[*selected].register_index);
    if (reg_index) {
        const core::Register& reg = map.registers[*reg_index];
        const app::RegisterRow& row = rows[*selected];
        std::string title, subtitle, address;
        std::optional<std::string> copy;
        std::string hint;
        if (!app::is_bit_table(kind)) {
            title = "Register";
            app::push_register_address(address, reg, ctx.notation);
            subtitle = address + " \xC2\xB7 " + reg.name;
            copy = address;
            hint = reg.writable && writes
                       ? "Double-click the value to write"
                       : (kind == core::RegisterKind::Holding ? "Read with FC03" : "Read with FC04");
        } else {
            title = kind == core::RegisterKind::Coil ? "Coil" : "Discrete input";
            subtitle = row.address_text + " \xC2\xB7 " + reg.name;
        }
        const InspectorInput in{
            ctx.theme, conn, unit, map, *reg_index, kind, ctx.notation, &row, ctx.status.changed_at};
        bool copied = false;
        Ui region = ui.child(content, Flow::TopDown, 0x1A5Eu);
        grid_rect = show_inspector(
            region, ui.id("device-insp/" + conn.profile.id + "/" + std::to_string(unit.unit)), title,
            subtitle, copy ? std::optional<std::string_view>(*copy) : std::nullopt, copied, [&](Ui& body) {
                if (!hint.empty()) {
                    // The note's own padding lines its text up with the rows below.
                    Ui pad =
                        body.child(Rect{body.cursor().x, body.cursor().y + 6, body.available_width(), 18},
                                   Flow::TopDown, 0x41u);
                    faint_note(pad, hint);
                    body.allocate_rect(Size{body.available_width(), 24});
                }
                out = !app::is_bit_table(kind) ? register_inspector_body(body, in, state)
                                               : show_register_read_with(body, in, state);
            });
        if (copied) ctx.toast = app::PendingToast{"Address copied", address, std::string(icon::copy)};
    }

    // The table.
    std::optional<std::size_t> scroll_to;
    if (state.reveal_selection) {
        scroll_to = selected;
        state.reveal_selection = false;
    }
    Ui grid_ui = ui.child(grid_rect, Flow::TopDown, 0x6E1Du);
    const GridResponse g = show_register_grid(
        grid_ui, RegisterGridInput{RegisterGridRows{ctx.theme, rows, map.registers, selected, writes}, kind,
                                   cache.widest_address, conn.profile.id, unit.unit, scroll_to});
    const WidgetId grid_id = register_grid_id(
        grid_ui, app::is_bit_table(kind) ? register_grid_ids::kCoils : register_grid_ids::kRegisters,
        conn.profile.id, unit.unit);
    bool review = false;
    if (g.clicked && *g.clicked < rows.size()) {
        state.selection = rows[*g.clicked].register_index;
        // A pointer click leaves the keyboard with the table.
        if (ui.kit().focus().focused() == grid_row_id(grid_id, *g.clicked))
            ui.kit().focus().set_focus(std::nullopt);
    }
    if (g.double_clicked && g.double_clicked->first < rows.size()) {
        state.selection = rows[g.double_clicked->first].register_index;
        review = !app::is_bit_table(kind) &&
                 g.double_clicked->second == app::column_index(app::RegisterColumn::Value);
    }
    if (out.write_requested) review = true;
    const app::WritePreset preset = std::exchange(state.write_preset, app::WritePreset::None);
    if (preset != app::WritePreset::None) review = true;

    // Single-coil writes: one click sends FC05, except on a live plant where the
    // review asks first.
    if (reg_index && kind == core::RegisterKind::Coil) {
        const core::Register& reg = map.registers[*reg_index];
        const CoilClickRoute route = out.coil_click ? coil_click_route(conn, reg) : CoilClickRoute::Ignore;
        if (route != CoilClickRoute::Ignore) {
            const std::uint16_t v = *out.coil_click ? 1 : 0;
            if (route == CoilClickRoute::Review) {
                open_write_review(ctx,
                                  WriteReviewOpening{conn.profile.id, *reg_index, unit.unit, v ? "1" : "0"});
            } else {
                const std::uint64_t id = ++ctx.last_request_id;
                ctx.engine_queue.push_back(
                    engine::cmd::WriteRegister{conn.profile.id, unit.unit, *reg_index, id, {v}});
                state.coil_write = app::CoilWrite{*reg_index, id, v, app::CoilWrite::Status::Sent};
            }
        } else if (state.coil_write.status == app::CoilWrite::Status::Sent &&
                   state.coil_write.register_index == *reg_index) {
            const CoilWriteStatus s = coil_write_status(
                app::find_write_outcome(state.coil_write.request_id, conn.write_outcomes), unit.unit);
            if (s.finished) {
                state.coil_write.status = app::CoilWrite::Status::Reported;
                const char* word = state.coil_write.value != 0 ? "ON" : "OFF";
                app::PendingToast t;
                t.body = "FC05 to unit " + std::to_string(unit.unit);
                if (s.failed) {
                    t.title = reg.name + " not switched " + word;
                    t.icon = std::string(icon::circle_x);
                } else {
                    t.title = reg.name + " \xE2\x86\x92 " + word;
                    t.icon = std::string(app::toast_icon_default);
                }
                ctx.toast = std::move(t);
            }
        }
    }

    // The write review of an input or holding register.
    if (review) {
        const std::optional<std::size_t> row = selected_row_of(state.selection, rows, map.registers.size());
        if (row) {
            const std::size_t index = static_cast<std::size_t>(rows[*row].register_index);
            const core::Register& reg = map.registers[index];
            if (reg.writable && writes && !app::is_bit_table(reg.kind)) {
                std::string value;
                const auto typed = state.value_texts.find(index);
                if (typed != state.value_texts.end() && !core::trim(typed->second).empty())
                    value = typed->second;
                else
                    value = app::decode_reading_slot(unit, index, reg);
                open_write_review(ctx, WriteReviewOpening{conn.profile.id, index, unit.unit, std::move(value),
                                                          preset == app::WritePreset::OpenAsSent});
            }
        }
    }
}

}  // namespace korvel::ui
