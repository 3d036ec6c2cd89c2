/*
 * Reads JSON text into typed values, with errors that tell what was found, what was expected and
 * where. The as_ functions check one parsed Tree value and hand back a message; the text_ readers
 * take a value from a TextSource, run such a check and latch the message with a byte offset.
 * read_record walks an object or an array and calls back for its fields. The first failure stays
 * and stops the reader, so callers just return on an empty or false result, and error_text turns
 * the offset into a line and column at the end.
 */
#include "model/saved/json_text.hpp"

#include "korvel/core/map_json.hpp"

#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "korvel/core/text.hpp"

namespace korvel::app::json_text {

std::string debug_string(std::string_view s) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < s.size()) {
        // next_code_point moves i past the character it returns, which is what advances the loop.
        char32_t c = core::next_code_point(s, i);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                } else {
                    core::append_utf8(out, c);
                }
        }
    }
    out += '"';
    return out;
}

namespace {

std::string float_text(double d) {
    std::string t = core::fmt_f64(d);
    // The ending keeps a whole float apart from an integer in a message: "3" becomes "3.0".
    // Infinities and NaN are left alone.
    if (std::isfinite(d) && t.find('.') == std::string::npos) t += ".0";
    return t;
}

}  // namespace

std::string describe(const Tree& v) {
    switch (v.type()) {
        case Tree::value_t::null:
            return "null";
        case Tree::value_t::boolean:
            return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
        // Each kind of number is read with its own type: the largest 64-bit unsigned value would
        // come out as -1 if read as signed.
        case Tree::value_t::number_unsigned:
            return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case Tree::value_t::number_integer:
            return fmt::format("integer `{}`", v.get<std::int64_t>());
        case Tree::value_t::number_float:
            return fmt::format("floating point `{}`", float_text(v.get<double>()));
        case Tree::value_t::string:
            return "string " + debug_string(v.get_ref<const std::string&>());
        case Tree::value_t::array:
            return "sequence";
        case Tree::value_t::object:
            return "map";
        default:
            return "value";
    }
}

std::string invalid_type(const Tree& found, std::string_view expected) {
    // For the value true and "a string" this gives "invalid type: boolean `true`, expected a
    // string".
    return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

std::string invalid_value(const Tree& found, std::string_view expected) {
    // For a value of the right type that lies outside the accepted range.
    return fmt::format("invalid value: {}, expected {}", describe(found), expected);
}

std::string unknown_variant(std::string_view found, std::span<const std::string_view> names) {
    std::string list;
    // Two names read "`a` or `b`", three read "one of `a`, `b`, `c`".
    if (names.size() == 2) {
        list = fmt::format("`{}` or `{}`", names[0], names[1]);
    } else {
        list = "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) list += ", ";
            list += fmt::format("`{}`", names[i]);
        }
    }
    return fmt::format("unknown variant `{}`, expected {}", found, list);
}

std::optional<std::uint64_t> as_uint(const Tree& v, std::uint64_t max, std::string_view expected,
                                     std::string& err) {
    // The unsigned test has to come first, because is_number_integer is true for unsigned numbers
    // as well. What reaches the second test is signed and is refused as a wrong value, so -1 is an
    // "invalid value", while 3.0 is an "invalid type".
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n <= max) return n;
        err = invalid_value(v, expected);
        return std::nullopt;
    }
    if (v.is_number_integer()) {
        err = invalid_value(v, expected);
        return std::nullopt;
    }
    err = invalid_type(v, expected);
    return std::nullopt;
}

std::optional<bool> as_bool(const Tree& v, std::string& err) {
    if (v.is_boolean()) return v.get<bool>();
    err = invalid_type(v, "a boolean");
    return std::nullopt;
}

std::optional<std::string> as_string(const Tree& v, std::string& err) {
    if (v.is_string()) return v.get<std::string>();
    err = invalid_type(v, "a string");
    return std::nullopt;
}

