/*
 * Writes a register map as CSV, reads such a file back and merges its rows into an open map draft.
 * Reading is one pass: the first line decides the separator, the splitter hands each row to a
 * callback, the first row fixes the columns and later rows become registers, until a problem turns
 * the rest into a skim. An import goes from the dialog to a worker thread and comes back through a
 * channel that is polled each frame, with MapEditorState holding the job meanwhile. An export is
 * written at once when the dialog's answer is polled.
 */
#include "model/views/map/map_csv.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "korvel/core/csv_cells.hpp"
#include "korvel/core/text.hpp"
#include "model/desktop/logging.hpp"
#include "model/desktop/worker.hpp"
#include "model/saved/files.hpp"

namespace korvel::app {

namespace {

// ---- Writing ----

std::string mapcsv_number(double v) {
    return core::fmt_f64(v);
}

// What counts is the effective multiplier, so a scale that changes nothing leaves the cell empty
// whatever its kind. Otherwise the sign tells the kind and the factor follows as stored, not
// turned into a multiplier.
std::string mapcsv_scale_cell(const core::Scale& s) {
    if (s.effective_multiplier() == 1.0) return {};
    return fmt::format("{}{}", s.kind == core::ScaleKind::Mul ? "\u00D7" : "\u00F7", mapcsv_number(s.factor));
}

// Values are joined without spaces, so -1 and 32767 become "-1;32767"; an empty list gives an
// empty cell.
std::string mapcsv_sentinel_cell(const std::vector<std::int64_t>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ';';
        out += fmt::format("{}", values[i]);
    }
    return out;
}

// The cells must stay in the order of kMapCsvColumnNames, or values land under the wrong header.
// Defaults are left empty: a blank offset reads back as 0, a blank writable as false and a blank
// limit as no limit.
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
    // The views borrow from cells, which lives until the row is written; the array takes its
    // length from the cells, so a new column needs no second count.
    std::array<std::string_view, std::size(cells)> views;
    std::copy(std::begin(cells), std::end(cells), views.begin());
    core::csv_write_row(views, out);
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
    // A tie goes to the comma, as for a header of one column. "address;name;scale" has two
    // semicolons and no comma, so it gives ';'.
    return semicolons > commas ? ';' : ',';
}

// Splits the text into rows and hands each to `on_row` as it ends, blank lines left out, so that no more
// than one row's cells are held at a time, and of a row no more than its first `keep` cells (a line of
// separators alone would otherwise take far more memory than the file). Each cell is trimmed, and the
// apostrophe that keeps a spreadsheet from running it is taken off. Once `skim` is set the rows are only
// followed to the end (for a quote left open) and no longer handed on. False when a quote is still open
// at the end, with the start line of its row in `open_quote_line`.
template <typename OnRow>
bool mapcsv_split_rows(std::string_view text, char sep, OnRow&& on_row, const bool& skim,
                       const std::size_t& keep, std::size_t& open_quote_line) {
    std::size_t line = 1;
    MapCsvRow row{1, {}};
    std::string cell;
    bool quoted = false;

    auto end_cell = [&] {
        // skim and keep are references because on_row changes them during the walk, and each cell
        // has to see their current values. Cells past keep are dropped from the row's tail, so
        // those kept still sit at their column's index.
        if (!skim && row.cells.size() < keep) row.cells.emplace_back(core::csv_unguard_formula(core::trim(cell)));
        cell.clear();
    };
    auto end_row = [&] {
        end_cell();
        // Blank means exactly one empty cell. After the header keep is at least two, so a line
        // with a lone separator yields two empty cells and is handed on as a row.
        const bool blank = row.cells.size() == 1 && row.cells[0].empty();
        if (!blank && !skim) on_row(row);
        ++line;
        row.line = line;
        row.cells.clear();
    };

    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                // A doubled quote inside quotes stands for one, so "a""b" in the file gives a"b.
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
        // A quote opens a quoted part only when nothing but blanks precedes it in the cell, and
        // those blanks are dropped. Anywhere later it is plain text, so the cell 5" pipe keeps its
        // quote.
        if (c == '"' && core::trim(cell).empty()) {
            cell.clear();
            quoted = true;
        } else if (c == sep) {
            end_cell();
        } else if (c == '\n') {
            end_row();
        } else if (c == '\r') {
            end_row();
            // CR LF is one line end: without the skip, the LF would end a second, empty row and
            // throw the line numbers off.
            if (i + 1 < n && text[i + 1] == '\n') ++i;
        } else {
            cell += c;
        }
        ++i;
    }
    if (quoted) {
        // The row's first line is reported, as the quote may have run on over many lines after it.
        open_quote_line = row.line;
        return false;
    }
    // Takes in a last row that has no line end. After a final line break both the cell and the row
    // are empty, so no extra row appears.
    if (!cell.empty() || !row.cells.empty()) end_row();
    return true;
}

