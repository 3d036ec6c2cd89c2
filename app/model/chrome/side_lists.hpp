#pragma once
// What the Register maps, Recordings and Problems panels show, derived from the engine status and the
// folders on disk without the GUI toolkit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel/engine/model.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/requests.hpp"
#include "model/saved/folder_listing.hpp"
#include "model/workbench/color.hpp"
#include "model/workbench/problems.hpp"

namespace korvel::app {

// How many device profiles name each map file, in first-seen order; disabled devices count too.
using MapUse = std::pair<std::string, std::uint64_t>;
std::vector<MapUse> count_maps_in_use(const engine::SharedState& status);
std::uint64_t maps_in_use_count(const std::vector<MapUse>& uses, std::string_view file);

// The branch name or the short commit that a .git/HEAD text names; none for any other form.
std::optional<std::string> git_head_from_text(std::string_view text);
// The most a .git/HEAD may hold: a branch reference or a commit name is far shorter.
inline constexpr std::size_t kGitHeadLimit = 256;
// The head of the repository whose root is `folder`: reads folder/.git/HEAD; none when it is missing,
// unreadable, no regular file, longer than kGitHeadLimit or not UTF-8.
std::optional<std::string> read_git_head(const std::filesystem::path& folder);

// One recording (or any other entry) of the recordings folder, the readings and frames files of one
// recording taken together.
struct PanelRecording {
    std::string stem;  // the name without "-readings.csv" or "-frames.txt"
    std::string path;  // the readings file when the group has one, else its first entry
    std::optional<WallTime> modified;
    std::uint64_t size = 0;
    bool operator==(const PanelRecording&) const = default;
};

// Groups the entries by folder and stem (size summed, latest time, the readings file's path) and sorts them
// newest first, entries without a time last, equal times by stem.
std::vector<PanelRecording> group_recordings(const std::vector<FolderEntry>& entries);

struct SideFolderScan {
    std::vector<PanelRecording> recordings;
    std::optional<std::string> git_head;
    bool operator==(const SideFolderScan&) const = default;
};

// Reads both folders: the git head of the maps folder and the recordings, the files the Recordings tab
// lists (list_recording_files).
SideFolderScan scan_folders(const std::filesystem::path& maps, const std::filesystem::path& recordings);

// The connection a recording belongs to: the one whose id, slugged the way the recorder names its files,
// followed by "-" is the longest prefix of `stem`; on equal length the later one. An index into `ids`.
std::optional<std::size_t> recording_connection(std::string_view stem, const std::vector<std::string>& ids);

// "just now", "{} min ago", "{} h ago", "{} d ago"; empty without a time or for one in the future.
std::string recording_age_text(const std::optional<WallTime>& modified, WallTime now);
// "{mm:02}:{ss:02} · stop to save", the minutes not capped at 59.
std::string live_recording_text(std::uint64_t seconds);

}  // namespace korvel::app
