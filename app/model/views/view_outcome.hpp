#pragma once
// What one frame of a view's model step asks of the application: commands for the engine, actions for
// the application object, and at most one toast. The draw file hands it on unchanged.
#include <optional>
#include <vector>

#include "korvel/engine/commands.hpp"
#include "model/actions/actions.hpp"
#include "model/workbench/app_state.hpp"

namespace korvel::app {

struct ViewOutcome {
    std::vector<engine::EngineCommand> commands;
    std::vector<AppAction> actions;
    std::optional<PendingToast> toast;  // a later toast of the same frame replaces an earlier one
};

}  // namespace korvel::app
