#pragma once
// The "Import and export connections" window's model: its state between frames, the start request and
// the file dialogs it polls, the presses of its body, and the work that runs after the frame (writing
// the export, reading a file into candidates, applying the import).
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

// A file dialog of the window is open.
inline bool transfer_busy(const TransferState& s) {
    return s.pending.has_value();
}

// Before the body draws: the start request (once), then the open dialog's answer when it came.
void transfer_frame_start(TransferState& state);

// What the body and the frame reported in one frame.
struct TransferPresses {
    bool export_file = false;
    bool choose_file = false;
    bool import = false;
    bool close_footer = false;
    bool close_header = false;
    bool dismissed = false;  // a click beside the window, or Escape
};
// After the body: dialogs started, the import asked for. Returns whether the window stays open.
bool transfer_apply_presses(TransferState& state, const TransferPresses& presses);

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
