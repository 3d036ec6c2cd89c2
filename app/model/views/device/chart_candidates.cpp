/*
 * Picks the registers that can be drawn as a chart line: numeric ones outside a group that have
 * samples and, if they define sentinels, a valid latest reading. chart_candidates calls
 * next_chart_candidate again from just past each hit, so both apply one rule and the indices come
 * out ascending.
 */
#include <algorithm>
#include <cmath>
#include <span>

#include "korvel/core/value.hpp"
#include "korvel/engine/shared.hpp"
#include "model/texts/chart_numbers.hpp"
#include "model/views/device/register_rows.hpp"

namespace korvel::app {

namespace {

using core::DataTypeKind;

// Whether the register's latest reading is valid for a register with sentinels.
bool reading_valid(const core::Register& reg, const engine::UnitStatus& unit, std::size_t i) {
    const std::span<const std::uint16_t> words = reading_words(unit, i);
    const core::Value raw = core::decode_raw_value(words, reg.type, reg.order);
    if (core::matching_sentinel(reg, words, raw)) return false;
    if (const auto* f = std::get_if<core::raw_value::Float>(&raw); f && !std::isfinite(f->value))
        return false;
    // A BCD reading that decodes as text has no number to plot.
    if (reg.type.kind == DataTypeKind::Bcd16 && std::holds_alternative<core::raw_value::Text>(raw))
        return false;
    return true;
}

bool is_candidate(const core::Map& map, const engine::UnitStatus& unit, std::size_t i) {
    // The bounds are tested before the access because histories and registers may differ in
    // length.
    if (i >= unit.histories.size() || unit.histories[i].samples.empty()) return false;
    if (i >= map.registers.size()) return false;
    const core::Register& reg = map.registers[i];
    // Without sentinels the latest reading is not looked at, so a NaN there does not drop the
    // register.
    if (!reg.sentinel.empty() && !reading_valid(reg, unit, i)) return false;
    return core::is_numeric_register(reg) && !reg.group.has_value();
}

}  // namespace

std::optional<std::size_t> next_chart_candidate(const core::Map& map, const engine::UnitStatus& unit,
                                                std::size_t from) {
    // The longer length will do as the limit, since is_candidate refuses an index outside either
    // list.
    const std::size_t end = std::max(map.registers.size(), unit.histories.size());
    for (std::size_t i = from; i < end; ++i) {
        if (is_candidate(map, unit, i)) return i;
    }
    return std::nullopt;
}

std::vector<std::size_t> chart_candidates(const core::Map& map, const engine::UnitStatus& unit) {
    std::vector<std::size_t> out;
    for (auto i = next_chart_candidate(map, unit, 0); i; i = next_chart_candidate(map, unit, *i + 1)) {
        out.push_back(*i);
    }
    return out;
}

}  // namespace korvel::app
