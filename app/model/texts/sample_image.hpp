#pragma once
// A plausible register image of the built-in cold-room controller map (a room at −18.4 °C, compressor
// hours, an energy total, a controller clock), in one of the forms the decoder reads: something to
// decode in a new decoder tab and behind its example buttons.
#include <cstdint>
#include <string>

namespace korvel::app {

enum class SampleImageForm : std::uint8_t {
    Blob,      // every word as four upper-case hex digits, no separators (as a gateway publishes it)
    RtuFrame,  // read-holding-registers response of unit 10, hex bytes
    TcpFrame,  // the same response over Modbus TCP, transaction 42, unit 10, hex bytes
};

std::string sample_register_image(SampleImageForm form);

}  // namespace korvel::app
