/*
 * Turns requests into Modbus PDU bytes, parses such bytes back into requests, and checks a reply
 * against the request it answers. Addresses, quantities and registers are big-endian, while coils
 * are packed eight to a byte, lowest bit first. Parsing and make_write_registers_request apply the
 * quantity and address limits, but encoding does not, so a request built by hand must already keep
 * them. A reply can't be understood alone: the request supplies the expected function, length and
 * echo. An exception sent by the device counts as a valid reply, not as a parse error.
 */
#include "korvel/core/pdu.hpp"
#include "korvel/core/overloaded.hpp"

#include <cassert>

#include <fmt/format.h>

namespace korvel::core {

namespace {

// The encoder, the request parser and the echo check share these two values; any other word in a
// single coil write is rejected.
constexpr std::uint16_t kCoilOn = 0xFF00;
constexpr std::uint16_t kCoilOff = 0x0000;

// Read limits of one request, and the write limits that still fit one PDU.
constexpr std::uint16_t kMaxReadBits = 2000;
// 125 registers make 250 data bytes, as do 2000 bits, so the one-byte count in a reply can hold
// either.
constexpr std::uint16_t kMaxReadWords = 125;
// 1968 coils and 123 registers both take 246 data bytes. With six bytes in front of them the PDU
// is 252 bytes long, within the protocol's limit of 253.
constexpr std::uint16_t kMaxWriteCoils = 1968;
constexpr std::uint16_t kMaxWriteWords = 123;

// One past the last protocol address.
constexpr std::uint64_t kAddressSpace = 65536;

// There is no bounds check, so callers must first make sure that at + 1 lies inside the view.
std::uint16_t be16(ByteView b, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned>(b[at]) << 8) | b[at + 1]);
}

void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// Checks shared by every ranged request: quantity within 1 to max, then the range within the address space.
Result<std::monostate, PduError> check_range(std::uint16_t address, std::uint64_t qty, std::uint16_t max) {
    // The quantity is 64 bits wide so that a container size can be passed in without being cut to
    // 16 bits before the test.
    if (qty < 1 || qty > max) return err(PduError{pdu_error::Quantity{qty, max}});
    // The sum is formed in 64 bits and can't wrap. Address 65535 with quantity 1 gives 65536 and
    // passes; quantity 2 fails.
    if (address + qty > kAddressSpace) return err(PduError{pdu_error::PastEnd{address, qty}});
    return std::monostate{};
}

bool is_bit_read(std::uint8_t fc) {
    return fc == 1 || fc == 2;
}

}  // namespace

std::uint8_t function_code(const Request& r) {
    // The table is indexed by the position of the alternative in the Request variant, so both must
    // keep the same order. The codes jump from 6 to 15, which is why the index can't be used
    // directly.
    static constexpr std::uint8_t codes[] = {1, 2, 3, 4, 5, 6, 15, 16};
    return codes[r.index()];
}

std::uint16_t request_address(const Request& r) {
    return std::visit([](const auto& q) { return q.address; }, r);
}

// Single writes count as one item. The multiple writes store no count of their own, so it comes
// from the size of their list.
std::uint32_t request_quantity(const Request& r) {
    return std::visit(Overloaded{
                          [](const ReadCoils& q) -> std::uint32_t { return q.count; },
                          [](const ReadDiscreteInputs& q) -> std::uint32_t { return q.count; },
                          [](const ReadHoldingRegisters& q) -> std::uint32_t { return q.count; },
                          [](const ReadInputRegisters& q) -> std::uint32_t { return q.count; },
                          [](const WriteSingleCoil&) -> std::uint32_t { return 1; },
                          [](const WriteSingleRegister&) -> std::uint32_t { return 1; },
                          [](const WriteMultipleCoils& q) -> std::uint32_t {
                              return static_cast<std::uint32_t>(q.values.size());
                          },
                          [](const WriteMultipleRegisters& q) -> std::uint32_t {
                              return static_cast<std::uint32_t>(q.values.size());
                          },
                      },
                      r);
}

