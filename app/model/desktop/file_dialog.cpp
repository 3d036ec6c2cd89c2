// File dialogs on worker threads, their one-answer channel, the start folder and the save flow.
#include "model/desktop/file_dialog.hpp"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <fmt/format.h>

#include "korvel/core/file_io.hpp"
#include "korvel/core/text.hpp"
#include "model/desktop/logging.hpp"
#include "model/desktop/secrets.hpp"
#include "model/desktop/worker.hpp"
#include "model/saved/env.hpp"
#include "model/saved/folders.hpp"

namespace korvel::app {


namespace {

// Guards g_last_folder, which run_dialog writes on a worker thread while dialog_start_folder may
// read it on another.
std::mutex g_last_folder_mutex;
std::optional<std::filesystem::path> g_last_folder;

}  // namespace

// ---- The channel -------------------------------------------------------------------------------

std::pair<DialogHandle, DialogSender> make_dialog_channel() {
    auto [sender, receiver] = make_report_channel<DialogResult>();
    return {DialogHandle(std::move(receiver)), std::move(sender)};
}

// The answer is sent before the handle is returned, so the first poll finds it. Failures known
// before a dialog opens therefore reach the caller the same way as a real answer.
DialogHandle DialogHandle::ready(DialogResult result) {
    auto [handle, sender] = make_dialog_channel();
    sender.send(std::move(result));
    // The name is a structured binding into a pair, which a plain return would copy rather than
    // move.
    return std::move(handle);
}

namespace {

// The result once the dialog answered, none while it is open; `vanished` when its worker ended without one.
std::optional<DialogResult> poll_dialog_or(std::optional<ReportReceiver<DialogResult>>& receiver,
                                           DialogResult (*vanished)()) {
    // A default-constructed handle has no receiver and counts as vanished at once, so polling it
    // cannot wait for an answer that nobody will send.
    if (!receiver) return vanished();
    std::optional<DialogResult> result;
    switch (receiver->poll(result)) {
        case ReportReceiver<DialogResult>::Poll::Ready:
            return result;
        case ReportReceiver<DialogResult>::Poll::Waiting:
            return std::nullopt;
        case ReportReceiver<DialogResult>::Poll::Closed:
            break;
    }
    return vanished();
}

DialogResult dialog_failed() { return DialogResult::failed(std::string(kDialogFailedText)); }

}  // namespace

std::optional<DialogResult> poll_dialog(DialogHandle& handle) { return poll_dialog_or(handle.receiver_, dialog_failed); }

std::optional<DialogResult> poll_dialog_vanished_as_cancel(DialogHandle& handle) {
    return poll_dialog_or(handle.receiver_, DialogResult::cancelled);
}

// ---- Availability and the start folder ----------------------------------------------------------

std::optional<std::string> file_dialog_unavailable_reason() {
    // A display is enough for zenity and a session bus is enough to try the portal, so only the
    // absence of both rules a dialog out.
    if (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr) return std::nullopt;
    if (session_bus_reachable()) return std::nullopt;
    return std::string(kNoPortalText);
}

std::optional<std::filesystem::path> documents_folder(const std::filesystem::path& home,
                                                      const std::optional<std::string>& xdg_config_home) {
    // A relative XDG_CONFIG_HOME is ignored like an unset or empty one: "cfg" leads to
    // home/.config, "/etc/cfg" is taken as it stands.
    std::filesystem::path config =
        xdg_config_home && !xdg_config_home->empty() && (*xdg_config_home)[0] == '/'
            ? std::filesystem::path(*xdg_config_home)
            : home / ".config";
    // A file of a few lines: anything else (a FIFO, a device, a huge file) is not read.
    const auto text = core::read_regular_file(config / "user-dirs.dirs", kUserDirsLimit);
    if (!text.ok()) return std::nullopt;
    return documents_folder_in(text.value(), home);
}

std::optional<std::filesystem::path> documents_folder_in(std::string_view text, const std::filesystem::path& home) {
    std::optional<std::filesystem::path> found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The rest of the text is advanced before the line is examined, because each `continue`
        // below would otherwise look at the same line forever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::string_view l = core::trim(line);
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        if (!l.starts_with(key)) continue;
        std::string_view v = l.substr(key.size());
        // The length test comes first so that a lone quote, which is both front and back, is not
        // taken for a quoted value and does not underflow the length below.
        if (v.size() < 2 || v.front() != '"' || v.back() != '"') continue;
        v = v.substr(1, v.size() - 2);
        // Only the two forms xdg-user-dirs writes: "$HOME/..." and an absolute path.
        std::string value;
        for (std::size_t i = 0; i < v.size(); ++i) {
            // A backslash is dropped and the character after it kept as is, so `a\"b` gives `a"b`.
            // A backslash at the very end has nothing to escape and stays.
            if (v[i] == '\\' && i + 1 < v.size()) ++i;
            value += v[i];
        }
        if (value == "$HOME" || value == "$HOME/") {
            found = home;
        } else if (value.starts_with("$HOME/")) {
            // Six is the length of "$HOME/": "$HOME/Docs" becomes home / "Docs". A later match
            // overwrites `found`, while a value in neither form leaves the earlier one in place.
            found = home / value.substr(6);
        } else if (!value.empty() && value[0] == '/') {
            found = std::filesystem::path(value);
        }
    }
    return found;
}

