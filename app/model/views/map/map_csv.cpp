#include "model/views/map/map_csv.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "korvel/core/csv_cells.hpp"
#include "korvel/core/text.hpp"
#include "model/desktop/logging.hpp"
#include "model/saved/files.hpp"

namespace korvel::app {

namespace {

// ---- Writing ----

std::string mapcsv_number(double v) {
    return core::fmt_f64(v);
}

std::string mapcsv_scale_cell(const core::Scale& s) {
    if (s.effective_multiplier() == 1.0) return {};
    return fmt::format("{}{}", s.kind == core::ScaleKind::Mul ? "\u00D7" : "\u00F7", mapcsv_number(s.factor));
}

std::string mapcsv_sentinel_cell(const std::vector<std::int64_t>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ';';
        out += fmt::format("{}", values[i]);
    }
    return out;
}

void mapcsv_append_line(std::string& out, const core::Register& r) {
    const std::string cells[] = {
        fmt::format("{}", r.address),
        r.name,
        r.label,
        std::string(core::fmt_register_kind(r.kind)),
        core::fmt_data_type(r.type),
        r.order == core::WordOrder::ABCD ? std::string() : std::string(core::fmt_word_order(r.order)),
        mapcsv_scale_cell(r.scale),
        r.offset == 0.0 ? std::string() : mapcsv_number(r.offset),
        r.unit,
        r.writable ? std::string("true") : std::string(),
        r.min ? mapcsv_number(*r.min) : std::string(),
        r.max ? mapcsv_number(*r.max) : std::string(),
        mapcsv_sentinel_cell(r.sentinel),
    };
    bool first = true;
    for (const std::string& cell : cells) {
        if (!first) out += ',';
        first = false;
        core::csv_quote_field(cell, out);
    }
    out += "\r\n";
}

// ---- Reading ----

struct MapCsvRow {
    std::size_t line = 0;  // where the row starts
    std::vector<std::string> cells;
};

// ";" when the first line has more ";" pieces than "," pieces; quotes play no part.
char mapcsv_separator(std::string_view text) {
    std::string_view first = text.substr(0, text.find('\n'));
    if (first.size() < text.size() && first.ends_with('\r')) first.remove_suffix(1);
    std::size_t semicolons = 0, commas = 0;
    for (char c : first) {
        semicolons += c == ';';
        commas += c == ',';
    }
    return semicolons > commas ? ';' : ',';
}

// The rows of the text, blank lines left out; none when a quote is still open at the end, with the
// start line of its row in `open_quote_line`.
std::optional<std::vector<MapCsvRow>> mapcsv_split_rows(std::string_view text, char sep,
                                                        std::size_t& open_quote_line) {
    std::vector<MapCsvRow> rows;
    std::size_t line = 1;
    MapCsvRow row{1, {}};
    std::string cell;
    bool quoted = false;

    auto end_row = [&] {
        row.cells.push_back(std::move(cell));
        cell.clear();
        const bool blank = row.cells.size() == 1 && core::trim(row.cells[0]).empty();
        if (!blank) rows.push_back(std::move(row));
        ++line;
        row = MapCsvRow{line, {}};
    };

    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && text[i + 1] == '"') {
                    cell += '"';
                    i += 2;
                } else {
                    // The next character, if any, is read as outside quotes.
                    quoted = false;
                    ++i;
                }
                continue;
            }
            if (c == '\n') ++line;
            cell += c;
            ++i;
            continue;
        }
        if (c == '"' && core::trim(cell).empty()) {
            cell.clear();
            quoted = true;
        } else if (c == sep) {
            row.cells.push_back(std::move(cell));
            cell.clear();
        } else if (c == '\n') {
            end_row();
        } else if (c == '\r') {
            end_row();
            if (i + 1 < n && text[i + 1] == '\n') ++i;
        } else {
            cell += c;
        }
        ++i;
    }
    if (quoted) {
        open_quote_line = row.line;
        return std::nullopt;
    }
    if (!cell.empty() || !row.cells.empty()) end_row();
    return rows;
}

struct MapCsvAlias {
    std::string_view header;
    std::string_view column;
};

constexpr MapCsvAlias kMapCsvAliases[] = {
    {"address", "address"},    {"addr", "address"},     {"reg", "address"},      {"register", "address"},
    {"name", "name"},          {"id", "name"},          {"label", "label"},      {"desc", "label"},
    {"description", "label"},  {"kind", "kind"},        {"table", "kind"},       {"type", "type"},
    {"dtype", "type"},         {"datatype", "type"},    {"data_type", "type"},   {"order", "order"},
    {"endian", "order"},       {"word_order", "order"}, {"byte_order", "order"}, {"scale", "scale"},
    {"factor", "scale"},       {"offset", "offset"},    {"unit", "unit"},        {"units", "unit"},
    {"writable", "writable"},  {"rw", "writable"},      {"access", "writable"},  {"min", "min"},
    {"minimum", "min"},        {"max", "max"},          {"maximum", "max"},      {"sentinel", "sentinel"},
    {"sentinels", "sentinel"},
};

