/*
 * Turns a folder listing into the sorted entries the view shows. scan_recordings_folder gathers
 * the known connection ids and passes them to scan_recordings_in, which lists the files, takes
 * each line count from the view's cache or from count_recording_lines, and merges files with the
 * same stem and folder into one entry. Connection and start time are parsed from the stem alone,
 * while the order comes from file times through recording_before. The view carries the cache and
 * the selection from one scan to the next, and its entries are replaced as a whole.
 */
#include "model/views/recordings/recordings_scan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>

#include "korvel/core/file_io.hpp"
#include "korvel/engine/recording_name.hpp"
#include "model/saved/files.hpp"
#include "model/saved/folder_listing.hpp"

namespace korvel::app {

namespace {

constexpr std::size_t kRecScanTimeLength = 15;  // "%Y%m%d-%H%M%S"
constexpr std::int64_t kRecScanDay = 86'400;
constexpr std::array<std::string_view, 12> kRecScanMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::optional<FileTime> rec_scan_file_time(const std::optional<WallTime>& t) {
    if (!t) return std::nullopt;
    const auto since = t->time_since_epoch();
    // Floored rather than cut toward zero, so that the nanosecond part is never negative: a time
    // 0.25 s before 1970 becomes -1 s and 750,000,000 ns.
    const auto secs = std::chrono::floor<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
    return FileTime{secs.count(), static_cast<std::uint32_t>(nanos)};
}

// A found recording file before pairing.
struct RecScanFile {
    std::string name;
    RecordingFile file;
};

bool rec_scan_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only, which the caller checks first; with the four digits of a year as the
// longest input, the int cannot overflow.
int rec_scan_number(std::string_view s) {
    int n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

// "%Y%m%d-%H%M%S" exactly, as a valid date and time.
std::optional<std::int64_t> rec_scan_parse_time(std::string_view t) {
    // The length is tested first, so the index 8 and the fixed cuts below stay inside the text.
    if (t.size() != kRecScanTimeLength || t[8] != '-') return std::nullopt;
    const std::string_view date = t.substr(0, 8);
    const std::string_view time = t.substr(9);
    if (!rec_scan_digits(date) || !rec_scan_digits(time)) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(rec_scan_number(date.substr(0, 4))),
                                          std::chrono::month(unsigned(rec_scan_number(date.substr(4, 2)))),
                                          std::chrono::day(unsigned(rec_scan_number(date.substr(6, 2))))};
    const int h = rec_scan_number(time.substr(0, 2));
    const int m = rec_scan_number(time.substr(2, 2));
    const int s = rec_scan_number(time.substr(4, 2));
    // ymd.ok() refuses days the month does not have, such as 20240230. A leap second written as 60
    // is refused too.
    if (!ymd.ok() || h > 23 || m > 59 || s > 59) return std::nullopt;
    // Days since 1970 times 86,400 plus the time of day: "19700102-000001" is day 1 and second 1,
    // so 86,401.
    const std::int64_t days = std::chrono::sys_days(ymd).time_since_epoch().count();
    return days * kRecScanDay + h * 3600 + m * 60 + s;
}

// The name's own time piece: the whole name, or its last 15 bytes after a "-".
std::optional<std::int64_t> rec_scan_time_at_end(std::string_view stem) {
    if (stem.size() < kRecScanTimeLength) return std::nullopt;
    // A longer name needs the dash before its time: "plc-20240307-090500" passes,
    // "plc20240307-090500" does not.
    if (stem.size() > kRecScanTimeLength && stem[stem.size() - kRecScanTimeLength - 1] != '-')
        return std::nullopt;
    return rec_scan_parse_time(stem.substr(stem.size() - kRecScanTimeLength));
}

}  // namespace

LineCount count_recording_lines(const std::filesystem::path& path, std::uint64_t size) {
    std::uint64_t lines = 0;
    const auto count = [&](std::string_view piece) {
        lines += static_cast<std::uint64_t>(std::count(piece.begin(), piece.end(), '\n'));
    };
    if (size > kRecordingCountedBytes) {
        // Frame and reading lines are much alike: the samples' line length holds for the whole file.
        core::read_regular_range(path, 0, kRecordingSampleBytes, count);
        // The file is longer than 8 MiB here, so the subtraction cannot wrap and the two 1 MiB
        // samples do not overlap; no break is counted twice.
        core::read_regular_range(path, size - kRecordingSampleBytes, kRecordingSampleBytes, count);
        // Breaks per sampled byte, scaled to the full size: 40,000 breaks in the 2 MiB of samples
        // of a 16 MiB file give 320,000 lines.
        const double per_byte = double(lines) / double(2 * kRecordingSampleBytes);
        return LineCount{static_cast<std::uint64_t>(std::llround(per_byte * double(size))), true};
    }
    // Kept across pieces, because only the last byte of the last piece tells whether the file ends
    // in an unfinished line.
    char last = '\n';
    bool any = false;
    core::read_regular_prefix(path, static_cast<std::size_t>(size), [&](std::string_view piece) {
        count(piece);
        last = piece.back();
        any = true;
    });
    // "a\nb" has one break and an open last line, so 2 lines; "a\nb\n" has two breaks and also
    // gives 2. With nothing read the result is 0.
    return LineCount{lines + (any && last != '\n' ? 1 : 0), false};
}

std::optional<std::string> recording_connection_of(std::string_view stem, const std::vector<std::string>& ids) {
    const std::string* best = nullptr;
    std::size_t best_length = 0;
    for (const std::string& id : ids) {
        if (id.empty()) continue;
        // The recorder writes the id in its file-name form; a plain id is its own.
        const std::string name = engine::recording_slug(id);
        if (name.size() > stem.size() || stem.substr(0, name.size()) != name) continue;
        // The match must end at a separator or at the end of the name, so the id "plc" does not
        // claim "plc2-20240307-090500".
        if (name.size() < stem.size() && stem[name.size()] != '-' && stem[name.size()] != '_') continue;
        // With the ids "plc" and "plc-2", the name "plc-2-20240307-090500" fits both, and the
        // longer one wins whatever the order of the list. The >= lets a later id of equal length
        // replace an earlier one.
        if (best == nullptr || name.size() >= best_length) {
            best = &id;
            best_length = name.size();
        }
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

std::optional<std::int64_t> recording_start_of(std::string_view stem) {
    if (auto t = rec_scan_time_at_end(stem)) return t;
    // A second recording of the same second carries "-2", "-3" … after its time.
    const auto dash = stem.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view n = stem.substr(dash + 1);
    // rec_scan_digits refuses an empty piece, so front() has a character to read. For
    // "plc-20240307-090500-2" the piece is "2", and the rest is parsed as a name ending in its
    // time.
    if (!rec_scan_digits(n) || n.front() == '0') return std::nullopt;
    return rec_scan_time_at_end(stem.substr(0, dash));
}

namespace {

std::optional<FileTime> rec_scan_sort_time(const RecordingEntry& e) {
    std::optional<FileTime> t;
    // A file without a modification time is passed over, so one dated file is enough to give the
    // entry a time.
    for (const auto* f : {&e.csv, &e.frames}) {
        if (*f && (*f)->modified && (!t || *(*f)->modified < *t)) t = (*f)->modified;
    }
    return t;
}

}  // namespace

bool recording_before(const RecordingEntry& a, const RecordingEntry& b) {
    const auto ta = rec_scan_sort_time(a);
    const auto tb = rec_scan_sort_time(b);
    // When just one entry has a time, that one goes first; past this line either both have one or
    // neither does.
    if (ta.has_value() != tb.has_value()) return ta.has_value();
    if (ta && *ta != *tb) return *ta > *tb;
    return a.name < b.name;
}

std::string format_calendar_minute(std::int64_t seconds) {
    // Whole days rounded down, so that times before 1970 fall on their own day.
    std::int64_t days = seconds / kRecScanDay;
    std::int64_t rest = seconds % kRecScanDay;
    // Division cuts toward zero, so -60 gives day 0 and rest -60; the correction makes it day -1
    // and 86,340, shown as Dec 31, 23:59.
    if (rest < 0) {
        rest += kRecScanDay;
        days -= 1;
    }
    const std::chrono::year_month_day ymd{std::chrono::sys_days(std::chrono::days(days))};
    return fmt::format("{} {}, {:02}:{:02}", kRecScanMonths[unsigned(ymd.month()) - 1], unsigned(ymd.day()),
                       rest / 3600, rest / 60 % 60);
}

std::optional<RecordingTimeText> format_file_time(const RecordingEntry& entry) {
    // The name's time is already a calendar time, so it gets no zone offset, unlike the file time
    // below.
    if (entry.started) return RecordingTimeText{format_calendar_minute(*entry.started), "file name"};
    const auto t = rec_scan_sort_time(entry);
    if (!t) return std::nullopt;
    const std::time_t when = static_cast<std::time_t>(t->seconds);
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr) return std::nullopt;
    // The offset in force at that very moment, daylight saving included. Adding it lets the
    // zone-free formatter print local time: 7,200 s moves 07:05 UTC to 09:05.
    const std::int64_t offset = local.tm_gmtoff;
    return RecordingTimeText{format_calendar_minute(t->seconds + offset), "file time"};
}

void scan_recordings_folder(const engine::SharedState& status, const Store& store, RecordingsViewState& view) {
    std::vector<std::string> ids;
    for (const engine::ConnectionProfile& p : store.profiles) ids.push_back(p.id);
    // The engine's ids come last on purpose of the tie rule in recording_connection_of: of two ids
    // with equally long matching forms, the later one is returned.
    for (const engine::ConnStatus& c : status.connections) ids.push_back(c.profile.id);
    scan_recordings_in(store.folders.recordings, ids, view);
}

void scan_recordings_in(const std::filesystem::path& folder, const std::vector<std::string>& ids,
                        RecordingsViewState& view) {
    view.scan_error.reset();
    std::vector<RecScanFile> found;
    auto listed = list_recording_files(folder);
    if (!listed) view.scan_error = io_error_from(listed.error()).text;
    // A failed listing is walked as an empty one, so the old entries are dropped and scan_error
    // says why.
    for (const FolderEntry& e : listed ? *listed : std::vector<FolderEntry>{}) {
        RecScanFile f{e.name, RecordingFile{e.path, rec_scan_file_time(e.content_modified), e.content_size, 0}};
        // Size and time are part of the key, so a file that has grown or been rewritten misses the
        // cache and is counted again.
        LineCountKey key{f.file.path, f.file.size, f.file.modified};
        auto cached = view.line_count_cache.find(key);
        if (cached == view.line_count_cache.end())
            cached =
                view.line_count_cache.emplace(std::move(key), count_recording_lines(e.path, e.content_size)).first;
        f.file.lines = cached->second.lines;
        f.file.lines_estimated = cached->second.estimated;
        found.push_back(std::move(f));
    }

    std::vector<RecordingEntry> entries;
    const auto parent_of = [](const std::string& path) { return std::filesystem::path(path).parent_path().string(); };
    for (RecScanFile& f : found) {
        const std::string_view stem = *recording_stem(f.name);
        const bool readings = is_readings_file(f.name);
        const std::string parent = parent_of(f.file.path);
        // Two files pair up only within one folder; the same stem in two subfolders gives two
        // entries.
        auto it = std::find_if(entries.begin(), entries.end(), [&](const RecordingEntry& e) {
            if (e.name != stem) return false;
            for (const auto* g : {&e.csv, &e.frames})
                if (*g && parent_of((*g)->path) != parent) return false;
            return true;
        });
        if (it == entries.end()) {
            RecordingEntry e;
            e.name = std::string(stem);
            e.connection = recording_connection_of(stem, ids);
            e.started = recording_start_of(stem);
            entries.push_back(std::move(e));
            // push_back may move the entries to new storage, so the iterator is taken afresh
            // before the file is stored through it.
            it = entries.end() - 1;
        }
        (readings ? it->csv : it->frames) = std::move(f.file);
    }
    std::stable_sort(entries.begin(), entries.end(), recording_before);
    view.entries = std::move(entries);
    // The selection is an index, not a name: it stays at its position when the order changes and
    // is only pulled back when the list gets shorter.
    view.selected = view.entries.empty() ? 0 : std::min(view.selected, view.entries.size() - 1);
    // Set after a failed listing as well; otherwise recordings_rescan_due would ask for a new scan
    // at each step.
    view.scanned = true;
}

}  // namespace korvel::app
