#pragma once
// The "Import and export connections" window: the export option and button, the candidate list of a
// file read for import with its selection, the outcome of the last import, and the footer.
#include <string_view>

#include "model/actions/actions.hpp"
#include "model/views/transfer/transfer_window.hpp"
#include "ui/views/modal_context.hpp"

namespace korvel::ui {

inline constexpr float kTransferWindowWidth = 640;
inline constexpr std::string_view kTransferWindowTitle = "Import and export connections";

// The body between the window's header and footer, and the footer: the status at the left, "Close"
// and, with candidates, the import button at the right. They draw the state and the frame and put what
// the user did into `in`.
void show_transfer_body(Ui& ui, const app::TransferState& state, const app::TransferFrame& frame,
                        app::TransferInput& in);
void show_transfer_footer(Ui& footer, const app::TransferState& state, const app::TransferFrame& frame,
                          app::TransferInput& in);

// One frame of the window of `request`, whose state it makes in its first frame. Returns whether the
// window stays open. The file work of the frame runs after it, through `run_transfer_work`.
bool show_transfer_dialog(ModalContext& ctx, app::modal::Transfer& request);

}  // namespace korvel::ui
