/*
 * Gives register types their size in 16-bit words and turns kinds, word orders, types and scales
 * into text. parse_data_type is the way back for types: it accepts each fixed name that
 * fmt_data_type writes, plus shorter aliases, in any letter case. Widths come from
 * data_type_words, on which has_word_order and register_width both build.
 */
#include "korvel/core/map.hpp"

#include <charconv>

#include <fmt/format.h>

#include "korvel/core/text.hpp"

namespace korvel::core {

std::uint32_t data_type_words(DataType t) {
    switch (t.kind) {
        case DataTypeKind::Int32:
        case DataTypeKind::Uint32:
        case DataTypeKind::Float32:
            return 2;
        case DataTypeKind::Int64:
        case DataTypeKind::Uint64:
        case DataTypeKind::Float64:
            return 4;
        case DataTypeKind::Ascii:
            // Two characters share a word and an odd one takes a word of its own: 5 characters
            // give (5 + 1) / 2 = 3 words.
            return (static_cast<std::uint32_t>(t.ascii_chars) + 1) / 2;
        default:
            return 1;
    }
}

bool has_word_order(DataType t) {
    // The answer depends on size alone, so ascii:3 (two words) has a word order and ascii:2 (one
    // word) has none.
    return data_type_words(t) > 1;
}

std::uint32_t register_width(const Register& r) {
    // Coils and discrete inputs are single bits, so their declared type is ignored; otherwise a
    // float32 type on a coil would count as two.
    if (r.kind == RegisterKind::Coil || r.kind == RegisterKind::Discrete) return 1;
    return data_type_words(r.type);
}

std::string_view fmt_register_kind(RegisterKind k) {
    switch (k) {
        case RegisterKind::Coil:
            return "coil";
        case RegisterKind::Discrete:
            return "discrete";
        case RegisterKind::Input:
            return "input";
        case RegisterKind::Holding:
            return "holding";
    }
    return "holding";
}

std::string_view fmt_word_order(WordOrder o) {
    switch (o) {
        case WordOrder::ABCD:
            return "ABCD";
        case WordOrder::CDAB:
            return "CDAB";
        case WordOrder::BADC:
            return "BADC";
        case WordOrder::DCBA:
            return "DCBA";
    }
    return "ABCD";
}

std::string fmt_data_type(DataType t) {
    switch (t.kind) {
        case DataTypeKind::Bool:
            return "bool";
        case DataTypeKind::Int16:
            return "int16";
        case DataTypeKind::Uint16:
            return "uint16";
        case DataTypeKind::Int32:
            return "int32";
        case DataTypeKind::Uint32:
            return "uint32";
        case DataTypeKind::Float32:
            return "float32";
        case DataTypeKind::Int64:
            return "int64";
        case DataTypeKind::Uint64:
            return "uint64";
        case DataTypeKind::Float64:
            return "float64";
        case DataTypeKind::Bits:
            return "bits";
        case DataTypeKind::Enum:
            return "enum";
        case DataTypeKind::TimeOfDay:
            return "time_of_day";
        case DataTypeKind::Bcd16:
            return "bcd16";
        case DataTypeKind::Ascii:
            return fmt::format("ascii:{}", t.ascii_chars);
    }
    return "uint16";
}

std::string fmt_scale(const Scale& s) {
    // fmt_f64 never uses an exponent, and a whole number has no decimal point.
    return (s.kind == ScaleKind::Mul ? "\u00D7" : "\u00F7") + fmt_f64(s.factor);
}

std::string unknown_data_type_message(std::string_view trimmed) {
    // This list is separate from the alias table in parse_data_type, so a new type has to be added
    // to both. Aliases such as "real" are accepted but not listed.
    return fmt::format(
        "unknown data type \"{}\" (int16, uint16, int32, uint32, float32, int64, uint64, float64, bits, "
        "enum, "
        "time_of_day, bcd16, bool, ascii:N)",
        trimmed);
}

// On failure the error is the trimmed input in its own letter case, ready for
// unknown_data_type_message.
Result<DataType, std::string> parse_data_type(std::string_view text) {
    const std::string_view trimmed = trim(text);
    const std::string lower = to_ascii_lower(trimmed);
    struct Alias {
        std::string_view text;
        DataTypeKind kind;
    };
    static constexpr Alias aliases[] = {
        {"bool", DataTypeKind::Bool},
        {"bit", DataTypeKind::Bool},
        {"coil", DataTypeKind::Bool},
        {"int16", DataTypeKind::Int16},
        {"i16", DataTypeKind::Int16},
        {"s16", DataTypeKind::Int16},
        {"uint16", DataTypeKind::Uint16},
        {"u16", DataTypeKind::Uint16},
        {"int32", DataTypeKind::Int32},
        {"i32", DataTypeKind::Int32},
        {"s32", DataTypeKind::Int32},
        {"uint32", DataTypeKind::Uint32},
        {"u32", DataTypeKind::Uint32},
        {"float32", DataTypeKind::Float32},
        {"f32", DataTypeKind::Float32},
        {"float", DataTypeKind::Float32},
        {"real", DataTypeKind::Float32},
        {"int64", DataTypeKind::Int64},
        {"i64", DataTypeKind::Int64},
        {"s64", DataTypeKind::Int64},
        {"uint64", DataTypeKind::Uint64},
        {"u64", DataTypeKind::Uint64},
        {"float64", DataTypeKind::Float64},
        {"f64", DataTypeKind::Float64},
        {"double", DataTypeKind::Float64},
        {"bits", DataTypeKind::Bits},
        {"bitfield", DataTypeKind::Bits},
        {"enum", DataTypeKind::Enum},
        {"time_of_day", DataTypeKind::TimeOfDay},
        {"tod", DataTypeKind::TimeOfDay},
        {"bcd16", DataTypeKind::Bcd16},
        {"bcd", DataTypeKind::Bcd16},
    };
    if (!lower.empty()) {
        for (const auto& a : aliases)
            if (lower == a.text) return DataType::of(a.kind);
    }
    constexpr std::string_view prefix = "ascii:";
    if (lower.starts_with(prefix)) {
        // Spaces after the colon and one plus sign are allowed, so "ASCII: +012" gives 12
        // characters.
        std::string_view rest = trim(std::string_view(lower).substr(prefix.size()));
        if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
        bool digits = !rest.empty();
        // Every character is checked before any arithmetic, so "ascii:12x" is refused and not read
        // as 12.
        for (char c : rest) digits = digits && c >= '0' && c <= '9';
        if (digits) {
            // Leading zeros are allowed; anything long enough to overflow is above 255 anyway.
            unsigned n = 0;
            for (char c : rest) {
                n = n * 10 + static_cast<unsigned>(c - '0');
                // Stopping at the first value above 255 keeps n at 2559 or less, so it cannot wrap
                // round to a valid length.
                if (n > 255) break;
            }
            // A length of 0 or above 255 falls through to the error below; the length is stored in
            // eight bits.
            if (n >= 1 && n <= 255) return DataType::ascii(static_cast<std::uint8_t>(n));
        }
    }
    return err(std::string(trimmed));
}

bool is_numeric_register(const Register& r) {
    // Coils and discrete inputs are not numeric, whatever type they declare. For the other two
    // kinds, bcd16 counts as numeric, while enum, bits and time_of_day do not.
    if (r.kind != RegisterKind::Input && r.kind != RegisterKind::Holding) return false;
    switch (r.type.kind) {
        case DataTypeKind::Bool:
        case DataTypeKind::Bits:
        case DataTypeKind::Enum:
        case DataTypeKind::TimeOfDay:
        case DataTypeKind::Ascii:
            return false;
        default:
            return true;
    }
}

}  // namespace korvel::core
