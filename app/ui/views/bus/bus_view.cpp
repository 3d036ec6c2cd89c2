// The Bus tab: draws the frame the model built and hands what the user did to its step.
#include "ui/views/bus/bus_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/views/bus/bus_view_step.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/bus/bus_inspector.hpp"
#include "ui/views/bus/bus_panel.hpp"

namespace korvel::ui {

namespace {

// In the order of app::BusColumn.
// Title, subtitle, width, right-aligned, grows, least width, rank, long text. The device column
// carries the unit's state in its icon.
constexpr std::array<GridColumn, app::kBusColumns> kBusViewColumns{{
    {"unit", "", 56, true, false, 48, ColumnRank::Answer},
    {"device", "", 190, false, true, 110, ColumnRank::Answer, true},
    {"map file", "", 230, false, false, 40, ColumnRank::Extra, true},
    {"interval", "", 82, true, false, 72, ColumnRank::Extra},  // "1000 ms" whole
    {"reads", "/cycle", 100, true, false, 48, ColumnRank::Extra},
    {"avg", "ms", 70, true, false, 44, ColumnRank::Extra},
    {"p95", "ms", 70, true, false, 44, ColumnRank::Extra},
    {"ok", "", 70, true, false, 40, ColumnRank::Extra},
    {"fail", "", 62, true, false, 40, ColumnRank::Useful},
    {"last error", "", 170, false, false, 130, ColumnRank::Answer, true},
    {"backoff", "", 150, false, false, 60, ColumnRank::Useful, true},
    {"occupancy", "of 10 s", 230, false, false, 60, ColumnRank::Extra},
}};
// The head may take 55 % of the free height, but its limit never falls below 120, and the head
// itself is never lower than 64.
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
constexpr std::uint64_t kBusViewSalt = 0xB05A0001u;

// The head's content height as measured in an earlier frame, kept per connection in the widget
// memory.
struct BusHeadExtent {
    float height = 0;
};

// The bus panel in a scroll area as high as its content was in the last frame, within its bounds.
void bus_view_head(Ui& ui, std::string_view connection, const app::BusPanelFrame& panel,
                   app::BusPanelInput& in) {
    Kit& kit = ui.kit();
    const Rect avail = ui.available();
    // The connection is part of the id, so tabs of different connections keep separate heights and
    // scroll areas.
    const WidgetId head_id = ui.id("bus-head/" + std::string(connection));
    const float last = kit.memory().get<BusHeadExtent>(head_id).height;
    const float cap = std::max(kBusHeadShare * avail.height, kBusHeadLeast);
    // With 400 free the cap is max(220, 120) = 220: a remembered 300 gives 220 and scrolls, a
    // remembered 150 gives 150, and the initial 0 gives 64. The inner max keeps the upper bound of
    // the clamp from falling below the lower one, which `std::clamp` requires.
    const float height = std::clamp(last, kBusHeadSmallest, std::max(cap, kBusHeadSmallest));
    const Rect rect = ui.allocate_rect(Size{std::max(avail.width, kBusHeadSmallest), height});
    ScrollAreaSpec spec;
    spec.id_salt = head_id;
    // The scroll range also comes from the last measurement, as this frame's content has not been
    // laid out yet. It is at least 1 high, even before the first measurement.
    spec.content = Size{rect.width, std::max(1.0f, last)};
    float used = 0;
    {
        ScrollArea area(ui, rect, spec);
        const Point origin = area.content_origin();
        // The child is far higher than any panel, so the blocks take their natural height instead
        // of being squeezed into the visible part.
        Ui content = area.ui().child(Rect{origin.x, origin.y, rect.width, 1e5f}, Flow::TopDown, kBusViewSalt + 1);
        content.set_spacing(0, 0);
        show_bus_timeline(content, panel, in);
        const Rect u = content.used();
        // Measured from the content's origin, which moves with scrolling, so the scroll position
        // does not enter the height.
        used = std::max(0.0f, u.y + u.height - origin.y);
    }
    // This frame was laid out with the old height, so a change is stored and another frame
    // requested. Going from 0 to 300 asks for one more frame; that one measures 300 again and
    // stops. The half-pixel tolerance keeps rounding noise from requesting frames without end.
    if (std::abs(used - last) > 0.5f) {
        kit.memory().get<BusHeadExtent>(head_id).height = used;
        kit.request_frame();
    }
}

// "Modbus TCP: no shared bus." with its explanation, beside its icon or, narrow, under it.
void bus_view_tcp_note(Ui& ui, const std::string& body) {
    const ThemeColors& t = ui.theme();
    const float width = split_area_width(ui.available_width());
    const bool stacked = split_form(ui.available_width()) == SplitForm::Stacked;
    const float icon = text_style::icon.size;
    // The note is 20 px narrower than the view: 12 px inset at the left, 8 px at the right.
    const float inner = std::max(0.0f, width);
    TextJob job = notice_text_job("Modbus TCP: no shared bus.", body, t);
    // Stacked text has the full width; beside the icon it loses the icon and the gap. The max
    // keeps a very narrow view from giving a negative wrap width.
    job.wrap_width = std::max(0.0f, stacked ? inner : inner - icon - kBusNoteIconGap);
    // Drawn every frame while its text stays: its layout is kept.
    const std::shared_ptr<const Galley> kept = ui.kit().layouts().layout(job);
    // `g` refers into the layout that `kept` holds, so `kept` has to stay alive until the text is
    // painted.
    const Galley& g = *kept;
    // Stacked, the heights add up; side by side the taller of icon and text decides, so a single
    // line of text never cuts the icon.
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
void bus_view_summary(Ui& ui, const app::BusSummary& s) {
    const ThemeColors& t = ui.theme();
    const Rect area = ui.allocate_rect(Size{ui.available_width(), kBusSummaryHeight});
    Ui row = ui.child(Rect{area.x + kBusNoteLeft, area.y, std::max(0.0f, area.width - kBusNoteLeft), area.height},
                      Flow::LeftToRight, kBusViewSalt + 2, true);
    row.set_cross(Cross::Center);
    row.set_spacing(0, 0);
    label(row, s.count, text_style::note, t.text);
    label(row, s.word, text_style::note, t.text_muted);
    row.add_space(kBusSummaryGap);
    // Comes last and is limited to what the other labels left over, so a narrow view shortens the
    // polling details and not the unit count.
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
    // A bar of no width is skipped, so an idle unit shows the bare track.
    if (bar > 0) p.fill(Rect{x, y, bar, kBusTrackHeight}, color, kBusTrackHeight / 2);
    // Both percentages are sections of one job, so they are laid out as one line and share one
    // width limit.
    TextJob job;
    job.sections.push_back(text_section(o.percent_text, text_style::monospace, tone_color(t, Tone::Number)));
    job.sections.push_back(text_section(o.share_text, text_style::note, t.text_faint));
    const float left = kBusCellInset + kBusTrack + kBusTrackGap;
    const Galley g = one_line(std::move(job), std::max(0.0f, cell.rect.width - left - kBusCellInset));
    paint_galley(p, g, Point{cell.rect.x + left, cell_text_y(cell.rect, g.height)});
}

void bus_view_cell(const RichCell& cell, const app::BusCellSource& src, const engine::UnitStatus& u,
                   std::string& text) {
    const ThemeColors& t = cell.ui.theme();
    // The grid's column index is used directly as the enumerator, so a column inserted in
    // `kBusViewColumns` needs its place in `app::BusColumn` too.
    const auto column = app::BusColumn(cell.column);
    if (column == app::BusColumn::Occupancy) {
        bus_view_occupancy(cell, app::bus_occupancy(u, src.conn.link, src.conn.statistics));
        return;
    }
    // `text` is one buffer that the caller lends to cell after cell. It is cleared here so that
    // nothing of the previous cell remains when `bus_device_cell` writes into it.
    text.clear();
    const app::BusCellLook look = app::bus_device_cell(src, u, column, text);
    if (look.glyph.glyph != Glyph::None)
        paint_rich_cell_icon_text(cell, glyph_text(look.glyph.glyph), tone_color(t, look.glyph.tone), text,
                                  tone_color(t, look.tone));
    else
        paint_rich_cell_text(cell, text, look.note ? text_style::note : text_style::monospace,
                             tone_color(t, look.tone));
}

}  // namespace

void show_bus_view(Ui& ui, ViewContext& ctx, const engine::ConnStatus& conn, app::BusViewState& state) {
    ui.set_spacing(0, 0);
    // The frame is built once, before drawing, and the same `f` goes to the step at the end, so
    // clicks are judged against what was on screen.
    const app::BusViewFrame f = app::bus_view_frame(
        state, app::BusViewFacts{conn, ctx.status.revision, ctx.status.changed_at, ctx.notation});
    app::BusViewInput in;
    // A frame with a panel shows the shared line's head; without one, the note and the summary
    // line take its place.
    if (f.panel) {
        bus_view_head(ui, state.connection, *f.panel, in.panel);
    } else {
        bus_view_tcp_note(ui, f.tcp_note);
        bus_view_summary(ui, f.summary);
    }

    Ui region = ui.child(ui.available(), Flow::TopDown, kBusViewSalt + 3);
    // Without a selected unit's inspector the table has the whole region; otherwise
    // `show_inspector` returns the rectangle it leaves for the table.
    Rect table = region.available();
    if (f.inspector) {
        // The call needs a variable for its copied flag, but this tab does not act on it.
        bool copied_unused = false;
        table = show_inspector(
            region, ui.id("bus-insp/" + state.connection), f.inspector_title, std::nullopt, std::nullopt,
            copied_unused, [&](Ui& body) { show_conn_inspector(body, *f.inspector); },
            [&](Ui& footer) {
                in.open = show_button(footer, ButtonSpec{.label = "Open",
                                                         .icon = std::string(icon::arrow_right),
                                                         .icon_size = 14,
                                                         .kind = ButtonKind::Secondary,
                                                         .compact = true})
                              .clicked;
                inspector_note(footer, f.inspector_note);
            });
    }

    Ui area = ui.child(table, Flow::TopDown, kBusViewSalt + 4);
    // Without the panel the last of the 12 columns is dropped, leaving 11. This works by position,
    // so the occupancy column must stay last.
    const std::size_t shown = f.panel ? kBusViewColumns.size() : kBusViewColumns.size() - 1;
    const std::span<const GridColumn> columns(kBusViewColumns.data(), shown);
    const std::vector<engine::UnitStatus>& units = conn.units;
    const app::BusCellSource src{conn, state, f.now_us};
    // Declared outside the cell callback so that its storage is reused over the whole grid.
    std::string text;
    const RichGridResponse grid =
        show_rich_grid(area, ui.id("bus-devs/" + state.connection), columns, units.size(), f.selected_row,
                       std::nullopt, {}, [&](const RichCell& cell) {
                           if (cell.row < units.size()) bus_view_cell(cell, src, units[cell.row], text);
                       });
    in.clicked = grid.clicked;
    in.double_clicked = grid.double_clicked;

    // Runs after the last widget, when `in` holds everything the user did in this frame: panel
    // buttons, the Open button and the grid's clicks.
    app::BusViewStep step = app::bus_view_step(state, f, {}, in);
    if (step.clipboard) set_clipboard_text(*step.clipboard);
    hand_on(ctx, std::move(step.outcome));
    // When the step changed something already drawn, the frame just made is out of date and is
    // discarded instead of being shown.
    if (step.redraw) ui.kit().discard_frame("bus tab changed what it drew");
}

}  // namespace korvel::ui
