/*
 * Breaks a Modbus frame into labelled fields, each with a readable text and the half-open byte
 * range it came from. dissect_frame takes the layout, adds the header fields, hands the middle to
 * dissect_pdu and ends with the CRC if there is one. The functions append to one shared list, so
 * the order of calls is the order of the fields. Short or overlong frames are not errors: they
 * show up as extra fields. A Request given as context makes the bytes read as the reply to it;
 * without one, they are read as a request where the two differ.
 */
#include "korvel/core/dissect.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace korvel::core {

namespace {

using Fields = std::vector<FrameField>;

// High byte first. There is no bounds check, so the caller must know that at + 1 is inside the
// frame.
std::uint16_t word_at(ByteView frame, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned>(frame[at]) << 8) | frame[at + 1]);
}

void add(Fields& fields, std::string text, std::string_view label, std::size_t start, std::size_t end) {
    fields.push_back(FrameField{std::move(text), label, start, end});
}

// Whatever follows the last field: stray bytes, nothing, or a note that the frame stopped short.
void tail_from(Fields& fields, std::size_t c, std::size_t e) {
    // c is where the fields should have ended and e where the bytes really end, so c beyond e
    // means that something was cut off.
    if (c < e) {
        add(fields, fmt::format("{} unexpected bytes", e - c), "Extra", c, e);
    } else if (c > e) {
        dissect_tail(fields, e, e);
    }
}

std::string register_text(std::uint64_t number, std::uint16_t w) {
    // Gives the signed reading as well: 0xFFFE shows as 65534 / -2.
    return fmt::format("{}: 0x{:04X} = {} / {}", number, w, w, static_cast<std::int16_t>(w));
}

std::string bits_text(std::uint64_t first, std::uint8_t byte) {
    // The rightmost binary digit belongs to number first: byte 0x05 starting at 16 reads "16..23:
    // 00000101", with 16 and 18 set.
    return fmt::format("{}..{}: {:08b} (LSB first)", first, first + 7, byte);
}

}  // namespace

// Leftover bytes are marked as a range; with none left, an empty range at a carries the note.
void dissect_tail(Fields& fields, std::size_t a, std::size_t b) {
    if (a < b) {
        add(fields, fmt::format("{} unexpected bytes", b - a), "Truncated", a, b);
    } else {
        add(fields, "frame ends early", "Truncated", a, a);
    }
}

// Adds a field in either case: the word, or a note when fewer than two bytes are left. That is why
// most callers can ignore the result.
std::optional<std::uint16_t> dissect_word_field(Fields& fields, ByteView frame, std::size_t a, std::size_t b,
                                                std::string_view label) {
    b = std::min(b, frame.size());
    if (a >= b || b - a < 2) {
        dissect_tail(fields, a, b);
        return std::nullopt;
    }
    const std::uint16_t w = word_at(frame, a);
    add(fields, fmt::format("{} (0x{:04X})", w, w), label, a, a + 2);
    return w;
}