std::optional<std::filesystem::path> last_dialog_folder() {
    std::lock_guard lock(g_last_folder_mutex);
    return g_last_folder;
}

void reset_last_dialog_folder_for_test() {
    std::lock_guard lock(g_last_folder_mutex);
    g_last_folder.reset();
}

std::filesystem::path dialog_start_folder() {
    {
        // The lock covers only this copy; the environment and the user-dirs file are read after it
        // is released, so a slow disk does not hold up a worker storing its folder.
        std::lock_guard lock(g_last_folder_mutex);
        if (g_last_folder) return *g_last_folder;
    }
    auto home = home_folder();
    if (!home) return {};
    if (auto docs = documents_folder(*home, env_value("XDG_CONFIG_HOME"))) return *docs;
    return *home;
}

FileDialogRequest build_file_dialog(std::string title, std::string filter_name,
                                    std::vector<std::string> extensions) {
    FileDialogRequest r;
    r.title = std::move(title);
    // Without extensions the filter is left out altogether and its name is dropped, so the dialog
    // gets no filter that matches nothing.
    if (!extensions.empty()) r.filter = FileFilter{std::move(filter_name), std::move(extensions)};
    auto start = dialog_start_folder();
    // An empty path means that not even a home folder was found; the field then stays unset, and
    // the dialog code passes no folder on.
    if (!start.empty()) r.start_folder = std::move(start);
    return r;
}

// ---- Workers ---------------------------------------------------------------------------------------

