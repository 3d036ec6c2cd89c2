#pragma once
// The interface settings that survive a restart, and their file settings.json.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "korvel/core/address.hpp"
#include "korvel/core/result.hpp"
#include "model/saved/files.hpp"

namespace korvel::app {

struct WindowState {
    float width = 0;
    float height = 0;
    std::optional<float> x;
    std::optional<float> y;
    bool maximized = false;
    bool operator==(const WindowState&) const = default;
};

struct Settings {
    bool dark = true;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    bool polling = true;
    float sidebar_width = 300.0f;
    float inspector_width = 380.0f;
    std::optional<WindowState> window;
    bool operator==(const Settings&) const = default;
};

// Reads settings.json text: the record as an object or as an array of its values; any problem fails
// the whole read with one error text (with line and column for JSON problems).
core::Result<Settings, std::string> parse_settings(std::string_view text);
// Reads the file; a failure to read gives the I/O error's text.
core::Result<Settings, std::string> load_settings_file(const std::filesystem::path& path);

// The file text: a pretty object with two-blank indents, no line feed after the last brace.
std::string render_settings(const Settings& settings);
// Writes "settings.json" in the folder through "settings.json.tmp" and one rename.
IoResult write_settings_file(const std::filesystem::path& config_folder, const Settings& settings);
// The same; a failure is logged (Warn, target "store", "settings not saved: {}") and otherwise ignored.
void save_settings_to(const std::filesystem::path& config_folder, const Settings& settings);

// The saved window size the program's entry opens with: kept only when both are finite and
// 900 <= width <= 16384 and 600 <= height <= 16384.
bool window_size_usable(const WindowState& w);

}  // namespace korvel::app
