#pragma once
// Register addresses in the user's notation, hex dumps, and the number and word readers of
// the pasted-frame decoder.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvel/core/map.hpp"
#include "korvel/core/result.hpp"

namespace korvel::core {

// How register addresses are written; a saved setting of connections and of the interface.
enum class AddressNotation : std::uint8_t {
    Protocol,  // as on the wire, counted from 0 (the default)
    OneBased,  // counted from 1
    Modicon,   // a table digit, then counted from 1: "40001"
};

// The saved texts: "protocol", "one_based", "modicon".
std::string_view fmt_address_notation(AddressNotation n);
// The notation a saved text names (exact match), or nothing.
std::optional<AddressNotation> parse_address_notation(std::string_view text);

// Protocol "0"; one-based "1" (up to "65536"); Modicon "40001", "410000" from 9999 up.
std::string format_register_address(std::uint16_t address, RegisterKind kind, AddressNotation notation);

// "01 03 00 0A": two upper-case hex digits per byte, single spaces between; "" for no bytes.
std::string format_hex_bytes(std::span<const std::uint8_t> bytes);

// Why a decoder field did not give a number; carries the caller's text so it can be quoted.
struct NumberTextError {
    enum class Kind : std::uint8_t {
        NotDigits,  // empty, or a character other than 0-9 (signs included)
        TooLarge,   // all digits but above 4294967295, or outside the caller's own range
    };
    Kind kind;
    std::string text;

    bool operator==(const NumberTextError&) const = default;
};

// The ASCII digits read as a u32 (leading zeros allowed); errors hold a copy of `quoted`, which
// callers pass as the whole field even when they parse only a part of it.
Result<std::uint32_t, NumberTextError> decoder_parse_number(std::string_view digits, std::string_view quoted);
// The TooLarge error for a number that parsed but lies outside the caller's range.
NumberTextError decoder_text_error(std::string_view text);

// The first two bytes as a big-endian word. Callers pass at least two bytes; a missing byte
// reads as 0 rather than past the end.
std::uint16_t read_be_word(std::span<const std::uint8_t> bytes);

}  // namespace korvel::core
