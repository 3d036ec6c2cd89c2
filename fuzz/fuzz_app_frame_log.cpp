// A frame log handed to the decoder, whatever bytes it holds: the frame picked is a run of hex pairs that
// stands in the log, its request (when the recorder wrote one before it) stands on the line before, and
// the decoder's hand-off and result are made from them without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "korvel/core/frame.hpp"
#include "korvel/core/sample_maps.hpp"
#include "korvel/core/text.hpp"
#include "model/views/decoder/decoder_hand_off.hpp"
#include "model/views/decoder/decoder_table.hpp"
#include "model/views/recordings/recordings_view.hpp"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view log(reinterpret_cast<const char*>(data), size);
    const auto picked = app::pick_logged_decoder_frame(log);
    if (picked != std::nullopt) {
        if (picked->frame != app::pick_decoder_frame(log)) std::abort();
        // Blank-separated pairs of hex digits, at least four.
        const std::string& f = picked->frame;
        if (f.size() < 11 || f.size() % 3 != 2) std::abort();
        for (std::size_t i = 0; i < f.size(); ++i) {
            const bool blank = i % 3 == 2;
            if (blank ? f[i] != ' ' : !core::hex_digit_value(f[i])) std::abort();
        }
        // A request is only ever taken from the recorder's own lines.
        if (!picked->request.empty() && log.find(" fc=") == std::string_view::npos) std::abort();

        core::ByteView pdu;
        const auto tcp = core::split_tcp_frame(picked->request);
        const auto rtu = core::split_rtu_frame(picked->request);
        if (tcp.ok()) pdu = tcp.value().pdu;
        else if (rtu.ok()) pdu = rtu.value().pdu;
        for (const auto notation :
             {core::AddressNotation::Protocol, core::AddressNotation::OneBased, core::AddressNotation::Modicon}) {
            const app::DecoderHandOff h = app::decoder_hand_off(picked->frame, pdu, "m.json", notation);
            if (h.text != picked->frame) std::abort();
            if (h.first_register) {
                const auto back = core::parse_register_address(*h.first_register, notation);
                if (!back || back.value() != *app::register_read_start(pdu)) std::abort();
            }
        }
        static const core::Map map = core::sample_map_cold_room();
        const app::DecoderResult result =
            app::build_decoder_result(app::read_paste(picked->frame), map, "m.json", 0, core::AddressNotation::Protocol);
        (void)result;
    }
    return 0;
}
