/*
 * Turns register addresses and bytes into display text, and digits or bytes back into numbers. The
 * stored address counts from 0; only the one-based and Modicon forms add 1, at the moment of
 * formatting. The functions share no state and can be called in any order.
 */
#include "korvel/core/address.hpp"

#include <fmt/format.h>

namespace korvel::core {

namespace {

char modicon_prefix(RegisterKind kind) {
    switch (kind) {
        case RegisterKind::Coil:
            return '0';
        case RegisterKind::Discrete:
            return '1';
        case RegisterKind::Input:
            return '3';
        case RegisterKind::Holding:
            return '4';
    }
    return '4';
}

}  // namespace

std::string_view fmt_address_notation(AddressNotation n) {
    switch (n) {
        case AddressNotation::Protocol:
            return "protocol";
        case AddressNotation::OneBased:
            return "one_based";
        case AddressNotation::Modicon:
            return "modicon";
    }
    return "protocol";
}

// Compares with the names fmt_address_notation writes, so both directions stay in step. The match
// is exact, case included.
std::optional<AddressNotation> parse_address_notation(std::string_view text) {
    for (auto n : {AddressNotation::Protocol, AddressNotation::OneBased, AddressNotation::Modicon}) {
        if (text == fmt_address_notation(n)) return n;
    }
    return std::nullopt;
}

std::string format_register_address(std::uint16_t address, RegisterKind kind, AddressNotation notation) {
    // Computed in 32 bits: address 65535 is written as 65536 when counted from 1.
    const std::uint32_t counted = std::uint32_t{address} + 1;
    switch (notation) {
        case AddressNotation::Protocol:
            break;
        case AddressNotation::OneBased:
            return fmt::format("{}", counted);
        case AddressNotation::Modicon:
            // The prefix and the padded number are simply joined, so 9999 and up give six digits.
            if (counted <= 9999) return fmt::format("{}{:04}", modicon_prefix(kind), counted);
            // Holding address 107 gives "40108" in the line above; address 9999 counts as 10000
            // and gives "410000" here.
            return fmt::format("{}{:05}", modicon_prefix(kind), counted);
    }
    return fmt::format("{}", address);
}

std::string format_hex_bytes(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    if (bytes.empty()) return out;
    // Two digits a byte and a space between neighbours. An empty input has to return earlier,
    // because 0 * 3 - 1 would wrap to a huge size.
    out.reserve(bytes.size() * 3 - 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out.push_back(' ');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

// Only `digits` is parsed; `quoted` is the text an error carries, so it may be longer than the
// part parsed.
Result<std::uint32_t, NumberTextError> decoder_parse_number(std::string_view digits,
                                                            std::string_view quoted) {
    if (digits.empty()) return err(NumberTextError{NumberTextError::Kind::NotDigits, std::string(quoted)});
    // Checked in a pass of its own, so that an overlong text with a stray letter is reported as
    // NotDigits, not TooLarge.
    for (char c : digits) {
        if (c < '0' || c > '9')
            return err(NumberTextError{NumberTextError::Kind::NotDigits, std::string(quoted)});
    }
    // All digits now: only the size can fail. Leading zeros do not count against it.
    std::uint64_t v = 0;
    for (char c : digits) {
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after every digit, so v is at most 32 bits wide before the next step and the
        // 64-bit product cannot wrap. 4294967295 passes, 4294967296 fails.
        if (v > 0xFFFF'FFFFull) return err(decoder_text_error(quoted));
    }
    return static_cast<std::uint32_t>(v);
}

NumberTextError decoder_text_error(std::string_view text) {
    return NumberTextError{NumberTextError::Kind::TooLarge, std::string(text)};
}

// Missing bytes count as 0 and extra ones are ignored: the single byte 0x12 gives 0x1200.
std::uint16_t read_be_word(std::span<const std::uint8_t> bytes) {
    const std::uint16_t hi = bytes.size() > 0 ? bytes[0] : 0;
    const std::uint16_t lo = bytes.size() > 1 ? bytes[1] : 0;
    return static_cast<std::uint16_t>((hi << 8) | lo);
}

}  // namespace korvel::core
