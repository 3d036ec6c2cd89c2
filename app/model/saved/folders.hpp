#pragma once
// The four per-user folders of the program.
#include <filesystem>
#include <optional>
#include <string>

namespace korvel::app {

struct Folders {
    std::filesystem::path config;
    std::filesystem::path maps;
    std::filesystem::path recordings;
    std::filesystem::path logs;
    bool operator==(const Folders&) const = default;
};

// What the folders are resolved from; each field absent when not set.
struct FolderInputs {
    std::optional<std::string> home;             // HOME
    std::optional<std::string> xdg_config_home;  // XDG_CONFIG_HOME
    std::optional<std::string> xdg_data_home;    // XDG_DATA_HOME
    std::optional<std::string> user_db_home;     // the user database's home for the current user
    std::optional<std::string> cwd;              // the current working directory
};

inline constexpr const char* kAppFolderName = "korvel-app";

// Pure: the folders for the given inputs.
Folders resolve_folders(const FolderInputs& in);
// Reads the environment and the user database; creates nothing, never fails.
Folders resolve_folders();

// The home folder: HOME when set and non-empty, else the user database's; none when neither has one.
std::optional<std::filesystem::path> home_folder();

}  // namespace korvel::app
