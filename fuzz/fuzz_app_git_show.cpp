// What `git show` wrote for a committed map, whatever bytes they are: the text kept of it is valid UTF-8,
// the bytes themselves when they were, and the map tab's diff against it is made without a fault, its
// counts those of its lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvel/core/sample_maps.hpp"
#include "korvel/core/text.hpp"
#include "model/desktop/git_show.hpp"
#include "model/views/map/map_diff_view.hpp"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = app::utf8_lossy(bytes);
    if (!core::is_valid_utf8(text)) std::abort();
    if (core::is_valid_utf8(bytes) && text != bytes) std::abort();
    if (app::utf8_lossy(text) != text) std::abort();

    static const core::Map draft = core::sample_map_cold_room();
    const app::DiffCache cache = app::build_diff_cache(app::committed_text::Text{text}, app::DiffSource::Head,
                                                       &draft, nullptr, 1, core::AddressNotation::Modicon);
    if (const auto* lines = std::get_if<std::vector<app::DiffLine>>(&cache.content)) {
        std::size_t added = 0, removed = 0;
        for (const app::DiffLine& line : *lines) {
            if (line.sign != '+' && line.sign != '-') std::abort();
            (line.sign == '+' ? added : removed) += 1;
        }
        if (added != cache.added || removed != cache.removed) std::abort();
    }
    return 0;
}
