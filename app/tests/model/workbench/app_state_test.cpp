/*
 * Checks the start values of the workbench state, the comparison of tree-node keys and the
 * conversion of engine time to local time. Keys are compared in both directions and then inserted
 * into the expanded set, so equality, ordering and duplicate removal have to agree. The clock test
 * works out its own expected value from the system clock and the zone offset.
 */
#include "model/workbench/app_state.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

TEST(AppState, StartValues) {
    const WorkbenchState app;
    EXPECT_TRUE(app.tabs.empty());
    EXPECT_EQ(app.active_tab, 0u);
    EXPECT_EQ(app.editor.layout, PaneLayout::Single);
    EXPECT_TRUE(app.side_panel_open);
    EXPECT_TRUE(app.rows_stale);
    EXPECT_FALSE(app.seen_revision.has_value());
    EXPECT_TRUE(std::holds_alternative<EngineFixed>(app.engine));
    // A fresh state can be asked for its engine status with no engine running: the EngineFixed
    // alternative it holds supplies one at revision 0.
    EXPECT_EQ(with_engine_status(app, [](const engine::SharedState& s) { return s.revision; }), 0u);
}

TEST(AppState, TreeNodeKeys) {
    const std::vector<std::pair<TreeNode, TreeNode>> equal = {
        {{TreeNodeKind::Decoder, 0, 0}, {TreeNodeKind::Decoder, 3, 9}},  // the decoder node has no index
        {{TreeNodeKind::Site, 0, 2}, {TreeNodeKind::Site, 7, 2}},        // a unit matters only for devices
        {{TreeNodeKind::Connection, 0, 4}, {TreeNodeKind::Connection, 1, 4}},
        {{TreeNodeKind::Device, 5, 1}, {TreeNodeKind::Device, 5, 1}},
    };
    for (const auto& [a, b] : equal) {
        EXPECT_EQ(a, b);
        // Neither key orders before the other, which is how an ordered container recognises a
        // duplicate; equality alone would not show that.
        EXPECT_FALSE(a < b);
        EXPECT_FALSE(b < a);
    }
    const std::vector<std::pair<TreeNode, TreeNode>> different = {
        {{TreeNodeKind::Site, 0, 1}, {TreeNodeKind::Connection, 0, 1}},
        {{TreeNodeKind::Connection, 0, 1}, {TreeNodeKind::Connection, 0, 2}},
        {{TreeNodeKind::Device, 5, 1}, {TreeNodeKind::Device, 6, 1}},
        {{TreeNodeKind::Bus, 0, 1}, {TreeNodeKind::Traffic, 0, 1}},
    };
    for (const auto& [a, b] : different) {
        EXPECT_NE(a, b);
        EXPECT_TRUE(a < b || b < a);
    }
    WorkbenchState app;
    app.expanded.insert({TreeNodeKind::Device, 5, 1});
    app.expanded.insert({TreeNodeKind::Device, 5, 1});
    app.expanded.insert({TreeNodeKind::Decoder, 1, 1});
    app.expanded.insert({TreeNodeKind::Decoder, 2, 2});
    // Four inserts leave two entries: device 5/1 once, and one decoder, since {1, 1} and {2, 2}
    // are the same key for that kind.
    EXPECT_EQ(app.expanded.size(), 2u);
}

TEST(AppState, LocalNowIsUtcPlusTheZoneOffset) {
    const auto utc_us = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::time_t secs = std::time(nullptr);
    std::tm local{};
    ASSERT_NE(localtime_r(&secs, &local), nullptr);
    // tm_gmtoff counts seconds east of UTC, so a zone two hours ahead gives 7200 and adds
    // 7'200'000'000 microseconds.
    const std::int64_t expected = utc_us + static_cast<std::int64_t>(local.tm_gmtoff) * 1'000'000;
    const std::int64_t got = local_now_us(0);
    EXPECT_LT(std::llabs(got - expected), 5'000'000);  // the two clocks were read moments apart
    EXPECT_LT(std::llabs(local_now_us(1'000'000) - (got - 1'000'000)), 5'000'000);
    // An engine time far out of range wraps instead of overflowing.
    (void)local_now_us(std::numeric_limits<std::int64_t>::min());
}

}  // namespace
}  // namespace korvel::app
