/*
 * Converts between numbers and text and handles UTF-8 strings, with results that do not depend on
 * the locale. The number formatters share one step that deals with NaN and infinity before any
 * digits are produced. Trimming, splitting, counting and padding all walk the text through
 * next_code_point, which moves forward on malformed bytes too, so those loops end. The parsers
 * return nullopt for text they do not accept in full.
 */
#include "korvel/core/text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace korvel::core {

namespace {

// An empty result means v is finite and the caller goes on to write digits. This has to come
// first: the text of an infinity has no exponent part for fmt_shortest to take apart. The sign of
// a NaN is dropped.
template <typename F>
std::string special_or_empty(F v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    return {};
}

// strerror_r comes in two forms: GNU returns the text (in the buffer or a constant), POSIX fills the
// buffer and returns 0.
[[maybe_unused]] const char* strerror_result(const char* text, const char*) {
    return text;
}
// The type that strerror_r returns on the platform selects one of the two overloads. The other
// goes uncalled, hence maybe_unused.
[[maybe_unused]] const char* strerror_result(int r, const char* buf) {
    return r == 0 ? buf : "Unknown error";
}

}  // namespace

// Without a precision, to_chars writes the fewest digits that read back as the same double, and
// the fixed format keeps exponents out: 0.1 gives "0.1" and 1e21 gives a 1 with 21 zeros.
std::string fmt_f64(double v) {
    if (auto s = special_or_empty(v); !s.empty()) return s;
    char buf[400];  // 1.8e308 written out in full fits
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

// Uses the float overload of to_chars on purpose. 0.1f gives "0.1" here, while the same number
// widened to double would give "0.10000000149011612".
std::string fmt_f32(float v) {
    if (auto s = special_or_empty(v); !s.empty()) return s;
    char buf[80];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

// Writes the shortest digits that read back, as a plain number from 1e-5 up to below 1e15 and with
// an exponent outside that: 1e15 gives "1e15" and 1.5e-7 gives "1.5e-7". With single set, the
// digits are those of the value as a float.
std::string fmt_shortest(double v, bool single) {
    if (auto s = special_or_empty(v); !s.empty()) return s;
    char buf[64];
    const auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::scientific)
                          : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    // "-d.ddde+XX": the significant digits and the power of ten of the first.
    const bool negative = sci.front() == '-';
    const std::size_t e_at = sci.find('e');
    std::string digits;
    // Keeps the digits without sign and point: "-1.25e+02" leaves "125", with exponent 2.
    for (char c : sci.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so a plus is stepped over while "-07" is
    // read as it stands.
    std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    std::string out = negative ? "-" : "";
    // Zero leaves early with its sign kept, so negative zero gives "-0".
    if (digits == "0") return out + "0";
    if (exponent < -5 || exponent >= 15) {
        out += digits.front();
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "e" + std::to_string(exponent);
        return out;
    }
    // The zeros after the point number one less than the size of the exponent: 1.5e-3 has digits
    // "15" and gets two zeros, giving "0.0015".
    if (exponent < 0) return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    // whole counts the digits before the point. "15" with exponent 3 is padded to "1500"; "12345"
    // with exponent 2 is split below into "123.45".
    if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
    return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string fmt_fixed(double v, int decimals) {
    if (auto s = special_or_empty(v); !s.empty()) return s;
    if (decimals < 0) decimals = 0;
    // The largest double has 309 digits before the point, so 340 leaves room for the sign and the
    // point besides the requested decimals.
    std::string buf(340 + static_cast<std::size_t>(decimals), '\0');
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
    return buf;
}

bool is_unicode_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // Covers the run of typographic spaces. The zero-width space U+200B lies just past the
            // end and does not count as space.
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Needs i < s.size(). Moves i past one code point; on malformed input it returns U+FFFD and moves
// one byte, so decoding resumes at the next byte and callers' loops make progress.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    // The smallest value that needs the sequence length in hand. Anything below it is an overlong
    // form, such as C0 80 for U+0000, and is refused after decoding.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // The text ends inside the sequence. This check keeps the loop below from reading past the
    // end.
    if (i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        // Appends six bits per continuation byte: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Besides overlong forms, this refuses values above U+10FFFF and the surrogates D800 to DFFF,
    // which UTF-8 does not allow.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const char32_t c = next_code_point(s, i);
        // A genuine U+FFFD is three bytes; a decoding failure advances one.
        if (c == 0xFFFD && i - at != 3) return false;
    }
    return true;
}

// The limits between lengths match the minimums in next_code_point, so a valid code point written
// here reads back the same.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A malformed byte counts as one, in step with how next_code_point advances.
std::size_t code_point_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) next_code_point(s, i);
    return n;
}

std::string_view trim_start(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i;
        // Decodes with j so that i still stands at the start of the first character that is not a
        // space when the loop breaks.
        if (!is_unicode_space(next_code_point(s, j))) break;
        i = j;
    }
    return s.substr(i);
}

