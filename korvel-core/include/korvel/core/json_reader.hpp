#pragma once
// The one strict JSON reader for every file the program reads (RFC 8259, nothing more).
//
// A pull reader: a typed reader asks for the value it expects next ("begin_object", "read_string",
// "read_u64", ...) and names what it expected, so that a wrong value reads
// "invalid type: integer `2`, expected struct Map at line 1 column 2".
//
// Failures latch: the first problem in text order is kept, and every later call does nothing and
// returns "no value", so a typed reader can simply stop when a call says so.
//
// A typed reader looks like this:
//     JsonReader r(text);
//     if (r.begin_object("struct Settings")) {
//         std::string key;
//         bool seen_port = false;
//         while (r.next_member(key)) {
//             if (key != "port") { r.skip_value(); continue; }
//             if (seen_port) { r.duplicate_field(key, r.key_offset()); break; }
//             seen_port = true;
//             if (auto v = r.read_u64("an integer from 0 to 65535", 65535)) port = *v; else break;
//         }
//     }
//     if (!r.finish()) return r.error()->text();  // "... at line L column C"
//
// Refused: a byte-order mark, comments, trailing commas, single quotes, NaN/Infinity, leading
// zeros, control characters and invalid UTF-8 in strings, lone surrogate escapes, nesting deeper
// than json_max_depth, and text after the document. Duplicate keys are refused by
// parse_json_strict / read_json_value; typed readers decide per known field (duplicate_field).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel/core/result.hpp"

namespace korvel::core {

// Lines are counted by line feeds and columns by characters, both from 1.
struct JsonPos {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
    bool operator==(const JsonPos&) const = default;
};

struct JsonError {
    std::string message;  // "duplicate field `title`"
    JsonPos pos;
    // "duplicate field `title` at line 3 column 5"
    std::string text() const;
    bool operator==(const JsonError&) const = default;
};

JsonPos json_position(std::string_view text, std::size_t offset);

enum class JsonKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

inline constexpr std::size_t json_max_depth = 128;

class JsonReader {
  public:
    // The text is not copied: it must outlive the reader.
    explicit JsonReader(std::string_view text);

    bool ok() const { return !error_.has_value(); }
    const std::optional<JsonError>& error() const { return error_; }
    // Records a problem at a byte offset of the text; only the first problem counts.
    void fail(std::string message, std::size_t offset);

    // Byte offset where the reader stands (after white space once a value or key is expected).
    std::size_t offset() const { return pos_; }
    // Offset of the start of the value last peeked or read.
    std::size_t value_offset() const { return value_at_; }
    // Offset of the key last returned by next_member.
    std::size_t key_offset() const { return key_at_; }
    // Offset of the bracket that closed the container last ended by next_member/next_element.
    std::size_t close_offset() const { return close_at_; }

    // The kind of the next value; fails at the end of input or at a character that cannot begin one.
    std::optional<JsonKind> peek();

    // Each reads the next value; any other kind fails with "invalid type: ..., expected {expected}".
    bool read_null(std::string_view expected);
    std::optional<bool> read_bool(std::string_view expected);
    std::optional<std::string> read_string(std::string_view expected);
    // Any number token.
    std::optional<double> read_f64(std::string_view expected);
    // Integer tokens only (no fraction, no exponent), exactly range-checked.
    std::optional<std::int64_t> read_i64(std::string_view expected,
                                         std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                                         std::int64_t max = std::numeric_limits<std::int64_t>::max());
    std::optional<std::uint64_t> read_u64(std::string_view expected,
                                          std::uint64_t max = std::numeric_limits<std::uint64_t>::max());
    // Consumes a null when one comes next.
    bool take_null();

    // Containers. After begin_object, call next_member until it returns false; after each true,
    // read (or skip) exactly one value. The same for begin_array / next_element.
    bool begin_object(std::string_view expected);
    bool next_member(std::string& key);
    bool begin_array(std::string_view expected);
    bool next_element();

    // Reads any well-formed value and drops it (duplicate keys inside are not checked).
    void skip_value();
    // Reads any value into a tree; duplicate keys are refused.
    std::optional<nlohmann::ordered_json> read_json_value();
    // Only white space may follow the document.
    bool finish();

    // Conventional messages.
    void duplicate_field(std::string_view key, std::size_t offset);  // "duplicate field `k`"
    void missing_field(std::string_view key, std::size_t offset);    // "missing field `k`"
    // "unknown variant \"x\", expected one of `a`, `b`"
    void unknown_variant(std::string_view found, std::string_view expected_list, std::size_t offset);

  private:
    struct Token {
        JsonKind kind = JsonKind::Null;
        std::size_t begin = 0;
        std::size_t end = 0;
        bool integer = false;  // a number without fraction or exponent
        bool boolean = false;
        std::string string;  // decoded, for strings
    };
    struct Frame {
        bool object = false;
        bool first = true;
    };

    void skip_ws();
    bool lex_scalar(Token& t);
    // The next value as an integer token; any other value fails with `expected`.
    bool lex_integer(Token& t, std::string_view expected);
    bool lex_string(std::string& out);
    bool lex_number(Token& t);
    bool lex_literal(std::string_view word);
    std::string describe(const Token& t) const;
    void type_error(JsonKind found, std::string_view expected);
    bool open(bool object, std::string_view expected);
    bool next_item(bool object, std::string* key);
    std::optional<nlohmann::ordered_json> tree_value();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t value_at_ = 0;
    std::size_t key_at_ = 0;
    std::size_t close_at_ = 0;
    std::vector<Frame> stack_;
    std::optional<JsonError> error_;
};

// A whole document read strictly into a tree (duplicate keys refused, text after it refused).
// Non-negative integers become unsigned numbers, negative ones signed, integers beyond 64 bits
// and numbers with a fraction or exponent become floats.
Result<nlohmann::ordered_json, JsonError> parse_json_strict(std::string_view text);

}  // namespace korvel::core
