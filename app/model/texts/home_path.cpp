/*
 * Shortens a path for display by walking it and the home folder in step, component by component.
 * The one-argument form looks up the home folder and passes an empty string when there is none.
 */
#include "model/texts/home_path.hpp"

#include <filesystem>
#include <iterator>
#include <optional>

#include "model/saved/folders.hpp"

namespace korvel::app {

std::string shorten_home_path_under(std::string_view path, std::string_view home) {
    if (home.empty()) return std::string(path);
    const std::filesystem::path p{std::string(path)}, h{std::string(home)};
    auto pi = p.begin();
    for (auto hi = h.begin(); hi != h.end(); ++hi) {
        // A trailing separator of HOME gives an empty last component.
        if (hi->empty() && std::next(hi) == h.end()) break;
        if (pi == p.end() || *pi != *hi) return std::string(path);
        ++pi;
    }
    std::filesystem::path rest;
    // Appending an empty component would add a trailing separator, so "/home/u/docs/" gives
    // "~/docs".
    for (; pi != p.end(); ++pi)
        if (!pi->empty()) rest /= *pi;
    return "~/" + rest.string();
}

std::string shorten_home_path(std::string_view path) {
    const std::optional<std::filesystem::path> home = home_folder();
    return shorten_home_path_under(path, home ? home->native() : std::string());
}

}  // namespace korvel::app
