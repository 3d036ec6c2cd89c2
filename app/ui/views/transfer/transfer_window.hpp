#pragma once
// The "Import and export connections" window: the export option and button, the candidate list of a
// file read for import with its selection, the outcome of the last import, and the footer.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/actions/actions.hpp"
#include "model/views/transfer/transfer_window.hpp"
#include "ui/views/modal_context.hpp"

namespace korvel::ui {

inline constexpr float kTransferWindowWidth = 640;
inline constexpr std::string_view kTransferWindowTitle = "Import and export connections";

// What the body reads and edits for one frame, and the presses it reports.
struct TransferBodyArgs {
    bool busy = false;  // a file dialog is open: the option and the three action buttons are disabled
    bool& include_passwords;
    const std::optional<app::ExportOutcome>& last_export;
    std::optional<app::ImportCandidates>& candidates;  // the selection is edited in place
    const std::optional<app::ImportOutcome>& last_import;
    const std::optional<std::string>& status;
    bool export_clicked = false;
    bool choose_file_clicked = false;
    bool import_clicked = false;
    bool footer_close_clicked = false;
};

// The body between the window's header and footer.
void show_transfer_body(Ui& ui, TransferBodyArgs& args);
// The footer: the status at the left, "Close" and, with candidates, the import button at the right.
void show_transfer_footer(Ui& footer, TransferBodyArgs& args);

// One frame of the window of `request`, whose state it makes in its first frame. Returns whether the
// window stays open. The file work of the frame runs after it, through `run_transfer_work`.
bool show_transfer_dialog(ModalContext& ctx, app::modal::Transfer& request);

}  // namespace korvel::ui
