#include "model/views/device/readings_export.hpp"

#include <utility>

#include <fmt/format.h>

#include "korvel/core/csv_cells.hpp"
#include "korvel/engine/recording_name.hpp"
#include "model/texts/grid_text.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/views/export_save.hpp"

namespace korvel::app {

namespace {

void push_csv_line(std::string& out, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view f : fields) {
        if (!first) out += ',';
        first = false;
        core::csv_write_cell(f, out);
    }
    out += '\n';
}

}  // namespace

std::string readings_csv(std::span<const RegisterRow> rows, const core::Map& map) {
    std::string out = "address,name,raw_hex,value,unit\n";
    static const core::Register kNoRegister{};
    std::string value;
    for (const RegisterRow& row : rows) {
        const core::Register& reg =
            row.register_index < map.registers.size() ? map.registers[row.register_index] : kNoRegister;
        const bool bits = is_bit_table(reg.kind);
        std::string_view raw = row.raw_hex;
        if (bits) {
            value = row.bit_read ? (row.bit_on ? "ON" : "OFF") : "";
            if (!row.bit_read) raw = {};
        } else {
            value = row.value_text + row.value_suffix;
        }
        push_csv_line(out, {row.address_text, reg.name, raw, value, reg.unit});
    }
    return out;
}

std::filesystem::path readings_export_path(const std::filesystem::path& recordings,
                                           std::string_view connection, std::uint8_t unit,
                                           std::int64_t local_seconds) {
    return recordings /
           fmt::format("{}-unit{}-{}.csv", engine::recording_slug(connection), unit, local_seconds);
}

void start_readings_export(DeviceViewState& state, const core::Map& map, const ReadingsExportContext& context) {
    if (state.pending_export) return;
    const auto& rows = state.row_cache.rows;
    const std::int64_t seconds = floor_div(context.local_clock(0), 1'000'000);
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
