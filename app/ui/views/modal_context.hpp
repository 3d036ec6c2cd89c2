#pragma once
// What the application's dialogs are given for one frame, by reference from the application.
#include <cstdint>
#include <optional>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/shared.hpp"
#include "model/desktop/file_dialog.hpp"
#include "model/saved/state.hpp"
#include "model/views/connection/connection_test.hpp"
#include "model/views/connection/serial_port_picker.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/hand_on.hpp"

namespace korvel::ui {

// The write review is wider than the small dialogs.
inline constexpr float kReviewDialogWidth = 560;

// What the connection window starts off the GUI thread: port listings and connection tests.
struct ConnWindowServices {
    app::PortScanStarter start_port_scan;
    app::ConnTestContext test;
};

// The status stays read-locked (or fixed) for the whole frame.
struct ModalContext {
    Kit& kit;
    const engine::SharedState& status;
    std::vector<engine::EngineCommand>& engine_queue;
    std::vector<app::AppAction>& actions;
    std::optional<app::PendingToast>& toast;  // a later request of the frame replaces an earlier one
    std::uint64_t& last_request_id;           // the application's one counter of write requests
    core::AddressNotation notation = core::AddressNotation::Protocol;
    bool topmost = true;                // false while another modal layer (the command palette) stands above
    const app::Store* store = nullptr;  // the saved connections, maps and secret store, for the forms
    app::RedrawRequest wake;            // asks for a frame from a worker thread
    const ConnWindowServices* conn = nullptr;  // none: the window lists no ports and tests nothing

    DialogContext dialog() const { return DialogContext{kit, topmost}; }
};

}  // namespace korvel::ui
