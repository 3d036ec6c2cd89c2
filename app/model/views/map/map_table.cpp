/*
 * Turns registers into the texts of a grid and typed or picked texts back into register fields.
 * map_grid_cell writes a cell, apply_register_cell parses one, and both switch on the same column
 * numbers, which are the positions in kMapColumns. Edits and picks go through map_apply_to_draft,
 * which moves the generation and sets the dirty flag only if the register really changed.
 * map_widest_address relies on that generation to know when its stored text is out of date. A
 * refused text leaves the register as it was.
 */
#include "model/views/map/map_table.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "korvel/core/csv_cells.hpp"
#include "korvel/core/text.hpp"

namespace korvel::app {

// The position of an entry is its column number in map_column_list, map_grid_cell and
// apply_register_cell, so reordering or inserting here means changing those switches too.
const std::array<MapColumnSpec, kMapColumnCount> kMapColumns = {{
    {"address", kMapAddressMinWidth, false, false, 0, ColumnRank::Answer},
    {"name", 150, false, false, 100, ColumnRank::Answer, true},
    {"label", 140, false, true, 36, ColumnRank::Extra, true},
    {"kind", 104, false, false, 56, ColumnRank::Extra},
    {"type", 124, false, false, 96, ColumnRank::Answer},
    {"order", 74, false, false, 40, ColumnRank::Extra},
    {"scale", 76, false, false, 40, ColumnRank::Extra},
    {"offset", 64, true, false, 40, ColumnRank::Extra},
    {"unit", 60, false, false, 52, ColumnRank::Answer},
    {"access", 66, false, false, 0, ColumnRank::Answer},
    {"min", 70, true, false, 44, ColumnRank::Extra},
    {"max", 70, true, false, 44, ColumnRank::Extra},
    {"sentinel", 90, false, false, 56, ColumnRank::Extra},
}};

namespace {

// Shown for an absent value and also read back as one, so committing an untouched empty cell
// changes nothing.
constexpr std::string_view kMapDash = "\xE2\x80\x94";  // — of an empty cell
constexpr std::string_view kMapMinus = "\xE2\x88\x92";  // U+2212

// Picked entries are parsed like typed text, so each spelling in these lists has to be one that
// apply_register_cell accepts; a refused pick is dropped without a message.
constexpr std::array<std::string_view, 4> kMapKinds{"holding", "input", "coil", "discrete"};
constexpr std::array<std::string_view, 13> kMapTypes{"bool",  "int16", "uint16", "int32",       "uint32",
                                                     "float32", "int64", "uint64", "float64",   "bits",
                                                     "enum",  "time_of_day", "bcd16"};
constexpr std::array<std::string_view, 4> kMapOrders{"ABCD", "CDAB", "BADC", "DCBA"};
constexpr std::array<std::string_view, 2> kMapAccess{"r", "rw"};

// Works on bytes: the three bytes of U+2212 become one "-", and other bytes, including those of
// longer characters, are copied as they are.
std::string map_minus_to_ascii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, kMapMinus.size()) == kMapMinus) {
            out += '-';
            i += kMapMinus.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Decodes whole code points, so spaces outside ASCII are found too; next_code_point moves i
// forward.
bool map_has_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (core::is_unicode_space(core::next_code_point(text, i))) return true;
    return false;
}

void map_optional_number(std::string& out, const std::optional<double>& v) {
    out += v ? core::fmt_f64(*v) : std::string(kMapDash);
}

// A signed 64-bit integer, decimal or "0x" hexadecimal.
std::optional<std::int64_t> map_read_integer(std::string_view item) {
    // In hexadecimal the sign comes after the prefix: 0x-1 is -1, while -0x1 is read as decimal
    // and refused at the x. A leading plus is accepted only in decimal.
    int base = 10;
    std::string digits(item);
    bool negative = false;
    std::string_view body = digits;
    if (item.size() >= 2 && item[0] == '0' && (item[1] == 'x' || item[1] == 'X')) {
        base = 16;
        body = std::string_view(digits).substr(2);
        if (!body.empty() && body[0] == '-') {
            negative = true;
            body.remove_prefix(1);
        }
    } else if (!body.empty() && body[0] == '-') {
        negative = true;
        body.remove_prefix(1);
    } else if (!body.empty() && body[0] == '+') {
        body.remove_prefix(1);
    }
    if (body.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : body) {
        std::uint64_t d = 0;
        if (base == 10) {
            if (!core::is_ascii_digit(c)) return std::nullopt;
            d = std::uint64_t(c - '0');
        } else {
            const auto h = core::hex_digit_value(c);
            if (!h) return std::nullopt;
            d = *h;
        }
        // Tests before multiplying whether v * base + d still fits in 64 unsigned bits, since
        // afterwards the wrapped value would look valid.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / std::uint64_t(base)) return std::nullopt;
        v = v * std::uint64_t(base) + d;
    }
    // The negative side reaches one further: -9223372036854775808 is accepted, 9223372036854775808
    // is not, and neither is 0x8000000000000000.
    const std::uint64_t limit = negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
    if (v > limit) return std::nullopt;
    // The magnitude 2^63 has no positive signed counterpart to negate, so the minimum is returned
    // directly.
    if (negative) return v == limit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(v);
    return std::int64_t(v);
}

