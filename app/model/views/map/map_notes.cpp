/*
 * Checks a register map and turns the findings into the notes row. Validation looks at the map's
 * header values, then at each register alone, then at neighbours within each register kind, and
 * sorts what it found by severity. The notes start with the read plan and mix those issues with
 * short confirmations, which appear when no issue text contains a certain word, so the wording of
 * the issues is part of the logic. The finished list is cached by draft generation and address
 * notation.
 */
#include "model/views/map/map_notes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "korvel/core/planner.hpp"
#include "korvel/core/register_request.hpp"
#include "korvel/core/text.hpp"

namespace korvel::app {
namespace {

using core::DataTypeKind;
using core::RegisterKind;

// The planner reads through gaps up to this many addresses within one request.
constexpr std::uint32_t kNotesReadThroughGap = 8;
// An ascii reading holds at most this many words, so this many characters.
constexpr std::uint32_t kNotesAsciiWords = 16;
// Two characters fit in a 16-bit word, so 16 words hold 32 characters.
constexpr std::uint32_t kNotesAsciiChars = kNotesAsciiWords * 2;

// Input and holding registers are made of 16-bit words; coils and discrete inputs are single bits.
// The width and type checks below depend on this split.
bool notes_has_words_table(RegisterKind kind) {
    return kind == RegisterKind::Input || kind == RegisterKind::Holding;
}

// Types a writable register needs limits for: everything numeric (not bool, not ascii).
bool notes_wants_limits(DataTypeKind kind) {
    return kind != DataTypeKind::Bool && kind != DataTypeKind::Ascii;
}

// Both ends are inclusive.
struct NotesRange {
    std::int64_t low;
    std::int64_t high;
};

// The values a sentinel of the type may take; types a sentinel means nothing for have none.
std::optional<NotesRange> notes_sentinel_range(DataTypeKind kind) {
    constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
    switch (kind) {
        case DataTypeKind::Int16:
        case DataTypeKind::Enum:
            return NotesRange{-32768, 65535};  // raw or signed forms both pass
        case DataTypeKind::Uint16:
        case DataTypeKind::Bits:
        case DataTypeKind::TimeOfDay:
        case DataTypeKind::Bcd16:
            return NotesRange{0, 65535};
        case DataTypeKind::Int32:
            return NotesRange{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
        case DataTypeKind::Uint32:
            return NotesRange{0, std::numeric_limits<std::uint32_t>::max()};
        case DataTypeKind::Int64:
            return NotesRange{std::numeric_limits<std::int64_t>::min(), i64_max};
        case DataTypeKind::Uint64:
            // Sentinels are held as signed 64-bit numbers, so the upper half of the unsigned range
            // cannot be written and the limit is the signed maximum.
            return NotesRange{0, i64_max};
        case DataTypeKind::Bool:
        case DataTypeKind::Float32:
        case DataTypeKind::Float64:
        case DataTypeKind::Ascii:
            // No range means a sentinel says nothing for these types, which the caller reports as
            // a warning and not as an error.
            return std::nullopt;
    }
    return std::nullopt;
}

bool notes_is_bad_factor(double factor) {
    return factor == 0.0 || !std::isfinite(factor);
}

// Checks one register and appends its issues. `names` collects the names met so far across calls
// and holds views into the map's own strings, so the map must stay alive and unchanged while the
// set is in use.
void notes_check_register(const core::Map& map, const core::Register& r,
                          std::unordered_set<std::string_view>& names, std::vector<MapIssue>& out) {
    const auto add = [&out](IssueSeverity severity, std::string text) {
        out.push_back(MapIssue{std::move(text), severity});
    };
    const std::string& name = r.name;
    const std::uint32_t width = core::register_width(r);
    const DataTypeKind type = r.type.kind;

    if (name.empty()) {
        // Empty names are not put in the set, so two unnamed registers give this error twice and
        // no duplicate error. For a repeated name, the second and later registers are the ones
        // reported.
        add(IssueSeverity::Error, "register without a name");
    } else if (!names.insert(name).second) {
        add(IssueSeverity::Error, fmt::format("duplicate name \"{}\"", name));
    }
    // The sum is made in 32 bits so that it cannot wrap. A two-word register at 65534 ends exactly
    // at 65536 and passes, while one at 65535 reaches 65537 and fails.
    if (notes_has_words_table(r.kind) && std::uint32_t{r.address} + width > 65536)
        add(IssueSeverity::Error, fmt::format("{} ({} words) runs past address 65535", name, width));
    if (notes_has_words_table(r.kind) && type == DataTypeKind::Bool)
        add(IssueSeverity::Warning, fmt::format("{} is a register typed bool; use bits", name));
    if (!notes_has_words_table(r.kind) && type != DataTypeKind::Bool)
        add(IssueSeverity::Error, fmt::format("{} is a {} but typed {}", name, core::fmt_register_kind(r.kind),
                                              core::fmt_data_type(r.type)));
    if (r.writable && (r.kind == RegisterKind::Discrete || r.kind == RegisterKind::Input))
        add(IssueSeverity::Error,
            fmt::format("{} is writable but {}s are read-only", name, core::fmt_register_kind(r.kind)));
    // An enum with labels already lists its values, so it needs no limits. An enum without labels
    // is treated like any other number.
    const bool labelled_enum = type == DataTypeKind::Enum && !r.enum_labels.empty();
    if (r.writable && notes_wants_limits(type) && !labelled_enum && (!r.min || !r.max))
        add(IssueSeverity::Warning, fmt::format("{} is writable without min/max", name));
    // Equal limits pass; the check needs both to be present.
    if (r.min && r.max && *r.min > *r.max)
        add(IssueSeverity::Error,
            fmt::format("{}: min {} > max {}", name, core::fmt_f64(*r.min), core::fmt_f64(*r.max)));
    if (notes_is_bad_factor(r.scale.factor))
        add(IssueSeverity::Error, fmt::format("{}: scale {} is invalid", name, core::fmt_scale(r.scale)));
    if (!r.sentinel.empty()) {
        if (const std::optional<NotesRange> range = notes_sentinel_range(type)) {
            // Each value is checked by itself, so one register can give several errors. For a
            // uint16, 65535 passes and 65536 or -1 is reported.
            for (const std::int64_t v : r.sentinel)
                if (v < range->low || v > range->high)
                    add(IssueSeverity::Error, fmt::format("{}: sentinel {} outside {} range", name, v,
                                                          core::fmt_data_type(r.type)));
        } else {
            add(IssueSeverity::Warning,
                fmt::format("{}: sentinel has no meaning for {}", name, core::fmt_data_type(r.type)));
        }
    }
    if (r.bits.size() > 16) add(IssueSeverity::Error, fmt::format("{}: more than 16 bit names", name));
    if (r.invalid_when) {
        const core::BitRef& ref = *r.invalid_when;
        if (ref.bit > 15) add(IssueSeverity::Error, fmt::format("{}: invalid_when bit {} > 15", name, ref.bit));
        // Only a register of the same kind that starts at this very address counts as mapped. A
        // reference to 11 is reported when the map has just a two-word register at 10.
        const bool mapped = std::any_of(map.registers.begin(), map.registers.end(), [&](const core::Register& o) {
            return o.kind == r.kind && o.address == ref.address;
        });
        if (!mapped)
            add(IssueSeverity::Warning,
                fmt::format("{}: invalid_when refers to unmapped register {}", name, ref.address));
    }
    if (r.group && !r.writable)
        add(IssueSeverity::Warning, fmt::format("{} is in a write group but not writable", name));
}

// Compares each register of one kind with the one before it in address order. With a two-word
// register at 10, its end is 12: a next one at 11 overlaps (10..11), one at 12 is adjacent and
// gives nothing, one at 15 leaves a gap of 3 that is read through, and one at 21 leaves 9, where
// reads split.
void notes_check_neighbours(const core::Map& map, RegisterKind kind, std::vector<MapIssue>& out) {
    const std::vector<const core::Register*> sorted = core::registers_of_kind_sorted(map.registers, kind);
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const core::Register& a = *sorted[i - 1];
        const core::Register& b = *sorted[i];
        const std::uint32_t a_end = std::uint32_t{a.address} + core::register_width(a);
        // This test has to come first: the unsigned subtraction in the other branch would wrap if
        // `b` began before the end of `a`.
        if (b.address < a_end) {
            out.push_back(MapIssue{fmt::format("{} overlaps {} ({}..{})", b.name, a.name, a.address, a_end - 1),
                                   IssueSeverity::Error});
        } else if (const std::uint32_t gap = b.address - a_end; gap > 0) {
            out.push_back(MapIssue{fmt::format("gap of {} {}s before {} ({})", gap, core::fmt_register_kind(kind),
                                               b.name,
                                               gap <= kNotesReadThroughGap ? "read through" : "reads split there"),
                                   IssueSeverity::Info});
        }
    }
}

// Describes the planner's blocks in one line: their number, the function code and address span of
// each, and the map's limit per read.
std::string notes_read_plan(const core::Map& map, core::AddressNotation notation) {
    const std::vector<core::ReadBlock> blocks = core::plan_read_blocks(map);
    std::string out = fmt::format("{} read{}", blocks.size(), blocks.size() == 1 ? "" : "s");
    for (const core::ReadBlock& b : blocks) {
        out += fmt::format(" \u00B7 FC{:02} {}", core::read_function_code(b.kind),
                           core::format_register_address(b.start, b.kind, notation));
        // A block of one address shows no span. Otherwise the last address is inclusive, so start
        // 100 with count 10 ends at 109, and it is capped at 65535 so that the cast to 16 bits
        // cannot wrap.
        if (b.count > 1) {
            const std::uint32_t last = std::min<std::uint32_t>(std::uint32_t{b.start} + b.count - 1, 65535);
            out += "\u2013";
            out += core::format_register_address(static_cast<std::uint16_t>(last), b.kind, notation);
        }
    }
    out += fmt::format(" \u00B7 limit {}", map.max_per_read);
    return out;
}

}  // namespace

// Collects all issues and does not stop at the first, so a map with a wrong schema still has its
// registers checked.
std::vector<MapIssue> validate_map(const core::Map& map) {
    std::vector<MapIssue> out;
    if (map.schema != 1)
        out.push_back({fmt::format("schema {} is not supported (expected {})", map.schema, 1), IssueSeverity::Error});
    if (map.address_base >= 2)
        out.push_back({fmt::format("address_base {} must be 0 or 1", map.address_base), IssueSeverity::Error});
    if (map.max_per_read == 0 || map.max_per_read > 125)
        out.push_back({fmt::format("max_per_read {} outside 1 to 125", map.max_per_read), IssueSeverity::Error});

    std::unordered_set<std::string_view> names;
    names.reserve(map.registers.size());
    for (const core::Register& r : map.registers) notes_check_register(map, r, names, out);
    // Each kind has its own address space, so a coil and a holding register may share an address
    // without overlapping.
    for (const RegisterKind kind :
         {RegisterKind::Coil, RegisterKind::Discrete, RegisterKind::Input, RegisterKind::Holding})
        notes_check_neighbours(map, kind, out);

    // The sort puts higher severity values first. It is stable, so issues of equal severity stay
    // in the order in which the checks found them.
    std::stable_sort(out.begin(), out.end(), [](const MapIssue& a, const MapIssue& b) {
        return static_cast<int>(a.severity) > static_cast<int>(b.severity);
    });
    return out;
}

// The read plan is the first note in any case, and the map's own note, when it has text, is the
// last.
std::vector<MapNote> build_map_notes(const core::Map& map, core::AddressNotation notation) {
    std::vector<MapNote> notes;
    notes.push_back(MapNote{notes_read_plan(map, notation), false, NoteLevel::Ok});

    const std::vector<MapIssue> issues = validate_map(map);
    const auto any_issue_says = [&issues](std::string_view part) {
        return std::any_of(issues.begin(), issues.end(),
                           [part](const MapIssue& i) { return core::contains(i.text, part); });
    };
    // This looks for the word in the message built by `notes_check_neighbours`. Rewording that
    // message without this line would show "no overlaps" beside an overlap.
    if (!any_issue_says(" overlaps ")) notes.push_back(MapNote{"no overlaps", false, NoteLevel::Ok});
    for (const MapIssue& issue : issues) {
        switch (issue.severity) {
            case IssueSeverity::Info:
                // Gaps are marked as information and keep the Ok level, so they do not look like
                // problems.
                notes.push_back(MapNote{issue.text, true, NoteLevel::Ok});
                break;
            case IssueSeverity::Warning:
                notes.push_back(MapNote{issue.text, false, NoteLevel::Warning});
                break;
            case IssueSeverity::Error:
                notes.push_back(MapNote{issue.text, false, NoteLevel::Error});
                break;
        }
    }
    // The length check is made here and not in `validate_map`, so callers that only validate do
    // not see it. ascii:32 passes and ascii:33 gets the warning.
    for (const core::Register& r : map.registers) {
        if (r.type.kind == DataTypeKind::Ascii && r.type.ascii_chars > kNotesAsciiChars)
            notes.push_back(MapNote{fmt::format("{}: ascii:{} exceeds {} characters; a reading holds {} words", r.name,
                                                r.type.ascii_chars, kNotesAsciiChars, kNotesAsciiWords),
                                    false, NoteLevel::Warning});
    }
    // Tied to the wording of the bad factor error in the same way as the overlap note above.
    if (!any_issue_says("scale"))
        notes.push_back(MapNote{"scale: multiplier or divisor explicit", false, NoteLevel::Ok});
    // Counts registers and not single rules: one with three sentinels and a status bit adds 1.
    const auto with_rules = static_cast<std::size_t>(
        std::count_if(map.registers.begin(), map.registers.end(),
                      [](const core::Register& r) { return !r.sentinel.empty() || r.invalid_when.has_value(); }));
    if (with_rules > 0)
        notes.push_back(MapNote{
            fmt::format("{} validity rule{} (sentinel / status bit)", with_rules, with_rules == 1 ? "" : "s"), false,
            NoteLevel::Ok});
    if (map.note && !map.note->empty()) notes.push_back(MapNote{*map.note, true, NoteLevel::Ok});
    return notes;
}

// Returns whether the notes were rebuilt. The draft itself is not compared, so any edit that
// should show in the notes has to move the generation.
bool refresh_map_notes(std::optional<NotesCache>& cache, const core::Map& draft, std::uint64_t generation,
                       core::AddressNotation notation) {
    if (cache && cache->generation == generation && cache->notation == notation) return false;
    cache = NotesCache{generation, notation, build_map_notes(draft, notation)};
    return true;
}

// The info mark is tested before the level, so an information note looks the same at any level.
MapNoteLook map_note_look(const MapNote& note) {
    if (note.info) return MapNoteLook{Glyph::Info, Tone::Link, Tone::Muted};
    switch (note.level) {
        case NoteLevel::Ok:
            return MapNoteLook{Glyph::CircleCheck, Tone::Success, Tone::Muted};
        case NoteLevel::Warning:
            return MapNoteLook{Glyph::TriangleAlert, Tone::Warning, Tone::Text};
        case NoteLevel::Error:
            return MapNoteLook{Glyph::CircleX, Tone::Danger, Tone::Text};
    }
    return MapNoteLook{Glyph::CircleCheck, Tone::Success, Tone::Muted};
}

}  // namespace korvel::app
