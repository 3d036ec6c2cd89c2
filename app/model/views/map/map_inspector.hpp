#pragma once
// The map table's inspector: the connections that use the file ("Used by"), and the fields of the
// selected register as label and value rows.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "model/workbench/map_tab_state.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// "{name} · serves unit {}" for a simulator serving the file, "{name} · unit {}" for each unit row
// polling it; one line per connection and unit, in the engine's order.
std::vector<std::string> map_used_by_lines(std::span<const engine::ConnStatus> connections,
                                           std::string_view file_name);
// The lines for the status revision, rebuilt only when it moved.
const std::vector<std::string>& map_used_by(MapEditorState& s, std::span<const engine::ConnStatus> connections,
                                            std::uint64_t revision);
// "{} device{}".
std::string map_used_by_count(std::size_t lines);

struct MapInspectorRow {
    std::string label;
    std::string value;
    Tone tone = Tone::Text;
    bool operator==(const MapInspectorRow&) const = default;
};
// Every field of the register that is set, in the inspector's order.
std::vector<MapInspectorRow> map_inspector_rows(const core::Register& r, core::AddressNotation notation);
// The decimals of the range row: from the scale's effective multiplier g, round(−log10 |g|) within 0..4
// when 0 < |g| < 1, else 0.
int map_range_decimals(const core::Scale& scale);

}  // namespace korvel::app
