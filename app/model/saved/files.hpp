#pragma once
// File helpers of the saved state: error texts, plain names, whole-file reads and atomic saves.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvel/core/result.hpp"

namespace korvel::app {

// An input/output failure: the OS error number (0 for failures without one) and its text,
// "{description} (os error {n})" or a fixed text.
struct IoError {
    int code = 0;
    std::string text;
    bool operator==(const IoError&) const = default;
};

IoError io_error_from_errno(int err);
IoError io_error_from(const std::error_code& ec);

using IoResult = core::Result<std::monostate, IoError>;
inline IoResult io_ok() {
    return IoResult(std::monostate{});
}

inline constexpr std::string_view kNotUtf8Text = "stream did not contain valid UTF-8";
inline constexpr std::string_view kNotPlainNameText = "not a plain file name";

// The most each saved file may hold when it is read: far above any real one, so that a link to an endless
// device or a runaway file is a load problem instead of a stall that eats the memory.
inline constexpr std::size_t kConnectionsFileLimit = 8u << 20;
inline constexpr std::size_t kSettingsFileLimit = 1u << 20;
inline constexpr std::size_t kMapFileLimit = 64u << 20;
inline constexpr std::size_t kSecretsFileLimit = 8u << 20;

// A name that may be joined to a folder: non-empty, no "/", no NUL, not "." or "..".
bool is_plain_file_name(std::string_view name);
// folder/name for a plain name; otherwise the failure "not a plain file name".
core::Result<std::filesystem::path, IoError> join_plain(const std::filesystem::path& folder,
                                                        std::string_view name);

// The sibling temporary file of a save: the file name's extension (after its last dot, where that
// dot is not the first character) replaced by "json.tmp"; "json.tmp" appended as the extension
// when the name has none.
std::filesystem::path temp_path_for(const std::filesystem::path& path);

// The mode of a saved file that did not exist before: the configuration is its owner's alone, a map is
// a document like any other (both less the umask). A file replaced keeps its own mode.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kDocumentFileMode = 0666;

// Writes text to a new sibling temporary file, syncs it to disk and renames it over path; the file keeps
// the mode (and, for root, the owner) of the one it replaces, a new one gets `new_mode`. A path that is a
// symbolic link is saved through it: the link's final target is replaced, with the temporary file beside
// that target, and the link stays. On failure the target keeps its previous content; after a failed
// rename the temporary file stays with the complete text.
IoResult write_file_atomic(const std::filesystem::path& path, std::string_view text, unsigned new_mode);

// Creates a folder only its owner may enter (0700), with any missing parents as usual. An existing
// folder of ours that others may enter is made 0700; `tightened` then gets the text that says so.
IoResult create_private_folder(const std::filesystem::path& folder,
                               std::optional<std::string>* tightened = nullptr);

// Sets an unreadable saved file aside under the name `aside_name` before a save replaces it: a copy
// beside `path` for a file of at most `limit` bytes (a buffer at a time, and the original stays until
// the save), or, for a larger one, the file itself renamed beside the file a link leads to (no time and
// no room go on a copy of what could never be read). A file already under that name is never replaced.
// The path it went to.
core::Result<std::filesystem::path, IoError> set_aside(const std::filesystem::path& path,
                                                       std::string_view aside_name, std::size_t limit);

// Reads a whole regular file of at most `limit` bytes without waiting on it; the text must be valid UTF-8.
core::Result<std::string, IoError> read_utf8_file(const std::filesystem::path& path, std::size_t limit);

// What a file's metadata tells of its content, for noticing a change without reading it: any write,
// replacement or removal moves some part of it (a write within the clock's granularity that keeps the
// size may not, so whoever must be sure compares the content too).
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified_ns = 0, changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the file a path leads to (links followed); one that does not exist when it cannot be had.
FileStamp file_stamp(const std::filesystem::path& path);

// Names of the folder's entries that are valid UTF-8 and end with ".json" (exact case), in the
// order the folder lists them; nothing when the folder cannot be listed.
std::optional<std::vector<std::string>> list_json_files(const std::filesystem::path& folder);

}  // namespace korvel::app
