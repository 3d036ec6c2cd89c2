// Writing register-map documents: a fixed layout built in one buffer, no document tree.
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "korvel/core/map_json.hpp"
#include "korvel/core/text.hpp"

namespace korvel::core {

// A finite value is split into its significant digits and the power of ten p of its first digit,
// and the decimal point is then placed by hand. Values with p from -5 to 15 come out in plain
// notation, the rest with an exponent.
void append_json_number(std::string& out, double v) {
    // JSON has no literal for NaN or infinity, so both become null and the original value can't be
    // read back.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // Negative zero compares equal to zero, so signbit is the only thing here that tells them
    // apart and keeps the sign in the text.
    if (v == 0.0) {
        out += std::signbit(v) ? "-0.0" : "0.0";
        return;
    }
    // Shortest round-trip digits in scientific form: "-d.ddde+XX".
    char buf[64];
    // Without a precision argument, to_chars picks the fewest digits that read back to the same
    // double, whatever the locale. That is at most 17 digits plus sign, point and exponent, so 64
    // bytes can't run out.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    // The mantissa loses its point here: "1.25e+02" leaves the digits 125, and p becomes 2 below.
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int p = 0;
    // The exponent text begins with a sign even when it is positive, so the first character is
    // read as the sign and the rest as decimal digits.
    const std::string_view exp_text = sci.substr(e + 1);
    const bool neg_exp = exp_text.front() == '-';
    for (char c : exp_text.substr(1)) p = p * 10 + (c - '0');
    if (neg_exp) p = -p;
    const int n = static_cast<int>(digits.size());
    // The value has p + 1 digits before the point, which is what the three cases below compare
    // with n. For example, 0.00001 has p = -5 and stays plain, while 1e16 has p = 16 and takes an
    // exponent.
    if (p >= -5 && p <= 15) {
        // A whole number is filled up with zeros and still gets ".0": digits 12 with p = 3 give
        // 1200.0.
        if (n <= p + 1) {
            out += digits;
            out.append(static_cast<std::size_t>(p + 1 - n), '0');
            out += ".0";
        } else if (p >= 0) {
            // The point falls inside the digits: 125 with p = 1 gives 12.5.
            out.append(digits, 0, static_cast<std::size_t>(p + 1));
            out += '.';
            out.append(digits, static_cast<std::size_t>(p + 1));
        } else {
            // The value is below one, so -p - 1 zeros follow the point: digits 25 with p = -3 give
            // 0.0025.
            out += "0.";
            out.append(static_cast<std::size_t>(-p - 1), '0');
            out += digits;
        }
        return;
    }
    // The exponent has a sign but no leading zeros, as in 1.5e-7 or 1e+16, and a single digit gets
    // no point.
    out += digits[0];
    if (n > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += 'e';
    out += p < 0 ? '-' : '+';
    out += std::to_string(p < 0 ? -p : p);
}

std::string json_number_text(double v) {
    std::string s;
    append_json_number(s, v);
    return s;
}

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80) {
            // Only valid UTF-8 goes out; the reader refuses anything else and the file would be lost.
            const std::size_t at = i;
            // next_code_point moves i past the bytes it used, so the loop must not advance i again
            // on this path.
            const char32_t c = next_code_point(s, i);
            // U+FFFD is itself a legal character, three bytes long in UTF-8. If the decoder
            // returns it after using another number of bytes, the input can't have held that
            // character, so the replacement is written instead of the raw bytes.
            if (c == 0xFFFD && i - at != 3)
                out += "\xEF\xBF\xBD";
            else
                out.append(s, at, i - at);
            continue;
        }
        ++i;
        switch (b) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (b < 0x20) {
                    out += "\\u00";
                    out += hex[b >> 4];
                    out += hex[b & 0xF];
                } else {
                    out += static_cast<char>(b);
                }
        }
    }
    out += '"';
}

std::string json_string_text(std::string_view s) {
    std::string out;
    append_json_string(out, s);
    return out;
}

namespace {

// Members of one register line: " { " first, ", " between, " }" at the end.
class LineObject {
  public:
    // The object writes straight into the caller's buffer, so nested objects share it. No
    // destructor adds the closing brace; close() must be called once the last value is written.
    explicit LineObject(std::string& out) : out_(out) { out_ += '{'; }
    void key(std::string_view k) {
        // Only the separator, the name and the colon are written here. The caller must append
        // exactly one value before the next key() or close().
        out_ += first_ ? " " : ", ";
        first_ = false;
        append_json_string(out_, k);
        out_ += ": ";
    }
    // An object that never got a key closes as "{}" without inner spaces.
    void close() { out_ += first_ ? "}" : " }"; }

