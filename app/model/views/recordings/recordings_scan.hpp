#pragma once
// The recordings folder read into the Recordings tab's list: the folder and its direct subfolders walked,
// the lines of each recording file counted (once per path, size and time), the two files of a recording
// paired, the connection and the start time taken from the name, and the list sorted newest first.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel/engine/shared.hpp"
#include "model/saved/state.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

// Scans the store's recordings folder into the view (entries, scan error, clamped selection, scanned
// flag, cache). Ids are the saved profiles' then the engine's connections'.
void scan_recordings_folder(const engine::SharedState& status, const Store& store, RecordingsViewState& view);
// The same on a given folder and list of known connection ids.
void scan_recordings_in(const std::filesystem::path& folder, const std::vector<std::string>& ids,
                        RecordingsViewState& view);

// Files up to this size are counted; of a longer one only its head and its tail are read.
inline constexpr std::uint64_t kRecordingCountedBytes = 8u << 20;
inline constexpr std::size_t kRecordingSampleBytes = 1u << 20;
// Lines of a file's first `size` bytes: its line breaks, plus one when the last byte read is none; 0
// for a file that cannot be opened or is no regular file. Above kRecordingCountedBytes the count is
// estimated from the line breaks in the first and the last kRecordingSampleBytes, so that no file,
// however long, holds up the window.
LineCount count_recording_lines(const std::filesystem::path& path, std::uint64_t size);

// The connection id a recording name begins with: of the non-empty ids whose file-name form (the
// recorder's) equals the name or is followed in it by "-" or "_", the longest; the later one on a tie.
std::optional<std::string> recording_connection_of(std::string_view stem, const std::vector<std::string>& ids);

// The date and time a name ends with ("%Y%m%d-%H%M%S", the whole name or after a "-", optionally followed
// by the "-2", "-3" … of a second recording started in the same second) as seconds from 1970-01-01 of the
// same calendar, no time zone applied.
std::optional<std::int64_t> recording_start_of(std::string_view stem);

// The list's order: entries with a time (the earlier of their files') first, later ones first, then by
// name.
bool recording_before(const RecordingEntry& a, const RecordingEntry& b);

// "Mar 7, 09:05" of the name's time ("file name") or else of the earlier file time in local time
// ("file time"); none without either.
struct RecordingTimeText {
    std::string text;
    std::string_view source;
    bool operator==(const RecordingTimeText&) const = default;
};
std::optional<RecordingTimeText> format_file_time(const RecordingEntry& entry);
// The text of a time in seconds from 1970 as the calendar shows it (no time zone applied).
std::string format_calendar_minute(std::int64_t seconds);

}  // namespace korvel::app