namespace {

// Runs on the worker thread and blocks until the user answers. Standard exceptions become a Failed
// result, so that the sender still delivers an answer and the redraw is still asked for.
void run_dialog(const FileDialogRequest& request, bool save, DialogSender sender,
                const RedrawRequest& redraw) {
    DialogResult result = DialogResult::failed(std::string(kDialogFailedText));
    try {
        // The mark is read again below when the dialog ends without a file. One left over from
        // before would turn a plain cancel into a failure.
        clear_no_dialog_mark();
        std::filesystem::path chosen;
        DesktopDialogOutcome outcome = run_desktop_dialog(request, save, chosen);
        if (outcome == DesktopDialogOutcome::Chosen) {
            result = DialogResult::chosen(chosen);
            // Only a chosen file moves the start folder of later dialogs: "/data/log.csv" stores
            // "/data". A cancel or a failure leaves the stored folder alone.
            if (chosen.has_parent_path() && !chosen.parent_path().empty()) {
                std::lock_guard lock(g_last_folder_mutex);
                g_last_folder = chosen.parent_path();
            }
        } else if (outcome == DesktopDialogOutcome::Unavailable || no_dialog_mark()) {
            result = DialogResult::failed(std::string(kNoFileDialogText));
        } else {
            result = DialogResult::cancelled();
        }
    } catch (const std::exception& e) {
        result = DialogResult::failed(e.what());
    }
    // The answer goes out before the redraw is requested, so that the frame it causes already
    // finds something to poll. In the other order that frame could see nothing and no further one
    // would be asked for.
    sender.send(std::move(result));
    if (redraw) redraw();
}

// Returns a handle in every case: a missing desktop or a worker that could not start gives one
// already holding the failure, so callers need only poll.
DialogHandle spawn_dialog(RedrawRequest redraw, FileDialogRequest request, bool save) {
    if (auto reason = file_dialog_unavailable_reason())
        return DialogHandle::ready(DialogResult::failed(*reason));
    auto [handle, sender] = make_dialog_channel();
    // The lambda owns the request, sender and redraw callback, as the worker outlives this call.
    // It is mutable because it moves them on into the dialog body, which also means that it can
    // run only once.
    auto failed = start_worker("korvel-file-dialog", [request = std::move(request), sender = std::move(sender),
                                                      redraw = std::move(redraw), save]() mutable {
        if (save) {
            run_save_dialog(std::move(request), std::move(sender), std::move(redraw));
        } else {
            run_open_dialog(std::move(request), std::move(sender), std::move(redraw));
        }
    });
    // The sender was moved into the worker's closure, so the first handle can get no answer from
    // here; a new, already answered one carries the reason instead.
    if (failed) return DialogHandle::ready(DialogResult::failed(std::move(*failed)));
    return std::move(handle);
}

}  // namespace

void run_open_dialog(FileDialogRequest request, DialogSender sender, RedrawRequest redraw) {
    run_dialog(request, false, std::move(sender), redraw);
}

void run_save_dialog(FileDialogRequest request, DialogSender sender, RedrawRequest redraw) {
    run_dialog(request, true, std::move(sender), redraw);
}

DialogHandle spawn_open_dialog(RedrawRequest redraw, std::string title, std::string filter_name,
                               std::vector<std::string> extensions) {
    return spawn_dialog(std::move(redraw),
                        build_file_dialog(std::move(title), std::move(filter_name), std::move(extensions)),
                        false);
}

DialogHandle spawn_save_dialog(RedrawRequest redraw, std::string title, std::string file_name,
                               std::string filter_name, std::vector<std::string> extensions) {
    FileDialogRequest r = build_file_dialog(std::move(title), std::move(filter_name), std::move(extensions));
    r.file_name = std::move(file_name);
    return spawn_dialog(std::move(redraw), std::move(r), true);
}

// ---- The save flow --------------------------------------------------------------------------------

std::string proposed_file_name(const std::filesystem::path& fixed_path) {
    std::filesystem::path name = fixed_path.filename();
    const std::string& s = name.native();
    // A path ending in a slash has an empty last component, and "." or ".." names a folder. For
    // these nothing is proposed, whereas "/data/log.csv" proposes "log.csv".
    if (s.empty() || s == "." || s == "..") return {};
    // Invalid UTF-8 becomes U+FFFD.
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) core::append_utf8(out, core::next_code_point(s, i));
    return out;
}

// The bytes are fixed now and travel with the handle, so what is saved later is the state at the
// time of the request, however long the dialog stays open.
PendingSave start_save_dialog(RedrawRequest redraw, std::string title, std::filesystem::path fixed_path,
                              std::string filter_name, std::vector<std::string> extensions,
                              std::string bytes) {
    // The proposed name is taken from the fixed path here, in a statement of its own, before the
    // path is moved into the PendingSave below.
    DialogHandle handle =
        spawn_save_dialog(std::move(redraw), std::move(title), proposed_file_name(fixed_path),
                          std::move(filter_name), std::move(extensions));
    return PendingSave{std::move(handle), std::move(bytes), std::move(fixed_path)};
}

namespace {

// Upper bound on the names tried beside a fixed path, so a folder full of them cannot hold up a frame.
constexpr int kFixedNameAttempts = 10000;

// The fixed path with "-{n}" before its extension: "log.csv" becomes "log-2.csv".
std::filesystem::path numbered_path(const std::filesystem::path& path, int n) {
    if (n == 1) return path;
    std::filesystem::path out = path;
    // Only the last extension is split off: "log.tar.gz" with 2 becomes "log.tar-2.gz", and "log"
    // becomes "log-2".
    out.replace_filename(fmt::format("{}-{}{}", path.stem().string(), n, path.extension().string()));
    return out;
}

}  // namespace

