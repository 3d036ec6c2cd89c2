#pragma once
// The connection window ("New connection", "Edit {}"): the dialog frame with the navigation of its
// sections on the left, the selected section's form in a scrolling body, and the footer.
#include <optional>

#include "korvel/engine/shared.hpp"
#include "model/actions/actions.hpp"
#include "model/saved/state.hpp"
#include "model/views/connection/connection_window.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/views/modal_context.hpp"

namespace korvel::ui {

inline constexpr float kConnWindowWidth = 780;
inline constexpr float kConnWindowHeight = 640;

// What the form reads besides its window: the saved state, the engine's connections, the toast slot.
struct ConnFormContext {
    const app::Store& store;
    const engine::SharedState& status;
    std::optional<app::PendingToast>& toast;
    app::RedrawRequest wake;  // asks for a frame from a worker thread (a file dialog's answer)
    const ConnWindowServices* services = nullptr;  // port listings and tests; none lists and tests nothing
};

// One frame of the window of `request`, whose state it makes in its first frame. Returns whether the
// window stays open; closing drops the draft.
bool show_connection_window(ModalContext& ctx, app::modal::ConnectionWindow& request);

// The footer: "Test connection" with the last test's line, then "Cancel", "Save" and "Save and connect".
// Returns false when the window is to close without a save (Cancel); a save is only asked for here.
bool show_new_conn_footer(Ui& ui, const ConnWindowServices* services, app::ConnDialog& dialog);

// The body of the selected section, `dialog`'s form, in a scope as wide as the body.
void show_new_conn_form(Ui& ui, ConnFormContext& ctx, app::ConnDialog& dialog);
// The transport section: the serial line, or the network endpoint, or the simulator's endpoints, then
// the first device or the devices of the edited connection.
void show_transport_section(Ui& ui, ConnFormContext& ctx, app::ConnDialog& dialog);
// The SSH tunnel's fields under the form's switch; greyed while the tunnel is off.
void show_ssh_section(Ui& ui, ConnFormContext& ctx, app::ConnDialog& dialog);

}  // namespace korvel::ui
