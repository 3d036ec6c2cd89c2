/*
 * Turns a register, its decoded value and its raw words into the short texts and coloured pieces
 * that describe a reading, a prepared write or a finished write. The functions hold no state
 * between calls: the caller passes in the words, the register and any write result, and gets
 * strings or small row structures back. Reading texts start from a value decoded by the core
 * functions and pass through shared number helpers, so plausible and implausible numbers are told
 * apart by one test. Write texts decode the prepared words again to tell what the device will
 * really hold. Later sections cover address notations and the list of recent writes to one
 * register.
 */
#include "model/views/device/decode_text.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/overloaded.hpp"
#include "korvel/core/pdu.hpp"
#include "korvel/core/register_request.hpp"
#include "korvel/core/text.hpp"
#include "korvel/engine/shared.hpp"
#include "model/texts/chart_numbers.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/views/device/review_text.hpp"

namespace korvel::app {

namespace {

using core::DataTypeKind;

using core::Overloaded;

// Both the byte order header and its rows choose the content of their second column with this
// test, so the two stay in step.
bool is_float_type(core::DataType t) {
    return t.kind == DataTypeKind::Float32 || t.kind == DataTypeKind::Float64;
}

// The value as a number, for the display values that are numbers.
double display_number(const core::DisplayValue& v) {
    // Text has no number and gives 0; its lambda is needed because std::visit must accept every
    // alternative. Booleans become 1 or 0, enums their key, and a time of day its minutes.
    return std::visit(
        Overloaded{
            [](const core::display_value::Bool& b) { return b.value ? 1.0 : 0.0; },
            [](const core::display_value::Int& i) { return static_cast<double>(i.value); },
            [](const core::display_value::Float& f) { return f.value; },
            [](const core::display_value::Bits& b) { return static_cast<double>(b.value); },
            [](const core::display_value::Enum& e) { return static_cast<double>(e.key); },
            [](const core::display_value::TimeOfDay& t) { return static_cast<double>(t.minutes); },
            [](const core::display_value::Text&) { return 0.0; },
        },
        v);
}

// Negative decimals are raised to 0 before the cast; without that, -1 would become 65535 in the
// unsigned type.
std::string grouped(double v, int decimals) {
    std::string s;
    format_grouped_decimal(s, static_cast<std::uint16_t>(std::max(decimals, 0)), v);
    return s;
}

// Plausible floats with two grouped decimals, the others in exponent form.
std::string table_float(double v) {
    // NaN and the infinities count as implausible too, so they reach format_exponent2, which has
    // its own words for them.
    return implausible_number(v) ? format_exponent2(v) : grouped(v, 2);
}

std::string raw_number_text(const core::Value& v) {
    return core::fmt_raw_value(v);
}

// "×0.1", "÷10", and the offset after it.
std::string scale_text(const core::Register& reg) {
    std::string s = core::fmt_scale(reg.scale);
    if (reg.offset != 0) s += " + " + core::fmt_f64(reg.offset);
    return s;
}

// Two upper-case hex digits per byte with single blanks between, so 1, 10, 255 reads "01 0A FF";
// an empty list gives an empty string.
std::string bytes_text(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) s += ' ';
        s += fmt::format("{:02X}", bytes[i]);
    }
    return s;
}

// The position here is also the row index in byte_order_rows, so this sequence is the one the rows
// are returned in.
constexpr std::array<core::WordOrder, 4> all_orders = {core::WordOrder::ABCD, core::WordOrder::CDAB,
                                                       core::WordOrder::BADC, core::WordOrder::DCBA};

}  // namespace

// ---- Numbers ----

bool implausible_number(double v) {
    // Non-finite values are settled first. The limits themselves still pass: 1e7 and 1e-4 are
    // plausible, 2e7 and 5e-5 are not. Zero is excluded from the lower test, as it is an ordinary
    // reading.
    if (!std::isfinite(v)) return true;
    const double a = std::fabs(v);
    return a > 1e7 || (a != 0 && a < 1e-4);
}

