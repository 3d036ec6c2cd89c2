// The group a block write starts from.
#include "model/views/device/writable_group.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::app {
namespace {

core::Register reg(std::string name, std::uint16_t address, bool writable, std::optional<std::string> group) {
    core::Register r;
    r.name = std::move(name);
    r.address = address;
    r.writable = writable;
    r.group = std::move(group);
    return r;
}

std::vector<std::string> names(const WritableGroup& g) {
    std::vector<std::string> out;
    for (const core::Register& r : g.registers) out.push_back(r.name);
    return out;
}

TEST(FirstWritableGroup, TakesTheGroupOfTheFirstWritableGroupedRegister) {
    const std::vector<core::Register> map = {
        reg("status", 0, false, "setpoints"),  // read-only: does not choose the group
        reg("free", 1, true, std::nullopt),    // writable without a group: does not either
        reg("high", 12, true, "setpoints"),
        reg("mode", 20, true, "mode"),
        reg("low", 10, true, "setpoints"),
        reg("twin", 10, false, "setpoints"),  // same address: kept after "low", as in the map
    };
    EXPECT_TRUE(has_writable_group(map));
    const auto g = first_writable_group(map);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->name, "setpoints");
    EXPECT_EQ(names(*g), (std::vector<std::string>{"status", "low", "twin", "high"}));
}

TEST(FirstWritableGroup, NoneWithoutAWritableGroupedRegister) {
    EXPECT_FALSE(first_writable_group({}));
    const std::vector<core::Register> map = {reg("a", 0, false, "g"), reg("b", 1, true, std::nullopt)};
    EXPECT_FALSE(first_writable_group(map));
    EXPECT_FALSE(has_writable_group(map));
    EXPECT_FALSE(has_writable_group({}));
}

}  // namespace
}  // namespace korvel::app
