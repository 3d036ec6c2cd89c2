#pragma once
// A map's registers as a CSV file and back: the text the export writes, the reader of that text (and
// of tables made in a spreadsheet: "," or ";" separated, header names in several forms, decimal
// commas in ";" files), and the file-dialog flow of the map tab's Export CSV and Import CSV.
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
#include "model/workbench/app_state.hpp"
#include "model/workbench/map_tab_state.hpp"

namespace korvel::app {

// ---- The text -------------------------------------------------------------------------------------

inline constexpr std::string_view kMapCsvHeader =
    "address,name,label,kind,type,order,scale,offset,unit,writable,min,max,sentinel";

// The whole file: the header, then one line of 13 cells per register in list order; every line ends
// with CR LF. The fields a CSV row has no column for (step, accepts, bits, enum, invalid_when, group,
// note) are left out.
std::string map_csv_text(const std::vector<core::Register>& registers);

// The registers of a CSV text (a leading byte-order mark is skipped), in file order; or the first
// problem: "empty CSV", 'missing column "{}"', "line {}: unterminated quote" or
// "line {}, column {}: {}". A header without data rows gives no registers.
core::Result<std::vector<core::Register>, std::string> parse_map_csv(std::string_view text);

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

// What a CSV action gives the map tab: for an import whose whole file converted, the registers that
// replace the draft's (`apply_csv_import`); and the toast that tells how it ended.
struct CsvOutcome {
    std::optional<std::vector<core::Register>> registers;
    std::optional<PendingToast> toast;
};

// Reads and converts the CSV at `path`. `fallback`: the path is the maps folder's fixed file, taken
// because no file dialog could be shown, so a missing file asks the user to put it there.
CsvOutcome import_map_csv(const std::filesystem::path& maps_folder, const std::filesystem::path& path,
                          bool fallback);

// Puts imported registers into the map tab's state: the draft's register list is replaced (the map's
// own fields stay), the selection and the cell editor close, and the draft becomes a new, unsaved
// generation. Nothing without a draft.
void apply_csv_import(MapEditorState& state, std::vector<core::Register> registers);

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

// Polls the pending dialog once, without waiting. Nothing while it is open. Otherwise the dialog is
// cleared first, then: a chosen path is exported to or imported from as chosen; with no file dialog the
// map's CSV file in the maps folder is used instead (an export then makes a new file beside any of that
// name); a cancel, or a dialog worker that ended without an answer, does nothing.
CsvOutcome poll_csv_dialog(std::optional<PendingCsvDialog>& pending, const CsvDialogContext& context);

}  // namespace korvel::app
