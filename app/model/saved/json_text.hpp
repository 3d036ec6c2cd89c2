#pragma once
// Shared pieces of the readers and writers of the program's own JSON files (connections and
// settings): texts of what was found, leaf checks, positions, and a text source around the core's
// strict reader.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel/core/json_reader.hpp"

namespace korvel::app::json_text {

using Tree = nlohmann::ordered_json;

// "null", "boolean `true`", "integer `-1`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(const Tree& v);
// A string as a debug text: between quotation marks, with its special characters escaped.
std::string debug_string(std::string_view s);

std::string invalid_type(const Tree& found, std::string_view expected);
std::string invalid_value(const Tree& found, std::string_view expected);
// "unknown variant `x`, expected `a` or `b`" / "expected one of `a`, `b`, `c`".
std::string unknown_variant(std::string_view found, std::span<const std::string_view> names);

// Leaf checks: the value or an error message (without position).
std::optional<std::uint64_t> as_uint(const Tree& v, std::uint64_t max, std::string_view expected,
                                     std::string& err);
std::optional<bool> as_bool(const Tree& v, std::string& err);
std::optional<std::string> as_string(const Tree& v, std::string& err);
// Any JSON number, to the nearest 32-bit float (beyond the range: infinity).
std::optional<float> as_f32(const Tree& v, std::string& err);
float nearest_f32(double d);

// A JSON string literal as the program writes its files: '"' and '\' escaped, b t n f r by
// letter, other characters below U+0020 as \u00xx, everything else as is.
std::string quote(std::string_view s);

// Reading JSON text through the core's strict reader, with one error text in the form
// "{message} at line {line} column {column}". Columns count bytes; a position names the byte
// offset just after the last character the reader stood on (column 0: nothing on the line yet).
class TextSource {
  public:
    explicit TextSource(std::string_view text) : text_(text), r_(text) {}

    core::JsonReader& reader() { return r_; }
    std::string_view text() const { return text_; }
    bool ok() const { return !error_ && r_.ok(); }

    // Records an error whose position is after the given number of bytes.
    void fail_after(std::string message, std::size_t consumed);
    // The one error text, mapping the reader's own syntax errors to the file texts.
    std::string error_text() const;

    // Reads one scalar value; on success end() is the offset just after it. An array or an object
    // is not read: an empty one of its kind comes back, for the caller's type error, and end() stays
    // at its opening bracket.
    std::optional<Tree> leaf();

    // Opens the container that comes next, one level deeper; an array or object 128 levels deep
    // (the outermost counted as the first) fails with "recursion limit exceeded".
    bool open(bool object);
    // After the container's last member or element.
    void close() { --depth_; }
    std::size_t end() const { return r_.offset(); }

  private:
    std::string_view text_;
    core::JsonReader r_;
    std::optional<std::pair<std::string, std::size_t>> error_;
    std::size_t depth_ = 0;
};

}  // namespace korvel::app::json_text

#include "korvel/core/address.hpp"

namespace korvel::app::json_text {

// One field of a record: its key, and whether it must be there in the object and the array form.
struct FieldSpec {
    std::string_view key;
    bool required_in_object = false;
    bool required_in_array = false;
};

// Reads a record given as an object (members in any order, unknown ones skipped, a repeated one an
// error, missing required ones an error) or as an array of its field values in field order. The
// callback reads the value of field i at the reader's position and returns false on failure.
// Returns false on failure; `seen` tells which fields were given.
bool read_record(TextSource& s, std::string_view expected, std::string_view array_expected,
                 std::span<const FieldSpec> fields, const std::function<bool(std::size_t)>& read_field,
                 std::vector<bool>& seen);

// Offset just after the closing quotation mark of the key before the value that starts at value_at.
std::size_t after_key(std::string_view text, std::size_t value_at);

// Field values read from text; each records its own error.
std::optional<bool> text_bool(TextSource& s);
std::optional<std::string> text_string(TextSource& s);
std::optional<std::uint64_t> text_uint(TextSource& s, std::uint64_t max, std::string_view expected);
std::optional<float> text_f32(TextSource& s);
// Consumes a null when one comes next.
bool text_take_null(TextSource& s);

// `AddressNotation` from text: "protocol", "one_based", "modicon", or an object {"name": null}.
std::optional<core::AddressNotation> text_notation(TextSource& s);
inline constexpr std::string_view kNotationNames[] = {"protocol", "one_based", "modicon"};

}  // namespace korvel::app::json_text
