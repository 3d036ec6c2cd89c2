/*
 * Turns pasted hex text into bytes, decides from their shape what kind of Modbus frame they form,
 * and parses register addresses in three notations. parse_hex_paste produces the bytes that
 * recognize_pasted_frame takes; the recognizer doesn't fail but falls back to a plain blob of
 * words. Address parsing stands apart from both: it turns its text into a zero-based protocol
 * address or an error that carries a kind and the text.
 */
#include "korvel/core/decoder.hpp"

#include <fmt/format.h>

#include "korvel/core/frame.hpp"
#include "korvel/core/pdu.hpp"
#include "korvel/core/text.hpp"

namespace korvel::core {

namespace {

bool decoder_is_separator(char c) {
    switch (c) {
        case '\t':
        case '\n':
        case '\f':
        case '\r':
        case ' ':
        case ',':
        case '-':
        case ':':
        case ';':
        case '_':
            return true;
        default:
            return false;
    }
}

bool decoder_is_read_function(std::uint8_t f) {
    return f == 3 || f == 4;
}

using AddressKind = AddressParseError::Kind;

Err<AddressParseError> decoder_address_error(AddressKind kind, std::string_view text) {
    return err(AddressParseError{kind, std::string(text)});
}

// "0x", an optional "+", then hex digits: beyond 32 bits the text is not a number, beyond 16 bits it is
// out of range.
Result<std::uint16_t, AddressParseError> decoder_parse_hex_address(std::string_view text) {
    // The caller has already matched the two-character prefix, so substr(2) is in range; a bare
    // "0x" leaves no digits and is not a number.
    std::string_view digits = text.substr(2);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return decoder_address_error(AddressKind::NotANumber, text);
    std::uint64_t v = 0;
    for (char c : digits) {
        const auto d = hex_digit_value(c);
        if (!d) return decoder_address_error(AddressKind::NotANumber, text);
        v = v * 16 + *d;
        // Testing after each digit keeps v below 36 bits, so it can't wrap however long the text
        // is. "0x1FFFF" is out of range, "0x123456789" is not a number.
        if (v > 0xFFFF'FFFFull) return decoder_address_error(AddressKind::NotANumber, text);
    }
    if (v > 0xFFFF) return decoder_address_error(AddressKind::OutOfRange, text);
    return static_cast<std::uint16_t>(v);
}

// The whole text as a decimal number within [lo, hi].
Result<std::uint32_t, AddressParseError> decoder_parse_decimal(std::string_view digits, std::string_view text,
                                                               std::uint32_t lo, std::uint32_t hi) {
    // digits is the part that gets parsed, text is what an error quotes; they differ for Modicon
    // addresses, where the table digit has been cut off.
    const auto n = decoder_parse_number(digits, text);
    if (!n) {
        const AddressKind kind = n.error().kind == NumberTextError::Kind::NotDigits ? AddressKind::NotANumber
                                                                                    : AddressKind::OutOfRange;
        return decoder_address_error(kind, text);
    }
    if (*n < lo || *n > hi) return decoder_address_error(AddressKind::OutOfRange, text);
    return *n;
}

}  // namespace

Result<std::vector<std::uint8_t>, std::string> parse_hex_paste(std::string_view text) {
    if (text.size() > kPasteLimitBytes)
        return err(fmt::format("Too long to decode: {} bytes pasted, at most {}", text.size(), kPasteLimitBytes));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    std::size_t nibbles = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The "0" of a "0x" prefix must not count as a nibble. The prefix is skipped wherever it
        // appears, so "0x01,0x03" and "0x0103" give the same two bytes.
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            ++i;
            continue;
        }
        if (const auto d = hex_digit_value(c)) {
            // An even count starts a new byte with its high half and an odd one fills in the low
            // half: "1A" stores 0x10, then makes it 0x1A.
            if (nibbles % 2 == 0)
                bytes.push_back(static_cast<std::uint8_t>(*d << 4));
            else
                bytes.back() = static_cast<std::uint8_t>(bytes.back() | *d);
            ++nibbles;
            continue;
        }
        // Separators leave the nibble count alone, so they don't end a byte: "1 2" reads as 0x12.
        if (decoder_is_separator(c)) continue;
        // Every character before this one was ASCII, so its position in characters is its byte's.
        std::size_t at = i;
        std::string shown;
        // Shows the whole character, not just the first byte of a longer UTF-8 sequence.
        append_utf8(shown, next_code_point(text, at));
        return err(fmt::format("Not hex: \u201c{}\u201d at position {}", shown, i + 1));
    }
    if (nibbles % 2 != 0) return err(fmt::format("{} hex digits: odd, a nibble is missing", nibbles));
    return bytes;
}

