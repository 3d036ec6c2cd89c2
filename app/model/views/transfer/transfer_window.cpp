/*
 * Carries out the import and export of connections in two stages: transfer_step turns a frame's
 * input into dialogs, flags and selections, and run_transfer_work then touches files, profiles and
 * secrets. A dialog's answer moves from `pending` to `answer` in the step, and from there the work
 * either writes an export or fills `candidates`. A later import request turns the selected
 * candidates into saved profiles, stored secrets and engine commands. TransferState is the one
 * place the stages share, and transfer_window_state must have given it a desktop before a dialog
 * can start.
 */
#include "model/views/transfer/transfer_window.hpp"

#include <cerrno>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "korvel/core/file_io.hpp"
#include "korvel/core/text.hpp"
#include "korvel/core/wipe.hpp"
#include "model/desktop/logging.hpp"
#include "model/views/transfer/export_file.hpp"

namespace korvel::app {
namespace {

const std::vector<std::string> kTransferExtensions = {"json"};

// Only the outcome of the same kind is cleared, so the result of an earlier import stays in view
// through an export. Candidates are left alone too: cancelling the dialog keeps the list and its
// selection. `s.desktop` must be set, as it is dereferenced here.
void transfer_start_dialog(TransferState& s, TransferDialogKind kind) {
    s.status.reset();
    if (kind == TransferDialogKind::Export)
        s.last_export.reset();
    else
        s.last_import.reset();
    s.pending_kind = kind;
    s.pending = kind == TransferDialogKind::Export ? s.desktop->save_dialog() : s.desktop->open_dialog();
}

// Writes every byte and closes; a close that fails may have lost the bytes.
IoResult transfer_write_and_close(int fd, std::string_view text) {
    if (!core::write_all_fd(fd, text)) {
        // Taken before the close, which may set errno itself and hide why the write failed.
        const int e = errno;
        ::close(fd);
        return core::err(io_error_from_errno(e));
    }
    if (::close(fd) != 0) return core::err(io_error_from_errno(errno));
    return io_ok();
}

// With `fallback`, `chosen` is only the base name and the file may get a number; otherwise it is
// the exact target. A failure leaves its text in `status` and returns before `last_export` is set.
// The toast belongs to the fallback alone, where the user picked no path and has to be told where
// the file went.
void transfer_export(TransferState& s, Store& store, SecretStore& secrets, const std::filesystem::path& chosen,
                     bool fallback, std::optional<PendingToast>& toast) {
    // Read once, so that the content of the document and the mode of its file follow the same
    // choice.
    const bool with_secrets = s.include_passwords;
    auto text = build_export_document(store.profiles, with_secrets ? &secrets : nullptr);
    if (!text) {
        s.status = text.error();
        return;
    }
    // Starts as the requested path, so that a failure message has a path to name even when no
    // numbered file was made.
    std::filesystem::path written = chosen;
    IoResult result = io_ok();
    if (fallback) {
        auto r = write_new_export_file(chosen, *text, with_secrets);
        if (r)
            written = *r;
        else
            result = core::err(r.error());
    } else {
        result = write_export_file(chosen, *text, with_secrets);
    }
    // Wiped before the result is looked at, so that the early return of a failed write passes
    // through here too.
    core::wipe_string(*text);
    if (!result) {
        s.status = fmt::format("{}: {}", written.string(), result.error().text);
        return;
    }
    logf(Level::Info, "store", "exported {} connections; secrets included: {}", store.profiles.size(),
         with_secrets ? "yes" : "no");
    s.last_export = ExportOutcome{store.profiles.size(), written};
    if (fallback)
        toast = PendingToast{"No file dialog on this desktop", fmt::format("Connections exported to {}", written.string()),
                             Glyph::Download};
}

// Reads, checks and parses the file into a local list of candidates, and replaces `s.candidates`
// only in the last line. A file that fails on the way sets `status` and leaves the earlier
// candidates and their selection usable.
void transfer_read(TransferState& s, const Store& store, const std::filesystem::path& path) {
    auto bytes = core::read_regular_file(path, kImportFileLimit);
    if (!bytes) {
        s.status = fmt::format("{}: {}", path.string(), core::file_error_text(bytes.error()));
        return;
    }
    if (!core::is_valid_utf8(*bytes)) {
        s.status = fmt::format("{}: {}", path.string(), kNotUtf8Text);
        return;
    }
    auto list = parse_export_document(*bytes);
    // Done before the parse result is checked, so that a document that does not parse is wiped as
    // well.
    core::wipe_string(*bytes);
    if (!list) {
        s.status = list.error();
        return;
    }
    ImportCandidates c;
    c.path = path;
    c.entries = collect_import_entries(*list);
    std::tie(c.rows, c.selection) = build_import_rows(c.entries, store.profiles, store.map_files);
    s.candidates = std::move(c);
}

// A worker that ended without an answer counts as a cancel.
bool transfer_no_answer(const DialogResult& r) {
    // Both sorts of failure have the kind Failed, so the text has to tell them apart. A failure
    // with another text is not a cancel: it means no dialog could be had, and the caller goes on
    // to the start folder.
    return r.kind == DialogResult::Kind::Cancelled ||
           (r.kind == DialogResult::Kind::Failed && r.text == kDialogFailedText);
}

// Sends an answer one of three ways: a cancel ends here, a chosen path is used as it is, and a
// failed dialog falls back to connections.json in the start folder. The export writes there under
// a free name, while the import reads that exact name or tells the user where to put it.
void transfer_handle_answer(TransferState& s, Store& store, SecretStore& secrets, TransferDialogKind kind,
                            const DialogResult& r, std::optional<PendingToast>& toast) {
    if (transfer_no_answer(r)) return;
    const bool chosen = r.kind == DialogResult::Kind::Chosen;
    if (kind == TransferDialogKind::Export) {
        if (chosen) {
            transfer_export(s, store, secrets, r.path, false, toast);
            return;
        }
        logf(Level::Warn, "files", "no file dialog for the export: {}", r.text);
        transfer_export(s, store, secrets, s.desktop->start_folder() / kTransferFileName, true, toast);
        return;
    }
    if (chosen) {
        transfer_read(s, store, r.path);
        return;
    }
    logf(Level::Warn, "files", "no file dialog for the import: {}", r.text);
    const std::filesystem::path folder = s.desktop->start_folder();
    const std::filesystem::path fallback = folder / kTransferFileName;
    std::error_code ec;
    // The error_code form does not throw for a folder that cannot be examined; that case counts as
    // no file and ends in the hint below.
    if (std::filesystem::exists(fallback, ec)) {
        transfer_read(s, store, fallback);
        return;
    }
    s.status = fmt::format("No file dialog on this desktop: put {} in {} and choose again", kTransferFileName,
                           folder.string());
}

// Works in a fixed order: copy the selected profiles under new ids, save them in one call, store
// their secrets, wipe the secrets, then queue the connections for opening. Secrets are stored
// under the new ids and only for profiles that were saved. `s.candidates` must hold a value, which
// run_transfer_work checks.
void transfer_apply_import(TransferState& s, Store& store, SecretStore& secrets,
                           std::vector<engine::EngineCommand>& commands) {
    ImportCandidates c = std::move(*s.candidates);
    // Emptied at the start, so the same list cannot be applied twice, whether or not the save
    // succeeds.
    s.candidates.reset();
    ImportOutcome out;
    // The chosen connections, each with a fresh id, saved together: one write of connections.json,
    // which holds all of them or none.
    std::unordered_set<std::string> ids;
    for (const ConnectionProfile& p : store.profiles) ids.insert(p.id);
    std::vector<std::size_t> chosen;
    std::vector<ConnectionProfile> imported;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        // An entry that could not be read is skipped with its error listed; one the user left
        // unselected is skipped silently.
        if (const auto* error = std::get_if<std::string>(&c.entries[i])) {
            ++out.skipped;
            out.failures.push_back(*error);
            continue;
        }
        if (!c.selection.contains(i)) {
            ++out.skipped;
            continue;
        }
        ConnectionProfile p = engine::clone_connection_profile(std::get<ImportedConnection>(c.entries[i]).profile);
        p.id = make_unique_id_avoiding(p.name, [&](const std::string& id) { return ids.contains(id); });
        // Added at once, so that two imported connections of the same name also get different ids
        // from each other.
        ids.insert(p.id);
        // `chosen` and `imported` grow together: chosen[k] is the entry that imported[k] came
        // from. With entries 0 and 3 selected, 1 unreadable and 2 unselected, `chosen` is {0, 3}
        // and `skipped` is 2; if the save then fails, `skipped` becomes 4 and `imported` stays 0.
        chosen.push_back(i);
        imported.push_back(std::move(p));
    }
    std::vector<ConnectionProfile> saving;
    saving.reserve(imported.size());
    // The store takes over the vector it is given, while the names, ids and profiles are still
    // needed below, so it gets clones.
    for (const ConnectionProfile& p : imported) saving.push_back(engine::clone_connection_profile(p));
    if (IoResult saved = store.add_connections(std::move(saving)); !saved) {
        out.skipped += imported.size();
        for (const ConnectionProfile& p : imported)
            out.failures.push_back(fmt::format("\"{}\" not saved: {}", p.name, saved.error().text));
        // With both lists empty the loops below do nothing: no secret is stored and no connection
        // opened for a profile that was not saved.
        imported.clear();
        chosen.clear();
    }
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const std::size_t i = chosen[k];
        auto& entry = std::get<ImportedConnection>(c.entries[i]);
        const ConnectionProfile& p = imported[k];
        const std::string& id = p.id;
        for (auto& [key, value] : entry.secrets) {
            const SecretKind kind = key == kExportPasswordKey ? SecretKind::SshPassword : SecretKind::SshKeyPassphrase;
            // A secret that cannot be stored does not undo the import. The connection still counts
            // as imported, and a notice asks the user to enter the secret again.
            if (SecretStatus set = secrets.set(id, kind, value); !set) {
                logf(Level::Warn, "secrets", "imported SSH secret of {} not saved: {}", id, set.error());
                out.notices.push_back(
                    fmt::format("{}: the SSH secret was not saved ({}); enter it again", p.name, set.error()));
            }
        }
        if (i < c.rows.size() && c.rows[i].map_note) out.notices.push_back(fmt::format("{}: {}", p.name, *c.rows[i].map_note));
        logf(Level::Info, "store", "imported connection {} ({})", p.name, id);
        ++out.imported;
    }
    // Goes over every entry, not just `chosen`, since unselected entries and those of a failed
    // save hold secrets too.
    for (ImportEntry& e : c.entries)
        if (auto* entry = std::get_if<ImportedConnection>(&e))
            for (auto& secret : entry->secrets) core::wipe_string(secret.second);
    logf(Level::Info, "store", "imported {} connections from {}, {} skipped", out.imported, c.path.string(),
         out.skipped);
    // Moves the profiles away, so it has to follow the last use of their names and ids.
    for (ConnectionProfile& p : imported) commands.push_back(engine::cmd::OpenConnectionNoPoll{std::move(p)});
    s.last_import = std::move(out);
}

}  // namespace