// Reads a list split by spaces, tabs, commas or semicolons: "-1, 0x7FFF;5" gives -1, 32767 and 5.
// The values are collected aside and stored only once all are read, so one bad item keeps the old
// list.
std::optional<std::string> map_apply_sentinel(core::Register& r, std::string_view text) {
    if (text.empty() || text == kMapDash) {
        r.sentinel.clear();
        return std::nullopt;
    }
    std::vector<std::int64_t> values;
    std::size_t i = 0;
    const auto separator = [](char c) { return c == ' ' || c == ',' || c == ';' || c == '\t'; };
    while (i < text.size()) {
        while (i < text.size() && separator(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !separator(text[i])) ++i;
        // Trailing separators leave no item behind them; without this an empty item would be
        // refused as a number.
        if (i == start) break;
        const std::string_view item = text.substr(start, i - start);
        const auto v = map_read_integer(map_minus_to_ascii(item));
        if (!v) return fmt::format("not a whole number: {}", item);
        values.push_back(*v);
    }
    r.sentinel = std::move(values);
    return std::nullopt;
}

}  // namespace

// None gives an empty span, which apply_map_cell_pick takes as a column without choices.
std::span<const std::string_view> map_choice_list(MapChoiceList list) {
    switch (list) {
        case MapChoiceList::Kind:
            return kMapKinds;
        case MapChoiceList::Type:
            return kMapTypes;
        case MapChoiceList::Order:
            return kMapOrders;
        case MapChoiceList::Access:
            return kMapAccess;
        case MapChoiceList::None:
            break;
    }
    return {};
}

MapChoiceList map_column_list(std::size_t column) {
    switch (column) {
        case 3:
            return MapChoiceList::Kind;
        case 4:
            return MapChoiceList::Type;
        case 5:
            return MapChoiceList::Order;
        case 9:
            return MapChoiceList::Access;
        default:
            return MapChoiceList::None;
    }
}

// The kind is tested as well as the type, so a coil or discrete input has no order whatever its
// type says.
bool map_register_has_order(const core::Register& r) {
    return (r.kind == core::RegisterKind::Input || r.kind == core::RegisterKind::Holding) &&
           core::has_word_order(r.type);
}

// Appends to out rather than replacing it, so a caller that wants only this text clears the buffer
// first, as map_widest_address does.
void register_address_text(const core::Register& r, core::AddressNotation notation, std::string& out) {
    out += core::format_register_address(r.address, r.kind, notation);
    const std::uint32_t width = core::register_width(r);
    const bool words = r.kind == core::RegisterKind::Input || r.kind == core::RegisterKind::Holding;
    // Computed in 32 bits so that it cannot wrap: two words at 65535 give 65536, which is outside
    // the table, and only the start is shown.
    const std::uint32_t last = std::uint32_t(r.address) + width - 1;
    if (words && width > 1 && last <= 65535) {
        out += "\xE2\x80\x93";
        out += core::format_register_address(std::uint16_t(last), r.kind, notation);
    }
}

std::string register_address_text(const core::Register& r, core::AddressNotation notation) {
    std::string out;
    register_address_text(r, notation, out);
    return out;
}

