/*
 * Works out where the program keeps its per-user data. The overload without arguments gathers the
 * environment, the user database and the working directory into FolderInputs and passes them to
 * the pure one, which chooses a home, then the base folders, then the program's own names below
 * them. Without a home everything goes below the working directory.
 */
#include "model/saved/folders.hpp"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "model/saved/env.hpp"

namespace korvel::app {

namespace {

std::optional<std::string> user_db_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system names no limit, hence the fallback size.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // An unknown user is not an error to getpwuid_r: it returns 0 and leaves found null.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    if (found->pw_dir == nullptr) return std::nullopt;
    // pw_dir points into buf, so it has to be copied before the return.
    return std::string(found->pw_dir);
}

std::optional<std::string> current_dir() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    if (ec) return std::nullopt;
    return p.string();
}

bool absolute(const std::optional<std::string>& v) {
    // A relative XDG path is treated as unset.
    return v && !v->empty() && (*v)[0] == '/';
}

}  // namespace

Folders resolve_folders(const FolderInputs& in) {
    std::optional<std::filesystem::path> home;
    if (in.home && !in.home->empty()) {
        home = *in.home;
    } else if (in.user_db_home && !in.user_db_home->empty()) {
        home = *in.user_db_home;
    }
    // With home "/home/u" and no XDG values, the configuration lies in
    // "/home/u/.config/korvel-app" and the maps in "/home/u/.local/share/korvel-app/maps".
    if (home) {
        std::filesystem::path config_base =
            absolute(in.xdg_config_home) ? std::filesystem::path(*in.xdg_config_home) : *home / ".config";
        std::filesystem::path data_base =
            absolute(in.xdg_data_home) ? std::filesystem::path(*in.xdg_data_home) : *home / ".local/share";
        std::filesystem::path data = data_base / kAppFolderName;
        return Folders{config_base / kAppFolderName, data / "maps", data / "recordings", data / "logs"};
    }
    std::filesystem::path root = in.cwd ? std::filesystem::path(*in.cwd) / "korvel-app-data"
                                        : std::filesystem::path("korvel-app-data");
    return Folders{root, root / "maps", root / "recordings", root / "logs"};
}

Folders resolve_folders() {
    FolderInputs in;
    in.home = env_value("HOME");
    in.xdg_config_home = env_value("XDG_CONFIG_HOME");
    in.xdg_data_home = env_value("XDG_DATA_HOME");
    // The database is asked only when HOME gives no answer, since the pure overload would ignore
    // its reply otherwise.
    if (!in.home || in.home->empty()) in.user_db_home = user_db_home();
    in.cwd = current_dir();
    return resolve_folders(in);
}

std::optional<std::filesystem::path> home_folder() {
    if (auto h = env_value("HOME"); h && !h->empty()) return std::filesystem::path(*h);
    if (auto h = user_db_home(); h && !h->empty()) return std::filesystem::path(*h);
    return std::nullopt;
}

}  // namespace korvel::app
