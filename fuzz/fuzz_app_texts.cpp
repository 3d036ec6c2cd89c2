// Text typed by the user or imported with connections: a typed write value, a register number, a
// connection's name and colour. None of them may crash; a prepared write always carries the
// register's width and a function code of 5, 6 or 16.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "korvel/core/map.hpp"
#include "model/texts/chart_numbers.hpp"
#include "model/texts/register_text.hpp"
#include "model/workbench/rows.hpp"

using namespace korvel;

// The first three bytes pick the unit, register and scale; the rest is the typed text, so shorter
// input is skipped before those bytes are read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t unit = data[0];
    const std::uint8_t shape = data[1];
    const std::uint8_t scale = data[2];
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

    core::Register reg;
    // The fields share bits: shape 0x84 gives kind 0, type 33 % 14 = 5 and, from its top bit, a
    // writable register.
    reg.kind = static_cast<core::RegisterKind>(shape & 3);
    const auto type_kind = static_cast<core::DataTypeKind>((shape >> 2) % 14);
    reg.type = type_kind == core::DataTypeKind::Ascii
                   ? core::DataType::ascii(static_cast<std::uint8_t>(1 + (scale & 15)))
                   : core::DataType::of(type_kind);
    reg.writable = (shape & 0x80) != 0;
    // Eight factors match the three-bit index, so it cannot overrun. A scale byte of 0x50 divides
    // by factors[2], 0.1.
    static const double factors[] = {1, 10, 0.1, 0.25, 1000, 1e-300, 1e300, 3};
    reg.scale =
        core::Scale{(scale & 0x10) ? core::ScaleKind::Div : core::ScaleKind::Mul, factors[(scale >> 5) & 7]};
    if (scale & 1) reg.min = -10;
    if (scale & 2) reg.max = 10;
    reg.unit = "V";
    // The cut at eight bytes may split a multi-byte character, so the name can be invalid UTF-8.
    reg.name = std::string(text.substr(0, 8));

    auto w = app::parse_write_value(reg, unit, text);
    if (w) {
        // A coil's width is taken from the result itself, so the size comparison binds only the
        // other kinds.
        const std::size_t width =
            reg.kind == core::RegisterKind::Coil ? w->words.size() : core::data_type_words(reg.type);
        if (w->words.size() != width || w->pdu.size() < 5 || w->pdu.front() != w->function_code) std::abort();
        if (w->function_code != 5 && w->function_code != 6 && w->function_code != 16) std::abort();
        std::string out;
        // Formatting runs only to catch crashes on extreme values; the text is not compared.
        app::format_grouped_decimal(out, app::register_chart_decimals(reg), w->value);
        app::push_f64_text(out, w->value);
    } else if (w.error().empty()) {
        std::abort();
    }

    if (const auto n = app::parse_u16_number(text)) {
        // Comparing optionals makes a failed re-read abort just as a different number does.
        if (app::parse_u16_number(std::to_string(*n)) != n) std::abort();
    }
    if (app::connection_initials(text).empty()) std::abort();
    if (app::parse_connection_colour(text).a != 0xFF) std::abort();
    (void)app::problem_word(text);
    (void)app::usb_adapter_name(text);
    return 0;
}