// Length and byte counts decide the kind. The CRC does not: an RTU frame with a wrong one is still
// recognized, and the mismatch is part of the result.
PastedFrame recognize_pasted_frame(std::span<const std::uint8_t> b) {
    const std::size_t n = b.size();
    if (n == 0) return pasted_frame::Empty{};
    if (n == 5 && b[1] >= 0x80) {
        // RTU sends the CRC low byte first, unlike the register words.
        const std::uint16_t received = static_cast<std::uint16_t>(b[3] | (b[4] << 8));
        return pasted_frame::RtuException{b[0], static_cast<std::uint8_t>(b[1] & 0x7F), b[2], exception_name(b[2]),
                                          crc16(b.first(3)) == received};
    }
    // Unit, function, byte count and two CRC bytes make 5 besides the data: two registers have a
    // count of 4 and a frame of 9 bytes.
    if (n >= 7 && decoder_is_read_function(b[1]) && b[2] % 2 == 0 && n == std::size_t(b[2]) + 5) {
        pasted_frame::RtuResponse r;
        r.unit = b[0];
        r.function = b[1];
        r.words = words_from_be_bytes(b.subspan(3, b[2]));
        r.crc_computed = crc16(b.first(n - 2));
        r.crc_received = static_cast<std::uint16_t>(b[n - 2] | (b[n - 1] << 8));
        r.crc_ok = r.crc_computed == r.crc_received;
        return r;
    }
    // The length field at bytes 4 and 5 counts what follows it, hence n - 6. Two registers make 13
    // bytes, with a length of 7 and a byte count of 4. This can't clash with the RTU test, which
    // at 7 bytes or more needs b[2] to be at least 2, while here it is zero.
    if (n >= 9 && b[2] == 0 && b[3] == 0 && std::size_t(b[4]) * 256 + b[5] == n - 6 &&
        decoder_is_read_function(b[7]) && std::size_t(b[8]) == n - 9) {
        pasted_frame::TcpResponse r;
        r.transaction = read_be_word(b.first(2));
        r.unit = b[6];
        r.function = b[7];
        r.words = words_from_be_bytes(b.subspan(9, b[8]));
        return r;
    }
    return pasted_frame::Blob{words_from_be_bytes(b), n % 2 != 0};
}

Result<std::uint16_t, AddressParseError> parse_register_address(std::string_view raw, AddressNotation notation) {
    const std::string_view text = trim(raw);
    if (text.empty()) return err(AddressParseError{AddressKind::Empty, {}});
    switch (notation) {
        case AddressNotation::Protocol: {
            // Hex is accepted in this notation alone.
            if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
                return decoder_parse_hex_address(text);
            const auto n = decoder_parse_decimal(text, text, 0, 0xFFFF);
            if (!n) return err(n.error());
            return static_cast<std::uint16_t>(*n);
        }
        case AddressNotation::OneBased: {
            const auto n = decoder_parse_decimal(text, text, 1, 65536);
            if (!n) return err(n.error());
            // Shifts 1 to 65536 down to 0 to 65535. The range was checked as 32 bits, because
            // 65536 does not fit the result type.
            return static_cast<std::uint16_t>(*n - 1);
        }
        case AddressNotation::Modicon: {
            // Checked before the length and the table digit, so text with a sign or a letter is
            // reported as not a number.
            for (char c : text)
                if (!is_ascii_digit(c)) return decoder_address_error(AddressKind::NotANumber, text);
            if (text.size() != 5 && text.size() != 6) return decoder_address_error(AddressKind::OutOfRange, text);
            if (text[0] != '4') return decoder_address_error(AddressKind::WrongTable, text);
            // The first digit names the table and the rest is a one-based number: "40001" gives
            // address 0 and "465536" gives 65535.
            const auto n = decoder_parse_decimal(text.substr(1), text, 1, 65536);
            if (!n) return err(n.error());
            return static_cast<std::uint16_t>(*n - 1);
        }
    }
    return err(AddressParseError{AddressKind::NotANumber, std::string(text)});
}

}  // namespace korvel::core