struct MapCsvAlias {
    std::string_view header;
    std::string_view column;
};

// The headers here are spelled as mapcsv_header_key returns them, in lower case with underscores;
// an alias written with a capital, space or hyphen would never match.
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

// Makes spellings comparable: " Word-Order " becomes "word_order".
std::string mapcsv_header_key(std::string_view cell) {
    std::string key = core::to_ascii_lower(core::trim(cell));
    for (char& c : key)
        if (c == ' ' || c == '-') c = '_';
    return key;
}

// Maps each canonical column name to its cell's position, so the header "Register,Note,ID" gives
// address 0 and name 2. Headers without an alias, such as Note, are passed over and their cells
// are not read.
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

// Where each column of the exported header is in the file's rows; npos when the file has none.
using MapCsvLayout = std::array<std::size_t, kMapCsvColumnCount>;

// The canonical names in the order of the exported header.
constexpr std::string_view kMapCsvColumnNames[kMapCsvColumnCount] = {
    "address", "name", "label", "kind", "type", "order", "scale", "offset", "unit", "writable", "min", "max",
    "sentinel"};

MapCsvLayout mapcsv_layout(const core::CsvColumnIndex& columns) {
    MapCsvLayout layout;
    for (std::size_t i = 0; i < kMapCsvColumnCount; ++i) {
        // The name at i belongs to the MapCsvColumn whose value is i, because rows are later read
        // through layout with that enum as the index. Reordering one without the other would swap
        // columns.
        const auto it = columns.find(kMapCsvColumnNames[i]);
        layout[i] = it == columns.end() ? std::string::npos : it->second;
    }
    return layout;
}

// Expects a lower-case word. The empty word counts as no, so a missing column or a short row gives
// a register that is not writable; a word in neither list gives none and lets the caller report
// it.
std::optional<bool> mapcsv_writable_word(std::string_view word) {
    static constexpr std::string_view yes[] = {"1", "w", "x", "y", "rw", "yes", "r/w", "true", "write"};
    static constexpr std::string_view no[] = {"", "0", "n", "r", "no", "ro", "read", "false"};
    for (std::string_view w : yes)
        if (w == word) return true;
    for (std::string_view w : no)
        if (w == word) return false;
    return std::nullopt;
}

// Changes every comma, so "0,1" becomes "0.1". It is meant for a single number from a file whose
// separator is not the comma.
std::string mapcsv_commas_to_points(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == ',') c = '.';
    return out;
}