std::string to_string(const PduError& e) {
    // No catch-all lambda is given, so an error type added to the variant won't compile until it
    // has a text here.
    return std::visit(
        Overloaded{
            [](const pdu_error::EmptyPdu&) { return std::string("empty PDU"); },
            [](const pdu_error::PduLength& x) {
                return fmt::format("PDU length {}, expected {}", x.len, x.expected);
            },
            [](const pdu_error::ByteCount& x) {
                return fmt::format("byte count {}, expected {}", x.count, x.expected);
            },
            [](const pdu_error::FunctionCode& x) {
                return fmt::format("function code 0x{:02X} in reply, expected 0x{:02X}", x.got, x.expected);
            },
            [](const pdu_error::UnsupportedFunction& x) {
                return fmt::format("unsupported function code 0x{:02X}", x.code);
            },
            [](const pdu_error::Quantity& x) {
                return fmt::format("quantity {} outside 1 to {}", x.qty, x.max);
            },
            [](const pdu_error::PastEnd& x) {
                return fmt::format("address {} + quantity {} runs past 65535", x.address, x.qty);
            },
            [](const pdu_error::CoilValue& x) {
                return fmt::format("coil value 0x{:04X} is neither FF00 nor 0000", x.value);
            },
            [](const pdu_error::NoEcho&) { return std::string("reply does not echo the request"); },
        },
        e);
}

// Codes without a case, such as 7 and 9, become Other. The raw code is kept beside the enum in the
// exception reply, so it isn't lost.
ExceptionCode exception_code_from(std::uint8_t code) {
    switch (code) {
        case 1:
            return ExceptionCode::IllegalFunction;
        case 2:
            return ExceptionCode::IllegalDataAddress;
        case 3:
            return ExceptionCode::IllegalDataValue;
        case 4:
            return ExceptionCode::ServerDeviceFailure;
        case 5:
            return ExceptionCode::Acknowledge;
        case 6:
            return ExceptionCode::ServerDeviceBusy;
        case 8:
            return ExceptionCode::MemoryParityError;
        case 10:
            return ExceptionCode::GatewayPathUnavailable;
        case 11:
            return ExceptionCode::GatewayTargetFailedToRespond;
        default:
            return ExceptionCode::Other;
    }
}

std::string exception_name(std::uint8_t code) {
    // Going through exception_code_from keeps the numeric codes in one place; Other leaves the
    // switch and gets the fallback text.
    switch (exception_code_from(code)) {
        case ExceptionCode::IllegalFunction:
            return "Illegal function";
        case ExceptionCode::IllegalDataAddress:
            return "Illegal data address";
        case ExceptionCode::IllegalDataValue:
            return "Illegal data value";
        case ExceptionCode::ServerDeviceFailure:
            return "Server device failure";
        case ExceptionCode::Acknowledge:
            return "Acknowledge";
        case ExceptionCode::ServerDeviceBusy:
            return "Server device busy";
        case ExceptionCode::MemoryParityError:
            return "Memory parity error";
        case ExceptionCode::GatewayPathUnavailable:
            return "Gateway path unavailable";
        case ExceptionCode::GatewayTargetFailedToRespond:
            return "Gateway target failed to respond";
        case ExceptionCode::Other:
            break;
    }
    return "Non-standard exception";
}

std::string function_name(std::uint8_t code) {
    switch (code) {
        case 1:
            return "Read coils";
        case 2:
            return "Read discrete inputs";
        case 3:
            return "Read holding registers";
        case 4:
            return "Read input registers";
        case 5:
            return "Write single coil";
        case 6:
            return "Write single register";
        case 15:
            return "Write multiple coils";
        case 16:
            return "Write multiple registers";
        // This code has a display name only: parse_request_pdu reports it as unsupported.
        case 23:
            return "Read/write multiple registers";
        default:
            return "Unknown function";
    }
}

