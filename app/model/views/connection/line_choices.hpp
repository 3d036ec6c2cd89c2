#pragma once
// The serial line's choices in the connection form: the baud rates and the framing codes, with the
// code of a saved line and the description of each code.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvel/core/line.hpp"
#include "model/views/connection/form_fields.hpp"

namespace korvel::app {

inline constexpr std::array<std::uint32_t, 5> kBaudChoices{9600, 19200, 38400, 57600, 115200};

// The five rates in decimal; the field shows the draft's rate in decimal, also one that is not offered
// (a saved 4800 stays until another rate is picked).
Choices<std::uint32_t> baud_choices(std::uint32_t baud);

struct FramingEntry {
    std::string_view code;
    std::string_view description;
};
// The framings the form offers, in order.
inline constexpr std::array<FramingEntry, 4> kFramingTable{{
    {"8N1", "8 data bits, no parity, 1 stop bit"},
    {"8E1", "8 data bits, even parity, 1 stop bit (Modbus default)"},
    {"8O1", "8 data bits, odd parity, 1 stop bit"},
    {"8N2", "8 data bits, no parity, 2 stop bits"},
}};

// The line's code when it is one of the table's, else "8E1"; a constant of the table.
std::string_view framing_code(const core::LineSettings& line);

// The segments of the framing control: the table's four codes, then the draft's own code as a fifth
// when it is a readable framing the table lacks (a saved 7E1, kept until another is picked).
Choices<std::string> framing_choices(std::string_view draft_framing);
// The description of a code: the table's text for its four, the same wording for any other readable
// code ("7 data bits, even parity, 2 stop bits"), none for a text that is no framing code.
std::optional<std::string> framing_description(std::string_view code);

}  // namespace korvel::app
