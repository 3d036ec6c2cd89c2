#pragma once
// Number texts with thousands separators, the decimals a register is shown with, and which registers
// the device chart offers for plotting.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/map.hpp"

namespace korvel::engine {
struct UnitStatus;
}  // namespace korvel::engine

namespace korvel::app {

// Appends the value with exactly `decimals` digits after the point and "," between groups of three
// integer digits; "-" only when a digit 1 to 9 is printed; "—" for NaN and the infinities.
void format_grouped_decimal(std::string& out, std::uint16_t decimals, double value);

// Appends a plain number text ("-1234.5", "1e-7") with "," between groups of three integer digits.
void push_grouped_number(std::string& out, std::string_view plain);

// Whether a register's value is shown as the shortest text that reads back as the same number: a float
// register without scale or offset.
bool shows_shortest_float(const core::Register& reg);

// Appends the value of a register as it is shown and exported: a float register without scale or offset
// as the shortest text that reads back as the same float32 or float64 (`core::fmt_shortest`), every other
// one with `register_chart_decimals`; "," between groups of three integer digits when `grouped`.
void format_register_number(std::string& out, const core::Register& reg, double value, bool grouped);

// The decimals a register's scaled value is shown with, 0 to 4, wherever it is shown: the fewest digits
// that show both the scale multiplier and the offset exactly (×0.1 → 1, ×0.25 → 2, ÷1000 → 3, ×1.5 → 1,
// ×1 + 0.5 → 1); 4 when either needs more; 1 for a float register with a multiplier of exactly 1. A
// value that is to be typed back shows at least as many (`write_back_number`).
std::uint8_t register_chart_decimals(const core::Register& reg);

// The index of the first chart candidate at or after `from`: a register that has samples, a valid
// reading when it defines sentinels, is an input or holding register of a numeric type, and belongs to
// no group. None when the walk ends.
std::optional<std::size_t> next_chart_candidate(const core::Map& map, const engine::UnitStatus& unit,
                                                std::size_t from);
// Every candidate, in map order.
std::vector<std::size_t> chart_candidates(const core::Map& map, const engine::UnitStatus& unit);

}  // namespace korvel::app
