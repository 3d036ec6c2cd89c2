#include "model/saved/state.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include <fmt/format.h>

#include "korvel/core/log.hpp"
#include "korvel/core/map_json.hpp"
#include "korvel/core/sample_maps.hpp"
#include "model/saved/default_connections.hpp"

namespace korvel::app {

namespace {

// 0 when the path itself (a link is not followed) can be examined, else the OS error number.
int examine(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? 0 : errno;
}

std::optional<std::string> create_folders(const Folders& f, std::vector<std::string>& warnings) {
    std::optional<std::string> tightened;
    auto made = create_private_folder(f.config, &tightened);
    if (tightened) warnings.push_back(std::move(*tightened));
    if (!made) return fmt::format("Could not create the data folders: {}", made.error().text);
    for (const auto* folder : {&f.maps, &f.recordings, &f.logs}) {
        std::error_code ec;
        std::filesystem::create_directories(*folder, ec);
        if (ec) return fmt::format("Could not create the data folders: {}", io_error_from(ec).text);
    }
    return std::nullopt;
}

// Sets an unreadable saved file aside once, as "{name}.broken-{unix seconds}", before a save replaces
// it. A failure means the save must not go ahead: the file is there but it could not be kept.
IoResult keep_unreadable_copy(const std::filesystem::path& path, std::size_t limit) {
    std::time_t now = std::time(nullptr);
    const std::string name = path.filename().string();
    const std::string aside = fmt::format("{}.broken-{}", name, now < 0 ? 0 : static_cast<long long>(now));
    auto kept = set_aside(path, aside, limit);
    if (kept) {
        core::logf(core::Level::Warn, "store", "{} could not be read; its previous content is kept in {}",
                   name, kept->string());
    } else if (kept.error().code != ENOENT) {
        // Without the copy, saving would destroy the only record of what the file held.
        core::logf(core::Level::Warn, "store", "{} not replaced: it could not be kept as {}: {}", name, aside,
                   kept.error().text);
        return core::err(std::move(kept).error());
    }
    return io_ok();
}

// Writes each missing sample map, then the default connections. The first failure ends it.
std::optional<std::string> first_run(const Folders& f, const std::filesystem::path& connections) {
    for (const auto& [name, map] : core::sample_maps()) {
        auto path = f.maps / name;
        if (examine(path) == 0) continue;  // an existing sample keeps its bytes
        auto written = write_file_atomic(path, core::map_to_json(map), kDocumentFileMode);
        if (!written) return fmt::format("Could not write the sample files: {}", written.error().text);
    }
    auto saved = save_connections_file(connections, default_connections());
    if (!saved) return fmt::format("Could not write the sample files: {}", saved.error().text);
    return std::nullopt;
}

// One map file read and parsed: the shared map, or the text of why it could not be.
MapFileEntry read_map_file(const std::filesystem::path& path) {
    auto text = read_utf8_file(path, kMapFileLimit);
    if (!text) return text.error().text;
    auto map = core::map_from_json(*text);
    if (!map) return core::fmt_map_load_error(map.error());
    return std::make_shared<const core::Map>(std::move(map).value());
}

// Reads `paths` into `out` (same length), on two threads when there are several files: large maps
// take long to parse and each file stands alone. More readers finish sooner but slow the window
// opening beside them (their allocations' page faults contend with the driver's), which costs the
// first frame more than they save: 32 maps of 5,000 registers take about 70 ms on two. Without
// threads the files are read here in turn.
void read_map_files_parallel(const std::vector<std::filesystem::path>& paths,
                             std::vector<MapFileEntry>& out) {
    std::atomic<std::size_t> next{0};
    std::mutex failed_lock;
    std::exception_ptr failed;  // the first exception of any thread, thrown here once all have ended
    auto work = [&] {
        try {
            for (std::size_t i = next++; i < paths.size(); i = next++) out[i] = read_map_file(paths[i]);
        } catch (...) {
            next = paths.size();
            const std::lock_guard hold(failed_lock);
            if (!failed) failed = std::current_exception();
        }
    };
    const std::size_t cores = std::thread::hardware_concurrency();
    const std::size_t readers = std::min({cores, paths.size(), std::size_t{2}});
    std::vector<std::jthread> threads;
    threads.reserve(readers);
    try {
        for (std::size_t i = 1; i < readers; ++i) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer helpers: this thread reads what they do not.
    }
    work();
    for (std::jthread& t : threads) t.join();
    if (failed) std::rethrow_exception(failed);
}

// The folder's maps; a map equal to the one `previous` holds under its name keeps that shared map.
std::optional<MapFiles> read_map_files(const std::filesystem::path& maps, const MapFiles* previous) {
    auto names = list_json_files(maps);
    if (!names) return std::nullopt;
    std::sort(names->begin(), names->end());
    std::vector<std::filesystem::path> paths;
    paths.reserve(names->size());
    for (const auto& name : *names) paths.push_back(maps / name);
    std::vector<MapFileEntry> read(names->size());
    read_map_files_parallel(paths, read);
    MapFiles out;
    for (std::size_t i = 0; i < names->size(); ++i) {
        const std::string& name = (*names)[i];
        MapFileEntry& entry = read[i];
        if (const auto* fresh = std::get_if<std::shared_ptr<const core::Map>>(&entry); fresh && previous) {
            const auto it = previous->find(name);
            const auto* kept = it == previous->end() ? nullptr : std::get_if<std::shared_ptr<const core::Map>>(&it->second);
            if (kept && *kept && **kept == **fresh) {
                out.emplace(name, *kept);
                continue;
            }
        }
        out.emplace(name, std::move(entry));
    }
    return out;
}

}  // namespace

MapFolderRead read_map_folder(const std::filesystem::path& maps) {
    MapFolderRead read;
    if (auto files = read_map_files(maps, nullptr)) read.files = std::move(*files);
    for (const auto& [name, entry] : read.files) {
        if (const auto* problem = std::get_if<std::string>(&entry))
            read.warnings.push_back(fmt::format("{}: {}", (maps / name).string(), *problem));
    }
    return read;
}

void take_map_folder(Store& store, const MapFolderRead& read) {
    store.map_files = read.files;
    store.load_warnings.insert(store.load_warnings.end(), read.warnings.begin(), read.warnings.end());
}

Store load_store(const Folders& folders) {
    Store store = load_store_without_maps(folders);
    take_map_folder(store, read_map_folder(folders.maps));
    return store;
}

Store load_store_without_maps(const Folders& folders) {
    Store store;
    store.folders = folders;

    store.load_problem = create_folders(folders, store.load_warnings);
    if (store.load_problem) store.load_warnings.push_back(*store.load_problem);

    const auto connections = store.connections_path();
    // Only a file that is not there starts a first run; anything else that stops us from looking
    // at it is reported by the read below, and nothing is written over it.
    if (examine(connections) == ENOENT) {
        if (auto problem = first_run(folders, connections)) {
            store.load_warnings.push_back(*problem);
            store.load_problem = std::move(problem);
        }
    }

    auto text = read_utf8_file(connections, kConnectionsFileLimit);
    std::optional<std::string> failure;
    if (!text) {
        failure = text.error().text;
        store.keep_unreadable_connections = text.error().code != ENOENT;
        if (text.error().code == ENOENT && examine(connections) == 0) failure = "a link to a missing file";
    } else {
        auto profiles = parse_connections(*text);
        if (profiles) {
            store.profiles = std::move(profiles).value();
        } else {
            failure = profiles.error();
            store.keep_unreadable_connections = true;
        }
    }
    if (failure) {
        std::string problem = fmt::format("connections.json: {}", *failure);
        store.load_warnings.push_back(problem);
        if (!store.load_problem) store.load_problem = std::move(problem);
    }

    const auto settings_path = folders.config / "settings.json";
    auto settings = load_settings_file(settings_path);
    store.settings = settings ? *settings : Settings{};
    if (!settings) {
        int code = 0;
        struct stat st {};
        if (::stat(settings_path.c_str(), &st) != 0) code = errno;
        store.keep_unreadable_settings = code != ENOENT;
        if (code != ENOENT) {
            store.load_warnings.push_back(fmt::format("settings.json: {}", settings.error()));
        } else if (examine(settings_path) == 0) {
            store.load_warnings.push_back("settings.json: a link to a missing file");
        }
    }
    return store;
}

void log_load_warnings(Store& store) {
    for (const auto& problem : store.load_warnings) core::logf(core::Level::Warn, "store", "{}", problem);
    store.load_warnings.clear();
}

IoResult Store::save_profiles() {
    const auto path = connections_path();
    if (keep_unreadable_connections) {
        if (auto kept = keep_unreadable_copy(path, kConnectionsFileLimit); !kept) return kept;
        keep_unreadable_connections = false;
    }
    return save_connections_file(path, profiles);
}

IoResult Store::upsert_connection(ConnectionProfile profile) {
    if (ConnectionProfile* saved = find_profile(profiles, profile.id)) {
        *saved = std::move(profile);
    } else {
        profiles.push_back(std::move(profile));
    }
    return save_profiles();
}

IoResult Store::add_connections(std::vector<ConnectionProfile> added) {
    const std::size_t before = profiles.size();
    for (ConnectionProfile& p : added) profiles.push_back(std::move(p));
    IoResult saved = save_profiles();
    if (!saved) profiles.resize(before);
    return saved;
}

IoResult Store::replace_connections(std::vector<ConnectionProfile> all) {
    std::swap(profiles, all);
    IoResult saved = save_profiles();
    if (!saved) std::swap(profiles, all);
    return saved;
}

IoResult Store::remove_connection(std::string_view id) {
    std::erase_if(profiles, [&](const auto& p) { return p.id == id; });
    return save_profiles();
}

void reread_map_files(Store& store) {
    if (auto files = read_map_files(store.folders.maps, &store.map_files)) store.map_files = std::move(*files);
}

MapOnDisk recheck_map_file(Store& store, std::string_view file_name) {
    auto path = join_plain(store.folders.maps, file_name);
    if (!path) return MapOnDisk::Gone;
    // A file that is there but cannot be opened is a change like any other; only a missing one is gone.
    if (!file_stamp(*path).exists) return MapOnDisk::Gone;
    MapFileEntry fresh = read_map_file(*path);
    const auto it = store.map_files.find(std::string(file_name));
    if (it != store.map_files.end()) {
        const auto* kept = std::get_if<std::shared_ptr<const core::Map>>(&it->second);
        const auto* read = std::get_if<std::shared_ptr<const core::Map>>(&fresh);
        if (kept && read && *kept && *read && **kept == **read) return MapOnDisk::Same;
        const auto* kept_error = std::get_if<std::string>(&it->second);
        const auto* read_error = std::get_if<std::string>(&fresh);
        if (kept_error && read_error && *kept_error == *read_error) return MapOnDisk::Same;
        it->second = std::move(fresh);
    } else {
        store.map_files.emplace(std::string(file_name), std::move(fresh));
    }
    return MapOnDisk::Changed;
}

IoResult save_map_file(Store& store, std::string_view file_name, const core::Map& map) {
    auto path = join_plain(store.folders.maps, file_name);
    if (!path) return core::err(std::move(path).error());
    auto written = write_file_atomic(*path, core::map_to_json(map), kDocumentFileMode);
    if (!written) return written;
    store.map_files.insert_or_assign(std::string(file_name), std::make_shared<const core::Map>(map));
    return io_ok();
}

void save_settings(Store& store) {
    if (store.keep_unreadable_settings) {
        if (!keep_unreadable_copy(store.folders.config / "settings.json", kSettingsFileLimit)) return;
        store.keep_unreadable_settings = false;
    }
    save_settings_to(store.folders.config, store.settings);
}

}  // namespace korvel::app
