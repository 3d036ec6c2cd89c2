#pragma once
// The register-map document in memory.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel/core/result.hpp"

namespace korvel::core {

enum class RegisterKind : std::uint8_t { Coil, Discrete, Input, Holding };

enum class DataTypeKind : std::uint8_t {
    Bool,
    Int16,
    Uint16,
    Int32,
    Uint32,
    Float32,
    Int64,
    Uint64,
    Float64,
    Bits,
    Enum,
    TimeOfDay,
    Bcd16,
    Ascii,
};

struct DataType {
    DataTypeKind kind = DataTypeKind::Uint16;
    std::uint8_t ascii_chars = 0;  // 1..255 when kind is Ascii, else 0

    static constexpr DataType of(DataTypeKind k) { return DataType{k, 0}; }
    static constexpr DataType ascii(std::uint8_t n) { return DataType{DataTypeKind::Ascii, n}; }
    bool operator==(const DataType&) const = default;
};

enum class WordOrder : std::uint8_t { ABCD, CDAB, BADC, DCBA };

enum class ScaleKind : std::uint8_t { Mul, Div };

struct Scale {
    ScaleKind kind = ScaleKind::Mul;
    double factor = 1.0;
    // The multiplier that takes a raw value to the engineering value (1/f for div).
    double effective_multiplier() const { return kind == ScaleKind::Mul ? factor : 1.0 / factor; }
    bool operator==(const Scale&) const = default;
};

struct BitRef {
    std::uint16_t address = 0;
    std::uint8_t bit = 0;
    bool operator==(const BitRef&) const = default;
};

struct Register {
    std::uint16_t address = 0;
    std::string name;
    std::string label;
    RegisterKind kind = RegisterKind::Holding;
    DataType type = DataType::of(DataTypeKind::Uint16);
    WordOrder order = WordOrder::ABCD;
    Scale scale;
    double offset = 0.0;
    std::string unit;
    bool writable = false;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> step;
    std::optional<std::pair<double, double>> accepts;
    std::vector<std::string> bits;
    std::map<std::int64_t, std::string> enum_labels;  // JSON key "enum"
    std::vector<std::int64_t> sentinel;
    std::optional<BitRef> invalid_when;
    std::optional<std::string> group;
    std::optional<std::string> note;
    bool operator==(const Register&) const = default;
};

struct Map {
    std::uint32_t schema = 1;
    std::string title;
    std::string category;
    std::uint8_t address_base = 0;
    std::uint16_t max_per_read = 64;
    std::optional<std::string> note;
    std::vector<Register> registers;
    bool operator==(const Map&) const = default;
};

// The width of a type in an input or holding table, in words (ascii:N takes N/2 rounded up).
std::uint32_t data_type_words(DataType t);
// Whether the word order is part of how the type reads: it spans more than one word (32- and 64-bit
// numbers, ascii:N with N of 3 or more).
bool has_word_order(DataType t);
// The register's width where it lives: one bit in the coil and discrete tables, else its type's words.
std::uint32_t register_width(const Register& r);
// An input or holding register with a numeric value (not bool, bits, enum, time of day or ascii): what
// charts and the simulator's generators work on.
bool is_numeric_register(const Register& r);

std::string_view fmt_register_kind(RegisterKind k);  // "coil", "discrete", "input", "holding"
std::string_view fmt_word_order(WordOrder o);        // "ABCD", ...
std::string fmt_data_type(DataType t);               // canonical text, "ascii:8"
// "×0.1", "÷10", "×1".
std::string fmt_scale(const Scale& s);

// A known data type, or the trimmed input (in its own letter case) when it names none.
Result<DataType, std::string> parse_data_type(std::string_view text);
// "unknown data type \"{}\" (int16, ...)" for the trimmed input a parse failed on.
std::string unknown_data_type_message(std::string_view trimmed);

}  // namespace korvel::core
