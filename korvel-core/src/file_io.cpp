#include "korvel/core/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

Result<std::string, int> read_file_bytes(const std::filesystem::path& path, std::size_t limit,
                                         bool nonblocking) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (nonblocking ? O_NONBLOCK : 0));
    if (fd < 0) return err(errno);
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return err(e);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
        if (bytes.size() > limit) {
            ::close(fd);
            return err(EFBIG);
        }
    }
    ::close(fd);
    return bytes;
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
    // Makes the rename itself durable; a failure here loses nothing already written.
    const std::filesystem::path folder = path.parent_path();
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::monostate{};
}

}  // namespace korvel::core