// Bytes are appended and existing content of out is kept, so a caller can place other data in
// front.
void encode_request_pdu(const Request& r, Bytes& out) {
    out.push_back(function_code(r));
    put16(out, request_address(r));
    // The function code and address are common to all requests. What follows depends on the type:
    // the four reads match the generic lambda at the end, which writes their count.
    std::visit(Overloaded{
                   [&](const WriteSingleCoil& q) { put16(out, q.value ? kCoilOn : kCoilOff); },
                   [&](const WriteSingleRegister& q) { put16(out, q.value); },
                   [&](const WriteMultipleCoils& q) {
                       const std::size_t n = q.values.size();
                       put16(out, static_cast<std::uint16_t>(n));
                       // Rounding up gives a partly used last byte its place: 10 coils need 2
                       // bytes.
                       const std::size_t bytes = (n + 7) / 8;
                       out.push_back(static_cast<std::uint8_t>(bytes));
                       const std::size_t base = out.size();
                       // The new bytes start at zero, so the loop only has to set bits for coils
                       // that are on, and unused bits of the last byte stay zero.
                       out.resize(base + bytes, 0);
                       for (std::size_t i = 0; i < n; ++i) {
                           // Coil 9 lands in the second data byte as bit 1, value 0x02. The offset
                           // from base matters because out may hold earlier bytes.
                           if (q.values[i]) out[base + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
                       }
                   },
                   [&](const WriteMultipleRegisters& q) {
                       const std::size_t n = q.values.size();
                       put16(out, static_cast<std::uint16_t>(n));
                       // The count field is one byte, so 2 * n fits only up to 127 registers; the
                       // limit of 123 gives 246.
                       out.push_back(static_cast<std::uint8_t>(2 * n));
                       for (std::uint16_t w : q.values) put16(out, w);
                   },
                   [&](const auto& q) { put16(out, q.count); },
               },
               r);
}

Bytes encode_request_pdu(const Request& r) {
    // Sized once: every request is encoded, byte by byte, for every exchange.
    std::size_t size = 5;
    // Six bytes precede the data: function, two for the address, two for the quantity and one for
    // the byte count. Ten coils therefore need 8 bytes; requests without a list need 5.
    if (const auto* c = std::get_if<WriteMultipleCoils>(&r)) size = 6 + (c->values.size() + 7) / 8;
    if (const auto* w = std::get_if<WriteMultipleRegisters>(&r)) size = 6 + 2 * w->values.size();
    Bytes out;
    out.reserve(size);
    encode_request_pdu(r, out);
    return out;
}

// The function code is judged before the length, so a short PDU with an unknown code is reported
// as unsupported. The first check that fails decides the error.
Result<Request, PduError> parse_request_pdu(ByteView pdu) {
    using namespace pdu_error;
    if (pdu.empty()) return err(PduError{EmptyPdu{}});
    const std::uint8_t fc = pdu[0];
    switch (fc) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 15:
        case 16:
            break;
        default:
            return err(PduError{UnsupportedFunction{fc}});
    }
    // Every supported request has at least a function code, an address and one more word; this
    // check also covers the two be16 reads below.
    if (pdu.size() < 5) return err(PduError{PduLength{pdu.size(), 5}});
    const std::uint16_t address = be16(pdu, 1);
    // The meaning of this word depends on the function: a count for reads, the coil or register
    // value for single writes, and the quantity for multiple writes.
    const std::uint16_t w = be16(pdu, 3);

    if (fc <= 6) {
        if (pdu.size() != 5) return err(PduError{PduLength{pdu.size(), 5}});
        switch (fc) {
            case 1:
            case 2:
            case 3:
            case 4: {
                // Codes 1 and 2 read bits and have the larger limit; 3 and 4 read registers.
                auto range = check_range(address, w, fc <= 2 ? kMaxReadBits : kMaxReadWords);
                if (!range) return err(range.error());
                switch (fc) {
                    case 1:
                        return Request{ReadCoils{address, w}};
                    case 2:
                        return Request{ReadDiscreteInputs{address, w}};
                    case 3:
                        return Request{ReadHoldingRegisters{address, w}};
                    default:
                        return Request{ReadInputRegisters{address, w}};
                }
            }
            case 5:
                if (w == kCoilOn) return Request{WriteSingleCoil{address, true}};
                if (w == kCoilOff) return Request{WriteSingleCoil{address, false}};
                return err(PduError{CoilValue{w}});
            default:
                return Request{WriteSingleRegister{address, w}};
        }
    }

    // FC15 and FC16: a byte count and the data follow the quantity.
    if (pdu.size() == 5) return err(PduError{PduLength{5, 6}});
    const std::uint64_t byte_count = pdu[5];
    // A quantity of 10 needs 2 bytes of coils or 20 bytes of registers. The 64-bit result isn't
    // cut short, so a quantity too large for the one-byte count can't match it by wrapping.
    const std::uint64_t expected = fc == 15 ? (std::uint64_t{w} + 7) / 8 : 2 * std::uint64_t{w};
    if (byte_count != expected) return err(PduError{ByteCount{byte_count, expected}});
    // The size must match exactly, so both missing and trailing bytes are refused.
    if (pdu.size() != 6 + byte_count) return err(PduError{PduLength{pdu.size(), 6 + byte_count}});
    const ByteView data = pdu.subspan(6);

    if (fc == 15) {
        // Limits first, so nothing is allocated for a request that fails them.
        auto range = check_range(address, w, kMaxWriteCoils);
        if (!range) return err(range.error());
        return Request{WriteMultipleCoils{address, unpack_coil_bits(data, w)}};
    }
    // The byte count was matched against twice the quantity above, so this equals w.
    const std::uint64_t words = byte_count / 2;
    auto range = check_range(address, words, kMaxWriteWords);
    if (!range) return err(range.error());
    return Request{WriteMultipleRegisters{address, words_from_be_bytes(data)}};
}

