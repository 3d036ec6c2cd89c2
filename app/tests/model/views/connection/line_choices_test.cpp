// The serial line's choices: baud rates, framing codes and their descriptions.
#include "model/views/connection/line_choices.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::app {
namespace {

using core::LineSettings;
using core::Parity;

// Checks the choices for a serial line in both directions: line settings become a framing code,
// and a code becomes rows and a description. The form offers four codes, and the tests fix what
// happens to values outside them. A valid framing from a saved connection gets a row of its own,
// while an unlisted baud rate is merely shown.
TEST(FramingCode, OnlyTheFourCodesOfTheFormAndOtherwise8E1) {
    // Data bits, parity and stop bits must all match one of the four codes. Even parity with 2
    // stop bits matches none, so it becomes "8E1" and not the nearest code.
    const struct {
        LineSettings line;
        const char* code;
    } cases[] = {
        {{9600, 8, Parity::None, 2}, "8N2"},  // the baud plays no part
        {{115200, 8, Parity::None, 1}, "8N1"}, {{19200, 8, Parity::Even, 1}, "8E1"},
        {{1200, 8, Parity::Odd, 1}, "8O1"},    {{19200, 7, Parity::Even, 1}, "8E1"},
        {{19200, 8, Parity::Odd, 2}, "8E1"},   {{19200, 8, Parity::Even, 2}, "8E1"},
        {{19200, 5, Parity::None, 1}, "8E1"},
    };
    for (const auto& c : cases) {
        const std::string_view code = framing_code(c.line);
        EXPECT_EQ(code, c.code);
        // A constant of the table, not a text made for the call.
        bool in_table = false;
        // Compares addresses, because equal text would also be found in a copy. A view into a
        // temporary string would dangle once the call returned, whereas one into the table does
        // not.
        for (const FramingEntry& e : kFramingTable) in_table = in_table || e.code.data() == code.data();
        EXPECT_TRUE(in_table) << c.code;
    }
}

TEST(FramingChoices, TheFourCodesAndASavedOneTheFormLacks) {
    // "7E1" and "8O2" are well-formed codes, so each is added as row 4 and selected. "x" and "9600
    // 7E1" are not, so they add no row and leave current empty.
    const struct {
        const char* draft;
        std::vector<std::string> codes;
        std::optional<std::size_t> current;
    } cases[] = {
        {"8E1", {"8N1", "8E1", "8O1", "8N2"}, 1},
        {"8N2", {"8N1", "8E1", "8O1", "8N2"}, 3},
        {"7E1", {"8N1", "8E1", "8O1", "8N2", "7E1"}, 4},
        {"8O2", {"8N1", "8E1", "8O1", "8N2", "8O2"}, 4},
        {"x", {"8N1", "8E1", "8O1", "8N2"}, std::nullopt},
        {"9600 7E1", {"8N1", "8E1", "8O1", "8N2"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const Choices<std::string> choices = framing_choices(c.draft);
        EXPECT_EQ(choices.values, c.codes) << c.draft;
        EXPECT_EQ(choices.texts, c.codes) << c.draft;
        EXPECT_EQ(choices.current, c.current) << c.draft;
        // The field shows the draft's text unchanged, even when it is no framing code.
        EXPECT_EQ(choices.shown, c.draft);
    }
}

TEST(FramingDescription, TheTablesTextsAndTheSameWordingForOthers) {
    // Codes outside the form's four are described from their three characters, so "7E2" gives 7
    // data bits, even parity and the plural "2 stop bits". The Modbus remark belongs to "8E1"
    // alone. An unsupported digit or parity letter, or an empty code, gives no description.
    const struct {
        const char* code;
        std::optional<std::string> description;
    } cases[] = {
        {"8N1", "8 data bits, no parity, 1 stop bit"},
        {"8E1", "8 data bits, even parity, 1 stop bit (Modbus default)"},
        {"8O1", "8 data bits, odd parity, 1 stop bit"},
        {"8N2", "8 data bits, no parity, 2 stop bits"},
        {"7E1", "7 data bits, even parity, 1 stop bit"},
        {"8O2", "8 data bits, odd parity, 2 stop bits"},
        {"7E2", "7 data bits, even parity, 2 stop bits"},
        {"9N1", std::nullopt},
        {"8X1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(framing_description(c.code), c.description) << c.code;
}

TEST(BaudChoices, FiveRatesAndTheDraftsRateShownAsItIs) {
    const std::vector<std::string> rates = {"9600", "19200", "38400", "57600", "115200"};
    const Choices<std::uint32_t> common = baud_choices(19200);
    EXPECT_EQ(common.texts, rates);
    EXPECT_EQ(common.values, (std::vector<std::uint32_t>(kBaudChoices.begin(), kBaudChoices.end())));
    EXPECT_EQ(common.current, 1u);
    EXPECT_EQ(common.shown, "19200");

    // A rate of 4800 leaves the five rows as they are and selects none, yet the field still shows
    // it, so opening the form does not hide a saved rate.
    const Choices<std::uint32_t> saved = baud_choices(4800);
    EXPECT_EQ(saved.texts, rates);  // not added to the list
    EXPECT_EQ(saved.current, std::nullopt);
    EXPECT_EQ(saved.shown, "4800");
}

}  // namespace
}  // namespace korvel::app