// Text made of spaces alone leaves end at 0 and gives an empty view.
std::string_view trim_end(std::string_view s) {
    // Walk forward, remembering where the last non-space character ends.
    std::size_t end = 0;
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = next_code_point(s, i);
        if (!is_unicode_space(c)) end = i;
    }
    return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
    return trim_end(trim_start(s));
}

// The words are views into s, so its storage must outlive the result. start is npos between words,
// which makes a run of spaces yield no empty entries.
std::vector<std::string_view> split_whitespace(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const bool space = is_unicode_space(next_code_point(s, i));
        if (space && start != std::string_view::npos) {
            words.push_back(s.substr(start, at - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = at;
        }
    }
    if (start != std::string_view::npos) words.push_back(s.substr(start));
    return words;
}

// Checks the grammar by hand before converting, so "inf", "nan", spaces and trailing text are
// refused, while "+5", ".5" and "5." pass. The scan also notes where the first non-zero digit
// stands.
std::optional<double> parse_finite_decimal(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t mantissa_start = i;
    // Where the first non-zero digit stands, to tell overflow from underflow below.
    std::optional<std::size_t> first_int_nonzero;    // index among the integer digits
    std::optional<std::int64_t> first_frac_nonzero;  // 1 for the first fraction digit, ...
    std::size_t int_digits = 0, frac_digits = 0;
    for (; i < s.size() && is_ascii_digit(s[i]); ++i, ++int_digits)
        if (s[i] != '0' && !first_int_nonzero) first_int_nonzero = int_digits;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && is_ascii_digit(s[i]); ++i) {
            ++frac_digits;
            if (s[i] != '0' && !first_frac_nonzero)
                first_frac_nonzero = static_cast<std::int64_t>(frac_digits);
        }
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
        if (i == s.size() || !is_ascii_digit(s[i])) return std::nullopt;
        // Stops growing the exponent at about a billion to avoid overflow, yet still consumes the
        // remaining digits so the end check below holds.
        for (; i < s.size() && is_ascii_digit(s[i]); ++i)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
        if (exp_negative) exponent = -exponent;
    }
    if (i != s.size()) return std::nullopt;

    // from_chars takes no leading "+"; the sign is applied afterwards.
    double v = 0.0;
    const char* first = s.data() + mantissa_start;
    const char* last = s.data() + s.size();
    auto r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars reports the same error for too large and too small, so the size is worked out
        // from the text. "1e400" has lead 0 and exponent 400 and is refused; "0.001e-400" has lead
        // -3, the sum is negative, and the result is zero.
        std::int64_t lead = 0;  // decimal exponent of the leading digit
        if (first_int_nonzero)
            lead = static_cast<std::int64_t>(int_digits - 1 - *first_int_nonzero);
        else if (first_frac_nonzero)
            lead = -*first_frac_nonzero;
        if (lead + exponent > 0) return std::nullopt;  // beyond the largest double
        v = 0.0;                                       // below the smallest one
    } else if (r.ec != std::errc() || r.ptr != last) {
        return std::nullopt;
    }
    if (!std::isfinite(v)) return std::nullopt;
    return negative ? -v : v;
}

std::optional<std::uint64_t> parse_plus_decimal(std::string_view text, std::uint64_t max) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (!is_ascii_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value cannot overflow or pass max. With max 255 and value
        // 25, digit 5 passes since (255 - 5) / 10 is 25, while digit 6 fails since (255 - 6) / 10
        // is 24.
        if (digit > max || value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint8_t> hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

// Changes A to Z alone and leaves other bytes as they are, so multi-byte UTF-8 text comes through
// intact.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string to_ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

std::string to_ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

std::string errno_text(int e) {
    // strerror itself may fill one buffer shared by every thread.
    char buf[256] = {};
    return strerror_result(strerror_r(e, buf, sizeof buf), buf);
}

// Width is counted in code points, not bytes: "°C" is three bytes but fills two places. Text
// already wide enough is returned whole, not cut.
std::string pad_right(std::string_view s, std::size_t width) {
    std::string out(s);
    const std::size_t n = code_point_count(s);
    if (n < width) out.append(width - n, ' ');
    return out;
}

std::string fmt_count(std::uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    const std::size_t len = digits.size();
    for (std::size_t i = 0; i < len; ++i) {
        // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
        // with six left and one with three left, giving "1,234,567".
        if (i > 0 && (len - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string fmt_count(std::int64_t n) {
    if (n >= 0) return fmt_count(static_cast<std::uint64_t>(n));
    // Negate in unsigned arithmetic so INT64_MIN stays defined.
    return "-" + fmt_count(std::uint64_t{0} - static_cast<std::uint64_t>(n));
}

std::string fmt_byte_size(std::uint64_t bytes) {
    if (bytes < 1000) return fmt::format("{} B", bytes);
    // 999.5 KB would round to "1000 KB".
    if (bytes < 999'500) return fmt::format("{:.0f} KB", static_cast<double>(bytes) / 1e3);
    // Units are decimal, 1 MB being 1,000,000 bytes. 999,500 bytes reach this line and give "1.0
    // MB".
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6);
}

}  // namespace korvel::core