Result<Request, PduError> make_write_registers_request(std::uint16_t address,
                                                       std::vector<std::uint16_t> values) {
    // The range is checked while the list is still whole; it is moved into the request only after
    // it passes.
    auto range = check_range(address, values.size(), kMaxWriteWords);
    if (!range) return err(range.error());
    return Request{WriteMultipleRegisters{address, std::move(values)}};
}

namespace {

Result<Reply, PduError> check_reply(const Request& r, ByteView pdu) {
    using namespace pdu_error;
    if (pdu.empty()) return err(PduError{EmptyPdu{}});
    const std::uint8_t fc = function_code(r);
    // An exception reply repeats the function code with the high bit set, 0x83 for function 3,
    // followed by one code byte. It must be tested before the plain comparison, which would report
    // it as a wrong function.
    if (pdu[0] == fc + 0x80) {
        if (pdu.size() != 2) return err(PduError{PduLength{pdu.size(), 2}});
        return Reply{reply::Exception{fc, pdu[1], exception_code_from(pdu[1])}};
    }
    if (pdu[0] != fc) return err(PduError{FunctionCode{pdu[0], fc}});

    if (fc <= 4) {
        const std::uint64_t count = request_quantity(r);
        // For 10 coils 2 data bytes are expected, for 10 registers 20; the function code and byte
        // count add two more to the PDU.
        const std::uint64_t expected = is_bit_read(fc) ? (count + 7) / 8 : 2 * count;
        // A lone function code has no byte count, so this must come before pdu[1] is read.
        if (pdu.size() == 1) return err(PduError{PduLength{1, expected + 2}});
        if (pdu[1] != expected) return err(PduError{ByteCount{pdu[1], expected}});
        if (pdu.size() != expected + 2) return err(PduError{PduLength{pdu.size(), expected + 2}});
        const ByteView data = pdu.subspan(2);
        // The requested count is passed on because the data alone can't show how many bits of its
        // last byte are padding.
        if (is_bit_read(fc)) return Reply{reply::Bits{unpack_coil_bits(data, count)}};
        return Reply{reply::Words{words_from_be_bytes(data)}};
    }

    // Replies to all four write functions have one shape: function, address, and a word holding
    // the value or the quantity.
    if (pdu.size() != 5) return err(PduError{PduLength{pdu.size(), 5}});
    const std::uint16_t a = be16(pdu, 1);
    const std::uint16_t v = be16(pdu, 3);
    if (a != request_address(r)) return err(PduError{NoEcho{}});
    return std::visit(Overloaded{
                          [&](const WriteSingleCoil& q) -> Result<Reply, PduError> {
                              if (v != (q.value ? kCoilOn : kCoilOff)) return err(PduError{NoEcho{}});
                              return Reply{reply::CoilEcho{a, q.value}};
                          },
                          [&](const WriteSingleRegister& q) -> Result<Reply, PduError> {
                              if (v != q.value) return err(PduError{NoEcho{}});
                              return Reply{reply::RegisterEcho{a, v}};
                          },
                          [&](const auto& q) -> Result<Reply, PduError> {
                              // The write functions left here carry a list of values.
                              if constexpr (requires { q.values.size(); }) {
                                  // A multiple write echoes only how many items were written, not
                                  // their values, so only the count can be compared.
                                  if (v != q.values.size()) return err(PduError{NoEcho{}});
                                  return Reply{reply::MultiEcho{a, v}};
                              } else {
                                  return err(PduError{NoEcho{}});
                              }
                          },
                      },
                      r);
}

}  // namespace

