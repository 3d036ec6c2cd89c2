// A unit's poll interval as the registers toolbar offers it: the choice shown, the interval as saved,
// and a pick saved into the unit's profile and sent to the engine, also when the save fails.
#include "model/views/device/unit_interval.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <variant>

#include "korvel/engine/commands.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

engine::ConnectionProfile interval_profile() {
    engine::ConnectionProfile p;
    p.id = "bench";
    p.name = "Bench";
    p.interval_ms = 2000;
    p.devices = {engine::DeviceProfile{10}};
    return p;
}

TEST(UnitInterval, ChoiceIndex) {
    const struct {
        std::uint32_t ms;
        std::size_t index;
    } cases[] = {{250, 0}, {1000, 1}, {2000, 2}, {5000, 3}, {750, 1}, {0, 1}, {249, 1}, {5001, 1}};
    for (const auto& c : cases) EXPECT_EQ(interval_choice_index(c.ms), c.index) << c.ms;
}

TEST(UnitInterval, SavedIsTheDevicesOwnElseItsProfiles) {
    Store store;
    EXPECT_EQ(saved_unit_interval(store, "bench", 10), std::nullopt);
    store.profiles = {interval_profile()};
    EXPECT_EQ(saved_unit_interval(store, "bench", 10), 2000u);
    EXPECT_EQ(saved_unit_interval(store, "bench", 11), std::nullopt);
    store.profiles[0].devices[0].interval_ms = 500;
    EXPECT_EQ(saved_unit_interval(store, "bench", 10), 500u);
}

TEST(UnitInterval, APickIsSavedAndSentOrRefusedForAMissingUnit) {
    struct Case {
        const char* what;
        bool saved_profile;   // the store holds the connection; else only the engine's copy is known
        bool folder_blocked;  // connections.json cannot be written
        std::uint8_t unit;
        bool sent;
        bool toast;
    };
    const Case cases[] = {
        {"saved", true, false, 10, true, false},
        {"the engine's copy saved", false, false, 10, true, false},
        {"a failed save still sends", true, true, 10, true, true},
        {"no device of the unit", true, false, 11, false, false},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        Store store;
        store.folders.config = dir.path();
        if (c.folder_blocked) {
            testing::spit(dir.path() / "blocked", "x");
            store.folders.config = dir.path() / "blocked";
        }
        if (c.saved_profile) store.profiles = {interval_profile()};
        const ViewOutcome out = apply_unit_interval(store, interval_profile(), c.unit, 250);
        ASSERT_EQ(out.commands.size(), c.sent ? 1u : 0u) << c.what;
        if (c.sent) {
            const auto& cmd = std::get<engine::cmd::SetUnitInterval>(out.commands[0]);
            EXPECT_EQ(cmd.conn, "bench");
            EXPECT_EQ(cmd.unit, c.unit);
            EXPECT_EQ(cmd.interval_ms, 250u);
            EXPECT_EQ(saved_unit_interval(store, "bench", c.unit), 250u) << c.what;
            EXPECT_EQ(store.profiles.at(0).interval_ms, 2000u) << c.what;  // the profile's own stays
        }
        EXPECT_EQ(out.toast.has_value(), c.toast) << c.what;
        if (out.toast) {
            EXPECT_EQ(out.toast->title, "Interval not saved");
        }
        EXPECT_EQ(std::filesystem::exists(dir.path() / "connections.json"), c.sent && !c.folder_blocked)
            << c.what;
    }
}

}  // namespace
}  // namespace korvel::app