// The register of one row, written into `r` (a default register); the first bad cell when there is one.
std::optional<core::CsvCellError> mapcsv_register(const core::CsvRowContext& row, const MapCsvLayout& layout,
                                                  core::Register& r) {
    // Cells come trimmed from the splitter.
    auto cell = [&](MapCsvColumn column) {
        const std::size_t at = layout[std::size_t(column)];
        // One test covers two cases: npos for a column the file lacks and a row that ends early
        // both lie past the last cell and read as empty.
        return at < row.cells.size() ? std::string_view(row.cells[at]) : std::string_view{};
    };
    auto fail = [&](std::string message, std::string_view column) {
        return core::CsvCellError{std::move(message), std::string(column), row.line};
    };

    // The checks run in a fixed order, so a row with several bad cells reports the first in this
    // order, not the leftmost in the file. The limit of 65535 is what lets the cast below keep the
    // value whole.
    const auto address = core::parse_plus_decimal(cell(MapCsvColumn::Address), 65535);
    if (!address) return core::csv_address_error(row);
    r.address = static_cast<std::uint16_t>(*address);

    auto kind = core::parse_register_kind(cell(MapCsvColumn::Kind));
    if (!kind) return fail(kind.error(), "kind");
    r.kind = *kind;

    if (const std::string_view type = cell(MapCsvColumn::Type); type.empty()) {
        // The default type depends on the kind, which must therefore be parsed first: coils and
        // discrete inputs get Bool, the other kinds Uint16.
        const bool bit = r.kind == core::RegisterKind::Coil || r.kind == core::RegisterKind::Discrete;
        r.type = core::DataType::of(bit ? core::DataTypeKind::Bool : core::DataTypeKind::Uint16);
    } else {
        auto parsed = core::parse_data_type(type);
        if (!parsed) return fail(core::unknown_data_type_message(parsed.error()), "type");
        r.type = *parsed;
    }

    auto order = core::parse_word_order(cell(MapCsvColumn::Order));
    if (!order) return fail(order.error(), "order");
    r.order = *order;

    auto scale = core::parse_scale(row.decimal_comma ? mapcsv_commas_to_points(cell(MapCsvColumn::Scale))
                                                     : std::string(cell(MapCsvColumn::Scale)));
    if (!scale) return fail(scale.error(), "scale");
    r.scale = *scale;

    const std::string writable = core::to_ascii_lower(cell(MapCsvColumn::Writable));
    const auto is_writable = mapcsv_writable_word(writable);
    // The message quotes the lowered word, so "Maybe" in the file is reported as "maybe".
    if (!is_writable) return fail(fmt::format("\"{}\" is not true/false", writable), "writable");
    r.writable = *is_writable;

    core::IntegerListReader sentinels(cell(MapCsvColumn::Sentinel), row);
    while (auto v = core::parse_integer_list_next(sentinels)) r.sentinel.push_back(*v);
    // The loop stops at the end of the list and at a bad value alike; only the error tells the two
    // apart.
    if (sentinels.error) return std::move(*sentinels.error);

    r.name = std::string(cell(MapCsvColumn::Name));
    r.label = std::string(cell(MapCsvColumn::Label));

    auto offset = core::parse_decimal_number(row, "offset");
    if (!offset) return std::move(offset).error();
    r.offset = offset->value_or(0.0);

    r.unit = std::string(cell(MapCsvColumn::Unit));

    // Unlike the offset, an empty limit stays empty instead of becoming 0, which would be a real
    // bound.
    auto min = core::parse_decimal_number(row, "min");
    if (!min) return std::move(min).error();
    r.min = *min;
    auto max = core::parse_decimal_number(row, "max");
    if (!max) return std::move(max).error();
    r.max = *max;
    return std::nullopt;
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
    // A rough guess at the size that spares most regrowth; longer rows still fit, as the string
    // grows.
    out.reserve(64 * registers.size() + 64);
    out += kMapCsvHeader;
    out += "\r\n";
    for (const core::Register& r : registers) mapcsv_append_line(out, r);
    return out;
}

