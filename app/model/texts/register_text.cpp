/*
 * Turns register data into the texts the views show, and typed text back into register words. A
 * write runs from the typed text through comma removal, decimal parsing, limit checks and encoding
 * to a PDU, and its words are then decoded again to give the value they really carry.
 * write_back_number joins both directions: it tries texts against the encoder until one restores
 * the raw value. The functions share no state except a C locale created on first need, and those
 * that take an output string append to it without clearing it.
 */
#include "model/texts/register_text.hpp"

#include <locale.h>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "korvel/core/frame.hpp"
#include "korvel/core/pdu.hpp"
#include "korvel/core/register_request.hpp"
#include "korvel/core/text.hpp"
#include "model/texts/chart_numbers.hpp"

namespace korvel::app {

namespace {

using core::DataTypeKind;
using core::RegisterKind;

constexpr std::string_view en_dash = "\xE2\x80\x93";
constexpr std::string_view minus_sign = "\xE2\x88\x92";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The text with its first character in upper case.
std::string capitalize_first(std::string_view s) {
    if (s.empty()) return {};
    std::size_t i = 0;
    const char32_t first = core::next_code_point(s, i);
    std::string out;
    // ASCII needs no Unicode case mapping. A decoded 0xFFFD is ambiguous, since the text may
    // really hold U+FFFD or its bytes may be malformed, so the source bytes are compared to tell
    // the two apart.
    if (first < 0x80) {
        out += core::ascii_upper(s[0]);
    } else if (first == 0xFFFD && !s.starts_with("\xEF\xBF\xBD")) {
        out.append(s.substr(0, i));  // an invalid byte stays as it was
    } else {
        core::append_utf8(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(first))));
    }
    out.append(s.substr(i));
    return out;
}

// Removes "," used as a thousands separator. Any other comma makes the text no number: "1,5" must never
// read as 15.
std::optional<std::string> remove_group_separators(std::string_view s) {
    if (s.find(',') == std::string_view::npos) return std::string(s);
    std::size_t i = 0;
    // The sign stays outside the grouping check and is put back at the end: "-1,234" is tested as
    // "1,234".
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t end = std::min(s.find_first_of(".eE", i), s.size());
    // The point or exponent ends the integer part, and a comma behind it, as in "1.5,000", rejects
    // the text.
    if (s.find(',', end) != std::string_view::npos) return std::nullopt;
    const std::string_view integer = s.substr(i, end - i);
    std::size_t lead = 0;
    while (lead < integer.size() && is_digit(integer[lead])) ++lead;
    if (lead < 1 || lead > 3) return std::nullopt;
    // Each further group must be a comma and three digits. For "12,345,678" lead is 2 and j visits
    // 2 and 6. "12,34" fails because only three characters are left where four are needed.
    for (std::size_t j = lead; j < integer.size(); j += 4) {
        if (integer.size() - j < 4 || integer[j] != ',') return std::nullopt;
        for (std::size_t k = 1; k <= 3; ++k) {
            if (!is_digit(integer[j + k])) return std::nullopt;
        }
    }
    std::string out(s.substr(0, i));
    for (char c : integer) {
        if (c != ',') out += c;
    }
    out.append(s.substr(end));
    return out;
}

