#include "model/saved/files.hpp"

#include <cerrno>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "korvel/core/file_io.hpp"
#include "korvel/core/text.hpp"

namespace korvel::app {

IoError io_error_from_errno(int err) {
    if (err == core::kNotRegularFile) return IoError{err, std::string(core::kNotRegularFileText)};
    return IoError{err, fmt::format("{} (os error {})", core::errno_text(err), err)};
}

IoError io_error_from(const std::error_code& ec) {
    if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
        return io_error_from_errno(ec.value());
    }
    return IoError{0, ec.message()};
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

core::Result<std::filesystem::path, IoError> join_plain(const std::filesystem::path& folder,
                                                        std::string_view name) {
    if (!is_plain_file_name(name)) return core::err(IoError{0, std::string(kNotPlainNameText)});
    return folder / std::string(name);
}

std::filesystem::path temp_path_for(const std::filesystem::path& path) {
    std::filesystem::path tmp = path;
    // std::filesystem's extension rule is the one wanted: a leading dot starts no extension.
    tmp.replace_extension("json.tmp");
    return tmp;
}

IoResult write_file_atomic(const std::filesystem::path& path, std::string_view text) {
    auto target = core::resolve_save_path(path);
    if (!target) return core::err(io_error_from_errno(target.error()));
    // A FIFO or a device where the file should be is not ours to replace (a folder fails the rename).
    struct stat st {};
    if (::stat(target->c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return core::err(io_error_from_errno(core::kNotRegularFile));
    auto r = core::replace_file(*target, temp_path_for(*target), text, 0666, core::TempOnFailure::Keep);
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

IoResult create_private_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.has_parent_path()) {
        std::filesystem::create_directories(folder.parent_path(), ec);
        if (ec) return core::err(io_error_from(ec));
    }
    if (::mkdir(folder.c_str(), 0700) == 0) return io_ok();
    int e = errno;
    struct stat st {};
    if (e == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return io_ok();
    return core::err(io_error_from_errno(e));
}

IoResult copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Only regular files are copied, whatever their size: the copy keeps what a capped read refused.
    auto bytes = read_bytes(from, std::numeric_limits<std::size_t>::max());
    if (!bytes) return core::err(std::move(bytes).error());
    return write_file_atomic(to, *bytes);
}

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