std::string mapcsv_header_key(std::string_view cell) {
    std::string key = core::to_ascii_lower(core::trim(cell));
    for (char& c : key)
        if (c == ' ' || c == '-') c = '_';
    return key;
}

core::CsvColumnIndex mapcsv_columns(const std::vector<std::string>& header) {
    core::CsvColumnIndex columns;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string key = mapcsv_header_key(header[i]);
        for (const MapCsvAlias& alias : kMapCsvAliases) {
            if (alias.header == key) {
                columns.emplace(std::string(alias.column), i);  // the first cell naming a column keeps it
                break;
            }
        }
    }
    return columns;
}

std::optional<bool> mapcsv_writable_word(std::string_view word) {
    static constexpr std::string_view yes[] = {"1", "w", "x", "y", "rw", "yes", "r/w", "true", "write"};
    static constexpr std::string_view no[] = {"", "0", "n", "r", "no", "ro", "read", "false"};
    for (std::string_view w : yes)
        if (w == word) return true;
    for (std::string_view w : no)
        if (w == word) return false;
    return std::nullopt;
}

std::string mapcsv_commas_to_points(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == ',') c = '.';
    return out;
}

core::Result<core::Register, core::CsvCellError> mapcsv_register(const core::CsvRowContext& row) {
    auto cell = [&](std::string_view column) {
        return core::trim(row.cell(column).value_or(std::string_view{}));
    };
    auto fail = [&](std::string message, std::string_view column) {
        return core::err(core::CsvCellError{std::move(message), std::string(column), row.line});
    };
    core::Register r;

    const auto address = core::parse_plus_decimal(cell("address"), 65535);
    if (!address) return core::err(core::csv_address_error(row));
    r.address = static_cast<std::uint16_t>(*address);

    auto kind = core::parse_register_kind(cell("kind"));
    if (!kind) return fail(kind.error(), "kind");
    r.kind = *kind;

    if (const std::string_view type = cell("type"); type.empty()) {
        const bool bit = r.kind == core::RegisterKind::Coil || r.kind == core::RegisterKind::Discrete;
        r.type = core::DataType::of(bit ? core::DataTypeKind::Bool : core::DataTypeKind::Uint16);
    } else {
        auto parsed = core::parse_data_type(type);
        if (!parsed) return fail(core::unknown_data_type_message(parsed.error()), "type");
        r.type = *parsed;
    }

    auto order = core::parse_word_order(cell("order"));
    if (!order) return fail(order.error(), "order");
    r.order = *order;

    auto scale = core::parse_scale(row.decimal_comma ? mapcsv_commas_to_points(cell("scale"))
                                                     : std::string(cell("scale")));
    if (!scale) return fail(scale.error(), "scale");
    r.scale = *scale;

    const std::string writable = core::to_ascii_lower(cell("writable"));
    const auto is_writable = mapcsv_writable_word(writable);
    if (!is_writable) return fail(fmt::format("\"{}\" is not true/false", writable), "writable");
    r.writable = *is_writable;

    core::IntegerListReader sentinels(cell("sentinel"), row);
    while (auto v = core::parse_integer_list_next(sentinels)) r.sentinel.push_back(*v);
    if (sentinels.error) return core::err(std::move(*sentinels.error));

    r.name = std::string(cell("name"));
    r.label = std::string(cell("label"));

    auto offset = core::parse_decimal_number(row, "offset");
    if (!offset) return core::err(std::move(offset).error());
    r.offset = offset->value_or(0.0);

    r.unit = std::string(cell("unit"));

    auto min = core::parse_decimal_number(row, "min");
    if (!min) return core::err(std::move(min).error());
    r.min = *min;
    auto max = core::parse_decimal_number(row, "max");
    if (!max) return core::err(std::move(max).error());
    r.max = *max;
    return r;
}

// ---- Files ----

constexpr Glyph kMapCsvExportGlyph = Glyph::Download;
constexpr Glyph kMapCsvImportGlyph = Glyph::FileInput;

PendingToast mapcsv_import_failed(std::string body) {
    return failed_toast("Could not import the CSV", std::move(body));
}

const std::vector<std::string> kMapCsvExtensions = {"csv"};

}  // namespace

std::string map_csv_text(const std::vector<core::Register>& registers) {
    std::string out;
    out.reserve(64 * registers.size() + 64);
    out += kMapCsvHeader;
    out += "\r\n";
    for (const core::Register& r : registers) mapcsv_append_line(out, r);
    return out;
}

