// Reply PDUs from a device, checked against a request built from the first bytes:
// [kind][address hi][address lo][count or value hi][count or value lo][reply PDU...].
#include <cstddef>
#include <cstdint>

#include "korvel/core/pdu.hpp"

using namespace korvel::core;

namespace {

Request request_from(const std::uint8_t* h) {
    const auto address = static_cast<std::uint16_t>((h[1] << 8) | h[2]);
    const auto w = static_cast<std::uint16_t>((h[3] << 8) | h[4]);
    switch (h[0] % 8) {
        case 0: return ReadCoils{address, w};
        case 1: return ReadDiscreteInputs{address, w};
        case 2: return ReadHoldingRegisters{address, w};
        case 3: return ReadInputRegisters{address, w};
        case 4: return WriteSingleCoil{address, (w & 1) != 0};
        case 5: return WriteSingleRegister{address, w};
        // Lists beyond what one PDU can carry are allowed here: the check must cope with any request.
        case 6: return WriteMultipleCoils{address, std::vector<bool>(w % 4096, true)};
        default: return WriteMultipleRegisters{address, std::vector<std::uint16_t>(w % 4096, 1)};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const Request r = request_from(data);
    const ByteView pdu(data + 5, size - 5);
    auto checked = parse_reply_pdu(r, pdu);
    if (!checked) {
        if (checked.error().empty()) __builtin_trap();
        return 0;
    }
    const Reply& reply = checked.value();
    if (const auto* bits = std::get_if<reply::Bits>(&reply)) {
        if (bits->bits.size() != request_quantity(r)) __builtin_trap();
    } else if (const auto* words = std::get_if<reply::Words>(&reply)) {
        if (words->words.size() != request_quantity(r)) __builtin_trap();
    } else if (const auto* ex = std::get_if<reply::Exception>(&reply)) {
        if (ex->function != function_code(r) || pdu.size() != 2) __builtin_trap();
    } else if (pdu.size() != 5) {
        __builtin_trap();
    }
    return 0;
}
