/*
 * Turns preset texts into the first tab and the starting state of a device view. No parser reports
 * an error: text it does not accept becomes an empty result or a default. read_device_presets
 * fetches its four variables first and then hands each to its own parser, while the tab text is
 * passed in by the caller.
 */
#include "model/workbench/device_presets.hpp"

#include <cstdlib>
#include <limits>
#include <vector>

#include "korvel/core/text.hpp"

namespace korvel::app {

using core::parse_plus_decimal;

// Splits the whole text at its colons before looking at the kind, so "device:1:17" becomes
// "device", "1", "17" and opens unit 17 on connection 1.
std::optional<Tab> tab_from_env(std::string_view value) {
    std::vector<std::string_view> f;
    std::size_t at = 0;
    while (true) {
        const std::size_t colon = value.find(':', at);
        f.push_back(value.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
        if (colon == std::string_view::npos) break;
        at = colon + 1;
    }
    // The loop pushes at least one field, even for empty text, so f[0] exists.
    const std::string_view kind = f[0];
    if (kind == "decoder") return Tab{std::nullopt, tab_kind::Decoder{}};
    if (kind == "recordings") return Tab{std::nullopt, tab_kind::Recordings{}};
    if (kind == "map") {
        if (f.size() < 2) return std::nullopt;
        return Tab{std::nullopt, tab_kind::Map{std::string(f[1])}};
    }
    if (f.size() < 2) return std::nullopt;
    // The remaining kinds all need a connection index. Whether such a connection exists is not
    // checked here.
    const auto n = parse_plus_decimal(f[1], std::numeric_limits<std::uint64_t>::max());
    if (!n) return std::nullopt;
    const std::size_t conn = std::size_t(*n);
    if (kind == "bus") return Tab{conn, tab_kind::Bus{}};
    if (kind == "traffic") return Tab{conn, tab_kind::Traffic{}};
    if (kind == "scan") return Tab{conn, tab_kind::Scan{}};
    if (kind == "sim") return Tab{conn, tab_kind::Simulator{}};
    if (kind == "device") {
        if (f.size() < 3) return std::nullopt;
        const auto u = parse_plus_decimal(f[2], 255);
        if (!u) return std::nullopt;
        // The limit of 255 above keeps this narrowing from losing bits.
        return Tab{conn, tab_kind::Device{std::uint8_t(*u)}};
    }
    return std::nullopt;
}

std::optional<DeviceView> parse_device_view_preset(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    if (*value == "chart") return DeviceView::Chart;
    if (*value == "traffic") return DeviceView::Traffic;
    if (*value == "block") return DeviceView::BlockWrite;
    return DeviceView::Registers;
}

std::optional<std::uint64_t> parse_device_selection_preset(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    return parse_plus_decimal(*value, std::numeric_limits<std::uint64_t>::max());
}

WritePreset parse_device_write_preset(std::optional<std::string_view> value) {
    if (!value) return WritePreset::None;
    // Text that does not parse becomes 0 and so shares the default: "+2" gives OpenAsSent, while
    // "256" is over the limit and gives None.
    switch (parse_plus_decimal(*value, 255).value_or(0)) {
        case 1:
            return WritePreset::Open;
        case 2:
            return WritePreset::OpenAsSent;
        default:
            return WritePreset::None;
    }
}

bool parse_block_extra_preset(std::optional<std::string_view> value) {
    return value && *value == "1";
}

DevicePresets read_device_presets(EnvLookup env) {
    // Invalid UTF-8 is dropped here, before the parsers see it. This matters for the view, where
    // an unknown text would otherwise select Registers.
    const auto read = [env](const char* name) -> std::optional<std::string> {
        auto v = env(name);
        if (v && !core::is_valid_utf8(*v)) return std::nullopt;
        return v;
    };
    const auto view = read(kDeviceViewVar);
    const auto sel = read(kDeviceSelVar);
    const auto write = read(kDeviceWriteVar);
    const auto extra = read(kDeviceBlockExtraVar);
    DevicePresets p;
    // The parsers get views into the strings above, which must therefore outlive these calls.
    p.sub_tab = parse_device_view_preset(view);
    p.selection = parse_device_selection_preset(sel);
    p.write = parse_device_write_preset(write);
    p.block_extra = parse_block_extra_preset(extra);
    return p;
}

}  // namespace korvel::app