core::Result<MapCsvRows, std::string> read_map_csv(std::string_view text) {
    // A UTF-8 byte order mark would otherwise stick to the first header cell, and "address" there
    // would not be recognised.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const char sep = mapcsv_separator(text);
    MapCsvRows out;
    // Room for every line, so that the list is never moved while it grows.
    out.registers.reserve(std::min<std::size_t>(std::size_t(std::count(text.begin(), text.end(), '\n')) + 1,
                                                kMapCsvRowLimit));
    core::CsvColumnIndex columns;
    MapCsvLayout layout{};
    bool header = false;
    std::optional<std::string> failed;  // the first problem; the rest of the text is only skimmed
    bool skim = false;
    // The header's cells up to the limit; then each row's up to the last column the header named.
    std::size_t keep = kMapCsvHeaderCells;
    const auto on_row = [&](const MapCsvRow& row) {
        // The first row that is not blank is taken as the header, whatever it holds. The flag is
        // set before the columns are checked, so a missing one is not reported as an empty file.
        if (!header) {
            header = true;
            columns = mapcsv_columns(row.cells);
            for (std::string_view required : {"address", "name"}) {
                if (!columns.contains(required)) {
                    failed = fmt::format("missing column \"{}\"", required);
                    skim = true;
                    return;
                }
            }
            layout = mapcsv_layout(columns);
            keep = 0;
            // Records which columns the file has, for the merge, and how far rows must be kept.
            // With address at 0, name at 4 and nothing else known, keep becomes 5 and later cells
            // are not stored.
            for (std::size_t i = 0; i < kMapCsvColumnCount; ++i) {
                out.columns.set(i, layout[i] != std::string::npos);
                if (layout[i] != std::string::npos) keep = std::max(keep, layout[i] + 1);
            }
            return;
        }
        // Tested before a row is added, so a file with exactly the limit is accepted and the next
        // row that is not blank fails it.
        if (out.registers.size() == kMapCsvRowLimit) {
            failed = fmt::format("line {}: more than {} rows; a map holds at most {} registers", row.line,
                                 kMapCsvRowLimit, kMapCsvRowLimit);
            skim = true;
            return;
        }
        // A semicolon as separator leaves the comma free as a decimal sign, so such files may
        // write 0,5.
        const core::CsvRowContext context{row.cells, &columns, row.line, sep == ';'};
        // The register is built in its place in the list, and taken back out when one of its cells
        // is bad.
        if (auto bad = mapcsv_register(context, layout, out.registers.emplace_back())) {
            out.registers.pop_back();
            failed = core::fmt_csv_cell_error(*bad);
            skim = true;
        }
    };
    std::size_t open_line = 0;
    // An open quote is reported ahead of any problem found earlier, which is why the splitter
    // skims on to the end after a bad row instead of stopping there.
    if (!mapcsv_split_rows(text, sep, on_row, skim, keep, open_line))
        return core::err(fmt::format("line {}: unterminated quote", open_line));
    if (!header) return core::err(std::string("empty CSV"));
    if (failed) return core::err(std::move(*failed));
    return out;
}

// Drops the record of which columns the file had, which merge_csv_rows needs to tell an absent
// column from an empty cell.
core::Result<std::vector<core::Register>, std::string> parse_map_csv(std::string_view text) {
    auto rows = read_map_csv(text);
    if (!rows) return core::err(std::move(rows).error());
    return std::move(rows->registers);
}

namespace {

// The fields of `from` that the file has columns for, written over `into`.
void mapcsv_take_columns(core::Register& into, core::Register&& from, const MapCsvColumns& columns) {
    using C = MapCsvColumn;
    const auto has = [&](C c) { return columns.test(std::size_t(c)); };
    // These three need no test: address and name are required of the header, and address and kind
    // already agree, because a pair is matched by both.
    into.address = from.address;
    into.name = std::move(from.name);
    into.kind = from.kind;
    if (has(C::Label)) into.label = std::move(from.label);
    if (has(C::Type)) into.type = from.type;
    if (has(C::Order)) into.order = from.order;
    if (has(C::Scale)) into.scale = from.scale;
    if (has(C::Offset)) into.offset = from.offset;
    if (has(C::Unit)) into.unit = std::move(from.unit);
    if (has(C::Writable)) into.writable = from.writable;
    if (has(C::Min)) into.min = from.min;
    if (has(C::Max)) into.max = from.max;
    if (has(C::Sentinel)) into.sentinel = std::move(from.sentinel);
}

std::uint32_t mapcsv_key(const core::Register& r) {
    // The address fills the low 16 bits and the kind sits above it, so kind 3 at address 10 gives
    // 196618 and no two places share a key.
    return (std::uint32_t(r.kind) << 16) | r.address;
}

}  // namespace

