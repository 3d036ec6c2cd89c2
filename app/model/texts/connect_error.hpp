#pragma once
// A short title for the error text of a failed connect, that a person can act on.
#include <optional>
#include <string>
#include <string_view>

namespace korvel::app {

// "Connection refused", "Connection timed out", "Permission denied", "Port not found" or
// "Connection failed", followed by a blank and `endpoint` when there is one.
std::string classify_connect_error(std::string_view error, std::optional<std::string_view> endpoint);

}  // namespace korvel::app
