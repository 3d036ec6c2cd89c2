/*
 * Reads strict JSON by pulling: the caller asks for the kind of value it expects and a cursor
 * moves through the text, checking syntax on the way. Containers are opened with begin_object or
 * begin_array and then walked with next_member or next_element, reading or skipping one value
 * after each true result. The first error is kept, and later reads stop on it, so a false or empty
 * result has to be told apart from a normal end with ok(). finish() comes last and refuses
 * leftover text. The tree reader at the end is built from the same steps and adds a check for
 * duplicate keys.
 */
#include "korvel/core/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "korvel/core/map_json.hpp"
#include "korvel/core/text.hpp"

namespace korvel::core {

namespace {

// Texts from the document shown in a message stay on one line and short.
std::string quoted_excerpt(std::string_view s) {
    // The limit is in bytes of the source text, before escaping.
    constexpr std::size_t limit = 64;
    if (s.size() <= limit) return json_string_text(s);
    // Steps back over UTF-8 continuation bytes so that a character is dropped whole. If a 3-byte
    // character starts at byte 62, bytes 64 and 63 are continuations and the cut lands on 62.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    std::string out = json_string_text(s.substr(0, cut));
    // Inserted before the last character, so that the dots stand inside the closing quotation
    // mark.
    out.insert(out.size() - 1, "...");
    return out;
}

// A plain byte cut is enough here: describe uses it for number tokens, which are pure ASCII.
std::string_view token_excerpt(std::string_view s) {
    return s.size() <= 64 ? s : s.substr(0, 64);
}

// Length of the valid UTF-8 sequence at s[i] (a non-ASCII lead byte), or 0 when it is invalid:
// no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    // The narrowed limits lo and hi apply to the second byte only; later bytes need just the
    // continuation pattern. After E0 a second byte below A0 would be overlong, after ED one above
    // 9F would be a surrogate, after F0 one below 90 would be overlong, and after F4 one above 8F
    // would pass U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could only spell ASCII characters in two bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, and this test keeps the loop
    // below within the text.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return 0;
    }
    return len;
}

const char* kind_word(JsonKind k) {
    switch (k) {
        case JsonKind::Null:
            return "null";
        case JsonKind::Bool:
            return "boolean";
        case JsonKind::Number:
            return "number";
        case JsonKind::String:
            return "string";
        case JsonKind::Array:
            return "array";
        case JsonKind::Object:
            return "object";
    }
    return "value";
}

}  // namespace

std::string JsonError::text() const {
    return fmt::format("{} at line {} column {}", message, pos.line, pos.column);
}

// The column starts at 1 and counts characters rather than bytes, by passing over UTF-8
// continuation bytes; a tab counts as one. For offset 4 in a text of an opening brace, a newline,
// two spaces and x, the line goes up by one and the column is 3. An offset past the end is treated
// as the end.
JsonPos json_position(std::string_view text, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    JsonPos p;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++p.line;
            line_start = i + 1;
        }
    }
    std::uint32_t col = 1;
    for (std::size_t i = line_start; i < offset; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++col;
    p.column = col;
    return p;
}

// The reader keeps a view, so the text must outlive it. A byte-order mark puts the reader into the
// failed state at once, and the reads that follow return nothing.
JsonReader::JsonReader(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF")) fail("unexpected byte-order mark", 0);
}

void JsonReader::fail(std::string message, std::size_t offset) {
    // The first error wins. Callers depend on this: they may report a general failure after a
    // lexer has already recorded the precise one. It also means that the scan for line and column
    // runs at most once per reader.
    if (error_) return;
    error_ = JsonError{std::move(message), json_position(text_, offset)};
}

// Like the two reporters below, this only records the error; the calling code must stop reading by
// itself.
void JsonReader::duplicate_field(std::string_view key, std::size_t offset) {
    fail(fmt::format("duplicate field `{}`", key), offset);
}

void JsonReader::missing_field(std::string_view key, std::size_t offset) {
    fail(fmt::format("missing field `{}`", key), offset);
}

