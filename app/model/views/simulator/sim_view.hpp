#pragma once
// The simulator tab's model step: what its header shows of the connection's simulator (the chip, the
// status line, the Start/Stop button and the sub-tabs, with how much of it fits), the notice about a
// missing RTU side, and the command the header queues.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/line.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/shared.hpp"
#include "korvel/engine/sim.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// The simulator row of a connection, by its id byte for byte; none before its simulator first ran.
const engine::SimStatus* find_sim_status(std::span<const engine::SimStatus> rows, std::string_view id);

// What the header takes from the connection's simulator transport: the map's file, the TCP address as
// configured and the line. Without a simulator transport: the map's title, no address and 19200 8E1.
struct SimEndpointInfo {
    std::string map_label;
    std::string bind;
    core::LineSettings line;
    bool operator==(const SimEndpointInfo&) const = default;
};
SimEndpointInfo sim_endpoint_info(const engine::SimStatus& row, const engine::ConnStatus* conn);

// A piece of a one-line text, in its own font family and tone.
struct SimTextSection {
    std::string text;
    bool mono = false;
    Tone tone = Tone::Text;
    bool operator==(const SimTextSection&) const = default;
};
// "unit {} · {map} · RTU {pty or off} {baud} {framing} · TCP {address}".
std::vector<SimTextSection> sim_status_line(const engine::SimStatus& row, const SimEndpointInfo& info);
// "Unit {} · {map}" over the registers.
std::vector<SimTextSection> sim_registers_heading(const engine::SimStatus& row, const SimEndpointInfo& info);

// How much of the header fits: the chip's text, the sub-tabs' labels and the button's label, or the
// chip's text alone, or neither.
enum class SimHeaderFit : std::uint8_t { Full, Compact, Narrowest };
struct SimHeaderWidths {
    float chip = 0;            // the chip with its text
    float tabs_labelled = 0;   // the sub-tab control with labels
    float tabs_glyphs = 0;     // the same with glyphs only
    float button_labelled = 0; // Start or Stop with its label
};
// `available` is the header's width less its 18 px of insets.
SimHeaderFit sim_header_fit(float available, const SimHeaderWidths& widths);
// The room left for the status line beside the chip; it is drawn only from 120 px on.
inline constexpr float kSimStatusLineMin = 120;

// Running without a pseudo-terminal: TCP serves alone.
bool sim_rtu_notice(const engine::SimStatus& row);
// Start while the simulator is stopped, Stop while it runs.
engine::EngineCommand sim_start_stop(const engine::SimStatus& row, const std::string& connection_id);

}  // namespace korvel::app
