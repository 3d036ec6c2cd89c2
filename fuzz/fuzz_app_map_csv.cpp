// A map's CSV from arbitrary bytes: never a crash, an error always says what went wrong, and registers
// that were read survive an export and a re-read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "korvel/core/map.hpp"
#include "model/views/map/map_csv.hpp"

using namespace korvel;

namespace {
// What an exported row keeps: a neutral scale is written as no scale.
std::vector<core::Register> as_exported(std::vector<core::Register> regs) {
    for (core::Register& r : regs)
        if (r.scale.effective_multiplier() == 1.0) r.scale = core::Scale{};
    return regs;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto regs = app::parse_map_csv(text);
    if (!regs.ok()) {
        if (regs.error().empty()) std::abort();
        return 0;
    }
    const std::string csv = app::map_csv_text(regs.value());
    const auto back = app::parse_map_csv(csv);
    if (!back.ok()) std::abort();
    if (back.value() != as_exported(regs.value())) std::abort();
    if (app::map_csv_text(back.value()) != csv) std::abort();
    return 0;
}
