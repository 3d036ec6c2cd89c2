/*
 * Holds the logic of the recordings list without drawing it: texts for rows and banner, the search
 * for a frame to decode, and deletion from disk. recordings_frame derives what is to be shown from
 * the state, and recordings_step then takes that frame with the user's input, rescans if due and
 * hands the input to apply_recordings. The frame has to be built before the step, because the step
 * overwrites the recording_seen flag that the rescan decision reads. A deletion takes two stages:
 * asking stores the file paths in the state, and confirming looks the entry up by those paths,
 * unlinks its files and rescans.
 */
#include "model/views/recordings/recordings_view.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <utility>
#include <vector>

#include "korvel/core/file_io.hpp"
#include "korvel/core/frame.hpp"
#include "korvel/core/text.hpp"
#include "model/desktop/opener.hpp"
#include "model/saved/folder_listing.hpp"
#include "model/texts/register_text.hpp"
#include "model/views/decoder/decoder_hand_off.hpp"
#include "model/views/recordings/recordings_scan.hpp"

namespace korvel::app {

namespace {

// A shorter run of hex pairs is not taken for a frame, which keeps stray two-digit words in a log
// line from being picked.
constexpr std::size_t kRecViewLeastRun = 4;
constexpr std::string_view kRecViewOutsideText = "not a recording file of the recordings folder";

// Works on code points, so a character of several bytes counts as one. A token that passes is
// plain ASCII, and the casts to char in rec_view_longest_run lose nothing.
bool rec_view_hex_pair(const std::vector<char32_t>& token) {
    const auto hex = [](char32_t c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    };
    return token.size() == 2 && hex(token[0]) && hex(token[1]);
}

// The longest run of hex-pair tokens of a text (the first of equal ones), tokens cut at white space and
// ","; empty when there is none.
std::vector<std::string> rec_view_longest_run(std::string_view text) {
    std::vector<std::string> best, run;
    std::vector<char32_t> token;
    // Closes the current token: a hex pair extends the run, while another word ends it. In "01 03
    // ok 0A 0B 0C" the word "ok" closes a run of two, and the later run of three is returned.
    // Separators in a row leave the token empty and change nothing.
    const auto end_token = [&] {
        if (token.empty()) return;
        if (rec_view_hex_pair(token)) {
            run.push_back({static_cast<char>(token[0]), static_cast<char>(token[1])});
        } else {
            // Strictly longer, so the first of two equal runs stays the best.
            if (run.size() > best.size()) best = run;
            run.clear();
        }
        token.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        // The call moves i past the code point it reads, which is why the loop has no step of its
        // own.
        const char32_t c = core::next_code_point(text, i);
        if (c == U',' || core::is_unicode_space(c)) {
            end_token();
        } else {
            token.push_back(c);
        }
    }
    // The text may end without a separator, so the last token is closed here, and the run it may
    // belong to is compared once more below.
    end_token();
    if (run.size() > best.size()) best = run;
    return best;
}

std::string rec_view_join(const std::vector<std::string>& run) {
    std::string out;
    for (const std::string& t : run) {
        if (!out.empty()) out += ' ';
        out += t;
    }
    return out;
}

// A reply as the recorder writes it: "{time} RX unit=… fc=… {bytes} ok" ("TX" in a simulator's recording,
// whose requests come in).
bool rec_view_ok_reply(std::string_view line) {
    const std::vector<std::string_view> words = core::split_whitespace(line);
    // The length test comes first, because words[1] is read next; the word before it is the time.
    return words.size() >= 3 && (words[1] == "RX" || words[1] == "TX") && words.back() == "ok";
}

std::filesystem::path rec_view_normal(const std::filesystem::path& p) {
    std::filesystem::path n = p.lexically_normal();
    // A path with a trailing slash has an empty file name after normalising, so "rec/" is cut to
    // "rec" and both spellings compare equal. The root "/" has no relative part and stays as it
    // is.
    if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
    return n;
}

// Removes one listed file with unlinkat, through the descriptors of the recordings folder and, for a file
// in a subfolder, of that subfolder opened without following a link: the path checked is the path
// removed. 0 or the error.
std::optional<IoError> rec_view_unlink(const std::filesystem::path& recordings, const std::string& file) {
    const std::filesystem::path path(file);
    const std::string name = path.filename().string();
    // Checked before anything is opened: the last part has to be a plain file name and also one
    // that recording_stem accepts.
    if (!is_plain_file_name(name) || !recording_stem(name)) return IoError{0, std::string(kRecViewOutsideText)};
    const std::filesystem::path root = rec_view_normal(recordings);
    const std::filesystem::path parent = rec_view_normal(path.parent_path());
    std::optional<std::string> sub;
    if (parent != root) {
        const std::string sub_name = parent.filename().string();
        // Just one level below the recordings folder is accepted. For "rec/a/b/x.csv" the parent's
        // parent is "rec/a", not "rec", and the call ends here with nothing removed.
        if (parent.parent_path() != root || !is_plain_file_name(sub_name))
            return IoError{0, std::string(kRecViewOutsideText)};
        sub = sub_name;
    }
    // From here on names are resolved against open descriptors, so renaming a folder on the path
    // does not redirect the removal. A link at the recordings folder itself is followed.
    const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) return io_error_from_errno(errno);
    int dir_fd = root_fd;
    if (sub) {
        dir_fd = ::openat(root_fd, sub->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir_fd < 0) {
            // Saved before close, which may overwrite errno.
            const int e = errno;
            ::close(root_fd);
            return io_error_from_errno(e);
        }
    }
    std::optional<IoError> failure;
    // Flag 0 removes a directory entry that is no folder; for a symbolic link the link goes and
    // its target stays. The error is built before the descriptors are closed, again to keep errno.
    if (::unlinkat(dir_fd, name.c_str(), 0) != 0) failure = io_error_from_errno(errno);
    // For a file directly in the recordings folder both variables hold the same descriptor, which
    // must be closed only once.
    if (dir_fd != root_fd) ::close(dir_fd);
    ::close(root_fd);
    return failure;
}

}  // namespace