void JsonReader::unknown_variant(std::string_view found, std::string_view expected_list, std::size_t offset) {
    // The found text comes from the document and is shortened and quoted, while expected_list is
    // inserted as it is.
    fail(fmt::format("unknown variant {}, expected {}", quoted_excerpt(found), expected_list), offset);
}

void JsonReader::skip_ws() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        // These four are the only whitespace characters JSON allows between tokens.
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++pos_;
    }
}

// Skips whitespace but leaves the token unread, so calling it again gives the same answer. The
// kind is judged from the first character alone: a text starting with t is reported as Bool, and a
// misspelt word is found only when it is lexed.
std::optional<JsonKind> JsonReader::peek() {
    if (!ok()) return std::nullopt;
    skip_ws();
    // Remembered so that errors found later can point at the start of the value.
    value_at_ = pos_;
    if (pos_ >= text_.size()) {
        fail("EOF while parsing a value", pos_);
        return std::nullopt;
    }
    switch (text_[pos_]) {
        case '{':
            return JsonKind::Object;
        case '[':
            return JsonKind::Array;
        case '"':
            return JsonKind::String;
        case 't':
        case 'f':
            return JsonKind::Bool;
        case 'n':
            return JsonKind::Null;
        default:
            if (text_[pos_] == '-' || is_ascii_digit(text_[pos_])) return JsonKind::Number;
            fail("expected value", pos_);
            return std::nullopt;
    }
}

// Advances only on a full match. Text that ends early, such as tru, is reported as EOF at the end,
// while trux is an unexpected value at its start. Characters directly after a complete word are
// left for the next step to refuse.
bool JsonReader::lex_literal(std::string_view word) {
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (pos_ + k >= text_.size()) {
            fail("EOF while parsing a value", text_.size());
            return false;
        }
        if (text_[pos_ + k] != word[k]) {
            fail("expected value", value_at_);
            return false;
        }
    }
    pos_ += word.size();
    return true;
}

bool JsonReader::lex_string(std::string& out) {
    // pos_ stands on the opening quotation mark.
    ++pos_;
    // Clearing here lets callers reuse one buffer for many strings. After a failure it may hold
    // the part decoded so far.
    out.clear();
    for (;;) {
        // Plain ASCII is copied in whole runs; the loop then handles the one byte that ended the
        // run: a closing quote, a control character, a UTF-8 sequence or an escape.
        const std::size_t run = pos_;
        while (pos_ < text_.size()) {
            const auto b = static_cast<unsigned char>(text_[pos_]);
            if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
            ++pos_;
        }
        out.append(text_, run, pos_ - run);
        if (pos_ >= text_.size()) {
            fail("EOF while parsing a string", pos_);
            return false;
        }
        const auto b = static_cast<unsigned char>(text_[pos_]);
        if (b == '"') {
            ++pos_;
            return true;
        }
        if (b < 0x20) {
            fail("control character (\\u0000-\\u001F) found while parsing a string", pos_);
            return false;
        }
        if (b >= 0x80) {
            const std::size_t len = utf8_sequence(text_, pos_);
            if (len == 0) {
                fail("invalid UTF-8 in string", pos_);
                return false;
            }
            out.append(text_, pos_, len);
            pos_ += len;
            continue;
        }
        // An escape.
        const std::size_t esc = pos_;
        // An escape needs at least one more byte, which is read just below.
        if (pos_ + 1 >= text_.size()) {
            fail("EOF while parsing a string", text_.size());
            return false;
        }
        const char e = text_[pos_ + 1];
        // Moves past the backslash and its letter. The start stays in esc, so that errors point at
        // the backslash.
        pos_ += 2;
        switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                // Reads four hex digits without moving the cursor. Gives -2 when the text ends too
                // soon, -1 for a character that is not a hex digit, and otherwise 0 to 0xFFFF.
                const auto hex4 = [&](std::size_t at) -> int {
                    if (at + 4 > text_.size()) return -2;
                    int v = 0;
                    for (std::size_t k = 0; k < 4; ++k) {
                        const auto h = hex_digit_value(text_[at + k]);
                        if (!h) return -1;
                        v = v * 16 + *h;
                    }
                    return v;
                };
                const int u = hex4(pos_);
                if (u < 0) {
                    fail(u == -2 ? "EOF while parsing a string" : "invalid escape",
                         u == -2 ? text_.size() : esc);
                    return false;
                }
                pos_ += 4;
                char32_t cp = static_cast<char32_t>(u);
                // A valid pair is consumed whole by the branch below, so a trailing half seen here
                // has no leading half before it.
                if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    fail("lone trailing surrogate in hex escape", esc);
                    return false;
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    const int lo = (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u')
                                       ? hex4(pos_ + 2)
                                       : -1;
                    // Both error codes of hex4 are negative and so fail this range test too. A
                    // missing, malformed or cut-off second escape thus ends in the same error.
                    if (lo < 0xDC00 || lo > 0xDFFF) {
                        fail("lone leading surrogate in hex escape", esc);
                        return false;
                    }
                    // Skips the second escape: backslash, u and four digits.
                    pos_ += 6;
                    // Each half carries 10 bits. For D83D and DE00 this is 0x10000 + (0x3D << 10)
                    // + 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(lo) - 0xDC00);
                }
                append_utf8(out, cp);
                break;
            }
            default:
                fail("invalid escape", esc);
                return false;
        }
    }
}

