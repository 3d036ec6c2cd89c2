// The inter-frame delay choices: the automatic t3.5 label and the fixed gaps.
#include "model/views/connection/inter_frame_choices.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::app {
namespace {

// Checks how the inter-frame delay is turned into the rows of a choice field. The automatic row's
// text is computed from the draft's baud rate and framing, fixed gaps are formatted from
// microseconds, and inter_frame_choices joins both and marks the row that matches the draft.
TEST(AutoGapLabel, TheT35OfTheRateUpTo19200AndFixedAbove) {
    // The gap is 38.5 bit times, 3.5 characters of 11 bits: 38.5 / 9600 s is 4.01 ms, shown as
    // 4.0. The framing is printed but does not change the figure, as 8N1 and 7E1 use 11 bits too.
    // Rate 0 is reckoned as 1, which gives 38500 ms.
    const struct {
        std::uint32_t baud;
        const char* framing;
        const char* label;
    } cases[] = {
        {9600, "8E1", "t3.5 (auto: 4.0 ms at 9600 8E1, 1.75 ms above 19200)"},  // 4010 us
        {19200, "8N1", "t3.5 (auto: 2.0 ms at 19200 8N1, 1.75 ms above 19200)"},
        {1200, "8E1", "t3.5 (auto: 32.1 ms at 1200 8E1, 1.75 ms above 19200)"},  // 32083 us
        {4800, "7E1", "t3.5 (auto: 8.0 ms at 4800 7E1, 1.75 ms above 19200)"},
        {0, "8E1", "t3.5 (auto: 38500.0 ms at 0 8E1, 1.75 ms above 19200)"},  // no division by zero
        {19201, "8E1", "t3.5 (auto: 1.75 ms, fixed above 19200)"},
        {38400, "8N1", "t3.5 (auto: 1.75 ms, fixed above 19200)"},
    };
    for (const auto& c : cases) EXPECT_EQ(auto_gap_label(c.baud, c.framing), c.label) << c.baud;
}

TEST(GapLabel, WholeMillisecondsOrTwoDecimals) {
    // Multiples of 1000 us, 0 among them, print without decimals. Others get two, so 1234 us reads
    // "1.23 ms".
    const std::pair<std::uint32_t, const char*> cases[] = {
        {5000, "5 ms"},    {20000, "20 ms"}, {3000, "3 ms"}, {1750, "1.75 ms"},
        {1234, "1.23 ms"}, {500, "0.50 ms"}, {0, "0 ms"},
    };
    for (const auto& [us, label] : cases) EXPECT_EQ(gap_label(us), label) << us;
}

TEST(InterFrameChoices, TheFixedListThenASavedGapAtTheEnd) {
    const std::string auto_9600 = "t3.5 (auto: 4.0 ms at 9600 8E1, 1.75 ms above 19200)";
    // An empty gap means automatic and selects row 0. A gap outside the fixed rows is added as row
    // 4.
    const struct {
        std::optional<std::uint32_t> gap;
        std::vector<std::string> texts;
        std::size_t current;
    } cases[] = {
        {std::nullopt, {auto_9600, "5 ms", "10 ms", "20 ms"}, 0},
        {10000, {auto_9600, "5 ms", "10 ms", "20 ms"}, 2},
        {1750, {auto_9600, "5 ms", "10 ms", "20 ms", "1.75 ms"}, 4},
        {3000, {auto_9600, "5 ms", "10 ms", "20 ms", "3 ms"}, 4},
        {50000, {auto_9600, "5 ms", "10 ms", "20 ms", "50 ms"}, 4},  // not sorted in
    };
    for (const auto& c : cases) {
        ConnDraft d;
        d.baud = 9600;
        d.framing = "8E1";
        d.inter_frame_us = c.gap;
        const auto choices = inter_frame_choices(d);
        EXPECT_EQ(choices.texts, c.texts);
        ASSERT_EQ(choices.values.size(), c.texts.size());
        EXPECT_EQ(choices.values[0], std::nullopt);
        EXPECT_EQ(choices.current, c.current);
        // Reading the value back at the current row must give the draft's own gap, so texts and
        // values have to stay in step.
        EXPECT_EQ(choices.values[c.current], c.gap);
        EXPECT_EQ(choices.shown, c.texts[c.current]);
    }
}

}  // namespace
}  // namespace korvel::app
