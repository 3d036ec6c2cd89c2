#pragma once
// What one frame of a view's model step asks of the application: commands for the engine, actions for
// the application object, and at most one toast. The draw file hands it on unchanged.
#include <optional>
#include <utility>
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

// Appends `more` to `into`, as if one step had asked for both in turn.
inline void append_outcome(ViewOutcome& into, ViewOutcome more) {
    for (engine::EngineCommand& c : more.commands) into.commands.push_back(std::move(c));
    for (AppAction& a : more.actions) into.actions.push_back(std::move(a));
    if (more.toast) into.toast = std::move(more.toast);
}

}  // namespace korvel::app
