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
        {"Network is unreachable", "Host unreachable"},
        {"Address already in use", "Port in use"},
        {"SSH host key mismatch for bastion", "SSH host key changed"},
        {"", "Connection failed"},
        // The first rule in the order wins.
        {"permission denied, then refused", "Connection refused"},
        {"timed out, then refused", "Connection refused"},
        {"permission denied: timeout", "Permission denied"},
        {"not found after timeout", "Port not found"},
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

// The explorer's word and the Problems panel's title of one failure come from the same rule, so the
// title always carries the word's meaning: never "Connection failed" beside "port in use".
TEST(ConnectErrorTitle, WordAndTitleFromOneRule) {
    struct Case {
        const char* error;
        ConnectFailureWords words;
    };
    const Case cases[] = {
        {"Address already in use (os error 98)", {"port in use", "Port in use"}},
        {"Device or resource busy", {"port in use", "Port in use"}},
        {"Connection refused (os error 111)", {"refused", "Connection refused"}},
        {"Access is denied.", {"no permission", "Permission denied"}},
        {"connect timed out after 3 s", {"timeout", "Connection timed out"}},
        {"Network is unreachable", {"unreachable", "Host unreachable"}},
        {"SSH handshake: bad key", {"failed", "Connection failed"}},
    };
    for (const Case& c : cases) EXPECT_EQ(connect_failure_words(c.error), c.words) << c.error;
}

TEST(ConnectErrorTitle, EndpointFollowsAfterOneBlank) {
    EXPECT_EQ(classify_connect_error("Connection refused (os error 111)", "10.0.0.5:502"),
              "Connection refused 10.0.0.5:502");
    EXPECT_EQ(classify_connect_error("", "[::1]:1502"), "Connection failed [::1]:1502");
    EXPECT_EQ(classify_connect_error("timeout", std::nullopt), "Connection timed out");
}

// A failure the title can only call "Connection failed" keeps the system's reason: on the Problems
// line and in the banner's detail. A title that names the reason itself needs none.
TEST(ConnectErrorTitle, ReasonOfAnUnnamedFailure) {
    const struct {
        const char* error;
        const char* subject;
        const char* reason;
        const char* title;
    } cases[] = {
        {"/dev/ttyS0: Inappropriate ioctl for device", "/dev/ttyS0", "Inappropriate ioctl for device",
         "Connection failed: Inappropriate ioctl for device"},
        {"/tmp/x: Input/output error", "/dev/ttyS0", "/tmp/x: Input/output error",
         "Connection failed: /tmp/x: Input/output error"},
        {"/dev/ttyS0:bad", "/dev/ttyS0", "/dev/ttyS0:bad", "Connection failed: /dev/ttyS0:bad"},
        {"  SSH handshake: bad key ", "", "SSH handshake: bad key", "Connection failed: SSH handshake: bad key"},
        {"/dev/ttyS0: Permission denied", "/dev/ttyS0", "", "Permission denied"},
        {"/dev/ttyUSB9: No such file or directory", "/dev/ttyUSB9", "", "Port not found"},
        {"", "/dev/ttyS0", "", "Connection failed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(connect_failure_reason(c.error, c.subject), c.reason) << c.error;
        EXPECT_EQ(connect_problem_title(c.error, c.subject), c.title) << c.error;
    }
}

}  // namespace
}  // namespace korvel::app
