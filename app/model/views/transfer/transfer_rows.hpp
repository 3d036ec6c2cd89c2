#pragma once
// What the transfer window shows: the candidate rows of a file read for import with their selection,
// the outcomes of the last export and import, and the texts and rules of its body.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/saved/state.hpp"
#include "model/views/transfer/import_entries.hpp"

namespace korvel::app {

// One row of the candidate list.
struct ImportRow {
    std::string label;    // the connection's name; empty for an entry that cannot be imported
    std::string summary;  // one line about the transport; empty likewise
    std::optional<std::string> map_note;
    std::optional<std::string> error;
    bool already_saved = false;
    bool operator==(const ImportRow&) const = default;
    // Only a row without an error can be chosen.
    bool selectable() const { return !error.has_value(); }
};

// The file read for import.
struct ImportCandidates {
    std::filesystem::path path;
    std::vector<ImportRow> rows;
    std::set<std::size_t> selection;  // indices of selectable rows
    std::vector<ImportEntry> entries;
};

struct ExportOutcome {
    std::uint64_t count = 0;
    std::filesystem::path path;
    bool operator==(const ExportOutcome&) const = default;
};

struct ImportOutcome {
    std::vector<std::string> notices;   // remarks on connections that were imported
    std::vector<std::string> failures;  // entries that could not be read or saved
    std::uint64_t imported = 0;
    std::uint64_t skipped = 0;
    bool operator==(const ImportOutcome&) const = default;
};

// "RTU · {path} · {baud} {framing}", "TCP · {host}:{port}[ via {ssh host}]", "RTU over TCP · …",
// "Simulator · serves {bind}".
std::string import_row_summary(const ConnectionProfile& profile);
// "Map {} is not in the maps folder" / "Maps {}, {} are not in the maps folder" for the map files the
// connection names that the maps folder lacks.
std::optional<std::string> import_map_note(const ConnectionProfile& profile, const MapFiles& maps);

// The rows of the entries, and the first selection: every importable row not saved already.
std::pair<std::vector<ImportRow>, std::set<std::size_t>> build_import_rows(const std::vector<ImportEntry>& entries,
                                                                           const std::vector<ConnectionProfile>& saved,
                                                                           const MapFiles& maps);

// "Select all": enabled with at least one selectable row; ticked when every selectable row is chosen.
struct SelectAllState {
    bool enabled = false;
    bool ticked = false;
    bool operator==(const SelectAllState&) const = default;
};
SelectAllState select_all_state(const ImportCandidates& candidates);
// A click on "Select all": empties a ticked selection, else chooses every selectable row.
void press_select_all(ImportCandidates& candidates);
// A click on a row: a selectable row joins or leaves the selection.
void toggle_import_row(ImportCandidates& candidates, std::size_t row);

// "{} of {} selected".
std::string selection_count_text(const ImportCandidates& candidates);
// "Import {} connection{}".
std::string import_button_label(std::size_t selected);
// "Exported {} connection{}."
std::string exported_text(std::uint64_t count);
// "Imported {} connection{}.{}", with " {} skipped." when some were.
std::string imported_text(const ImportOutcome& outcome);

// A row's height in the list: two lines with a summary, one without, and a line for each of a map
// note and an error.
float import_row_height(const ImportRow& row);

}  // namespace korvel::app
