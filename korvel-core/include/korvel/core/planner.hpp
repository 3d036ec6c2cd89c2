#pragma once
// The read planner: which read requests fetch every register of a map. The engine, the views and
// the map editor all plan through here, so that they agree on what a map costs.
#include <cstdint>
#include <span>
#include <vector>

#include "korvel/core/map.hpp"

namespace korvel::core {

// One planned read. The kind selects the function code: coil FC01, discrete FC02, holding FC03, input FC04.
struct ReadBlock {
    std::uint16_t start = 0;
    std::uint16_t count = 0;  // coils or bits, or 16-bit words; at least 1
    RegisterKind kind = RegisterKind::Holding;
    bool operator==(const ReadBlock&) const = default;
};

// The whole plan: the blocks of every kind in the map, coils first, then discrete, holding, input.
std::vector<ReadBlock> plan_read_blocks(const Map& map);
// The blocks of one kind in ascending address order. The map's max_per_read is the per-read limit
// (0 counts as 1, above 125 as 125); callers with another limit pass a copy of the map with it set.
std::vector<ReadBlock> plan_read_blocks_for_kind(const Map& map, RegisterKind kind);
// The distinct kinds of the registers, ordered coil, discrete, holding, input.
std::vector<RegisterKind> kinds_in_map_ordered(std::span<const Register> registers);
// The registers of one kind sorted by address; registers at the same address keep their map order.
std::vector<const Register*> registers_of_kind_sorted(std::span<const Register> registers, RegisterKind kind);

}  // namespace korvel::core