Result<Reply, std::string> parse_reply_pdu(const Request& r, ByteView pdu) {
    auto checked = check_reply(r, pdu);
    // The typed error ends here; callers get its text.
    if (!checked) return err(to_string(checked.error()));
    return std::move(checked).value();
}

std::vector<bool> unpack_coil_bits(ByteView bytes, std::size_t count) {
    // A count beyond the data stops a debug build. With asserts disabled the copy is cut to the
    // bits present and the rest stay false.
    assert(count <= bytes.size() * 8);
    std::vector<bool> bits(count, false);
    const std::size_t available = std::min(count, bytes.size() * 8);
    for (std::size_t i = 0; i < available; ++i) bits[i] = (bytes[i / 8] >> (i % 8)) & 1u;
    return bits;
}

std::vector<std::uint16_t> words_from_be_bytes(ByteView bytes) {
    // The division rounds down, so an odd last byte is ignored; the callers here have already
    // checked the length.
    std::vector<std::uint16_t> words(bytes.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<std::uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    }
    return words;
}

std::string format_request_summary(const Request& r) {
    // This table too is indexed by variant position and must keep the order used in function_code.
    static constexpr const char* labels[] = {"Read CO",  "Read DI",  "Read HR",         "Read IR",
                                             "Write CO", "Write HR", "Write CO\u00D7N", "Write HR\u00D7N"};
    const char* label = labels[r.index()];
    if (const auto* c = std::get_if<WriteSingleCoil>(&r)) {
        return fmt::format("{} {} = {}", label, c->address, c->value ? "ON" : "OFF");
    }
    if (const auto* s = std::get_if<WriteSingleRegister>(&r)) {
        return fmt::format("{} {} = {} (0x{:04X})", label, s->address, s->value, s->value);
    }
    const std::uint64_t first = request_address(r);
    const std::uint64_t count = request_quantity(r);
    // The range shown includes its last address: 100 with count 10 gives 100..109. The test for
    // zero keeps address 0 with count 0 from wrapping below zero.
    const std::uint64_t last = first + count == 0 ? 0 : first + count - 1;
    return fmt::format("{} {}..{} ({})", label, first, last, count);
}

}  // namespace korvel::core