// NaN and infinity return early because they have no exponent to shorten. The rest is printed by
// snprintf and its exponent rewritten without the plus sign and leading zeros.
std::string format_exponent2(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2e", v);
    // "1.00e+12" → "1.00e12", "1.23e-05" → "1.23e-5".
    std::string s(buf);
    const auto e = s.find('e');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    // The sign is remembered and skipped so that the loop sees digits only. It stops before the
    // last digit, which keeps a zero exponent visible: "1.00e+00" becomes "1.00e0".
    bool neg = false;
    std::size_t i = 0;
    if (i < exp.size() && (exp[i] == '+' || exp[i] == '-')) {
        neg = exp[i] == '-';
        ++i;
    }
    while (i + 1 < exp.size() && exp[i] == '0') ++i;
    return mant + "e" + (neg ? "-" : "") + exp.substr(i);
}

// Gives the bare value without unit or label: an enum appears as its key and a time of day as its
// minutes. Floats go through write_back_number, which takes the register and the whole decoded
// value instead of the number alone.
std::string format_decoded_value(const core::Register& reg, const core::DecodedValue& value) {
    return std::visit(
        Overloaded{
            [](const core::display_value::Bool& b) -> std::string { return b.value ? "1" : "0"; },
            [](const core::display_value::Int& i) { return core::format_i64(i.value); },
            [&](const core::display_value::Float&) { return write_back_number(reg, value, false); },
            [](const core::display_value::Bits& b) { return std::to_string(b.value); },
            [](const core::display_value::Enum& e) { return core::format_i64(e.key); },
            [](const core::display_value::TimeOfDay& t) { return std::to_string(t.minutes); },
            [](const core::display_value::Text& t) { return t.text; },
        },
        value.value);
}

// Decodes on each call from the words held for this slot, so the text follows the unit's current
// reading.
std::string decode_reading_slot(const engine::UnitStatus& unit, std::size_t index,
                                const core::Register& reg) {
    return format_decoded_value(reg, core::decode_register_value(reg, reading_words(unit, index)));
}

// ---- Sections ----

FirstSection first_decode_section(core::DataType type) {
    // Numbers of 32 and 64 bits open with the byte order section, since several words can be
    // combined in more than one order. Bits get neither section.
    switch (type.kind) {
        case DataTypeKind::Int32:
        case DataTypeKind::Uint32:
        case DataTypeKind::Float32:
        case DataTypeKind::Int64:
        case DataTypeKind::Uint64:
        case DataTypeKind::Float64:
            return FirstSection::ByteOrder;
        case DataTypeKind::Bits:
            return FirstSection::None;
        case DataTypeKind::Ascii:
            // Text of one word still gets the decode section; from two words on it gets none.
            return core::data_type_words(type) >= 2 ? FirstSection::None : FirstSection::Decode;
        default:
            return FirstSection::Decode;
    }
}

// Builds the line from left to right and stops early once nothing more applies. Enums end with
// their label and times with their clock text, both before scaling is looked at. Other values go
// on to the scale, the result and the unit.
std::vector<TextPiece> decode_line(const core::Register& reg, std::uint16_t first_word,
                                   const core::DecodedValue& value) {
    std::vector<TextPiece> out;
    out.push_back({fmt::format("0x{:04X}", first_word), Tone::Name});
    out.push_back({"\xE2\x86\x92", Tone::Faint});
    // Only Int16 is named signed here; any other type passed in is labelled uint16.
    out.push_back({reg.type.kind == DataTypeKind::Int16 ? "int16" : "uint16", Tone::Text});
    out.push_back({raw_number_text(value.raw), Tone::Number});
    // A key without a label in the map shows "?", so the line still ends with a result.
    if (const auto* e = std::get_if<core::display_value::Enum>(&value.value)) {
        out.push_back({"=", Tone::Faint});
        const auto it = reg.enum_labels.find(e->key);
        out.push_back({it == reg.enum_labels.end() ? "?" : it->second, Tone::Keyword});
        return out;
    }
    if (std::holds_alternative<core::display_value::TimeOfDay>(value.value)) {
        out.push_back({"=", Tone::Faint});
        out.push_back({value.text, Tone::Number});
        return out;
    }
    // With a multiplier of 1 and no offset the result would repeat the raw number, so the line
    // ends after it and the unit is left off as well.
    if (reg.scale.effective_multiplier() == 1.0 && reg.offset == 0) return out;
    out.push_back({"\xE2\x86\x92", Tone::Faint});
    out.push_back({scale_text(reg), Tone::Text});
    out.push_back({"=", Tone::Faint});
    out.push_back({grouped(display_number(value.value), register_chart_decimals(reg)), Tone::Number});
    if (!reg.unit.empty()) out.push_back({reg.unit, Tone::Text});
    return out;
}

