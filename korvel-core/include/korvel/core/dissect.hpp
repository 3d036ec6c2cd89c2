#pragma once
// Field-by-field breakdown of a captured frame, for the traffic views. Never fails: what does not fit a
// field shows as a "Truncated" or "Extra" field.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/frame.hpp"
#include "korvel/core/pdu.hpp"

namespace korvel::core {

struct FrameField {
    std::string text;
    // One of the fixed labels: "Slave address", "Transaction", "Protocol", "Length", "Unit id", "CRC", "Function", "Exception code", "Start address", "Quantity", "Address", "Value",
    // "Byte count", "Bits", "Coils", "Register", "Data", "Extra", "Truncated" (static storage).
    std::string_view label;
    // Half-open byte range in the whole frame; start == end marks a missing part.
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const FrameField&) const = default;
};

// Appends the fields of the PDU in frame[p, e). For a reply, context is the request it answers; it numbers
// the registers and bits of a read reply and tells a write echo from a write request. e is clamped to the
// frame.
void dissect_pdu(std::vector<FrameField>& fields, ByteView frame, std::size_t p, std::size_t e,
                 const std::optional<Request>& context);

// The whole frame as `frame_layout` places its parts: the RTU slave address, or the MBAP header's fields
// (only a frame that holds the whole header: else one "Truncated" field over it), then the PDU's fields,
// then an RTU frame's CRC checked against the bytes before it. `context` as for dissect_pdu.
std::vector<FrameField> dissect_frame(ByteView frame, Framing framing, const std::optional<Request>& context);

// One "Truncated" field: "{} unexpected bytes" over [a, b) when a < b, else "frame ends early" at [a, a).
void dissect_tail(std::vector<FrameField>& fields, std::size_t a, std::size_t b);

// A big-endian word field "{} (0x{:04X})" over [a, a + 2) when it fits below b (and the frame); otherwise
// dissect_tail(a, b) and no word.
std::optional<std::uint16_t> dissect_word_field(std::vector<FrameField>& fields, ByteView frame,
                                                std::size_t a, std::size_t b, std::string_view label);

}  // namespace korvel::core
