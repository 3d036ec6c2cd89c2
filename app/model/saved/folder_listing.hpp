#pragma once
// One listing of a folder for every place that shows what lies in it (the side panel's recordings list and
// the Recordings tab), and the names the recorder gives a recording's two files. Listing opens nothing but
// the folder: a FIFO or a device in it can neither hold the caller nor be read.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "korvel/core/result.hpp"

namespace korvel::app {

using WallTime = std::chrono::system_clock::time_point;

// What an entry is: a folder (not a link to one), a file (a regular file, or a link whose target is one),
// or anything else (a FIFO, a device, a socket, a link to a folder or to nothing).
enum class EntryKind : std::uint8_t { Other, Folder, File };

// One entry of a folder listing. `modified` and `size` are the entry's own, a link not followed; for a
// File, `content_modified` and `content_size` are those of the bytes it holds (a link's target's).
struct FolderEntry {
    std::string name;
    std::string path;
    std::optional<WallTime> modified;
    std::uint64_t size = 0;
    EntryKind kind = EntryKind::Other;
    std::optional<WallTime> content_modified;
    std::uint64_t content_size = 0;
    bool operator==(const FolderEntry&) const = default;
};

// The entries of `folder` (one level) in listing order; names that are not UTF-8 are left out (a name
// that begins with "." is a recording too: the recorder names files after the connection), as are
// entries whose metadata cannot be read. An error reading part-way ends the list with
// what was read. The error when the folder cannot be opened.
core::Result<std::vector<FolderEntry>, std::error_code> read_folder(const std::filesystem::path& folder);

// A modification time from the file system's seconds and nanoseconds; none for nanoseconds out of range.
std::optional<WallTime> wall_time_of(std::int64_t seconds, long nanoseconds);

// The endings of a recording's readings table and frame log; the name before them is the recording's.
inline constexpr std::string_view kReadingsSuffix = "-readings.csv";
inline constexpr std::string_view kFramesSuffix = "-frames.txt";

// The recording name of a file name ending in one of them (exact case); none for any other name.
std::optional<std::string_view> recording_stem(std::string_view file_name);
// Whether the name is a readings table's.
bool is_readings_file(std::string_view file_name);

// The recordings of the recordings folder: the regular files (a link to one counts) named like a readings
// table or a frame log, in the folder and in its direct subfolders; nothing else is opened or read. The
// error when the folder itself cannot be read.
core::Result<std::vector<FolderEntry>, std::error_code> list_recording_files(
    const std::filesystem::path& folder);

}  // namespace korvel::app
