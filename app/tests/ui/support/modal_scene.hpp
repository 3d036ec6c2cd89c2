#pragma once
// The modal host drawn in a test, over what a view reads and writes: its modal slot is `modal`, and the
// actions it collected go to `actions`.
#include "model/actions/modal_step.hpp"
#include "ui/application/modal_host.hpp"
#include "ui/support/view_world.hpp"

namespace korvel::ui::testing {

struct ModalScene : Views {
    bool topmost = true;
    const ConnWindowServices* conn = nullptr;  // the connection window's port listings and tests
    void draw(Ui& ui) {
        ModalContext ctx{ui.kit(), status, queue, actions, toast, last_request_id};
        ctx.topmost = topmost;
        ctx.store = &store;
        ctx.conn = conn;
        app::run_modal_step(modal, actions, [&](app::ModalRequest& m) { return show_modals(ctx, m); });
    }
};

}  // namespace korvel::ui::testing
