/*
 * Turns what the user commits in the simulator grid into engine commands, or into a refusal that
 * keeps the typed text. The two entry points, sim_generator_picked and sim_cell_edited, first drop
 * rows without a register and rows driven by the clock, then hand the text or index to the parsing
 * functions and wrap the result in commands for the given connection. Nothing is changed here
 * directly: current values and generators are only read from the grid rows. Where a number and a
 * generator are both sent, the number goes first.
 */
#include "model/views/simulator/sim_edits.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "korvel/core/text.hpp"

namespace korvel::app {

namespace {

using engine::Generator;
using engine::GeneratorKind;

constexpr std::string_view kSimEditMinus = "\xE2\x88\x92";  // "−"

// Equal, or both NaN: a parameter restated as it stands is no change.
bool sim_same_number(double a, double b) {
    // Plain equality is false for two NaNs, which would make an untouched NaN look like an edit.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A period typed in seconds: none below one second, at most what the generator holds.
std::optional<std::uint32_t> sim_period(double seconds) {
    const double rounded = std::round(seconds);  // halves away from zero
    // The test is negated so that NaN is refused as well. As rounding comes first, 0.5 becomes 1
    // and passes, while 0.4 becomes 0 and is refused.
    if (!(rounded >= 1.0)) return std::nullopt;
    return core::saturate_cast<std::uint32_t>(rounded);
}

std::optional<double> sim_nth(const std::vector<double>& numbers, std::size_t i) {
    return i < numbers.size() ? std::optional<double>(numbers[i]) : std::nullopt;
}

}  // namespace

// Picking another kind starts from that kind's defaults and drops the old parameters. Picking the
// present kind returns none, so parameters already tuned survive a click on the same entry.
std::optional<Generator> picked_generator(std::size_t index, double value, const Generator& current) {
    const GeneratorKind kind =
        index < kGeneratorNames.size() ? static_cast<GeneratorKind>(index) : GeneratorKind::Fixed;
    if (kind == current.kind) return std::nullopt;
    // An amplitude that shows on the value, and a small one around zero; fmax drops a NaN value.
    const double around = std::fmax(std::fabs(value) * 0.02, 0.1);
    Generator g{.kind = kind, .period = 0, .amount = 0};
    switch (kind) {
        case GeneratorKind::Ramp:
            g.amount = 0.1;
            break;
        case GeneratorKind::Noise:
            g.amount = around;
            break;
        case GeneratorKind::Step:
            g.period = 60;
            g.amount = 1.0;
            break;
        case GeneratorKind::Sine:
            g.period = 300;
            g.amount = around;
            break;
        case GeneratorKind::Fixed:
            break;
    }
    return g;
}

std::string normalize_sim_number_text(std::string_view text) {
    const std::string_view trimmed = core::trim(text);
    std::string out;
    out.reserve(trimmed.size());
    for (std::size_t i = 0; i < trimmed.size();) {
        // The minus sign U+2212 takes three bytes in UTF-8, so the index moves past all of them at
        // once. Every other byte is copied as it is, and the result never outgrows the reserved
        // size.
        if (trimmed.substr(i).starts_with(kSimEditMinus)) {
            out += '-';
            i += kSimEditMinus.size();
        } else {
            out += trimmed[i++];
        }
    }
    return out;
}

std::optional<double> parse_sim_value(const core::Register& reg, std::string_view text) {
    const std::string number = normalize_sim_number_text(text);
    if (reg.type.kind == core::DataTypeKind::Bits) {
        std::string digits;
        // Blanks and underscores go first, so that a grouped pattern such as "0b 0000_0101" still
        // shows its prefix and digits in one piece.
        for (char c : number) {
            if (c != ' ' && c != '_') digits += c;
        }
        std::string_view pattern = digits;
        if (pattern.starts_with("0b")) pattern.remove_prefix(2);
        // A single digit is left to the decimal parser, which reads 0 and 1 the same way. From two
        // digits on binary wins, so "10" on a bits register means 2, while "12" is no pattern and
        // means twelve.
        const bool binary = pattern.size() >= 2 && std::all_of(pattern.begin(), pattern.end(),
                                                               [](char c) { return c == '0' || c == '1'; });
        if (binary) {
            std::uint32_t v = 0;
            for (char c : pattern) {
                v = v * 2 + static_cast<std::uint32_t>(c - '0');
                // Checked after each digit, so the accumulator is at most 65535 before it doubles
                // and cannot overflow, however long the pattern is. Leading zeros do not count
                // against the limit.
                if (v > 65535) return std::nullopt;
            }
            return static_cast<double>(v);
        }
    }
    // Parses the text before blanks and underscores were dropped, so that clean-up applies to
    // binary patterns only.
    return core::parse_finite_decimal(number);
}

std::vector<double> collect_param_numbers(std::string_view text) {
    std::vector<double> out;
    std::size_t i = 0;
    while (i < text.size()) {
        // A sign counts only when a digit follows directly: "5-3" gives 5 and -3, but "5 - 3"
        // gives 5 and 3.
        const bool sign =
            (text[i] == '+' || text[i] == '-') && i + 1 < text.size() && core::is_ascii_digit(text[i + 1]);
        if (!sign && !core::is_ascii_digit(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = sign ? i + 1 : i;
        while (end < text.size() && (core::is_ascii_digit(text[end]) || text[end] == '.')) ++end;
        if (const auto v = core::parse_finite_decimal(text.substr(i, end - i))) out.push_back(*v);
        // The run holds at least one digit, so the index moves forward even when the run is
        // skipped as no number.
        i = end;
    }
    return out;
}

// Numbers are matched by position for the current kind, and amounts or periods left out keep their
// current setting. For a sine with amount 2 and period 300, "20 ± 5" gives base 20, amount 5 and
// period 300. Words, units and surplus numbers are ignored.
std::optional<SimParamsChange> parse_sim_params(std::string_view text, double value,
                                                const Generator& current) {
    const std::vector<double> numbers = collect_param_numbers(normalize_sim_number_text(text));
    if (numbers.empty()) return std::nullopt;
    std::optional<double> base;
    double amount = current.amount;
    // Stays set to the current period for kinds that do not use one, so it can be dereferenced
    // when the generator is built. Only a typed period that sim_period refuses empties it.
    std::optional<std::uint32_t> period = current.period;
    bool uses_period = false;
    switch (current.kind) {
        case GeneratorKind::Ramp:
            amount = numbers[0];
            break;
        case GeneratorKind::Noise:
            base = numbers[0];
            // The amount is a swing to both sides of the base, so a typed sign is dropped. Ramp
            // and step keep theirs, as it gives the direction.
            amount = std::fabs(sim_nth(numbers, 1).value_or(current.amount));
            break;
        case GeneratorKind::Step:
            amount = numbers[0];
            uses_period = true;
            if (const auto p = sim_nth(numbers, 1)) period = sim_period(*p);
            break;
        case GeneratorKind::Sine:
            base = numbers[0];
            amount = std::fabs(sim_nth(numbers, 1).value_or(current.amount));
            uses_period = true;
            if (const auto p = sim_nth(numbers, 2)) period = sim_period(*p);
            break;
        default:
            return std::nullopt;  // a fixed generator has no parameters
    }
    // Refuses a typed period below one second, and also a current period of 0 that the text did
    // not replace.
    if (uses_period && (!period || *period < 1)) return std::nullopt;

    // From here on the text is accepted. A change with neither part set means that it restated
    // what is there, and the caller then sends nothing instead of reopening the editor.
    SimParamsChange change;
    if (base && !sim_same_number(*base, value)) change.base = base;
    const bool amount_changed = !sim_same_number(amount, current.amount);
    const bool period_changed = uses_period && *period != current.period;
    // A new base fixes the register's generator in the engine, so the generator follows it even unchanged.
    if (amount_changed || period_changed || change.base) {
        change.generator = Generator{.kind = current.kind, .period = *period, .amount = amount};
    }
    return change;
}

SimEditResult sim_generator_picked(const SimGridRows& rows, std::string_view connection_id, std::size_t row,
                                   std::size_t index) {
    SimEditResult result;
    const core::Register* reg = rows.register_at(row);
    // The clock test is repeated here although the grid offers no editor on such rows, so a commit
    // that still arrives for one is dropped without a command.
    if (!reg || rows.clock(row)) return result;
    if (const auto g = picked_generator(index, rows.value(row), rows.generator(row))) {
        result.commands.emplace_back(
            engine::cmd::SimSetGenerator{.conn = std::string(connection_id), .reg = row, .generator = *g});
    }
    return result;
}

SimEditResult sim_cell_edited(const SimGridRows& rows, std::string_view connection_id, std::size_t row,
                              std::size_t col, std::string text) {
    SimEditResult result;
    const core::Register* reg = rows.register_at(row);
    if (!reg || rows.clock(row)) return result;
    const Generator current = rows.generator(row);
    auto set_number = [&](double number) {
        result.commands.emplace_back(
            engine::cmd::SimSetNumber{.conn = std::string(connection_id), .reg = row, .number = number});
    };
    auto set_generator = [&](const Generator& g) {
        result.commands.emplace_back(
            engine::cmd::SimSetGenerator{.conn = std::string(connection_id), .reg = row, .generator = g});
    };
    if (col == column_index(SimColumn::Value)) {
        const auto number = parse_sim_value(*reg, text);
        if (!number) {
            // The text is moved into the refusal, which is why it must not be used after this
            // point. The parser has only viewed it and is finished with it.
            result.refused = SimEditRefusal{.row = row, .col = col, .text = std::move(text)};
            return result;
        }
        set_number(*number);
        // A typed value is meant to stay, so a running generator is replaced by the default one,
        // which is fixed. A register that is already fixed gets the number alone.
        if (current.kind != GeneratorKind::Fixed) set_generator(Generator{});
    } else if (col == column_index(SimColumn::Params)) {
        const auto change = parse_sim_params(text, rows.value(row), current);
        if (!change) {
            result.refused = SimEditRefusal{.row = row, .col = col, .text = std::move(text)};
            return result;
        }
        // The base has to go before the generator: setting a number makes the register fixed, so
        // the reverse order would stop the generator just sent.
        if (change->base) set_number(*change->base);
        if (change->generator) set_generator(*change->generator);
    }
    return result;
}

}  // namespace korvel::app