CsvMerge merge_csv_rows(const std::vector<core::Register>& draft, MapCsvRows rows) {
    // A place can hold several registers, so each key lists all their draft indexes, in draft
    // order.
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> by_place;
    by_place.reserve(draft.size());
    for (std::size_t i = 0; i < draft.size(); ++i) by_place[mapcsv_key(draft[i])].push_back(i);

    std::vector<core::Register>& read = rows.registers;
    // The draft's size is no valid index, so it marks a row without a partner.
    const std::size_t none = draft.size();
    std::vector<std::size_t> partner(read.size(), none);
    std::vector<bool> taken(draft.size(), false);
    // Same place and same name first, so that rows listed in another order keep their own registers.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t r = 0; r < read.size(); ++r) {
            if (partner[r] != none) continue;
            const auto it = by_place.find(mapcsv_key(read[r]));
            if (it == by_place.end()) continue;
            for (std::size_t d : it->second) {
                // The first pass insists on the name, the second takes whatever is left at the
                // place. Say the draft has A and B at one address and the file lists C and B
                // there: the first pass pairs B with B, the second gives A to C, which reads as a
                // rename. With one pass alone, C could take B's register.
                if (taken[d] || (pass == 0 && draft[d].name != read[r].name)) continue;
                partner[r] = d;
                taken[d] = true;
                break;
            }
        }
    }

    CsvMerge out;
    out.registers.reserve(read.size());
    for (std::size_t r = 0; r < read.size(); ++r) {
        // A row without a partner is new and goes in whole, with defaults for the columns the file
        // lacks.
        if (partner[r] == none) {
            out.registers.push_back(std::move(read[r]));
            continue;
        }
        // Starting from a copy of the draft's register keeps what the CSV has no column for, such
        // as the group.
        core::Register kept = draft[partner[r]];
        mapcsv_take_columns(kept, std::move(read[r]), rows.columns);
        out.registers.push_back(std::move(kept));
    }
    // Draft registers that no row took are absent from the result: with five in the draft and
    // three taken, two are counted as removed.
    out.removed = static_cast<std::size_t>(std::count(taken.begin(), taken.end(), false));
    return out;
}

std::string map_csv_file_name(std::string_view map_file_name) {
    std::string_view stem = map_file_name;
    // The longer ending goes first; otherwise "plant.korvelmap.json" would lose only ".json" and
    // become "plant.korvelmap.csv".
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
    // The shortener may be unset, in which case the toast shows the full path.
    const std::string shown = shorten ? shorten(path) : path.string();
    return PendingToast{"Map exported", fmt::format("{} \u00B7 {} rows", shown, draft->registers.size()),
                        kMapCsvExportGlyph};
}

// Runs on the worker thread and works from the request alone, not from the editor's state. Each
// path sets either failure or rows, and poll_csv_import relies on that when it reads the rows
// unchecked.
CsvImportReport read_csv_import(const CsvImportRequest& request) {
    CsvImportReport report;
    report.file_name = proposed_file_name(request.path);
    auto text = read_utf8_file(request.path, kMapCsvFileLimit);
    if (!text) {
        // A fallback path was not picked by the user, so the toast says where the file is expected
        // rather than why reading failed.
        if (request.fallback) {
            report.failure = failed_toast("No CSV to import", fmt::format("Put {} in {}", report.file_name,
                                                                          request.maps_folder.string()));
        } else {
            report.failure = mapcsv_import_failed(text.error().text);
        }
        return report;
    }
    auto rows = read_map_csv(*text);
    if (!rows)
        report.failure = mapcsv_import_failed(rows.error());
    else
        report.rows = std::move(rows).value();
    return report;
}

