// The KORVEL_APP_* values that preset the first tab and a new device view, on arbitrary bytes: no crash,
// a map tab names a piece of the value, and a tab that opens is asked for again by its plain form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/overloaded.hpp"
#include "model/workbench/device_presets.hpp"

using namespace korvel;

namespace {

std::string_view g_value;

std::optional<std::string> fuzzed_env(const char*) {
    return std::string(g_value);
}

// The value that asks for `tab` with plain numbers; none for a map tab (its name is free text).
std::optional<std::string> plain_form(const app::Tab& tab) {
    const std::string conn = tab.connection ? std::to_string(*tab.connection) : std::string();
    return std::visit(
        core::Overloaded{
            [&](const app::tab_kind::Bus&) -> std::optional<std::string> { return "bus:" + conn; },
            [&](const app::tab_kind::Traffic&) -> std::optional<std::string> { return "traffic:" + conn; },
            [&](const app::tab_kind::Scan&) -> std::optional<std::string> { return "scan:" + conn; },
            [&](const app::tab_kind::Simulator&) -> std::optional<std::string> { return "sim:" + conn; },
            [&](const app::tab_kind::Device& d) -> std::optional<std::string> {
                return fmt::format("device:{}:{}", conn, d.unit);
            },
            [](const app::tab_kind::Decoder&) -> std::optional<std::string> { return "decoder"; },
            [](const app::tab_kind::Recordings&) -> std::optional<std::string> { return "recordings"; },
            [](const auto&) -> std::optional<std::string> { return std::nullopt; },
        },
        tab.kind);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    if (const auto tab = app::tab_from_env(value)) {
        if (const auto* m = std::get_if<app::tab_kind::Map>(&tab->kind)) {
            if (value.find(m->file) == std::string_view::npos) std::abort();
        } else if (const auto plain = plain_form(*tab)) {
            if (app::tab_from_env(*plain) != tab) std::abort();
        }
    }
    g_value = value;
    const app::DevicePresets presets = app::read_device_presets(fuzzed_env);
    if (presets.block_extra != (value == "1")) std::abort();
    if (presets.selection && value.empty()) std::abort();
    return 0;
}
