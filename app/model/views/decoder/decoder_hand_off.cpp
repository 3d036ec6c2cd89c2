/*
 * Turns a request and its reply into the input of the decoder tab. The request is parsed to find
 * where a register read began, and that start travels as text beside the reply's hex and the map's
 * name. A request that yields no start still hands over the text and map.
 */
#include "model/views/decoder/decoder_hand_off.hpp"

#include <utility>
#include <variant>

namespace korvel::app {

std::optional<std::uint16_t> register_read_start(core::ByteView request_pdu) {
    const auto parsed = core::parse_request_pdu(request_pdu);
    if (!parsed.ok()) return std::nullopt;
    const core::Request& request = parsed.value();
    // Both register tables count here; reads of coils, writes and the rest fall through to no
    // start.
    if (const auto* r = std::get_if<core::ReadHoldingRegisters>(&request)) return r->address;
    if (const auto* r = std::get_if<core::ReadInputRegisters>(&request)) return r->address;
    return std::nullopt;
}

DecoderHandOff decoder_hand_off(std::string reply_text, core::ByteView request_pdu, std::string_view map_file,
                                core::AddressNotation notation) {
    DecoderHandOff h;
    h.text = std::move(reply_text);
    // The decoder's field reads a holding register's address in the notation in effect.
    if (const std::optional<std::uint16_t> start = register_read_start(request_pdu))
        h.first_register = core::format_register_address(*start, core::RegisterKind::Holding, notation);
    if (!map_file.empty()) h.map_file = std::string(map_file);
    return h;
}

}  // namespace korvel::app