// Each dialog function keeps its own copy of `redraw`, so both can be called again long after this
// returns.
TransferDesktop desktop_transfer_dialogs(RedrawRequest redraw) {
    TransferDesktop d;
    d.save_dialog = [redraw] {
        return spawn_save_dialog(redraw, "Export connections", std::string(kTransferFileName), "JSON", kTransferExtensions);
    };
    d.open_dialog = [redraw] { return spawn_open_dialog(redraw, "Import connections", "JSON", kTransferExtensions); };
    d.start_folder = [] { return dialog_start_folder(); };
    return d;
}

TransferState open_transfer_state(TransferMode start) {
    TransferState s;
    s.start = start;
    return s;
}

// Creates the state on the first call and returns the same one afterwards; `wake` is used only
// while the state has no desktop. The request shares ownership of the state, so the reference
// holds as long as `request.window` does.
TransferState& transfer_window_state(modal::Transfer& request, RedrawRequest wake) {
    if (!request.window) request.window = std::make_shared<TransferState>(open_transfer_state(request.mode));
    TransferState& s = *request.window;
    if (!s.desktop) s.desktop = desktop_transfer_dialogs(std::move(wake));
    return s;
}

TransferFrame transfer_frame(const TransferState& s) {
    TransferFrame f;
    // `pending` is already empty once the answer has been taken, so the answer is checked as well
    // to keep the buttons disabled until the work has run.
    f.busy = transfer_busy(s) || s.answer.has_value();
    f.choose_label = s.candidates ? "Choose another file\xE2\x80\xA6" : "Choose file\xE2\x80\xA6";
    if (s.last_export) f.exported = exported_text(s.last_export->count);
    if (s.last_import) f.imported = imported_text(*s.last_import);
    if (s.candidates) {
        f.select_all = select_all_state(*s.candidates);
        f.selection_count = selection_count_text(*s.candidates);
        f.selected = s.candidates->selection.size();
    }
    f.import_label = import_button_label(f.selected);
    return f;
}

