/*
 * Reads regular files within a size limit and replaces files so that a reader sees the old content
 * or the new, not a half-written mix. Reading opens without blocking, checks the open descriptor
 * and then takes the data in pieces. Writing fills a temporary file, syncs it, renames it over the
 * destination and syncs the folder; the rename needs both paths on one file system. Failures come
 * back as error numbers, which file_error_text turns into words. resolve_save_path is for use
 * before a save, since a rename onto a link would replace the link.
 */
#include "korvel/core/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "korvel/core/text.hpp"

namespace korvel::core {

bool write_all_fd(int fd, std::string_view data) {
    while (!data.empty()) {
        // write may take fewer bytes than offered, so the loop goes on with what is left.
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // A write of zero bytes does not set errno, yet callers read it after a false result.
            // Without this they could report a stale error or even 0, which means success to them.
            errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

// Opens a file that loading depends on without waiting; a descriptor only for a regular file of at most
// `limit` bytes, whose size goes to `size`.
Result<int, int> open_regular(const std::filesystem::path& path, std::size_t limit, std::size_t& size,
                              bool refuse_larger = true) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here, before the file
    // type can be checked.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return err(errno);
    struct stat st {};
    int e = 0;
    // Asks about the descriptor, not the path, so the file that was checked is the one that will
    // be read even if the path changes meanwhile.
    if (::fstat(fd, &st) != 0) {
        e = errno;
    } else if (S_ISDIR(st.st_mode)) {
        e = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        e = kNotRegularFile;
    } else if (st.st_size < 0 || (refuse_larger && static_cast<std::uintmax_t>(st.st_size) > limit)) {
        e = EFBIG;
    }
    if (e != 0) {
        ::close(fd);
        return err(e);
    }
    size = static_cast<std::size_t>(st.st_size);
    // The descriptor now belongs to the caller, who has to close it.
    return fd;
}

// Reads `fd` to its end, a buffer at a time, handing each piece to `take` (which returns 0 or an error
// number); EFBIG once more than `limit` bytes came.
template <typename Take>
int read_pieces(int fd, std::size_t limit, Take take) {
    char buf[65536];
    std::size_t total = 0;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        // Needed although the size was checked at opening, because the file can grow while it is
        // read. total stays at or below limit, so the subtraction can't wrap: with a limit of 10
        // and 8 bytes read, a piece of 3 is refused before take sees it.
        if (static_cast<std::size_t>(n) > limit - total) return EFBIG;
        total += static_cast<std::size_t>(n);
        if (int e = take(std::string_view(buf, static_cast<std::size_t>(n))); e != 0) return e;
    }
}

}  // namespace

Result<std::string, int> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    std::size_t size = 0;
    auto fd = open_regular(path, limit, size);
    if (!fd) return err(fd.error());
    std::string bytes;
    // The size is just a hint for the allocation; the string ends up as long as what was really
    // read.
    bytes.reserve(size);
    const int e = read_pieces(*fd, limit, [&](std::string_view piece) {
        bytes.append(piece);
        return 0;
    });
    ::close(*fd);
    if (e != 0) return err(e);
    return bytes;
}

int read_regular_prefix(const std::filesystem::path& path, std::size_t limit,
                        const std::function<void(std::string_view)>& take) {
    return read_regular_range(path, 0, limit, take);
}

