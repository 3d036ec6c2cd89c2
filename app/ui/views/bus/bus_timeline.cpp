// The bus timeline: header row (title, subtitle, mode switch, legend) and the lanes with their bars.
#include "ui/views/bus/bus_timeline.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "model/views/bus/bus_panel.hpp"
#include "model/views/bus/bus_timeline.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

namespace {

constexpr float kBusTimelineHeaderHeight = 34;
constexpr float kBusTimelineInset = 12;
constexpr float kBusTimelineSpacing = 6;
constexpr float kBusTimelineSwitchSlot = 132;
constexpr float kBusTimelineLegendLead = 8;
constexpr float kBusTimelineAreaTop = 2;
constexpr float kBusTimelineAreaBottom = 8;
constexpr float kBusTimelineAxis = 20;  // below the lanes, for the tick labels
constexpr TextStyleFont kBusTimelineLaneFont{Family::MonoMedium, 11.5f};
constexpr float kBusTimelineSecondX = 62;
constexpr float kBusTimelineSecondWidth = 98;

// Derives the bar colours from the theme: wait and timeout are faint forms of the request and
// error colours, and the reply is the request colour mixed towards the base fill.
Color32 bus_timeline_paint_color(const ThemeColors& t, app::BusPaint paint) {
    switch (paint) {
        case app::BusPaint::Tx:
            return t.primary;
        case app::BusPaint::Wait:
            return scale_color(t.primary, 0.24f);
        case app::BusPaint::Rx:
            return lerp_color(t.primary, t.fill_base, 0.62f);
        case app::BusPaint::Timeout:
            return scale_color(t.danger, 0.18f);
        case app::BusPaint::Exception:
            return t.warning;
        case app::BusPaint::Crc:
            return t.danger;
    }
    // Reached only for a value outside the enumerators; the switch has no default, so a compiler
    // can still warn when a new paint is left out.
    return t.primary;
}

// The lanes and the legend swatches both paint through here, so the legend keeps showing what the
// bars look like, the hatch of a timeout included.
void bus_timeline_fill(Painter& p, const ThemeColors& t, const Rect& r, app::BusPaint paint, float radius = 0) {
    if (paint == app::BusPaint::Timeout)
        paint_hatch(p, r, bus_timeline_paint_color(t, paint), t.danger, radius);
    else
        p.fill(r, bus_timeline_paint_color(t, paint), radius);
}

// Measures the title and the legend first, lets `bus_header_layout` decide which of them fit, then
// places what remains from left to right.
void bus_timeline_header(Ui& ui, const app::BusTimelineFrame& f, app::BusPanelInput& in) {
    const ThemeColors& t = ui.theme();
    const Rect bar = ui.allocate_rect(Size{ui.available_width(), kBusTimelineHeaderHeight});
    const Rect inner{bar.x + kBusTimelineInset, bar.y, std::max(0.0f, bar.width - 2 * kBusTimelineInset),
                     kBusTimelineHeaderHeight - 1};
    Ui row = ui.child(inner, Flow::LeftToRight, 0xB07A0001u, true);
    row.set_cross(Cross::Center);
    row.set_spacing(kBusTimelineSpacing, 0);

    const Galley title = one_line("Bus timeline", text_style::small_semibold, t.text_muted);
    std::array<Galley, 6> legend;
    float legend_w = kBusTimelineLegendLead;
    for (std::size_t i = 0; i < legend.size(); ++i) {
        legend[i] = one_line(app::kBusLegend[i].label, text_style::small, t.text_faint);
        // An entry takes its text plus 14 for the swatch and its gap, and the row adds 6 of
        // spacing; 22 covers these 20 with 2 to spare.
        legend_w += legend[i].width + 22;
    }
    const app::BusHeaderLayout layout = app::bus_header_layout(bar.width, title.width, legend_w);
    // The subtitle depends on the title: it is drawn only when the title is, and is then cut to
    // the room the layout granted.
    if (layout.title) {
        label(row, "Bus timeline", text_style::small_semibold, t.text_muted);
        if (layout.subtitle_room)
            label(row, f.subtitle, text_style::small, t.text_faint, {.limit = *layout.subtitle_room});
    }

    // The switch gets a slot of fixed width and fills it from the right, so the legend starts at
    // the same distance whatever the chips measure.
    const Rect slot = row.allocate_rect(Size{kBusTimelineSwitchSlot, kChipTrackHeight});
    Ui sw = row.child(slot, Flow::RightToLeft, 0xB07A0002u);
    sw.set_spacing(4, 0);
    const std::array<SegOption, 2> modes{SegOption{.label = "2 s", .value = 0},
                                         SegOption{.label = "Last cycle", .value = 1}};
    std::uint8_t mode = f.full_cycle ? 1 : 0;
    // `full_cycle` is written only when the control reports a change; otherwise the input keeps
    // saying that the user chose nothing.
    if (chip_segmented_control(sw, modes, mode, false, t.text, t.text_faint)) in.full_cycle = mode == 1;

    // Only the legend is dropped on a narrow header. The switch is already drawn at this point, so
    // the mode can be changed at any width.
    if (!layout.wide) return;
    // The row's own spacing supplies 6 of the 8 units of lead, so only the other 2 are added.
    row.add_space(kBusTimelineLegendLead - kBusTimelineSpacing);
    Painter& p = row.painter();
    for (std::size_t i = 0; i < legend.size(); ++i) {
        const Rect item = row.allocate_rect(Size{legend[i].width + 14, 16});
        const Rect swatch{item.x, item.y + 4, 10, 8};
        bus_timeline_fill(p, t, swatch, app::kBusLegend[i].paint, 2);
        paint_galley_centred(p, legend[i], item.x + 14, item.y + 8);
    }
}

// Draws from back to front: lane backgrounds and labels, tick lines, bars, then the tip on the
// overlay. `f.conn` must not be null, and `lanes[0]` is the bus lane, with the units' lanes after
// it.
void bus_timeline_lanes(Ui& ui, const app::BusTimelineFrame& f) {
    const ThemeColors& t = ui.theme();
    const engine::ConnStatus& conn = *f.conn;
    const std::vector<app::BusLane>& lanes = f.lanes;
    const float lanes_h = float(lanes.size()) * app::kBusLaneHeight;
    const float area_h = lanes_h + kBusTimelineAxis;
    const Rect frame =
        section_band(ui, SectionBand{.height = kBusTimelineAreaTop + area_h + kBusTimelineAreaBottom}).band;
    Painter& p = ui.painter();
    const Rect area{frame.x + kBusTimelineInset, frame.y + kBusTimelineAreaTop,
                    std::max(0.0f, frame.width - 2 * kBusTimelineInset), area_h};
    // The hover area is registered before the visibility test, so the interaction exists in each
    // frame, drawn or not.
    const Response hover = ui.interact(area, ui.id("bus-timeline"), Sense::Hover);
    if (!ui.is_visible(frame)) return;

    const float bars_left = area.x + app::kBusLaneLabelColumn;
    const float bars_right = area.x + area.width - app::kBusBarsRightInset;
    // A view narrower than the label column and the right inset would give a negative width; the
    // bars then get 0.
    const float bars_w = std::max(0.0f, bars_right - bars_left);
    const app::BusTimelineWindow& w = f.window;

    // Lanes.
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const float y = area.y + app::kBusLaneHeight * float(i);
        p.fill(Rect{bars_left, y + 1, bars_w, 22}, scale_color(t.text, i % 2 == 0 ? 0.03f : 0.05f));
        paint_galley_centred(p, one_line(lanes[i].label, kBusTimelineLaneFont, t.text), area.x + 8, y + 12);
        paint_galley_centred(p, one_line(lanes[i].second, text_style::small, t.text_faint, kBusTimelineSecondWidth),
                             area.x + kBusTimelineSecondX, y + 12);
    }

