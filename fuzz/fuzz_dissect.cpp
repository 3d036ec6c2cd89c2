// Dissection of arbitrary frames, of their PDU and whole in both framings, with and without a request
// context. Input:
// [flags][kind][address hi][address lo][count hi][count lo][pdu start][pdu end back-off][frame...].
// flags bit 0: a request context; bit 1: a PDU end beyond the frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/core/dissect.hpp"

using namespace korvel::core;

namespace {

bool known_label(std::string_view l) {
    static constexpr std::string_view labels[] = {
        "Function", "Exception code", "Start address", "Quantity", "Address", "Value",    "Byte count",
        "Bits",     "Coils",          "Register",      "Data",     "Extra",   "Truncated",
        "Slave address", "Transaction", "Protocol", "Length", "Unit id", "CRC"};
    return std::find(std::begin(labels), std::end(labels), l) != std::end(labels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const ByteView frame(data + 8, size - 8);
    std::optional<Request> context;
    if (data[0] & 1) {
        const auto address = static_cast<std::uint16_t>((data[2] << 8) | data[3]);
        const auto count = static_cast<std::uint16_t>((data[4] << 8) | data[5]);
        switch (data[1] % 8) {
            case 0:
                context = ReadCoils{address, count};
                break;
            case 1:
                context = ReadDiscreteInputs{address, count};
                break;
            case 2:
                context = ReadHoldingRegisters{address, count};
                break;
            case 3:
                context = ReadInputRegisters{address, count};
                break;
            case 4:
                context = WriteSingleCoil{address, true};
                break;
            case 5:
                context = WriteSingleRegister{address, count};
                break;
            case 6:
                context = WriteMultipleCoils{address, std::vector<bool>(count % 2048)};
                break;
            default:
                context = WriteMultipleRegisters{address, std::vector<std::uint16_t>(count % 256)};
                break;
        }
    }
    const std::size_t p = data[6] % (frame.size() + 2);
    const std::size_t back = data[7] % (frame.size() + 1);
    const std::size_t e = (data[0] & 2) ? frame.size() + back : frame.size() - back;

    std::vector<FrameField> fields;
    dissect_pdu(fields, frame, p, e, context);
    if (fields.empty()) __builtin_trap();
    const std::size_t end = std::min(e, frame.size());
    for (const auto& f : fields) {
        if (!known_label(f.label) || f.text.empty() || f.start > f.end) __builtin_trap();
        // Every field that covers bytes covers bytes of the PDU.
        if (f.start < f.end && (f.start < p || f.end > end)) __builtin_trap();
    }

    // The whole frame in either framing: every field that covers bytes lies inside the frame (a note that
    // the frame ends early stands, empty, where the missing field would start).
    for (const Framing framing : {Framing::Rtu, Framing::Mbap}) {
        const std::vector<FrameField> whole = dissect_frame(frame, framing, context);
        if (whole.empty()) __builtin_trap();
        for (const auto& f : whole) {
            if (!known_label(f.label) || f.text.empty() || f.start > f.end) __builtin_trap();
            if (f.start < f.end && f.end > frame.size()) __builtin_trap();
        }
    }
    return 0;
}
