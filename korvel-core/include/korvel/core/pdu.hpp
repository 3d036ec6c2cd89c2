#pragma once
// The Modbus application layer: requests, their PDUs, reply checks and names.
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "korvel/core/result.hpp"

namespace korvel::core {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

struct ReadCoils {
    std::uint16_t address = 0;
    std::uint16_t count = 0;
    bool operator==(const ReadCoils&) const = default;
};
struct ReadDiscreteInputs {
    std::uint16_t address = 0;
    std::uint16_t count = 0;
    bool operator==(const ReadDiscreteInputs&) const = default;
};
struct ReadHoldingRegisters {
    std::uint16_t address = 0;
    std::uint16_t count = 0;
    bool operator==(const ReadHoldingRegisters&) const = default;
};
struct ReadInputRegisters {
    std::uint16_t address = 0;
    std::uint16_t count = 0;
    bool operator==(const ReadInputRegisters&) const = default;
};
struct WriteSingleCoil {
    std::uint16_t address = 0;
    bool value = false;
    bool operator==(const WriteSingleCoil&) const = default;
};
struct WriteSingleRegister {
    std::uint16_t address = 0;
    std::uint16_t value = 0;
    bool operator==(const WriteSingleRegister&) const = default;
};
struct WriteMultipleCoils {
    std::uint16_t address = 0;
    std::vector<bool> values;
    bool operator==(const WriteMultipleCoils&) const = default;
};
struct WriteMultipleRegisters {
    std::uint16_t address = 0;
    std::vector<std::uint16_t> values;
    bool operator==(const WriteMultipleRegisters&) const = default;
};

// The variant index is the request's tag (0..7); the tag alone selects the function code.
using Request =
    std::variant<ReadCoils, ReadDiscreteInputs, ReadHoldingRegisters, ReadInputRegisters, WriteSingleCoil,
                 WriteSingleRegister, WriteMultipleCoils, WriteMultipleRegisters>;

std::uint8_t function_code(const Request& r);
std::uint16_t request_address(const Request& r);
// The count of a read, or the number of values of a write (1 for single writes).
std::uint32_t request_quantity(const Request& r);

namespace pdu_error {
struct EmptyPdu {
    bool operator==(const EmptyPdu&) const = default;
};
struct PduLength {
    std::uint64_t len = 0;
    std::uint64_t expected = 0;
    bool operator==(const PduLength&) const = default;
};
struct ByteCount {
    std::uint64_t count = 0;
    std::uint64_t expected = 0;
    bool operator==(const ByteCount&) const = default;
};
struct FunctionCode {
    std::uint8_t got = 0;
    std::uint8_t expected = 0;
    bool operator==(const FunctionCode&) const = default;
};
struct UnsupportedFunction {
    std::uint8_t code = 0;
    bool operator==(const UnsupportedFunction&) const = default;
};
struct Quantity {
    std::uint64_t qty = 0;
    std::uint16_t max = 0;
    bool operator==(const Quantity&) const = default;
};
struct PastEnd {
    std::uint16_t address = 0;
    std::uint64_t qty = 0;
    bool operator==(const PastEnd&) const = default;
};
struct CoilValue {
    std::uint16_t value = 0;
    bool operator==(const CoilValue&) const = default;
};
struct NoEcho {
    bool operator==(const NoEcho&) const = default;
};
}  // namespace pdu_error

using PduError = std::variant<pdu_error::EmptyPdu, pdu_error::PduLength, pdu_error::ByteCount,
                              pdu_error::FunctionCode, pdu_error::UnsupportedFunction, pdu_error::Quantity,
                              pdu_error::PastEnd, pdu_error::CoilValue, pdu_error::NoEcho>;

// The fixed English display text of a finding.
std::string to_string(const PduError& e);

enum class ExceptionCode : std::uint8_t {
    IllegalFunction = 1,
    IllegalDataAddress = 2,
    IllegalDataValue = 3,
    ServerDeviceFailure = 4,
    Acknowledge = 5,
    ServerDeviceBusy = 6,
    MemoryParityError = 8,
    GatewayPathUnavailable = 10,
    GatewayTargetFailedToRespond = 11,
    Other = 0,  // any other code; the code itself travels beside it
};

ExceptionCode exception_code_from(std::uint8_t code);
// "Illegal data address", ..., "Non-standard exception".
std::string exception_name(std::uint8_t code);
// "Read holding registers", ..., "Unknown function"; the caller strips the exception bit first.
std::string function_name(std::uint8_t code);

namespace reply {
struct Bits {
    std::vector<bool> bits;
    bool operator==(const Bits&) const = default;
};
struct Words {
    std::vector<std::uint16_t> words;
    bool operator==(const Words&) const = default;
};
struct CoilEcho {
    std::uint16_t address = 0;
    bool on = false;
    bool operator==(const CoilEcho&) const = default;
};
struct RegisterEcho {
    std::uint16_t address = 0;
    std::uint16_t value = 0;
    bool operator==(const RegisterEcho&) const = default;
};
struct MultiEcho {
    std::uint16_t address = 0;
    std::uint16_t quantity = 0;
    bool operator==(const MultiEcho&) const = default;
};
struct Exception {
    std::uint8_t function = 0;  // the request's function code
    std::uint8_t code = 0;      // as received
    ExceptionCode kind = ExceptionCode::Other;
    bool operator==(const Exception&) const = default;
};
}  // namespace reply

using Reply = std::variant<reply::Bits, reply::Words, reply::CoilEcho, reply::RegisterEcho, reply::MultiEcho,
                           reply::Exception>;

// Appends the request's PDU (function code and data) to out.
void encode_request_pdu(const Request& r, Bytes& out);
Bytes encode_request_pdu(const Request& r);
Result<Request, PduError> parse_request_pdu(ByteView pdu);
Result<Request, PduError> make_write_registers_request(std::uint16_t address,
                                                       std::vector<std::uint16_t> values);
// A checked reply, or the display text of the PduError found in a malformed one.
Result<Reply, std::string> parse_reply_pdu(const Request& r, ByteView pdu);

// Bit i from byte i/8, least significant bit first. The caller guarantees enough bytes.
std::vector<bool> unpack_coil_bits(ByteView bytes, std::size_t count);
// Consecutive big-endian byte pairs; a trailing odd byte is ignored.
std::vector<std::uint16_t> words_from_be_bytes(ByteView bytes);

// "Read HR 100..109 (10)", "Write CO 5 = ON", "Write HR 7 = 258 (0x0102)".
std::string format_request_summary(const Request& r);

}  // namespace korvel::core
