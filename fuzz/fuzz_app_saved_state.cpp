// The readers of connections.json and settings.json, and the import's value-tree reader, on
// arbitrary bytes: no crash, every text error carries its position, and whatever was read is
// written and read back unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "korvel/core/json_reader.hpp"
#include "korvel/core/text.hpp"
#include "model/saved/profiles.hpp"
#include "model/saved/settings.hpp"

using namespace korvel;

namespace {

bool finite(const app::Settings& s) {
    if (!std::isfinite(s.sidebar_width) || !std::isfinite(s.inspector_width)) return false;
    if (!s.window) return true;
    const auto& w = *s.window;
    return std::isfinite(w.width) && std::isfinite(w.height) && (!w.x || std::isfinite(*w.x)) &&
           (!w.y || std::isfinite(*w.y));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!core::is_valid_utf8(text)) return 0;  // the files are checked for UTF-8 before reading

    auto profiles = app::parse_connections(text);
    if (profiles) {
        auto again = app::parse_connections(app::render_connections(*profiles));
        if (!again || *again != *profiles) std::abort();
        for (const auto& p : *profiles) {
            auto back = app::profile_from_value(app::profile_to_value(p));
            if (!back || *back != p) std::abort();
        }
    } else if (profiles.error().find(" at line ") == std::string::npos) {
        std::abort();
    }

    auto settings = app::parse_settings(text);
    if (settings) {
        if (finite(*settings)) {
            auto again = app::parse_settings(app::render_settings(*settings));
            if (!again || !(*again == *settings)) std::abort();
        }
    } else if (settings.error().find(" at line ") == std::string::npos) {
        std::abort();
    }

    auto tree = core::parse_json_strict(text);
    if (tree) {
        nlohmann::json plain = tree.value();
        auto p = app::profile_from_value(plain);
        if (p) {
            auto back = app::profile_from_value(app::profile_to_value(*p));
            if (!back || *back != *p) std::abort();
        }
    }
    return 0;
}
