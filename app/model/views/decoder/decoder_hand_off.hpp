#pragma once
// What a view hands the decoder tab with a frame: the reply's bytes, the register its request began at
// and the map its unit reads with, so that the decoder puts each value under its own name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvel/core/address.hpp"
#include "korvel/core/pdu.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

// The first register a read of holding or input registers asks for; none for any other request or a
// PDU that does not parse.
std::optional<std::uint16_t> register_read_start(core::ByteView request_pdu);

// The reply's hex text, with the request's first register written in `notation` when it read registers,
// and `map_file` unless empty.
DecoderHandOff decoder_hand_off(std::string reply_text, core::ByteView request_pdu, std::string_view map_file,
                                core::AddressNotation notation);

}  // namespace korvel::app
