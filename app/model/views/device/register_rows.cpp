/*
 * Builds the rows of a registers table and keeps them in a cache that outlives the frame.
 * rebuild_register_rows compares the cache's key with its inputs and then does nothing, refreshes
 * just the changed rows, or rebuilds everything including the read plan and its texts. Both kinds
 * of rebuild go through build_row, which has assess judge the reading and then formats the cells.
 * cache.sources runs parallel to cache.rows and records what each row was built from, so the two
 * must change together. The remaining functions read slots and finished rows for this code and for
 * other views.
 */
#include "model/views/device/register_rows.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/overloaded.hpp"
#include "korvel/core/register_request.hpp"
#include "korvel/core/value.hpp"
#include "model/texts/register_text.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {
namespace {

using core::DataTypeKind;
using core::RegisterKind;

// Upper bound on the words slot_words hands out, whatever count a slot carries.
constexpr std::size_t kMaxWords = 16;
constexpr std::uint64_t kStaleIntervals = 3;
// Floor for the interval in the staleness limit: with an interval of 0 the limit would be 0, and a
// reading one microsecond behind the newest would already be stale.
constexpr std::uint32_t kMinIntervalMs = 100;

// Compares ownership, not addresses, so a new map allocated where a freed one stood is not taken
// for the old one.
bool same_map(const std::weak_ptr<const core::Map>& kept, const std::shared_ptr<const core::Map>& map) {
    return !kept.owner_before(map) && !map.owner_before(kept);
}

// Characters of a UTF-8 text: every byte that does not continue a sequence.
std::size_t char_count(std::string_view text) {
    // "é" is the bytes C3 A9; A9 masked with C0 gives 80 and is skipped, so the text counts as one
    // character.
    return std::size_t(std::count_if(text.begin(), text.end(),
                                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// For values that are not finite: a finite one would come out as "inf" or "-inf".
std::string float_text(double v) {
    if (std::isnan(v)) return "NaN";
    return v < 0 ? "-inf" : "inf";
}

using WordsByAddress = std::unordered_map<std::uint16_t, std::uint16_t>;

// A unit that backs off, answered with an exception or is not polled gives no fresh readings.
bool unit_readings_fresh(const engine::UnitState& state) {
    // There is no catch-all handler, so a new unit state does not compile until its freshness is
    // decided here.
    return std::visit(core::Overloaded{
                          [](const engine::unit_state::Waiting&) { return true; },
                          [](const engine::unit_state::Polled&) { return true; },
                          [](const engine::unit_state::BackingOff&) { return false; },
                          [](const engine::unit_state::Exception&) { return false; },
                          [](const engine::unit_state::Disabled&) { return false; },
                      },
                      state);
}

// Whether a reading is older than the unit's newest by more than three poll intervals.
bool rows_left_behind(const engine::ValueSlot& slot, const engine::UnitStatus& unit, std::uint64_t newest) {
    // In microseconds: an interval of 1000 ms gives 3,000,000, and one of 20 ms counts as 100 ms
    // and gives 300,000. The product is 64 bits wide, so a large interval cannot overflow it.
    const std::uint64_t limit = kStaleIntervals * 1000u * std::max(unit.interval, kMinIntervalMs);
    // The comparison guards the unsigned subtraction, which would wrap to a huge age for a slot
    // newer than `newest`.
    return slot.at_us < newest && newest - slot.at_us > limit;
}

// Staleness is settled before validity, so a stale row is not flagged invalid here. Of the
// validity rules the first that matches supplies the reason text.
RowValidity assess(const core::Register& reg, const engine::ValueSlot* slot, const engine::UnitStatus& unit,
                   bool link_up, std::uint64_t newest, const WordsByAddress& words_by_address) {
    // The unit's state and its newest reading stand still while the link is down, so neither tells.
    if (!slot || !link_up || !unit_readings_fresh(unit.state)) return RowValidity::stale();
    if (rows_left_behind(*slot, unit, newest)) return RowValidity::stale();
    const auto words = slot_words(*slot);
    if (words.empty()) return RowValidity::ok();

    // The rules below test the raw value, before the register's scale is applied.
    const core::Value raw = core::decode_raw_value(words, reg.type, reg.order);
    if (const auto s = core::matching_sentinel(reg, words, raw))
        return RowValidity::invalid(fmt::format("sentinel {}", *s));
    // A word has bits 0 to 15, so a rule naming a higher bit is passed over. With bit 3, a status
    // word of 0x0008 shifted right by 3 leaves 1 and flags the reading. A status register with no
    // reading in words_by_address leaves the reading unflagged.
    if (reg.invalid_when && reg.invalid_when->bit < 16) {
        const auto it = words_by_address.find(reg.invalid_when->address);
        if (it != words_by_address.end() && ((it->second >> reg.invalid_when->bit) & 1u) != 0)
            return RowValidity::invalid(fmt::format("status bit {} of register {} is set",
                                                    reg.invalid_when->bit, reg.invalid_when->address));
    }
    // Tested after the sentinels, so a value that is also a declared sentinel is reported as that
    // sentinel.
    if (const auto* f = std::get_if<core::raw_value::Float>(&raw); f && !std::isfinite(f->value))
        return RowValidity::invalid(float_text(f->value));
    // A BCD register whose raw value decodes to text instead of a number held a word with a digit
    // above 9.
    if (reg.type.kind == DataTypeKind::Bcd16) {
        if (const auto* t = std::get_if<core::raw_value::Text>(&raw))
            return RowValidity::invalid(fmt::format("{} is not BCD", t->text));
    }
    return RowValidity::ok();
}

std::string type_text(core::DataType t) {
    switch (t.kind) {
        case DataTypeKind::Enum:
            return "uint16 enum";
        case DataTypeKind::TimeOfDay:
            return "uint16 h:mm";
        default:
            return core::fmt_data_type(t);
    }
}

// The kinds listed first get an empty cell even if the register carries a scale.
std::string scale_column_text(const core::Register& reg) {
    switch (reg.type.kind) {
        case DataTypeKind::Bool:
        case DataTypeKind::Bits:
        case DataTypeKind::Enum:
        case DataTypeKind::TimeOfDay:
        case DataTypeKind::Ascii:
            return {};
        default:
            break;
    }
    if (reg.scale.effective_multiplier() == 1.0) return {};
    // The separating space belongs to the text, so an unscaled register leaves no stray blank.
    return " " + core::fmt_scale(reg.scale);
}

// Appends without clearing `out`: the words 0x0012 and 0xABCD add "0012 ABCD".
void push_hex_words(std::string& out, std::span<const std::uint16_t> words) {
    for (std::size_t n = 0; n < words.size(); ++n) {
        if (n > 0) out += ' ';
        fmt::format_to(std::back_inserter(out), "{:04X}", words[n]);
    }
}

// Fills one row from scratch. The slot may be null: the row then has its address, and its type,
// scale and order texts in a register table, but no value, and assess marks it stale.
RegisterRow build_row(const core::Register& reg, std::size_t index, const engine::ValueSlot* slot,
                      const engine::UnitStatus& unit, bool link_up, std::uint64_t newest,
                      const WordsByAddress& words_by_address, core::AddressNotation notation,
                      bool bit_table) {
    RegisterRow row;
    push_register_address(row.address_text, reg, notation);
    row.validity = assess(reg, slot, unit, link_up, newest, words_by_address);
    row.register_index = index;
    const auto words = slot ? slot_words(*slot) : std::span<const std::uint16_t>{};
    if (bit_table) {
        row.bit_read = !words.empty();
        row.bit_on = row.bit_read && words[0] != 0;
        // A bit that was never read also gets "0000"; bit_read is what tells it from one read as
        // OFF.
        row.raw_hex = row.bit_on ? "FF00" : "0000";
        return row;
    }
    row.type_text = type_text(reg.type);
    row.scale_text = scale_column_text(reg);
    if (core::has_word_order(reg.type)) row.order_text = std::string(core::fmt_word_order(reg.order));
    // From here on `decoded` stays unset, which readers of the row take as having no value to
    // format.
    if (words.empty()) return row;

    push_hex_words(row.raw_hex, words);
    const core::DecodedValue& decoded = row.decoded.emplace(core::decode_register_value(reg, words));
    if (reg.type.kind != DataTypeKind::Float32 && reg.type.kind != DataTypeKind::Float64) {
        // A bit pattern shows its first word as a plain number, so 0x0005 becomes "5"; the two
        // float types leave raw_decimal empty.
        if (std::holds_alternative<core::raw_value::Bits>(decoded.raw))
            row.raw_decimal = fmt::format("{}", words[0]);
        else
            row.raw_decimal = core::fmt_raw_value(decoded.raw);
    }
    row.value_style = format_register_value(reg, decoded, row.value_text, row.value_suffix);
    return row;
}

// Records what a row takes from its slot. The reading's time is left out on purpose: a newer
// reading with the same words compares equal and costs no rebuild. Staleness is included because
// it can change while the words stay the same.
RowSource rows_source(const engine::ValueSlot* slot, const engine::UnitStatus& unit, std::uint64_t newest) {
    RowSource s;
    if (!slot) return s;
    s.present = true;
    s.count = slot->count;
    s.words = slot->words;
    s.stale = rows_left_behind(*slot, unit, newest);
    return s;
}

// Looks at the filled slots of the whole unit, not just the shown kind, so a table whose reads
// fall behind the others is noticed. With no filled slot the result is 0, and nothing counts as
// left behind.
std::uint64_t rows_newest_reading(const engine::UnitStatus& unit) {
    std::uint64_t newest = 0;
    for (const engine::ValueSlot& s : unit.values)
        if (s.present) newest = std::max(newest, s.at_us);
    return newest;
}

// The rows whose reading (or its staleness) changed since they were built, rebuilt in place; the rest
// stand as they are. Only for a cache whose every other key still holds and whose rows read no other
// register's words.
void rows_rebuild_changed(RegisterRowCache& cache, const engine::UnitStatus& unit, const core::Map& map,
                          core::AddressNotation notation, core::RegisterKind kind) {
    // Must come before the loop, since each row's staleness is measured against it.
    cache.newest_reading_us = rows_newest_reading(unit);
    // An empty lookup is enough because the caller takes this path only when no shown register has
    // an invalid_when rule.
    static const WordsByAddress no_words;
    const bool bit_table = is_bit_table(kind);
    for (std::size_t k = 0; k < cache.rows.size(); ++k) {
        const auto index = static_cast<std::size_t>(cache.rows[k].register_index);
        const engine::ValueSlot* slot = filled_slot(unit, index);
        RowSource now = rows_source(slot, unit, cache.newest_reading_us);
        if (now == cache.sources[k]) continue;
        // The index is used unchecked: the caller has established that the rows were built from
        // this same map.
        cache.rows[k] = build_row(map.registers[index], index, slot, unit, cache.link_up,
                                  cache.newest_reading_us, no_words, notation, bit_table);
        cache.sources[k] = now;
    }
}

std::string range_text(std::span<const core::ReadBlock> plan, core::AddressNotation notation) {
    std::string out;
    for (const core::ReadBlock& b : plan) {
        if (!out.empty()) out += ", ";
        // A block with count 0 is shown as one address. The end is inclusive and worked out in 32
        // bits before it is capped: start 100 with count 10 ends at 109, and start 65530 with
        // count 10 ends at 65535 instead of wrapping.
        const std::uint32_t count = std::max<std::uint32_t>(b.count, 1);
        const auto end = std::uint16_t(std::min<std::uint32_t>(std::uint32_t(b.start) + count - 1, 65535));
        out += core::format_register_address(b.start, b.kind, notation);
        out += "\u2013";
        out += core::format_register_address(end, b.kind, notation);
    }
    return out;
}

// Two holding register blocks might read "2 reads · FC03 0+10, FC03 40+2". The starts are the
// plain protocol addresses, whereas range_text follows the chosen notation.
std::string plan_text(std::span<const core::ReadBlock> plan) {
    std::string out = fmt::format("{} {} \u00B7 ", plan.size(), plan.size() == 1 ? "read" : "reads");
    for (std::size_t n = 0; n < plan.size(); ++n) {
        if (n > 0) out += ", ";
        fmt::format_to(std::back_inserter(out), "FC{:02} {}+{}", core::read_function_code(plan[n].kind),
                       plan[n].start, plan[n].count);
    }
    return out;
}

}  // namespace

// The pointer leads into unit.values and is good only while that container is unchanged. An index
// past its end counts as not filled, so the values may be fewer than the map's registers.
const engine::ValueSlot* filled_slot(const engine::UnitStatus& unit, std::size_t index) {
    if (index >= unit.values.size()) return nullptr;
    const engine::ValueSlot& s = unit.values[index];
    return s.present ? &s : nullptr;
}

std::span<const std::uint16_t> slot_words(const engine::ValueSlot& s) {
    return std::span<const std::uint16_t>(s.words.data(), std::min<std::size_t>(s.count, kMaxWords));
}

std::span<const std::uint16_t> reading_words(const engine::UnitStatus& unit, std::size_t index) {
    const engine::ValueSlot* s = filled_slot(unit, index);
    return s ? slot_words(*s) : std::span<const std::uint16_t>{};
}

// The unit itself is not part of the key compared here. A caller that reuses the cache for another
// unit must reset cache.notation first, as begin_registers_frame does, or equal revisions would
// keep the other unit's rows.
void rebuild_register_rows(RegisterRowCache& cache, std::uint64_t revision, core::AddressNotation notation,
                           core::RegisterKind kind, const engine::UnitStatus& unit,
                           const std::shared_ptr<const core::Map>& map, const engine::LinkState& link) {
    const bool link_up = link_carries_readings(link);
    const bool same_rows = cache.notation == notation && cache.kind == kind && cache.link_up == link_up &&
                           same_map(cache.map_identity, map);
    if (same_rows && cache.revision == revision) return;
    // A new revision of the same unit's rows: only the readings that changed cost.
    const bool fresh = unit_readings_fresh(unit.state);
    // Refreshing in place needs everything outside a row's own slot to be unchanged. A link or
    // unit that turns fresh or stale affects all rows, a new interval moves the staleness limit,
    // and a status register can change the verdict on a row whose own words did not change.
    if (same_rows && map && link_up && fresh && cache.unit_fresh && cache.interval == unit.interval &&
        !cache.reads_other_registers && cache.sources.size() == cache.rows.size()) {
        cache.revision = revision;
        rows_rebuild_changed(cache, unit, *map, notation, kind);
        return;
    }
    cache.revision = revision;
    cache.unit_fresh = fresh;
    cache.interval = unit.interval;
    cache.link_up = link_up;
    cache.notation = notation;
    cache.kind = kind;
    cache.map_identity = map;

    static const core::Map no_map;
    const core::Map& m = map ? *map : no_map;
    const std::span<const core::Register> regs(m.registers);

    cache.plan = core::plan_read_blocks_for_kind(m, kind);
    cache.range_text = range_text(cache.plan, notation);
    cache.plan_text = plan_text(cache.plan);

    cache.newest_reading_us = rows_newest_reading(unit);

    // Collected before any row is built, because a status register may come later in the map than
    // the registers it qualifies. Only the shown kind goes in, as the same address can exist in
    // several kinds.
    WordsByAddress words_by_address;
    for (std::size_t i = 0; i < regs.size(); ++i) {
        if (regs[i].kind != kind) continue;
        const engine::ValueSlot* s = filled_slot(unit, i);
        if (!s) continue;
        const auto words = slot_words(*s);
        // A register at address 100 with two words fills 100 and 101; where registers overlap, the
        // later one in the map wins.
        for (std::size_t n = 0; n < words.size(); ++n)
            words_by_address[std::uint16_t(regs[i].address + n)] = words[n];
    }

    const bool bit_table = is_bit_table(kind);
    cache.rows.clear();
    cache.sources.clear();
    cache.reads_other_registers = false;
    for (const core::Register* r : core::registers_of_kind_sorted(regs, kind)) {
        // The index comes from pointer distance, so registers_of_kind_sorted has to return
        // pointers into `regs`, not to copies.
        const auto index = std::size_t(r - regs.data());
        const engine::ValueSlot* slot = filled_slot(unit, index);
        cache.rows.push_back(build_row(*r, index, slot, unit, link_up, cache.newest_reading_us,
                                       words_by_address, notation, bit_table));
        cache.sources.push_back(rows_source(slot, unit, cache.newest_reading_us));
        if (r->invalid_when) cache.reads_other_registers = true;
    }

    // Address texts depend on the map, kind and notation but not on readings, so the in-place
    // refresh can leave this as it is. Among equally wide texts the first is kept, and an empty
    // table leaves it empty.
    cache.widest_address.clear();
    std::size_t widest = 0;
    for (const RegisterRow& row : cache.rows) {
        const std::size_t n = char_count(row.address_text);
        if (n > widest) {
            widest = n;
            cache.widest_address = row.address_text;
        }
    }
}

bool is_bit_table(core::RegisterKind kind) {
    return kind == RegisterKind::Coil || kind == RegisterKind::Discrete;
}

bool row_stale(const RegisterRow& row) {
    return !row.validity || row.validity->state == RowValidity::State::Stale;
}

bool row_invalid(const RegisterRow& row) {
    return row.validity && row.validity->state == RowValidity::State::Invalid;
}

Tone row_value_tone(const RegisterRow& row) {
    // Stale is tested first, so a row that was never assessed is faint as well.
    if (row_stale(row)) return Tone::Faint;
    if (row_invalid(row)) return Tone::Danger;
    // Rows without a formatted value, bit rows among them, have no style and take the number tone.
    if (!row.value_style) return Tone::Number;
    switch (*row.value_style) {
        case ValueStyle::FreeText:
            return Tone::String;
        case ValueStyle::Word:
            return Tone::Keyword;
        case ValueStyle::Number:
        case ValueStyle::BitPattern:
            break;
    }
    return Tone::Number;
}

// The pointer leads into `map` and must not outlive it.
const core::Register* row_register(const RegisterRow& row, const core::Map& map) {
    return row.register_index < map.registers.size() ? &map.registers[row.register_index] : nullptr;
}

const core::Register* row_register(const RegisterRow& row, const core::Map* map) {
    return map ? row_register(row, *map) : nullptr;
}

}  // namespace korvel::app
