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

// The title of the window a placeholder stands in for.
inline constexpr std::string_view transfer_window_title = "Import and export connections";

// A window that is not built yet: its title, the words that say so and a Close button. Returns
// whether it stays open; it queues nothing.
bool show_window_placeholder(const DialogContext& ctx, std::string_view title);

}  // namespace korvel::ui
