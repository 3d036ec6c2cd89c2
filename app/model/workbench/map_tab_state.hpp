#pragma once
// What a map tab keeps between frames: the draft it edits, where it came from, and the caches derived
// from it, each keyed by the draft's generation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "model/desktop/file_dialog.hpp"
#include "model/desktop/git_show.hpp"
#include "model/desktop/report_channel.hpp"
#include "model/saved/files.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// The body under the toolbar.
enum class MapViewMode : std::uint8_t { Table = 0, Json = 1, Diff = 2 };

// What a run of the map's JSON text is, for its colour.
enum class JsonTokenKind : std::uint8_t { Key = 0, String = 1, Number = 2, Word = 3, Punctuation = 4, Space = 5 };
// Bytes [begin, end) of the text.
struct JsonRun {
    JsonTokenKind kind = JsonTokenKind::Space;
    std::size_t begin = 0, end = 0;
    bool operator==(const JsonRun&) const = default;
};
// One line of the text as runs that hold no line feed, and its length in characters.
struct JsonLine {
    std::vector<JsonRun> runs;
    std::size_t chars = 0;
};
struct JsonCache {
    std::uint64_t generation = 0;
    bool dark = false;  // the theme it was coloured for
    std::string text;
    std::vector<JsonLine> lines;
    std::size_t widest_chars = 0;
};

// The inspector's "Used by" lines and the status revision they were built for.
struct MapUsedBy {
    std::uint64_t revision = 0;
    std::vector<std::string> lines;
};
// The widest address text of the table and what it was measured for.
struct MapAddressWidth {
    std::uint64_t generation = 0;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    std::size_t count = 0;
    std::string widest;
};

// The notes row under the toolbar.
enum class NoteLevel : std::uint8_t { Ok = 0, Warning = 1, Error = 2 };

// One entry of the notes row; `level` is used when `info` is false, and for the text colour.
struct MapNote {
    std::string text;
    bool info = false;
    NoteLevel level = NoteLevel::Ok;
    bool operator==(const MapNote&) const = default;
};

// The row as built for one generation of the draft and one address notation.
struct NotesCache {
    std::uint64_t generation = 0;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    std::vector<MapNote> notes;
};

// The Diff mode.
// The map as committed at HEAD: not asked yet (since the tab opened or was last saved), no committed
// version, or its text.
namespace committed_text {
struct NotFetched {
    bool operator==(const NotFetched&) const = default;
};
struct Missing {
    bool operator==(const Missing&) const = default;
};
struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
};
}  // namespace committed_text
using CommittedText = std::variant<committed_text::NotFetched, committed_text::Missing, committed_text::Text>;

// What the draft is compared with.
enum class DiffSource : std::uint8_t { Head = 0, Base = 1, Nothing = 2 };

// One line of the diff; the sign is drawn in a column of its own, not part of the text.
struct DiffLine {
    std::string text;
    char sign = '+';  // '+' added or new value, '-' removed or old value
    bool operator==(const DiffLine&) const = default;
};

// The lines as built for one generation of the draft and one source, or the text of the error met
// reading the committed text as a map.
struct DiffCache {
    std::uint64_t generation = 0;
    DiffSource source = DiffSource::Nothing;
    std::variant<std::vector<DiffLine>, std::string> content;
    std::size_t added = 0;      // "+" lines
    std::size_t removed = 0;    // "-" lines
    std::size_t max_chars = 0;  // code points of the longest line's text
};

// The Diff mode's slots of a map tab's state.
struct MapDiffState {
    CommittedText committed;
    std::optional<CommittedTextReceiver> fetch;  // the git worker in flight
    std::optional<DiffCache> cache;
    // The repository's files that move with HEAD and the index, as they were when git was last asked:
    // a change asks git again. Empty outside a repository.
    std::vector<GitWatchedFile> watch;
    bool refresh = false;     // ask git again, keeping what it said last until it answers
    std::uint64_t answers = 0;  // git's answers so far: one more means the lines may have changed
};

// The CSV export and import.
enum class CsvDialogKind : std::uint8_t { Export, Import };

// The one CSV file dialog of a map tab that is still open.
struct PendingCsvDialog {
    CsvDialogKind kind = CsvDialogKind::Export;
    DialogHandle handle;
};

// The CSV import's worker: what it reports is in map_csv.hpp.
struct CsvImportReport;
struct CsvImportJob {
    std::string file_name;  // the file being read, for the line that says so
    ReportReceiver<CsvImportReport> receiver;
};

struct MapEditorState {
    std::optional<std::size_t> selected;
    std::optional<CellEdit> cell_edit;
    std::optional<std::size_t> scroll_to;  // one-shot
    std::string file_name;
    std::optional<core::Map> draft;
    std::optional<MapUsedBy> used_by;
    std::optional<MapAddressWidth> address_width;
    std::optional<JsonCache> json;
    std::optional<NotesCache> notes;  // the notes row, keyed by generation and notation
    MapDiffState diff;                // the committed text, its git worker and the diff lines
    std::optional<PendingCsvDialog> pending_dialog;  // the CSV file dialog still open
    std::optional<CsvImportJob> importing;           // a CSV file being read off the window's thread
    std::shared_ptr<const core::Map> base;  // the cache's map the draft was taken from or last saved as
    // The cache's map last found to differ from `base` under unsaved edits, so that it is compared once.
    std::shared_ptr<const core::Map> changed_on_disk;
    std::uint64_t generation = 0;
    bool dirty = false;
    MapViewMode mode = MapViewMode::Table;
    std::optional<int> drawn_frame;  // the last frame the tab was drawn in: a gap means it came back
    // The file's stamp when the tab last compared it with the cache: a new stamp has it read again.
    std::optional<FileStamp> disk_stamp;
};

}  // namespace korvel::app
