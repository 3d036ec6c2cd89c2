#pragma once
// The registers table written to a CSV file: one line per row of the kind on screen, offered through
// the save dialog and followed over the frames until it is written.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvel/core/map.hpp"
#include "model/desktop/file_dialog.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/register_row_cache.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

// The file: the header line, then address, name, raw words, value and unit of each row in table order.
// Numbers are plain ("-1234.5", no grouping, "." as the point). A coil or discrete input that was never
// read has empty raw and value cells; an invalid reading (a sentinel, a set status bit, a float that is
// not finite, a word that is not BCD) keeps its raw words and has an empty value cell. Cells are written
// as core::csv_write_cell writes them: a text a spreadsheet would run as a formula (a device's ascii
// value among them) is kept as text.
std::string readings_csv(std::span<const RegisterRow> rows, const core::Map& map);

// "{connection}-unit{unit}-{seconds}.csv" in the recordings folder, with the connection's file-name slug
// and the local wall-clock time counted as if it were UTC.
std::filesystem::path readings_export_path(const std::filesystem::path& recordings,
                                           std::string_view connection, std::uint8_t unit,
                                           std::int64_t local_seconds);

struct ReadingsExportContext {
    std::filesystem::path recordings;
    RedrawRequest redraw;
    LocalClock local_clock = &local_now_us;
};

// Starts an export of the tab's rows unless one is under way; the content is fixed here.
void start_readings_export(DeviceViewState& state, const core::Map& map, const ReadingsExportContext& context);

// Follows the export under way: nothing while its dialog is open or after a cancel; otherwise the toast
// "Exported {} readings" with the written path, or "Export failed".
std::optional<PendingToast> poll_readings_export(DeviceViewState& state);

}  // namespace korvel::app
