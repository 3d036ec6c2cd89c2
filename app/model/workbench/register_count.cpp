/*
 * Tallies a map's registers by kind, picks from that tally the kind to show, and words a count of
 * it.
 */
#include "model/workbench/register_count.hpp"

#include <fmt/format.h>

namespace korvel::app {

KindCounts count_register_kinds(const core::Map& map) {
    KindCounts counts{};
    // The mask keeps the index inside the four slots whatever number `kind` holds: 5 would land in
    // slot 1. The lookup in resolve_register_kind masks the same way, so both must change
    // together.
    for (const core::Register& r : map.registers) ++counts[static_cast<std::size_t>(r.kind) & 3];
    return counts;
}

core::RegisterKind resolve_register_kind(const KindCounts& counts, std::optional<core::RegisterKind> stored) {
    const auto has = [&](core::RegisterKind k) { return counts[static_cast<std::size_t>(k) & 3] > 0; };
    // A stored kind with a zero count falls through to the fixed order below.
    if (stored && has(*stored)) return *stored;
    for (const core::RegisterKind k : {core::RegisterKind::Holding, core::RegisterKind::Input,
                                       core::RegisterKind::Coil, core::RegisterKind::Discrete})
        if (has(k)) return k;
    return core::RegisterKind::Holding;
}

// Only 1 takes the singular, so zero gives "0 coils". The views point at string literals and never
// dangle.
std::string_view register_count_word(core::RegisterKind kind, std::size_t count) {
    const bool one = count == 1;
    switch (kind) {
        case core::RegisterKind::Coil:
            return one ? "coil" : "coils";
        case core::RegisterKind::Discrete:
            return one ? "discrete input" : "discrete inputs";
        case core::RegisterKind::Input:
        case core::RegisterKind::Holding:
            break;
    }
    return one ? "register" : "registers";
}

std::string register_count_text(core::RegisterKind kind, std::size_t count) {
    return fmt::format("{} {}", count, register_count_word(kind, count));
}

}  // namespace korvel::app