void map_grid_cell(const core::Register& r, std::size_t column, core::AddressNotation notation, MapCell& c) {
    // The cell is reused between calls, so every field is set again here; the values suit the
    // number columns, and the other cases override what differs.
    c.text.clear();
    c.kind = MapCellKind::Text;
    c.list = map_column_list(column);
    c.tone = Tone::Number;
    c.proportional = false;
    switch (column) {
        case 0:
            register_address_text(r, notation, c.text);
            c.kind = MapCellKind::ReadOnly;
            break;
        case 1:
            c.text = r.name;
            c.tone = Tone::Text;
            break;
        case 2:
            c.text = r.label;
            c.tone = Tone::Text;
            c.proportional = true;
            break;
        case 3:
            c.text = core::fmt_register_kind(r.kind);
            c.kind = MapCellKind::Choice;
            c.tone = Tone::Keyword;
            break;
        case 4:
            c.text = core::fmt_data_type(r.type);
            c.kind = MapCellKind::Choice;
            c.tone = Tone::Keyword;
            break;
        case 5:
            if (map_register_has_order(r)) {
                c.text = core::fmt_word_order(r.order);
                c.kind = MapCellKind::Choice;
            } else {
                // An order would mean nothing for this register, so the cell also loses the choice
                // list that its column normally has.
                c.text = kMapDash;
                c.kind = MapCellKind::ReadOnly;
                c.list = MapChoiceList::None;
            }
            c.tone = Tone::Keyword;
            break;
        case 6:
            c.text = core::fmt_scale(r.scale);
            break;
        case 7:
            c.text = core::fmt_f64(r.offset);
            break;
        case 8:
            c.text = r.unit;
            c.tone = Tone::Text;
            break;
        case 9:
            c.text = r.writable ? "rw" : "r";
            c.kind = MapCellKind::Choice;
            c.tone = r.writable ? Tone::Keyword : Tone::Faint;
            break;
        case 10:
            map_optional_number(c.text, r.min);
            break;
        case 11:
            map_optional_number(c.text, r.max);
            break;
        // Column 12 and anything above it. The ", " between the values is a separator that
        // map_apply_sentinel accepts, so the shown text can be committed again.
        default:
            if (r.sentinel.empty()) {
                c.text = kMapDash;
            } else {
                for (std::size_t i = 0; i < r.sentinel.size(); ++i) {
                    if (i) c.text += ", ";
                    c.text += std::to_string(r.sentinel[i]);
                }
            }
            break;
    }
    // Comes after the switch so that it overrides the tone a column chose, such as the keyword
    // tone of an order that does not apply.
    if (c.text == kMapDash) c.tone = Tone::Faint;
}

core::Result<double, std::string> parse_cell_number(std::string_view text) {
    const std::string t = map_minus_to_ascii(core::trim(text));
    std::string_view body = t;
    // from_chars takes a minus but no leading plus, so the plus is dropped first.
    if (!body.empty() && body[0] == '+') body.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // The whole text must be consumed: "12abc" parses as 12 but stops early and is refused. A
    // value too large for a double is refused through ec.
    if (body.empty() || ec != std::errc() || end != body.data() + body.size())
        return core::err(fmt::format("not a number: {}", t));
    // from_chars also reads "inf" and "nan", which get this far without an error.
    if (!std::isfinite(v)) return core::err(std::string("not a finite number"));
    return v;
}

// Each case parses into a local first and assigns only on success, which is what keeps the
// register unchanged on a refusal. The text is trimmed once here for all columns.
std::optional<std::string> apply_register_cell(core::Register& r, std::size_t column, std::string_view raw) {
    const std::string_view text = core::trim(raw);
    // Shared by min and max, which can be absent: an empty text, "-" or the dash removes the limit
    // rather than setting it to 0.
    const auto number = [&](std::optional<double>& field) -> std::optional<std::string> {
        if (text.empty() || text == "-" || text == kMapDash) {
            field.reset();
            return std::nullopt;
        }
        auto v = parse_cell_number(text);
        if (!v) return v.error();
        field = *v;
        return std::nullopt;
    };
    // Columns above 12 are treated as the sentinel, as in map_grid_cell; column 0 falls to the
    // default and is refused.
    switch (std::min<std::size_t>(column, 12)) {
        case 1:
            if (text.empty() || map_has_space(text)) return std::string("a name is one word, e.g. temp_room");
            r.name = std::string(text);
            return std::nullopt;
        case 2:
            r.label = std::string(text);
            return std::nullopt;
        case 3: {
            auto k = core::parse_register_kind(text);
            if (!k) return k.error();
            r.kind = *k;
            return std::nullopt;
        }
        case 4: {
            auto t = core::parse_data_type(text);
            if (!t) return core::unknown_data_type_message(t.error());
            r.type = *t;
            return std::nullopt;
        }
        case 5: {
            // The dash is what the grid shows where no order applies, so it keeps the stored order
            // instead of being refused.
            if (text == kMapDash) return std::nullopt;
            auto o = core::parse_word_order(text);
            if (!o) return o.error();
            r.order = *o;
            return std::nullopt;
        }
        case 6: {
            auto s = core::parse_scale(text);
            if (!s) return s.error();
            r.scale = *s;
            return std::nullopt;
        }
        case 7: {
            // An offset is not optional, so clearing the cell means 0, unlike min and max.
            if (text.empty() || text == kMapDash) {
                r.offset = 0;
                return std::nullopt;
            }
            auto v = parse_cell_number(text);
            if (!v) return v.error();
            r.offset = *v;
            return std::nullopt;
        }
        case 8:
            r.unit = std::string(text);
            return std::nullopt;
        case 9: {
            // Clearing the cell makes the register read-only.
            if (text.empty()) {
                r.writable = false;
                return std::nullopt;
            }
            const std::string lower = core::to_ascii_lower(text);
            if (lower == "r" || lower == "ro" || lower == "no" || lower == "false") {
                r.writable = false;
            } else if (lower == "w" || lower == "rw" || lower == "yes" || lower == "true" || lower == "writable") {
                r.writable = true;
            } else {
                return fmt::format("access is r or rw, not {}", lower);
            }
            return std::nullopt;
        }
        case 10:
            return number(r.min);
        case 11:
            return number(r.max);
        case 12:
            return map_apply_sentinel(r, text);
        default:
            return std::string("the address is not edited here");
    }
}

