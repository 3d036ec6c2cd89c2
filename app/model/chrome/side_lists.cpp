/*
 * Derives the side panels' contents from the engine status and the folders on disk. A scan reads
 * the git head of the maps folder, then lists the recordings folder and folds the entries into one
 * row per recording. The remaining functions are independent helpers that count map uses, match a
 * recording's stem to a connection and word its age or running time. Failed reads end in an empty
 * value or list, not in an error for the caller.
 */
#include "model/chrome/side_lists.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include <unicode/ustring.h>

#include "korvel/core/file_io.hpp"
#include "korvel/core/map.hpp"
#include "korvel/core/text.hpp"
#include "korvel/engine/recording_name.hpp"
#include "model/texts/home_path.hpp"

namespace korvel::app {
namespace {

std::string_view trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

bool is_hex_digit(char c) {
    return core::hex_digit_value(c).has_value();
}

// A name that is no recording file stands as its own stem, so it still gets a row.
std::string_view stem_of(std::string_view name) {
    return recording_stem(name).value_or(name);
}

}  // namespace

std::vector<MapUse> count_maps_in_use(const engine::SharedState& status) {
    std::vector<MapUse> out;
    for (const engine::ConnStatus& conn : status.connections) {
        for (const engine::DeviceProfile& device : conn.profile.devices) {
            // A linear search over the result keeps the maps in first-seen order, which a hashed
            // or sorted container would lose.
            auto it = std::find_if(out.begin(), out.end(),
                                   [&](const MapUse& u) { return u.first == device.map_file; });
            if (it == out.end()) {
                out.emplace_back(device.map_file, 1);
            } else {
                ++it->second;
            }
        }
    }
    return out;
}

std::uint64_t maps_in_use_count(const std::vector<MapUse>& uses, std::string_view file) {
    for (const MapUse& u : uses) {
        if (u.first == file) return u.second;
    }
    return 0;
}

// Trimming comes first because the text usually ends in a newline, which would otherwise fail the
// hex test or end up in the branch name.
std::optional<std::string> git_head_from_text(std::string_view text) {
    const std::string_view t = trim(text);
    if (t.size() < 4) return std::nullopt;
    if (t.substr(0, 4) == "ref:") {
        const std::string_view ref = trim(t.substr(4));
        constexpr std::string_view heads = "refs/heads/";
        // Everything after the marker is kept, slashes included: "ref: refs/heads/feature/x" gives
        // "feature/x". A reference outside refs/heads/ is returned whole.
        const auto at = ref.rfind(heads);
        return std::string(at == std::string_view::npos ? ref : ref.substr(at + heads.size()));
    }
    // Every character must be a hex digit, not just the seven shown, so other text that merely
    // starts like a commit name is refused.
    if (t.size() >= 7 && std::all_of(t.begin(), t.end(), is_hex_digit)) return std::string(t.substr(0, 7));
    return std::nullopt;
}

std::optional<std::string> read_git_head(const std::filesystem::path& folder) {
    // Only a small regular file is read, so a FIFO, a device or a runaway file in its place can neither
    // hold the worker nor fill the memory.
    auto text = core::read_regular_file(folder / ".git" / "HEAD", kGitHeadLimit);
    if (!text || !core::is_valid_utf8(*text)) return std::nullopt;
    return git_head_from_text(*text);
}

std::vector<PanelRecording> group_recordings(const std::vector<FolderEntry>& entries) {
    std::vector<PanelRecording> groups;
    // The two files of a recording lie in one folder; a name found in two folders is two recordings.
    const auto folder_of = [](const std::string& path) { return std::filesystem::path(path).parent_path(); };
    for (const FolderEntry& e : entries) {
        const std::string_view stem = stem_of(e.name);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const PanelRecording& g) {
            return g.stem == stem && folder_of(g.path) == folder_of(e.path);
        });
        if (it == groups.end()) {
            groups.push_back(PanelRecording{std::string(stem), e.path, e.modified, e.size});
            continue;
        }
        // Later entries join the group whatever their order. A frames file of 10 bytes followed by
        // a readings file of 30 gives one row of 40 bytes whose path moves to the readings file.
        // An entry without a time never replaces a known one.
        it->size += e.size;
        if (e.modified && (!it->modified || *e.modified > *it->modified)) it->modified = e.modified;
        if (is_readings_file(e.name)) it->path = e.path;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const PanelRecording& a, const PanelRecording& b) {
        // The first test settles pairs where only one side has a time, so the next line can
        // dereference both. Rows that also tie on the stem, such as one name in two folders, keep
        // their entry order.
        if (a.modified.has_value() != b.modified.has_value()) return a.modified.has_value();
        if (a.modified && *a.modified != *b.modified) return *a.modified > *b.modified;
        return a.stem < b.stem;
    });
    return groups;
}

SideFolderScan scan_folders(const std::filesystem::path& maps, const std::filesystem::path& recordings) {
    SideFolderScan scan;
    scan.git_head = read_git_head(maps);
    // The files the Recordings tab lists, each with the size and time of what it holds.
    auto listed = list_recording_files(recordings);
    // A listing that fails counts as an empty folder, so the scan still delivers its git head.
    std::vector<FolderEntry> files = listed ? std::move(*listed) : std::vector<FolderEntry>{};
    for (FolderEntry& e : files) {
        // Has to happen before grouping, which sums these sizes and compares these times.
        e.size = e.content_size;
        e.modified = e.content_modified;
    }
    scan.recordings = group_recordings(files);
    return scan;
}

std::optional<std::size_t> recording_connection(std::string_view stem, const std::vector<std::string>& ids) {
    std::optional<std::size_t> best;
    std::size_t best_length = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The dash keeps the slug "plc" from claiming the stem "plc2-x". With the slugs "plc" and
        // "plc-a", the stem "plc-a-x" matches both prefixes, of 4 and 6 characters, and the longer
        // one wins.
        const std::string prefix = engine::recording_slug(ids[i]) + "-";
        if (stem.substr(0, prefix.size()) != prefix) continue;
        // `>=` rather than `>` is what lets the later of two ids with the same slug win.
        if (!best || prefix.size() >= best_length) {
            best = i;
            best_length = prefix.size();
        }
    }
    return best;
}

std::string recording_age_text(const std::optional<WallTime>& modified, WallTime now) {
    if (!modified || *modified > now) return {};
    // Whole seconds and integer division round down: 119 seconds read as 1 min, 7199 as 1 h.
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now - *modified).count();
    if (secs < 60) return "just now";
    if (secs < 3600) return fmt::format("{} min ago", secs / 60);
    if (secs < 86400) return fmt::format("{} h ago", secs / 3600);
    return fmt::format("{} d ago", secs / 86400);
}

std::string live_recording_text(std::uint64_t seconds) {
    // 3725 seconds read as 62:05, since minutes do not roll over into hours.
    return fmt::format("{:02}:{:02} \xC2\xB7 stop to save", seconds / 60, seconds % 60);
}

}  // namespace korvel::app