bool recordings_rescan_due(const RecordingsViewState& state, bool recording_now) {
    // Due before the first scan and once when a recording has ended: recording_seen still holds
    // the previous step's value while recording_now is already false.
    return !state.scanned || (state.recording_seen && !recording_now);
}

std::uint64_t recording_bytes(const RecordingEntry& entry) {
    return (entry.csv ? entry.csv->size : 0) + (entry.frames ? entry.frames->size : 0);
}

std::uint64_t recording_readings(const RecordingEntry& entry) {
    // The first CSV line is not counted as a reading, so 101 lines give 100 readings. The test for
    // more than 0 keeps an empty file from wrapping the unsigned count.
    return entry.csv && entry.csv->lines > 0 ? entry.csv->lines - 1 : 0;
}

std::uint64_t recording_frames(const RecordingEntry& entry) {
    return entry.frames ? entry.frames->lines : 0;
}

std::size_t recording_file_count(const RecordingEntry& entry) {
    return (entry.csv ? 1 : 0) + (entry.frames ? 1 : 0);
}

std::string recording_connection_name(std::string_view id, const engine::SharedState& status,
                                      const Store& store) {
    // The engine's name goes before the saved one, and an id found in neither place is shown as it
    // is.
    if (const engine::ConnStatus* c = engine::find_conn_status(status.connections, id)) return c->profile.name;
    for (const engine::ConnectionProfile& p : store.profiles)
        if (p.id == id) return p.name;
    return std::string(id);
}

std::string recording_elapsed_text(std::uint64_t now_us, std::uint64_t start_us) {
    // A start later than now gives 00:00:00 instead of a wrapped unsigned difference. Hours are
    // not reduced to days: 90,061 seconds print as 25:01:01.
    const std::uint64_t us = now_us > start_us ? now_us - start_us : 0;
    return fmt::format("{:02}:{:02}:{:02}", us / 3'600'000'000ull, us / 60'000'000ull % 60,
                       us / 1'000'000ull % 60);
}

