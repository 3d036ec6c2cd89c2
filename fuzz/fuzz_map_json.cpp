// Map documents from arbitrary bytes: never a crash, and whatever reads also survives a write and a re-read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "korvel/core/map_json.hpp"

using namespace korvel::core;

namespace {
// What a written file keeps: a neutral scale is mul 1, a negative-zero offset is 0.
Map as_written(Map m) {
    for (Register& r : m.registers) {
        if (r.scale.effective_multiplier() == 1.0) r.scale = Scale{};
        if (r.offset == 0.0) r.offset = 0.0;
    }
    return m;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto r = map_from_json(text);
    if (!r.ok()) {
        if (fmt_map_load_error(r.error()).empty()) std::abort();
        return 0;
    }
    const std::string doc = map_to_json(r.value());
    const auto back = map_from_json(doc);
    if (!back.ok()) std::abort();
    if (back.value() != as_written(r.value())) std::abort();
    if (map_to_json(back.value()) != doc) std::abort();
    return 0;
}
