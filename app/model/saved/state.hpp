#pragma once
// The saved state loaded once at start-up: folders, connection profiles, settings and the
// maps-folder cache, with the operations that change it afterwards.
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvel/core/map.hpp"
#include "model/saved/files.hpp"
#include "model/saved/folders.hpp"
#include "model/saved/profiles.hpp"
#include "model/saved/settings.hpp"

namespace korvel::app {

class SecretStoreCell;  // the lazily opened secret store, provided by the secret-store module

// A map held shared and never modified (a change puts a new one in its place), or the text of why
// the file could not be read or parsed.
using MapFileEntry = std::variant<std::shared_ptr<const core::Map>, std::string>;
// By file name, ordered by its bytes.
using MapFiles = std::map<std::string, MapFileEntry>;

struct Store {
    Folders folders;
    std::vector<ConnectionProfile> profiles;
    std::optional<std::string> load_problem;
    Settings settings;
    std::shared_ptr<SecretStoreCell> secret_cell;  // set by start-up
    MapFiles map_files;
    // connections.json existed but could not be loaded: before the first save replaces it, its
    // bytes are copied aside once.
    bool keep_unreadable_connections = false;
    // The same for settings.json, which is otherwise read silently.
    bool keep_unreadable_settings = false;
    // Every problem met while loading, "{file}: {text}", for the log once the logger runs.
    std::vector<std::string> load_warnings;

    std::filesystem::path connections_path() const { return folders.config / "connections.json"; }

    // Replaces the first profile with the same id in its place, or appends it; then saves the list.
    // The change in memory stays when the save fails.
    IoResult upsert_connection(ConnectionProfile profile);
    // Appends the profiles (their ids not yet in the list), then saves the list once. When the save fails
    // they are taken out again, so that the list in memory keeps what connections.json holds.
    IoResult add_connections(std::vector<ConnectionProfile> added);
    // Replaces the whole list and saves it once; the list stays as it was when the save fails.
    IoResult replace_connections(std::vector<ConnectionProfile> all);
    // Removes every profile with the id, then saves the list (also when nothing was removed).
    IoResult remove_connection(std::string_view id);

  private:
    IoResult save_profiles();
};

// Creates the folders, runs the first run when connections.json does not exist, then reads the
// connections, the settings and the maps folder. Never fails: problems become load_problem, a
// default, or a map_files entry.
Store load_store(const Folders& folders);

// The maps folder read on its own: the maps, and each problem met as "{path}: {text}".
struct MapFolderRead {
    MapFiles files;
    std::vector<std::string> warnings;
};
// A read of the maps folder that another thread finishes; null when it failed there.
using MapFolderFuture = std::shared_future<std::shared_ptr<const MapFolderRead>>;

// `load_store` up to the maps: the store's map_files stay empty until `take_map_folder`. What the
// window's first frame needs, without the maps folder, whose large maps take long to parse.
Store load_store_without_maps(const Folders& folders);
// Reads and parses every map of the folder (several threads for several files). Never fails.
MapFolderRead read_map_folder(const std::filesystem::path& maps);
// Puts the folder's maps into the store, replacing its map_files, and its problems after the store's
// load warnings.
void take_map_folder(Store& store, const MapFolderRead& read);

// Reads the maps folder again: a file that changed or could not be read before gets a new shared map,
// an unchanged one keeps its map, a file gone from the folder leaves the cache. A folder that cannot be
// listed leaves the cache as it is.
void reread_map_files(Store& store);

// How a map file on disk compares with the cache's entry of that name.
enum class MapOnDisk : std::uint8_t { Same, Changed, Gone };
// Reads one map file again and compares it with the cache by content. Changed: the entry now holds what
// the file holds (a new shared map, or why it does not load). Same: a map equal to the cached one (or
// the same load problem); the entry keeps its shared map. Gone: no file of that name; the cache is left
// as it is.
MapOnDisk recheck_map_file(Store& store, std::string_view file_name);

// Writes the map's JSON to maps/file_name through a sibling temporary file and one rename, then
// puts a new shared copy into the cache. The name must be a plain file name.
IoResult save_map_file(Store& store, std::string_view file_name, const core::Map& map);

// Writes the store's settings to settings.json; a failure is logged and otherwise ignored. An
// unreadable settings.json is first copied aside once, and left alone when that copy fails.
void save_settings(Store& store);

// Logs each of the store's load warnings at Warn, once.
void log_load_warnings(Store& store);

}  // namespace korvel::app
