#pragma once
// The group of registers that a device's block write starts from: the group of the map's first
// writable register that has one, with every register of that group.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvel/core/map.hpp"

namespace korvel::app {

struct WritableGroup {
    std::string name;
    std::vector<core::Register> registers;  // every register of the group, writable or not, by address
    bool operator==(const WritableGroup&) const = default;
};

// The group of the first register, in map order, that is writable and has a group; its registers are
// sorted by address, those at one address keeping their map order. None when no writable register has
// a group.
std::optional<WritableGroup> first_writable_group(std::span<const core::Register> registers);
// Whether first_writable_group finds a group, without gathering it.
bool has_writable_group(std::span<const core::Register> registers);

}  // namespace korvel::app
