/*
 * Lists folders from metadata alone and picks out recordings by the ending of their names.
 * read_folder turns directory entries into FolderEntry values; list_recording_files runs it on the
 * given folder, then on each direct subfolder, and keeps the files that recording_stem accepts.
 * Nothing is cached between calls.
 */
#include "model/saved/folder_listing.hpp"

#include <sys/stat.h>

#include "korvel/core/text.hpp"

namespace korvel::app {

namespace {

bool folder_listing_ends_with(std::string_view s, std::string_view suffix) {
    // The length test comes first because the unsigned subtraction would wrap for a name shorter
    // than the suffix.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<WallTime> wall_time_of(std::int64_t seconds, long nanoseconds) {
    // Seconds may be negative while nanoseconds always count forward: -1 s and 500000000 ns is
    // half a second before the epoch.
    if (nanoseconds < 0 || nanoseconds >= 1'000'000'000) return std::nullopt;
    const auto since_epoch = std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds);
    return WallTime(std::chrono::duration_cast<WallTime::duration>(since_epoch));
}

core::Result<std::vector<FolderEntry>, std::error_code> read_folder(const std::filesystem::path& folder) {
    std::vector<FolderEntry> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return core::err(ec);
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name == "." || name == ".." || !core::is_valid_utf8(name)) continue;
        const std::filesystem::path path = folder / name;
        struct stat st {};
        // An entry deleted since it was listed ends up here and is skipped.
        if (::lstat(path.c_str(), &st) != 0) continue;
        FolderEntry e;
        e.name = name;
        e.path = path.string();
        e.modified = wall_time_of(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        e.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        // For anything but a link these are the entry's own data. A link whose target cannot be
        // reached gets mode 0, which matches no file type, so it stays Other.
        struct stat content = st;
        // Only the target's metadata is read: stat opens nothing.
        if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &content) != 0) content.st_mode = 0;
        // The folder test looks at the entry itself and the file test at what it leads to, so
        // list_recording_files never descends through a link.
        if (S_ISDIR(st.st_mode)) {
            e.kind = EntryKind::Folder;
        } else if (S_ISREG(content.st_mode)) {
            e.kind = EntryKind::File;
            e.content_modified = wall_time_of(content.st_mtim.tv_sec, content.st_mtim.tv_nsec);
            e.content_size = content.st_size > 0 ? static_cast<std::uint64_t>(content.st_size) : 0;
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<std::string_view> recording_stem(std::string_view file_name) {
    // "pump-readings.csv" gives "pump". The result is a view into file_name and must not outlive
    // it.
    if (folder_listing_ends_with(file_name, kReadingsSuffix))
        return file_name.substr(0, file_name.size() - kReadingsSuffix.size());
    if (folder_listing_ends_with(file_name, kFramesSuffix))
        return file_name.substr(0, file_name.size() - kFramesSuffix.size());
    return std::nullopt;
}

bool is_readings_file(std::string_view file_name) {
    return folder_listing_ends_with(file_name, kReadingsSuffix);
}

core::Result<std::vector<FolderEntry>, std::error_code> list_recording_files(
    const std::filesystem::path& folder) {
    auto top = read_folder(folder);
    if (!top) return core::err(top.error());
    std::vector<FolderEntry> out;
    // Matching entries are moved out, so a list handed to take must not be used afterwards.
    const auto take = [&out](std::vector<FolderEntry>& listed) {
        for (FolderEntry& e : listed)
            if (e.kind == EntryKind::File && recording_stem(e.name)) out.push_back(std::move(e));
    };
    std::vector<std::string> folders;
    for (const FolderEntry& e : *top)
        if (e.kind == EntryKind::Folder) folders.push_back(e.path);
    take(*top);
    // A subfolder that cannot be read is passed over, and its files follow those of the top
    // folder.
    for (const std::string& f : folders)
        if (auto inner = read_folder(f)) take(*inner);
    return out;
}

}  // namespace korvel::app