// Checks the JSON number grammar and moves the cursor, but computes no value. The integer flag
// follows the spelling: 1.0 and 1e2 are not integers although their values are whole.
bool JsonReader::lex_number(Token& t) {
    const std::size_t n = text_.size();
    // Returns false so that callers can report and leave in one statement. The message depends on
    // whether the text ended or a wrong character stood there.
    const auto bad = [&](std::size_t at) {
        fail(at >= n ? "EOF while parsing a value" : "invalid number", at);
        return false;
    };
    if (text_[pos_] == '-') ++pos_;
    if (pos_ >= n || !is_ascii_digit(text_[pos_])) return bad(pos_);
    if (text_[pos_] == '0') {
        ++pos_;
        // A leading zero must stand alone, so 01 is refused at the 1.
        if (pos_ < n && is_ascii_digit(text_[pos_])) return bad(pos_);
    } else {
        while (pos_ < n && is_ascii_digit(text_[pos_])) ++pos_;
    }
    t.integer = true;
    if (pos_ < n && text_[pos_] == '.') {
        t.integer = false;
        ++pos_;
        if (pos_ >= n || !is_ascii_digit(text_[pos_])) return bad(pos_);
        while (pos_ < n && is_ascii_digit(text_[pos_])) ++pos_;
    }
    if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        t.integer = false;
        ++pos_;
        if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (pos_ >= n || !is_ascii_digit(text_[pos_])) return bad(pos_);
        while (pos_ < n && is_ascii_digit(text_[pos_])) ++pos_;
    }
    return true;
}

// Reads one string, number, boolean or null and notes where it begins and ends, so that callers
// can take the raw text again for conversion or messages.
bool JsonReader::lex_scalar(Token& t) {
    const auto k = peek();
    if (!k) return false;
    t.kind = *k;
    t.begin = pos_;
    t.integer = false;
    bool good = false;
    switch (*k) {
        case JsonKind::String:
            good = lex_string(t.string);
            break;
        case JsonKind::Number:
            good = lex_number(t);
            break;
        case JsonKind::Null:
            good = lex_literal("null");
            break;
        case JsonKind::Bool:
            // The first letter settles the value; lex_literal then insists on the rest of that
            // word.
            t.boolean = text_[pos_] == 't';
            good = lex_literal(t.boolean ? "true" : "false");
            break;
        default:
            // No error is recorded here, so callers must rule out arrays and objects beforehand,
            // as those in this class do.
            return false;  // containers are not scalars
    }
    t.end = pos_;
    return good;
}

