#pragma once
// A path as the interface shows it: below the home folder, "~/" and the rest.
#include <string>
#include <string_view>

namespace korvel::app {

// "~/{}" with the rest of `path` when it lies below `home`, compared component by component (so
// "/home/u2" is not below "/home/u"); `path` unchanged otherwise or when `home` is empty. A path equal
// to `home` gives "~/".
std::string shorten_home_path_under(std::string_view path, std::string_view home);

// The same under the home folder (`home_folder`).
std::string shorten_home_path(std::string_view path);

}  // namespace korvel::app
