/*
 * Turns register values and plain number texts into display text and decides how many decimals a
 * scaled register gets. An unscaled float goes through `core::fmt_shortest`; any other register
 * takes a decimal count derived from its multiplier and offset. Both paths share one grouping
 * step, which works on finished text and so changes no digit. The formatters append to the
 * caller's string and keep what it already holds.
 */
#include "model/texts/chart_numbers.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"

namespace korvel::app {

namespace {

constexpr std::uint8_t kMaxDecimals = 4;

bool is_float_type(core::DataTypeKind k) {
    return k == core::DataTypeKind::Float32 || k == core::DataTypeKind::Float64;
}

// The fewest digits after the point that write the number exactly, at most kMaxDecimals; none when
// it needs more (or is not finite).
std::optional<std::uint8_t> exact_decimals(double number) {
    double x = std::fabs(number);
    if (!std::isfinite(x)) return std::nullopt;
    // Each pass moves the point one place: 0.25 becomes 2.5, then 25, so the answer is 2. The
    // tolerance is relative because values such as 0.1 are inexact in binary. Zero never matches,
    // so callers must handle it first.
    for (std::uint8_t d = 0; d <= kMaxDecimals; ++d, x *= 10.0) {
        const double whole = std::round(x);
        if (whole != 0.0 && std::fabs(x - whole) <= 1e-9 * x) return d;
    }
    return std::nullopt;
}

}  // namespace

void push_grouped_number(std::string& out, std::string_view plain) {
    if (!plain.empty() && plain.front() == '-') {
        out += '-';
        plain.remove_prefix(1);
    }
    const std::size_t digits = std::min(plain.find_first_not_of("0123456789"), plain.size());
    for (std::size_t i = 0; i < digits; ++i) {
        // Counted from the right end: in 12345 three digits remain at i = 2, which gives 12,345.
        if (i > 0 && (digits - i) % 3 == 0) out += ',';
        out += plain[i];
    }
    out.append(plain.substr(digits));
}

void format_grouped_decimal(std::string& out, std::uint16_t decimals, double value) {
    if (!std::isfinite(value)) {
        out += "\xE2\x80\x94";
        return;
    }
    const std::string text = core::fmt_fixed(std::fabs(value), decimals);
    // Judged after rounding: -0.04 with one decimal prints 0.0 without a minus.
    const bool nonzero = text.find_first_of("123456789") != std::string::npos;
    if (value < 0 && nonzero) out += '-';
    push_grouped_number(out, text);
}

bool shows_shortest_float(const core::Register& reg) {
    return is_float_type(reg.type.kind) && reg.scale.effective_multiplier() == 1.0 && reg.offset == 0.0;
}

void format_register_number(std::string& out, const core::Register& reg, double value, bool grouped) {
    if (shows_shortest_float(reg)) {
        const std::string text = core::fmt_shortest(value, reg.type.kind == core::DataTypeKind::Float32);
        if (grouped)
            push_grouped_number(out, text);
        else
            out += text;
        return;
    }
    const std::uint8_t decimals = register_chart_decimals(reg);
    if (grouped)
        format_grouped_decimal(out, decimals, value);
    else
        out += core::format_fixed_decimals(value, decimals);
}

std::uint8_t register_chart_decimals(const core::Register& reg) {
    const double m = reg.scale.effective_multiplier();
    if (is_float_type(reg.type.kind) && m == 1.0) return 1;
    if (!std::isfinite(m) || m == 0.0) return 0;
    const auto for_scale = exact_decimals(m);
    // A zero offset needs no decimals; `exact_decimals` would find no answer for it and force the
    // fallback of 4.
    const auto for_offset = reg.offset == 0.0 ? std::optional<std::uint8_t>(0) : exact_decimals(reg.offset);
    if (!for_scale || !for_offset) return kMaxDecimals;
    return std::max(*for_scale, *for_offset);
}

}  // namespace korvel::app