std::array<LabelledText, 3> decode_table(std::uint16_t word) {
    // The shift works on a promoted int, and the cast drops the bits above 16. For 0x1234 the row
    // reads "0x3412 = 13330".
    const auto swapped = static_cast<std::uint16_t>((word << 8) | (word >> 8));
    return {LabelledText{"int16", std::to_string(static_cast<std::int16_t>(word))},
            LabelledText{"uint16", std::to_string(word)},
            LabelledText{"byte-swapped (BA)", fmt::format("0x{:04X} = {}", swapped, swapped)}};
}

// Each word contributes its high byte first, whatever the register's word order: 0x1234 0x00FF
// gives "12 34 00 FF".
std::string wire_bytes_text(std::span<const std::uint16_t> words) {
    std::vector<std::uint8_t> bytes;
    for (const auto w : words) {
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    }
    return bytes_text(bytes);
}

// The views point at string literals, so they stay valid for the whole run. The empty text after
// the switch serves a value outside the four enumerators.
std::string_view word_order_description(core::WordOrder order) {
    switch (order) {
        case core::WordOrder::ABCD:
            return "big endian, high word first";
        case core::WordOrder::CDAB:
            return "word swap, low word first";
        case core::WordOrder::BADC:
            return "byte swap inside each word";
        case core::WordOrder::DCBA:
            return "little endian, fully reversed";
    }
    return "";
}

namespace {

// The type a wide value is also read as in the last column.
core::DataType alternative_type(core::DataType t) {
    // For 32-bit and 64-bit numbers the alternative has the same width, so the same words can be
    // decoded both ways. Int64 and Uint64 take the default branch and are read as Float64.
    switch (t.kind) {
        case DataTypeKind::Float32:
            return core::DataType::of(DataTypeKind::Uint32);
        case DataTypeKind::Int32:
        case DataTypeKind::Uint32:
            return core::DataType::of(DataTypeKind::Float32);
        case DataTypeKind::Float64:
            return core::DataType::of(DataTypeKind::Uint64);
        default:
            return core::DataType::of(DataTypeKind::Float64);
    }
}

}  // namespace

// The titles must match what byte_order_rows puts in the columns: raw bytes for floats, else the
// raw number, and then the value read as alternative_type.
ByteOrderHeader byte_order_header(core::DataType type) {
    ByteOrderHeader h;
    h.second = is_float_type(type) ? "bytes" : core::fmt_data_type(type);
    h.alternative = "as " + core::fmt_data_type(alternative_type(type));
    return h;
}