std::string JsonReader::describe(const Token& t) const {
    // Numbers and booleans are shown as spelt in the document; strings are shown from their
    // decoded form.
    const std::string_view raw = text_.substr(t.begin, t.end - t.begin);
    switch (t.kind) {
        case JsonKind::Null:
            return "null";
        case JsonKind::Bool:
            return fmt::format("boolean `{}`", raw);
        case JsonKind::Number:
            return fmt::format("{} `{}`", t.integer ? "integer" : "number", token_excerpt(raw));
        case JsonKind::String:
            return "string " + quoted_excerpt(t.string);
        case JsonKind::Array:
            return "array";
        case JsonKind::Object:
            return "object";
    }
    return "value";
}

void JsonReader::type_error(JsonKind found, std::string_view expected) {
    // A container is only named, without reading its contents.
    if (found == JsonKind::Array || found == JsonKind::Object) {
        fail(fmt::format("invalid type: {}, expected {}", kind_word(found), expected), value_at_);
        return;
    }
    Token t;
    // Reads the scalar so that the message can show it, for example integer `12`. If the scalar is
    // itself malformed, the lexer's error stands and the type error is dropped.
    if (!lex_scalar(t)) return;
    fail(fmt::format("invalid type: {}, expected {}", describe(t), expected), t.begin);
}

bool JsonReader::read_null(std::string_view expected) {
    const auto k = peek();
    if (!k) return false;
    if (*k != JsonKind::Null) {
        type_error(*k, expected);
        return false;
    }
    return lex_literal("null");
}

// For optional values: another kind is left unread and is no error, so the caller can go on with
// the read it wants. False may also mean a failure, which ok() tells apart.
bool JsonReader::take_null() {
    const auto k = peek();
    if (!k || *k != JsonKind::Null) return false;
    return lex_literal("null");
}

std::optional<bool> JsonReader::read_bool(std::string_view expected) {
    const auto k = peek();
    if (!k) return std::nullopt;
    if (*k != JsonKind::Bool) {
        type_error(*k, expected);
        return std::nullopt;
    }
    Token t;
    if (!lex_scalar(t)) return std::nullopt;
    return t.boolean;
}

std::optional<std::string> JsonReader::read_string(std::string_view expected) {
    const auto k = peek();
    if (!k) return std::nullopt;
    if (*k != JsonKind::String) {
        type_error(*k, expected);
        return std::nullopt;
    }
    std::string s;
    // peek has left the cursor on the opening quotation mark, which lex_string requires.
    if (!lex_string(s)) return std::nullopt;
    return s;
}

std::optional<double> JsonReader::read_f64(std::string_view expected) {
    const auto k = peek();
    if (!k) return std::nullopt;
    if (*k != JsonKind::Number) {
        type_error(*k, expected);
        return std::nullopt;
    }
    Token t;
    if (!lex_scalar(t)) return std::nullopt;
    const char* first = text_.data() + t.begin;
    const char* last = text_.data() + t.end;
    double v = 0;
    // Converts exactly the token's characters, independent of the locale. When out of range,
    // from_chars leaves v unchanged, so the text itself must show which way the value went.
    const auto res = std::from_chars(first, last, v);
    if (res.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the decimal exponent of the first nonzero digit.
        long long exp10 = 0;
        // exp10 becomes the power of ten for the number written as 0.d... with a nonzero first
        // digit: 123 gives 3 and 0.001 gives -2.
        bool seen_nonzero = false, after_point = false;
        const char* p = first;
        if (*p == '-') ++p;
        for (; p < last && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                after_point = true;
                continue;
            }
            if (!seen_nonzero) {
                if (*p != '0') {
                    seen_nonzero = true;
                    if (!after_point) ++exp10;
                } else if (after_point) {
                    --exp10;
                }
            } else if (!after_point) {
                ++exp10;
            }
        }
        if (p < last) {
            ++p;
            bool neg = false;
            if (*p == '+' || *p == '-') neg = *p++ == '-';
            long long e = 0;
            // The cap keeps an absurdly long exponent from overflowing, and is far beyond the
            // range of a double.
            for (; p < last; ++p) e = std::min<long long>(e * 10 + (*p - '0'), 1'000'000'000LL);
            exp10 += neg ? -e : e;
        }
        // Only the sign matters, as out-of-range values lie far from 1. 1e400 gives 401 and is
        // refused; 1e-400 gives -399 and is read as zero.
        if (exp10 > 0) {
            fail("number out of range", t.begin);
            return std::nullopt;
        }
        // Underflow is not an error, and a negative number keeps its sign as -0.0.
        return text_[t.begin] == '-' ? -0.0 : 0.0;
    }
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(v)) {
        fail("number out of range", t.begin);
        return std::nullopt;
    }
    return v;
}

