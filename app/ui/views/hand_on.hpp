#pragma once
// The one way a view hands its step's outcome to the frame: commands and actions in order, the toast
// over any earlier one of the frame. A context is a `ViewContext` or a `ModalContext`.
#include <utility>

#include "model/actions/view_outcome.hpp"

namespace korvel::ui {

template <typename Context>
void hand_on(Context& ctx, app::ViewOutcome out) {
    for (engine::EngineCommand& c : out.commands) ctx.engine_queue.push_back(std::move(c));
    for (app::AppAction& a : out.actions) ctx.actions.push_back(std::move(a));
    if (out.toast) ctx.toast = std::move(out.toast);
}

}  // namespace korvel::ui