TransferStep transfer_step(TransferState& s, const TransferInput& in) {
    TransferStep step;
    // The exchange makes the start request work once. ImportAndExport stands for no request, and a
    // request that meets an open dialog is dropped.
    const TransferMode start = std::exchange(s.start, TransferMode::ImportAndExport);
    if (start != TransferMode::ImportAndExport && !s.pending) {
        transfer_start_dialog(s, start == TransferMode::Export ? TransferDialogKind::Export : TransferDialogKind::Import);
        step.redraw = true;
    }
    // The answer waits for the work after the frame, which still counts as a dialog open.
    if (s.pending) {
        if (std::optional<DialogResult> r = poll_dialog(*s.pending)) {
            s.pending.reset();
            s.answer = std::pair{s.pending_kind, std::move(*r)};
        }
    }
    // Evaluated afresh at each use, because the steps below can change it. If a frame brings both
    // an export click and a row click, the export opens its dialog, idle() turns false and the row
    // click is ignored.
    const auto idle = [&] { return !s.pending && !s.answer; };
    if (in.include_passwords_clicked && idle()) {
        s.include_passwords = !s.include_passwords;
        step.redraw = true;
    }
    if ((in.export_file || in.choose_file) && idle()) {
        transfer_start_dialog(s, in.export_file ? TransferDialogKind::Export : TransferDialogKind::Import);
        step.redraw = true;
    }
    if (s.candidates && idle()) {
        if (in.row_clicked) toggle_import_row(*s.candidates, *in.row_clicked);
        if (in.select_all_clicked && select_all_state(*s.candidates).enabled) press_select_all(*s.candidates);
        step.redraw = step.redraw || in.row_clicked || in.select_all_clicked;
    }
    if (in.import && s.candidates) s.import_asked = true;
    step.stays_open = !(in.close_footer || in.close_header || in.dismissed);
    return step;
}

