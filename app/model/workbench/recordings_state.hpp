#pragma once
// What a Recordings tab keeps between frames: the recordings its last scan of the folder found, the line
// counts it has read, and the recording whose delete waits for the user's word.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvel::app {

// A modification time as the file system gives it: seconds since 1970 (UTC) and nanoseconds.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
    auto operator<=>(const FileTime&) const = default;
};

// One file of a recording.
struct RecordingFile {
    std::string path;  // the folder that holds it joined with its name
    std::optional<FileTime> modified;
    std::uint64_t size = 0;
    std::uint64_t lines = 0;
    bool lines_estimated = false;  // a file too long to count: `lines` is worked out from its head and tail
    bool operator==(const RecordingFile&) const = default;
};

// One recording of the list: its readings table, its frame log, or both, in one folder.
struct RecordingEntry {
    std::optional<std::int64_t> started;    // the file name's date and time as seconds, no time zone
    std::string name;                       // the file name without its ending
    std::optional<std::string> connection;  // the connection id the name begins with
    std::optional<RecordingFile> csv;
    std::optional<RecordingFile> frames;
    bool operator==(const RecordingEntry&) const = default;
};

// A file's line count is kept under its path, size and time: a file that changed is counted again.
struct LineCountKey {
    std::string path;
    std::uint64_t size = 0;
    std::optional<FileTime> modified;
    bool operator==(const LineCountKey&) const = default;
};
struct LineCountKeyHash {
    std::size_t operator()(const LineCountKey& k) const noexcept {
        std::size_t h = std::hash<std::string>{}(k.path);
        const auto mix = [&h](std::uint64_t v) { h ^= std::hash<std::uint64_t>{}(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
        mix(k.size);
        mix(k.modified ? static_cast<std::uint64_t>(k.modified->seconds) : 0);
        mix(k.modified ? k.modified->nanos + 1ull : 0);
        return h;
    }
};
// The lines of a file, counted or, for a file too long to read on the window's thread, estimated.
struct LineCount {
    std::uint64_t lines = 0;
    bool estimated = false;
    bool operator==(const LineCount&) const = default;
};
using LineCountCache = std::unordered_map<LineCountKey, LineCount, LineCountKeyHash>;

// The recording whose delete the dialog asks about, by the paths of its files as they were listed when
// Delete was pressed: only those files are removed, and only while a scan still lists them so.
struct PendingRecordingDelete {
    std::optional<std::string> csv;
    std::optional<std::string> frames;
    bool operator==(const PendingRecordingDelete&) const = default;
};

}  // namespace korvel::app
