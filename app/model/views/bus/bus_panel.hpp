#pragma once
// The bus panel without a frame: the six figures of a shared line, a notice for every unit that is
// disabled or does not answer, the notice of a slow USB adapter with its shell command, and what the
// panel's buttons report.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/line.hpp"
#include "korvel/engine/shared.hpp"
#include "model/desktop/port_description.hpp"
#include "model/views/bus/bus_timeline.hpp"
#include "model/workbench/workspace.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// The line settings of a connection with a shared line; 19200 8E1 for one without.
core::LineSettings bus_panel_line_or_default(const engine::TransportProfile& transport);

// One figure of the strip.
struct BusFigure {
    std::optional<Tone> value_tone;  // none: the text colour
    std::string label;
    std::string value;
    std::string sub;
    std::string_view icon;  // one glyph of the icon font
    bool operator==(const BusFigure&) const = default;
};

// Port, Cycle, Bus busy, t3.5, Adapter latency and Lost to timeouts, in this order.
std::array<BusFigure, 6> bus_figures(const engine::ConnStatus& conn, const BusViewState& state);

// How the strip is cut into cells for a width.
struct BusStripGrid {
    int columns = 1;
    int rows = 6;
    float height = 360;
    bool operator==(const BusStripGrid&) const = default;
};
BusStripGrid bus_strip_grid(float width);

enum class BusNoticeKind : std::uint8_t { Disabled, NoReply };
// A notice of one unit, with the buttons its kind brings.
struct BusUnitNotice {
    BusNoticeKind kind = BusNoticeKind::Disabled;
    std::uint8_t unit = 0;
    std::string title;
    std::string body;
    bool operator==(const BusUnitNotice&) const = default;
};
// One per unit row in state 4 or 2, in row order; `now_us` is the snapshot's time of last change.
std::vector<BusUnitNotice> bus_unit_notices(const engine::ConnStatus& conn, const BusViewState& state,
                                            std::uint64_t now_us);

// A button of a unit's notice and what it asks of the engine.
enum class BusNoticeAction : std::uint8_t { Enable, Disable, Retry };
struct BusNoticeButton {
    BusNoticeAction action = BusNoticeAction::Enable;
    std::string_view label;
    Glyph glyph = Glyph::None;
};
// "Disable unit" and "Try now" on a unit that does not answer, in this order; "Enable unit" on a
// disabled one.
std::span<const BusNoticeButton> bus_notice_buttons(BusNoticeKind kind);
struct BusNoticeClick {
    std::uint8_t unit = 0;
    BusNoticeAction action = BusNoticeAction::Enable;
};

// The notice of a USB adapter whose latency timer holds replies 3 ms or more.
struct BusLatencyNotice {
    std::string title;
    std::string body;
    std::string command;
    bool operator==(const BusLatencyNotice&) const = default;
};
// Only on Serial RTU, with a known timer of 3 ms or more and a kernel name fit for a command.
std::optional<BusLatencyNotice> bus_latency_notice(const engine::ConnStatus& conn,
                                                   const std::optional<PortDescription>& port);

// What the panel draws in one frame.
struct BusPanelFrame {
    std::array<BusFigure, 6> figures;
    std::vector<BusUnitNotice> notices;
    std::optional<BusLatencyNotice> latency;
    BusTimelineFrame timeline;
};
// The panel of `conn` from the tab's figures and port description; `now_us` is the snapshot's time of
// last change.
BusPanelFrame bus_panel_frame(const BusViewState& state, const engine::ConnStatus& conn, std::uint64_t now_us,
                              core::AddressNotation notation);

// What the panel's buttons and the timeline's mode switch did in one frame.
struct BusPanelInput {
    std::optional<BusNoticeClick> notice;  // a button of a unit's notice
    bool copy_command = false;             // "Copy" of the latency notice
    std::optional<bool> full_cycle;        // the timeline's mode picked: "Last cycle" or "2 s"
};

}  // namespace korvel::app
