#pragma once
// The body of one editor tab: handed to the view of the tab's kind. Bus, traffic and scan bodies first
// find their connection's status and give way to the not-connected panel while its last connect has
// failed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/actions.hpp"
#include "model/chrome/shortcuts.hpp"
#include "model/saved/state.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/hand_on.hpp"

namespace korvel::ui {

// What every tab body gets for one frame. The status stays read-locked (or fixed) for the whole frame.
struct ViewContext {
    const ThemeColors& theme;
    const engine::SharedState& status;
    app::Store& store;
    std::vector<engine::EngineCommand>& engine_queue;
    std::vector<app::AppAction>& actions;
    std::optional<app::PendingToast>& toast;  // a later request of the frame replaces an earlier one
    std::optional<app::ModalRequest>& modal;
    std::uint64_t& last_request_id;  // the application's one counter of write requests
    core::AddressNotation notation = core::AddressNotation::Protocol;
    bool polling = true;
    std::function<void()> wake;  // asks for a frame from a worker thread (a file dialog's answer)
    app::ViewKeys* keys = nullptr;  // this frame's Ctrl+S and Ctrl+D, until a view takes them
};

// The shortcuts a view's step took: no later view of the frame sees them.
inline void hand_on_keys(ViewContext& ctx, const app::ViewKeys& taken) {
    if (ctx.keys == nullptr) return;
    if (taken.save) ctx.keys->save = false;
    if (taken.duplicate) ctx.keys->duplicate = false;
}

// Draws the tab's body into `ui`.
void show_tab_body(Ui& ui, ViewContext& ctx, app::TabViewState& state);

}  // namespace korvel::ui
