#pragma once
// An environment variable's value, read once where the program needs it.
#include <optional>
#include <string>

namespace korvel::app {

// The value of `name`; none when it is unset (an empty value is a value).
std::optional<std::string> env_value(const char* name);

}  // namespace korvel::app
