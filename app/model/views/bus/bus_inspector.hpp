#pragma once
// The inspector of a unit in the Bus tab without a frame: how the scheduler treats the unit and how it
// is doing now, as rows of label, value, colour and hint; and the text of the line's inter-frame gap.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/line.hpp"
#include "korvel/core/planner.hpp"
#include "korvel/engine/shared.hpp"
#include "ui/kit/types.hpp"

namespace korvel::app {

// The gap between frames on a line as a value ("2.005 ms") and what it comes from ("3.5 chars at
// 19200 Bd"); `configured_us` is the connection's own gap, when it sets one.
struct InterFrameDelay {
    std::string value;
    std::string explanation;
    bool operator==(const InterFrameDelay&) const = default;
};
InterFrameDelay describe_inter_frame_delay(const core::LineSettings& line, std::optional<std::uint32_t> configured_us);

struct BusInspectorField {
    std::string label;
    std::string value;
    ui::Tone tone = ui::Tone::Number;
    std::optional<std::string> hint;
    bool operator==(const BusInspectorField&) const = default;
};
struct BusInspectorTexts {
    std::vector<BusInspectorField> scheduler;
    std::vector<BusInspectorField> live;
};

// What the inspector reads. `line` is none on Modbus TCP; `no_shared_line` also holds for a simulator
// without line settings.
struct BusInspectorInput {
    const engine::ConnStatus& conn;
    const engine::UnitStatus& unit;
    std::optional<core::LineSettings> line;
    bool no_shared_line = false;
    std::span<const core::ReadBlock> reads;
    core::AddressNotation notation = core::AddressNotation::Protocol;
};
BusInspectorTexts bus_inspector_texts(const BusInspectorInput& in);

// "Unit {}".
std::string bus_inspector_title(std::uint8_t unit);

}  // namespace korvel::app
