/*
 * Reads, writes and lists files through POSIX calls and turns the errno of a failed open, read,
 * write, sync or rename into an IoError with a code and a text. A save goes to a temporary sibling
 * that is written, synced and closed, and only then renamed over the target, so a reader finds the
 * old content or the new. read_utf8_file and copy_file_atomic share read_bytes, but only the first
 * checks the encoding.
 */
#include "korvel/app/files.hpp"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "korvel/core/text.hpp"

namespace korvel::app {

// Loops because write may take only part of the data. On false, errno still holds the failed
// write's error for the caller to read.
bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

IoError io_error_from_errno(int err) {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not be in buf.
    const char* desc = strerror_r(err, buf, sizeof buf);
    return IoError{err, fmt::format("{} (os error {})", desc, err)};
}

// Values of these two categories are errno numbers, so the system text fits them. Another
// category's number would be misread, so it becomes code 0 with its own message.
IoError io_error_from(const std::error_code& ec) {
    if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
        return io_error_from_errno(ec.value());
    }
    return IoError{0, ec.message()};
}

// A slash would lead out of the folder, and a NUL would cut the path short in the C calls.
bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The check has to come first: operator/ drops the folder when the right side is an absolute path.
core::Result<std::filesystem::path, IoError> join_plain(const std::filesystem::path& folder,
                                                        std::string_view name) {
    if (!is_plain_file_name(name)) return core::err(IoError{0, std::string(kNotPlainNameText)});
    return folder / std::string(name);
}

// "a.korvelmap.json" gives "a.korvelmap.json.tmp" in the same folder, which keeps the later rename
// within one directory.
std::filesystem::path temp_path_for(const std::filesystem::path& path) {
    std::filesystem::path tmp = path;
    // std::filesystem's extension rule is the one wanted: a leading dot starts no extension.
    tmp.replace_extension("json.tmp");
    return tmp;
}

IoResult write_file_atomic(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::path tmp = temp_path_for(path);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return core::err(io_error_from_errno(errno));
    if (!write_all(fd, text) || ::fsync(fd) != 0) {
        // errno is saved before close, which may overwrite it.
        int e = errno;
        ::close(fd);
        return core::err(io_error_from_errno(e));
    }
    if (::close(fd) != 0 && errno != EINTR) return core::err(io_error_from_errno(errno));
    if (::rename(tmp.c_str(), path.c_str()) != 0) return core::err(io_error_from_errno(errno));
    return io_ok();
}

namespace {

core::Result<std::string, IoError> read_bytes(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return core::err(io_error_from_errno(errno));
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return core::err(io_error_from_errno(e));
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

core::Result<std::string, IoError> read_utf8_file(const std::filesystem::path& path) {
    auto bytes = read_bytes(path);
    if (!bytes) return bytes;
    if (!core::is_valid_utf8(*bytes)) return core::err(IoError{0, std::string(kNotUtf8Text)});
    return bytes;
}

IoResult copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto bytes = read_bytes(from);
    if (!bytes) return core::err(std::move(bytes).error());
    return write_file_atomic(to, *bytes);
}

// An unopenable folder gives nullopt, one without matches an empty vector. Names keep readdir's
// order, and a leftover "x.json.tmp" does not match.
std::optional<std::vector<std::string>> list_json_files(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name.ends_with(".json") && core::is_valid_utf8(name)) names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace korvel::app
