#include "korvel/core/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "korvel/core/text.hpp"

namespace korvel::core {

bool write_all_fd(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

Result<std::string, int> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return err(errno);
    auto fail = [fd](int e) -> Result<std::string, int> {
        ::close(fd);
        return err(e);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(errno);
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    if (!S_ISREG(st.st_mode)) return fail(kNotRegularFile);
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > limit) return fail(EFBIG);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) break;
        if (static_cast<std::size_t>(n) > limit - bytes.size()) return fail(EFBIG);
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

Result<std::filesystem::path, int> resolve_save_path(const std::filesystem::path& path) {
    std::filesystem::path at = path;
    // The kernel's own limit on links followed in one lookup.
    for (int followed = 0; followed <= 40; ++followed) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT) return at;
            return err(errno);
        }
        if (!S_ISLNK(st.st_mode)) return at;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n;
        while ((n = ::readlink(at.c_str(), target.data(), target.size())) >= 0 &&
               static_cast<std::size_t>(n) == target.size()) {
            target.resize(target.size() * 2);  // the link changed size since lstat
        }
        if (n < 0) return err(errno);
        target.resize(static_cast<std::size_t>(n));
        std::filesystem::path next(target);
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return err(ELOOP);
}

Result<std::monostate, int> replace_file(const std::filesystem::path& path, const std::filesystem::path& tmp,
                                         std::string_view text, unsigned mode, TempOnFailure on_failure) {
    auto fail = [&](int e) -> Result<std::monostate, int> {
        if (on_failure == TempOnFailure::Remove) ::unlink(tmp.c_str());
        return err(e);
    };
    // A temporary file left by a crash goes; O_EXCL then makes sure the file written is a new one of ours.
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return err(errno);
    int fd =
        ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return err(errno);
    if (!write_all_fd(fd, text) || ::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        return fail(e);
    }
    if (::close(fd) != 0 && errno != EINTR) return fail(errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno);
    sync_folder(path.parent_path());  // makes the rename itself durable
    return std::monostate{};
}

std::string file_error_text(int e) {
    if (e == kNotRegularFile) return std::string(kNotRegularFileText);
    return errno_text(e);
}

void sync_folder(const std::filesystem::path& folder) {
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace korvel::core
