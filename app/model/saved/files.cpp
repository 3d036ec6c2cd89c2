/*
 * Turns failures of the system calls, std::filesystem and the core file helpers into IoError
 * values, and builds the saved state's reads, atomic saves, set-aside copies and folder checks on
 * top. An errno number goes through io_error_from_errno, while failures without one carry code 0
 * and a fixed text. The functions share no state and work only from the paths they are given, so
 * what one call learned about a path may no longer hold at the next.
 */
#include "model/saved/files.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "korvel/core/file_io.hpp"
#include "korvel/core/text.hpp"

namespace korvel::app {

IoError io_error_from_errno(int err) {
    // This code is core's own marker, so it gets a fixed text without the "(os error n)" ending.
    if (err == core::kNotRegularFile) return IoError{err, std::string(core::kNotRegularFileText)};
    return IoError{err, fmt::format("{} (os error {})", core::errno_text(err), err)};
}

IoError io_error_from(const std::error_code& ec) {
    // Only these two categories hold errno numbers here; a value of another category would be
    // looked up as an unrelated system error.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
        return io_error_from_errno(ec.value());
    }
    return IoError{0, ec.message()};
}

bool is_plain_file_name(std::string_view name) {
    // "." and ".." hold no slash, yet they lead to the folder itself or its parent, so the search
    // below would let them through.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

core::Result<std::filesystem::path, IoError> join_plain(const std::filesystem::path& folder,
                                                        std::string_view name) {
    if (!is_plain_file_name(name)) return core::err(IoError{0, std::string(kNotPlainNameText)});
    return folder / std::string(name);
}

std::filesystem::path temp_path_for(const std::filesystem::path& path) {
    // "map.json" gives "map.json.tmp", "a.b" gives "a.json.tmp" and ".json" gives
    // ".json.json.tmp".
    std::filesystem::path tmp = path;
    // std::filesystem's extension rule is the one wanted: a leading dot starts no extension.
    tmp.replace_extension("json.tmp");
    return tmp;
}

IoResult write_file_atomic(const std::filesystem::path& path, std::string_view text, unsigned new_mode) {
    // The link is resolved first so that the temporary file lies beside the real target: a rename
    // works only within one file system.
    auto target = core::resolve_save_path(path);
    if (!target) return core::err(io_error_from_errno(target.error()));
    // A FIFO or a device where the file should be is not ours to replace (a folder fails the rename).
    struct stat st {};
    // A failed stat is no error at this point, as a first save has no file to find.
    if (::stat(target->c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return core::err(io_error_from_errno(core::kNotRegularFile));
    auto r = core::replace_file(*target, temp_path_for(*target), text, new_mode, core::TempOnFailure::Keep);
    if (!r) return core::err(io_error_from_errno(r.error()));
    return io_ok();
}

namespace {

core::Result<std::string, IoError> read_bytes(const std::filesystem::path& path, std::size_t limit) {
    auto r = core::read_regular_file(path, limit);
    if (!r) return core::err(io_error_from_errno(r.error()));
    return std::move(r).value();
}

}  // namespace

core::Result<std::string, IoError> read_utf8_file(const std::filesystem::path& path, std::size_t limit) {
    auto bytes = read_bytes(path, limit);
    if (!bytes) return bytes;
    if (!core::is_valid_utf8(*bytes)) return core::err(IoError{0, std::string(kNotUtf8Text)});
    return bytes;
}

FileStamp file_stamp(const std::filesystem::path& path) {
    struct stat st {};
    // Any failure counts as a missing file, so two failed looks compare equal and show no change.
    if (::stat(path.c_str(), &st) != 0) return {};
    // Seconds are widened before the multiplication so that it cannot overflow a narrower time
    // type: 5 s and 20 ns become 5000000020. The change time is kept too, as it moves even when a
    // program sets the modification time back.
    return FileStamp{true,
                     static_cast<std::uint64_t>(st.st_dev),
                     static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

IoResult create_private_folder(const std::filesystem::path& folder, std::optional<std::string>* tightened) {
    std::error_code ec;
    // A bare relative name has no parent, and an empty path must not reach create_directories.
    if (folder.has_parent_path()) {
        std::filesystem::create_directories(folder.parent_path(), ec);
        if (ec) return core::err(io_error_from(ec));
    }
    // Creating first and asking questions afterwards gives the folder its mode from the start and
    // leaves no gap between a check and the creation.
    if (::mkdir(folder.c_str(), 0700) == 0) return io_ok();
    const int e = errno;
    if (e != EEXIST) return core::err(io_error_from_errno(e));
    // The check and the mode change both go through this descriptor, so they concern the same
    // folder even if the name is swapped meanwhile. A plain file under the name fails with
    // ENOTDIR, which is reported as EEXIST.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return core::err(io_error_from_errno(errno == ENOTDIR ? EEXIST : errno));
    struct stat st {};
    // Mode 0755 masked with 077 leaves 055, so the folder is tightened; 0700 leaves 0. Another
    // user's folder is left as it is, and a failed mode change only shows in the text, not in the
    // result.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
        const unsigned was = st.st_mode & 07777;
        std::string text =
            ::fchmod(fd, 0700) == 0
                ? fmt::format("{} was open to other users (mode {:04o}); its mode is now 0700",
                              folder.string(), was)
                : fmt::format("{} is open to other users (mode {:04o}) and could not be made 0700: {}",
                              folder.string(), was, io_error_from_errno(errno).text);
        if (tightened != nullptr) *tightened = std::move(text);
    }
    ::close(fd);
    return io_ok();
}

core::Result<std::filesystem::path, IoError> set_aside(const std::filesystem::path& path,
                                                       std::string_view aside_name, std::size_t limit) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return core::err(io_error_from_errno(errno));
    if (!S_ISREG(st.st_mode)) return core::err(io_error_from_errno(core::kNotRegularFile));
    if (static_cast<std::uintmax_t>(st.st_size) <= limit) {
        const auto aside = path.parent_path() / std::string(aside_name);
        struct stat there {};
        // With lstat even a link that leads nowhere counts as a taken name.
        if (::lstat(aside.c_str(), &there) == 0) return core::err(io_error_from_errno(EEXIST));
        auto copied = core::copy_regular_file(path, aside, temp_path_for(aside), limit, kPrivateFileMode);
        if (copied) return aside;
        // Only EFBIG goes on to the rename below; every other copy failure ends here with the
        // original in place.
        if (copied.error() != EFBIG) return core::err(io_error_from_errno(copied.error()));
        // It grew past the limit since: set the file itself aside after all.
    }
    auto target = core::resolve_save_path(path);
    if (!target) return core::err(io_error_from_errno(target.error()));
    const auto aside = target->parent_path() / std::string(aside_name);
    // RENAME_NOREPLACE makes the check and the rename one step; a plain rename would silently
    // replace a file already there.
    if (::renameat2(AT_FDCWD, target->c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0)
        return core::err(io_error_from_errno(errno));
    // The new name is recorded in the folder, so it is the folder that is synced.
    core::sync_folder(aside.parent_path());
    return aside;
}

std::optional<std::vector<std::string>> list_json_files(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        // Only the name is judged, so a folder called "x.json" is listed too. The name is copied
        // because the next readdir may reuse its buffer.
        if (name.ends_with(".json") && core::is_valid_utf8(name)) names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace korvel::app
