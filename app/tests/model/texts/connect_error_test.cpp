#include "model/texts/connect_error.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

TEST(ConnectErrorTitle, RulesInOrder) {
    struct Case {
        std::string error;
        const char* title;
    };
    const std::vector<Case> cases = {
        {"Connection refused (os error 111)", "Connection refused"},
        {"Connection refused", "Connection refused"},
        {"connect: TIMED OUT", "Connection timed out"},
        {"Read Timeout after 300 ms", "Connection timed out"},
        {"Connection timed out", "Connection timed out"},
        {"open /dev/ttyUSB0: Permission denied", "Permission denied"},
        {"No such file or directory (os error 2)", "Port not found"},
        {"device NOT FOUND", "Port not found"},
        {"Network is unreachable", "Connection failed"},
        {"", "Connection failed"},
        // The first rule in the order wins.
        {"permission denied, then refused", "Connection refused"},
        {"timed out, then refused", "Connection refused"},
        {"permission denied: timeout", "Connection timed out"},
        {"not found after timeout", "Connection timed out"},
        {"no such file; permission denied", "Permission denied"},
        // Only ASCII letters fold; "É" stays two bytes and "REFUSÉD" does not match "refused".
        {"REFUS\xC3\x89"
         "D",
         "Connection failed"},
        {"\xC3\x89tat: REFUSED", "Connection refused"},
        // Pieces must be whole: "time out" is neither "timed out" nor "timeout".
        {"time out", "Connection failed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_connect_error(c.error, std::nullopt), c.title) << c.error;
    }
}

TEST(ConnectErrorTitle, EndpointFollowsAfterOneBlank) {
    EXPECT_EQ(classify_connect_error("Connection refused (os error 111)", "10.0.0.5:502"),
              "Connection refused 10.0.0.5:502");
    EXPECT_EQ(classify_connect_error("", "[::1]:1502"), "Connection failed [::1]:1502");
    EXPECT_EQ(classify_connect_error("timeout", std::nullopt), "Connection timed out");
}

}  // namespace
}  // namespace korvel::app
