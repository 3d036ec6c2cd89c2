/*
 * Turns the fields a dissector found in one Modbus frame into display lines, adding what the bytes
 * alone do not tell: register names, units, address notation and the result of the CRC check.
 * Facts that hold for the whole frame are gathered once in a context, which the row builders then
 * read. Most fields map to one line by their label. In a frame of function 3, 4 or 16, a run of
 * register words is collected first and matched against the unit's map, because one register may
 * span several words. Field offsets count from the start of the whole frame, header included.
 */
#include "model/views/traffic/frame_fields.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <variant>

#include "korvel/core/dissect.hpp"
#include "korvel/core/frame.hpp"
#include "korvel/core/value.hpp"
#include "model/views/traffic/frame_summary.hpp"

namespace korvel::app {

namespace {

using FrameFieldsList = std::vector<core::FrameField>;

// Reads a big-endian word: bytes 01 2C give 0x012C, which is 300. There is no bounds check here,
// so callers first make sure that the field lies inside the frame and is two bytes long.
std::uint16_t frame_fields_word(std::span<const std::uint8_t> frame, std::size_t at) {
    return static_cast<std::uint16_t>((unsigned(frame[at]) << 8) | frame[at + 1]);
}

// An empty field (start equal to end) passes, so code that reads the byte at `start` must also
// test that the end lies beyond it.
bool frame_fields_inside(const core::FrameField& f, std::size_t size) {
    return f.start <= f.end && f.end <= size;
}

std::string frame_fields_lower(std::string_view label) {
    std::string s(label);
    // Only ASCII letters change, whatever the locale; bytes of multi-byte characters pass through
    // untouched.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// What the whole frame says about its addresses and quantities, read once.
struct FrameFieldsContext {
    // A view: the caller's bytes must outlive the context.
    std::span<const std::uint8_t> frame;
    // The PDU's first byte with the exception bit still set, or 0 when the frame yields no PDU.
    std::uint8_t function = 0;
    core::RegisterKind kind = core::RegisterKind::Holding;
    // Follows from `kind`: coils and discrete inputs are counted in bits, the other tables in
    // registers.
    bool counts_bits = false;
    bool has_request = false;
    core::AddressNotation notation = core::AddressNotation::Protocol;
};

// Marks a value that decodes but should not be taken at face value: one that matches a sentinel, a
// Bcd16 word that comes back as text instead of a number, or a float that is NaN or infinite.
bool frame_fields_suspect(const core::Register& reg, std::span<const std::uint16_t> words) {
    const core::Value raw = core::decode_raw_value(words, reg.type, reg.order);
    if (core::matching_sentinel(reg, words, raw)) return true;
    if (reg.type.kind == core::DataTypeKind::Bcd16 && std::holds_alternative<core::raw_value::Text>(raw))
        return true;
    if (const auto* f = std::get_if<core::raw_value::Float>(&raw); f && !std::isfinite(f->value)) return true;
    return false;
}

// A linear search in which the first match wins. The result points into the map, so it must not be
// kept beyond the map's lifetime. Without a map nothing is found, and each word then gets a plain
// line.
const core::Register* frame_fields_find(const core::Map* map, core::RegisterKind kind,
                                        std::uint16_t address) {
    if (!map) return nullptr;
    for (const core::Register& r : map->registers)
        if (r.kind == kind && r.address == address) return &r;
    return nullptr;
}

// The start address of the frame read as a request: what numbers the words of an FC16 request.
std::uint16_t frame_fields_own_start(std::span<const std::uint8_t> frame, core::Framing framing) {
    // Both failures, no PDU and a PDU that does not parse as a request, give 0, so the words are
    // then numbered from address 0.
    const std::span<const std::uint8_t> pdu = core::frame_pdu(frame, framing);
    if (pdu.empty()) return 0;
    const auto parsed = core::parse_request_pdu(pdu);
    return parsed.ok() ? core::request_address(parsed.value()) : 0;
}

// One register word and its byte offset in the whole frame; the offset is kept so that the hex
// text can be cut from the original bytes.
struct FrameFieldsWord {
    std::uint16_t value = 0;
    std::size_t start = 0;
};

// The registers of a run of words: each mapped register whose words all lie in the run as one line,
// every other word as a line of its own.
void frame_fields_register_rows(const FrameFieldsContext& c, const std::vector<FrameFieldsWord>& words,
                                std::uint16_t base, const core::Map* map, std::vector<FieldRow>& rows) {
    std::size_t i = 0;
    std::vector<std::uint16_t> values;
    while (i < words.size()) {
        // The position in the run is the distance from the base: with base 100 the third word (i =
        // 2) has address 102.
        const auto address = static_cast<std::uint16_t>(base + i);
        const std::string address_text = core::format_register_address(address, c.kind, c.notation);
        const core::Register* reg = frame_fields_find(map, c.kind, address);
        // The lower bound of 1 keeps the loop moving: a width of 0 would never advance `i`, and
        // would index the word before it below.
        const std::size_t width = reg ? std::max<std::size_t>(1, core::data_type_words(reg->type)) : 1;
        // A register is decoded only if all its words are in the run. A two-word register starting
        // at the last word fails here (2 <= 1), and that word gets a plain line instead of a read
        // past the end.
        if (reg && width <= words.size() - i) {
            values.clear();
            for (std::size_t k = 0; k < width; ++k) values.push_back(words[i + k].value);
            const std::size_t from = words[i].start;
            // The end is the last word's offset plus its two bytes: two words at offsets 3 and 5
            // cover bytes 3 to 6, so `to` is 7.
            const std::size_t to = words[i + width - 1].start + 2;
            FieldRow row;
            row.hex = hex_string(c.frame.subspan(from, to - from));
            row.name = reg->name;
            row.address = address_text;
            row.value = core::decode_register_value(*reg, values).text;
            if (!reg->unit.empty()) {
                row.value += ' ';
                row.value += reg->unit;
            }
            row.value_tone = frame_fields_suspect(*reg, values) ? Tone::Danger : Tone::Number;
            rows.push_back(std::move(row));
            i += width;
            continue;
        }
        FieldRow row;
        row.hex = hex_string(c.frame.subspan(words[i].start, 2));
        row.name = "not in map";
        row.address = address_text;
        // Decimal and hex side by side, as in "300  0x012C", since no type is known for the word.
        row.value = fmt::format("{}  0x{:04X}", words[i].value, words[i].value);
        row.value_tone = Tone::Muted;
        rows.push_back(std::move(row));
        ++i;
    }
}

// Starts from the dissector's own text and the default tone, then lets the label refine them. A
// label without a branch keeps that text, and so does a branch whose size test fails, except for
// the slave address, which is blanked.
FieldRow frame_fields_row(const FrameFieldsContext& c, const core::FrameField& f) {
    FieldRow row;
    const bool inside = frame_fields_inside(f, c.frame.size());
    if (inside) row.hex = hex_string(c.frame.subspan(f.start, f.end - f.start));
    const bool two_bytes = inside && f.end - f.start == 2;
    row.name = frame_fields_lower(f.label);
    row.value = f.text;
    // Branches compare the original label, not the lower-cased name shown to the user.
    const std::string_view label = f.label;
    if (label == "Slave address") {
        row.value.clear();
        if (inside && f.end > f.start) {
            const std::uint8_t unit = c.frame[f.start];
            row.value = unit == 0 ? std::string("0 broadcast") : fmt::format("{}", unit);
        }
        row.hex_class = FieldHexClass::SlaveAddress;
    } else if (label == "Transaction") {
        row.name = "transaction id";
        row.value = fmt::format("{}  matches {}", f.text, c.has_request ? "the request" : "the reply");
        row.hex_class = FieldHexClass::MbapHeader;
    } else if (label == "Protocol" || label == "Unit id") {
        row.hex_class = FieldHexClass::MbapHeader;
    } else if (label == "Length") {
        row.value += " bytes follow";
        row.hex_class = FieldHexClass::MbapHeader;
    } else if (label == "Function") {
        // If the field holds no readable byte, the function code found in the PDU stands in for
        // it.
        const std::uint8_t code = inside && f.end > f.start ? c.frame[f.start] : c.function;
        // The high bit marks an exception reply: 0x83 & 0x7F is 3, shown as "83 · exception reply
        // to FC03".
        if (code & 0x80) {
            row.value = fmt::format("{:02X} \xC2\xB7 exception reply to FC{:02X}", code, code & 0x7F);
            row.value_tone = Tone::Danger;
        } else {
            row.value = fmt::format("{:02X} \xC2\xB7 {}", code, core::function_name(code));
        }
        row.hex_class = FieldHexClass::Function;
    } else if (label == "Exception code") {
        // Rewrites "0x02 Illegal data address" as "02 · Illegal data address"; only the first
        // blank becomes the dot.
        std::string text = f.text;
        if (text.starts_with("0x")) text.erase(0, 2);
        if (const auto blank = text.find(' '); blank != std::string::npos)
            text.replace(blank, 1, " \xC2\xB7 ");
        row.value = std::move(text);
        row.value_tone = Tone::Danger;
    } else if (label == "Start address" || label == "Address") {
        // The exception bit is masked off so that the name depends on the plain function code.
        const std::uint8_t fc = c.function & 0x7F;
        row.name = fc == 5 ? "coil address" : fc == 6 ? "register address" : "start address";
        if (two_bytes) {
            const std::uint16_t address = frame_fields_word(c.frame, f.start);
            row.value = core::format_register_address(address, c.kind, c.notation);
            if (c.notation != core::AddressNotation::Protocol)
                row.value += fmt::format("  protocol {}", address);
        }
    } else if (label == "Quantity") {
        if (two_bytes)
            row.value = fmt::format("{} {}", frame_fields_word(c.frame, f.start),
                                    c.counts_bits ? "bits" : "registers");
    } else if (label == "Byte count") {
        // A register takes two bytes, so 20 bytes read "20 = 10 registers". Coils and discrete
        // inputs are packed as bits, where halving would mean nothing, so their text stays.
        if (!c.counts_bits && inside && f.end - f.start == 1) {
            const std::uint8_t count = c.frame[f.start];
            row.value = fmt::format("{} = {} registers", count, count / 2);
        }
    } else if (label == "CRC") {
        row.name = "CRC";
        row.hex_class = FieldHexClass::Crc;
        // The CRC covers everything before it, so it is checked only when it forms the frame's
        // last two bytes. Otherwise the check stays None.
        if (two_bytes && f.start == c.frame.size() - 2) {
            // Unlike the other words of the frame, the CRC travels low byte first: bytes 84 0A
            // stand for 0x0A84.
            const auto received =
                static_cast<std::uint16_t>(c.frame[f.start] | (unsigned(c.frame[f.start + 1]) << 8));
            const std::uint16_t computed = core::crc16(c.frame.first(f.start));
            if (received == computed) {
                row.value = fmt::format("0x{:04X}", received);
                row.check = FieldCheck::Passed;
                row.value_tone = Tone::Success;
            } else {
                row.value =
                    fmt::format("received 0x{:04X} \xE2\x89\xA0 computed 0x{:04X}", received, computed);
                row.check = FieldCheck::Failed;
                row.value_tone = Tone::Danger;
            }
        }
    } else if (label == "Extra" || label == "Truncated") {
        row.value_tone = Tone::Danger;
    }
    return row;
}

}  // namespace

std::vector<FieldRow> decode_frame_fields(std::span<const std::uint8_t> frame, bool mbap,
                                          const std::optional<core::Request>& request, const core::Map* map,
                                          core::AddressNotation notation) {
    const core::Framing framing = mbap ? core::Framing::Mbap : core::Framing::Rtu;
    const std::span<const std::uint8_t> pdu = core::frame_pdu(frame, framing);
    FrameFieldsContext c;
    c.frame = frame;
    if (!pdu.empty()) c.function = pdu.front();
    // The lookup ignores the exception bit, so an exception reply keeps the register kind of the
    // function it answers.
    c.kind = function_register_kind(c.function);
    c.counts_bits = c.kind == core::RegisterKind::Coil || c.kind == core::RegisterKind::Discrete;
    c.has_request = request.has_value();
    c.notation = notation;

    const FrameFieldsList fields = core::dissect_frame(frame, framing, request);
    // The whole code is compared, so an exception reply such as 0x83 is not treated as a register
    // frame.
    const bool register_frame = c.function == 3 || c.function == 4 || c.function == 16;
    std::vector<FieldRow> rows;
    rows.reserve(fields.size());
    std::vector<FrameFieldsWord> words;
    for (std::size_t i = 0; i < fields.size();) {
        const core::FrameField& f = fields[i];
        if (!register_frame || f.label != "Register") {
            rows.push_back(frame_fields_row(c, f));
            ++i;
            continue;
        }
        words.clear();
        // Takes the whole run of neighbouring register fields and moves `i` past it. It runs at
        // least once, because the field at `i` has just matched, so the outer loop always
        // advances.
        for (; i < fields.size() && fields[i].label == "Register"; ++i) {
            const core::FrameField& r = fields[i];
            if (frame_fields_inside(r, frame.size()) && r.end - r.start == 2)
                words.push_back({frame_fields_word(frame, r.start), r.start});
        }
        // A read reply carries no address, so its numbering comes from the request. Without one,
        // the frame itself is read as the request.
        const std::uint16_t base =
            request ? core::request_address(*request) : frame_fields_own_start(frame, framing);
        frame_fields_register_rows(c, words, base, map, rows);
    }
    return rows;
}

}  // namespace korvel::app
