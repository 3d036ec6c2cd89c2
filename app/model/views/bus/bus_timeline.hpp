#pragma once
// The bus timeline without a frame: its time window (the last 2 s, or the last poll cycle), the ticks
// and which of them carry labels, the lanes, the split of an exchange into request, wait and reply on
// the wire, where its bars go, which one the pointer is over and what its tip says.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/line.hpp"
#include "korvel/engine/shared.hpp"
#include "model/desktop/port_description.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

inline constexpr float kBusLaneHeight = 24;
inline constexpr float kBusLaneLabelColumn = 168;
inline constexpr float kBusBarsRightInset = 10;
inline constexpr float kBusBarTop = 5;     // below the lane's top
inline constexpr float kBusBarBottom = 19;

// The engine times the timeline shows; ticks count forward from the start or back from the end.
struct BusTimelineWindow {
    double start = 0;
    double end = 0;
    bool forward = false;
    bool operator==(const BusTimelineWindow&) const = default;
};
BusTimelineWindow bus_timeline_window(const engine::ConnStatus& conn, bool full_cycle, std::uint64_t now_us);
// The oldest record of the last poll cycle, walking back from the newest record: a unit's poll is a run of its
// exchanges that starts less than the unit's interval before the run's newest one, and the cycle ends where a
// unit it polled shows up again; none for an empty ring.
std::optional<std::size_t> bus_cycle_first_record(const engine::ConnStatus& conn);
// The window's span in µs, at least 1.
double bus_timeline_span(const BusTimelineWindow& w);

// The step between ticks for a span in µs.
std::uint32_t bus_tick_step_ms(double span_us);

struct BusTick {
    double at_us = 0;
    std::int64_t offset_ms = 0;
    std::string label;  // "+{} ms", "−{} ms" or "now"
    bool operator==(const BusTick&) const = default;
};
std::vector<BusTick> bus_timeline_ticks(const BusTimelineWindow& w);
// Every how many ticks one carries its label, so that labels `label_width` wide keep 10 px apart.
std::size_t bus_tick_label_every(std::size_t ticks, float bar_width, float label_width);
// Whether tick `i` of `count` carries its label: counting forward from the first, back from the last.
bool bus_tick_labelled(std::size_t i, std::size_t count, std::size_t every, bool forward);

// Lane 0 is the whole bus, then one per unit row.
struct BusLane {
    std::string label;
    std::string second;
    bool unit_lane = false;
    std::uint8_t unit = 0;
    bool operator==(const BusLane&) const = default;
};
std::vector<BusLane> bus_timeline_lanes(const engine::ConnStatus& conn);

// An exchange's time on the wire: the request, the wait for the reply, the reply (µs).
struct BusSplit {
    std::uint64_t tx = 0;
    std::uint64_t wait = 0;
    std::uint64_t rx = 0;
    bool operator==(const BusSplit&) const = default;
};
BusSplit bus_split(const engine::FrameRecord& r, const std::optional<core::LineSettings>& line);

// How a part of a bar is painted; the numbers are the legend's kinds.
enum class BusPaint : std::uint8_t { Tx = 0, Wait = 1, Rx = 2, Timeout = 3, Exception = 4, Crc = 5 };
// The legend in its order, with its labels.
struct BusLegendItem {
    BusPaint paint;
    std::string_view label;
};
extern const std::array<BusLegendItem, 6> kBusLegend;

// One painted part of a bar, as x positions in the bar area's coordinates.
struct BusSegment {
    float x0 = 0;
    float x1 = 0;
    BusPaint paint = BusPaint::Tx;
    bool operator==(const BusSegment&) const = default;
};
// The x of engine time `t` in a bar area from `left`, `width` wide.
float bus_x(const BusTimelineWindow& w, float left, float width, double t);
// The parts of one exchange's bar that show in the bar area, at least 0.8 px wide each.
std::vector<BusSegment> bus_bar_segments(const engine::FrameRecord& r, const BusSplit& split,
                                         const BusTimelineWindow& w, float left, float width);

// The ring's records to visit, as [first, last): from the first that starts at most 10 s before the
// window (found by bisection) up to the first that starts after it. Records among them that end
// before the window are not drawn.
std::pair<std::size_t, std::size_t> bus_timeline_records(const engine::FrameRing& ring, const BusTimelineWindow& w);

// Whether the pointer is on the bar of an exchange from `xs` to `xe` (unclamped) in a lane at `lane_top`.
bool bus_bar_hit(float xs, float xe, float lane_top, Point pointer);

// The oldest exchange under the pointer, as its index in the ring: bars in the bus lane and in their
// unit's lane count. `area` is the lanes area (without its margins).
std::optional<std::size_t> bus_timeline_hover(const engine::ConnStatus& conn, const BusTimelineWindow& w,
                                              const std::vector<BusLane>& lanes, const Rect& area,
                                              Point pointer);

// The tip of an exchange: its unit, outcome and times, then its request.
std::string bus_hover_text(const engine::ConnStatus& conn, const engine::FrameRecord& r,
                           core::AddressNotation notation);

// "last 2 s · ttyUSB0 · 19200 8E1": the window, then the line (`transport_summary_text`).
std::string bus_timeline_subtitle(const engine::ConnStatus& conn, const std::optional<PortDescription>& port,
                                  bool full_cycle);

// What the header row holds at a width, from the measured title and legend.
struct BusHeaderLayout {
    bool wide = false;                  // the legend shows
    bool title = false;                 // the title (and maybe the subtitle) shows
    std::optional<float> subtitle_room; // the subtitle's width limit, none when it is left out
    bool operator==(const BusHeaderLayout&) const = default;
};
// `legend_width` is 8 + the sum of (label width + 22).
BusHeaderLayout bus_header_layout(float row_width, float title_width, float legend_width);

// What the timeline draws in one frame. The pointer is into the published status, read-locked for the
// frame: the bars and the tip read its frame ring.
struct BusTimelineFrame {
    const engine::ConnStatus* conn = nullptr;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    bool full_cycle = false;  // the mode switch's choice
    std::string subtitle;
    BusTimelineWindow window;
    std::vector<BusLane> lanes;
    std::vector<BusTick> ticks;
    std::optional<core::LineSettings> line;  // splits the bars into request, wait and reply
};
BusTimelineFrame bus_timeline_frame(const engine::ConnStatus& conn,
                                    const std::optional<PortDescription>& port, bool full_cycle,
                                    std::uint64_t now_us, core::AddressNotation notation);

}  // namespace korvel::app