// A decimal number (sign, digits, point, exponent); magnitudes beyond the double range read as the
// infinity or zero they tend to.
std::optional<double> parse_decimal(std::string_view s) {
    // std::from_chars takes no leading plus, so it is dropped, but only before a digit or a point:
    // "+-5" keeps its plus and fails.
    if (s.size() >= 2 && s[0] == '+' && (is_digit(s[1]) || s[1] == '.')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The whole text must be consumed, so "12 V" is no number. This comes before the range check,
    // so an overflowing number with trailing text fails too.
    if (r.ptr != s.data() + s.size()) return std::nullopt;
    if (r.ec == std::errc()) return v;
    if (r.ec != std::errc::result_out_of_range) return std::nullopt;
    // std::from_chars leaves v untouched when the result is out of range, so strtod_l has to tell
    // the two ends apart: "1e999" gives infinity and "1e-999" gives 0. The C locale keeps the
    // point as the decimal separator whatever locale the process uses. It is created once and kept
    // until the process ends.
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    if (c_locale == static_cast<locale_t>(nullptr)) return std::nullopt;
    // strtod_l needs a terminating zero, which a string_view does not promise.
    const std::string copy(s);
    return strtod_l(copy.c_str(), nullptr, c_locale);
}

// Packs a raw value into 64 bits for PreparedWrite. Floats keep their bit pattern, not their
// number: 1.0 in a Float32 register is narrowed first and gives 0x3F800000. Negative integers are
// sign-extended, so -1 sets all 64 bits.
std::uint64_t raw_back(const core::Value& raw, DataTypeKind kind) {
    if (const auto* f = std::get_if<core::raw_value::Float>(&raw)) {
        if (kind == DataTypeKind::Float32) return std::bit_cast<std::uint32_t>(static_cast<float>(f->value));
        return std::bit_cast<std::uint64_t>(f->value);
    }
    if (const auto* i = std::get_if<core::raw_value::Int>(&raw)) return static_cast<std::uint64_t>(i->value);
    if (const auto* u = std::get_if<core::raw_value::UInt>(&raw)) {
        return u->value < (std::uint64_t{1} << 63) ? u->value : 0;
    }
    if (const auto* b = std::get_if<core::raw_value::Bits>(&raw)) return b->value;
    return 0;
}

// The bits of a bit set, most significant first, a blank after every fourth digit but the last.
std::string bit_pattern(std::uint16_t value, std::size_t digits) {
    std::string out;
    // The shift starts at digits - 1, so the highest bit comes first: 5 in 8 digits gives "0000
    // 0101".
    for (std::size_t i = 0; i < digits; ++i) {
        if (i > 0 && i % 4 == 0) out += ' ';
        out += ((value >> (digits - 1 - i)) & 1u) != 0 ? '1' : '0';
    }
    return out;
}

// Characters a POSIX shell passes on unchanged. Blanks, quotes, "$", "*", "~" and bytes outside
// ASCII are not among them, and a single one makes shell_word quote the whole field.
bool is_shell_plain(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c)) return true;
    return std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
}

// The field as one shell word: unchanged when plain, else in single quotes with each quote as '\''.
std::string shell_word(std::string_view field) {
    // An empty field must remain an argument of its own, so it becomes '' and does not vanish from
    // the command line.
    if (!field.empty() && std::all_of(field.begin(), field.end(), is_shell_plain)) return std::string(field);
    std::string out = "'";
    for (char c : field) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quoted part is closed, an
            // escaped quote added and a new part opened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

std::string_view mbpoll_parity(core::Parity p) {
    switch (p) {
        case core::Parity::Even:
            return "even";
        case core::Parity::Odd:
            return "odd";
        case core::Parity::None:
            break;
    }
    return "none";
}

// The table number for mbpoll's -t option. The word registers add ":hex" to print raw words, while
// coils and discrete inputs are single bits and take no format.
std::string_view mbpoll_type(RegisterKind kind) {
    switch (kind) {
        case RegisterKind::Coil:
            return "0";
        case RegisterKind::Discrete:
            return "1";
        case RegisterKind::Input:
            return "3:hex";
        case RegisterKind::Holding:
            break;
    }
    return "4:hex";
}

}  // namespace

std::string_view notation_text(core::AddressNotation notation) {
    switch (notation) {
        case core::AddressNotation::Protocol:
            return "Protocol (0-based)";
        case core::AddressNotation::OneBased:
            return "1-based";
        case core::AddressNotation::Modicon:
            return "4xxxx";
    }
    return "Protocol (0-based)";
}

void push_register_address(std::string& out, const core::Register& reg, core::AddressNotation notation) {
    out += core::format_register_address(reg.address, reg.kind, notation);
    // Coils and discrete inputs show a single address, whatever data type the register carries.
    if (reg.kind != RegisterKind::Input && reg.kind != RegisterKind::Holding) return;
    const std::uint32_t width = core::data_type_words(reg.type);
    if (width <= 1) return;
    // The sum is made in 32 bits and held before the cast: four words from 65534 end at 65535,
    // where a plain cast would wrap to 1.
    const std::uint32_t last = std::min<std::uint32_t>(reg.address + width - 1, 65535);
    out += en_dash;
    out += core::format_register_address(static_cast<std::uint16_t>(last), reg.kind, notation);
}

