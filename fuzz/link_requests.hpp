/*
 * Turns one selector byte into one of ten fixed requests, so the rest of a fuzz input is free for
 * the reply. The last decimal digit decides: 13 gives the 125-register read.
 */
#pragma once
// The requests the link fuzz targets pick from: every function code, reads of several sizes.
#include <cstdint>

#include "korvel/core/pdu.hpp"

namespace korvel::fuzz {

inline core::Request pick_request(std::uint8_t selector) {
    switch (selector % 10) {
        case 0:
            return core::ReadCoils{0, 10};
        case 1:
            return core::ReadDiscreteInputs{3, 1};
        case 2:
            return core::ReadHoldingRegisters{0, 1};
        case 3:
            // Together with the 2000 coils of the default case, this is the largest read Modbus
            // allows.
            return core::ReadHoldingRegisters{100, 125};
        case 4:
            return core::ReadInputRegisters{7, 2};
        case 5:
            return core::WriteSingleCoil{5, true};
        case 6:
            return core::WriteSingleRegister{1, 0x1234};
        case 7:
            return core::WriteMultipleCoils{2, {true, false, true}};
        case 8:
            return core::WriteMultipleRegisters{9, {1, 2}};
        default:
            return core::ReadCoils{0, 2000};
    }
}

}  // namespace korvel::fuzz