  private:
    std::string& out_;
    bool first_ = true;
};

// The callback appends the text of its item to the same buffer; only brackets and separators are
// written here. An empty list gives "[]".
template <typename Items, typename Fn>
void inline_array(std::string& out, const Items& items, Fn&& each) {
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        each(item);
    }
    out += ']';
}

// Address, name and type are written for every register. The other members appear only when they
// differ from the value tested here, so changing one of these tests changes what a missing member
// means to a reader.
void write_register(std::string& out, const Register& r) {
    LineObject o(out);
    o.key("address");
    out += std::to_string(r.address);
    o.key("name");
    append_json_string(out, r.name);
    if (!r.label.empty()) {
        o.key("label");
        append_json_string(out, r.label);
    }
    if (r.kind != RegisterKind::Holding) {
        o.key("kind");
        append_json_string(out, fmt_register_kind(r.kind));
    }
    o.key("type");
    append_json_string(out, fmt_data_type(r.type));
    if (r.order != WordOrder::ABCD) {
        o.key("order");
        append_json_string(out, fmt_word_order(r.order));
    }
    // The effective multiplier decides whether the member is needed, but the kind and the raw
    // factor are what is written. A division by 10 thus stays "div": 10.0 and isn't turned into a
    // multiplication by 0.1.
    if (r.scale.effective_multiplier() != 1.0) {
        o.key("scale");
        LineObject s(out);
        s.key(r.scale.kind == ScaleKind::Mul ? "mul" : "div");
        append_json_number(out, r.scale.factor);
        s.close();
    }
    if (r.offset != 0.0) {
        o.key("offset");
        append_json_number(out, r.offset);
    }
    if (!r.unit.empty()) {
        o.key("unit");
        append_json_string(out, r.unit);
    }
    if (r.writable) {
        o.key("writable");
        out += "true";
    }
    // Presence is what counts here: a limit of 0 is written as 0.0, whereas an offset of 0 above
    // is left out.
    const auto opt_number = [&](std::string_view k, const std::optional<double>& v) {
        if (!v) return;
        o.key(k);
        append_json_number(out, *v);
    };
    opt_number("min", r.min);
    opt_number("max", r.max);
    opt_number("step", r.step);
    if (r.accepts) {
        o.key("accepts");
        out += '[';
        append_json_number(out, r.accepts->first);
        out += ", ";
        append_json_number(out, r.accepts->second);
        out += ']';
    }
    if (!r.bits.empty()) {
        o.key("bits");
        inline_array(out, r.bits, [&](const std::string& b) { append_json_string(out, b); });
    }
    if (!r.enum_labels.empty()) {
        o.key("enum");
        LineObject e(out);
        for (const auto& [number, label] : r.enum_labels) {
            // JSON member names must be strings, so the number goes out in quotes, such as "3".
            e.key(std::to_string(number));
            append_json_string(out, label);
        }
        e.close();
    }
    if (!r.sentinel.empty()) {
        o.key("sentinel");
        inline_array(out, r.sentinel, [&](std::int64_t v) { out += std::to_string(v); });
    }
    if (r.invalid_when) {
        o.key("invalid_when");
        LineObject b(out);
        b.key("address");
        out += std::to_string(r.invalid_when->address);
        b.key("bit");
        out += std::to_string(r.invalid_when->bit);
        b.close();
    }
    if (r.group) {
        o.key("group");
        append_json_string(out, *r.group);
    }
    if (r.note) {
        o.key("note");
        append_json_string(out, *r.note);
    }
    o.close();
}

}  // namespace

std::string map_to_json(const Map& map) {
    std::string out;
    // This is only a size estimate to save reallocations; the string still grows if the text is
    // longer.
    out.reserve(128 * map.registers.size() + 128);
    out += "{\n  \"schema\": ";
    out += std::to_string(map.schema);
    // From here on each top-level member brings its own leading comma and line break. That works
    // because the schema before it is written unconditionally.
    out += ",\n  \"title\": ";
    append_json_string(out, map.title);
    if (!map.category.empty()) {
        out += ",\n  \"category\": ";
        append_json_string(out, map.category);
    }
    out += ",\n  \"address_base\": ";
    out += std::to_string(map.address_base);
    // A limit of 64 is the one value left out of the document.
    if (map.max_per_read != 64) {
        out += ",\n  \"max_per_read\": ";
        out += std::to_string(map.max_per_read);
    }
    if (map.note) {
        out += ",\n  \"note\": ";
        append_json_string(out, *map.note);
    }
    out += ",\n  \"registers\": [";
    bool first = true;
    for (const Register& r : map.registers) {
        out += first ? "\n    " : ",\n    ";
        first = false;
        write_register(out, r);
    }
    // With no registers the list closes on the same line as "[]"; otherwise the bracket goes on
    // its own line.
    out += first ? "]" : "\n  ]";
    out += "\n}\n";
    return out;
}

}  // namespace korvel::core
