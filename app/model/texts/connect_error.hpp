#pragma once
// The words for the error text of a failed connect, that a person can act on: a short word for the
// explorer's row and a title for the Problems panel and the banners, both from one table so that the
// places never disagree.
#include <optional>
#include <string>
#include <string_view>

namespace korvel::app {

struct ConnectFailureWords {
    std::string_view word;   // "refused", "port in use", "no permission", ... or "failed"
    std::string_view title;  // "Connection refused", "Port in use", "Permission denied", ...
    bool operator==(const ConnectFailureWords&) const = default;
};

// The first rule whose piece the error contains (ASCII letters folded), else "failed" and
// "Connection failed".
ConnectFailureWords connect_failure_words(std::string_view error);

// Why the connect failed, as the system said it, where the failure's title says no more than
// "Connection failed": the error text without the "{subject}: " it starts with when it names the port or
// host shown beside it ("/dev/ttyS0: Inappropriate ioctl for device" → "Inappropriate ioctl for device").
// Empty when the title names the reason itself ("Permission denied") or the text is empty.
std::string connect_failure_reason(std::string_view error, std::string_view subject);

// The title of a failed connection's line in the Problems list: the failure's title, or, where that says
// no more than "Connection failed", "Connection failed: {reason}".
std::string connect_problem_title(std::string_view error, std::string_view subject);

// The failure's title, followed by a blank and `endpoint` when there is one.
std::string classify_connect_error(std::string_view error, std::optional<std::string_view> endpoint);

}  // namespace korvel::app