float nearest_f32(double d) {
    if (std::isnan(d)) return std::nanf("");
    double mag = std::fabs(d);
    // Converting a double beyond the float range is undefined in C++, so this part rounds by hand.
    // FLT_MAX is 2^128 - 2^104 and the step between floats there is 2^104, half of it 2^103:
    // magnitudes below 2^128 - 2^103 become FLT_MAX, the rest infinity.
    if (mag > static_cast<double>(FLT_MAX)) {
        // Round to nearest: up to half a unit above FLT_MAX still rounds down to it.
        const double half_ulp = std::ldexp(1.0, 127 - 24);
        float f = mag < static_cast<double>(FLT_MAX) + half_ulp ? FLT_MAX : INFINITY;
        return d < 0 ? -f : f;
    }
    return static_cast<float>(d);
}

std::optional<float> as_f32(const Tree& v, std::string& err) {
    // Unsigned comes first here too, or values above the signed maximum would be read as negative.
    if (v.is_number_unsigned()) return nearest_f32(static_cast<double>(v.get<std::uint64_t>()));
    if (v.is_number_integer()) return nearest_f32(static_cast<double>(v.get<std::int64_t>()));
    if (v.is_number_float()) return nearest_f32(v.get<double>());
    err = invalid_type(v, "f32");
    return std::nullopt;
}

std::string quote(std::string_view s) {
    return core::json_string_text(s);
}

// ---- TextSource ---------------------------------------------------------------------------

namespace {

// Line (from 1) and column (bytes consumed on that line) after `consumed` bytes.
std::pair<std::size_t, std::size_t> line_col_after(std::string_view text, std::size_t consumed) {
    if (consumed > text.size()) consumed = text.size();
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < consumed; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return {line, consumed - line_start};
}

// Byte offset of a reader position (line from 1, column in characters from 1).
std::size_t offset_of(std::string_view text, const core::JsonPos& pos) {
    // The reader counts columns in characters, so the bytes that continue a UTF-8 character
    // (10xxxxxx) are stepped over with its first one: column 2 of "é=" is offset 2. A position
    // past the end stops at the text's size.
    std::size_t i = 0;
    for (std::uint32_t line = 1; line < pos.line && i < text.size(); ++i) {
        if (text[i] == '\n') ++line;
    }
    for (std::uint32_t col = 1; col < pos.column && i < text.size();) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++col;
    }
    return i;
}

std::string with_position(std::string_view text, const std::string& message, std::size_t consumed) {
    auto [line, col] = line_col_after(text, consumed);
    return fmt::format("{} at line {} column {}", message, line, col);
}

}  // namespace

void TextSource::fail_after(std::string message, std::size_t consumed) {
    // A later failure is usually a consequence of the first, so it must not replace it. `consumed`
    // includes the offending byte, which is why many callers add 1 to an offset.
    if (!ok()) return;
    error_ = std::make_pair(std::move(message), consumed);
    // Latch the reader too, so that nothing more is read.
    r_.fail("stopped", consumed);
}

std::string TextSource::error_text() const {
    // This error has to be looked at first: fail_after also fails the reader, with the message
    // "stopped", which must not reach the user.
    if (error_) return with_position(text_, error_->first, error_->second);
    if (!r_.error()) return {};
    const core::JsonError& e = *r_.error();
    std::size_t at = offset_of(text_, e.pos);
    std::string message = e.message;
    // "trux" matches 3 letters, so the error is "expected ident" at column 4; "tru" matches to the
    // end of the text and is reported as EOF at column 3.
    if (message == "expected value" && at < text_.size() &&
        (text_[at] == 't' || text_[at] == 'f' || text_[at] == 'n')) {
        // A misspelt literal: the first wrong character, or the end of the text.
        std::string_view word = text_[at] == 't' ? "true" : text_[at] == 'f' ? "false" : "null";
        std::size_t k = 0;
        while (k < word.size() && at + k < text_.size() && text_[at + k] == word[k]) ++k;
        if (at + k >= text_.size()) return with_position(text_, "EOF while parsing a value", text_.size());
        return with_position(text_, "expected ident", at + k + 1);
    }
    if (message.starts_with("nesting deeper than")) message = "recursion limit exceeded";
    if (message.starts_with("duplicate key \"") && message.ends_with("\"")) {
        // The prefix including its quote is 15 characters long and the closing quote is one more:
        // from `duplicate key "id"`, 18 characters, substr(15, 2) takes "id".
        message = fmt::format("duplicate field `{}`", message.substr(15, message.size() - 16));
    }
    // The offending byte counts as consumed, except at the end of the text, where there is none.
    std::size_t consumed = at < text_.size() ? at + 1 : text_.size();
    return with_position(text_, message, consumed);
}

