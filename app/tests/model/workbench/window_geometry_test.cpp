/*
 * Pins down how window and panel sizes are chosen, stored and limited, working on plain values and
 * never creating a window. One test turns a scripted flag and optional saved settings into a
 * starting geometry; the next goes the other way and writes frame geometry into Settings. That
 * second test carries one Settings object through three calls, so its expectations depend on the
 * order of the calls. The remaining tests cover the rounding, limits and fallbacks of two panel
 * widths, with NaN or infinite input among the cases.
 */
#include "model/workbench/window_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvel::app {
namespace {

// NaN compares false with any number, so a check written as "reject if below 900" would let it
// through. The NaN rows below catch that mistake.
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

Settings with_window(WindowState w) {
    Settings s;
    s.window = w;
    return s;
}

TEST(WindowGeometry, FirstGeometryRules) {
    struct Case {
        const char* what;
        bool scripted;
        std::optional<Settings> saved;
        WindowGeometry want;
    };
    // The maximized field is nullopt here, not false, which keeps "nothing taken from the
    // settings" apart from "saved as not maximized".
    const WindowGeometry def{1280, 800, std::nullopt, std::nullopt, std::nullopt};
    // The limits are inclusive: 900 and 16384 pass, 899.9 and 16384.5 do not. One bad side
    // discards the whole record, so {800, 700, 1, 2, true} loses its position and its maximized
    // flag too.
    const Case cases[] = {
        {"fixture or script: 1440 x 900, settings ignored",
         true,
         with_window({1000, 700, 5, 6, true}),
         {1440, 900, std::nullopt, std::nullopt, std::nullopt}},
        {"no settings file", false, std::nullopt, def},
        {"settings without a window", false, Settings{}, def},
        {"900 x 600 kept",
         false,
         with_window({900, 600, std::nullopt, std::nullopt, false}),
         {900, 600, false, std::nullopt, std::nullopt}},
        {"899.9 wide", false, with_window({899.9f, 600, std::nullopt, std::nullopt, false}), def},
        {"599.5 high", false, with_window({900, 599.5f, std::nullopt, std::nullopt, false}), def},
        {"16384 wide kept",
         false,
         with_window({16384, 600, std::nullopt, std::nullopt, false}),
         {16384, 600, false, std::nullopt, std::nullopt}},
        {"16384.5 wide", false, with_window({16384.5f, 600, std::nullopt, std::nullopt, false}), def},
        {"NaN width", false, with_window({nan, 700, std::nullopt, std::nullopt, false}), def},
        {"infinite height", false, with_window({1000, inf, std::nullopt, std::nullopt, false}), def},
        {"x without y: no position",
         false,
         with_window({1000, 700, 10, std::nullopt, false}),
         {1000, 700, false, std::nullopt, std::nullopt}},
        {"position kept", false, with_window({1000, 700, 10, 20, false}), {1000, 700, false, 10, 20}},
        {"maximized with a valid size",
         false,
         with_window({1000, 700, std::nullopt, std::nullopt, true}),
         {1000, 700, true, std::nullopt, std::nullopt}},
        {"maximized with an invalid size", false, with_window({800, 700, 1, 2, true}), def},
    };
    for (const Case& c : cases) EXPECT_EQ(decide_window_geometry(c.scripted, c.saved), c.want) << c.what;
}

TEST(WindowGeometry, FrameRecordsTheWindow) {
    Settings s;
    // The field order differs between the two types: the frame's geometry starts with the
    // maximized flag, while WindowState ends with it.
    record_window_geometry(s, {false, 1100, 700, 30, 40});
    ASSERT_TRUE(s.window);
    EXPECT_EQ(*s.window, (WindowState{1100, 700, 30, 40, false}));

    // Maximized: the size before maximizing stays, only the flag follows.
    record_window_geometry(s, {true, 2000, 1200, 0, 0});
    EXPECT_EQ(*s.window, (WindowState{1100, 700, 30, 40, true}));

    // A window of 899 points is not remembered.
    record_window_geometry(s, {false, 899, 700, 0, 0});
    // The flag stays true although this frame passed false, so a frame that is too small is
    // ignored as a whole.
    EXPECT_EQ(*s.window, (WindowState{1100, 700, 30, 40, true}));

    // Maximized with nothing saved yet: the maximized size itself.
    Settings fresh;
    record_window_geometry(fresh, {true, 1920, 1080, std::nullopt, std::nullopt});
    EXPECT_EQ(*fresh.window, (WindowState{1920, 1080, std::nullopt, std::nullopt, true}));
}

TEST(WindowGeometry, InspectorWidthAtStart) {
    EXPECT_EQ(startup_inspector_width(1000), 640);
    EXPECT_EQ(startup_inspector_width(100), 280);
    // A half rounds away from zero: 300.5 gives 301, where rounding to even would give 300.
    EXPECT_EQ(startup_inspector_width(300.5f), 301);
    EXPECT_EQ(startup_inspector_width(nan), 380);
    // Infinity takes the 380 fallback like NaN; clamping it would have given 640.
    EXPECT_EQ(startup_inspector_width(inf), 380);
}

TEST(WindowGeometry, SidePanelWidth) {
    EXPECT_EQ(side_panel_width(std::nullopt, 300, 1400), 300);
    EXPECT_EQ(side_panel_width(250.5f, 300, 1400), 251);  // the remembered width wins
    EXPECT_EQ(side_panel_width(std::nullopt, nan, 1400), 300);
    EXPECT_EQ(side_panel_width(std::nullopt, 100, 1400), 180);
    EXPECT_EQ(side_panel_width(std::nullopt, 900, 1400), 720);  // 0.6 x 1400 = 840, capped at 720
    EXPECT_EQ(side_panel_width(std::nullopt, 900, 1000), 600);  // 0.6 x 1000
    // 0.6 x 200 = 120 would put the upper limit under the lower one, a pair that std::clamp does
    // not allow, so the upper limit is raised to 180 first.
    EXPECT_EQ(side_panel_width(std::nullopt, 900, 200), 180);   // the bound never drops below 180
}

}  // namespace
}  // namespace korvel::app
