// Pasted text for the decoder: the hex reader and the frame recognition never crash, and what they
// return holds together (bytes back to hex read the same; words never come from past the bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "korvel/core/address.hpp"
#include "korvel/core/decoder.hpp"

using namespace korvel::core;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_frame(std::span<const std::uint8_t> bytes) {
    const PastedFrame f = recognize_pasted_frame(bytes);
    if (const auto* b = std::get_if<pasted_frame::Blob>(&f)) {
        check(b->words.size() == bytes.size() / 2);
        check(b->odd_byte == (bytes.size() % 2 != 0));
    } else if (const auto* r = std::get_if<pasted_frame::RtuResponse>(&f)) {
        check(r->words.size() * 2 + 5 == bytes.size());
        check(r->crc_ok == (r->crc_computed == r->crc_received));
    } else if (const auto* t = std::get_if<pasted_frame::TcpResponse>(&f)) {
        check(t->words.size() * 2 + 9 <= bytes.size());
    } else if (std::holds_alternative<pasted_frame::RtuException>(f)) {
        check(bytes.size() == 5);
    } else {
        check(bytes.empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = parse_hex_paste(text);
    if (parsed.ok()) {
        check(parsed.value().size() <= size / 2);
        // The bytes written back as hex read as the same bytes.
        const auto again = parse_hex_paste(format_hex_bytes(parsed.value()));
        check(again.ok() && again.value() == parsed.value());
        check_frame(parsed.value());
    } else {
        check(!parsed.error().empty());
    }
    // The raw input as bytes, too: every length and function byte is reached.
    check_frame(std::span<const std::uint8_t>(data, size));
    for (auto n : {AddressNotation::Protocol, AddressNotation::OneBased, AddressNotation::Modicon}) {
        const auto a = parse_register_address(text, n);
        // An address read back from its own text is the same address.
        if (a.ok()) {
            const auto back = parse_register_address(format_register_address(a.value(), RegisterKind::Holding, n), n);
            check(back.ok() && back.value() == a.value());
        }
    }
    return 0;
}
