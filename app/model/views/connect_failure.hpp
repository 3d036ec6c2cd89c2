#pragma once
// What the panel of a tab whose connection failed to connect does with its two buttons.
#include <string>

#include "model/actions/view_outcome.hpp"

namespace korvel::app {

struct ConnectFailureInput {
    bool retry = false;  // "Retry"
    bool edit = false;   // "Edit connection"
};

// Retry connects the connection once more; Edit connection raises the tab's `edit_request`, which the
// tab turns into the connection window.
ViewOutcome connect_failure_step(const std::string& connection, const ConnectFailureInput& in, bool& edit_request);

}  // namespace korvel::app