std::optional<Tree> TextSource::leaf() {
    if (!ok()) return std::nullopt;
    auto kind = r_.peek();
    if (!kind) return std::nullopt;
    // An array or object is answered with an empty one and is not read: its kind is enough for an
    // error message. The reader still stands before it, so a caller has to treat this result as a
    // failure.
    if (*kind == core::JsonKind::Array) return Tree::array();
    if (*kind == core::JsonKind::Object) return Tree::object();
    return r_.read_json_value();
}

bool TextSource::open(bool object) {
    if (!ok()) return false;
    if (!r_.peek()) return false;
    // The limit is tested before the reader enters the container, so depth_ stays below
    // json_max_depth. Each successful open needs a close once the container has been read to its
    // end.
    if (depth_ + 1 >= core::json_max_depth) {
        fail_after("recursion limit exceeded", r_.value_offset() + 1);
        return false;
    }
    ++depth_;
    return object ? r_.begin_object("") : r_.begin_array("");
}

}  // namespace korvel::app::json_text

namespace korvel::app::json_text {

namespace {

bool is_ws(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::size_t after_key(std::string_view text, std::size_t value_at) {
    // Walks back from a value to the byte just past its key: in `"a" : 1` the value is at 6, and
    // the spaces and the colon are stepped over down to 3.
    std::size_t i = value_at;
    while (i > 0 && is_ws(text[i - 1])) --i;
    if (i > 0 && text[i - 1] == ':') --i;
    while (i > 0 && is_ws(text[i - 1])) --i;
    return i;
}

// A record may be an object, its members matched by key in any order, or an array, matched by
// position in `fields`. read_field(i) must consume the field's value, and must latch a failure
// itself before returning false, because none is added here. Afterwards `seen` tells which fields
// the text held, so the caller can fill in the others.
bool read_record(TextSource& s, std::string_view expected, std::string_view array_expected,
                 std::span<const FieldSpec> fields, const std::function<bool(std::size_t)>& read_field,
                 std::vector<bool>& seen) {
    auto& r = s.reader();
    seen.assign(fields.size(), false);
    auto kind = r.peek();
    if (!kind) return false;
    if (*kind == core::JsonKind::Object) {
        if (!s.open(true)) return false;
        std::string key;
        while (r.next_member(key)) {
            std::size_t i = 0;
            while (i < fields.size() && fields[i].key != key) ++i;
            if (i == fields.size()) {
                // The value of an unknown key must be skipped as well, or the next call would
                // start in the middle of it. If that fails, next_member ends the loop and the ok()
                // test below catches it.
                r.skip_value();
                continue;
            }
            // Tested before the second value is read, so the first one is not overwritten; the
            // error points just past the repeated key.
            if (seen[i]) {
                s.fail_after(fmt::format("duplicate field `{}`", key), after_key(s.text(), r.value_offset()));
                return false;
            }
            seen[i] = true;
            if (!read_field(i)) return false;
        }
        // next_member returns false at the closing brace and on an error alike; only ok() tells
        // them apart.
        if (!s.ok()) return false;
        s.close();
        // The order of `fields` decides which of several missing fields is named, at the position
        // just after the closing brace.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].required_in_object && !seen[i]) {
                s.fail_after(fmt::format("missing field `{}`", fields[i].key), r.close_offset() + 1);
                return false;
            }
        }
        return true;
    }
    if (*kind == core::JsonKind::Array) {
        if (!s.open(false)) return false;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // The array may end early if no field from i on is required. With four fields and two
            // elements i is 2, and a required third or fourth field gives "invalid length 2".
            if (!r.next_element()) {
                if (!s.ok()) return false;
                s.close();
                for (std::size_t j = i; j < fields.size(); ++j) {
                    if (fields[j].required_in_array) {
                        s.fail_after(fmt::format("invalid length {}, expected {}", i, array_expected),
                                     r.close_offset() + 1);
                        return false;
                    }
                }
                return true;
            }
            seen[i] = true;
            if (!read_field(i)) return false;
        }
        // With all fields filled, one more element is an error, placed at that element's first
        // byte.
        if (r.next_element()) {
            s.fail_after("trailing characters", r.value_offset() + 1);
            return false;
        }
        s.close();
        // next_element may also have returned false because of a broken text, so success depends
        // on ok().
        return s.ok();
    }
    // A scalar is read in full so that the message can show its value.
    auto v = s.leaf();
    if (!v) return false;
    s.fail_after(invalid_type(*v, expected), s.end());
    return false;
}