std::optional<CsvImportReceiver> start_csv_import_read(CsvImportRequest request, RedrawRequest wake) {
    auto [sender, receiver] = make_report_channel<CsvImportReport>();
    const auto failed = start_worker(
        "korvel-csv-import", [sender = std::move(sender), request = std::move(request), wake = std::move(wake)]() mutable {
            // Sent before the wake, so that the frame it brings about can find the report.
            sender.send(read_csv_import(request));
            if (wake) wake();
        });
    if (failed) {
        logf(Level::Warn, "files", "no thread for the CSV import: {}", *failed);
        return std::nullopt;
    }
    return std::move(receiver);
}

PendingToast apply_csv_import(MapEditorState& state, const std::string& file_name, MapCsvRows rows) {
    // The read takes several frames at times, and the draft may be gone when its rows arrive.
    if (!state.draft) return mapcsv_import_failed("the map is not open");
    CsvMerge merged = merge_csv_rows(state.draft->registers, std::move(rows));
    // Counted before the list is moved into the draft and can no longer be relied on.
    const std::size_t count = merged.registers.size();
    state.draft->registers = std::move(merged.registers);
    // The whole list was replaced, so a selection or a cell edit begun on the old one no longer
    // fits.
    state.selected.reset();
    state.cell_edit.reset();
    ++state.generation;
    state.dirty = true;
    std::string body = fmt::format("{} registers from {} (unsaved)", count, file_name);
    if (merged.removed > 0) body += fmt::format(" \u00B7 {} removed (not in the file)", merged.removed);
    return PendingToast{"CSV imported", std::move(body), kMapCsvImportGlyph};
}

std::optional<PendingToast> begin_csv_import(MapEditorState& state, CsvImportRequest request,
                                             const CsvImportStarter& start) {
    // Taken before the request is moved into the starter. If the start fails, state.importing is
    // left as it was; otherwise the new job replaces an earlier one.
    std::string file_name = proposed_file_name(request.path);
    auto receiver = start(std::move(request));
    if (!receiver) return mapcsv_import_failed("the import could not be started");
    state.importing.emplace(CsvImportJob{std::move(file_name), std::move(*receiver)});
    return std::nullopt;
}

std::optional<PendingToast> poll_csv_import(MapEditorState& state) {
    if (!state.importing) return std::nullopt;
    std::optional<CsvImportReport> report;
    const auto poll = state.importing->receiver.poll(report);
    if (poll == CsvImportReceiver::Poll::Waiting) return std::nullopt;
    // The job is over whether it reported or closed without a word, so it is cleared before either
    // is handled; the report was already handed over to the local.
    state.importing.reset();
    if (poll == CsvImportReceiver::Poll::Closed) return mapcsv_import_failed("the import stopped without a result");
    if (report->failure) return std::move(report->failure);
    return apply_csv_import(state, report->file_name, std::move(*report->rows));
}

void start_csv_export(std::optional<PendingCsvDialog>& pending, RedrawRequest redraw,
                      std::string_view map_file_name) {
    // Lets go of an earlier dialog before the new one is spawned, rather than when the assignment
    // replaces it.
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
    // Copied out because the reset below destroys the pending dialog, kind included.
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
            // Without a working dialog the file gets a set place: for a map named "plant.json"
            // that is "plant.csv" in the maps folder. fixed carries this on, as fallback for an
            // import and as fresh for an export.
            path = context.maps_folder / map_csv_file_name(context.map_file_name);
            fixed = true;
            logf(Level::Warn, "files", "no file dialog, using {}: {}", path.string(), answer->text);
            break;
    }
    // An import is only returned as a request, and the caller has to begin it; an export is
    // written before this returns.
    if (kind == CsvDialogKind::Import)
        return CsvOutcome{CsvImportRequest{context.maps_folder, std::move(path), fixed}, std::nullopt};
    return CsvOutcome{std::nullopt, export_map_csv(context.draft, std::move(path), fixed, context.shorten)};
}

}  // namespace korvel::app
