/*
 * Creates an engine driver, expects it to settle and destroys it.
 */
#include <gtest/gtest.h>

#include "engine_driver.hpp"

TEST(EngineSmoke, StartsAndStops) {
    korvel::engine::testing::EngineDriver d;
    EXPECT_TRUE(d.settle());
}