// Elapsed time is measured up to status.changed_at, not to a clock read here, so the text depends
// on the status alone.
std::string recording_banner_text(const engine::RecordingInfo& recording, const engine::SharedState& status,
                                  const Store& store) {
    return fmt::format("{} \xC2\xB7 {} readings \xC2\xB7 {} frames \xC2\xB7 {}",
                       recording_connection_name(recording.connection_id, status, store),
                       format_thousands(recording.readings_written), format_thousands(recording.exchanges_written),
                       recording_elapsed_text(status.changed_at, recording.start_us));
}

std::string_view recordings_count_word(std::size_t count) {
    return count == 1 ? "recording" : "recordings";
}

std::string recordings_empty_body(const std::optional<std::string>& scan_error,
                                  const std::filesystem::path& folder) {
    if (scan_error) return fmt::format("The recordings folder could not be read: {}", *scan_error);
    return fmt::format(
        "Press Record in the toolbar to save a CSV of readings and a frame log per session. They land in {}.",
        folder.string());
}

std::string recording_delete_text(const RecordingEntry& entry) {
    const std::size_t files = recording_file_count(entry);
    return fmt::format("{} \xC2\xB7 {} file{} ({}) are removed from disk. This cannot be undone.", entry.name,
                       files, files == 1 ? "" : "s", core::fmt_byte_size(recording_bytes(entry)));
}

std::filesystem::path recording_folder_of(const RecordingEntry& entry, const std::filesystem::path& recordings) {
    const RecordingFile* file = entry.csv ? &*entry.csv : entry.frames ? &*entry.frames : nullptr;
    if (file != nullptr) {
        const std::filesystem::path parent = std::filesystem::path(file->path).parent_path();
        // A bare file name has no parent path; the recordings folder stands in for it, as it does
        // for an entry without files.
        if (!parent.empty()) return parent;
    }
    return recordings;
}

