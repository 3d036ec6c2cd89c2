#pragma once
// The texts of the register inspector: what the words of a reading mean (the decode line and table,
// the word orders of a wide value, the named bits, the validity rules), the address in every notation,
// the write editor's lines, and the list of this session's writes to one register. Pure functions;
// the inspector only lays them out and colours them by their role.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/core/value.hpp"
#include "model/texts/register_text.hpp"
#include "vocab/types.hpp"

namespace korvel::engine {
struct UnitStatus;
struct WriteOutcomeEntry;
}  // namespace korvel::engine

namespace korvel::app {

// A piece of an inspector text and what it means; the theme colours it.
struct TextPiece {
    std::string text;
    Tone tone = Tone::Text;
    bool operator==(const TextPiece&) const = default;
};

// ---- Numbers ----

// The current value as an editable number: Bool "0"/"1", integers, bit sets, enum numbers and times
// of day in decimal, texts unchanged, floats and scaled values with the decimals that write the same
// words back (`write_back_number`) and no grouping.
std::string format_decoded_value(const core::Register& reg, const core::DecodedValue& value);
// `format_decoded_value` of the register's reading slot in the unit (no words when the slot is
// missing or empty).
std::string decode_reading_slot(const engine::UnitStatus& unit, std::size_t index, const core::Register& reg);

// Not finite, above 1e7 in magnitude, or not zero and below 1e-4 in magnitude.
bool implausible_number(double v);
// Exponent form with two decimals: "1.00e12", "-1.23e-5", "NaN", "inf".
std::string format_exponent2(double v);

// ---- Sections ----

enum class FirstSection : std::uint8_t { Decode, ByteOrder, None };
FirstSection first_decode_section(core::DataType type);

// The one line of the Decode section, piece by piece (each after the first has a gap before it).
std::vector<TextPiece> decode_line(const core::Register& reg, std::uint16_t first_word,
                                   const core::DecodedValue& value);

struct LabelledText {
    std::string label;
    std::string value;
    bool operator==(const LabelledText&) const = default;
};
// "int16", "uint16" and "byte-swapped (BA)" readings of the first word.
std::array<LabelledText, 3> decode_table(std::uint16_t word);

// Every word as it travels, high byte first: "41 20 00 00".
std::string wire_bytes_text(std::span<const std::uint16_t> words);
std::string_view word_order_description(core::WordOrder order);

struct ByteOrderHeader {
    std::string second;  // "bytes" or the type's name
    std::string alternative;
    bool operator==(const ByteOrderHeader&) const = default;
};
ByteOrderHeader byte_order_header(core::DataType type);

struct ByteOrderRow {
    core::WordOrder order = core::WordOrder::ABCD;
    std::string name;
    std::string second;
    std::string value;
    std::string alternative;
    bool map_order = false;  // the register's own order
    bool operator==(const ByteOrderRow&) const = default;
};
// One row per word order, in code order, for a multi-register integer or float register.
std::array<ByteOrderRow, 4> byte_order_rows(const core::Register& reg, std::span<const std::uint16_t> words);

struct NoteSection {
    std::string text;
    bool emphasised = false;
    bool operator==(const NoteSection&) const = default;
};
// "Map says **ABCD**, big endian, high word first. Only one row reads a plausible …".
std::vector<NoteSection> byte_order_note(const core::Register& reg);

// "0x" and the first word, and the second word after a blank when there is one.
std::string bits_side_text(std::span<const std::uint16_t> words);

enum class BitState : std::uint8_t { Off, On, Alarm };
struct BitNameRow {
    unsigned bit = 0;
    std::string name;
    BitState state = BitState::Off;
    std::size_t column = 0;
    std::size_t row = 0;
    bool operator==(const BitNameRow&) const = default;
};
// The named bits of a bits register in two columns; empty for other types or without names.
std::vector<BitNameRow> bit_name_rows(const core::Register& reg, std::uint16_t word);
// How many rows the named bits take.
std::size_t bit_name_row_count(const core::Register& reg);

// The Validity section; `invalid_text` is the row's rule text when the row is invalid.
struct ValidityLines {
    std::optional<std::string> sentinel;  // "{} means no reading"
    std::optional<std::string> sentinel_hint;
    std::optional<std::string> invalid_when;  // "register {} bit {} set"
    std::optional<std::string> invalid_when_hint;
    std::optional<std::string> warning;
    bool operator==(const ValidityLines&) const = default;
};
bool has_validity_section(const core::Register& reg);
ValidityLines validity_lines(const core::Register& reg, std::optional<std::string_view> invalid_text);

// ---- Write editor ----

// The side text of the "Write" heading: from the parsed write, or by the register's type.
std::string write_heading_side(const core::Register& reg, const PreparedWrite* parsed);
// "raw " … " → 0x…" of a parsed write, and " · rounded to {} (step {})" when the words stand for
// another number than the one typed (`write_rounding_text`).
std::vector<TextPiece> raw_write_line(const core::Register& reg, const PreparedWrite& parsed);
// A register whose raw value is an integer takes the nearest step of its scale: "rounded to {value}
// (step {step})" when the typed number had more decimals than that step, none otherwise.
std::optional<std::string> write_rounding_text(const core::Register& reg, const PreparedWrite& parsed);
// "range {} … {}" and the unit, when the register has both a minimum and a maximum.
std::optional<std::string> write_range_text(const core::Register& reg);
// "FC01 Read coils, packed 8 per byte, LSB first" or the discrete-input form.
std::string read_with_function_text(core::RegisterKind kind);

// What the coil write status row says of a write's progress.
struct CoilWriteStatus {
    bool finished = false;
    bool failed = false;
    std::string text;
    bool operator==(const CoilWriteStatus&) const = default;
};
CoilWriteStatus coil_write_status(const WriteLookup& progress, std::uint8_t unit);

// ---- Address block ----

// The register's width in its table: 1 in the bit tables, else its type's words.
std::uint32_t inspector_register_width(const core::Register& reg);

struct NotationRow {
    std::string label;
    std::string address;
    std::string note;
    bool operator==(const NotationRow&) const = default;
};
std::array<NotationRow, 4> address_notation_rows(std::uint16_t address, core::RegisterKind kind,
                                                 std::uint32_t width);
// The highlighted row: 0, 1 or 2 for the notation in use.
std::size_t notation_row(core::AddressNotation notation);

// ---- Writes this session ----

// Whether a write that went out with `function_code` was a write of this register kind: coils take
// FC05/FC15, holding registers FC06/FC16; nothing else is ever written.
bool write_matches_kind(std::uint8_t function_code, core::RegisterKind kind);
// The newest four writes of the unit to the register's start address and kind, newest first.
std::vector<const engine::WriteOutcomeEntry*> register_writes(
    const std::deque<engine::WriteOutcomeEntry>& outcomes, std::uint8_t unit, std::uint16_t address,
    core::RegisterKind kind);
// The wall-clock time of day of a record: local now minus the record's age in whole seconds,
// "HH:MM:SS".
std::string write_time_of_day(std::int64_t local_now_s, std::uint64_t changed_at_us, std::uint64_t at_us);
// The words written and the status of one entry, after its time.
std::vector<TextPiece> write_entry_pieces(const engine::WriteOutcomeEntry& entry);

// "0x" and every word as four upper-case hex digits, nothing between them.
std::string words_hex(std::span<const std::uint16_t> words);

}  // namespace korvel::app