// Returns a reference into the state, which is replaced at the next measurement, so callers should
// not hold it across changes to the draft.
const std::string& map_widest_address(MapEditorState& s, core::AddressNotation notation) {
    // Static so that the reference returned without a draft stays valid.
    static const std::string none;
    if (!s.draft) return none;
    const std::size_t count = s.draft->registers.size();
    // All three keys must match: the notation changes the texts without touching the draft, so the
    // generation alone would not notice it.
    if (s.address_width && s.address_width->generation == s.generation && s.address_width->notation == notation &&
        s.address_width->count == count)
        return s.address_width->widest;
    MapAddressWidth w{s.generation, notation, count, {}};
    std::size_t most = 0;
    std::string text;
    for (const core::Register& r : s.draft->registers) {
        text.clear();
        register_address_text(r, notation, text);
        // Counts characters, not bytes, because the en dash of a range takes three bytes but one
        // place.
        const std::size_t chars = core::code_point_count(text);
        if (chars > most) {
            most = chars;
            w.widest = text;
        }
    }
    s.address_width = std::move(w);
    return s.address_width->widest;
}

namespace {

// Applies a text to a register and marks the draft changed only when the register changed.
std::optional<std::string> map_apply_to_draft(MapEditorState& s, std::size_t row, std::size_t column,
                                              std::string_view text) {
    core::Register& r = s.draft->registers[row];
    // Kept for comparison: typing 2.0 over an offset of 2 parses to the same value, so the draft
    // is not marked changed and cached values stay good.
    const core::Register before = r;
    if (auto refused = apply_register_cell(r, column, text)) return refused;
    if (!(r == before)) {
        ++s.generation;
        s.dirty = true;
    }
    return std::nullopt;
}

}  // namespace

ViewOutcome apply_map_cell_edit(MapEditorState& s, std::size_t row, std::size_t column, std::string text) {
    ViewOutcome out;
    // The row may no longer exist when the edit arrives; it is then ignored without a toast.
    if (!s.draft || row >= s.draft->registers.size()) return out;
    if (auto refused = map_apply_to_draft(s, row, column, text)) {
        // The text is moved only now, after the attempt that read it through a view, so the user
        // gets back exactly what was typed.
        s.cell_edit = CellEdit{row, column, std::move(text), true, true};
        out.toast = failed_toast("Not applied", std::move(*refused));
    }
    return out;
}

void apply_map_cell_pick(MapEditorState& s, std::size_t row, std::size_t column, std::size_t index) {
    if (!s.draft || row >= s.draft->registers.size()) return;
    const std::span<const std::string_view> list = map_choice_list(map_column_list(column));
    // Covers both a column without a list and an index past its end, so the lookup below stays in
    // range.
    if (list.empty() || index >= list.size()) return;
    // Picking the entry that is already set leaves the generation and the dirty flag alone.
    map_apply_to_draft(s, row, column, list[index]);
}

}  // namespace korvel::app
