// The Bus tab: draws through the kit and hands the table's clicks to the model.
#include "ui/views/bus/bus_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <string>

#include <fmt/format.h>

#include "model/texts/register_text.hpp"
#include "model/views/bus/bus_inspector.hpp"
#include "model/views/bus/bus_view.hpp"
#include "model/workbench/rows.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/bus/bus_inspector.hpp"
#include "ui/views/bus/bus_panel.hpp"

namespace korvel::ui {

namespace {

// The occupancy column comes last so that a connection without a shared line drops it by count.
constexpr std::array<GridColumn, 12> kBusViewColumns{{
    {"unit", "", 56, true, false},
    {"device", "", 190, false, true},
    {"map file", "", 230, false, false},
    {"interval", "", 82, true, false},
    {"reads", "/cycle", 100, true, false},
    {"avg", "ms", 70, true, false},
    {"p95", "ms", 70, true, false},
    {"ok", "", 70, true, false},
    {"fail", "", 62, true, false},
    {"last error", "", 170, false, false},
    {"backoff", "", 150, false, false},
    {"occupancy", "of 10 s", 230, false, false},
}};
enum BusViewColumn : std::size_t {
    kBusUnitCol,
    kBusDeviceCol,
    kBusMapCol,
    kBusIntervalCol,
    kBusReadsCol,
    kBusAvgCol,
    kBusP95Col,
    kBusOkCol,
    kBusFailCol,
    kBusErrorCol,
    kBusBackoffCol,
    kBusOccupancyCol,
};

constexpr float kBusHeadShare = 0.55f;
constexpr float kBusHeadLeast = 120;
constexpr float kBusHeadSmallest = 64;
constexpr float kBusNoteLeft = 12;
constexpr float kBusNotePadY = 4;
constexpr float kBusNoteIconGap = 8;
constexpr float kBusNoteStackGap = 4;
constexpr float kBusSummaryHeight = 28;
constexpr float kBusSummaryGap = 12;
constexpr float kBusCellInset = 10;
constexpr float kBusTrack = 60;
constexpr float kBusTrackHeight = 6;
constexpr float kBusTrackTint = 0.08f;
constexpr float kBusTrackGap = 8;
constexpr std::string_view kBusDash = "\xE2\x80\x94";
constexpr std::uint64_t kBusViewSalt = 0xB05A0001u;

struct BusHeadExtent {
    float height = 0;
};

// The bus panel in a scroll area as high as its content was in the last frame, within its bounds.
void bus_view_head(Ui& ui, ViewContext& ctx, const engine::ConnStatus& conn, app::BusViewState& state) {
    Kit& kit = ui.kit();
    const Rect avail = ui.available();
    const WidgetId head_id = ui.id("bus-head/" + state.connection);
    const float last = kit.memory().get<BusHeadExtent>(head_id).height;
    const float cap = std::max(kBusHeadShare * avail.height, kBusHeadLeast);
    const float height = std::clamp(last, kBusHeadSmallest, std::max(cap, kBusHeadSmallest));
    const Rect rect = ui.allocate_rect(Size{std::max(avail.width, kBusHeadSmallest), height});
    ScrollAreaSpec spec;
    spec.id_salt = head_id;
    spec.content = Size{rect.width, std::max(1.0f, last)};
    float used = 0;
    {
        ScrollArea area(ui, rect, spec);
        const Point origin = area.content_origin();
        Ui content = area.ui().child(Rect{origin.x, origin.y, rect.width, 1e5f}, Flow::TopDown, kBusViewSalt + 1);
        content.set_spacing(0, 0);
        show_bus_timeline(content, ctx, conn, state);
        const Rect u = content.used();
        used = std::max(0.0f, u.y + u.height - origin.y);
    }
    if (std::abs(used - last) > 0.5f) {
        kit.memory().get<BusHeadExtent>(head_id).height = used;
        kit.request_frame();
    }
}

// "Modbus TCP: no shared bus." with its explanation, beside its icon or, narrow, under it.
void bus_view_tcp_note(Ui& ui, const engine::ConnStatus& conn) {
    const ThemeColors& t = ui.theme();
    const float width = split_area_width(ui.available_width());
    const bool stacked = split_form(ui.available_width()) == SplitForm::Stacked;
    const float icon = text_style::icon.size;
    // The note is 20 px narrower than the view: 12 px inset at the left, 8 px at the right.
    const float inner = std::max(0.0f, width);
    const std::string body = app::bus_tcp_note_body(conn.profile.transport);
    TextJob job = notice_text_job("Modbus TCP: no shared bus.", body, t);
    job.wrap_width = std::max(0.0f, stacked ? inner : inner - icon - kBusNoteIconGap);
    // Drawn every frame while its text stays: its layout is kept.
    const std::shared_ptr<const Galley> kept = ui.kit().layouts().layout(job);
    const Galley& g = *kept;
    const float content_h = stacked ? icon + kBusNoteStackGap + g.height : std::max(icon, g.height);
    const Rect area = ui.allocate_rect(Size{ui.available_width(), content_h + 2 * kBusNotePadY});
    if (ui.is_visible(area)) {
        Painter& p = ui.painter();
        const Point at{area.x + kBusNoteLeft, area.y + kBusNotePadY};
        p.icon(at, icon, font(text_style::icon), icon, t.link, glyph_text(Glyph::Info));
        const Point text_at = stacked ? Point{at.x, at.y + icon + kBusNoteStackGap} : Point{at.x + icon + kBusNoteIconGap, at.y};
        paint_galley(p, g, text_at);
    }
    section_rule(ui);
}

// "{n} units   polled every {} s · timeout {} ms".
void bus_view_summary(Ui& ui, const engine::ConnStatus& conn) {
    const ThemeColors& t = ui.theme();
    const app::BusSummary s = app::bus_summary(conn);
    const Rect area = ui.allocate_rect(Size{ui.available_width(), kBusSummaryHeight});
    Ui row = ui.child(Rect{area.x + kBusNoteLeft, area.y, std::max(0.0f, area.width - kBusNoteLeft), area.height},
                      Flow::LeftToRight, kBusViewSalt + 2, true);
    row.set_cross(Cross::Center);
    row.set_spacing(0, 0);
    label(row, s.count, text_style::note, t.text);
    label(row, s.word, text_style::note, t.text_muted);
    row.add_space(kBusSummaryGap);
    label(row, s.rest, text_style::note, t.text_muted, {.limit = std::max(0.0f, row.available_width())});
}

// The occupancy cell: a track with the unit's share of the bus over it, then both percentages.
void bus_view_occupancy(const RichCell& cell, const app::BusOccupancy& o) {
    const ThemeColors& t = cell.ui.theme();
    const Color32 color = tone_color(t, o.tone);
    Painter& p = cell.ui.painter();
    const float x = cell.rect.x + kBusCellInset;
    const float y = cell.rect.y + (cell.rect.height - kBusTrackHeight) / 2;
    p.fill(Rect{x, y, kBusTrack, kBusTrackHeight}, scale_color(color, kBusTrackTint), kBusTrackHeight / 2);
    const float bar = app::bus_occupancy_bar_width(o.share, kBusTrack);
    if (bar > 0) p.fill(Rect{x, y, bar, kBusTrackHeight}, color, kBusTrackHeight / 2);
    TextJob job;
    job.sections.push_back(text_section(o.percent_text, text_style::monospace, tone_color(t, Tone::Number)));
    job.sections.push_back(text_section(o.share_text, text_style::note, t.text_faint));
    const float left = kBusCellInset + kBusTrack + kBusTrackGap;
    const Galley g = one_line(std::move(job), std::max(0.0f, cell.rect.width - left - kBusCellInset));
    paint_galley(p, g, Point{cell.rect.x + left, cell_text_y(cell.rect, g.height)});
}

struct BusCellSource {
    const engine::ConnStatus& conn;
    const app::BusViewState& state;
    std::uint64_t now_us = 0;
};

void bus_view_cell(const RichCell& cell, const BusCellSource& src, const engine::UnitStatus& u) {
    const ThemeColors& t = cell.ui.theme();
    const Color32 number = tone_color(t, Tone::Number);
    const auto latency = [&](std::uint32_t value) {
        if (auto text = app::bus_latency_text(value))
            paint_rich_cell_text(cell, *text, text_style::monospace, number);
        else
            paint_rich_cell_text(cell, kBusDash, text_style::monospace, t.text_faint);
    };
    switch (cell.column) {
        case kBusUnitCol:
            paint_rich_cell_text(cell, fmt::format("{}", u.unit), text_style::monospace, number);
            break;
        case kBusDeviceCol: {
            const app::BusIcon icon = app::bus_unit_icon(u);
            paint_rich_cell_icon_text(cell, glyph_text(icon.glyph), tone_color(t, icon.tone), u.name, t.text);
            break;
        }
        case kBusMapCol:
            paint_rich_cell_text(cell, u.map_file, text_style::monospace, t.text_muted);
            break;
        case kBusIntervalCol:
            paint_rich_cell_text(cell, fmt::format("{} ms", u.interval), text_style::monospace, number);
            break;
        case kBusReadsCol:
            paint_rich_cell_text(cell, fmt::format("{}", app::bus_reads_of(src.state, u.unit).size()),
                                 text_style::monospace, number);
            break;
        case kBusAvgCol:
            latency(u.stats.avg_us);
            break;
        case kBusP95Col:
            latency(u.stats.p95_us);
            break;
        case kBusOkCol:
            paint_rich_cell_text(cell, app::format_thousands(u.stats.ok), text_style::monospace, number);
            break;
        case kBusFailCol:
            paint_rich_cell_text(cell, app::format_thousands(u.stats.failed), text_style::monospace,
                                 u.stats.failed == 0 ? number : t.danger);
            break;
        case kBusErrorCol:
            if (u.last_error)
                paint_rich_cell_text(cell, *u.last_error, text_style::note, t.warning);
            else
                paint_rich_cell_text(cell, "none", text_style::note, t.text_faint);
            break;
        case kBusBackoffCol: {
            const app::BusBackoffCell b =
                app::bus_backoff_cell(u, src.conn.link, src.state.timeouts_per_unit, src.now_us);
            if (b.icon.glyph != Glyph::None)
                paint_rich_cell_icon_text(cell, glyph_text(b.icon.glyph), tone_color(t, b.icon.tone), b.text,
                                          tone_color(t, b.text_tone));
            else
                paint_rich_cell_text(cell, b.text, text_style::monospace, tone_color(t, b.text_tone));
            break;
        }
        case kBusOccupancyCol:
            bus_view_occupancy(cell, app::bus_occupancy(u, src.conn.link, src.conn.statistics));
            break;
        default:
            break;
    }
}

}  // namespace

void show_bus_view(Ui& ui, ViewContext& ctx, const engine::ConnStatus& conn, app::BusViewState& state) {
    ui.set_spacing(0, 0);
    app::refresh_bus_figures(state, conn, app::conn_revision(ctx.status.revision, conn),
                             ctx.status.changed_at);
    app::follow_bus_selection(state, conn.units);

    const std::optional<core::LineSettings> line = app::transport_line(conn.profile.transport);
    const bool shared = line.has_value();
    if (shared) {
        bus_view_head(ui, ctx, conn, state);
    } else {
        bus_view_tcp_note(ui, conn);
        bus_view_summary(ui, conn);
    }

    const std::vector<engine::UnitStatus>& units = conn.units;
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < units.size(); ++i)
        if (state.selected_unit && units[i].unit == *state.selected_unit) selected = i;