// The answer goes first, so a file just read is in `candidates` before an import is considered.
// Both requests are cleared before they are acted on and so run once.
std::optional<TransferRun> run_transfer_work(TransferState& s, Store& store, SecretStore& secrets) {
    if (!s.answer && !s.import_asked) return std::nullopt;
    TransferRun run;
    if (s.answer) {
        auto [kind, result] = std::move(*s.answer);
        s.answer.reset();
        transfer_handle_answer(s, store, secrets, kind, result, run.toast);
    }
    if (std::exchange(s.import_asked, false) && s.candidates) {
        transfer_apply_import(s, store, secrets, run.commands);
        // Set for every import that was applied, even one that saved nothing.
        run.profiles_changed = true;
    }
    return run;
}

IoResult write_export_file(const std::filesystem::path& path, std::string_view text, bool with_secrets) {
    // Counts only when the file is created: 0666 is then narrowed by the umask, while an existing
    // file keeps its mode at the open.
    const mode_t mode = with_secrets ? 0600 : 0666;
    // Non-blocking: a FIFO without a reader fails at once instead of holding the window.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) return core::err(io_error_from_errno(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // `st` starts zeroed, so a mode of 0 means fstat itself failed and errno holds the reason.
        // A FIFO that has a reader gets past the open, shows a non-zero mode that is not regular,
        // and yields kNotRegularFile, for which errno would say nothing.
        const int e = S_ISREG(st.st_mode) || st.st_mode == 0 ? errno : core::kNotRegularFile;
        ::close(fd);
        return core::err(io_error_from_errno(e));
    }
    // A file that existed keeps its mode unless secrets go into it: then it is made private before a
    // byte is written, and nothing of the old content is lost when that fails.
    if (with_secrets && (st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
        const int e = errno;
        ::close(fd);
        return core::err(io_error_from_errno(e));
    }
    // Emptied here and not with O_TRUNC at the open, so that the checks above can fail with the
    // old content intact.
    if (::ftruncate(fd, 0) != 0) {
        const int e = errno;
        ::close(fd);
        return core::err(io_error_from_errno(e));
    }
    return transfer_write_and_close(fd, text);
}

core::Result<std::filesystem::path, IoError> write_new_export_file(const std::filesystem::path& base,
                                                                   std::string_view text, bool with_secrets) {
    auto created = open_new_numbered_file(base, with_secrets ? 0600 : 0666);
    if (!created) return core::err(created.error());
    // The descriptor is owned here from now on: the failure branch closes it, and otherwise
    // transfer_write_and_close does, on success and on error.
    auto [fd, path] = std::move(*created);
    // Created by us with the umask applied: a private file stays private whatever the umask.
    if (with_secrets && ::fchmod(fd, 0600) != 0) {
        const int e = errno;
        ::close(fd);
        return core::err(io_error_from_errno(e));
    }
    if (IoResult w = transfer_write_and_close(fd, text); !w) return core::err(w.error());
    return path;
}

}  // namespace korvel::app