std::optional<bool> text_bool(TextSource& s) {
    auto v = s.leaf();
    // An empty leaf means that the failure is already latched, so there is nothing to add; the
    // other text_ readers below rely on this too.
    if (!v) return std::nullopt;
    std::string err;
    auto b = as_bool(*v, err);
    if (!b) s.fail_after(err, s.end());
    return b;
}

std::optional<std::string> text_string(TextSource& s) {
    auto v = s.leaf();
    if (!v) return std::nullopt;
    std::string err;
    auto t = as_string(*v, err);
    if (!t) s.fail_after(err, s.end());
    return t;
}

std::optional<std::uint64_t> text_uint(TextSource& s, std::uint64_t max, std::string_view expected) {
    auto v = s.leaf();
    if (!v) return std::nullopt;
    std::string err;
    // With a max of 255, the text 300 fails as "invalid value: integer `300`", positioned after
    // the number.
    auto n = as_uint(*v, max, expected, err);
    if (!n) s.fail_after(err, s.end());
    return n;
}

std::optional<float> text_f32(TextSource& s) {
    auto v = s.leaf();
    if (!v) return std::nullopt;
    std::string err;
    auto f = as_f32(*v, err);
    if (!f) s.fail_after(err, s.end());
    return f;
}

bool text_take_null(TextSource& s) {
    // False means either another value or an earlier failure, so a caller that goes on to read
    // gets the old error again, not a new one.
    return s.ok() && s.reader().take_null();
}

std::optional<core::AddressNotation> text_notation(TextSource& s) {
    auto& r = s.reader();
    auto kind = r.peek();
    if (!kind) return std::nullopt;
    // Both accepted forms, "name" and {"name": null}, look the name up here, and each passes the
    // position at which an unknown one is reported.
    auto named = [&](const std::string& name, std::size_t after) -> std::optional<core::AddressNotation> {
        auto n = core::parse_address_notation(name);
        if (!n) s.fail_after(unknown_variant(name, kNotationNames), after);
        return n;
    };
    if (*kind == core::JsonKind::String) {
        auto name = text_string(s);
        if (!name) return std::nullopt;
        return named(*name, s.end());
    }
    if (*kind != core::JsonKind::Object) {
        s.fail_after("expected value", r.value_offset() + 1);
        return std::nullopt;
    }
    if (!s.open(true)) return std::nullopt;
    std::string key;
    if (!r.next_member(key)) {
        // An empty object gets this error; a broken one has latched its own already.
        if (s.ok()) s.fail_after("expected value", r.close_offset() + 1);
        return std::nullopt;
    }
    // The name is judged before its value is looked at, so an unknown name is reported even when
    // the value is wrong too.
    auto n = named(key, after_key(s.text(), r.value_offset()));
    if (!n) return std::nullopt;
    auto inner = r.peek();
    if (!inner) return std::nullopt;
    // A container is reported at its start without being read, while a wrong scalar is reported
    // after its end.
    if (*inner == core::JsonKind::Object || *inner == core::JsonKind::Array) {
        s.fail_after(fmt::format("invalid type: {}, expected unit",
                                 *inner == core::JsonKind::Object ? "map" : "sequence"),
                     r.value_offset());
        return std::nullopt;
    }
    auto v = s.leaf();
    if (!v) return std::nullopt;
    if (!v->is_null()) {
        s.fail_after(invalid_type(*v, "unit"), s.end());
        return std::nullopt;
    }
    // The text itself is examined because only a closing brace may follow. In {"a":null,"b":null}
    // this stops at the comma, whereas next_member would go on to read a second key.
    std::size_t c = s.end();
    while (c < s.text().size() && is_ws(s.text()[c])) ++c;
    if (c >= s.text().size()) {
        s.fail_after("EOF while parsing an object", s.text().size());
        return std::nullopt;
    }
    if (s.text()[c] != '}') {
        s.fail_after("expected value", c);
        return std::nullopt;
    }
    r.next_member(key);  // consumes the closing brace
    s.close();
    return n;
}

}  // namespace korvel::app::json_text
