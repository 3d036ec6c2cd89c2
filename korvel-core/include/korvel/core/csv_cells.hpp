#pragma once
// Cell-level pieces of the register CSV export and import: the writer of one exported cell,
// the readers of the kind, word-order, scale, number and integer-list cells, and the error a
// bad cell of an imported row is reported with. The file handling (header, separators, rows)
// belongs to the importer that calls these.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvel/core/map.hpp"
#include "korvel/core/result.hpp"

namespace korvel::core {

// The failure of one cell of an imported row.
struct CsvCellError {
    std::string message;   // the finding, quoting the offending text
    std::string column;    // canonical column name ("address", "kind", "type", "order", "scale", ...)
    std::size_t line = 0;  // file line of the row, as the importer counts it
    bool operator==(const CsvCellError&) const = default;
};

// "line {}, column {}: {}".
std::string fmt_csv_cell_error(const CsvCellError& e);

// Canonical column name -> position of its cell in a row.
using CsvColumnIndex = std::map<std::string, std::size_t, std::less<>>;

// What the number and list readers know of the row they read from.
struct CsvRowContext {
    std::span<const std::string> cells;
    const CsvColumnIndex* columns = nullptr;
    std::size_t line = 0;
    bool decimal_comma = false;  // set by the importer for semicolon-separated files

    // The raw cell of a column; none when the file has no such column or the row is too short.
    std::optional<std::string_view> cell(std::string_view column) const;
};

// Appends one exported cell to a CSV line, quoted when it has to be; an empty text appends nothing.
void csv_quote_field(std::string_view cell, std::string& line);

// A text as a spreadsheet shows it as text: one that begins with "=", "+", "-", "@", a tab or a carriage
// return would be read as a formula, so it gets an apostrophe in front, unless it is a plain number
// ("-12", "+0.5", "-1.5e3"). So that reading back is exact, a text that begins with an apostrophe
// followed by one of those characters or by another apostrophe gets one more in front too.
std::string csv_guard_formula(std::string_view text);
// The reverse, for a read cell: the one leading apostrophe that csv_guard_formula would have added is
// dropped (an apostrophe followed by one of those characters or by another apostrophe).
std::string_view csv_unguard_formula(std::string_view cell);

// Appends one cell of any exported CSV: guarded against formulas (csv_guard_formula), then quoted when
// it has to be (csv_quote_field). Every CSV the program writes goes through this.
void csv_write_cell(std::string_view text, std::string& line);
// Appends the cells of one row, comma-separated, each through csv_write_cell; the caller ends the line.
void csv_write_row(std::span<const std::string_view> cells, std::string& line);

// Cell readers: the value, or the message for a bad cell. An empty cell gives the default.
Result<RegisterKind, std::string> parse_register_kind(std::string_view cell);
Result<WordOrder, std::string> parse_word_order(std::string_view cell);
Result<Scale, std::string> parse_scale(std::string_view cell);

// The number in the named column of the row: none when the column is missing, the row too
// short or the cell empty. Only finite decimal numbers are accepted.
Result<std::optional<double>, CsvCellError> parse_decimal_number(const CsvRowContext& row,
                                                                 std::string_view column);

// Reads a cell as a list of 64-bit integers separated by ";", " " or "|", one element a call.
struct IntegerListReader {
    IntegerListReader(std::string_view cell_text, const CsvRowContext& row_context);

    std::string_view rest;  // what is still to read
    const CsvRowContext* row;
    std::optional<CsvCellError> error;  // set when a piece was not an integer; the list has ended
};

// The next integer, or none at the end of the list (check `reader.error` for a bad piece).
std::optional<std::int64_t> parse_integer_list_next(IntegerListReader& reader);

// The error for a row whose address cell is not a register address 0..65535.
CsvCellError csv_address_error(const CsvRowContext& row);

// unknown_data_type_message (map.hpp) gives the message of a failed parse_data_type.

}  // namespace korvel::core
