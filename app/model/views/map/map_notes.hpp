#pragma once
// The notes row under a map tab's toolbar: how the map will be read, what the validation found in it,
// and a few remarks. The validation is advisory: nothing refuses a map because of a finding.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "model/workbench/map_tab_state.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

enum class IssueSeverity : std::uint8_t { Info = 0, Warning = 1, Error = 2 };

// One finding of the validation.
struct MapIssue {
    std::string text;
    IssueSeverity severity = IssueSeverity::Info;
    bool operator==(const MapIssue&) const = default;
};

// The findings, errors first, then warnings, then information; equal severities keep the order in
// which they were found (map fields, registers in map order, neighbours per kind). Never fails.
std::vector<MapIssue> validate_map(const core::Map& map);

// The entries of the row: the read plan, "no overlaps", the findings, long ascii registers, the scale
// and validity remarks and the map's note. Never fails.
std::vector<MapNote> build_map_notes(const core::Map& map, core::AddressNotation notation);

// Rebuilds the cache when it is absent or was built for another generation or notation; returns
// whether it did.
bool refresh_map_notes(std::optional<NotesCache>& cache, const core::Map& draft, std::uint64_t generation,
                       core::AddressNotation notation);

// How an entry is drawn: its icon, the icon's colour and the text's colour.
struct MapNoteLook {
    Glyph glyph = Glyph::None;
    Tone icon_tone = Tone::Text;
    Tone text_tone = Tone::Text;
    bool operator==(const MapNoteLook&) const = default;
};
MapNoteLook map_note_look(const MapNote& note);

}  // namespace korvel::app
