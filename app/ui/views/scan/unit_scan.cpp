// The unit-ID scan view: draws through the kit and hands what was pressed to the model.
#include "ui/views/scan/unit_scan.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "model/views/scan/unit_scan.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

namespace {

constexpr std::array<GridColumn, 6> kUnitScanColumns{{
    {"unit", "", 60, true, false},
    {"reply", "", 230, false, false},
    {"latency", "", 88, true, false},
    {"holding 0", "", 100, false, false},
    {"map guess", "", 380, false, true},
    {"", "", 150, false, false},
}};
enum UnitScanColumn : std::size_t {
    kUnitScanUnitCol,
    kUnitScanReplyCol,
    kUnitScanLatencyCol,
    kUnitScanHoldingCol,
    kUnitScanGuessCol,
    kUnitScanActionCol,
};

constexpr float kUnitScanInset = 12;
constexpr float kUnitScanRowHeight = 44;
constexpr float kUnitScanItemGap = 8;
constexpr float kUnitScanUnitField = 84;
constexpr float kUnitScanTimeoutField = 116;
constexpr float kUnitScanSwitchText = 44;  // the switch's track and the gap before its label
constexpr float kUnitScanNoticePad = 10;
constexpr float kUnitScanNoticeIcon = 22;  // the icon and its gap
constexpr float kUnitScanProgressHeight = 30;
constexpr float kUnitScanProgressGap = 12;
constexpr float kUnitScanBarHeight = 4;
constexpr float kUnitScanGuessGap = 6;
constexpr float kUnitScanCellInset = 10;
constexpr std::string_view kUnitScanEstimateLabel = "estimated ";
constexpr std::string_view kUnitScanSwitchLabel = "Exception counts as present";
constexpr std::string_view kUnitScanEmptyBody =
    "Start probes every unit ID in the range with one read; a reply or an exception means a device is "
    "there. Polling of this line pauses while it runs.";

struct UnitScanItem {
    float width = 0;
    std::function<void(Ui&)> draw;
};

// Places the items left to right, starting a new row where the next one does not fit.
void unit_scan_flow(Ui& ui, std::vector<UnitScanItem>& items) {
    const float room = std::max(0.0f, ui.available_width() - 2 * kUnitScanInset);
    std::vector<std::vector<std::size_t>> rows(1);
    float x = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const float need = (rows.back().empty() ? 0 : kUnitScanItemGap) + items[i].width;
        if (!rows.back().empty() && x + need > room) {
            rows.emplace_back();
            x = 0;
        }
        x += rows.back().size() == 0 ? items[i].width : need;
        rows.back().push_back(i);
    }
    std::uint64_t salt = 0x5CB0u;
    for (const auto& r : rows) {
        const Rect area = ui.allocate_rect(Size{ui.available_width(), kUnitScanRowHeight});
        Ui row =
            ui.child(Rect{area.x + kUnitScanInset, area.y, room, area.height}, Flow::LeftToRight, ++salt);
        row.set_cross(Cross::Center);
        row.set_spacing(kUnitScanItemGap, 0);
        for (std::size_t i : r) items[i].draw(row);
    }
}

// A notice with a fill tinted 9 % towards its colour, the text wrapped to the view's width.
void unit_scan_notice(Ui& ui, NoticeKind kind, Color32 accent, std::string_view text) {
    const ThemeColors& t = ui.theme();
    const float width = std::max(0.0f, ui.available_width() - 2 * kUnitScanInset);
    const float wrap = std::max(40.0f, width - 2 * kUnitScanNoticePad - kUnitScanNoticeIcon);
    const Galley g = layout_text(text_job(text, text_style::note, t.text, wrap));
    const float height = g.height + 2 * kUnitScanNoticePad;
    const Rect area = ui.allocate_rect(Size{ui.available_width(), height + kUnitScanInset / 2});
    const Rect box{area.x + kUnitScanInset, area.y + kUnitScanInset / 2, width, height};
    if (!ui.is_visible(box)) return;
    Painter& p = ui.painter();
    p.fill(box, lerp_color(accent, t.fill_base, 0.09f), 6);
    p.stroke(box, scale_color(accent, 0.35f), 6);
    const float icon_size = text_style::icon.size;
    p.icon(Point{box.x + kUnitScanNoticePad, box.y + kUnitScanNoticePad}, icon_size, font(text_style::icon),
           icon_size, accent, notice_glyph(kind));
    paint_galley(p, g, Point{box.x + kUnitScanNoticePad + kUnitScanNoticeIcon, box.y + kUnitScanNoticePad});
}

