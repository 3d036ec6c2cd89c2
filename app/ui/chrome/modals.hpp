#pragma once
// The modal host's own dialogs: the confirmation and the site's rename. Each draws one frame in the
// kit's dialog frame and says what it queued and whether it stays open.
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

}  // namespace korvel::ui
