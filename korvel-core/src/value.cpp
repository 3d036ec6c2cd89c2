/*
 * Converts between the 16-bit words of a register and the values shown to a user. Decoding lays
 * the words out as big-endian bytes by the word order, reads a raw value by type, then applies
 * scale and offset for the display value and its text. Encoding runs the other way: undo offset
 * and scale, round, check the range, and place the bytes as words. The two directions share the
 * word order helpers and must stay mirror images. No state is kept between calls.
 */
#include "korvel/core/value.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korvel/core/text.hpp"

namespace korvel::core {

namespace {

// A power of two, so the double is exact. The largest int64, one less, has no exact double, which
// is why the 64-bit ranges below exclude their upper bound.
constexpr double kTwoPow63 = 9223372036854775808.0;
constexpr double kFloat32Max = 3.4028234663852886e38;
// ascii:255 is the widest type: 128 words.
constexpr std::size_t kMaxBytes = 256;

// A word order comes down to two independent choices, reversing the words and swapping the bytes
// within a word. DCBA does both; an order named in neither helper leaves the words as they came.
bool reads_words_reversed(WordOrder o) {
    return o == WordOrder::CDAB || o == WordOrder::DCBA;
}
bool swaps_bytes(WordOrder o) {
    return o == WordOrder::BADC || o == WordOrder::DCBA;
}

// The register's words as one byte string of 2W bytes, laid out by the word order. Only the first `size`
// bytes are written and read; the rest stays uninitialised because this runs for every register of every
// poll.
struct ByteString {
    std::array<std::uint8_t, kMaxBytes> bytes;
    std::size_t size = 0;

    // The first n bytes (n <= 8) as one big-endian number.
    std::uint64_t number(std::size_t n) const {
        std::uint64_t v = 0;
        // Stops at size, so asking for more bytes than the type has cannot read the uninitialised
        // part of the array.
        for (std::size_t i = 0; i < n && i < size; ++i) v = (v << 8) | bytes[i];
        return v;
    }
};

// Lays out as many words as the type is wide. 0x12345678 sent as DCBA arrives as 0x7856, 0x3412:
// the last word is taken first and its bytes swapped, giving 12 34, then 56 78.
ByteString byte_string(std::span<const std::uint16_t> words, DataType type, WordOrder order) {
    ByteString s;
    const std::size_t width = std::min<std::size_t>(data_type_words(type), kMaxBytes / 2);
    s.size = 2 * width;
    for (std::size_t k = 0; k < width; ++k) {
        // Reverses within the width of the type, not within the words supplied, so surplus words
        // do not shift the result.
        const std::size_t src = reads_words_reversed(order) ? width - 1 - k : k;
        // A word that was not supplied reads as 0, so a short or empty span still gives a full
        // byte string.
        const std::uint16_t w = src < words.size() ? words[src] : 0;
        const auto hi = static_cast<std::uint8_t>(w >> 8);
        const auto lo = static_cast<std::uint8_t>(w & 0xFF);
        s.bytes[2 * k] = swaps_bytes(order) ? lo : hi;
        s.bytes[2 * k + 1] = swaps_bytes(order) ? hi : lo;
    }
    return s;
}

// Bytes outside printable ASCII become dots, except NUL, which is kept so that trailing padding
// can be told apart and removed. 41 42 00 20 gives "AB"; a NUL between letters stays.
std::string ascii_text(const ByteString& s, std::size_t chars) {
    std::string out;
    // A text with an odd number of characters leaves one byte of its last word unused; this limit
    // keeps that byte out.
    const std::size_t n = std::min(chars, s.size);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = s.bytes[i];
        if (b >= 0x20 && b <= 0x7E) {
            out += static_cast<char>(b);
        } else if (b == 0x00) {
            out += '\0';
        } else {
            out += '.';
        }
    }
    while (!out.empty() && (out.back() == '\0' || out.back() == ' ')) out.pop_back();
    return out;
}

// Takes a decimal digit from each group of four bits, highest first: 0x1234 becomes 1234. A group
// above 9 is not BCD, so 0x12A4 comes back as the text "0x12A4".
Value bcd_value(std::uint16_t w) {
    std::uint64_t v = 0;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned digit = (w >> shift) & 0xF;
        if (digit > 9) return raw_value::Text{fmt::format("0x{:04X}", w)};
        v = v * 10 + digit;
    }
    return raw_value::UInt{v};
}

