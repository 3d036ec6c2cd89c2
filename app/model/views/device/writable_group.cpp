/*
 * Finds the first register in map order that is writable and grouped, then gathers its whole group
 * by address; both entry points share one predicate, so they agree on whether a group exists.
 */
#include "model/views/device/writable_group.hpp"

#include <algorithm>

namespace korvel::app {

namespace {

bool starts_a_group(const core::Register& r) {
    return r.writable && r.group.has_value();
}

}  // namespace

bool has_writable_group(std::span<const core::Register> registers) {
    return std::any_of(registers.begin(), registers.end(), starts_a_group);
}

std::optional<WritableGroup> first_writable_group(std::span<const core::Register> registers) {
    const auto first = std::find_if(registers.begin(), registers.end(), starts_a_group);
    if (first == registers.end()) return std::nullopt;
    WritableGroup out;
    out.name = *first->group;
    // An empty optional never equals a string, so ungrouped registers drop out here.
    for (const core::Register& r : registers)
        if (r.group == out.name) out.registers.push_back(r);
    std::stable_sort(out.registers.begin(), out.registers.end(),
                     [](const core::Register& a, const core::Register& b) { return a.address < b.address; });
    return out;
}

}  // namespace korvel::app
