/*
 * Puts frames and their outcomes into short texts and picks the frames a table lists. Most text
 * functions append to a string the caller owns, without clearing it, so several pieces can be
 * joined in one buffer. The request summary takes the PDU out of the frame and reads its function
 * code and first two words, relying on the shared name and register-kind lookups that the decoder
 * of single fields also draws on. Filtering yields positions in the ring, not copies of frames.
 */
#include "model/views/traffic/frame_summary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <variant>

#include "korvel/core/frame.hpp"
#include "korvel/core/overloaded.hpp"
#include "korvel/core/pdu.hpp"

namespace korvel::app {

core::RegisterKind function_register_kind(std::uint8_t function) {
    // Masking the exception bit lets a reply such as 0x81 resolve like function 1.
    switch (function & 0x7F) {
        case 1:
        case 5:
        case 15:
            return core::RegisterKind::Coil;
        case 2:
            return core::RegisterKind::Discrete;
        case 4:
            return core::RegisterKind::Input;
        default:
            return core::RegisterKind::Holding;
    }
}

// The view refers to a string literal, so it stays valid without an owner. Callers must expect an
// empty result and supply their own text.
std::string_view function_short_name(std::uint8_t function) {
    switch (function & 0x7F) {
        case 1:
            return "Read coils";
        case 2:
            return "Read DI";
        case 3:
            return "Read HR";
        case 4:
            return "Read IR";
        case 5:
            return "Write coil";
        case 6:
            return "Write HR";
        case 15:
            return "Write coils";
        case 16:
            return "Write HRs";
        case 23:
            return "R/W HRs";
        default:
            return {};
    }
}

void format_address_range(std::uint16_t start, std::uint16_t count, core::RegisterKind kind,
                          core::AddressNotation notation, std::string& out) {
    out += core::format_register_address(start, kind, notation);
    // Besides keeping a single address free of a range, this return keeps `count - 1` below from
    // wrapping when the count is 0.
    if (count < 2) return;
    // Added in 32 bits and then capped: start 65530 with count 10 gives 65539, held at 65535. In
    // 16 bits the sum would wrap round to 3.
    const auto last =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t(start) + count - 1, 65535));
    out += "\xE2\x80\x93";  // –
    out += core::format_register_address(last, kind, notation);
}

namespace {

void append_summary_function(std::uint8_t function, std::string& out) {
    const std::string_view name = function_short_name(function);
    if (name.empty())
        fmt::format_to(std::back_inserter(out), "FC {}", function);
    else
        out += name;
}

// Looks among holding registers only, because function 6 writes that table; a coil with the same
// address must not lend its name.
const core::Register* summary_holding_register(const core::Map& map, std::uint16_t address) {
    for (const core::Register& r : map.registers)
        if (r.kind == core::RegisterKind::Holding && r.address == address) return &r;
    return nullptr;
}

}  // namespace

void summarize_request_frame(std::span<const std::uint8_t> frame, std::uint8_t unit, bool mbap,
                             core::AddressNotation notation, const core::Map* map, std::string& out) {
    const std::span<const std::uint8_t> pdu =
        core::frame_pdu(frame, mbap ? core::Framing::Mbap : core::Framing::Rtu);
    if (pdu.empty()) {
        out += "malformed request";
        return;
    }
    const std::uint8_t function = pdu[0];
    // Five bytes are the function code and two words. A shorter PDU is described by its function
    // alone, as the words cannot be read.
    if (pdu.size() >= 5) {
        const std::uint16_t address = core::read_be_word(pdu.subspan(1, 2));
        // The second word is a quantity for functions 1 to 4, 15 and 16, but the value to write
        // for 5 and 6. The PDU 03 00 64 00 0A gives address 100 and quantity 10.
        const std::uint16_t quantity = core::read_be_word(pdu.subspan(3, 2));
        switch (function) {
            case 1:
            case 2:
            case 3:
            case 4:
            case 15:
            // The two multiple writes share this branch with the reads because their PDUs also
            // begin with a start address and a quantity.
            case 16:
                out += function_short_name(function);
                out += ' ';
                format_address_range(address, quantity, function_register_kind(function), notation, out);
                fmt::format_to(std::back_inserter(out), " ({})", quantity);
                break;
            case 5:
                out += "Write coil ";
                out += core::format_register_address(address, core::RegisterKind::Coil, notation);
                // 0xFF00 is the Modbus value for switching a coil on; every other value reads as
                // OFF here.
                out += quantity == 0xFF00 ? " ON" : " OFF";
                break;
            case 6:
                out += "Write HR ";
                out += core::format_register_address(address, core::RegisterKind::Holding, notation);
                fmt::format_to(std::back_inserter(out), " = 0x{:04X}", quantity);
                if (map != nullptr)
                    if (const core::Register* r = summary_holding_register(*map, address)) {
                        out += ' ';
                        out += r->name;
                    }
                break;
            // The words are not interpreted for other codes, since their meaning depends on the
            // function.
            default:
                append_summary_function(function, out);
                break;
        }
    } else {
        append_summary_function(function, out);
    }
    // Unit 0 addresses all units at once. A malformed request has already returned and does not
    // get this suffix.
    if (unit == 0) out += " broadcast";
}

void summarize_reply_frame(const engine::FrameOutcome& outcome, std::uint8_t unit, std::string& out) {
    auto it = std::back_inserter(out);
    // The visitor needs a handler for each outcome type; an alternative added to the variant does
    // not compile until it has its text here.
    std::visit(core::Overloaded{
                   [&](const engine::frame_outcome::Ok&) { out += unit == 0 ? "broadcast" : "ok"; },
                   [&](const engine::frame_outcome::Exception& e) {
                       fmt::format_to(it, "exception {:02X} {}", e.code, core::exception_name(e.code));
                   },
                   [&](const engine::frame_outcome::Timeout&) { out += "timeout"; },
                   [&](const engine::frame_outcome::CrcMismatch&) { out += "CRC mismatch"; },
                   [&](const engine::frame_outcome::Malformed& m) { fmt::format_to(it, "malformed: {}", m.text); },
               },
               outcome);
}

void filter_frames(const engine::FrameRing& ring, const FrameFilter& filter, std::vector<std::uint32_t>& positions) {
    positions.clear();
    const auto& records = ring.records;
    // Counts down with an unsigned index: the test compares before it decrements, so the body sees
    // size - 1 down to 0, and an empty ring is skipped.
    for (std::size_t i = records.size(); i-- > 0;) {
        const engine::FrameRecord& r = records[i];
        if (filter.unit_on && r.unit != filter.unit) continue;
        // The record's code is masked but the filter's is not: a filter of 3 also finds the
        // exception 0x83, while a filter value with the high bit set would match nothing.
        if (filter.function_on && (r.function & 0x7F) != filter.function) continue;
        if (filter.errors_only && std::holds_alternative<engine::frame_outcome::Ok>(r.outcome)) continue;
        if (filter.limit_on && r.seq > filter.limit) continue;
        // A position is valid only for the ring as it is now; once records are dropped or added,
        // the list has to be made again.
        positions.push_back(static_cast<std::uint32_t>(i));
    }
}

void format_hex_spaced(std::span<const std::uint8_t> bytes, std::string& out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out += ' ';
        // High half first: 0x3A gives '3' and then 'A'.
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
}

std::string hex_string(std::span<const std::uint8_t> bytes) {
    std::string out;
    // n bytes need 3n - 1 characters, so this reserve covers the whole text in one allocation.
    out.reserve(bytes.size() * 3);
    format_hex_spaced(bytes, out);
    return out;
}

}  // namespace korvel::app