std::int64_t enum_key(const Value& raw) {
    if (const auto* i = std::get_if<raw_value::Int>(&raw)) return i->value;
    if (const auto* u = std::get_if<raw_value::UInt>(&raw)) {
        // A value of 2^63 or more does not fit the signed key and maps to 0.
        return u->value < (std::uint64_t{1} << 63) ? static_cast<std::int64_t>(u->value) : 0;
    }
    if (const auto* b = std::get_if<raw_value::Bits>(&raw)) return b->value;
    return 0;
}

std::uint16_t time_minutes(const Value& raw) {
    if (const auto* i = std::get_if<raw_value::Int>(&raw)) {
        // Keeps the low 16 bits, going through unsigned so that a negative number wraps in a
        // defined way.
        return static_cast<std::uint16_t>(static_cast<std::uint64_t>(i->value) & 0xFFFF);
    }
    if (const auto* u = std::get_if<raw_value::UInt>(&raw)) {
        return u->value < (std::uint64_t{1} << 63) ? static_cast<std::uint16_t>(u->value & 0xFFFF) : 0;
    }
    if (const auto* b = std::get_if<raw_value::Bits>(&raw)) return b->value;
    return 0;
}

// Lists the set bits from bit 0 up. 0b101 with the names "relay_on" and "phase_loss" gives
// "relay_on, bit 2", since bit 2 has no name. With no bit set the text is "none".
std::string bit_names(std::uint16_t v, const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t bit = 0; bit < 16; ++bit) {
        if (((v >> bit) & 1U) == 0) continue;
        if (!out.empty()) out += ", ";
        if (bit < names.size() && !names[bit].empty()) {
            out += names[bit];
        } else {
            out += fmt::format("bit {}", bit);
        }
    }
    return out.empty() ? std::string("none") : out;
}

// Bounds on the raw value a type accepts when written, and the bytes it occupies. They are doubles
// because they are compared with a rounded double.
struct IntRange {
    double min;
    double max;
    bool max_exclusive;  // 2^63 itself is out of range
    std::size_t bytes;
};

IntRange int_range(DataTypeKind k) {
    switch (k) {
        case DataTypeKind::Int16:
            return {-32768.0, 32767.0, false, 2};
        case DataTypeKind::Bits:
        case DataTypeKind::TimeOfDay:
        case DataTypeKind::Uint16:
            return {0.0, 65535.0, false, 2};
        case DataTypeKind::Enum:
            // Takes in both the signed and the unsigned reading of one word: -1 and 65535 both
            // encode as 0xFFFF.
            return {-32768.0, 65535.0, false, 2};
        case DataTypeKind::Bcd16:
            return {0.0, 9999.0, false, 2};
        case DataTypeKind::Int32:
            return {-2147483648.0, 2147483647.0, false, 4};
        case DataTypeKind::Uint32:
            return {0.0, 4294967295.0, false, 4};
        case DataTypeKind::Int64:
            return {-kTwoPow63, kTwoPow63, true, 8};
        case DataTypeKind::Uint64:
            // Stops short of 2^63, not 2^64, because the encoder carries the number through a
            // signed 64-bit integer.
            return {0.0, kTwoPow63, true, 8};
        default:
            return {0.0, 65535.0, false, 2};
    }
}

// Big-endian byte pairs placed as words by the word order: the inverse of byte_string.
std::vector<std::uint16_t> place_words(const std::uint8_t* bytes, std::size_t width, WordOrder order) {
    std::vector<std::uint16_t> out(width);
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint8_t hi = bytes[2 * i];
        const std::uint8_t lo = bytes[2 * i + 1];
        const auto w = static_cast<std::uint16_t>(swaps_bytes(order) ? (lo << 8) | hi : (hi << 8) | lo);
        // Reversing an index twice restores it, so the helpers that read words in byte_string also
        // serve for writing them.
        out[reads_words_reversed(order) ? width - 1 - i : i] = w;
    }
    return out;
}

