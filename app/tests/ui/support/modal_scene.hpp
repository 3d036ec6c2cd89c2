#pragma once
// The modal host drawn in a test: what the application hands it each frame, the modal slot and the
// actions it collected.
#include <cstdint>
#include <optional>
#include <vector>

#include "model/actions/modal_step.hpp"
#include "ui/application/modal_host.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui::testing {

struct ModalScene {
    engine::SharedState status;
    app::Store store;
    std::vector<engine::EngineCommand> queue;
    std::optional<app::PendingToast> toast;
    std::uint64_t last_request_id = 0;
    std::optional<app::ModalRequest> slot;
    std::vector<app::AppAction> actions;
    bool topmost = true;
    void draw(Ui& ui) {
        ModalContext ctx{ui.kit(), status, queue, toast, last_request_id};
        ctx.topmost = topmost;
        ctx.store = &store;
        app::run_modal_step(slot, actions, [&](app::ModalRequest& m) { return show_modals(ctx, m); });
    }
};

}  // namespace korvel::ui::testing
