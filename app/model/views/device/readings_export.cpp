/*
 * Turns the rows cached for a device tab into CSV text, proposes a file name for it and hands both
 * to the save dialog. The text is built in full when the export starts, so later changes to the
 * row cache do not reach the file. The save under way lives in state.pending_export: while it is
 * set a further start does nothing, and the poll hands it to poll_export_save until there is a
 * toast to show.
 */
#include "model/views/device/readings_export.hpp"

#include <cmath>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/csv_cells.hpp"
#include "korvel/engine/recording_name.hpp"
#include "korvel/core/value.hpp"
#include "model/texts/grid_text.hpp"
#include "model/texts/register_text.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/views/export_save.hpp"

namespace korvel::app {

namespace {

void push_csv_line(std::string& out, std::initializer_list<std::string_view> fields) {
    // The span views the initializer list's backing array, which lives until the caller's full
    // expression ends, so the fields must be used up within this call.
    core::csv_write_row(std::span(fields.begin(), fields.size()), out);
    out += '\n';
}

}  // namespace

namespace {

// A reading that stands for no value: one the table marks invalid, or, where it did not assess it (a
// stale row), one whose raw value is a sentinel or a float that is not finite.
bool reading_invalid(const RegisterRow& row, const core::Register& reg) {
    // The table's verdict comes first because it can rest on another register's status bit, which
    // this row's own value cannot show.
    if (row.validity && row.validity->state == RowValidity::State::Invalid) return true;
    if (!row.decoded) return false;
    const core::Value& raw = row.decoded->raw;
    if (const auto* f = std::get_if<core::raw_value::Float>(&raw)) return !std::isfinite(f->value);
    return core::matching_sentinel(reg, {}, raw).has_value();
}

}  // namespace

std::string readings_csv(std::span<const RegisterRow> rows, const core::Map& map) {
    std::string out = "address,name,raw_hex,value,unit\n";
    // Static, so the reference taken in the loop stays valid; a row whose index lies outside the
    // map takes its name and unit from this default register.
    static const core::Register kNoRegister{};
    std::string value;
    std::string suffix;
    for (const RegisterRow& row : rows) {
        const core::Register& reg =
            row.register_index < map.registers.size() ? map.registers[row.register_index] : kNoRegister;
        const bool bits = is_bit_table(reg.kind);
        std::string_view raw = row.raw_hex;
        value.clear();
        if (bits) {
            if (row.bit_read) value = row.bit_on ? "ON" : "OFF";
            // build_row writes "0000" for a bit that was never read, so the raw cell has to be
            // emptied here or it would pass for a read OFF.
            if (!row.bit_read) raw = {};
        } else if (row.decoded && !reading_invalid(row, reg)) {
            // Numbers in plain form, as other programs read them; the table's own text groups digits.
            suffix.clear();
            format_register_value(reg, *row.decoded, value, suffix, false);
            value += suffix;
        }
        push_csv_line(out, {row.address_text, reg.name, raw, value, reg.unit});
    }
    return out;
}

// The unit is formatted as a number, not as a character: unit 7 at second 1700000000 gives the
// slug followed by "-unit7-1700000000.csv".
std::filesystem::path readings_export_path(const std::filesystem::path& recordings,
                                           std::string_view connection, std::uint8_t unit,
                                           std::int64_t local_seconds) {
    return recordings /
           fmt::format("{}-unit{}-{}.csv", engine::recording_slug(connection), unit, local_seconds);
}

void start_readings_export(DeviceViewState& state, const core::Map& map, const ReadingsExportContext& context) {
    if (state.pending_export) return;
    const auto& rows = state.row_cache.rows;
    // Microseconds to whole seconds, rounded down: 1,999,999 gives 1.
    const std::int64_t seconds = floor_div(context.local_clock(0), 1'000'000);
    // Kept for the toast, since the table may hold another number of rows by the time the file is
    // written.
    state.export_rows = rows.size();
    state.pending_export = start_save_dialog(
        context.redraw, "Export readings", readings_export_path(context.recordings, state.connection, state.unit, seconds),
        "CSV", {"csv"}, readings_csv(rows, map));
}

std::optional<PendingToast> poll_readings_export(DeviceViewState& state) {
    if (!state.pending_export) return std::nullopt;
    return poll_export_save(state.pending_export, fmt::format("Exported {} readings", state.export_rows),
                            Glyph::Download);
}

}  // namespace korvel::app
