#pragma once
// Text and number helpers every text of the system goes through.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

namespace korvel::core {

// "{}" of a floating-point number: the shortest decimal that reads back as the same value,
// never in exponent form; "inf", "-inf", "NaN"; negative zero is "-0".
std::string fmt_f64(double v);
// The same for single precision: the shortest digits that read back as the same float.
std::string fmt_f32(float v);
// Fixed decimals, correctly rounded from the binary value (exact ties to even).
std::string fmt_fixed(double v, int decimals);
// The shortest decimal that reads back as the same double, or with `single` as the same float (at most
// 17 or 9 significant digits): plain from 1e-5 up to 1e15, else in exponent form ("1e-7", "3.4028235e38")
// so that no run of zeros pads it; "NaN", "inf", "-inf"; negative zero is "-0".
std::string fmt_shortest(double v, bool single);

// Saturating float -> integer conversion: NaN gives 0, out-of-range values clamp, the fraction
// is dropped (toward zero). A plain cast of such values is undefined behaviour.
template <typename I>
I saturate_cast(double v) {
    static_assert(std::is_integral_v<I>);
    if (v != v) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    // max()+1 is a power of two and exact in a double; anything at or above it saturates.
    constexpr double hi_excl = static_cast<double>(std::numeric_limits<I>::max() / 2 + 1) * 2.0;
    if (v <= lo) return std::numeric_limits<I>::min();
    if (v >= hi_excl) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}

// Unicode White_Space.
bool is_unicode_space(char32_t c);
// Decodes one UTF-8 code point at s[i], advancing i; invalid sequences yield U+FFFD and advance one byte.
char32_t next_code_point(std::string_view s, std::size_t& i);
bool is_valid_utf8(std::string_view s);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t c);
// Number of code points (invalid bytes count one each).
std::size_t code_point_count(std::string_view s);

std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
// Splits on runs of Unicode white space; no empty words.
std::vector<std::string_view> split_whitespace(std::string_view s);

// Decimal digits with at most one leading "+" (the number fields users type): none for an empty text,
// a lone "+", any other character or a value above `max`.
std::optional<std::uint64_t> parse_plus_decimal(std::string_view text, std::uint64_t max);

// A finite decimal number: optional sign, digits with an optional point (at least one digit),
// optional exponent. No words (inf, nan), no hexadecimal, nothing around it. A value too large
// for a double is refused; a value too small reads as zero of its sign.
std::optional<double> parse_finite_decimal(std::string_view text);

// The value of one hex digit, either case; none for any other character.
std::optional<std::uint8_t> hex_digit_value(char c);

constexpr bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}
constexpr bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
char ascii_lower(char c);
char ascii_upper(char c);
std::string to_ascii_lower(std::string_view s);
std::string to_ascii_upper(std::string_view s);
bool eq_ignore_ascii_case(std::string_view a, std::string_view b);

// Left-aligned padding to a width counted in characters, not bytes ("{:<28}").
std::string pad_right(std::string_view s, std::size_t width);

// The operating system's description of an error number ("No such file or directory"), safe to call
// from any thread at once.
std::string errno_text(int e);

// "1,234,567": counts with "," as thousands separator.
std::string fmt_count(std::uint64_t n);
std::string fmt_count(std::int64_t n);

// A file size: "999 B", "2 KB" (rounded), "1.0 MB" from 999.5 KB on; decimal units.
std::string fmt_byte_size(std::uint64_t bytes);

}  // namespace korvel::core
