#pragma once
// The modal host's own dialogs: the confirmation, the site's rename, and the placeholder of a window
// that is not built yet. Each draws one frame in the kit's dialog frame and says what it queued and
// whether it stays open.
#include <string>
#include <string_view>

#include "model/actions/actions.hpp"
#include "model/actions/modal_step.hpp"
#include "ui/kit/dialog.hpp"

namespace korvel::ui {

// A danger icon, the message, then "Cancel" and the confirm button at the right; only the confirm
// button queues the confirmation's action.
app::ModalOutcome show_confirm(const DialogContext& ctx, app::modal::Confirm& confirm);

// The new name in a field that has the focus; "Rename" (or Enter in the field) queues the rename of a
// trimmed name that is not empty and differs from the old one.
app::ModalOutcome show_rename_site(const DialogContext& ctx, app::modal::SiteRename& rename);

// Whether the connection window was asked for by the scan for serial ports (it opens on its transport).
bool opens_port_scan(const app::modal::ConnectionWindow& window);

// The titles of the windows a placeholder stands in for.
// "New connection", or "Edit {}" with the name of the saved connection being edited.
std::string connection_window_title(const app::modal::ConnectionWindow& window);
inline constexpr std::string_view transfer_window_title = "Import and export connections";

// A window that is not built yet: its title, the words that say so and a Close button. Returns
// whether it stays open; it queues nothing.
bool show_window_placeholder(const DialogContext& ctx, std::string_view title);

}  // namespace korvel::ui
