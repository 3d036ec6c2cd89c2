/*
 * Turns the status a simulator publishes into grid cells, one register to a row, without drawing
 * anything. sim_grid_rows wraps the status in a view that borrows its lists, and the view's cell
 * method looks up a row's register, value, clock flag and generator, then lets the push helpers
 * append the text to the caller's cell. The clock flag is settled before the column is looked at,
 * because it decides whether the value, generator and params cells accept an edit. Rows that the
 * value, generator or flag lists do not reach get defaults instead of failing.
 */
#include "model/views/simulator/sim_columns.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"
#include "model/texts/register_text.hpp"

namespace korvel::app {

namespace {

using core::DataTypeKind;
using engine::GeneratorKind;

// Stands in the generator and params cells where there is nothing to pick or type.
constexpr std::string_view kSimNoEntry = "\xE2\x80\x94";  // "—"
constexpr std::string_view kSimPlusMinus = " \xC2\xB1 ";  // " ± "
constexpr std::string_view kSimMiddleDot = " \xC2\xB7 ";  // " · "

// Half away from zero, saturating, NaN as 0.
std::int64_t sim_rounded_i64(double v) {
    return core::saturate_cast<std::int64_t>(std::round(v));
}

bool sim_is_float_kind(DataTypeKind k) {
    return k == DataTypeKind::Float32 || k == DataTypeKind::Float64;
}

// Lists the kinds that have parameters to show. Fixed is left out, and so is a number outside the
// enum, so both end up with a dash in the params cell.
bool sim_is_generated(GeneratorKind k) {
    return k == GeneratorKind::Ramp || k == GeneratorKind::Noise || k == GeneratorKind::Step ||
           k == GeneratorKind::Sine;
}

// Puts a plus before zero and positive amounts so that they read as a change and not as a level.
void sim_push_signed_amount(std::string& out, double amount) {
    if (amount >= 0) out += '+';  // false for NaN
    push_f64_text(out, amount);
}

}  // namespace

std::string_view generator_name(GeneratorKind kind) {
    // Kind numbers double as indexes into kGeneratorNames, and picked_generator casts an index
    // back to a kind. A new kind therefore has to be added at the same position in both the enum
    // and the array.
    const auto k = static_cast<std::size_t>(kind);
    return k < kGeneratorNames.size() ? kGeneratorNames[k] : kGeneratorNames[0];
}

// Callers may pass the same cell for many grid cells, so every field has to be restored here. A
// field left out would carry over, for example a strike-through from a sentinel row into the next
// name.
void SimCell::reset() {
    kind = SimCellKind::ReadOnly;
    choices = {};
    text.clear();
    suffix.clear();
    tone = Tone::Text;
    suffix_tone = Tone::Faint;
    struck = false;
}

bool is_clock_register(const core::Register& reg) {
    return reg.type.kind == DataTypeKind::TimeOfDay || (reg.group && *reg.group == "clock");
}

bool matches_sentinel(const core::Register& reg, double value) {
    if (reg.sentinel.empty()) return false;
    // The number goes through the register's words and back, so the comparison sees what the
    // register can hold and not the exact double. A value that only becomes a sentinel once
    // encoded therefore matches too.
    const auto words = core::encode_register_value(reg, value);
    if (!words) return false;
    const core::Value raw = core::decode_raw_value(*words, reg.type, reg.order);
    return core::matching_sentinel(reg, *words, raw).has_value();
}

void push_sim_value_text(std::string& out, const core::Register& reg, double value) {
    auto it = std::back_inserter(out);
    switch (reg.type.kind) {
        case DataTypeKind::Bool:
        case DataTypeKind::Enum:
            fmt::format_to(it, "{}", sim_rounded_i64(value));
            return;
        case DataTypeKind::Bits: {
            const auto bits = core::saturate_cast<std::uint16_t>(value);
            // Up to 255 eight digits are enough, so 5 gives 00000101. From 256 on all sixteen are
            // shown, so 256 gives 0000000100000000.
            if (bits > 255) {
                fmt::format_to(it, "{:016b}", bits);
            } else {
                fmt::format_to(it, "{:08b}", bits);
            }
            return;
        }
        case DataTypeKind::TimeOfDay: {
            // Hours are not wrapped: 1440 minutes is "24:00".
            const auto minutes = core::saturate_cast<std::uint16_t>(std::round(value));
            // Minutes since midnight are split by 60: 75 gives 1 and 15, shown as 01:15.
            fmt::format_to(it, "{:02}:{:02}", minutes / 60, minutes % 60);
            return;
        }
        default:
            break;
    }
    // Membership in the clock group is no data type, so it is tested after the switch. Such
    // registers show a whole number whatever their scale, which keeps a year from gaining
    // decimals.
    if (reg.group && *reg.group == "clock") {
        fmt::format_to(it, "{}", sim_rounded_i64(value));
        return;
    }
    int decimals = core::scale_display_decimals(reg.scale.effective_multiplier());
    // A float shows at least one decimal even when its scale asks for none, so 21 reads 21.0.
    if (sim_is_float_kind(reg.type.kind)) decimals = std::max(decimals, 1);
    out += core::format_fixed_decimals(value, decimals);
}

void push_sim_raw_words(std::string& out, const core::Register& reg, double value) {
    const auto words = core::encode_register_value(reg, value);
    // Leaves the output untouched when the value cannot be encoded, which makes the raw cell
    // empty.
    if (!words) return;
    auto it = std::back_inserter(out);
    for (std::size_t i = 0; i < words->size(); ++i) {
        // Four digits a word keep leading zeros: the words 1 and 171 give "0001 00AB".
        if (i > 0) out += ' ';
        fmt::format_to(it, "{:04X}", (*words)[i]);
    }
}

// parse_sim_params reads numbers back by position, so their order here must stay the order it
// expects: amount for a ramp, base and amount for noise, amount and period for a step, base,
// amount and period for a sine.
void push_sim_params_text(std::string& out, const core::Register& reg, double value,
                          const engine::Generator& generator) {
    switch (generator.kind) {
        case GeneratorKind::Ramp:
            sim_push_signed_amount(out, generator.amount);
            // The unit follows the amount, and the parser takes only the first number of a ramp,
            // so a digit inside a unit such as m3 does no harm.
            if (!reg.unit.empty()) {
                out += ' ';
                out += reg.unit;
            }
            out += "/min";
            return;
        case GeneratorKind::Noise:
            push_f64_text(out, value);
            out += kSimPlusMinus;
            push_f64_text(out, generator.amount);
            return;
        case GeneratorKind::Step:
            sim_push_signed_amount(out, generator.amount);
            fmt::format_to(std::back_inserter(out), " every {} s", generator.period);
            return;
        case GeneratorKind::Sine:
            push_f64_text(out, value);
            out += kSimPlusMinus;
            push_f64_text(out, generator.amount);
            out += kSimMiddleDot;
            fmt::format_to(std::back_inserter(out), "{} s", generator.period);
            return;
        default:
            return;
    }
}

std::size_t SimGridRows::row_count() const {
    // A null map counts as zero rows, so the bounds check in register_at also keeps it from being
    // dereferenced.
    return map ? map->registers.size() : 0;
}

const core::Register* SimGridRows::register_at(std::size_t row) const {
    return row < row_count() ? &map->registers[row] : nullptr;
}

double SimGridRows::value(std::size_t row) const {
    return row < values.size() ? values[row] : 0.0;
}

engine::Generator SimGridRows::generator(std::size_t row) const {
    return row < generators.size() ? generators[row] : engine::Generator{};
}

bool SimGridRows::clock(std::size_t row) const {
    const core::Register* reg = register_at(row);
    if (reg == nullptr) return false;
    // A published flag wins in both directions: false makes a row editable even if
    // is_clock_register would accept it. The fallback serves only rows beyond the flag list.
    if (clock_driven != nullptr && row < clock_driven->size()) return (*clock_driven)[row];
    return is_clock_register(*reg);
}

void SimGridRows::cell(std::size_t row, std::size_t col, SimCell& cell) const {
    cell.reset();
    const core::Register* reg = register_at(row);
    // The column is checked before the cast, as the switch below has no default case for other
    // numbers.
    if (!reg || col >= kSimColumnCount) return;
    const bool clock = this->clock(row);
    const double v = value(row);
    switch (static_cast<SimColumn>(col)) {
        case SimColumn::Address:
            // A multi-word register shows its first address only.
            cell.text += core::format_register_address(reg->address, reg->kind, notation);
            cell.tone = Tone::Number;
            break;
        case SimColumn::Name:
            cell.text += reg->name;
            if (reg->type.kind == DataTypeKind::TimeOfDay) {
                cell.suffix += "tod";
            } else {
                cell.suffix += core::fmt_data_type(reg->type);
            }
            break;
        case SimColumn::Value:
            push_sim_value_text(cell.text, *reg, v);
            cell.tone = Tone::Number;
            if (clock) {
                cell.suffix += "host clock";
            } else {
                cell.kind = SimCellKind::Text;
                // Only registers off the clock are tested for sentinels. The cell stays editable
                // when one matches, so the user can type a normal value over it.
                if (matches_sentinel(*reg, v)) {
                    cell.suffix += "sentinel";
                    cell.tone = Tone::Danger;
                    cell.struck = true;
                }
            }
            break;
        case SimColumn::Unit:
            cell.text += reg->unit;
            cell.tone = Tone::Faint;
            break;
        case SimColumn::Raw:
            push_sim_raw_words(cell.text, *reg, v);
            cell.tone = Tone::Muted;
            break;
        case SimColumn::Generator:
            if (clock) {
                cell.text += kSimNoEntry;
                cell.tone = Tone::Faint;
            } else {
                cell.text += generator_name(generator(row).kind);
                cell.kind = SimCellKind::Choice;
                cell.choices = kGeneratorNames;
                cell.tone = Tone::Keyword;
            }
            break;
        case SimColumn::Params: {
            const engine::Generator g = generator(row);
            // The same test as in the generator cell, plus the kind: a fixed register keeps its
            // list of generators but has no parameters to edit.
            if (clock || !sim_is_generated(g.kind)) {
                cell.text += kSimNoEntry;
                cell.tone = Tone::Faint;
            } else {
                push_sim_params_text(cell.text, *reg, v, g);
                cell.kind = SimCellKind::Text;
                cell.tone = Tone::Number;
            }
            break;
        }
    }
}

SimGridRows sim_grid_rows(const engine::SimStatus& status, core::AddressNotation notation) {
    // The initialisers follow the field order of SimGridRows. The flag list is passed even when it
    // is empty, in which case each row falls back to is_clock_register.
    return SimGridRows{status.map.get(), status.values, status.generators, notation, &status.clock_driven};
}

}  // namespace korvel::app