// Writes the low byte_count bytes of n, highest first. byte_count must be even and at most 8, the
// size of the buffer. Higher bits are dropped, so a negative number in two's complement fits: -1
// in two bytes is 0xFFFF.
std::vector<std::uint16_t> words_of_number(std::uint64_t n, std::size_t byte_count, WordOrder order) {
    std::array<std::uint8_t, 8> b{};
    for (std::size_t i = 0; i < byte_count; ++i) {
        b[byte_count - 1 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    return place_words(b.data(), byte_count / 2, order);
}

}  // namespace

// Selects the types shown as scaled numbers. Bool, Bits, Enum and TimeOfDay are left out even
// though they hold whole numbers, since their display ignores scale and offset.
bool is_integer_type(DataTypeKind k) {
    switch (k) {
        case DataTypeKind::Int16:
        case DataTypeKind::Uint16:
        case DataTypeKind::Int32:
        case DataTypeKind::Uint32:
        case DataTypeKind::Int64:
        case DataTypeKind::Uint64:
        case DataTypeKind::Bcd16:
            return true;
        default:
            return false;
    }
}

std::vector<std::uint8_t> ordered_bytes(std::span<const std::uint16_t> words, DataType type,
                                        WordOrder order) {
    const ByteString s = byte_string(words, type, order);
    // Copies the first size bytes; the rest of the array was never written.
    return std::vector<std::uint8_t>(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(s.size));
}

// Integers above 2^53 may be rounded here, so the exact text of an unscaled integer is made
// without this function. A text gives 0.
double raw_value_number(const Value& raw) {
    if (const auto* i = std::get_if<raw_value::Int>(&raw)) return static_cast<double>(i->value);
    if (const auto* u = std::get_if<raw_value::UInt>(&raw)) return static_cast<double>(u->value);
    if (const auto* f = std::get_if<raw_value::Float>(&raw)) return f->value;
    if (const auto* b = std::get_if<raw_value::Bits>(&raw)) return b->value;
    return 0.0;
}

// Compares sentinels with the raw value, before scaling, and returns the first match in the order
// listed. Floats and texts have no integer to compare, so they can match through the word alone.
std::optional<std::int64_t> matching_sentinel(const Register& reg, std::span<const std::uint16_t> words,
                                              const Value& raw) {
    std::optional<std::int64_t> number;
    if (const auto* i = std::get_if<raw_value::Int>(&raw)) number = i->value;
    if (const auto* u = std::get_if<raw_value::UInt>(&raw);
        u && u->value <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        number = std::int64_t(u->value);
    if (const auto* b = std::get_if<raw_value::Bits>(&raw)) number = std::int64_t(b->value);
    // One-word types also match the word as received. An Int16 word 0xFFFF decodes to -1, and a
    // sentinel of either -1 or 65535 catches it.
    const bool one_word = data_type_words(reg.type) <= 1 && !words.empty();
    for (const std::int64_t s : reg.sentinel)
        if ((number && *number == s) || (one_word && std::int64_t(words[0]) == s)) return s;
    return std::nullopt;
}

// The scale comes first, then the offset: raw 235 with factor 0.1 and offset -40 gives 23.5, then
// -16.5. encode_register_value undoes the two in the opposite order, so a change here needs one
// there.
double scaled_value(const Register& reg, double raw) {
    const double s = reg.scale.kind == ScaleKind::Mul ? raw * reg.scale.factor : raw / reg.scale.factor;
    return s + reg.offset;
}

Value decode_raw_value(std::span<const std::uint16_t> words, DataType type, WordOrder order) {
    const ByteString s = byte_string(words, type, order);
    switch (type.kind) {
        case DataTypeKind::Bool:
            // Looks at the first word as received, whatever the word order, and treats non-zero as
            // true.
            return raw_value::UInt{!words.empty() && words[0] != 0 ? 1u : 0u};
        case DataTypeKind::Int16:
            // The narrowing cast brings in the sign: 0xFFF6 is 65526 as unsigned and -10 as Int16.
            return raw_value::Int{static_cast<std::int16_t>(s.number(2))};
        case DataTypeKind::Uint16:
        case DataTypeKind::TimeOfDay:
            return raw_value::UInt{s.number(2)};
        case DataTypeKind::Int32:
            return raw_value::Int{static_cast<std::int32_t>(s.number(4))};
        case DataTypeKind::Uint32:
            return raw_value::UInt{s.number(4)};
        case DataTypeKind::Float32:
            // Reinterprets the bits as a float and then widens to double, which is exact.
            return raw_value::Float{std::bit_cast<float>(static_cast<std::uint32_t>(s.number(4)))};
        case DataTypeKind::Int64:
            return raw_value::Int{static_cast<std::int64_t>(s.number(8))};
        case DataTypeKind::Uint64:
            return raw_value::UInt{s.number(8)};
        case DataTypeKind::Float64:
            return raw_value::Float{std::bit_cast<double>(s.number(8))};
        case DataTypeKind::Bits:
            return raw_value::Bits{static_cast<std::uint16_t>(s.number(2))};
        case DataTypeKind::Enum:
            // Enum words are read as unsigned, so 0xFFFF looks up the label for 65535, not for -1.
            return raw_value::Int{static_cast<std::int64_t>(s.number(2))};
        case DataTypeKind::Bcd16:
            return bcd_value(static_cast<std::uint16_t>(s.number(2)));
        case DataTypeKind::Ascii:
            return raw_value::Text{ascii_text(s, type.ascii_chars)};
    }
    return raw_value::UInt{0};
}

namespace {

// The display value of a raw value that is not a text, of a register that is not ascii.
DisplayValue display_number(const Register& reg, const Value& raw) {
    const double multiplier = reg.scale.effective_multiplier();
    // An exact comparison is meant here: with multiplier 1 and offset 0 the value skips floating
    // point and stays an integer.
    const bool unscaled = multiplier == 1.0 && reg.offset == 0.0;
    const DataTypeKind kind = reg.type.kind;
    if (kind == DataTypeKind::Bool) return display_value::Bool{raw_value_number(raw) != 0.0};
    if (is_integer_type(kind)) {
        if (!unscaled) return display_value::Float{scaled_value(reg, raw_value_number(raw))};
        if (const auto* i = std::get_if<raw_value::Int>(&raw)) return display_value::Int{i->value};
        // Callers keep texts away from this function, so an integer type that is not Int must be
        // UInt here; std::get would throw on anything else.
        const std::uint64_t u = std::get<raw_value::UInt>(raw).value;
        if (u < (std::uint64_t{1} << 63)) return display_value::Int{static_cast<std::int64_t>(u)};
        // A value of 2^63 or more does not fit Int and is shown as a double, which may round it.
        return display_value::Float{static_cast<double>(u)};
    }
    if (kind == DataTypeKind::Float32 || kind == DataTypeKind::Float64) {
        const double f = raw_value_number(raw);
        return display_value::Float{unscaled ? f : scaled_value(reg, f)};
    }
    if (kind == DataTypeKind::Bits) {
        const auto* b = std::get_if<raw_value::Bits>(&raw);
        return display_value::Bits{b ? b->value : std::uint16_t{0}};
    }
    if (kind == DataTypeKind::Enum) return display_value::Enum{enum_key(raw)};
    // The remaining kind is TimeOfDay, as callers filter out Ascii.
    return display_value::TimeOfDay{time_minutes(raw)};
}

}  // namespace

// Derives the decimals from the size of the multiplier: 0.1 gives 1, 0.01 gives 2, and 0.25 gives
// 1 because 0.602 rounds up. Multipliers of 1 or more give 0, and the result stops at 4.
int scale_display_decimals(double multiplier) {
    if (!std::isfinite(multiplier) || multiplier == 0.0 || std::fabs(multiplier) >= 1.0) return 0;
    const double d = std::round(-std::log10(std::fabs(multiplier)));  // halves away from zero
    return saturate_cast<int>(std::clamp(d, 0.0, 4.0));
}

// Fills three things from one read: the raw value, the display value and the text. Display value
// and text follow separate branches by type, so a change to one must be matched in the other.
DecodedValue decode_register_value(const Register& reg, std::span<const std::uint16_t> words) {
    DecodedValue out;
    out.raw = decode_raw_value(words, reg.type, reg.order);
    const Value& raw = out.raw;
    // A text, from an Ascii register or a BCD word with a bad digit, has no number. Its display
    // value is set in the branches below.
    if (reg.type.kind != DataTypeKind::Ascii && !std::holds_alternative<raw_value::Text>(raw)) {
        out.value = display_number(reg, raw);
    }
    const double multiplier = reg.scale.effective_multiplier();
    const bool unscaled = multiplier == 1.0 && reg.offset == 0.0;
    const int decimals = scale_display_decimals(multiplier);
    const DataTypeKind kind = reg.type.kind;

    if (kind == DataTypeKind::Bool) {
        const bool on = raw_value_number(raw) != 0.0;
        out.text = on ? "ON" : "OFF";
    } else if (is_integer_type(kind)) {
        if (const auto* t = std::get_if<raw_value::Text>(&raw)) {
            out.text = t->text;
            out.value = display_value::Text{t->text};
        } else if (!unscaled) {
            const double v = scaled_value(reg, raw_value_number(raw));
            // The decimals follow the scale, so the text shows the resolution of the register: raw
            // 230 with factor 0.1 reads "23.0", not "23".
            out.text = format_fixed_decimals(v, decimals);
        } else if (const auto* i = std::get_if<raw_value::Int>(&raw)) {
            out.text = format_i64(i->value);
        } else {
            const std::uint64_t u = std::get<raw_value::UInt>(raw).value;
            if (u < (std::uint64_t{1} << 63)) {
                out.text = format_i64(static_cast<std::int64_t>(u));
            } else {
                // Exact digits: a double would round 18446744073709551615 to ...616.
                out.text = fmt::format("{}", u);
            }
        }
    } else if (kind == DataTypeKind::Float32 || kind == DataTypeKind::Float64) {
        const double f = raw_value_number(raw);
        if (unscaled) {
            // Casting back to float recovers the value as received, so fmt_f32 prints "0.1" and
            // not the long digits of the widened double.
            out.text = kind == DataTypeKind::Float32 ? fmt_f32(static_cast<float>(f)) : fmt_f64(f);
        } else {
            const double v = scaled_value(reg, f);
            // A scaled float keeps at least one decimal, even where the multiplier is 1 or more or
            // just an offset applies.
            out.text = format_fixed_decimals(v, std::max(1, decimals));
        }
    } else if (kind == DataTypeKind::Bits) {
        const auto* b = std::get_if<raw_value::Bits>(&raw);
        const std::uint16_t v = b ? b->value : 0;
        // Without names the word is shown as 16 binary digits, highest bit first.
        out.text = reg.bits.empty() ? fmt::format("{:016b}", v) : bit_names(v, reg.bits);
    } else if (kind == DataTypeKind::Enum) {
        const std::int64_t key = enum_key(raw);
        const auto it = reg.enum_labels.find(key);
        out.text = it != reg.enum_labels.end() ? it->second : fmt::format("unknown ({})", key);
    } else if (kind == DataTypeKind::TimeOfDay) {
        const std::uint16_t m = time_minutes(raw);
        // Minutes since midnight: 605 gives "10:05". The hour is not wrapped, so 1500 gives
        // "25:00".
        out.text = fmt::format("{:02}:{:02}", m / 60, m % 60);
    } else {
        const auto* t = std::get_if<raw_value::Text>(&raw);
        out.text = t ? t->text : std::string();
        out.value = display_value::Text{out.text};
    }
    return out;
}

// Gives the same display value as decode_register_value without building any text. nullopt stands
// for the cases where that function yields a text.
std::optional<DisplayValue> decode_register_number(const Register& reg,
                                                   std::span<const std::uint16_t> words) {
    const DataTypeKind kind = reg.type.kind;
    if (kind == DataTypeKind::Ascii) return std::nullopt;
    if (kind == DataTypeKind::Bcd16) {
        // A word with a digit above 9 reads as its hex text.
        const auto w = static_cast<std::uint16_t>(byte_string(words, reg.type, reg.order).number(2));
        // Repeats the digit loop of bcd_value so that a bad digit ends in nullopt with no hex text
        // being formatted.
        std::uint64_t v = 0;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (w >> shift) & 0xF;
            if (digit > 9) return std::nullopt;
            v = v * 10 + digit;
        }
        return display_number(reg, raw_value::UInt{v});
    }
    return display_number(reg, decode_raw_value(words, reg.type, reg.order));
}

// Shows the raw value as decoded, without scale, offset, labels or bit names.
std::string fmt_raw_value(const Value& v) {
    struct Visitor {
        std::string operator()(const raw_value::Int& x) const { return format_i64(x.value); }
        std::string operator()(const raw_value::UInt& x) const { return fmt::format("{}", x.value); }
        std::string operator()(const raw_value::Float& x) const { return fmt_f64(x.value); }
        std::string operator()(const raw_value::Bits& x) const { return fmt::format("0b{:016b}", x.value); }
        std::string operator()(const raw_value::Text& x) const { return x.text; }
    };
    return std::visit(Visitor{}, v);
}

std::string format_fixed_decimals(double number, int decimals) {
    std::string s = fmt_fixed(number, decimals < 0 ? 0 : decimals);
    // Drops the minus when rounding has left nothing but zeros: -0.04 to one decimal is "-0.0" and
    // becomes "0.0". "-inf" contains letters and keeps its sign.
    if (!s.empty() && s.front() == '-' &&
        std::all_of(s.begin() + 1, s.end(), [](char c) { return c == '0' || c == '.'; })) {
        s.erase(s.begin());
    }
    return s;
}

std::string format_i64(std::int64_t number) {
    return fmt::format("{}", number);
}

std::string to_string(const EncodeError& e) {
    struct Visitor {
        std::string operator()(const encode_error::NotFinite&) const {
            return "value is not a finite number";
        }
        std::string operator()(const encode_error::OutOfRange& x) const {
            return fmt::format("raw value {} outside {} to {} for {}", fmt_f64(x.value), fmt_f64(x.min),
                               fmt_f64(x.max), fmt_data_type(x.type));
        }
        std::string operator()(const encode_error::NotNumeric& x) const {
            return fmt::format("{} is not written as a number", fmt_data_type(x.type));
        }
    };
    return std::visit(Visitor{}, e);
}

// Takes a number in the displayed unit and returns the words in the order the device expects. It
// does not look at min, max, step or the writable flag of the register; the one range checked is
// that of the data type.
Result<std::vector<std::uint16_t>, EncodeError> encode_register_value(const Register& reg, double number) {
    if (!std::isfinite(number)) return err(encode_error::NotFinite{});
    const DataTypeKind kind = reg.type.kind;
    if (kind == DataTypeKind::Bool)
        return std::vector<std::uint16_t>{static_cast<std::uint16_t>(number != 0.0 ? 1 : 0)};
    if (kind == DataTypeKind::Ascii) return err(encode_error::NotNumeric{reg.type});

    double x = number;
    // These types are displayed without scale or offset, so they are written that way too.
    if (kind != DataTypeKind::Bits && kind != DataTypeKind::Enum && kind != DataTypeKind::TimeOfDay) {
        x = number - reg.offset;
        x = reg.scale.kind == ScaleKind::Mul ? x / reg.scale.factor : x * reg.scale.factor;
    }
    // Undoing the scale can overflow or divide by zero even when the input was finite, so the
    // result is tested again.
    if (!std::isfinite(x)) return err(encode_error::NotFinite{});

    if (kind == DataTypeKind::Float32) {
        // Must come before the cast to float, because converting a double beyond the float range
        // is undefined behaviour.
        if (std::fabs(x) > kFloat32Max) {
            return err(encode_error::OutOfRange{reg.type, x, -kFloat32Max, kFloat32Max});
        }
        return words_of_number(std::bit_cast<std::uint32_t>(static_cast<float>(x)), 4, reg.order);
    }
    if (kind == DataTypeKind::Float64) return words_of_number(std::bit_cast<std::uint64_t>(x), 8, reg.order);

    // Dividing by a decimal factor can land just beside the whole number: 0.3 / 0.1 gives
    // 2.9999999999999996, which truncation would write as 2 and rounding writes as 3. The range
    // check follows the rounding, so 65535.4 still fits Uint16.
    const double r = std::round(x);  // halves away from zero
    const IntRange range = int_range(kind);
    const bool above = range.max_exclusive ? r >= range.max : r > range.max;
    if (r < range.min || above) return err(encode_error::OutOfRange{reg.type, r, range.min, range.max});
    const std::int64_t n = saturate_cast<std::int64_t>(r);
    if (kind == DataTypeKind::Bcd16) {
        const auto d = static_cast<std::uint64_t>(n);
        // Puts each decimal digit in its own four bits: 1234 becomes 0x1234 and 59 becomes 0x0059.
        // The range check has already limited the number to four digits.
        const std::uint64_t bcd = (d / 1000 % 10) << 12 | (d / 100 % 10) << 8 | (d / 10 % 10) << 4 | d % 10;
        return words_of_number(bcd, 2, reg.order);
    }
    // A negative number wraps to two's complement in the cast, and words_of_number keeps the low
    // bytes: -10 as Int16 becomes 0xFFF6.
    return words_of_number(static_cast<std::uint64_t>(n), range.bytes, reg.order);
}

std::vector<std::uint16_t> copy_words(std::span<const std::uint16_t> words) {
    return std::vector<std::uint16_t>(words.begin(), words.end());
}

}  // namespace korvel::core
