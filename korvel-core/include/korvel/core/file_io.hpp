#pragma once
// Whole-file reads and replacing writes of one given file; a failure is the OS error number.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "korvel/core/result.hpp"

namespace korvel::core {

// Writes every byte, going on after interruptions. False, with errno set, when a write fails.
bool write_all_fd(int fd, std::string_view data);

// The error of read_regular_file for a path that is no regular file and no folder (a FIFO, a device).
inline constexpr int kNotRegularFile = -1;
inline constexpr std::string_view kNotRegularFileText = "not a regular file";

// The text of an error of these functions: the OS's for an error number, kNotRegularFileText for that one.
std::string file_error_text(int e);

// Syncs a folder so that a name just created, renamed or removed in it lasts; a failure loses nothing
// already written.
void sync_folder(const std::filesystem::path& folder);

// A file that loading depends on: opened without waiting (a FIFO cannot stall the caller), refused with
// kNotRegularFile unless it is a regular file (EISDIR for a folder), and with EFBIG when it holds more than
// `limit` bytes (a file that grows while read is cut off at the same cap).
Result<std::string, int> read_regular_file(const std::filesystem::path& path, std::size_t limit);

// The beginning of a file, opened as read_regular_file opens it and refused as it refuses (but never for
// its size): at most `limit` bytes from its start, a buffer at a time, handed to `take` in order; the rest
// is never read, so a file that grows while read costs no more. 0, or the error number of the open or of
// the read that failed (what was handed on before it stays handed on).
int read_regular_prefix(const std::filesystem::path& path, std::size_t limit,
                        const std::function<void(std::string_view)>& take);
// The same from byte `offset` on: at most `limit` bytes from there.
int read_regular_range(const std::filesystem::path& path, std::uint64_t offset, std::size_t limit,
                       const std::function<void(std::string_view)>& take);

// The path a save to `path` replaces: `path` itself, or, when it is a symbolic link, the last path of its
// chain of links (a relative target is taken from the link's folder), so that the save keeps the link.
// ELOOP for a chain longer than the system follows.
Result<std::filesystem::path, int> resolve_save_path(const std::filesystem::path& path);

// What becomes of the temporary file when writing or renaming it fails.
enum class TempOnFailure { Remove, Keep };

// Replaces `path` with `text`: a fresh `tmp` beside it (a stale one is removed first, a link is never
// followed), written, synced and renamed over `path`, then the folder synced. A crash leaves the old file
// or the new one, never a part. Kept after a failed rename, `tmp` holds the complete new text.
// The new file keeps the permission bits of the regular file it replaces and, when the caller is root,
// its owner and group, so that a save never opens a private file to others or takes a user's file over;
// where nothing is replaced it is created with `new_mode` less the umask.
Result<std::monostate, int> replace_file(const std::filesystem::path& path, const std::filesystem::path& tmp,
                                         std::string_view text, unsigned new_mode,
                                         TempOnFailure on_failure = TempOnFailure::Remove);

// Copies the regular file `from` (at most `limit` bytes, else EFBIG) over `to` as replace_file writes
// its text, through a fixed buffer: the copy's size costs no memory.
Result<std::monostate, int> copy_regular_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to,
                                              const std::filesystem::path& tmp, std::size_t limit,
                                              unsigned new_mode,
                                              TempOnFailure on_failure = TempOnFailure::Remove);

}  // namespace korvel::core
