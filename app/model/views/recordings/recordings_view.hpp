#pragma once
// The Recordings tab without a frame: when the folder is scanned again, the texts of the banner, the
// title bar, the table, the inspector, the delete confirmation and the empty state, and what Stop,
// Rescan, a row, Open folder, Open in decoder and Delete do.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/engine/shared.hpp"
#include "model/saved/files.hpp"
#include "model/saved/state.hpp"
#include "model/views/recordings/recordings_scan.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

// The most of a frame log that is searched for a frame to decode.
inline constexpr std::size_t kRecordingFrameSearchLimit = 262'144;

inline constexpr std::string_view kRecordingsNote =
    "Readings hold the decoded value of every register per poll; the frame log holds every request and "
    "reply with its timing.";
inline constexpr std::string_view kRecordingsTagline = "readings and frames, per connection";

// Whether a frame scans the folder again: never scanned yet, or a recording ran when the tab was last
// drawn and none runs now.
bool recordings_rescan_due(const RecordingsViewState& state, bool recording_now);

// The sizes of the recording's files together (shown with core::fmt_byte_size, as everywhere).
std::uint64_t recording_bytes(const RecordingEntry& entry);
// The readings table's rows below its header, and the frame log's lines.
std::uint64_t recording_readings(const RecordingEntry& entry);
std::uint64_t recording_frames(const RecordingEntry& entry);
// 1 or 2.
std::size_t recording_file_count(const RecordingEntry& entry);

// The name of the first engine connection with the id, else of the first saved one, else the id.
std::string recording_connection_name(std::string_view id, const engine::SharedState& status,
                                      const Store& store);

// "HH:MM:SS" of the time since the start, at least two digits each (hours may have more).
std::string recording_elapsed_text(std::uint64_t now_us, std::uint64_t start_us);
// "{name} · {} readings · {} frames · HH:MM:SS" of the running recording.
std::string recording_banner_text(const engine::RecordingInfo& recording, const engine::SharedState& status,
                                  const Store& store);
// "recording" for one, else "recordings".
std::string_view recordings_count_word(std::size_t count);
// The empty state's body: where recordings land, or why the folder could not be read.
std::string recordings_empty_body(const std::optional<std::string>& scan_error,
                                  const std::filesystem::path& folder);
// "{name} · {n} file{s} ({size}) are removed from disk. This cannot be undone."
std::string recording_delete_text(const RecordingEntry& entry);

// The folder Open folder shows: the one that holds the recording's files, else the recordings folder.
std::filesystem::path recording_folder_of(const RecordingEntry& entry, const std::filesystem::path& recordings);

// The frame of a frame log to decode, as blank-separated hex pairs: a line with "<" whose longest run of
// at least four hex pairs after it is taken at once; else the first reply the log records as "ok"; else
// the first line with such a run.
std::optional<std::string> pick_decoder_frame(std::string_view log_text);
// The picked frame with what the recorder wrote beside it: the unit of its line, and the bytes of the
// request on the line before when that line is the same unit's and function's (the recorder writes an
// exchange's request, then its reply).
struct LoggedDecoderFrame {
    std::string frame;
    std::optional<std::uint8_t> unit;
    std::vector<std::uint8_t> request;  // empty: no request recorded with it
    bool operator==(const LoggedDecoderFrame&) const = default;
};
std::optional<LoggedDecoderFrame> pick_logged_decoder_frame(std::string_view log_text);
// The hand-off of a logged frame: the map of its unit in the connection the recording belongs to, as the
// engine runs it or else as saved, and the first register of its request when that request read registers.
DecoderHandOff logged_decoder_hand_off(LoggedDecoderFrame logged, const std::optional<std::string>& connection,
                                       const engine::SharedState& status, const Store& store);

// The selected recording shown this frame: the selection clamped to the list; none for an empty list.
std::optional<std::size_t> shown_recording(const RecordingsViewState& state);
// The entry the open delete confirmation is about: it must still be listed with the same files; none
// when it is not (a scan made it disappear), and the confirmation then closes.
std::optional<std::size_t> pending_delete_entry(const RecordingsViewState& state);

// What one row of the table (and the inspector) shows of a recording.
struct RecordingRowTexts {
    std::string connection;  // empty: none
    std::string started;
    std::string reads, frames, size;
    bool operator==(const RecordingRowTexts&) const = default;
};
RecordingRowTexts recording_row_texts(const RecordingEntry& entry, const engine::SharedState& status,
                                      const Store& store);

// What one frame of the tab shows, read without changing the state.
struct RecordingsFrame {
    bool rescan_due = false;              // the step reads the folder again: the list shown is the last one
    std::optional<std::string> banner;    // the running recording: "{name} · {} readings · …"
    std::size_t count = 0;
    std::string_view count_word;          // "recording", "recordings"
    std::optional<std::size_t> shown;     // the entry in the inspector; none: the empty state
    std::string empty_body;
    bool offers_decoder = false;          // the shown recording has a frame log
    std::optional<std::size_t> pending_delete;  // the entry the open confirmation is about
    std::string delete_text;
};
RecordingsFrame recordings_frame(const RecordingsViewState& state, const engine::SharedState& status,
                                 const Store& store);

// What the user did in one frame of the tab.
struct RecordingsInput {
    bool stop = false;                        // the banner's Stop
    bool rescan = false;                      // the title bar's Rescan
    std::optional<std::size_t> clicked_row;   // a row of the table
    bool open_folder = false;                 // the inspector's buttons
    bool open_in_decoder = false;
    bool ask_delete = false;
    bool cancel_delete = false;  // Close, Cancel, Escape or a click outside the dialog
    bool confirm_delete = false;
};
// What the actions reach outside the tab.
struct RecordingsWorld {
    const engine::SharedState& status;
    const Store& store;
    // Starts the desktop's opener on a folder; xdg-open when empty.
    std::function<IoResult(const std::filesystem::path&)> open_folder = {};
};
// Applies one frame's input after the table and the inspector were drawn: the selection, then Open
// folder, Open in decoder, Delete (which opens the confirmation), then the confirmation's answer; a
// confirmation whose recording is no longer listed closes without a word.
ViewOutcome apply_recordings(RecordingsViewState& state, const RecordingsInput& input, const RecordingsWorld& world);

// What one frame's input comes to.
struct RecordingsStep {
    ViewOutcome outcome;
    bool redraw = false;  // the state changed after the frame was drawn: the next one shows it
};
// The frame's decisions, in order: the folder read again when due (what the frame showed is noted:
// whether a recording ran), the input applied (`apply_recordings`), then Rescan.
RecordingsStep recordings_step(RecordingsViewState& state, const RecordingsFrame& frame, const RecordingsInput& input,
                               const RecordingsWorld& world);

// Removes the files of the pending delete with unlink alone, each only when it still lies directly in
// the recordings folder or in one of its direct subfolders (neither a link), under a recording file
// name, and still listed; then scans again. The toast that tells how it went.
PendingToast delete_pending_recording(RecordingsViewState& state, const RecordingsWorld& world);

}  // namespace korvel::app
