/*
 * Copies the value out, so later changes to the environment cannot reach the result.
 */
#include "model/saved/env.hpp"

#include <cstdlib>

namespace korvel::app {

std::optional<std::string> env_value(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

}  // namespace korvel::app
