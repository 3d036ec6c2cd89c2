#pragma once
// The inspector of a unit in the Bus tab without a frame: how the scheduler treats the unit and how it
// is doing now, as rows of label, value, colour and hint; and the text of the line's inter-frame gap.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/line.hpp"
#include "korvel/core/planner.hpp"
#include "korvel/engine/shared.hpp"
#include "vocab/types.hpp"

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
    Tone tone = Tone::Number;
    std::optional<std::string> hint;
    bool operator==(const BusInspectorField&) const = default;
};
struct BusInspectorTexts {
    std::vector<BusInspectorField> scheduler;
    std::vector<BusInspectorField> live;
    bool operator==(const BusInspectorTexts&) const = default;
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

// The inspector's texts kept from one frame to the next with what they were built from, each section
// built again only when one of its inputs differs: the Live rows follow every poll, the Scheduler rows
// (with a line per planned read) seldom change.
struct BusInspectorCache {
    struct SchedulerKey {
        std::uint8_t unit = 0;
        std::uint32_t interval = 0;
        std::shared_ptr<const core::Map> map;
        std::string map_file;
        bool own_interval = false;
        std::uint32_t timeout_ms = 0;
        std::optional<std::uint32_t> inter_frame_us;
        std::uint8_t retries = 0;
        std::optional<bool> echo;  // RTU only
        std::uint16_t max_per_read = 0;
        std::optional<core::LineSettings> line;
        bool no_shared_line = false;
        std::vector<core::ReadBlock> reads;
        core::AddressNotation notation = core::AddressNotation::Protocol;
    };
    struct LiveKey {
        std::uint8_t unit = 0;
        bool enabled = true;
        engine::UnitState state;
        std::uint64_t ok = 0, failed = 0;
        std::uint32_t avg_us = 0, p95_us = 0;
        std::uint32_t busy_bits = 0;  // the unit's busy time, bit for bit
        bool operator==(const LiveKey&) const = default;
    };
    std::optional<SchedulerKey> scheduler_key;
    std::optional<LiveKey> live_key;
    BusInspectorTexts texts;
    std::uint64_t builds = 0;  // sections built so far
};
// The texts of `in`, as `bus_inspector_texts` builds them, from `cache` when its inputs are the same.
const BusInspectorTexts& kept_bus_inspector_texts(BusInspectorCache& cache, const BusInspectorInput& in);

// "Unit {}".
std::string bus_inspector_title(std::uint8_t unit);

}  // namespace korvel::app