    Ui region = ui.child(ui.available(), Flow::TopDown, kBusViewSalt + 3);
    Rect table = region.available();
    if (selected) {
        const engine::UnitStatus& unit = units[*selected];
        const std::vector<core::ReadBlock>& reads = app::bus_reads_of(state, unit.unit);
        const app::BusInspectorInput input{conn, unit, line, !shared, reads, ctx.notation};
        if (!state.inspector.cache) state.inspector.cache = std::make_shared<app::BusInspectorCache>();
        app::BusInspectorCache& inspector_cache = *state.inspector.cache;
        bool copied_unused = false;
        table = show_inspector(region, ui.id("bus-insp/" + state.connection),
                               app::bus_inspector_title(unit.unit), std::nullopt, std::nullopt, copied_unused,
                               [&](Ui& body) { show_conn_inspector(body, inspector_cache, input); });
    }

    Ui area = ui.child(table, Flow::TopDown, kBusViewSalt + 4);
    const std::span<const GridColumn> columns(kBusViewColumns.data(),
                                              shared ? kBusViewColumns.size() : kBusViewColumns.size() - 1);
    const BusCellSource src{conn, state, ctx.status.changed_at};
    const RichGridResponse grid = show_rich_grid(area, ui.id("bus-devs/" + state.connection), columns, units.size(),
                                                 selected, std::nullopt, {}, [&](const RichCell& cell) {
                                                     if (cell.row < units.size()) bus_view_cell(cell, src, units[cell.row]);
                                                 });

    const std::optional<std::uint8_t> before = state.selected_unit;
    app::apply_bus_view(state, units, app::BusViewInput{grid.clicked, grid.double_clicked});
    if (state.selected_unit != before) ui.kit().request_frame();  // the inspector follows at once
}

}  // namespace korvel::ui