// Decodes the same words once per order, using the loop's order in place of the register's own.
// The register still supplies type, scale, offset and unit, so the four rows differ only through
// the order of the bytes.
std::array<ByteOrderRow, 4> byte_order_rows(const core::Register& reg, std::span<const std::uint16_t> words) {
    std::array<ByteOrderRow, 4> rows;
    const bool floats = is_float_type(reg.type);
    const double factor = reg.scale.effective_multiplier();
    for (std::size_t i = 0; i < all_orders.size(); ++i) {
        const core::WordOrder o = all_orders[i];
        ByteOrderRow& r = rows[i];
        r.order = o;
        r.name = std::string(core::fmt_word_order(o));
        r.map_order = o == reg.order;
        const core::Value raw = core::decode_raw_value(words, reg.type, o);
        r.second = floats ? bytes_text(core::ordered_bytes(words, reg.type, o)) : raw_number_text(raw);
        const double scaled = core::scaled_value(reg, core::raw_value_number(raw));
        // The map's order shows the value as the table does; the other orders' implausible readings stay
        // short.
        if (shows_shortest_float(reg) && (r.map_order || !implausible_number(scaled))) {
            r.value.clear();
            format_register_number(r.value, reg, scaled, true);
        } else {
            // Floats without a multiplier use two decimals or exponent form; the others use the
            // register's chart decimals. A wrong order often yields huge or tiny floats, which the
            // exponent form keeps narrow.
            r.value = floats && factor == 1.0 ? table_float(scaled) : grouped(scaled, register_chart_decimals(reg));
        }
        if (!reg.unit.empty()) r.value += " " + reg.unit;
        const core::Value alt = core::decode_raw_value(words, alternative_type(reg.type), o);
        // The alternative is decoded in this row's order too, but neither scaled nor given a unit.
        // A float result needs the plausibility test; an integer is printed as it is.
        if (const auto* f = std::get_if<core::raw_value::Float>(&alt)) {
            r.alternative = table_float(f->value);
        } else {
            r.alternative = raw_number_text(alt);
        }
    }
    return rows;
}

