#include "korvel/core/wipe.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvel::core {
namespace {

TEST(WipeString, ZeroesTheWholeBufferAndEmptiesIt) {
    std::string s(40, 'x');
    s.resize(8);
    const char* data = s.data();
    const std::size_t cap = s.capacity();
    wipe_string(s);
    EXPECT_TRUE(s.empty());
    ASSERT_EQ(s.data(), data);  // the same buffer, not a fresh one
    for (std::size_t i = 0; i < cap; ++i) EXPECT_EQ(data[i], '\0') << i;
    // A short string's inline buffer is wiped too.
    std::string small = "pw";
    const char* inline_data = small.data();
    wipe_string(small);
    EXPECT_EQ(inline_data[0], '\0');
    EXPECT_EQ(inline_data[1], '\0');
}

}  // namespace
}  // namespace korvel::core