// Hands over at most limit bytes from offset on. A larger file is accepted, unlike in
// read_regular_file, and an offset past the end gives no pieces and returns 0. After an error,
// take may already have received some of the data.
int read_regular_range(const std::filesystem::path& path, std::uint64_t offset, std::size_t limit,
                       const std::function<void(std::string_view)>& take) {
    std::size_t size = 0;
    auto fd = open_regular(path, limit, size, false);
    if (!fd) return fd.error();
    if (offset > 0 && ::lseek(*fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        const int e = errno;
        ::close(*fd);
        return e;
    }
    char buf[65536];
    std::size_t total = 0;
    int e = 0;
    while (total < limit) {
        // Asks for no more than the remaining allowance, so total can't pass limit.
        const ssize_t n = ::read(*fd, buf, std::min(sizeof buf, limit - total));
        if (n < 0) {
            if (errno == EINTR) continue;
            e = errno;
            break;
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
        take(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    ::close(*fd);
    return e;
}

// Follows links by hand to the file they end at, so that a save replaces that file and leaves the
// links in place.
Result<std::filesystem::path, int> resolve_save_path(const std::filesystem::path& path) {
    std::filesystem::path at = path;
    // The kernel's own limit on links followed in one lookup.
    for (int followed = 0; followed <= 40; ++followed) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            // A path that doesn't exist yet is a valid place to save, and so is the missing target
            // of a link.
            if (errno == ENOENT) return at;
            return err(errno);
        }
        if (!S_ISLNK(st.st_mode)) return at;
        // readlink cuts a long target without saying so. The extra byte makes a completely filled
        // buffer the sign of a possible cut, and the loop then doubles it. Some file systems
        // report size 0 for a link, hence the 255.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n;
        while ((n = ::readlink(at.c_str(), target.data(), target.size())) >= 0 &&
               static_cast<std::size_t>(n) == target.size()) {
            target.resize(target.size() * 2);  // the link changed size since lstat
        }
        if (n < 0) return err(errno);
        target.resize(static_cast<std::size_t>(n));
        std::filesystem::path next(target);
        // A relative target counts from the folder of the link: /a/link pointing to b/c leads to
        // /a/b/c.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return err(ELOOP);
}

namespace {

// Writes `tmp` through `fill` (0 or an error number) and renames it over `path`, as replace_file says.
template <typename Fill>
Result<std::monostate, int> replace_with(const std::filesystem::path& path, const std::filesystem::path& tmp,
                                         unsigned new_mode, TempOnFailure on_failure, Fill fill) {
    // For failures after the temporary file was created; earlier ones return directly, as there is
    // nothing of ours to remove.
    auto fail = [&](int e) -> Result<std::monostate, int> {
        if (on_failure == TempOnFailure::Remove) ::unlink(tmp.c_str());
        return err(e);
    };
    // A temporary file left by a crash goes; O_EXCL then makes sure the file written is a new one of ours.
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return err(errno);
    struct stat old {};
    // Does not follow links: a link at path counts as nothing to replace, so its target's mode is
    // not taken over.
    const bool replacing = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // Private while it is written; it takes the replaced file's mode once complete.
    const auto mode = static_cast<mode_t>(replacing ? 0600 : new_mode);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return err(errno);
    int e = fill(fd);
    if (e == 0 && replacing) {
        // Giving a file to another owner takes root, so other users keep their own ownership on
        // the new file.
        if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) e = errno;
        // Set explicitly because the mode passed to open is reduced by the umask, while fchmod
        // applies it as given.
        if (e == 0 && ::fchmod(fd, old.st_mode & 0777) != 0) e = errno;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (e == 0 && ::fsync(fd) != 0) e = errno;
    if (e != 0) {
        ::close(fd);
        return fail(e);
    }
    // An interrupted close is not treated as a failure: the data was already synced.
    if (::close(fd) != 0 && errno != EINTR) return fail(errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno);
    sync_folder(path.parent_path());  // makes the rename itself durable
    return std::monostate{};
}

}  // namespace

Result<std::monostate, int> replace_file(const std::filesystem::path& path, const std::filesystem::path& tmp,
                                         std::string_view text, unsigned new_mode, TempOnFailure on_failure) {
    // errno is read right after the failed write, before another call can change it.
    return replace_with(path, tmp, new_mode, on_failure,
                        [&](int fd) { return write_all_fd(fd, text) ? 0 : errno; });
}

Result<std::monostate, int> copy_regular_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to,
                                              const std::filesystem::path& tmp, std::size_t limit,
                                              unsigned new_mode, TempOnFailure on_failure) {
    std::size_t size = 0;
    // The source is opened before the destination is touched, so a missing or oversized source
    // leaves everything as it was.
    auto in = open_regular(from, limit, size);
    if (!in) return err(in.error());
    auto r = replace_with(to, tmp, new_mode, on_failure, [&](int fd) {
        // If the source outgrows limit during the copy, the error ends the fill before the rename
        // and the old destination remains.
        return read_pieces(*in, limit,
                           [&](std::string_view piece) { return write_all_fd(fd, piece) ? 0 : errno; });
    });
    ::close(*in);
    return r;
}

std::string file_error_text(int e) {
    if (e == kNotRegularFile) return std::string(kNotRegularFileText);
    return errno_text(e);
}

// Best effort: failures are not reported, since the file is already in place by then. A bare file
// name has an empty parent path, which stands for the current folder.
void sync_folder(const std::filesystem::path& folder) {
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace korvel::core
