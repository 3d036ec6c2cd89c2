#pragma once
// The environment variables that preset the first tab and a new device view (for demos and
// screenshots). Values are compared exactly: no trimming, letter case counts; a value that is not valid
// UTF-8 counts as unset, and a value that is not accepted falls back without a word.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/saved/env.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

inline constexpr const char* kDeviceViewVar = "KORVEL_APP_DEVICE_VIEW";
inline constexpr const char* kDeviceSelVar = "KORVEL_APP_DEVICE_SEL";
inline constexpr const char* kDeviceWriteVar = "KORVEL_APP_DEVICE_WRITE";
inline constexpr const char* kDeviceBlockExtraVar = "KORVEL_APP_DEVICE_BLOCK_EXTRA";

// The tab that KORVEL_APP_TAB asks for: a kind and its fields joined by ":"; unsigned decimal numbers
// (at most one leading "+"), a connection index within 64 bits and a unit within 0 … 255. Anything
// else opens nothing.
std::optional<Tab> tab_from_env(std::string_view value);

// "chart", "traffic", "block" give Chart, Traffic, Block write; any other readable value Registers;
// unset none, so that an explicit Registers stays apart from no preset.
std::optional<DeviceView> parse_device_view_preset(std::optional<std::string_view> value);
// Decimal digits with an optional leading "+", at most 2^64 − 1.
std::optional<std::uint64_t> parse_device_selection_preset(std::optional<std::string_view> value);
// Decimal digits with an optional leading "+": 1 opens the write review, 2 opens it as if already sent;
// any other number, and anything else, none.
WritePreset parse_device_write_preset(std::optional<std::string_view> value);
// Exactly "1".
bool parse_block_extra_preset(std::optional<std::string_view> value);

struct DevicePresets {
    std::optional<DeviceView> sub_tab;
    std::optional<std::uint64_t> selection;
    WritePreset write = WritePreset::None;
    bool block_extra = false;
    bool operator==(const DevicePresets&) const = default;
};

// Looks a variable up; none when unset.
using EnvLookup = std::optional<std::string> (*)(const char* name);
// Reads the four variables in their order through `env` (the process environment by default).
DevicePresets read_device_presets(EnvLookup env = env_value);

}  // namespace korvel::app