// Works on the bytes from p up to e, with the function code at p. The end is first clamped to the
// frame, so the bounds tests below against e also protect the reads from frame.
void dissect_pdu(Fields& fields, ByteView frame, std::size_t p, std::size_t e,
                 const std::optional<Request>& context) {
    e = std::min(e, frame.size());
    if (p >= e) {
        dissect_tail(fields, p, e);
        return;
    }
    const std::uint8_t f = frame[p];

    // A set high bit marks an exception reply; the low seven bits are the function that failed, so
    // 0x83 is an exception to function 3.
    if (f & 0x80) {
        add(fields, fmt::format("0x{:02X} exception to {}", f, function_name(f & 0x7F)), "Function", p,
            p + 1);
        if (p + 1 < e) {
            const std::uint8_t code = frame[p + 1];
            add(fields, fmt::format("0x{:02X} {}", code, exception_name(code)), "Exception code", p + 1,
                p + 2);
            if (p + 2 < e) dissect_tail(fields, p + 2, e);
        } else {
            dissect_tail(fields, p + 1, e);
        }
        return;
    }

    add(fields, fmt::format("0x{:02X} {}", f, function_name(f)), "Function", p, p + 1);

    switch (f) {
        case 1:
        case 2:
        case 3:
        case 4: {
            // A read request holds an address and a quantity, its reply a byte count and data. The
            // bytes alone don't say which it is, so the presence of context decides.
            if (!context) {
                dissect_word_field(fields, frame, p + 1, e, "Start address");
                dissect_word_field(fields, frame, p + 3, e, "Quantity");
                tail_from(fields, p + 5, e);
                return;
            }
            if (p + 1 >= e) {
                dissect_tail(fields, p + 1, e);
                return;
            }
            const std::size_t n = frame[p + 1];
            add(fields, fmt::format("{}", n), "Byte count", p + 1, p + 2);
            const std::size_t run_start = p + 2;
            // The declared count can exceed what arrived, so the loops stop at whichever ends
            // first.
            const std::size_t run_end = std::min(run_start + n, e);
            // A read reply carries no addresses; the numbering has to come from the request.
            const std::uint64_t a = request_address(*context);
            if (f <= 2) {
                for (std::size_t i = 0; run_start + i < run_end; ++i) {
                    // Each byte covers eight numbers: with a request from 16, the second byte
                    // starts at 24.
                    add(fields, bits_text(a + 8 * i, frame[run_start + i]), "Bits", run_start + i,
                        run_start + i + 1);
                }
            } else {
                // Takes a register only when both of its bytes are inside the run.
                for (std::size_t k = 0; run_start + 2 * k + 2 <= run_end; ++k) {
                    const std::size_t at = run_start + 2 * k;
                    add(fields, register_text(a + k, word_at(frame, at)), "Register", at, at + 2);
                }
            }
            // From the declared length, so a reply shorter than its byte count ends early.
            tail_from(fields, run_start + n, e);
            return;
        }
        // Request and reply look the same for functions 5 and 6, so context is not consulted in
        // either case.
        case 5: {
            dissect_word_field(fields, frame, p + 1, e, "Address");
            // Guards the read of the value, which needs the bytes up to p + 5.
            if (p + 5 > e) {
                tail_from(fields, p + 5, e);
                return;
            }
            const std::uint16_t v = word_at(frame, p + 3);
            // Modbus defines just these two values for writing a single coil.
            std::string text = v == 0xFF00   ? std::string("FF00 (ON)")
                               : v == 0x0000 ? std::string("0000 (OFF)")
                                             : fmt::format("{:04X} (invalid)", v);
            add(fields, std::move(text), "Value", p + 3, p + 5);
            tail_from(fields, p + 5, e);
            return;
        }
        case 6:
            dissect_word_field(fields, frame, p + 1, e, "Address");
            dissect_word_field(fields, frame, p + 3, e, "Value");
            tail_from(fields, p + 5, e);
            return;
        case 15:
        case 16: {
            const auto start = dissect_word_field(fields, frame, p + 1, e, "Start address");
            dissect_word_field(fields, frame, p + 3, e, "Quantity");
            if (context) {
                // The echo of a multiple write.
                tail_from(fields, p + 5, e);
                return;
            }
            if (p + 5 >= e) {
                dissect_tail(fields, p + 5, e);
                return;
            }
            const std::size_t n = frame[p + 5];
            add(fields, fmt::format("{}", n), "Byte count", p + 5, p + 6);
            const std::size_t run_start = p + 6;
            const std::size_t run_end = std::min(run_start + n, e);
            // The address was read if the code gets here, because p + 5 lies before e, so the
            // fallback of 0 is not used.
            const std::uint64_t a = start.value_or(0);
            if (f == 15) {
                for (std::size_t i = 0; run_start + i < run_end; ++i) {
                    add(fields, bits_text(a + 8 * i, frame[run_start + i]), "Coils", run_start + i,
                        run_start + i + 1);
                }
                tail_from(fields, run_end, e);
            } else {
                std::size_t at = run_start;
                for (std::size_t k = 0; at + 2 <= run_end; ++k, at += 2) {
                    add(fields, register_text(a + k, word_at(frame, at)), "Register", at, at + 2);
                }
                // at stands after the last whole register, so with a byte count of 3 the odd third
                // byte is listed as extra.
                tail_from(fields, at, e);
            }
            return;
        }
        default:
            // For other functions the data is shown as a byte count without being interpreted.
            if (p + 1 < e) add(fields, fmt::format("{} bytes", e - p - 1), "Data", p + 1, e);
            return;
    }
}

namespace {

std::string unit_text(std::uint8_t unit) {
    return unit == 0 ? std::string("0 (broadcast)") : fmt::format("{} (0x{:02X})", unit, unit);
}

}  // namespace

Fields dissect_frame(ByteView frame, Framing framing, const std::optional<Request>& context) {
    Fields fields;
    const std::size_t n = frame.size();
    // The layout follows from the size and the framing alone. A wrong length field in the frame
    // therefore changes the text of its field but not where the others lie.
    const FrameLayout l = frame_layout(n, framing);
    // The header reads below have no bounds checks of their own and rely on this test.
    if (!l.header_complete()) {
        dissect_tail(fields, 0, n);
        return fields;
    }
    if (framing == Framing::Mbap) {
        add(fields, fmt::format("{}", word_at(frame, l.transaction.start)), "Transaction", l.transaction.start,
            l.transaction.end);
        const std::uint16_t protocol = word_at(frame, l.protocol.start);
        add(fields, protocol == 0 ? std::string("0 (Modbus)") : fmt::format("{} (not Modbus)", protocol),
            "Protocol", l.protocol.start, l.protocol.end);
        const std::uint16_t length = word_at(frame, l.length.start);
        // The length field counts the bytes after itself, unit id included: a 12-byte read request
        // has 6 of them.
        const std::size_t follows = n - l.length.end;
        add(fields,
            follows == length ? fmt::format("{}", length)
                              : fmt::format("{} (but {} bytes follow)", length, follows),
            "Length", l.length.start, l.length.end);
        add(fields, unit_text(frame[l.unit_id.start]), "Unit id", l.unit_id.start, l.unit_id.end);
    } else {
        add(fields, unit_text(frame[l.address.start]), "Slave address", l.address.start, l.address.end);
    }
    dissect_pdu(fields, frame, l.pdu.start, l.pdu.end, context);
    if (!l.crc.empty()) {
        // The low byte comes first here, so word_at would give the two bytes swapped.
        const auto received =
            static_cast<std::uint16_t>(frame[l.crc.start] | (static_cast<unsigned>(frame[l.crc.start + 1]) << 8));
        // Covers everything before the CRC itself, the slave address included.
        const std::uint16_t computed = crc16(frame.first(l.crc.start));
        add(fields,
            received == computed ? fmt::format("{:04X} ok", received)
                                 : fmt::format("received {:04X}, computed {:04X}: mismatch", received, computed),
            "CRC", l.crc.start, l.crc.end);
    }
    return fields;
}

}  // namespace korvel::core
