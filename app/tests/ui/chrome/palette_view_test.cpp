// The palette window's geometry and the highlight of the first match in a row's title.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/chrome/palette.hpp"
#include "ui/chrome/palette_view.hpp"

namespace korvel::ui {
namespace {

using Range = std::optional<std::pair<std::size_t, std::size_t>>;

// The expected widths fit min(640, screen - 32) less 2, with a floor of 1. At 672 the window just
// reaches its full 640 and leaves 638; at 671 it is 639 and leaves 637; at 34 the sum gives 0, so
// the floor takes over, as it does for a negative screen.
TEST(PaletteGeometry, InnerWidthFollowsTheWindowAndNeverVanishes) {
    struct Case {
        float screen;
        float inner;
    };
    for (const Case& c : std::vector<Case>{
             {1440, 638}, {672, 638}, {671, 637}, {500, 466}, {34, 1}, {20, 1}, {0, 1}, {-50, 1}}) {
        SCOPED_TRACE(c.screen);
        EXPECT_FLOAT_EQ(palette_inner_width(c.screen), c.inner);
    }
}

// The window starts 72 px below the screen's top edge and is centred across it, with the screen's
// own origin added: for {10, 20, 600, 400} the width is 600 - 32 = 568, x is 10 + 16 and y is 20 +
// 72. On the 20 px screen the inner width of 1 gives a 3 px window, whose x of 8.5 becomes 9.
TEST(PaletteGeometry, WindowAnchoredTopCentreWithTheListUpTo420) {
    struct Case {
        Rect screen;
        float list;
        Rect window;
    };
    // Height: 1 + bar 46 + list with its 6 px margins (at most 420) + 4 + 1.
    for (const Case& c : std::vector<Case>{
             {{0, 0, 1440, 900}, 100, {400, 72, 640, 164}},
             {{0, 0, 1440, 900}, 65.4f, {400, 72, 640, 129.4f}},
             {{0, 0, 1440, 900}, 5000, {400, 72, 640, 472}},
             {{10, 20, 600, 400}, 100, {26, 92, 568, 164}},
             {{0, 0, 20, 10}, 0, {9, 72, 3, 64}},
         }) {
        SCOPED_TRACE(c.screen.width);
        const Rect r = palette_window_rect(c.screen, c.list);
        EXPECT_FLOAT_EQ(r.x, c.window.x);
        EXPECT_FLOAT_EQ(r.y, c.window.y);
        EXPECT_FLOAT_EQ(r.width, c.window.width);
        EXPECT_FLOAT_EQ(r.height, c.window.height);
    }
    // The 12 px of margins count towards the cap: 408 + 12 meets 420 exactly, while 409 would give
    // 421 and is held at 420.
    EXPECT_FLOAT_EQ(palette_scroll_height(0), 12);
    EXPECT_FLOAT_EQ(palette_scroll_height(408), 420);
    EXPECT_FLOAT_EQ(palette_scroll_height(409), 420);
}

TEST(PaletteGeometry, HeadersOpenEachGroupAndRowsFollow) {
    // An empty list has no headers or rows but still keeps a height of 65.4, the value the second
    // window case above passes in.
    EXPECT_EQ(palette_list_layout({}), (PaletteListLayout{{}, {}, 65.4f}));

    const PaletteListLayout one = palette_list_layout({"Actions"});
    EXPECT_EQ(one.header_top, (std::vector<std::optional<float>>{4.0f}));
    EXPECT_EQ(one.row_top, (std::vector<float>{4 + 27.95f}));
    EXPECT_FLOAT_EQ(one.height, 4 + 27.95f + 32);

    const PaletteListLayout three = palette_list_layout({"Actions", "Actions", "Connections"});
    // header_top has one entry per row, empty where the row continues the group above it. The size
    // check has to end the test before the indexing below.
    ASSERT_EQ(three.header_top.size(), 3u);
    EXPECT_FLOAT_EQ(*three.header_top[0], 4);
    EXPECT_EQ(three.header_top[1], std::nullopt);
    // 8 px before a later header.
    EXPECT_FLOAT_EQ(*three.header_top[2], 4 + 27.95f + 64 + 8);
    EXPECT_FLOAT_EQ(three.row_top[0], 31.95f);
    EXPECT_FLOAT_EQ(three.row_top[1], 63.95f);
    EXPECT_FLOAT_EQ(three.row_top[2], 4 + 27.95f + 64 + 8 + 27.95f);
    EXPECT_FLOAT_EQ(three.height, three.row_top[2] + 32);
}

// A range is a half-open pair of byte offsets into the title, though the search runs over the
// lowered text. Offsets carry over only if both have the same byte length.
TEST(PaletteHighlight, FirstMatchOnlyWhenTheLoweringKeptTheBytes) {
    struct Case {
        std::string_view title, lower, query;
        Range range;
    };
    // Some literals are split before "b" because a hex escape takes in each hex digit that follows
    // it, and b is one.
    for (const Case& c : std::vector<Case>{
             {"Boiler", "boiler", "oil", std::pair{1u, 4u}},
             {"Boiler", "boiler", "boiler", std::pair{0u, 6u}},
             {"Boiler", "boiler", "", std::nullopt},
             {"Boiler", "boiler", "rtu", std::nullopt},
             {"Pump pump", "pump pump", "pump", std::pair{0u, 4u}},   // the first occurrence
             {"\xc3\x9cnit", "\xc3\xbcnit", "n", std::pair{2u, 3u}},  // Ünit: same length, other bytes
             {"\xc3\x9cnit", "\xc3\xbcnit", "\xc3\xbc", std::pair{0u, 2u}},
             // A match that would cut a character in two.
             {"\xc3\x84"
              "b",
              "\xc3\xa4"
              "b",
              "\xa4"
              "b",
              std::nullopt},
             // İzmir: U+0130 lowers to i and a combining dot, one byte longer.
             {"\xc4\xb0zmir", "i\xcc\x87zmir", "zmir", std::nullopt},
         }) {
        SCOPED_TRACE(std::string(c.title) + " / " + std::string(c.query));
        EXPECT_EQ(palette_highlight(c.title, c.lower, c.query), c.range);
    }
}

TEST(PaletteHighlight, TheModelsLowerTitleOfACapitalIWithDotIsLongerSoNothingIsHighlighted) {
    const app::PaletteItem item("Devices", Glyph::None, "\xc4\xb0zmir", "north");
    // The title takes 6 bytes and its lowered form 7. If the lengths were equal, the empty result
    // below would no longer test the length rule.
    ASSERT_NE(item.title_len, item.title.size());
    EXPECT_EQ(palette_highlight(item.title, std::string_view(item.search).substr(0, item.title_len), "zmir"),
              std::nullopt);
    const app::PaletteItem plain("Devices", Glyph::None, "Izmir", "north");
    EXPECT_EQ(
        palette_highlight(plain.title, std::string_view(plain.search).substr(0, plain.title_len), "zmir"),
        (Range{std::pair{1u, 5u}}));
}

}  // namespace
}  // namespace korvel::ui