void unit_scan_progress(Ui& ui, const app::ScanViewState& state, const engine::ConnStatus& conn,
                        const engine::ScanState* shown, std::uint64_t changed_at, std::string_view estimate) {
    const ThemeColors& t = ui.theme();
    const Rect area = ui.allocate_rect(Size{ui.available_width(), kUnitScanProgressHeight});
    Ui row = ui.child(
        Rect{area.x + kUnitScanInset, area.y, std::max(0.0f, area.width - 2 * kUnitScanInset), area.height},
        Flow::LeftToRight, 0x5CC0u, true);
    row.set_cross(Cross::Center);
    row.set_spacing(0, 0);
    label(row, app::unit_scan_progress_text(shown, changed_at), text_style::note, t.text);
    if (shown != nullptr) {
        row.add_space(kUnitScanProgressGap);
        label(row, count_digits(state.unit_rows.size()), text_style::mono_note, tone_color(t, Tone::Number));
        label(row, " present", text_style::note, t.text_muted);
    }
    row.add_space(kUnitScanProgressGap);
    label(row, app::unit_scan_remark(conn.profile.transport, estimate), text_style::note, t.text_faint,
          {.limit = std::max(0.0f, row.available_width())});

    const Rect bar = ui.allocate_rect(Size{ui.available_width(), kUnitScanBarHeight});
    ui.painter().fill(bar, scale_color(t.text, 0.08f));
    const float done = app::unit_scan_progress_fraction(shown);
    if (done > 0) ui.painter().fill(Rect{bar.x, bar.y, bar.width * done, bar.height}, t.primary);
}

// One painted cell of a unit's row; the action cell is drawn by the caller.
void unit_scan_cell(const RichCell& cell, const app::UnitScanTableRow& r) {
    const ThemeColors& t = cell.ui.theme();
    const Color32 number = tone_color(t, Tone::Number);
    switch (cell.column) {
        case kUnitScanUnitCol:
            paint_rich_cell_text(cell, fmt::format("{}", r.row.unit), text_style::monospace, number);
            break;
        case kUnitScanReplyCol:
            paint_rich_cell_icon_text(
                cell, app::unit_scan_is_exception(r.row) ? icon::triangle_alert : icon::circle_check,
                t.success, app::unit_scan_reply_text(r.row), t.text);
            break;
        case kUnitScanLatencyCol:
            paint_rich_cell_text(cell, app::unit_scan_latency_text(r.row.latency_us), text_style::monospace,
                                 number);
            break;
        case kUnitScanHoldingCol:
            if (auto text = app::unit_scan_holding0_text(r.row))
                paint_rich_cell_text(cell, *text, text_style::monospace, number);
            else
                paint_rich_cell_text(cell, "\xE2\x80\x94", text_style::monospace, t.text_faint);
            break;
        case kUnitScanGuessCol:
            if (r.configured_map) {
                paint_rich_cell_text(cell, *r.configured_map + " \xC2\xB7 configured", text_style::note,
                                     t.text_muted);
            } else if (r.guessed_map) {
                TextJob job;
                job.sections.push_back(text_section(*r.guessed_map + "?", text_style::note, t.code_keyword));
                if (!r.note.empty())
                    job.sections.push_back(
                        text_section(r.note, text_style::note, t.text_faint, kUnitScanGuessGap));
                paint_rich_cell_job(cell, std::move(job));
            } else {
                paint_rich_cell_text(cell, "unknown", text_style::monospace, t.text_faint);
            }
            break;
        default:
            break;
    }
}

// The row's button in its cell: Open for a configured unit, Add as device for the others.
void unit_scan_action(const RichCell& cell, const app::UnitScanTableRow& r, app::UnitScanInput& input) {
    const Rect area{cell.rect.x + kUnitScanCellInset, cell.rect.y,
                    std::max(0.0f, cell.rect.width - 2 * kUnitScanCellInset), cell.rect.height};
    Ui c = cell.ui.child(area, Flow::LeftToRight, cell.id, true);
    c.set_cross(Cross::Center);
    if (r.configured_map) {
        if (show_button(c, ButtonSpec{.label = "Open", .kind = ButtonKind::Ghost, .compact = true}).clicked)
            input.open_row = cell.row;
    } else {
        const ButtonSpec add{.label = "Add as device",
                             .icon = std::string(icon::plus),
                             .kind = ButtonKind::Secondary,
                             .compact = true};
        if (show_button(c, add).clicked) input.add_row = cell.row;
    }
}

}  // namespace