std::vector<NoteSection> byte_order_note(const core::Register& reg) {
    // The register name stands in for an empty label. Only ASCII A to Z is lowered afterwards, so
    // the bytes of multi-byte UTF-8 characters pass unchanged.
    std::string label = reg.label.empty() ? reg.name : reg.label;
    std::transform(label.begin(), label.end(), label.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return {NoteSection{"Map says ", false}, NoteSection{std::string(core::fmt_word_order(reg.order)), true},
            NoteSection{fmt::format(", {}. Only one row reads a plausible {}.",
                                    word_order_description(reg.order), label),
                        false}};
}

// Shows two words at most; any further ones are left out. Without words the text is empty.
std::string bits_side_text(std::span<const std::uint16_t> words) {
    if (words.empty()) return "";
    std::string s = fmt::format("0x{:04X}", words[0]);
    if (words.size() > 1) s += fmt::format(" 0x{:04X}", words[1]);
    return s;
}

std::size_t bit_name_row_count(const core::Register& reg) {
    if (reg.type.kind != DataTypeKind::Bits) return 0;
    // Half the names, rounded up, because they are laid out in two columns: five names need three
    // rows.
    return (reg.bits.size() + 1) / 2;
}

std::vector<BitNameRow> bit_name_rows(const core::Register& reg, std::uint16_t word) {
    std::vector<BitNameRow> out;
    const std::size_t rows = bit_name_row_count(reg);
    // This return also protects the division and remainder by `rows` below, which would fail on
    // zero.
    if (rows == 0) return out;
    static constexpr std::array<std::string_view, 5> alarm_words = {"fail", "alarm", "loss", "error", "open"};
    for (std::size_t i = 0; i < reg.bits.size(); ++i) {
        BitNameRow r;
        r.bit = static_cast<unsigned>(i);
        r.name = reg.bits[i];
        // Fills the first column from top to bottom before starting the second. With five names
        // and three rows, index 3 lands in column 1, row 0.
        r.column = i / rows;
        r.row = i % rows;
        const bool on = ((word >> (i % 16)) & 1u) != 0;
        if (!on) {
            r.state = BitState::Off;
        } else {
            // A set bit counts as an alarm when its name contains one of the words anywhere, in
            // lower case exactly: "pump_fail" matches, "FAIL" does not. A clear bit never reaches
            // this test.
            const bool alarm = std::any_of(alarm_words.begin(), alarm_words.end(), [&](std::string_view w) {
                return r.name.find(w) != std::string::npos;
            });
            r.state = alarm ? BitState::Alarm : BitState::On;
        }
        out.push_back(std::move(r));
    }
    return out;
}

bool has_validity_section(const core::Register& reg) {
    return !reg.sentinel.empty() || reg.invalid_when.has_value();
}

// Describes the rules the register has, then marks the one that is active. The cause is read from
// the start of `invalid_text`, so these prefixes must agree with whoever composes that text; with
// another wording neither rule is marked as the cause.
ValidityLines validity_lines(const core::Register& reg, std::optional<std::string_view> invalid_text) {
    ValidityLines v;
    const bool by_sentinel = invalid_text && invalid_text->starts_with("sentinel");
    const bool by_status = invalid_text && invalid_text->starts_with("status bit");
    if (!reg.sentinel.empty()) {
        std::string list;
        for (std::size_t i = 0; i < reg.sentinel.size(); ++i) {
            if (i) list += ", ";
            list += core::format_i64(reg.sentinel[i]);
        }
        v.sentinel = list + " means no reading";
        if (by_sentinel) v.sentinel_hint = "now";
    }
    if (reg.invalid_when) {
        v.invalid_when = fmt::format("register {} bit {} set", reg.invalid_when->address,
                                     static_cast<unsigned>(reg.invalid_when->bit));
        // Unlike the sentinel's hint, this one is filled in both cases, so the line says "clear"
        // while the status bit is not the cause.
        v.invalid_when_hint = by_status ? "now" : "clear";
    }
    if (invalid_text) {
        std::string w(*invalid_text);
        // The register's note is added only for a sentinel, not for a status bit.
        if (by_sentinel && reg.note) w += " \xC2\xB7 " + *reg.note;
        w += ". The grid marks the value instead of showing a plausible number.";
        v.warning = std::move(w);
    }
    return v;
}

// ---- Write editor ----

std::string write_heading_side(const core::Register& reg, const PreparedWrite* parsed) {
    // Without a parsed value, the request the register's width goes out with.
    const std::size_t words = parsed ? parsed->words.size() : inspector_register_width(reg);
    const std::uint8_t code = parsed ? parsed->function_code : core::write_function_code(reg.kind, words);
    // Codes 5 and 6 carry a single value, so their texts have no count. A request with code 16 and
    // two words reads "FC16 · 2 registers".
    if (code == 5) return "FC05 \xC2\xB7 single coil";
    if (code == 6) return "FC06 \xC2\xB7 single register";
    return fmt::format("FC{:02} \xC2\xB7 {} registers", code, words);
}

// The words are joined without gaps under one prefix, four digits each: 0x0001 and 0x86A0 give
// "0x000186A0".
std::string words_hex(std::span<const std::uint16_t> words) {
    std::string s = "0x";
    for (const auto w : words) s += fmt::format("{:04X}", w);
    return s;
}

std::optional<std::string> write_rounding_text(const core::Register& reg, const PreparedWrite& parsed) {
    // Only integer registers are checked here, since their raw value can hold whole steps only.
    if (!core::is_integer_type(reg.type.kind)) return std::nullopt;
    const core::DecodedValue back = core::decode_register_value(reg, parsed.words);
    const double written = display_number(back.value);
    // The tolerance grows with the value, and the added 1.0 keeps it above zero near 0, so
    // floating-point noise is not reported as rounding. With a step of 0.1, an entered 21.34 comes
    // back as 21.3; the difference of 0.04 is far above about 2.2e-8, so the text appears.
    if (std::fabs(written - parsed.value) <= (std::fabs(parsed.value) + 1.0) * 1e-9) return std::nullopt;
    // The step as a short decimal; a divisor whose step has no short one is named as a fraction.
    const core::Scale& s = reg.scale;
    std::string step = core::fmt_f64(std::fabs(s.effective_multiplier()));
    // More than eight characters counts as having no short decimal. A divisor of 3 is then shown
    // as "1/3".
    if (s.kind == core::ScaleKind::Div && step.size() > 8) step = "1/" + core::fmt_f64(std::fabs(s.factor));
    return fmt::format("rounded to {} (step {})", write_back_number(reg, back, true), step);
}

// A negative value gets two additions: the remark on two's complement and the unsigned word. For
// -5 in one word the line reads "raw -5 two's complement → 0xFFFB (65531)". The rounding warning
// comes last, when there is one.
std::vector<TextPiece> raw_write_line(const core::Register& reg, const PreparedWrite& parsed) {
    const auto raw = static_cast<std::int64_t>(parsed.value_back);
    std::vector<TextPiece> out;
    out.push_back({"raw ", Tone::Muted});
    out.push_back({core::format_i64(raw), Tone::Text});
    if (raw < 0) out.push_back({" two's complement", Tone::Faint});
    out.push_back({" \xE2\x86\x92 ", Tone::Muted});
    out.push_back({words_hex(parsed.words), Tone::Name});
    if (raw < 0 && !parsed.words.empty())
        out.push_back({fmt::format(" ({})", parsed.words[0]), Tone::Faint});
    if (auto rounded = write_rounding_text(reg, parsed))
        out.push_back({" \xC2\xB7 " + std::move(*rounded), Tone::Warning});
    return out;
}

std::optional<std::string> write_range_text(const core::Register& reg) {
    // Both limits are needed; with only one set there is no range text.
    if (!reg.min || !reg.max) return std::nullopt;
    std::string s = "range " + core::fmt_f64(*reg.min) + " \xE2\x80\xA6 " + core::fmt_f64(*reg.max);
    if (!reg.unit.empty()) s += " " + reg.unit;
    return s;
}

std::string read_with_function_text(core::RegisterKind kind) {
    const std::uint8_t code = core::read_function_code(kind);
    return fmt::format("FC{:02} {}, packed 8 per byte, LSB first", code, core::function_name(code));
}

CoilWriteStatus coil_write_status(const WriteLookup& progress, std::uint8_t unit) {
    // Written and Failed are the finished states, and both set the first flag; Failed sets the
    // second as well. The generic lambda takes every other state as still sending.
    return std::visit(
        Overloaded{
            [&](const write_lookup::Written& w) {
                // Every device acts on unit 0 and none of them answers.
                if (unit == 0) return CoilWriteStatus{true, false, std::string(broadcast_sent_text)};
                // The read-back is added only when it exists and has a word; the empty check must
                // come before front(). Any nonzero first word counts as ON.
                std::string text = echo_text(unit, w.round_trip_ms);
                if (w.read_back && !w.read_back->empty())
                    text += fmt::format(" \xC2\xB7 read back {}", w.read_back->front() != 0 ? "ON" : "OFF");
                return CoilWriteStatus{true, false, std::move(text)};
            },
            [](const write_lookup::Failed& f) { return CoilWriteStatus{true, true, write_failed_text(f.text)}; },
            [&](const auto&) { return CoilWriteStatus{false, false, sending_text(5, unit)}; },
        },
        progress);
}

// ---- Address block ----

std::uint32_t inspector_register_width(const core::Register& reg) {
    // At least one, so that callers can count on a register taking up an address.
    return std::max<std::uint32_t>(core::register_width(reg), 1);
}

std::array<NotationRow, 4> address_notation_rows(std::uint16_t address, core::RegisterKind kind,
                                                 std::uint32_t width) {
    // The sum is made in 32 bits, so it cannot wrap at 16, and is then capped: address 65534 with
    // width 4 ends at 65535. Raising a width of 0 to 1 keeps the subtraction from going below the
    // start address.
    const std::uint32_t last32 =
        std::min<std::uint32_t>(std::uint32_t{address} + std::max<std::uint32_t>(width, 1) - 1, 65535);
    const auto last = static_cast<std::uint16_t>(last32);
    auto in = [&](core::AddressNotation n) {
        std::string s = core::format_register_address(address, kind, n);
        if (width > 1) s += "\xE2\x80\x93" + core::format_register_address(last, kind, n);
        return s;
    };
    const auto row = [&](core::AddressNotation n, std::string_view note) {
        return NotationRow{std::string(notation_text(n)), in(n), std::string(note)};
    };
    // The first three rows must keep this order, because notation_row returns their indexes. The
    // hex row shows the start address only, even for a wide register.
    return {row(core::AddressNotation::Protocol, "wire"), row(core::AddressNotation::OneBased, "manuals"),
            row(core::AddressNotation::Modicon, "Modicon"),
            NotationRow{"Hex (wire)", fmt::format("0x{:04X}", address), "PDU"}};
}

std::size_t notation_row(core::AddressNotation notation) {
    switch (notation) {
        case core::AddressNotation::Protocol:
            return 0;
        case core::AddressNotation::OneBased:
            return 1;
        case core::AddressNotation::Modicon:
            return 2;
    }
    return 0;
}

// ---- Writes this session ----

bool write_matches_kind(std::uint8_t function_code, core::RegisterKind kind) {
    // Coils and holding registers can share an address number, so the function code tells their
    // writes apart. The remaining kinds match no write.
    switch (kind) {
        case core::RegisterKind::Coil:
            return function_code == 5 || function_code == 15;
        case core::RegisterKind::Holding:
            return function_code == 6 || function_code == 16;
        default:
            return false;
    }
}

// Walks from the back of the deque, so the entry added last comes first, and stops after four
// matches. The pointers refer to the caller's deque and must not be used after their entries are
// removed.
std::vector<const engine::WriteOutcomeEntry*> register_writes(
    const std::deque<engine::WriteOutcomeEntry>& outcomes, std::uint8_t unit, std::uint16_t address,
    core::RegisterKind kind) {
    std::vector<const engine::WriteOutcomeEntry*> out;
    for (auto it = outcomes.rbegin(); it != outcomes.rend() && out.size() < 4; ++it) {
        if (it->unit == unit && it->address == address && write_matches_kind(it->function_code, kind)) {
            out.push_back(&*it);
        }
    }
    return out;
}

std::string write_time_of_day(std::int64_t local_now_s, std::uint64_t changed_at_us, std::uint64_t at_us) {
    // A write stamped later than the change time counts as age 0; the unsigned subtraction would
    // otherwise wrap to a huge number.
    const std::uint64_t age_s = changed_at_us > at_us ? (changed_at_us - at_us) / 1'000'000 : 0;
    std::int64_t t = (local_now_s - static_cast<std::int64_t>(age_s)) % 86400;
    // The remainder of a negative number is negative in C++, so a write before midnight needs a
    // day added. With a local time of 5 s and an age of 10 s, -5 becomes 86395, shown as 23:59:55.
    if (t < 0) t += 86400;
    return fmt::format("{:02}:{:02}:{:02}", t / 3600, (t / 60) % 60, t % 60);
}

std::vector<TextPiece> write_entry_pieces(const engine::WriteOutcomeEntry& entry) {
    std::vector<TextPiece> out;
    out.push_back({words_hex(entry.words), Tone::Text});
    std::visit(Overloaded{
                   [&](const engine::write_outcome::Pending&) {
                       out.push_back({" \xC2\xB7 pending", Tone::Faint});
                   },
                   [&](const engine::write_outcome::NotWritten& f) {
                       out.push_back({" \xC2\xB7 failed: " + f.text, Tone::Danger});
                   },
                   [&](const engine::write_outcome::Written& w) {
                       // Without a read-back there is nothing to compare, so the entry says
                       // "written" and claims no match.
                       if (!w.read_back) {
                           out.push_back({" \xC2\xB7 written", Tone::Muted});
                           return;
                       }
                       out.push_back({" \xC2\xB7 read back " + words_hex(*w.read_back), Tone::Muted});
                       // Compares the whole word lists, so a read-back of a different length also
                       // counts as diverging.
                       if (*w.read_back == entry.words) {
                           out.push_back({" matches", Tone::Success});
                       } else {
                           out.push_back({" diverges", Tone::Danger});
                       }
                   },
               },
               entry.outcome);
    return out;
}

}  // namespace korvel::app
