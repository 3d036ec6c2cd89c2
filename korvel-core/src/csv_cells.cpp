/*
 * Writes text as CSV cells and reads typed values back out of them. On the way out a cell is first
 * guarded against being taken as a formula, then quoted, then appended to the caller's line;
 * csv_unguard_formula undoes the guard on reading. The parsers trim their cell, give blank text a
 * default or an empty result, and report bad text as an error value. Those that need a column or a
 * line number take them from a CsvRowContext, which has to outlive what borrows from it.
 */
#include "korvel/core/csv_cells.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korvel/core/text.hpp"

namespace korvel::core {

namespace {

std::string replace_commas(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == ',') c = '.';
    return out;
}

}  // namespace

std::string fmt_csv_cell_error(const CsvCellError& e) {
    return fmt::format("line {}, column {}: {}", e.line, e.column, e.message);
}

// Gives nothing when there is no column map, when the column is unknown, or when the row has fewer
// cells than the header promises. The view borrows the cell's text.
std::optional<std::string_view> CsvRowContext::cell(std::string_view column) const {
    if (columns == nullptr) return std::nullopt;
    auto it = columns->find(column);
    if (it == columns->end() || it->second >= cells.size()) return std::nullopt;
    return std::string_view(cells[it->second]);
}

void csv_quote_field(std::string_view cell, std::string& line) {
    if (cell.empty()) return;
    // A semicolon forces quotes although rows are joined with commas, so the cell stays whole for
    // a reader that splits on semicolons. Spaces at either end are quoted so that they are visibly
    // part of the value.
    const bool quote =
        cell.find_first_of("\n\r\",;") != std::string_view::npos || cell.front() == ' ' || cell.back() == ' ';
    if (!quote) {
        line.append(cell);
        return;
    }
    line.push_back('"');
    for (char c : cell) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"') line.push_back('"');
        line.push_back(c);
    }
    line.push_back('"');
}

namespace {

bool csv_formula_start(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// Returns the index after the run of digits. A result equal to i means there were none, which is
// how csv_plain_number notices a missing part.
std::size_t csv_digits(std::string_view s, std::size_t i) {
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
    return i;
}

// An optional sign, digits, an optional fraction after "." or "," and an optional exponent: what a
// spreadsheet takes as a number, never as a formula.
bool csv_plain_number(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t whole = csv_digits(s, i);
    // A digit is required before the decimal mark, so "-.5" does not count as plain and gets the
    // guard.
    if (whole == i) return false;
    i = whole;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        const std::size_t fraction = csv_digits(s, i + 1);
        if (fraction == i + 1) return false;
        i = fraction;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t exponent = csv_digits(s, i);
        if (exponent == i) return false;
        i = exponent;
    }
    // Leftover text makes it something other than a number: "-1,5e3" passes, while "-1+2" stops at
    // index 2 of 4 and is guarded as a formula.
    return i == s.size();
}

// Matches text that looks as if the guard had already been added. The writer and the reader share
// this test, which is what makes them exact inverses.
bool csv_guarded_apostrophe(std::string_view s) {
    return s.size() >= 2 && s[0] == '\'' && (csv_formula_start(s[1]) || s[1] == '\'');
}

}  // namespace

std::string csv_guard_formula(std::string_view text) {
    const bool formula = !text.empty() && csv_formula_start(text.front()) && !csv_plain_number(text);
    // Text that already looks guarded gets one more apostrophe, or reading would strip one that
    // belongs to the value: '=A1 is written as ''=A1 and comes back as '=A1.
    if (!formula && !csv_guarded_apostrophe(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 1);
    out.push_back('\'');
    out.append(text);
    return out;
}

std::string_view csv_unguard_formula(std::string_view cell) {
    // Removes one apostrophe at most. The result points into cell, so it lasts no longer than that
    // text does.
    return csv_guarded_apostrophe(cell) ? cell.substr(1) : cell;
}

void csv_write_cell(std::string_view text, std::string& line) {
    // The guard goes on before the quotes so that the apostrophe ends up inside them: =A1,B1
    // becomes "'=A1,B1".
    csv_quote_field(csv_guard_formula(text), line);
}

// Appends to whatever line already holds and adds no line ending.
void csv_write_row(std::span<const std::string_view> cells, std::string& line) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i != 0) line += ',';
        csv_write_cell(cells[i], line);
    }
}

Result<RegisterKind, std::string> parse_register_kind(std::string_view cell) {
    const std::string word = to_ascii_lower(trim(cell));
    // A blank cell means a holding register, so the column can be left empty.
    if (word.empty()) return RegisterKind::Holding;
    if (word == "co" || word == "coil") return RegisterKind::Coil;
    if (word == "di" || word == "discrete" || word == "discrete_input") return RegisterKind::Discrete;
    if (word == "ir" || word == "input" || word == "input_register") return RegisterKind::Input;
    if (word == "hr" || word == "holding" || word == "holding_register") return RegisterKind::Holding;
    return err(fmt::format("unknown kind \"{}\" (holding, input, coil, discrete)", word));
}

