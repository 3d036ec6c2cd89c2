#pragma once
// Register values: words read from a device become a raw value, a display value and a display text;
// a number typed for a register becomes the words a write carries.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/core/result.hpp"

namespace korvel::core {

// The raw decoded value, before scale and offset.
namespace raw_value {
struct Int {
    std::int64_t value = 0;
    bool operator==(const Int&) const = default;
};
struct UInt {
    std::uint64_t value = 0;
    bool operator==(const UInt&) const = default;
};
struct Float {
    double value = 0.0;
    bool operator==(const Float&) const = default;
};
struct Bits {
    std::uint16_t value = 0;
    bool operator==(const Bits&) const = default;
};
struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
};
}  // namespace raw_value

using Value =
    std::variant<raw_value::Int, raw_value::UInt, raw_value::Float, raw_value::Bits, raw_value::Text>;

// The value that goes with a register's display text.
namespace display_value {
struct Bool {
    bool value = false;
    bool operator==(const Bool&) const = default;
};
// An unscaled integer register.
struct Int {
    std::int64_t value = 0;
    bool operator==(const Int&) const = default;
};
// Every scaled register and every float register (after scale and offset).
struct Float {
    double value = 0.0;
    bool operator==(const Float&) const = default;
};
struct Bits {
    std::uint16_t value = 0;
    bool operator==(const Bits&) const = default;
};
struct Enum {
    std::int64_t key = 0;
    bool operator==(const Enum&) const = default;
};
struct TimeOfDay {
    std::uint16_t minutes = 0;
    bool operator==(const TimeOfDay&) const = default;
};
struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
};
}  // namespace display_value

using DisplayValue =
    std::variant<display_value::Bool, display_value::Int, display_value::Float, display_value::Bits,
                 display_value::Enum, display_value::TimeOfDay, display_value::Text>;

struct DecodedValue {
    std::string text;
    Value raw;
    DisplayValue value;
    bool operator==(const DecodedValue&) const = default;
};

// Words in the order read (word 0 at the register's address); missing words count as 0, extra words
// are ignored. The ascii character count travels in the data type. Never fails.
Value decode_raw_value(std::span<const std::uint16_t> words, DataType type, WordOrder order);
// The bytes the decoder reads for a value of the type, most significant first: the type's words taken
// in the word order, the two bytes of each swapped where the order says so (missing words count as 0).
std::vector<std::uint8_t> ordered_bytes(std::span<const std::uint16_t> words, DataType type, WordOrder order);
// The raw value as a number: integers, floats and bit sets as they are; a text is 0.
double raw_value_number(const Value& raw);
// The first of the register's sentinel values that its words read as: the raw signed, unsigned or
// bit-set value equals it, or, for a one-word type, the word itself does. `raw` is the words' raw value.
std::optional<std::int64_t> matching_sentinel(const Register& reg, std::span<const std::uint16_t> words,
                                              const Value& raw);
// A raw number after the register's scale and offset.
double scaled_value(const Register& reg, double raw);
// Digits after the point for a value scaled by the multiplier: about as many as the multiplier has
// below 1 (×0.1 → 1, ×0.001 → 3), at most 4; 0 for a multiplier of 1 or more, 0 or not finite.
int scale_display_decimals(double multiplier);
// The raw value, the value after scale and offset, and the display text of a register. Never fails.
DecodedValue decode_register_value(const Register& reg, std::span<const std::uint16_t> words);
// Whether the type holds a whole number (BCD included), so that a scaled value rounds to a step.
bool is_integer_type(DataTypeKind k);
// The same value as decode_register_value without building its text: none where that value is a text
// (ascii, a BCD word with a digit above 9). For polls and served requests whose text nobody shows.
std::optional<DisplayValue> decode_register_number(const Register& reg, std::span<const std::uint16_t> words);

// Int and UInt in decimal, Float as its shortest text, Bits as "0b" and sixteen binary digits, Text
// unchanged.
std::string fmt_raw_value(const Value& v);
// Exactly `decimals` digits after the point (no point for 0; a negative count counts as 0), correctly
// rounded with exact ties to even; "NaN", "inf", "-inf"; never a negative zero such as "-0.00".
std::string format_fixed_decimals(double number, int decimals);
// Signed decimal, no grouping.
std::string format_i64(std::int64_t number);

namespace encode_error {
struct NotFinite {
    bool operator==(const NotFinite&) const = default;
};
// value: after inverse scaling and, for integer types, rounding.
struct OutOfRange {
    DataType type;
    double value = 0.0;
    double min = 0.0;
    double max = 0.0;
    bool operator==(const OutOfRange&) const = default;
};
struct NotNumeric {
    DataType type;
    bool operator==(const NotNumeric&) const = default;
};
}  // namespace encode_error

using EncodeError = std::variant<encode_error::NotFinite, encode_error::OutOfRange, encode_error::NotNumeric>;

// "value is not a finite number", "raw value {} outside {} to {} for {}", "{} is not written as a number".
std::string to_string(const EncodeError& e);

// The words (the register's width) that carry `number` for this register: scale and offset undone,
// integers rounded half away from zero and range-checked, bytes laid out in the register's word order.
Result<std::vector<std::uint16_t>, EncodeError> encode_register_value(const Register& reg, double number);

// A new list with the same words.
std::vector<std::uint16_t> copy_words(std::span<const std::uint16_t> words);

}  // namespace korvel::core