    // Ticks and their labels.
    const Color32 grid = grid_line_color(t);
    const std::vector<app::BusTick>& ticks = f.ticks;
    // The sample label stands for a wide one when label spacing is chosen. Its literal is in two
    // pieces because a hex escape takes every hex digit that follows, and would otherwise swallow
    // the 2000 after the minus sign.
    const float label_w = one_line("\xe2\x88\x92" "2000 ms", text_style::mono_caption, t.text_faint).width;
    const std::size_t every = app::bus_tick_label_every(ticks.size(), bars_w, label_w);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const float x = app::bus_x(w, bars_left, bars_w, ticks[i].at_us);
        // Half a pixel of tolerance keeps a tick that rounding put just outside the edge.
        if (x < bars_left - 0.5f || x > bars_right + 0.5f) continue;
        p.line(Point{x, area.y}, Point{x, area.y + lanes_h}, grid);
        // A tick without a label has its line drawn already; crowding thins out the labels, not
        // the grid.
        if (!app::bus_tick_labelled(i, ticks.size(), every, w.forward)) continue;
        const Galley g = one_line(ticks[i].label, text_style::mono_caption, t.text_faint);
        // In a window that counts back from now, the zero tick sits at the right end, so its label
        // ends at the line instead of being centred on it. At x 500 a label 40 wide starts at 460,
        // where a centred one would start at 480.
        const float gx = ticks[i].offset_ms == 0 && !w.forward ? x - g.width : x - 0.5f * g.width;
        paint_galley(p, g, Point{gx, area.y + area.height - 4 - g.height});
    }

    // The bar area's left edge.
    p.line(Point{bars_left, area.y}, Point{bars_left, area.y + lanes_h}, grid);

    // Bars, in the bus lane and their unit's lane.
    const auto [first, last] = app::bus_timeline_records(conn.frames, w);
    for (std::size_t i = first; i < last; ++i) {
        const engine::FrameRecord& r = conn.frames.records[i];
        // A record inside the range can still have ended before the window starts, and is skipped.
        if (double(r.end_us) < w.start) continue;
        const auto segments = app::bus_bar_segments(r, app::bus_split(r, f.line), w, bars_left, bars_w);
        std::optional<std::size_t> lane;
        // The search starts at 1 because lane 0 belongs to the whole bus. A unit without a lane
        // leaves `lane` empty, and its exchange then shows in the bus lane alone.
        for (std::size_t l = 1; l < lanes.size(); ++l)
            if (lanes[l].unit == r.unit) {
                lane = l;
                break;
            }
        // The segments are computed once per record and painted at the same x in both lanes, so
        // the two bars line up.
        const auto paint_in = [&](std::size_t l) {
            const float y = area.y + app::kBusLaneHeight * float(l);
            for (const app::BusSegment& s : segments)
                bus_timeline_fill(p, t,
                                  Rect{s.x0, y + app::kBusBarTop, s.x1 - s.x0, app::kBusBarBottom - app::kBusBarTop},
                                  s.paint);
        };
        paint_in(0);
        if (lane) paint_in(*lane);
    }

    // The exchange under the pointer.
    if (!hover.hovered) return;
    const std::optional<Point> pointer = ui.kit().pointer();
    if (!pointer) return;
    const auto picked = app::bus_timeline_hover(conn, w, lanes, area, *pointer);
    if (!picked) return;
    // `picked` is an index into the same records the bars were drawn from, so the tip describes
    // the exchange on screen.
    const std::string tip = app::bus_hover_text(conn, conn.frames.records[*picked], f.notation);
    paint_hover_tip(ui.kit().overlay(), t, Rect{pointer->x, pointer->y, 1, 1}, ui.kit().screen(), tip,
                    tip_default);
}

}  // namespace

void draw_bus_timeline(Ui& ui, const app::BusTimelineFrame& f, app::BusPanelInput& in) {
    // The lanes still follow the mode in `f`: a switch clicked in the header reaches `in` only,
    // and needs a newly built frame to show.
    bus_timeline_header(ui, f, in);
    bus_timeline_lanes(ui, f);
}

}  // namespace korvel::ui
