#pragma once
// One frame of the modal dialog: the request is taken out of its slot while the host runs it, so that
// whatever the dialog queues may open another modal without a reference into the slot going stale.
#include <optional>
#include <utility>
#include <vector>

#include "model/actions/actions.hpp"

namespace korvel::app {

// What the modal host reports after a frame of the dialog.
struct ModalOutcome {
    bool stays_open = false;
    std::vector<AppAction> actions;
};

// Runs `show(ModalRequest&) -> ModalOutcome` on the slot's modal, appends its actions to `actions`,
// and puts the modal back only when it stays open and nothing else was put into the slot meanwhile.
template <typename Show>
void run_modal_step(std::optional<ModalRequest>& slot, std::vector<AppAction>& actions, Show&& show) {
    if (!slot) return;
    std::optional<ModalRequest> modal = std::exchange(slot, std::nullopt);
    ModalOutcome outcome = std::forward<Show>(show)(*modal);
    for (AppAction& a : outcome.actions) actions.push_back(std::move(a));
    if (outcome.stays_open && !slot) slot = std::move(modal);
}

}  // namespace korvel::app
