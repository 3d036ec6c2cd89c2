#pragma once
// A map's registers as a CSV file and back: the text the export writes, the reader of that text (and
// of tables made in a spreadsheet: "," or ";" separated, header names in several forms, decimal
// commas in ";" files), and the file-dialog flow of the map tab's Export CSV and Import CSV.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/core/result.hpp"
#include "model/desktop/file_dialog.hpp"
#include "model/desktop/report_channel.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/map_tab_state.hpp"

namespace korvel::app {

// ---- The text -------------------------------------------------------------------------------------

inline constexpr std::string_view kMapCsvHeader =
    "address,name,label,kind,type,order,scale,offset,unit,writable,min,max,sentinel";

// The whole file: the header, then one line of 13 cells per register in list order; every line ends
// with CR LF. The fields a CSV row has no column for (step, accepts, bits, enum, invalid_when, group,
// note) are left out. A cell a spreadsheet would run as a formula is written as text (an apostrophe
// in front, csv_guard_formula), and the reader takes the apostrophe off again.
std::string map_csv_text(const std::vector<core::Register>& registers);

// The columns of the exported file, in the header's order; a file read names some or all of them.
enum class MapCsvColumn : std::uint8_t {
    Address, Name, Label, Kind, Type, Order, Scale, Offset, Unit, Writable, Min, Max, Sentinel
};
inline constexpr std::size_t kMapCsvColumnCount = 13;
using MapCsvColumns = std::bitset<kMapCsvColumnCount>;

// The most rows a map CSV may hold: every address of the four tables.
inline constexpr std::size_t kMapCsvRowLimit = 4 * 65536;

// The header cells a map CSV is read with: a column named further right is not seen.
inline constexpr std::size_t kMapCsvHeaderCells = 256;

// The registers of a CSV text in file order, and the columns its header names.
struct MapCsvRows {
    std::vector<core::Register> registers;
    MapCsvColumns columns;
};

// Reads a CSV text (a leading byte-order mark is skipped), converting each row as it is split; or the
// first problem: "empty CSV", 'missing column "{}"', "line {}: unterminated quote",
// "line {}, column {}: {}", or more rows than a map can hold. A header without data rows gives no registers.
core::Result<MapCsvRows, std::string> read_map_csv(std::string_view text);
// The registers alone.
core::Result<std::vector<core::Register>, std::string> parse_map_csv(std::string_view text);

// The registers that replace a draft's on an import: each row's register, in file order. A row in the
// same table at the same address as a register of the draft (of the same name first, then in order)
// is that register with the fields the file has columns for replaced, so that what a CSV cannot carry
// (step, accepts, bit names, enum labels, invalid_when, group, note, and any column the file lacks)
// stays. `removed`: the draft's registers no row matched.
struct CsvMerge {
    std::vector<core::Register> registers;
    std::size_t removed = 0;
};
CsvMerge merge_csv_rows(const std::vector<core::Register>& draft, MapCsvRows rows);

// ---- Files ----------------------------------------------------------------------------------------

// The CSV name of a map file: "plant.korvelmap.json" and "plant.json" give "plant.csv"; any other
// name gets ".csv" after the whole name.
std::string map_csv_file_name(std::string_view map_file_name);

// The most an imported CSV file may hold.
inline constexpr std::size_t kMapCsvFileLimit = 64u << 20;

// How the map tab shows a path in a toast (the home folder shortened to "~/").
using PathShortener = std::function<std::string(const std::filesystem::path&)>;

// Writes the draft's registers to `path`; with `fresh` to a new file there ("-2", "-3", ... before the
// extension when the name is taken) instead of replacing what is there. The toast that tells how it
// ended; none, and nothing written, without a draft.
std::optional<PendingToast> export_map_csv(const core::Map* draft, std::filesystem::path path, bool fresh,
                                           const PathShortener& shorten);

// What the import reads off the window's thread.
struct CsvImportRequest {
    std::filesystem::path maps_folder;  // for the message when the fixed file is missing
    std::filesystem::path path;
    // The path is the maps folder's fixed file, taken because no file dialog could be shown, so a
    // missing file asks the user to put it there.
    bool fallback = false;
};

// What it reports: the rows of a file that converted whole, or the toast that says why none did.
struct CsvImportReport {
    std::string file_name;  // the last component of the path, for the toast
    std::optional<MapCsvRows> rows;
    std::optional<PendingToast> failure;
};

// Reads and converts the CSV of the request, on the calling thread.
CsvImportReport read_csv_import(const CsvImportRequest& request);

using CsvImportReceiver = ReportReceiver<CsvImportReport>;
// Starts the reading of an import; none when it could not be started.
using CsvImportStarter = std::function<std::optional<CsvImportReceiver>(CsvImportRequest)>;
// read_csv_import on a worker thread "korvel-csv-import"; `wake` (when set) is called after its report.
std::optional<CsvImportReceiver> start_csv_import_read(CsvImportRequest request, RedrawRequest wake);

// Puts an import's rows into the map tab's state: the draft's register list is replaced by the merge
// (the map's own fields stay), the selection and the cell editor close, and the draft becomes a new,
// unsaved generation. The toast that says so, with how many registers the file left out; without a
// draft nothing changes and the toast says why.
PendingToast apply_csv_import(MapEditorState& state, const std::string& file_name, MapCsvRows rows);

// Starts reading the requested file for the tab: the tab then says it is importing and offers no other
// CSV action until the report is in. A toast when no worker could be started.
std::optional<PendingToast> begin_csv_import(MapEditorState& state, CsvImportRequest request,
                                             const CsvImportStarter& start);
// Takes the worker's report once it is in and applies it: the toast of the outcome; none while it runs
// or when no import runs.
std::optional<PendingToast> poll_csv_import(MapEditorState& state);

// ---- The dialog flow ------------------------------------------------------------------------------

inline constexpr std::string_view kCsvExportTitle = "Export map as CSV";
inline constexpr std::string_view kCsvImportTitle = "Import CSV into the map";

// Open the save dialog of an export (proposing the map's CSV name) or the open dialog of an import, in
// place of any dialog still pending (whose answer is dropped).
void start_csv_export(std::optional<PendingCsvDialog>& pending, RedrawRequest redraw,
                      std::string_view map_file_name);
void start_csv_import(std::optional<PendingCsvDialog>& pending, RedrawRequest redraw);

// What the map tab needs to carry out a dialog's answer.
struct CsvDialogContext {
    const core::Map* draft = nullptr;  // the tab's draft, as it is when the answer comes
    std::string_view map_file_name;
    std::filesystem::path maps_folder;
    PathShortener shorten;
};

// What a dialog's answer gives the map tab: the toast of an export, or the file an import is to read.
struct CsvOutcome {
    std::optional<CsvImportRequest> import;
    std::optional<PendingToast> toast;
};

// Polls the pending dialog once, without waiting. Nothing while it is open. Otherwise the dialog is
// cleared first, then: a chosen path is exported to, or asked to be imported from, as chosen; with no
// file dialog the map's CSV file in the maps folder is used instead (an export then makes a new file
// beside any of that name); a cancel, or a dialog worker that ended without an answer, does nothing.
CsvOutcome poll_csv_dialog(std::optional<PendingCsvDialog>& pending, const CsvDialogContext& context);

}  // namespace korvel::app