void show_unit_scan(Ui& ui, ViewContext& ctx, const engine::ConnStatus& conn, app::ScanViewState& state) {
    const ThemeColors& t = ui.theme();
    ui.set_spacing(0, 0);
    const app::UnitScanReading reading =
        app::read_unit_scan_texts(state.from_text, state.to_text, state.timeout_text);
    const std::string estimate = app::unit_scan_estimate(reading);
    const bool running = app::scan_running_here(ctx.status.scan, state.connection);
    const engine::ScanState* shown = app::shown_unit_scan(ctx.status.scan, state.connection);
    app::refresh_unit_scan_rows(state, shown, conn, ctx.store.map_files, ctx.status.revision);

    app::UnitScanInput input;

    // The header's items, measured first so that the flow can wrap them.
    const ButtonSpec button =
        running
            ? ButtonSpec{.label = "Stop", .icon = std::string(icon::square), .kind = ButtonKind::Secondary}
            : ButtonSpec{.label = "Start", .icon = std::string(icon::play), .kind = ButtonKind::Primary};
    const float estimate_label_w = one_line(kUnitScanEstimateLabel, text_style::note, t.text_faint).width;
    const float estimate_w = one_line(estimate, text_style::mono_note, t.text).width;
    const Galley switch_label = one_line(kUnitScanSwitchLabel, text_style::body_medium, t.text);
    const float switch_h = switch_row_height(switch_label.height, 0);
    const float room = std::max(0.0f, ui.available_width() - 2 * kUnitScanInset);
    std::vector<UnitScanItem> items;
    const auto field = [&](std::string_view caption, std::string& text, float width) {
        std::string* bound = &text;
        items.push_back({width, [bound, caption, width, running](Ui& row) {
                             Ui f = row.child(row.allocate_rect(Size{width, kCompactFieldHeight}),
                                              Flow::LeftToRight, row.id(caption));
                             f.set_enabled(!running);
                             compact_text_field(f, caption, *bound, width);
                         }});
    };
    field("from", state.from_text, kUnitScanUnitField);
    field("to", state.to_text, kUnitScanUnitField);
    field("timeout", state.timeout_text, kUnitScanTimeoutField);
    const float switch_w = kUnitScanSwitchText + switch_label.width + 4;
    items.push_back(
        {switch_w, [&](Ui& row) {
             Ui s = row.child(row.allocate_rect(Size{switch_w, switch_h}), Flow::TopDown, 0x5CD0u);
             toggle_switch(s, state.exceptions_count, kUnitScanSwitchLabel, "");
         }});
    // The estimate's label goes when the whole cell would not fit even on a row of its own.
    const bool estimate_label = estimate_label_w + estimate_w <= room;
    items.push_back({(estimate_label ? estimate_label_w : 0) + estimate_w, [&](Ui& row) {
                         if (estimate_label)
                             label(row, kUnitScanEstimateLabel, text_style::note, t.text_faint);
                         label(row, estimate, text_style::mono_note, tone_color(t, Tone::Number));
                     }});
    items.push_back({button_layout(ui, button).width, [&](Ui& row) {
                         if (show_button(row, button).clicked) input.start_stop = true;
                     }});
    unit_scan_flow(ui, items);

    if (state.error_text) unit_scan_notice(ui, NoticeKind::Warning, t.warning, *state.error_text);
    if (auto advice = app::unit_scan_timeout_advice(state.port_description, conn, state.timeout_text))
        unit_scan_notice(ui, NoticeKind::Info, t.link, *advice);
    unit_scan_progress(ui, state, conn, shown, ctx.status.changed_at, estimate);

    if (state.unit_rows.empty()) {
        show_empty_state(ui, icon::radar, shown != nullptr ? "No unit answered" : "No scan yet",
                         kUnitScanEmptyBody);
    } else {
        Ui area = ui.child(ui.available(), Flow::TopDown, 0x5CE0u);
        const std::vector<app::UnitScanTableRow>& rows = state.unit_rows;
        show_rich_grid(area, ui.id("scan-units/" + state.connection), kUnitScanColumns, rows.size(),
                       std::nullopt, std::nullopt, {}, [&](const RichCell& cell) {
                           if (cell.row >= rows.size()) return;
                           if (cell.column == kUnitScanActionCol)
                               unit_scan_action(cell, rows[cell.row], input);
                           else
                               unit_scan_cell(cell, rows[cell.row]);
                       });
    }

    app::ViewOutcome out = app::apply_unit_scan(state, input, running);
    hand_on(ctx, std::move(out));
}

}  // namespace korvel::ui
