// The palette rows' derived search text.
#include "model/actions/ui_state.hpp"

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

TEST(PaletteText, LowerCaseAndSearchText) {
    EXPECT_EQ(to_lower_text("\xC3\x84RGER Flow"), "\xC3\xA4rger flow");
    EXPECT_EQ(to_lower_text("a\xFF"
                            "B"),
              "a\xFF"
              "b");  // invalid bytes kept
    const PaletteItem item("Registers", ui::Glyph::None, "Flow", "Unit 1");
    EXPECT_EQ(item.search, "flow unit 1");
    EXPECT_EQ(item.title_len, 4u);
}

}  // namespace
}  // namespace korvel::app