std::optional<std::uint16_t> parse_u16_number(std::string_view text) {
    std::string_view s = core::trim(text);
    // Only an unsigned prefix selects hex. "-0x1F" goes to the decimal branch and fails at the
    // "x".
    if (s.starts_with("0x") || s.starts_with("0X")) {
        s.remove_prefix(2);
        if (!s.empty() && s[0] == '+') s.remove_prefix(1);
        if (s.empty()) return std::nullopt;
        std::uint32_t v = 0;
        for (char c : s) {
            const auto d = core::hex_digit_value(c);
            if (!d) return std::nullopt;
            v = v * 16 + *d;
            // Checking after each digit keeps v small enough for the next multiplication. The
            // value is limited, not the length, so "0x00001F" is accepted.
            if (v > 0xFFFF) return std::nullopt;
        }
        return static_cast<std::uint16_t>(v);
    }
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (!is_digit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > 65535 + 1) v = 65535 + 2;  // far outside either bound; keep the loop from overflowing
    }
    if (negative) v = -v;
    if (v < -32768 || v > 65535) return std::nullopt;
    // The mask takes the two's complement form of a negative number: -1 gives 65535 and -32768
    // gives 32768.
    return static_cast<std::uint16_t>(v & 0xFFFF);
}

// An empty list gives an empty vector, which is distinct from the absent result of a failure.
std::optional<std::vector<std::uint16_t>> parse_u16_list(std::span<const std::string> texts) {
    std::vector<std::uint16_t> out;
    out.reserve(texts.size());
    for (const std::string& t : texts) {
        const auto v = parse_u16_number(t);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

ValueStyle format_register_value(const core::Register& reg, const core::DecodedValue& value,
                                 std::string& text, std::string& suffix, bool grouped) {
    namespace dv = core::display_value;
    if (const auto* b = std::get_if<dv::Bool>(&value.value)) {
        text += b->value ? "ON" : "OFF";
        return ValueStyle::Word;
    }
    if (const auto* i = std::get_if<dv::Int>(&value.value)) {
        // Exact digits: a double would round 64-bit integers.
        text += grouped ? core::fmt_count(i->value) : core::format_i64(i->value);
        return ValueStyle::Number;
    }
    if (const auto* f = std::get_if<dv::Float>(&value.value)) {
        const auto* u = std::get_if<core::raw_value::UInt>(&value.raw);
        // The raw digits may replace the double only when neither scale nor offset changed the
        // number. As a double, 18446744073709551615 would become 18446744073709551616.
        if (u && reg.scale.effective_multiplier() == 1.0 && reg.offset == 0.0 &&
            reg.type.kind != DataTypeKind::Float32 && reg.type.kind != DataTypeKind::Float64) {
            // An unscaled uint64 beyond the double's exact range.
            text += grouped ? core::fmt_count(u->value) : fmt::format("{}", u->value);
        } else {
            format_register_number(text, reg, f->value, grouped);
        }
        return ValueStyle::Number;
    }
    if (const auto* b = std::get_if<dv::Bits>(&value.value)) {
        // Eight digits do only when both the value and the map's bit list fit the low byte. A
        // value of 256, or nine listed bits, widens the pattern to 16.
        const std::size_t digits = b->value < 256 && reg.bits.size() < 9 ? 8 : 16;
        text += bit_pattern(b->value, digits);
        return ValueStyle::BitPattern;
    }
    if (const auto* e = std::get_if<dv::Enum>(&value.value)) {
        // A key without a label keeps its number visible: key 7 gives the text "unknown" and the
        // suffix " 7".
        const auto it = reg.enum_labels.find(e->key);
        text += it != reg.enum_labels.end() ? std::string_view(it->second) : std::string_view("unknown");
        suffix += fmt::format(" {}", e->key);
        return ValueStyle::Word;
    }
    if (std::holds_alternative<dv::TimeOfDay>(value.value)) {
        text += value.text;
        return ValueStyle::Number;
    }
    text += value.text;
    return ValueStyle::FreeText;
}

// The order of the checks decides which message the user sees: number, map limits, writability,
// unit, encoding, then the request. A value below the minimum of a read-only register is thus
// reported as below the minimum.
core::Result<PreparedWrite, std::string> parse_write_value(const core::Register& reg, std::uint8_t unit,
                                                           std::string_view input) {
    const auto plain = remove_group_separators(core::trim(input));
    const std::optional<double> parsed = plain ? parse_decimal(*plain) : std::nullopt;
    // std::from_chars also reads "inf" and "nan", and parse_decimal turns huge numbers into
    // infinity. The finite check keeps all of these from the encoder.
    if (!parsed || !std::isfinite(*parsed)) return core::err(std::string("Not a number"));
    const double v = *parsed;

    // The tolerance grows with the number, so floating-point noise at a limit does not reject it:
    // about 1e-7 at 100 and 1e-9 at 0.
    const double eps = (std::fabs(v) + 1.0) * 1e-9;
    const std::string unit_suffix = reg.unit.empty() ? std::string() : " " + reg.unit;
    if (reg.min && v < *reg.min - eps) {
        return core::err(fmt::format("Below the map minimum {}{}", core::fmt_f64(*reg.min), unit_suffix));
    }
    if (reg.max && v > *reg.max + eps) {
        return core::err(fmt::format("Above the map maximum {}{}", core::fmt_f64(*reg.max), unit_suffix));
    }
    if (!reg.writable || reg.kind == RegisterKind::Discrete || reg.kind == RegisterKind::Input) {
        return core::err(capitalize_first(fmt::format("{} is not writable", reg.name)));
    }
    if (unit > 247) return core::err(capitalize_first(fmt::format("unit {} is outside 0 to 247", unit)));
    auto encoded = core::encode_register_value(reg, v);
    if (!encoded) return core::err(capitalize_first(core::to_string(encoded.error())));

    PreparedWrite w;
    w.words = std::move(encoded).value();
    w.value = v;
    const auto request = core::register_write_request(reg, w.words);
    if (!request.ok()) return core::err(capitalize_first(core::to_string(request.error())));
    w.function_code = core::function_code(request.value());
    w.pdu = core::encode_request_pdu(request.value());
    // Decoding the encoded words shows what the write carries after any rounding, which can differ
    // from the typed number in w.value.
    w.value_back = raw_back(core::decode_raw_value(w.words, reg.type, reg.order), reg.type.kind);
    return w;
}

namespace {

// The text, typed into the write editor, encodes to the raw value it was decoded from.
bool writes_back(const core::Register& reg, std::string_view text, const core::Value& raw) {
    const std::optional<double> number = parse_decimal(text);
    if (!number) return false;
    // Raw values are compared, not the numbers shown, so a difference that the encoding rounds
    // away still counts as a match. The text must come without group commas, since parse_decimal
    // does not accept them.
    const auto words = core::encode_register_value(reg, *number);
    return words.ok() && core::decode_raw_value(words.value(), reg.type, reg.order) == raw;
}

// Counts the characters after the point: "0.125" gives 3, a text without a point 0.
std::size_t fraction_digits(std::string_view text) {
    const auto point = text.find('.');
    return point == std::string_view::npos ? 0 : text.size() - point - 1;
}

}  // namespace

std::string write_back_number(const core::Register& reg, const core::DecodedValue& value, bool grouped) {
    const auto* f = std::get_if<core::display_value::Float>(&value.value);
    if (f == nullptr) return value.text;
    // Builds the text that is returned, grouped or not. The search below tests the ungrouped form
    // with the same number of decimals.
    const auto text = [&](std::size_t decimals) {
        std::string out;
        if (grouped) {
            format_grouped_decimal(out, static_cast<std::uint16_t>(decimals), f->value);
        } else {
            out = core::format_fixed_decimals(f->value, static_cast<int>(decimals));
        }
        return out;
    };
    const std::size_t shown = register_chart_decimals(reg);
    // Infinity and NaN have no digits to search through.
    if (!std::isfinite(f->value)) return text(shown);
    // The shortest text that reads back as the same number ends the search: past it, more digits
    // change nothing. A number that needs far more digits than its register shows (a tiny float) takes
    // that text at once.
    const std::size_t last = std::max(shown, fraction_digits(core::fmt_f64(f->value)));
    // With shown 1 and a value of 0.125, last is 3: one and two decimals are tested, and if
    // neither restores the raw value, three are used without a test. The second bound limits the
    // search to 21 attempts.
    for (std::size_t d = shown; d < last && d <= shown + 20; ++d) {
        if (writes_back(reg, core::format_fixed_decimals(f->value, static_cast<int>(d)), value.raw))
            return text(d);
    }
    return text(last);
}

std::string format_thousands(std::uint64_t n) {
    return core::fmt_count(n);
}

// For example, 3 gives "3", 2.5 gives "2.50" and 12.5 gives "12.5". The text is for display only
// where negative numbers occur, because parse_decimal does not read U+2212.
void push_f64_text(std::string& out, double value) {
    int decimals = 1;
    if (value - std::trunc(value) == 0.0) {
        decimals = 0;
    } else if (std::fabs(value) < 10.0) {
        decimals = 2;
    }
    const std::string text = core::format_fixed_decimals(value, decimals);
    for (char c : text) {
        if (c == '-') {
            out += minus_sign;
        } else {
            out += c;
        }
    }
}

// The returned rows point into `results`, so that vector must outlive them and must not be changed
// while they are in use.
ProbeRowsOfKind probe_rows_of_kind(const std::vector<engine::RangeProbeRow>& results,
                                   core::RegisterKind kind) {
    ProbeRowsOfKind out;
    const engine::RangeProbeRow* first = nullptr;
    for (const engine::RangeProbeRow& r : results) {
        if (r.kind != kind) continue;
        if (!first) first = &r;
        if (std::holds_alternative<engine::RangeAnswered>(r.result)) out.rows.push_back(&r);
    }
    // One answered range is enough to drop the failure code. Without any, only the first row of
    // the kind is looked at: if it holds something other than an exception, the code stays absent.
    if (out.rows.empty() && first) {
        if (const auto* e = std::get_if<engine::ScanException>(&first->result))
            out.failure_code = e->exception_code;
    }
    return out;
}

std::optional<std::string> build_mbpoll_command(const engine::ConnectionProfile& profile, std::uint8_t unit,
                                                const core::ReadBlock& block) {
    std::string transport;
    std::string target;
    if (const auto* rtu = std::get_if<engine::RtuTransport>(&profile.transport)) {
        // mbpoll frames 7 or 8 data bits only; any other line would be read wrongly.
        if (rtu->line.data_bits != 7 && rtu->line.data_bits != 8) return std::nullopt;
        // mbpoll assumes 8 data bits, so the option is needed only for 7.
        const std::string data_bits = rtu->line.data_bits == 7 ? "-d 7 " : "";
        transport = fmt::format("-m rtu -b {} {}-P {} -s {} ", rtu->line.baud, data_bits,
                                mbpoll_parity(rtu->line.parity), rtu->line.stop_bits);
        target = shell_word(rtu->path);
    } else if (const auto* tcp = std::get_if<engine::TcpTransport>(&profile.transport); tcp && !tcp->ssh) {
        transport = fmt::format("-m tcp -p {} ", tcp->port);
        target = shell_word(tcp->host);
    } else {
        return std::nullopt;
    }
    // The transport part ends in a blank of its own. "-0" makes the start address zero-based, as
    // block.start is passed on unconverted, and "-1" polls once. Ten holding registers from 0 of
    // unit 1 on host plc give "mbpoll -m tcp -p 502 -a 1 -t 4:hex -0 -r 0 -c 10 -1 plc".
    return fmt::format("mbpoll {}-a {} -t {} -0 -r {} -c {} -1 {}", transport, unit, mbpoll_type(block.kind),
                       block.start, block.count, target);
}

}  // namespace korvel::app