namespace {

// "unit=… fc=…" of a line the recorder wrote ("{time} {RX|TX} unit=… fc=… {bytes} …"); none for another.
std::optional<std::pair<std::string_view, std::string_view>> rec_view_unit_and_function(std::string_view line) {
    const std::vector<std::string_view> words = core::split_whitespace(line);
    // Five words are required: time, direction, unit, function code and at least one more. The
    // size test also guards the indexing after it.
    if (words.size() < 5 || (words[1] != "RX" && words[1] != "TX") || !words[2].starts_with("unit=") ||
        !words[3].starts_with("fc="))
        return std::nullopt;
    return std::pair{words[2], words[3]};
}

std::optional<std::uint8_t> rec_view_unit(std::string_view unit_word) {
    // The caller must pass a word that starts with "unit=", as rec_view_unit_and_function makes
    // sure; a shorter one would break remove_prefix.
    unit_word.remove_prefix(5);  // "unit="
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(unit_word.data(), unit_word.data() + unit_word.size(), value);
    // The number has to fill the whole word and fit a byte, so "unit=17" gives 17, while
    // "unit=17x", "unit=" and "unit=256" give none.
    if (ec != std::errc() || end != unit_word.data() + unit_word.size() || value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

std::vector<std::uint8_t> rec_view_bytes(const std::vector<std::string>& run) {
    std::vector<std::uint8_t> out;
    out.reserve(run.size());
    for (const std::string& pair : run) {
        unsigned value = 0;
        // Needs no error check as long as the run comes from rec_view_longest_run, which lets
        // nothing but two hex digits through.
        std::from_chars(pair.data(), pair.data() + pair.size(), value, 16);
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return out;
}

// What the recorder wrote beside the picked line: its unit, and the request on the line before it.
LoggedDecoderFrame rec_view_logged(std::string frame, std::string_view line, std::string_view previous) {
    LoggedDecoderFrame out;
    out.frame = std::move(frame);
    const auto words = rec_view_unit_and_function(line);
    // A line in another format still gives its frame, with no unit and no request. Past this point
    // words is set, so a previous line without the two words cannot compare equal to it and the
    // request stays empty.
    if (!words) return out;
    out.unit = rec_view_unit(words->first);
    // The recorder writes an exchange's request, then its reply: the same unit and function code.
    if (rec_view_unit_and_function(previous) == words) out.request = rec_view_bytes(rec_view_longest_run(previous));
    return out;
}

}  // namespace

// Looks for a frame in order of preference. A line with "<" and a long enough run after it ends
// the search at once; otherwise the first reply marked ok wins over the first line with any long
// enough run. The two fallbacks are kept during the walk, since a "<" line may still follow.
std::optional<LoggedDecoderFrame> pick_logged_decoder_frame(std::string_view log_text) {
    std::optional<LoggedDecoderFrame> first, first_reply;
    std::string_view previous;
    std::size_t at = 0;
    // The <= lets an empty text, or the empty rest after a final line break, pass as one last
    // line; `last` then ends the loop.
    while (at <= log_text.size()) {
        std::size_t end = log_text.find('\n', at);
        const bool last = end == std::string_view::npos;
        if (last) end = log_text.size();
        std::string_view line = log_text.substr(at, end - at);
        at = end + 1;
        // Removed so that a log with CR LF line ends gives the same words as one with LF alone.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto lt = line.find('<');
        // Only what follows "<" is searched, so in "> 01 03 00 00 < 01 03 02 00" the bytes before
        // the sign are left out.
        const std::string_view part = lt == std::string_view::npos ? line : line.substr(lt + 1);
        const std::vector<std::string> run = rec_view_longest_run(part);
        if (run.size() >= kRecViewLeastRun) {
            if (lt != std::string_view::npos) return rec_view_logged(rec_view_join(run), line, previous);
            if (!first) first = rec_view_logged(rec_view_join(run), line, previous);
            if (!first_reply && rec_view_ok_reply(line)) first_reply = rec_view_logged(rec_view_join(run), line, previous);
        }
        // Set for lines without a frame too, so the request is looked for on the directly
        // preceding line and nowhere further back.
        previous = line;
        if (last) break;
    }
    return first_reply ? first_reply : first;
}

namespace {

// The map file of `unit` in connection `id`: the engine's, else the saved connection's; empty for none.
std::string rec_view_map_file(std::string_view id, std::uint8_t unit, const engine::SharedState& status,
                              const Store& store) {
    if (const engine::ConnStatus* c = engine::find_conn_status(status.connections, id)) {
        // Once the engine has the connection its answer is final: an unknown unit gives an empty
        // name, and the saved profiles are not consulted.
        if (const engine::UnitStatus* u = engine::find_unit_status(*c, unit)) return u->map_file;
        return {};
    }
    for (const engine::ConnectionProfile& p : store.profiles)
        if (p.id == id)
            for (const engine::DeviceProfile& d : p.devices)
                if (d.unit == unit) return d.map_file;
    return {};
}

// The PDU of a recorded request, MBAP or RTU as its envelope checks out.
core::ByteView rec_view_request_pdu(const std::vector<std::uint8_t>& request) {
    // MBAP is tried first, and RTU only when that split fails. If both fail the PDU is empty, as
    // it is for a frame picked without a request.
    if (auto tcp = core::split_tcp_frame(request); tcp.ok()) return tcp.value().pdu;
    if (auto rtu = core::split_rtu_frame(request); rtu.ok()) return rtu.value().pdu;
    return {};
}

}  // namespace

DecoderHandOff logged_decoder_hand_off(LoggedDecoderFrame logged, const std::optional<std::string>& connection,
                                       const engine::SharedState& status, const Store& store) {
    std::string map_file;
    // Both parts are needed to find a map: a recording whose name matches no connection, or a line
    // without a readable unit, is handed over with an empty map file name.
    if (connection && logged.unit) map_file = rec_view_map_file(*connection, *logged.unit, status, store);
    return decoder_hand_off(std::move(logged.frame), rec_view_request_pdu(logged.request), map_file,
                            store.settings.notation);
}

std::optional<std::string> pick_decoder_frame(std::string_view log_text) {
    std::optional<LoggedDecoderFrame> picked = pick_logged_decoder_frame(log_text);
    if (!picked) return std::nullopt;
    return std::move(picked->frame);
}

std::optional<std::size_t> shown_recording(const RecordingsViewState& state) {
    if (state.entries.empty()) return std::nullopt;
    // Clamped on reading as well, so an index beyond the list points to the last entry instead of
    // past the end.
    return std::min(state.selected, state.entries.size() - 1);
}

// Finds the entry by its paths, since a rescan may have moved it to another index. Both paths have
// to agree, a missing file included: if only the CSV was there when the user was asked and a frame
// log has turned up since, the entry no longer matches.
std::optional<std::size_t> pending_delete_entry(const RecordingsViewState& state) {
    if (!state.pending_delete) return std::nullopt;
    const PendingRecordingDelete& p = *state.pending_delete;
    const auto path_of = [](const std::optional<RecordingFile>& f) {
        return f ? std::optional<std::string>(f->path) : std::nullopt;
    };
    for (std::size_t i = 0; i < state.entries.size(); ++i) {
        const RecordingEntry& e = state.entries[i];
        if (path_of(e.csv) == p.csv && path_of(e.frames) == p.frames) return i;
    }
    return std::nullopt;
}

RecordingRowTexts recording_row_texts(const RecordingEntry& entry, const engine::SharedState& status,
                                      const Store& store) {
    RecordingRowTexts r;
    // Left empty when the name matched no known connection; the start text below likewise when
    // there is no time at all.
    if (entry.connection) r.connection = recording_connection_name(*entry.connection, status, store);
    if (auto started = format_file_time(entry)) r.started = started->text;
    // A count worked out from a long file's head and tail is marked as such.
    const auto count_text = [](const std::optional<RecordingFile>& f, std::uint64_t n) {
        // The mark depends on the file and not on the number, so a long CSV is marked even though
        // its count was lowered by the header line.
        return (f && f->lines_estimated ? std::string("\xE2\x89\x88 ") : std::string()) + format_thousands(n);
    };
    r.reads = count_text(entry.csv, recording_readings(entry));
    r.frames = count_text(entry.frames, recording_frames(entry));
    r.size = core::fmt_byte_size(recording_bytes(entry));
    return r;
}

RecordingsFrame recordings_frame(const RecordingsViewState& state, const engine::SharedState& status,
                                 const Store& store) {
    RecordingsFrame f;
    f.rescan_due = recordings_rescan_due(state, status.recording.has_value());
    if (status.recording) f.banner = recording_banner_text(*status.recording, status, store);
    f.count = state.entries.size();
    f.count_word = recordings_count_word(f.count);
    f.shown = shown_recording(state);
    // The empty text is filled only when there is nothing to show, and a scan error takes the
    // place of the usual hint there.
    if (!f.shown) f.empty_body = recordings_empty_body(state.scan_error, store.folders.recordings);
    if (f.shown) f.offers_decoder = state.entries[*f.shown].frames.has_value();
    f.pending_delete = pending_delete_entry(state);
    if (f.pending_delete) f.delete_text = recording_delete_text(state.entries[*f.pending_delete]);
    return f;
}

PendingToast delete_pending_recording(RecordingsViewState& state, const RecordingsWorld& world) {
    // Looked up before the reset on the next line, because the lookup reads pending_delete. The
    // reset comes before the early return, so a vanished recording does not leave the question
    // open.
    const std::optional<std::size_t> index = pending_delete_entry(state);
    state.pending_delete.reset();
    if (!index) return failed_toast("Could not delete every file", "The recording is no longer listed");
    // A copy, not a reference: the rescan below replaces state.entries, and the name is still
    // needed for the toast.
    const RecordingEntry entry = state.entries[*index];
    std::optional<IoError> first_failure;
    // A failure on the CSV does not stop the attempt on the frame log; the toast reports the first
    // error.
    for (const auto* f : {&entry.csv, &entry.frames}) {
        if (!*f) continue;
        auto failure = rec_view_unlink(world.store.folders.recordings, (*f)->path);
        if (failure && !first_failure) first_failure = std::move(failure);
    }
    // Done after a failure as well, so the list shows which files are really left.
    scan_recordings_folder(world.status, world.store, state);
    if (first_failure) return failed_toast("Could not delete every file", first_failure->text);
    return PendingToast{"Recording deleted", entry.name, Glyph::Trash2};
}

ViewOutcome apply_recordings(RecordingsViewState& state, const RecordingsInput& input, const RecordingsWorld& world) {
    ViewOutcome out;
    // Drops a question whose recording is gone or has changed its files before any of this input
    // is looked at.
    if (state.pending_delete && !pending_delete_entry(state)) state.pending_delete.reset();
    if (input.stop) out.commands.emplace_back(engine::cmd::StopRecording{});
    // Comes before `shown` is worked out, so that the buttons in the same input act on the row
    // just clicked. An index outside the list is ignored.
    if (input.clicked_row && *input.clicked_row < state.entries.size()) state.selected = *input.clicked_row;
    const std::optional<std::size_t> shown = shown_recording(state);
    if (shown) {
        const RecordingEntry& entry = state.entries[*shown];
        if (input.open_folder) {
            // Made absolute because a recordings folder given as a relative path would otherwise
            // depend on the working directory of the program that opens it.
            const std::filesystem::path folder =
                std::filesystem::absolute(recording_folder_of(entry, world.store.folders.recordings));
            // A function set in the world takes the place of xdg-open.
            const IoResult opened = world.open_folder ? world.open_folder(folder) : open_with_xdg_open(folder);
            if (!opened) out.toast = failed_toast("Could not open the folder", opened.error().text);
        }
        if (input.open_in_decoder && entry.frames) {
            std::string text;
            // No more than the first kRecordingFrameSearchLimit bytes are read, which bounds
            // memory and time for a long log; a frame that comes later is not found.
            const int e = core::read_regular_prefix(entry.frames->path, kRecordingFrameSearchLimit,
                                                    [&](std::string_view piece) { text.append(piece); });
            if (e != 0) {
                out.toast = failed_toast("Could not read the frame log", io_error_from_errno(e).text);
            } else if (auto logged = pick_logged_decoder_frame(text)) {
                // Left in the state for the decoder to pick up. An earlier hand-off still there is
                // replaced, while a failed search leaves it untouched.
                state.pending_decoder =
                    logged_decoder_hand_off(std::move(*logged), entry.connection, world.status, world.store);
            } else {
                out.toast = failed_toast("No frame to decode", "The frame log has no hex frame yet");
            }
        }
        if (input.ask_delete) {
            // Paths are stored instead of the index, so that the later confirmation means the same
            // files even if the list is sorted anew in between.
            state.pending_delete = PendingRecordingDelete{
                entry.csv ? std::optional<std::string>(entry.csv->path) : std::nullopt,
                entry.frames ? std::optional<std::string>(entry.frames->path) : std::nullopt};
        }
    }
    // Cancel wins when both arrive in one input. A confirm without an open question does nothing.
    if (input.cancel_delete) {
        state.pending_delete.reset();
    } else if (input.confirm_delete && state.pending_delete) {
        out.toast = delete_pending_recording(state, world);
        // The side panel's list follows at once.
        out.actions.emplace_back(action::RecordingsChanged{});
    }
    return out;
}

RecordingsStep recordings_step(RecordingsViewState& state, const RecordingsFrame& frame, const RecordingsInput& input,
                               const RecordingsWorld& world) {
    RecordingsStep step;
    // Overwritten for the next step. The frame's rescan_due was worked out from the old value, so
    // the end of a recording is noticed once and not again.
    state.recording_seen = frame.banner.has_value();
    if (frame.rescan_due) {
        // Runs before the input is applied, so deletion and the other actions work on the fresh
        // list.
        scan_recordings_folder(world.status, world.store, state);
        step.redraw = true;
    }
    step.outcome = apply_recordings(state, input, world);
    // A rescan asked for by the user comes last and so also shows what the actions above changed
    // on disk.
    if (input.rescan) scan_recordings_folder(world.status, world.store, state);
    // For the clicked row the presence of a value counts, so a click on row 0 redraws as well.
    step.redraw = step.redraw || input.rescan || input.clicked_row || input.ask_delete || input.confirm_delete ||
                  input.cancel_delete;
    return step;
}

}  // namespace korvel::app
