#pragma once
// The connection window ("New connection", "Edit {}"): the dialog frame with the navigation of its
// sections on the left, the selected section's form in a scrolling body, and the footer. The draw files
// only draw; what the user did goes to the window's step (model/views/connection/conn_window_step.hpp).
#include "model/actions/actions.hpp"
#include "model/views/connection/conn_window_step.hpp"
#include "ui/views/modal_context.hpp"

namespace korvel::ui {

inline constexpr float kConnWindowWidth = 780;
inline constexpr float kConnWindowHeight = 640;

// What the form's draw functions work with for one frame: the window (whose text fields edit the draft's
// texts in place), what the frame shows, and the input record that gathers what the user did.
struct ConnForm {
    app::ConnDialog& dialog;
    const app::ConnWindowFrame& frame;
    app::ConnWindowInput& in;
};

// One frame of the window of `request`, whose state it makes in its first frame. Returns whether the
// window stays open; closing drops the draft.
bool show_connection_window(ModalContext& ctx, app::modal::ConnectionWindow& request);

// The footer: "Test connection" with the last test's line, then "Cancel", "Save" and "Save and connect".
void show_new_conn_footer(Ui& ui, ConnForm& form);

// The body of the selected section, the window's form, in a scope as wide as the body.
void show_new_conn_form(Ui& ui, ConnForm& form);
// The transport section: the serial line, or the network endpoint, or the simulator's endpoints, then
// the first device or the devices of the edited connection.
void show_transport_section(Ui& ui, ConnForm& form);
// The SSH tunnel's fields under the form's switch; greyed while the tunnel is off.
void show_ssh_section(Ui& ui, ConnForm& form);

}  // namespace korvel::ui