core::Result<std::pair<int, std::filesystem::path>, IoError> open_new_numbered_file(
    const std::filesystem::path& base, unsigned mode) {
    // Starts at 1, the plain name, and goes on only while names are taken. Any other error, such
    // as a missing folder or denied access, would meet the next number too and ends the search at
    // once.
    for (int n = 1; n <= kFixedNameAttempts; ++n) {
        std::filesystem::path target = numbered_path(base, n);
        // O_EXCL makes the existence test and the creation one step, so a file that another
        // process creates in between is not overwritten. A symbolic link under that name, even a
        // dangling one, counts as taken.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        // The caller owns the descriptor and must close it. The path goes with it because it may
        // carry a number that the caller did not ask for.
        if (fd >= 0) return std::pair{fd, std::move(target)};
        if (errno != EEXIST) return core::err(io_error_from_errno(errno));
    }
    // Reached when all 10000 names exist, so the caller gets the "already exists" error.
    return core::err(io_error_from_errno(EEXIST));
}

IoResult write_export_file(std::filesystem::path& target, std::string_view bytes, bool fresh) {
    int fd = -1;
    if (fresh) {
        auto created = open_new_numbered_file(target, 0666);
        if (!created) return core::err(created.error());
        // Writes the path really created back into the caller's variable: if "log.csv" was taken,
        // `target` now says "log-2.csv".
        std::tie(fd, target) = *created;
    } else {
        fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return core::err(io_error_from_errno(errno));
    }
    if (!core::write_all_fd(fd, bytes)) {
        // Saved before the close, which may itself change errno and hide why the write failed.
        const int e = errno;
        ::close(fd);
        return core::err(io_error_from_errno(e));
    }
    // A close that reports an error may have lost the written bytes: never call that written.
    if (::close(fd) != 0) return core::err(io_error_from_errno(errno));
    return io_ok();
}

// Meant to be called again while it returns Pending. Once the dialog has answered, the same call
// creates the folders and writes the file on the calling thread. The dialog's answer is then used
// up, so the caller must keep the outcome.
SaveOutcome poll_save_dialog(PendingSave& pending) {
    auto result = poll_dialog(pending.handle);
    // A default SaveOutcome is Pending.
    if (!result) return SaveOutcome{};
    std::filesystem::path target;
    // Nobody chose the fixed path, so a file already there is never replaced.
    bool fixed = false;
    switch (result->kind) {
        case DialogResult::Kind::Cancelled:
            return SaveOutcome{SaveOutcome::Kind::Cancelled, {}, {}};
        // A worker that vanished without an answer also lands here, since poll_dialog reports it
        // as Failed. The bytes are then written to the fixed folder rather than lost.
        case DialogResult::Kind::Failed:
            logf(Level::Warn, "files", "no file dialog, saving to the fixed folder: {}", result->text);
            target = pending.fixed_path;
            fixed = true;
            break;
        case DialogResult::Kind::Chosen:
            target = result->path;
            break;
    }
    // Captures `target` by reference, so the message names the path as it stands when the error
    // occurs and not as it was when the lambda was made.
    auto fail = [&](const IoError& e) {
        return SaveOutcome{SaveOutcome::Kind::Failed, {}, fmt::format("{}: {}", target.string(), e.text)};
    };
    // A bare name such as "log.csv" has no parent, and creating an empty path would be an error.
    // Folders that exist already are not one.
    if (target.has_parent_path() && !target.parent_path().empty()) {
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) return fail(io_error_from(ec));
    }
    if (auto written = write_export_file(target, pending.bytes, fixed); !written)
        return fail(written.error());
    // `target` is read after the write because a save to the fixed path may have ended under a
    // numbered name.
    return SaveOutcome{SaveOutcome::Kind::Saved, target, {}};
}

}  // namespace korvel::app