namespace {
// Magnitude of an integer token; false when it does not fit 64 bits.
bool integer_magnitude(std::string_view digits, std::uint64_t& out) {
    // Expects digits only, so callers strip the minus sign first. When the result is false, out is
    // left unchanged.
    std::uint64_t v = 0;
    for (char c : digits) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so v cannot wrap. With v at 1844674407370955161 a final 5
        // still fits and gives the 64-bit maximum, but a final 6 does not.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}
}  // namespace

// Shared first half of read_i64 and read_u64. It settles only that the token is spelt as an
// integer, and leaves the range to them.
bool JsonReader::lex_integer(Token& t, std::string_view expected) {
    const auto k = peek();
    if (!k) return false;
    if (*k != JsonKind::Number) {
        type_error(*k, expected);
        return false;
    }
    if (!lex_scalar(t)) return false;
    // A fraction or exponent makes this a type error, so 1.0 is refused even where 1 would be
    // accepted.
    if (!t.integer) {
        fail(fmt::format("invalid type: {}, expected {}", describe(t), expected), t.begin);
        return false;
    }
    return true;
}

std::optional<std::int64_t> JsonReader::read_i64(std::string_view expected, std::int64_t min,
                                                 std::int64_t max) {
    Token t;
    if (!lex_integer(t, expected)) return std::nullopt;
    std::string_view raw = text_.substr(t.begin, t.end - t.begin);
    const bool neg = raw.front() == '-';
    std::uint64_t mag = 0;
    bool fits = integer_magnitude(neg ? raw.substr(1) : raw, mag);
    std::int64_t v = 0;
    if (fits) {
        // The magnitude of the smallest int64 is 2^63, one more than the largest positive value.
        // It is therefore mapped directly to the minimum, since a cast and negation could not
        // represent it on the way.
        constexpr std::uint64_t min_mag = std::uint64_t{1} << 63;
        if (neg) {
            fits = mag <= min_mag;
            if (fits)
                v = mag == min_mag ? std::numeric_limits<std::int64_t>::min()
                                   : -static_cast<std::int64_t>(mag);
        } else {
            fits = mag < min_mag;
            if (fits) v = static_cast<std::int64_t>(mag);
        }
    }
    // Both bounds are inclusive. A number too wide for 64 bits and one outside the caller's range
    // give the same message.
    if (!fits || v < min || v > max) {
        fail(fmt::format("invalid value: {}, expected {}", describe(t), expected), t.begin);
        return std::nullopt;
    }
    return v;
}

// The upper bound is inclusive. For a negative token v stays 0, which is the right result for the
// one negative spelling that is accepted.
std::optional<std::uint64_t> JsonReader::read_u64(std::string_view expected, std::uint64_t max) {
    Token t;
    if (!lex_integer(t, expected)) return std::nullopt;
    std::string_view raw = text_.substr(t.begin, t.end - t.begin);
    std::uint64_t v = 0;
    bool fits = false;
    if (raw.front() == '-') {
        // "-0" is zero; every other negative integer is out of range.
        fits = raw.substr(1).find_first_not_of('0') == std::string_view::npos;
    } else {
        fits = integer_magnitude(raw, v);
    }
    if (!fits || v > max) {
        fail(fmt::format("invalid value: {}, expected {}", describe(t), expected), t.begin);
        return std::nullopt;
    }
    return v;
}

bool JsonReader::open(bool object, std::string_view expected) {
    const auto k = peek();
    if (!k) return false;
    const JsonKind want = object ? JsonKind::Object : JsonKind::Array;
    if (*k != want) {
        type_error(*k, expected);
        return false;
    }
    // Checked before the push, so at most json_max_depth containers are open at once. This also
    // bounds the recursion of tree_value, which goes through here for each nested container.
    if (stack_.size() >= json_max_depth) {
        fail(fmt::format("nesting deeper than {}", json_max_depth), pos_);
        return false;
    }
    ++pos_;
    // The true marks that no item has been read yet, so next_item does not ask for a comma.
    stack_.push_back(Frame{object, true});
    return true;
}

bool JsonReader::begin_object(std::string_view expected) {
    return open(true, expected);
}
bool JsonReader::begin_array(std::string_view expected) {
    return open(false, expected);
}

// Moves to the next item of the innermost container, or closes it. False can mean the end, an
// error, or that the innermost container is of the other kind; the last of these records nothing.
// The previous item's value must have been consumed, or the comma check fails.
bool JsonReader::next_item(bool object, std::string* key) {
    if (!ok() || stack_.empty() || stack_.back().object != object) return false;
    Frame& f = stack_.back();
    const char close = object ? '}' : ']';
    const char* const eof_text = object ? "EOF while parsing an object" : "EOF while parsing a list";
    skip_ws();
    if (pos_ >= text_.size()) {
        fail(eof_text, pos_);
        return false;
    }
    // Looking for the closing bracket before the comma lets an empty container end at once.
    if (text_[pos_] == close) {
        // Keeps the place of the closing bracket before the cursor moves past it.
        close_at_ = pos_;
        ++pos_;
        stack_.pop_back();
        return false;
    }
    if (!f.first) {
        if (text_[pos_] != ',') {
            fail(object ? "expected `,` or `}`" : "expected `,` or `]`", pos_);
            return false;
        }
        ++pos_;
        skip_ws();
        if (pos_ >= text_.size()) {
            fail(eof_text, pos_);
            return false;
        }
        // After a comma another item must follow, so [1,] is refused here at the bracket.
        if (text_[pos_] == close) {
            fail("trailing comma", pos_);
            return false;
        }
    }
    f.first = false;
    if (object) {
        // Kept so that errors about a key, such as a duplicate, can point at it after the cursor
        // has moved on.
        key_at_ = pos_;
        if (text_[pos_] != '"') {
            fail("key must be a string", pos_);
            return false;
        }
        // key is null for arrays, and is used only in this object branch.
        if (!lex_string(*key)) return false;
        skip_ws();
        if (pos_ >= text_.size()) {
            fail(eof_text, pos_);
            return false;
        }
        if (text_[pos_] != ':') {
            fail("expected `:`", pos_);
            return false;
        }
        ++pos_;
    }
    skip_ws();
    // Set already here, so the position of the value is known before it is read. A missing value
    // is not noticed until peek looks for it.
    value_at_ = pos_;
    return true;
}

bool JsonReader::next_member(std::string& key) {
    return next_item(true, &key);
}
bool JsonReader::next_element() {
    return next_item(false, nullptr);
}

// Skips one value of whatever kind, with a loop in place of recursion. The syntax is still checked
// in full, but duplicate keys are not looked for.
void JsonReader::skip_value() {
    // The value is complete once the stack is back at this depth. For [1,[]] that is after both
    // brackets have closed; for a scalar it is at once.
    const std::size_t base = stack_.size();
    std::string scratch;
    for (;;) {
        const auto k = peek();
        if (!k) return;
        if (*k == JsonKind::Object || *k == JsonKind::Array) {
            if (!open(*k == JsonKind::Object, "")) return;
        } else {
            Token t;
            if (!lex_scalar(t)) return;
        }
        for (;;) {
            if (stack_.size() == base) return;
            const bool more = stack_.back().object ? next_member(scratch) : next_element();
            // A false result above may be a closed container or an error. Without this test an
            // error would keep the loop running, since the stack would not shrink.
            if (!ok()) return;
            if (more) break;
        }
    }
}

// Builds the tree by recursion and keeps members in document order. An error at any depth discards
// the whole tree.
std::optional<nlohmann::ordered_json> JsonReader::tree_value() {
    using nlohmann::ordered_json;
    const auto k = peek();
    if (!k) return std::nullopt;
    switch (*k) {
        case JsonKind::Object: {
            if (!open(true, "")) return std::nullopt;
            ordered_json obj = ordered_json::object();
            std::set<std::string, std::less<>> seen;
            std::string key;
            while (next_member(key)) {
                // The set stores its own copy of the key, because the key itself is moved into the
                // object below.
                if (!seen.insert(key).second) {
                    fail(fmt::format("duplicate key {}", quoted_excerpt(key)), key_at_);
                    return std::nullopt;
                }
                auto v = tree_value();
                if (!v) return std::nullopt;
                // Known to be new: append without the linear key search of operator[].
                obj.get_ref<ordered_json::object_t&>().emplace_back(std::move(key), std::move(*v));
            }
            // The loop also ends on an error, so an object cut short must not be returned as
            // complete.
            if (!ok()) return std::nullopt;
            return obj;
        }
        case JsonKind::Array: {
            if (!open(false, "")) return std::nullopt;
            ordered_json arr = ordered_json::array();
            while (next_element()) {
                auto v = tree_value();
                if (!v) return std::nullopt;
                arr.push_back(std::move(*v));
            }
            if (!ok()) return std::nullopt;
            return arr;
        }
        case JsonKind::String: {
            auto s = read_string("");
            if (!s) return std::nullopt;
            return ordered_json(std::move(*s));
        }
        case JsonKind::Null:
            if (!read_null("")) return std::nullopt;
            return ordered_json(nullptr);
        case JsonKind::Bool: {
            auto b = read_bool("");
            if (!b) return std::nullopt;
            return ordered_json(*b);
        }
        case JsonKind::Number: {
            // peek has already skipped the whitespace, so this is the first character of the
            // number and a second read can begin here.
            const std::size_t start = pos_;
            Token t;
            if (!lex_scalar(t)) return std::nullopt;
            if (t.integer) {
                const std::string_view raw = text_.substr(t.begin, t.end - t.begin);
                std::uint64_t mag = 0;
                const bool neg = raw.front() == '-';
                // Integers stay exact as long as they fit: nonnegative ones up to 2^64 - 1 as
                // unsigned, negative ones down to -2^63 as signed. Anything wider, such as
                // 18446744073709551616, falls through and becomes a double, which may round it.
                if (integer_magnitude(neg ? raw.substr(1) : raw, mag)) {
                    if (!neg) return ordered_json(mag);
                    // An integer spelt -0 becomes plain unsigned zero, whereas -0.0 takes the
                    // float path and keeps its sign.
                    if (mag == 0) return ordered_json(std::uint64_t{0});
                    if (mag <= (std::uint64_t{1} << 63))
                        return ordered_json(mag == (std::uint64_t{1} << 63)
                                                ? std::numeric_limits<std::int64_t>::min()
                                                : -static_cast<std::int64_t>(mag));
                }
            }
            // Read again as a float (wider integers too).
            pos_ = start;
            auto d = read_f64("");
            if (!d) return std::nullopt;
            return ordered_json(*d);
        }
    }
    return std::nullopt;
}

// Stops right after the value; what follows it is left for the caller or finish() to check.
std::optional<nlohmann::ordered_json> JsonReader::read_json_value() {
    return tree_value();
}

// Only whitespace may remain, so a second value after the first is an error. Containers left open
// are not looked for here.
bool JsonReader::finish() {
    if (!ok()) return false;
    skip_ws();
    if (pos_ < text_.size()) {
        fail("trailing characters", pos_);
        return false;
    }
    return true;
}

Result<nlohmann::ordered_json, JsonError> parse_json_strict(std::string_view text) {
    JsonReader r(text);
    auto v = r.read_json_value();
    if (v && r.finish()) return std::move(*v);
    // error() must hold a value here. This rests on the rule that a failing read, or a failing
    // finish(), has recorded an error before returning.
    return err(*r.error());
}

}  // namespace korvel::core
