/*
 * Turns the failure panel's presses into a connect command and a flag it only raises, never
 * clears.
 */
#include "model/views/connect_failure.hpp"

namespace korvel::app {

ViewOutcome connect_failure_step(const std::string& connection, const ConnectFailureInput& in, bool& edit_request) {
    ViewOutcome out;
    if (in.retry) out.commands.emplace_back(engine::cmd::Connect{connection});
    if (in.edit) edit_request = true;
    return out;
}

}  // namespace korvel::app
