/*
 * Picks the drawing function by the type of dialog the modal slot holds and returns one kind of
 * outcome for all of them. Confirm and site rename build their outcome themselves, while the
 * larger windows only report whether they stay open.
 */
#include "ui/application/modal_host.hpp"

#include <variant>

#include "korvel/core/overloaded.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/views/connection/connection_window.hpp"
#include "ui/views/device/write_review.hpp"
#include "ui/views/transfer/transfer_window.hpp"

namespace korvel::ui {
namespace {

// Everything but the open flag keeps its default value.
app::ModalOutcome open_while(bool stays_open) {
    app::ModalOutcome out;
    out.stays_open = stays_open;
    return out;
}

}  // namespace

// The visitor has no catch-all, so a new dialog type does not compile until it gets a case here.
app::ModalOutcome show_modals(ModalContext& ctx, app::ModalRequest& modal) {
    return std::visit(
        core::Overloaded{
            [&](app::modal::Confirm& m) { return show_confirm(ctx.dialog(), m); },
            [&](app::modal::SiteRename& m) { return show_rename_site(ctx.dialog(), m); },
            [&](app::modal::WriteReview& m) { return open_while(show_write_review_modal(ctx, m)); },
            [&](app::modal::ConnectionWindow& m) { return open_while(show_connection_window(ctx, m)); },
            [&](app::modal::Transfer& m) { return open_while(show_transfer_dialog(ctx, m)); },
        },
        modal);
}

}  // namespace korvel::ui
