#pragma once
// The register maps the program carries for typical field devices, so that a new installation
// has maps to open, simulate and poll at once. Every call builds fresh values.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel/core/map.hpp"

namespace korvel::core {

// The cold-room controller's file name: the map the first-run simulator serves.
inline constexpr std::string_view kColdRoomMapFile = "cold-room-controller.korvelmap.json";

// The six (file name, map) pairs, cold-room controller first.
std::vector<std::pair<std::string, Map>> sample_maps();
Map sample_map_cold_room();
Map sample_map_irrigation();

// The register with its bit names replaced by copies of `names`, bit 0 first.
Register register_with_bits(Register reg, const std::vector<std::string_view>& names);

}  // namespace korvel::core
