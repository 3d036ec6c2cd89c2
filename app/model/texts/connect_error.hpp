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

// The failure's title, followed by a blank and `endpoint` when there is one.
std::string classify_connect_error(std::string_view error, std::optional<std::string_view> endpoint);

}  // namespace korvel::app
