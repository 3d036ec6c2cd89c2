/*
 * Checks how chrome_regions divides a work area into the bars, the optional side panel and the
 * editor, by comparing whole results against a table.
 */
#include "model/chrome/regions.hpp"

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

TEST(ChromeRegions, Table) {
    struct Case {
        const char* what;
        Rect work;
        std::optional<float> side;
        ChromeRegions want;
    };
    // In the first case the editor starts at 40 + 300 = 340, leaving 1440 - 340 = 1100 in width
    // and 900 - 40 - 26 = 834 in height. Below a width of 960 the panel floats, so the editor
    // starts at 40 as if it were closed. In the last case the top bar takes 40 of 50, the bottom
    // bar gets the remaining 10, and the rest shrinks to zero, not below.
    const Case cases[] = {
        {"wide window, side panel docked",
         {0, 0, 1440, 900},
         300.0f,
         {{0, 0, 1440, 40},
          {0, 874, 1440, 26},
          {0, 40, 40, 834},
          Rect{40, 40, 300, 834},
          false,
          {340, 40, 1100, 834}}},
        {"side panel closed",
         {0, 0, 1440, 900},
         std::nullopt,
         {{0, 0, 1440, 40}, {0, 874, 1440, 26}, {0, 40, 40, 834}, std::nullopt, false, {40, 40, 1400, 834}}},
        {"narrow window, side panel floats over the editor",
         {0, 0, 959, 700},
         180.0f,
         {{0, 0, 959, 40},
          {0, 674, 959, 26},
          {0, 40, 40, 634},
          Rect{40, 40, 180, 634},
          true,
          {40, 40, 919, 634}}},
        {"exactly 960 docks",
         {0, 0, 960, 700},
         180.0f,
         {{0, 0, 960, 40},
          {0, 674, 960, 26},
          {0, 40, 40, 634},
          Rect{40, 40, 180, 634},
          false,
          {220, 40, 740, 634}}},
        {"work area offset",
         {10, 20, 1000, 600},
         std::nullopt,
         {{10, 20, 1000, 40},
          {10, 594, 1000, 26},
          {10, 60, 40, 534},
          std::nullopt,
          false,
          {50, 60, 960, 534}}},
        {"a window smaller than its bars",
         {0, 0, 30, 50},
         180.0f,
         {{0, 0, 30, 40}, {0, 40, 30, 10}, {0, 40, 30, 0}, Rect{30, 40, 0, 0}, true, {30, 40, 0, 0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(chrome_regions(c.work, c.side), c.want) << c.what;
}

}  // namespace
}  // namespace korvel::app
