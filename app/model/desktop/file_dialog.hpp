#pragma once
// Desktop file dialogs on worker threads (the XDG desktop portal over D-Bus, "zenity" when the
// portal cannot be used), polled once per frame by the view that started them.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/desktop/report_channel.hpp"
#include "model/saved/files.hpp"

namespace korvel::app {

// Asks the window for a redraw; called from the worker thread.
using RedrawRequest = std::function<void()>;

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
    bool operator==(const FileFilter&) const = default;
};

struct FileDialogRequest {
    std::string title;
    std::optional<FileFilter> filter;
    std::optional<std::filesystem::path> start_folder;
    std::optional<std::string> file_name;  // save dialogs only
    bool operator==(const FileDialogRequest&) const = default;
};

struct DialogResult {
    enum class Kind { Chosen, Cancelled, Failed };
    Kind kind = Kind::Cancelled;
    std::filesystem::path path;  // Chosen
    std::string text;            // Failed

    static DialogResult chosen(std::filesystem::path p) { return {Kind::Chosen, std::move(p), {}}; }
    static DialogResult cancelled() { return {Kind::Cancelled, {}, {}}; }
    static DialogResult failed(std::string t) { return {Kind::Failed, {}, std::move(t)}; }
    bool operator==(const DialogResult&) const = default;
};

inline constexpr std::string_view kNoPortalText = "No desktop portal (no D-Bus session bus)";
inline constexpr std::string_view kNoFileDialogText = "No file dialog is available on this desktop";
inline constexpr std::string_view kDialogFailedText = "The file dialog failed";

// The sending end, held by the worker; destroying it without sending tells the handle that the
// worker ended without an answer.
using DialogSender = ReportSender<DialogResult>;

// The receiving end of a dialog's one answer. Dropping it abandons the answer.
class DialogHandle {
  public:
    DialogHandle() = default;
    explicit DialogHandle(ReportReceiver<DialogResult> receiver) : receiver_(std::move(receiver)) {}
    // A handle that already holds its answer.
    static DialogHandle ready(DialogResult result);

  private:
    friend std::optional<DialogResult> poll_dialog(DialogHandle& handle);
    friend std::optional<DialogResult> poll_dialog_vanished_as_cancel(DialogHandle& handle);
    std::optional<ReportReceiver<DialogResult>> receiver_;
};

// A connected pair, for the spawners and for tests.
std::pair<DialogHandle, DialogSender> make_dialog_channel();

// "No desktop portal (no D-Bus session bus)" when neither DISPLAY nor WAYLAND_DISPLAY is set and no
// session bus is reachable.
std::optional<std::string> file_dialog_unavailable_reason();

// The folder of the last chosen file, else the documents folder of user-dirs.dirs, else home,
// else empty.
std::filesystem::path dialog_start_folder();
// The documents folder that a home's user-dirs configuration names (XDG_CONFIG_HOME when it is
// absolute, else home/.config); none when it names none, or when the file is not a regular file of at
// most kUserDirsLimit bytes.
inline constexpr std::size_t kUserDirsLimit = 64 * 1024;
std::optional<std::filesystem::path> documents_folder(const std::filesystem::path& home,
                                                      const std::optional<std::string>& xdg_config_home);
// The same from the file's text: XDG_DOCUMENTS_DIR in the two forms xdg-user-dirs writes ("$HOME/…" and
// an absolute path); the last such line counts.
std::optional<std::filesystem::path> documents_folder_in(std::string_view text, const std::filesystem::path& home);

// The process-wide folder of the last chosen file (absent at start).
std::optional<std::filesystem::path> last_dialog_folder();
void reset_last_dialog_folder_for_test();

FileDialogRequest build_file_dialog(std::string title, std::string filter_name,
                                    std::vector<std::string> extensions);

DialogHandle spawn_open_dialog(RedrawRequest redraw, std::string title, std::string filter_name,
                               std::vector<std::string> extensions);
DialogHandle spawn_save_dialog(RedrawRequest redraw, std::string title, std::string file_name,
                               std::string filter_name, std::vector<std::string> extensions);

// The worker bodies: run the dialog, deliver the answer, ask for a redraw.
void run_open_dialog(FileDialogRequest request, DialogSender sender, RedrawRequest redraw);
void run_save_dialog(FileDialogRequest request, DialogSender sender, RedrawRequest redraw);

// Nothing yet, or the answer; "The file dialog failed" when the worker ended without one. Never
// blocks. A handle whose answer was taken is used up.
std::optional<DialogResult> poll_dialog(DialogHandle& handle);
// The same, except that a worker that ended without an answer counts as a cancel, so that a flow
// waiting on it is never left waiting with nothing to fall back on.
std::optional<DialogResult> poll_dialog_vanished_as_cancel(DialogHandle& handle);

struct PendingSave {
    DialogHandle handle;
    std::string bytes;
    std::filesystem::path fixed_path;
};

struct SaveOutcome {
    enum class Kind { Pending, Cancelled, Saved, Failed };
    Kind kind = Kind::Pending;
    std::filesystem::path path;  // Saved
    std::string text;            // Failed
    bool operator==(const SaveOutcome&) const = default;
};

// The proposed name of a save flow: the fixed path's last component when it is an ordinary name.
std::string proposed_file_name(const std::filesystem::path& fixed_path);

PendingSave start_save_dialog(RedrawRequest redraw, std::string title, std::filesystem::path fixed_path,
                              std::string filter_name, std::vector<std::string> extensions,
                              std::string bytes);
// Creates a new file at `base`, or, when that name is taken, at "-2", "-3", ... before its extension, each
// name taken with O_EXCL so an existing file is never replaced: the open descriptor (write only) and its
// path, or the error of the first attempt that failed otherwise.
core::Result<std::pair<int, std::filesystem::path>, IoError> open_new_numbered_file(
    const std::filesystem::path& base, unsigned mode);

// Writes the bytes where the user chose, or, when no dialog could be shown, to a new file at the fixed
// path ("-2", "-3", ... before its extension when that name is taken). Saved only when every byte was
// written and the file closed without an error.
SaveOutcome poll_save_dialog(PendingSave& pending);

// Writes the bytes of an export to `target`, created or truncated; or, when `fresh`, to a new file at
// `target` ("-2", "-3", ... before its extension when that name is taken), so that a file already there
// is never replaced. `target` ends as the path written (or the last one tried). Succeeds only when every
// byte was written and the file closed without an error.
IoResult write_export_file(std::filesystem::path& target, std::string_view bytes, bool fresh);

// ---- The desktop dialog component ----------------------------------------------------------

enum class DesktopDialogOutcome { Chosen, NoFile, Unavailable };

// The file zenity names on its standard output when it ends with 0: the text without its line breaks at
// the end; none when that is no absolute path or holds a NUL byte.
std::optional<std::filesystem::path> zenity_answer(std::string_view out);
// The local file the first URI of the portal's answer names; none when glib makes no file name of it or
// the name is no absolute path free of NUL bytes.
std::optional<std::filesystem::path> portal_answer(std::string_view uri);

// Runs the portal's file chooser (or zenity) to its end on the calling thread's own main
// context. Unavailable: neither could be shown (an Error record mentioning "zenity" was logged
// under "files::portal").
DesktopDialogOutcome run_desktop_dialog(const FileDialogRequest& request, bool save,
                                        std::filesystem::path& chosen);

}  // namespace korvel::app
