#pragma once
// The "Import and export connections" window's decisions, apart from its drawing: its state between
// frames, what a frame shows (`transfer_frame`), what the user's input does (`transfer_step`: the start
// request, the file dialogs it opens and polls, the candidates chosen), and the work that runs after the
// frame (writing the export, reading a file into candidates, applying the import). Nothing here needs a
// frame.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korvel/engine/commands.hpp"
#include "model/actions/actions.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/desktop/file_dialog.hpp"
#include "model/desktop/secrets.hpp"
#include "model/saved/state.hpp"
#include "model/views/transfer/transfer_rows.hpp"
#include "model/workbench/app_state.hpp"

namespace korvel::app {

inline constexpr std::string_view kTransferFileName = "connections.json";
// The most an imported file may hold: far above any real export.
inline constexpr std::size_t kImportFileLimit = 16u << 20;

enum class TransferDialogKind : std::uint8_t { Export, Import };

// How the window reaches the desktop. Tests put their own.
struct TransferDesktop {
    std::function<DialogHandle()> save_dialog;  // "Export connections", suggesting connections.json
    std::function<DialogHandle()> open_dialog;  // "Import connections"
    std::function<std::filesystem::path()> start_folder;
};
// The desktop's file dialogs, asking for a frame through `redraw` when they answer.
TransferDesktop desktop_transfer_dialogs(RedrawRequest redraw);

struct TransferState {
    TransferMode start = TransferMode::ImportAndExport;  // taken in the first frame
    TransferDialogKind pending_kind = TransferDialogKind::Export;
    std::optional<DialogHandle> pending;
    // The dialog's answer taken in the frame; handled after the frame, outside the engine's lock.
    std::optional<std::pair<TransferDialogKind, DialogResult>> answer;
    bool import_asked = false;
    std::optional<ImportCandidates> candidates;
    std::optional<ImportOutcome> last_import;
    std::optional<std::string> status;
    std::optional<ExportOutcome> last_export;
    bool include_passwords = false;
    // None: the desktop's, made by the first frame.
    std::optional<TransferDesktop> desktop;
};

TransferState open_transfer_state(TransferMode start);
// The state of the request's window, made in its first frame with the desktop's file dialogs (those that
// ask for a frame through `wake` when they answer) unless it has dialogs of its own.
TransferState& transfer_window_state(modal::Transfer& request, RedrawRequest wake);

// A file dialog of the window is open.
inline bool transfer_busy(const TransferState& s) {
    return s.pending.has_value();
}

// What a frame of the window shows besides the state's own texts and rows.
struct TransferFrame {
    // A file dialog is open, or its answer waits for the work after the frame: the option and the three
    // action buttons are disabled.
    bool busy = false;
    std::string_view choose_label;           // "Choose file…", or "Choose another file…" with candidates
    std::optional<std::string> exported;     // "Exported {} connections." after an export
    std::optional<std::string> imported;     // "Imported {} connections.…" after an import
    SelectAllState select_all;               // with candidates
    std::string selection_count;             // "{} of {} selected", with candidates
    std::size_t selected = 0;                // the candidates chosen
    std::string import_label;                // "Import {} connections"
};
TransferFrame transfer_frame(const TransferState& state);

// What the user did in one frame, as the draw file saw it.
struct TransferInput {
    bool include_passwords_clicked = false;
    bool export_file = false;
    bool choose_file = false;
    std::optional<std::size_t> row_clicked;  // a candidate row
    bool select_all_clicked = false;
    bool import = false;
    bool close_footer = false;
    bool close_header = false;
    bool dismissed = false;  // a click beside the window, or Escape
};

struct TransferStep {
    bool stays_open = true;
    // The step changed what the frame drew: it is better not shown, and the next one drawn at once.
    bool redraw = false;
};
// The end of a frame: the start request (once), the open dialog's answer when it came, then the input:
// the option, the dialogs started while none is open, the candidates chosen, the import asked for, and
// the closing gestures. The file work runs after the frame (`run_transfer_work`).
TransferStep transfer_step(TransferState& state, const TransferInput& input);

// What the work after the frame hands to the application.
struct TransferRun : ViewOutcome {
    bool profiles_changed = false;
};
// Handles the dialog's answer and the asked import, if any; none when there was nothing to do.
std::optional<TransferRun> run_transfer_work(TransferState& state, Store& store, SecretStore& secrets);

// Writes the export's text to a chosen path, created or replaced in place. A file with secrets is
// private: created 0600, and an existing one made 0600 before a byte is written. No folder is created.
IoResult write_export_file(const std::filesystem::path& path, std::string_view text, bool with_secrets);
// The same to a new file: `base`, or "-2", "-3", ... before its extension; the path written.
core::Result<std::filesystem::path, IoError> write_new_export_file(const std::filesystem::path& base,
                                                                   std::string_view text, bool with_secrets);

}  // namespace korvel::app
