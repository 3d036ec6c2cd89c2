// The decoder's first-register field, whatever is typed or handed to it: a text taken as an address reads
// back as that address, in its own notation and rewritten in any other, and the decoder's result is built
// from it against a map without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "korvel/core/address.hpp"
#include "korvel/core/sample_maps.hpp"
#include "korvel/core/text.hpp"
#include "model/views/decoder/decoder_view.hpp"

using namespace korvel;

namespace {

constexpr core::AddressNotation kNotations[] = {core::AddressNotation::Protocol, core::AddressNotation::OneBased,
                                                core::AddressNotation::Modicon};

void check_fields(const app::DecoderFields& f, core::AddressNotation notation) {
    if (f.first_invalid || core::trim(f.first_text).empty()) return;
    const auto back = core::parse_register_address(f.first_text, notation);
    if (!back || back.value() != f.first_address) std::abort();
}

}  // namespace

// Byte 0 picks the notation typed in and the one shown next, and whether the text was typed or handed
// over; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const core::AddressNotation typed = kNotations[data[0] % 3];
    const core::AddressNotation shown = kNotations[(data[0] / 3) % 3];
    const bool handed = (data[0] / 9) % 2 == 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    static const app::MapFiles maps = [] {
        app::MapFiles m;
        m[std::string(app::kDecoderDefaultMap)] = std::make_shared<const core::Map>(core::sample_map_cold_room());
        return m;
    }();
    app::DecoderViewState state;
    state.paste_text = "01 03 08 00 01 00 02 00 03 00 04 00 00";
    if (handed) {
        state.first_text = text;
        state.first_text_replaced = true;
    }
    const app::DecoderFrame first = app::decoder_frame(state, maps, typed);
    check_fields(first.fields, typed);
    app::DecoderInput input;
    if (!handed) input.first_text = text;
    app::decoder_step(state, first, input, typed);
    if (!state.first_invalid && !core::trim(text).empty()) {
        const auto read = core::parse_register_address(text, typed);
        if (!read || read.value() != state.first_address) std::abort();
    }
    const app::DecoderFrame next = app::decoder_frame(state, maps, shown);
    check_fields(next.fields, shown);
    if (next.fields.first_address != state.first_address) std::abort();
    if (next.result == nullptr) std::abort();
    return 0;
}