Result<WordOrder, std::string> parse_word_order(std::string_view cell) {
    const std::string word = to_ascii_upper(trim(cell));
    if (word.empty() || word == "ABCD") return WordOrder::ABCD;
    if (word == "CDAB") return WordOrder::CDAB;
    if (word == "BADC") return WordOrder::BADC;
    if (word == "DCBA") return WordOrder::DCBA;
    return err(fmt::format("unknown word order \"{}\" (ABCD, CDAB, BADC, DCBA)", word));
}

Result<Scale, std::string> parse_scale(std::string_view cell) {
    const std::string_view text = trim(cell);
    // A blank cell gives the default Scale.
    if (text.empty()) return Scale{};
    struct Operator {
        std::string_view text;
        ScaleKind kind;
    };
    // "mul:" before "mul" and "div:" before "div"; the words are lower case only.
    static constexpr Operator operators[] = {
        {"\u00D7", ScaleKind::Mul}, {"*", ScaleKind::Mul},    {"x", ScaleKind::Mul},
        {"X", ScaleKind::Mul},      {"mul:", ScaleKind::Mul}, {"mul", ScaleKind::Mul},
        {"\u00F7", ScaleKind::Div}, {"/", ScaleKind::Div},    {"div:", ScaleKind::Div},
        {"div", ScaleKind::Div},
    };
    Scale scale;
    std::string_view rest = text;
    for (const auto& op : operators) {
        if (text.starts_with(op.text)) {
            scale.kind = op.kind;
            // The operator may be followed by spaces: "x 10" leaves "10". Text with no operator
            // goes on whole and keeps the default kind.
            rest = trim(text.substr(op.text.size()));
            break;
        }
    }
    const auto factor = parse_finite_decimal(rest);
    // Zero is refused whichever operator came before it, so a Div scale can't carry a zero
    // divisor.
    if (!factor || *factor == 0.0)
        return err(fmt::format("bad scale \"{}\" (use \u00D70.1 or \u00F7100)", text));
    scale.factor = *factor;
    return scale;
}

// A missing column and a blank cell both succeed with an empty optional; an error means that text
// was there but could not be read.
Result<std::optional<double>, CsvCellError> parse_decimal_number(const CsvRowContext& row,
                                                                 std::string_view column) {
    const auto raw = row.cell(column);
    if (!raw) return std::optional<double>{};
    const std::string_view trimmed = trim(*raw);
    if (trimmed.empty()) return std::optional<double>{};
    const std::string text = row.decimal_comma ? replace_commas(trimmed) : std::string(trimmed);
    if (auto v = parse_finite_decimal(text)) return std::optional<double>{*v};
    // The message shows the text after the comma was replaced, so with a decimal comma "1,5x" is
    // reported as "1.5x".
    return err(CsvCellError{fmt::format("\"{}\" is not a number", text), std::string(column), row.line});
}

// Keeps a view of the cell's text and a pointer to the row; both must stay alive while the reader
// is used.
IntegerListReader::IntegerListReader(std::string_view cell_text, const CsvRowContext& row_context)
    : rest(trim(cell_text)), row(&row_context) {}

// Call this until it returns nothing, then look at reader.error to tell the end of the list from a
// bad entry. "1; -2|x" gives 1, then -2, then an error about "x". Once an error is set, later
// calls return nothing.
std::optional<std::int64_t> parse_integer_list_next(IntegerListReader& reader) {
    if (reader.error) return std::nullopt;
    constexpr std::string_view separators = "; |";
    // A run of separators counts as one, so "1;;2" has two entries and a trailing ";" adds none.
    const std::size_t start = reader.rest.find_first_not_of(separators);
    if (start == std::string_view::npos) {
        reader.rest = {};
        return std::nullopt;
    }
    reader.rest.remove_prefix(start);
    // find_first_of gives npos for the last entry; the minimum turns that into the rest of the
    // text.
    const std::size_t end = std::min(reader.rest.find_first_of(separators), reader.rest.size());
    const std::string_view piece = reader.rest.substr(0, end);
    reader.rest.remove_prefix(end);

    // An optional sign and decimal digits only; from_chars takes no "+" and checks the range.
    std::string_view body = piece;
    const bool negative = !body.empty() && body.front() == '-';
    if (!body.empty() && (body.front() == '+' || negative)) body.remove_prefix(1);
    bool ok = !body.empty();
    for (char c : body) ok = ok && is_ascii_digit(c);
    std::int64_t value = 0;
    if (ok) {
        // A negative number keeps its minus sign for from_chars. Parsing the digits alone and
        // negating would overflow on -9223372036854775808, whose positive form does not fit.
        const std::string_view number = negative ? piece : body;
        auto r = std::from_chars(number.data(), number.data() + number.size(), value);
        ok = r.ec == std::errc() && r.ptr == number.data() + number.size();
    }
    if (ok) return value;
    // A number outside 64 bits ends here too, with the same message as text that is not a number.
    reader.error = CsvCellError{fmt::format("\"{}\" is not an integer", piece), "sentinel", reader.row->line};
    reader.rest = {};
    return std::nullopt;
}

CsvCellError csv_address_error(const CsvRowContext& row) {
    // When the row has no address cell, the message shows empty quotes.
    const std::string_view cell = trim(row.cell("address").value_or(std::string_view{}));
    return CsvCellError{fmt::format("\"{}\" is not an address 0 to 65535", cell), "address", row.line};
}

}  // namespace korvel::core
