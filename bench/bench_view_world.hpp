#pragma once
// What a view's frame reads and writes in a benchmark: the demo world's published status, a store and
// the frame's queues, with the context a view is drawn in.
#include <cstdint>
#include <optional>
#include <vector>

#include "model/fixture/fixture.hpp"
#include "model/saved/state.hpp"
#include "ui/kit/ui.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::bench {

struct ViewWorld {
    app::StatusSnapshot status = app::build_fixture();
    app::Store store;
    std::vector<engine::EngineCommand> queue;
    std::vector<app::AppAction> actions;
    std::optional<app::PendingToast> toast;
    std::optional<app::ModalRequest> modal;
    std::uint64_t last_request_id = 0;

    ui::ViewContext context(const ui::Ui& ui) {
        return ui::ViewContext{ui.theme(), status,          store, queue, actions, toast,
                               modal,      last_request_id, core::AddressNotation::Protocol, true};
    }
};

}  // namespace korvel::bench
