/*
 * Lays pasted register words over a map and reports what they mean. The text first becomes a
 * recognised frame or an error message; the frame then gives a summary and, unless it is empty or
 * an exception, the words. Those words are compared in length with the span the map covers from
 * the first address, and each input or holding register takes its slice by its distance from that
 * address. Addresses that fall outside the words still get a row, with the reason in place of a
 * value. Nothing is kept between calls.
 */
#include "model/views/decoder/decoder_table.hpp"

#include <cmath>
#include <iterator>
#include <span>

#include <fmt/format.h>

#include "korvel/core/overloaded.hpp"
#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"
#include "model/texts/register_text.hpp"

namespace korvel::app {

namespace {

using core::DataTypeKind;

// "{} register" and "s" unless there is one.
std::string decoder_register_count(std::size_t n) {
    return fmt::format("{} register{}", n, n == 1 ? "" : "s");
}

// Summary, level, first notes and words of what was pasted; none when nothing is laid over the map.
struct DecoderPasteReading {
    // Unset ends the result after the summary. An engaged but empty vector still goes on to the
    // rows, which then report that nothing reached them.
    std::optional<std::vector<std::uint16_t>> words;
};

// Fills the summary and any level or notes in `out`, and returns the words to lay over the map. It
// expects a fresh `out`: a level is written where the frame calls for one and otherwise left at
// its default.
DecoderPasteReading decoder_read_frame(const core::PastedFrame& frame, DecoderResult& out) {
    namespace pf = core::pasted_frame;
    return std::visit(
        core::Overloaded{
            [&](const pf::Empty&) { return DecoderPasteReading{}; },
            [&](const pf::Blob& b) {
                // The count covers the ignored odd byte too: nine pasted bytes give four words and
                // one byte over, so 4 * 4 + 2 = 18 hex chars and 4 registers.
                out.summary = fmt::format("positional blob \u00b7 {} hex chars = {}",
                                          4 * b.words.size() + (b.odd_byte ? 2 : 0),
                                          decoder_register_count(b.words.size()));
                if (b.odd_byte)
                    out.notes.push_back({Severity::Warning,
                                         "Odd byte count: the last byte has no partner and is ignored."});
                return DecoderPasteReading{b.words};
            },
            [&](const pf::RtuResponse& r) {
                const std::string crc =
                    r.crc_ok ? std::string("CRC ok")
                             : fmt::format("CRC mismatch: expected 0x{:04X}, got 0x{:04X}", r.crc_computed,
                                           r.crc_received);
                out.summary = fmt::format("RTU response frame \u00b7 unit {} \u00b7 FC{:02} \u00b7 {} \u00b7 {}",
                                          r.unit, r.function, decoder_register_count(r.words.size()), crc);
                // A bad CRC raises the level but does not stop decoding, because the words are
                // still returned and shown under the error note.
                if (!r.crc_ok) {
                    out.severity = Severity::Error;
                    out.notes.push_back({Severity::Error,
                                         "CRC does not match: a byte changed on the line. Values below are what "
                                         "arrived, not what the device sent."});
                }
                return DecoderPasteReading{r.words};
            },
            [&](const pf::RtuException& e) {
                // An exception reply carries a code instead of registers, so no words come back
                // and no rows are built.
                out.severity = Severity::Warning;
                out.summary = fmt::format("RTU exception frame \u00b7 unit {} \u00b7 FC{:02} \u2192 {:02} {} \u00b7 CRC {}",
                                          e.unit, e.function, e.code, e.name, e.crc_ok ? "ok" : "mismatch");
                return DecoderPasteReading{};
            },
            [&](const pf::TcpResponse& t) {
                out.summary = fmt::format("Modbus TCP response \u00b7 tid {} \u00b7 unit {} \u00b7 FC{:02} \u00b7 {}",
                                          t.transaction, t.unit, t.function, decoder_register_count(t.words.size()));
                return DecoderPasteReading{t.words};
            },
        },
        frame);
}

// Expects a value that is not finite; a finite one would be called inf or -inf by its sign.
std::string decoder_float_text(double v) {
    if (std::isnan(v)) return "NaN";
    return v < 0 ? "-inf" : "inf";
}

// The first matching reason wins: a sentinel, then the map's status bit, then a float that is not
// finite, then bad BCD. A NaN that the map names as a sentinel is therefore reported as the
// sentinel.
RowStatus decoder_row_status(const core::Register& reg, std::span<const std::uint16_t> words,
                             std::span<const std::uint16_t> pasted, std::uint16_t first) {
    const core::Value raw = core::decode_raw_value(words, reg.type, reg.order);
    if (const auto s = core::matching_sentinel(reg, words, raw))
        return row_status::Invalid{fmt::format("sentinel {}", *s)};
    // The status bit may sit in another register than the one shown, so it is looked up in the
    // whole paste. With first 100, a condition on register 103 bit 2 reads pasted[3]. A status
    // register before the first address or past the end of the paste leaves the row's status to
    // the checks below.
    if (const auto& w = reg.invalid_when; w && w->address >= first && w->bit <= 15) {
        const std::size_t at = std::size_t(w->address - first);
        if (at < pasted.size() && ((pasted[at] >> w->bit) & 1u) != 0)
            return row_status::Invalid{
                fmt::format("status bit {} of register {} is set", w->bit, w->address)};
    }
    if (const auto* f = std::get_if<core::raw_value::Float>(&raw); f && !std::isfinite(f->value))
        return row_status::Invalid{decoder_float_text(f->value)};
    // For a BCD register, a raw value that came back as text means the digits could not be read as
    // a number.
    if (const auto* t = std::get_if<core::raw_value::Text>(&raw); t && reg.type.kind == DataTypeKind::Bcd16)
        return row_status::Invalid{fmt::format("{} is not BCD", t->text)};
    return row_status::Ok{};
}

bool decoder_takes(const core::Register& reg) {
    return reg.kind == core::RegisterKind::Input || reg.kind == core::RegisterKind::Holding;
}

}  // namespace

// The hex reader's message, when it fails, takes the place of the frame and later becomes the
// error summary.
PasteOutcome read_paste(std::string_view text) {
    auto bytes = core::parse_hex_paste(text);
    if (!bytes) return PasteOutcome(std::move(bytes).error());
    return PasteOutcome(core::recognize_pasted_frame(bytes.value()));
}

// The word order is added where the type has one, as in "float32 CDAB"; a type without it shows
// its name alone.
std::string decoder_type_text(const core::Register& reg) {
    if (reg.type.kind == DataTypeKind::TimeOfDay) return "tod";
    // ascii:N says its length instead of an order.
    if (reg.type.kind != DataTypeKind::Ascii && core::has_word_order(reg.type))
        return fmt::format("{} {}", core::fmt_data_type(reg.type), core::fmt_word_order(reg.order));
    return core::fmt_data_type(reg.type);
}

DecoderResult build_decoder_result(const PasteOutcome& paste, const core::Map& map, std::string_view map_file,
                                   std::uint16_t first, core::AddressNotation notation) {
    DecoderResult out;
    if (const auto* message = std::get_if<std::string>(&paste)) {
        out.severity = Severity::Error;
        out.summary = *message;
        return out;
    }
    const DecoderPasteReading reading = decoder_read_frame(std::get<core::PastedFrame>(paste), out);
    if (!reading.words) return out;
    const std::vector<std::uint16_t>& pasted = *reading.words;

    // Pointers into the map's own registers, in the map's order, which is also the order of the
    // rows.
    std::vector<const core::Register*> taken;
    for (const core::Register& reg : map.registers)
        if (decoder_takes(reg)) taken.push_back(&reg);
    if (taken.empty()) {
        out.notes.push_back(
            {Severity::Warning, fmt::format("{} has no registers (coils only); pick another map.", map_file)});
        return out;
    }

    // The number of registers from `first` to the end of the furthest one, gaps included. With
    // first 100 and the last register at 104, two wide, that is 104 + 2 - 100 = 6. The sum is made
    // in 32 bits because an address near 65535 plus its width would not fit in 16. Registers
    // before `first` do not count.
    std::uint32_t covers = 0;
    for (const core::Register* reg : taken)
        if (reg->address >= first)
            covers = std::max(covers, std::uint32_t(reg->address) + core::register_width(*reg) - first);
    const std::string first_text = core::format_register_address(first, core::RegisterKind::Holding, notation);
    const std::size_t n = pasted.size();
    // A length mismatch adds a note and leaves the level alone; the rows that can be filled still
    // are.
    if (n < covers)
        out.notes.push_back({Severity::Warning,
                             fmt::format("Length mismatch: {} registers pasted, the map expects {} from {}. The "
                                         "last {} are missing; check the block length the gateway publishes.",
                                         n, covers, first_text, covers - n)});
    else if (n > covers)
        out.notes.push_back({Severity::Warning,
                             fmt::format("Length mismatch: {} registers pasted, the map covers {} from {}. {} "
                                         "trailing registers are not in the map.",
                                         n, covers, first_text, n - covers)});

    std::size_t widest = 0;
    out.rows.reserve(taken.size());
    for (const core::Register* reg : taken) {
        DecoderRow& row = out.rows.emplace_back();
        push_register_address(row.address_text, *reg, notation);
        row.name = reg->name;
        row.type_text = decoder_type_text(*reg);
        const std::size_t chars = core::code_point_count(row.address_text);
        // The width is counted in code points, not bytes, since an address may hold characters of
        // several bytes. The first row is taken regardless, so a result with rows has a defined
        // widest address.
        if (out.rows.size() == 1 || chars > widest) {
            widest = chars;
            out.widest_address = row.address_text;
        }
        // Checked before the subtraction below, which would otherwise go negative and wrap to a
        // huge offset.
        if (reg->address < first) {
            row.status = row_status::Outside{"before first"};
            continue;
        }
        const std::size_t offset = std::size_t(reg->address - first);
        const std::size_t w = core::register_width(*reg);
        // A register must be there in full. With five words pasted from 100, a two-wide register
        // at 104 needs 4 + 2 = 6 and is left out, although its first word arrived.
        if (n < offset + w) {
            row.status = row_status::Outside{"not in blob"};
            continue;
        }
        // A view into the pasted words, which live in `reading` until the function returns.
        const std::span<const std::uint16_t> words(pasted.data() + offset, w);
        for (std::size_t k = 0; k < w; ++k) {
            if (k > 0) row.hex += ' ';
            fmt::format_to(std::back_inserter(row.hex), "{:04X}", words[k]);
        }
        std::string suffix;
        format_register_value(*reg, core::decode_register_value(*reg, words), row.value_text, suffix);
        row.value_text += suffix;
        row.unit = reg->unit;
        // The decoded value stays in the row even when the status marks it invalid, so both can be
        // seen.
        row.status = decoder_row_status(*reg, words, pasted, first);
    }
    return out;
}

}  // namespace korvel::app
