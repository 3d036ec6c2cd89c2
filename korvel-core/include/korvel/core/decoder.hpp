#pragma once
// The paste decoder: pasted text to bytes, the bytes recognised as a Modbus response or a positional
// register blob, and the first-register field read in the address notation in effect. Pure functions
// of their arguments; every failure is a value with the text the user sees.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/result.hpp"

namespace korvel::core {

// The longest paste the decoder reads, in bytes; a longer one is refused with a message rather than
// cut, so that no value is ever decoded from half a paste.
inline constexpr std::size_t kPasteLimitBytes = 64 * 1024;

// The bytes of pasted hex: "0x"/"0X" pairs are skipped wherever they stand, blanks and , - : ; _
// separate; anything else, an odd number of digits or a paste over the limit gives the message.
Result<std::vector<std::uint8_t>, std::string> parse_hex_paste(std::string_view text);

namespace pasted_frame {
// The text held no hex digit.
struct Empty {
    bool operator==(const Empty&) const = default;
};
// Words from the start, high byte first; a last byte without partner is dropped.
struct Blob {
    std::vector<std::uint16_t> words;
    bool odd_byte = false;
    bool operator==(const Blob&) const = default;
};
// A read response (FC03/FC04) with its CRC, kept even when the CRC does not match.
struct RtuResponse {
    std::uint8_t unit = 0;
    std::uint8_t function = 0;
    std::vector<std::uint16_t> words;
    std::uint16_t crc_computed = 0;
    std::uint16_t crc_received = 0;
    bool crc_ok = false;
    bool operator==(const RtuResponse&) const = default;
};
struct RtuException {
    std::uint8_t unit = 0;
    std::uint8_t function = 0;  // without the exception bit
    std::uint8_t code = 0;
    std::string name;
    bool crc_ok = false;
    bool operator==(const RtuException&) const = default;
};
// A read response (FC03/FC04) behind its MBAP header.
struct TcpResponse {
    std::uint16_t transaction = 0;
    std::uint8_t unit = 0;
    std::uint8_t function = 0;
    std::vector<std::uint16_t> words;
    bool operator==(const TcpResponse&) const = default;
};
}  // namespace pasted_frame

using PastedFrame = std::variant<pasted_frame::Empty, pasted_frame::Blob, pasted_frame::RtuResponse,
                                 pasted_frame::RtuException, pasted_frame::TcpResponse>;

// What the bytes are: an RTU exception, an RTU or Modbus TCP read response, else a blob. Never fails.
PastedFrame recognize_pasted_frame(std::span<const std::uint8_t> bytes);

// Why a first-register text is not an address. All but Empty carry the trimmed text.
struct AddressParseError {
    enum class Kind : std::uint8_t { Empty, NotANumber, OutOfRange, WrongTable };
    Kind kind = Kind::Empty;
    std::string text;
    bool operator==(const AddressParseError&) const = default;
};

// The zero-based address of a holding register written in the notation: protocol decimal or "0x" hex
// up to 65535, one-based 1 to 65536, Modicon "4" and 4 or 5 more digits (40001 or 400001 is 0).
Result<std::uint16_t, AddressParseError> parse_register_address(std::string_view text, AddressNotation notation);

}  // namespace korvel::core
