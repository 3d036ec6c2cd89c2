// Words from a device and numbers from a user: decoding never crashes and always gives a text for
// a non-text type; encoding gives the register's width or an error; an unscaled integer that encodes
// decodes back to the same whole number.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "korvel/core/value.hpp"
#include "korvel/core/write.hpp"

using namespace korvel::core;

namespace {

// Takes eight bytes off the front as a double in host byte order and moves p and n past them. With
// fewer than eight left it returns 0.0 and consumes nothing. The bits are not filtered, so NaN and
// infinities reach the codec too.
double take_double(const std::uint8_t*& p, std::size_t& n) {
    double v = 0.0;
    if (n >= sizeof v) {
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        n -= sizeof v;
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    Register r;
    r.name = "R";
    const auto kind = static_cast<DataTypeKind>(data[0] % 14);
    // Setting the lowest bit keeps the text length odd and above zero: 0 becomes 1, 4 becomes 5.
    r.type = kind == DataTypeKind::Ascii ? DataType::ascii(static_cast<std::uint8_t>(data[2] | 1))
                                         : DataType::of(kind);
    r.order = static_cast<WordOrder>(data[1] % 4);
    const std::uint8_t flags = data[3];
    const std::uint8_t* p = data + 4;
    std::size_t n = size - 4;
    // The order of these takes fixes the input layout: number, optional factor, optional offset,
    // then words. Changing it gives saved inputs another meaning.
    const double number = take_double(p, n);
    if (flags & 1) r.scale = Scale{flags & 2 ? ScaleKind::Div : ScaleKind::Mul, take_double(p, n)};
    if (flags & 4) r.offset = take_double(p, n);
    if (flags & 8) r.bits = {"a", "", "c"};
    r.enum_labels = {{1, "one"}};
    r.writable = true;
    r.max = 100.0;

    std::vector<std::uint16_t> words;
    // Words are big-endian, so 0x12 0x34 gives 0x1234, and an odd last byte is ignored. The list
    // may be shorter or longer than the type needs, and decoding has to cope with both.
    for (; n >= 2 && words.size() < 130; p += 2, n -= 2)
        words.push_back(static_cast<std::uint16_t>(p[0] << 8 | p[1]));

    const DecodedValue d = decode_register_value(r, words);
    if (kind != DataTypeKind::Ascii && d.text.empty()) __builtin_trap();
    (void)fmt_raw_value(d.raw);
    // The value-only decode agrees with the full one; floats by their bits, so NaN compares too.
    const auto number_only = decode_register_number(r, words);
    // Traps when both sides agree: a number must be present exactly when the full decode is not a
    // text.
    if (number_only.has_value() == std::holds_alternative<display_value::Text>(d.value)) __builtin_trap();
    if (number_only) {
        const auto* fa = std::get_if<display_value::Float>(&*number_only);
        const auto* fb = std::get_if<display_value::Float>(&d.value);
        if (fa && fb ? std::bit_cast<std::uint64_t>(fa->value) != std::bit_cast<std::uint64_t>(fb->value)
                     : *number_only != d.value)
            __builtin_trap();
    }

    const BlockWriteItem block{words, 0, 1};
    const auto checked = validate_write_blocks(std::span<const BlockWriteItem>(&block, 1),
                                               std::span<const Register>(&r, 1), false);
    // One block must give one result, holding either findings or a request, never both and never
    // neither.
    if (checked.size() != 1 || checked[0].findings.empty() == !checked[0].request) __builtin_trap();

    const auto enc = encode_register_value(r, number);
    if (!enc.ok()) {
        if (to_string(enc.error()).empty()) __builtin_trap();
        return 0;
    }
    if (enc.value().size() != data_type_words(r.type)) __builtin_trap();
    // Compares the effective multiplier, so an explicit factor of 1.0 still counts as unscaled.
    const bool plain = r.scale.effective_multiplier() == 1.0 && r.offset == 0.0;
    const bool whole = kind == DataTypeKind::Int16 || kind == DataTypeKind::Uint16 ||
                       kind == DataTypeKind::Int32 || kind == DataTypeKind::Uint32 ||
                       kind == DataTypeKind::Int64 || kind == DataTypeKind::Uint64 ||
                       kind == DataTypeKind::Bcd16;
    if (plain && whole) {
        const auto back = decode_register_value(r, enc.value()).value;
        const auto* i = std::get_if<display_value::Int>(&back);
        // std::round takes halves away from zero, so 2.5 must come back as 3 and -2.5 as -3. The
        // label on 1 and the bit names must not turn the value into something other than Int.
        if (!i || static_cast<double>(i->value) != std::round(number)) __builtin_trap();
    }
    return 0;
}