core::Result<std::vector<core::Register>, std::string> parse_map_csv(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const char sep = mapcsv_separator(text);
    std::size_t open_line = 0;
    auto rows = mapcsv_split_rows(text, sep, open_line);
    if (!rows) return core::err(fmt::format("line {}: unterminated quote", open_line));
    if (rows->empty()) return core::err(std::string("empty CSV"));

    const core::CsvColumnIndex columns = mapcsv_columns(rows->front().cells);
    for (std::string_view required : {"address", "name"})
        if (!columns.contains(required)) return core::err(fmt::format("missing column \"{}\"", required));

    std::vector<core::Register> registers;
    registers.reserve(rows->size() - 1);
    for (std::size_t i = 1; i < rows->size(); ++i) {
        const MapCsvRow& row = (*rows)[i];
        const core::CsvRowContext context{row.cells, &columns, row.line, sep == ';'};
        auto reg = mapcsv_register(context);
        if (!reg) return core::err(core::fmt_csv_cell_error(reg.error()));
        registers.push_back(std::move(reg).value());
    }
    return registers;
}

std::string map_csv_file_name(std::string_view map_file_name) {
    std::string_view stem = map_file_name;
    if (stem.ends_with(".korvelmap.json"))
        stem.remove_suffix(std::string_view(".korvelmap.json").size());
    else if (stem.ends_with(".json"))
        stem.remove_suffix(std::string_view(".json").size());
    return fmt::format("{}.csv", stem);
}

std::optional<PendingToast> export_map_csv(const core::Map* draft, std::filesystem::path path, bool fresh,
                                           const PathShortener& shorten) {
    if (draft == nullptr) return std::nullopt;
    const std::string text = map_csv_text(draft->registers);
    if (auto written = write_export_file(path, text, fresh); !written)
        return failed_toast("Could not export", written.error().text);
    const std::string shown = shorten ? shorten(path) : path.string();
    return PendingToast{"Map exported", fmt::format("{} \u00B7 {} rows", shown, draft->registers.size()),
                        kMapCsvExportGlyph};
}

CsvOutcome import_map_csv(const std::filesystem::path& maps_folder, const std::filesystem::path& path,
                          bool fallback) {
    const std::string file_name = proposed_file_name(path);
    auto text = read_utf8_file(path, kMapCsvFileLimit);
    if (!text) {
        if (fallback) {
            return CsvOutcome{std::nullopt, failed_toast("No CSV to import", fmt::format("Put {} in {}", file_name,
                                                                                         maps_folder.string()))};
        }
        return CsvOutcome{std::nullopt, mapcsv_import_failed(text.error().text)};
    }
    auto registers = parse_map_csv(*text);
    if (!registers) return CsvOutcome{std::nullopt, mapcsv_import_failed(registers.error())};
    const std::size_t count = registers->size();
    return CsvOutcome{
        std::move(registers).value(),
        PendingToast{"CSV imported", fmt::format("{} registers from {} (unsaved)", count, file_name),
                     kMapCsvImportGlyph}};
}

void start_csv_export(std::optional<PendingCsvDialog>& pending, RedrawRequest redraw,
                      std::string_view map_file_name) {
    pending.reset();
    pending = PendingCsvDialog{CsvDialogKind::Export,
                               spawn_save_dialog(std::move(redraw), std::string(kCsvExportTitle),
                                                 map_csv_file_name(map_file_name), "CSV", kMapCsvExtensions)};
}

void start_csv_import(std::optional<PendingCsvDialog>& pending, RedrawRequest redraw) {
    pending.reset();
    pending = PendingCsvDialog{
        CsvDialogKind::Import,
        spawn_open_dialog(std::move(redraw), std::string(kCsvImportTitle), "CSV", kMapCsvExtensions)};
}

CsvOutcome poll_csv_dialog(std::optional<PendingCsvDialog>& pending, const CsvDialogContext& context) {
    if (!pending) return {};
    auto answer = poll_dialog_vanished_as_cancel(pending->handle);
    if (!answer) return {};
    const CsvDialogKind kind = pending->kind;
    pending.reset();

    std::filesystem::path path;
    bool fixed = false;
    switch (answer->kind) {
        case DialogResult::Kind::Cancelled:
            return {};
        case DialogResult::Kind::Chosen:
            path = std::move(answer->path);
            break;
        case DialogResult::Kind::Failed:
            path = context.maps_folder / map_csv_file_name(context.map_file_name);
            fixed = true;
            logf(Level::Warn, "files", "no file dialog, using {}: {}", path.string(), answer->text);
            break;
    }
    if (kind == CsvDialogKind::Import) return import_map_csv(context.maps_folder, path, fixed);
    return CsvOutcome{std::nullopt, export_map_csv(context.draft, std::move(path), fixed, context.shorten)};
}

void apply_csv_import(MapEditorState& state, std::vector<core::Register> registers) {
    if (!state.draft) return;
    state.draft->registers = std::move(registers);
    state.selected.reset();
    state.cell_edit.reset();
    ++state.generation;
    state.dirty = true;
}

}  // namespace korvel::app
