/*
 * Tests how single CSV cells of a register map are written and read back. The writing side covers
 * quoting and the apostrophe guard against spreadsheet formulas, which must be undone exactly on
 * reading. The reading side covers kinds, word orders, scales, decimal numbers and integer lists,
 * with the exact message for each refused text. Parsers that work on a row get a context made of
 * the cells, the shared column index, a line number and the decimal comma setting, and their
 * errors name that line and column.
 */
#include "korvel/core/csv_cells.hpp"

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace korvel::core;

namespace {

// Maps each column name to its position in a row, so a test row needs seven cells to reach
// "sentinel".
const CsvColumnIndex kColumns = {{"address", 0}, {"kind", 1}, {"scale", 2},   {"offset", 3},
                                 {"min", 4},     {"max", 5},  {"sentinel", 6}};

std::string number_message(const char* text) {
    return fmt::format("\"{}\" is not a number", text);
}

}  // namespace

TEST(CsvQuoteField, QuotesOnlyWhatNeedsIt) {
    struct Case {
        std::string in, want;
    };
    // A comma, semicolon, quote, line break, or leading or trailing space forces quotes; a tab
    // does not, even at the edge. Inner quotes are doubled, so say "hi" ends in three quotes: two
    // for the inner one and one that closes the field.
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"-1;32767", "\"-1;32767\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"tab\tinside", "tab\tinside"},
        {"\tedge\t", "\tedge\t"},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"\u00B0C", "\u00B0C"},
    };
    for (const auto& c : cases) {
        // Starting with text in the line shows that the field is appended and that what was there
        // stays.
        std::string line = "x,";
        csv_quote_field(c.in, line);
        EXPECT_EQ(line, "x," + c.want) << c.in;
    }
}

TEST(CsvGuardFormula, TextThatASpreadsheetWouldRunGetsAnApostrophe) {
    struct Case {
        std::string text, cell;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
        {"@cmd", "'@cmd"},
        {"+cmd", "'+cmd"},
        {"-cmd", "'-cmd"},
        {"\tx", "'\tx"},
        {"\r=1", "'\r=1"},
        {"=", "'="},
        // Plain numbers stay numbers.
        {"-12", "-12"},
        {"+7", "+7"},
        {"-0.5", "-0.5"},
        {"-0,5", "-0,5"},
        {"-1.5e3", "-1.5e3"},
        {"-1E-7", "-1E-7"},
        // Not plain numbers.
        {"-1;65535", "'-1;65535"},
        {"-inf", "'-inf"},
        {"-", "'-"},
        {"-.5", "'-.5"},
        {"-5.", "'-5."},
        {"-1e", "'-1e"},
        {"- 1", "'- 1"},
        // An apostrophe that a reader would take for the guard is guarded itself.
        {"'=x", "''=x"},
        {"''", "'''"},
        {"'-5", "''-5"},
        {"'", "'"},
        {"'plain", "'plain"},
        {"a=b", "a=b"},
        {" =x", " =x"},
    };
    for (const Case& c : cases) {
        // Each case is checked in both directions, so a change to the guard needs the matching
        // change to the unguard.
        EXPECT_EQ(csv_guard_formula(c.text), c.cell) << c.text;
        EXPECT_EQ(csv_unguard_formula(c.cell), c.text) << c.cell;
    }
    // An apostrophe typed in a spreadsheet to keep a value as text is dropped on reading.
    EXPECT_EQ(csv_unguard_formula("'-5"), "-5");
    // The apostrophe stays here because "abc" would not have needed a guard, so it belongs to the
    // text.
    EXPECT_EQ(csv_unguard_formula("'abc"), "'abc");
}

TEST(CsvGuardFormula, EveryShortTextComesBackAndNoCellStartsAFormula) {
    // Every text of up to four characters drawn from the characters that matter.
    const std::string alphabet = "'=+-@\t\r1.e ";
    // Starts with the empty text and grows by one character per round. With 11 characters this
    // gives 1 + 11 + 121 + 1331 + 14641 = 16105 texts.
    std::vector<std::string> texts = {""};
    std::size_t from = 0;
    for (int length = 1; length <= 4; ++length) {
        // The end is fixed before the inner loops append, so each round extends only the texts of
        // the previous length and not those it is adding.
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (char c : alphabet) texts.push_back(texts[i] + c);
        from = to;
    }
    std::set<std::string> cells;
    for (const std::string& t : texts) {
        const std::string cell = csv_guard_formula(t);
        EXPECT_EQ(csv_unguard_formula(cell), t) << t;
        // insert reports false for a cell already present, which would mean that two texts can no
        // longer be told apart on reading.
        EXPECT_TRUE(cells.insert(cell).second) << "two texts give the cell " << cell;
        // An unchanged text has no guard to check; any other cell must have gained a leading
        // apostrophe.
        if (cell.empty() || cell == t) continue;
        EXPECT_EQ(cell.front(), '\'') << t;
    }
    for (const std::string& cell : cells) {
        if (cell.empty()) continue;
        const char c = cell.front();
        const bool formula = c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
        if (formula) {
            // A cell may start with a sign only if it consists of number characters. The set lacks
            // =, @, tab and carriage return, so a cell starting with one of those fails at its
            // first character. Exact number shapes, such as the refused "-1e", are pinned by the
            // table in the test above.
            EXPECT_TRUE(cell.find_first_not_of("+-0123456789.e") == std::string::npos) << cell;
        }
    }
}

TEST(ParseRegisterKind, WordsAndMessage) {
    struct Case {
        const char* in;
        RegisterKind want;
    };
    // Case and outer spaces do not matter, and a blank cell means a holding register.
    const Case ok[] = {
        {" HR ", RegisterKind::Holding},
        {"Coil", RegisterKind::Coil},
        {"Discrete_Input", RegisterKind::Discrete},
        {"", RegisterKind::Holding},
        {" \t", RegisterKind::Holding},
        {"co", RegisterKind::Coil},
        {"di", RegisterKind::Discrete},
        {"discrete", RegisterKind::Discrete},
        {"ir", RegisterKind::Input},
        {"INPUT", RegisterKind::Input},
        {"input_register", RegisterKind::Input},
        {"holding", RegisterKind::Holding},
        {"holding_register", RegisterKind::Holding},
    };
    for (const auto& c : ok) {
        auto r = parse_register_kind(c.in);
        ASSERT_TRUE(r.ok()) << c.in;
        EXPECT_EQ(r.value(), c.want) << c.in;
    }
    struct Bad {
        const char* in;
        const char* msg;
    };
    // The message quotes the text after trimming and lower-casing. An inner space is not taken for
    // an underscore, so "Holding Register" is refused although "holding_register" is accepted.
    // Only ASCII letters are folded: the capital umlaut comes back unchanged.
    const Bad bad[] = {
        {" Holding Register ", "unknown kind \"holding register\" (holding, input, coil, discrete)"},
        {"Coils", "unknown kind \"coils\" (holding, input, coil, discrete)"},
        {"\u00C4", "unknown kind \"\u00C4\" (holding, input, coil, discrete)"},
    };
    for (const auto& c : bad) {
        auto r = parse_register_kind(c.in);
        ASSERT_FALSE(r.ok()) << c.in;
        EXPECT_EQ(r.error(), c.msg);
    }
}

TEST(ParseWordOrder, OrdersAndMessage) {
    struct Case {
        const char* in;
        WordOrder want;
    };
    // A blank cell means ABCD, and case and outer spaces are ignored.
    const Case ok[] = {{"cdab", WordOrder::CDAB},
                       {"", WordOrder::ABCD},
                       {" ABCD ", WordOrder::ABCD},
                       {"BaDc", WordOrder::BADC},
                       {"dcba", WordOrder::DCBA}};
    for (const auto& c : ok) {
        auto r = parse_word_order(c.in);
        ASSERT_TRUE(r.ok()) << c.in;
        EXPECT_EQ(r.value(), c.want) << c.in;
    }
    auto r = parse_word_order(" ab cd ");
    ASSERT_FALSE(r.ok());
    // Here the quoted text is upper-cased, unlike the lower-cased text for kinds, and the inner
    // space stays.
    EXPECT_EQ(r.error(), "unknown word order \"AB CD\" (ABCD, CDAB, BADC, DCBA)");
}

TEST(ParseScale, OperatorsAndFactors) {
    struct Case {
        const char* in;
        ScaleKind kind;
        double factor;
    };
    // A blank cell is the neutral scale, times 1. A number without an operator multiplies, and a
    // minus sign belongs to the factor: "/ -2" divides by -2. The separator after a word operator
    // may be a colon, a space or nothing.
    const Case ok[] = {
        {"", ScaleKind::Mul, 1},
        {"  ", ScaleKind::Mul, 1},
        {"\u00F7 100", ScaleKind::Div, 100},
        {"\u00F710", ScaleKind::Div, 10},
        {"/10", ScaleKind::Div, 10},
        {"div:10", ScaleKind::Div, 10},
        {"div 10", ScaleKind::Div, 10},
        {"div10", ScaleKind::Div, 10},
        {"x0.1", ScaleKind::Mul, 0.1},
        {"X0.1", ScaleKind::Mul, 0.1},
        {"*0.1", ScaleKind::Mul, 0.1},
        {"mul:0.1", ScaleKind::Mul, 0.1},
        {"mul 0.1", ScaleKind::Mul, 0.1},
        {"0.1", ScaleKind::Mul, 0.1},
        {"\u00D70.01", ScaleKind::Mul, 0.01},
        {"-10", ScaleKind::Mul, -10},
        {"/ -2", ScaleKind::Div, -2},
        {" \u00D7 1e3 ", ScaleKind::Mul, 1000},
        {"+.5", ScaleKind::Mul, 0.5},
    };
    for (const auto& c : ok) {
        auto r = parse_scale(c.in);
        // The streamed text is evaluated only when the assertion fails, so error() is not called
        // on a good result.
        ASSERT_TRUE(r.ok()) << c.in << ": " << r.error();
        EXPECT_EQ(r.value(), (Scale{c.kind, c.factor})) << c.in;
    }
    struct Bad {
        const char* in;
        const char* quoted;
    };
    // A factor of zero is refused for multiplying as well as dividing, and so is anything not
    // finite, including 1e999, which overflows a double. Word operators must be in lower case
    // although a capital X is accepted, and a decimal comma is not read here.
    const Bad bad[] = {
        {"\u00D70", "\u00D70"},     {" /inf ", "/inf"}, {"MUL:2", "MUL:2"}, {"0", "0"},
        {"-0.0", "-0.0"},           {"nan", "nan"},     {"x", "x"},         {"/", "/"},
        {"\u00F70,1", "\u00F70,1"}, {"10 V", "10 V"},   {"0x10", "0x10"},   {"1e999", "1e999"},
    };
    for (const auto& c : bad) {
        auto r = parse_scale(c.in);
        ASSERT_FALSE(r.ok()) << c.in;
        // Quotes the cell without its outer spaces but otherwise as typed, so " /inf " appears as
        // "/inf".
        EXPECT_EQ(r.error(), fmt::format("bad scale \"{}\" (use \u00D70.1 or \u00F7100)", c.quoted));
    }
}

TEST(ParseScale, ReadsBackItsOwnText) {
    // The extremes are the smallest and largest positive doubles, and 1.0 / 3 has no finite
    // decimal form. They come back unchanged only if fmt_scale writes enough digits.
    const Scale scales[] = {
        {ScaleKind::Mul, 0.1},
        {ScaleKind::Div, 10},
        {ScaleKind::Mul, 1},
        {ScaleKind::Mul, 1500},
        {ScaleKind::Div, 4},
        {ScaleKind::Mul, 0.01},
        {ScaleKind::Mul, -2.5},
        {ScaleKind::Mul, 1e20},
        {ScaleKind::Div, 1e-7},
        {ScaleKind::Mul, 5e-324},
        {ScaleKind::Mul, 1.7976931348623157e308},
        {ScaleKind::Div, 1.0 / 3},
    };
    for (const auto& s : scales) {
        auto r = parse_scale(fmt_scale(s));
        ASSERT_TRUE(r.ok()) << fmt_scale(s);
        EXPECT_EQ(r.value(), s) << fmt_scale(s);
    }
}

TEST(ParseDecimalNumber, CellsAndMessages) {
    struct Case {
        std::vector<std::string> cells;
        bool decimal_comma;
        const char* column;
        // Empty together with a null error_text means that the cell reads as having no number,
        // which is neither zero nor an error.
        std::optional<double> want;  // when it reads
        const char* error_text;      // quoted text when it fails
    };
    const std::vector<std::string> base(7);
    // Builds a row that is blank except for one cell. at() throws for a name missing from
    // kColumns, so the "step" case below fills "offset" and asks for "step" instead.
    auto row_with = [&](const char* column, std::string cell) {
        auto cells = base;
        cells[kColumns.at(column)] = std::move(cell);
        return cells;
    };
    // Too small and too large are treated differently: 1e-400 reads as 0, while 1e309 is refused.
    // 123456789e301 is about 1.23e309 and so is refused too, although its exponent alone would
    // fit. With a decimal comma the comma is turned into a point before parsing, and the message
    // quotes that form: "1.000,5" appears as "1.000.5".
    const Case cases[] = {
        {row_with("min", "1,5"), true, "min", 1.5, nullptr},
        {row_with("min", "1,5"), false, "min", {}, "1,5"},
        {row_with("min", " 1,5 "), true, "min", 1.5, nullptr},
        {row_with("max", "12.25"), false, "max", 12.25, nullptr},
        {row_with("max", "-3"), false, "max", -3, nullptr},
        {row_with("max", "+3."), false, "max", 3, nullptr},
        {row_with("max", ".5e1"), false, "max", 5, nullptr},
        {row_with("max", "1E-3"), false, "max", 0.001, nullptr},
        {row_with("max", "1e-400"), false, "max", 0.0, nullptr},
        {row_with("max", "0.0000e99999999999999"), false, "max", 0.0, nullptr},
        {row_with("offset", "\t"), false, "offset", {}, nullptr},
        {row_with("offset", ""), false, "offset", {}, nullptr},
        {{"1", "hr"}, false, "offset", {}, nullptr},            // row too short
        {row_with("offset", "2"), false, "step", {}, nullptr},  // no such column
        // Non-finite numbers are refused: they could not be written back to a map.
        {row_with("max", "NaN"), false, "max", {}, "NaN"},
        {row_with("max", "inf"), false, "max", {}, "inf"},
        {row_with("max", "-Infinity"), false, "max", {}, "-Infinity"},
        {row_with("max", "1e309"), false, "max", {}, "1e309"},
        {row_with("max", "123456789e301"), false, "max", {}, "123456789e301"},
        {row_with("max", "0x10"), false, "max", {}, "0x10"},
        {row_with("max", "1,000.5"), false, "max", {}, "1,000.5"},
        {row_with("max", "1.000,5"), true, "max", {}, "1.000.5"},
        {row_with("max", "10 V"), false, "max", {}, "10 V"},
        {row_with("max", "."), false, "max", {}, "."},
        {row_with("max", "-"), false, "max", {}, "-"},
        {row_with("max", "1e"), false, "max", {}, "1e"},
        {row_with("max", "1e+"), false, "max", {}, "1e+"},
        {row_with("max", "--1"), false, "max", {}, "--1"},
        {row_with("max", "1 2"), false, "max", {}, "1 2"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        CsvRowContext row{c.cells, &kColumns, 42, c.decimal_comma};
        auto r = parse_decimal_number(row, c.column);
        const std::string what = fmt::format("case {}", i);
        // error_text chooses the branch; the line number 42 given to the row must come back in the
        // error.
        if (c.error_text) {
            ASSERT_FALSE(r.ok()) << what;
            EXPECT_EQ(r.error(), (CsvCellError{number_message(c.error_text), c.column, 42}));
        } else {
            ASSERT_TRUE(r.ok()) << what << ": " << r.error().message;
            EXPECT_EQ(r.value(), c.want) << what;
        }
    }
}

TEST(ParseDecimalNumber, KeepsTheSignOfZero) {
    // By kColumns, "-0" at position 3 is the offset and "-1e-999" at position 5 is the max. The
    // latter underflows to zero and must keep its sign.
    const std::vector<std::string> cells = {"", "", "", "-0", "", "-1e-999"};
    CsvRowContext row{cells, &kColumns, 1, false};
    auto offset = parse_decimal_number(row, "offset");
    // Both conditions are needed before the dereference below: a good result may still hold no
    // number.
    ASSERT_TRUE(offset.ok() && offset.value().has_value());
    EXPECT_TRUE(std::signbit(*offset.value()));
    auto max = parse_decimal_number(row, "max");
    ASSERT_TRUE(max.ok() && max.value().has_value());
    EXPECT_EQ(*max.value(), 0.0);
    // -0.0 == 0.0 is true, so the comparison above cannot see the sign and signbit has to check
    // it.
    EXPECT_TRUE(std::signbit(*max.value()));
}

TEST(ParseIntegerList, PiecesAndErrors) {
    struct Case {
        const char* cell;
        std::vector<std::int64_t> want;
        const char* bad_piece;  // the piece the list ends on, if any
    };
    // Semicolons, bars and spaces separate pieces, and runs of them yield nothing, so " ;; | " is
    // an empty list and not an error. Commas and tabs do not separate: "1,2" is one bad piece. The
    // range is exactly that of 64-bit signed integers, and one step beyond either end is refused.
    const Case cases[] = {
        {"-1; 32767|65535", {-1, 32767, 65535}, nullptr},
        {"", {}, nullptr},
        {" ;; | ", {}, nullptr},
        {"|7;", {7}, nullptr},
        {"+5 -0 007", {5, 0, 7}, nullptr},
        {"9223372036854775807;-9223372036854775808", {INT64_MAX, INT64_MIN}, nullptr},
        {"0x7FFF", {}, "0x7FFF"},
        {"9223372036854775808", {}, "9223372036854775808"},
        {"-9223372036854775809", {}, "-9223372036854775809"},
        {"1,2", {}, "1,2"},
        {"1;2;x;3", {1, 2}, "x"},
        {"1\t2", {}, "1\t2"},
        {"+", {}, "+"},
        {"-", {}, "-"},
        {"+-1", {}, "+-1"},
        {"1.0", {}, "1.0"},
    };
    for (const auto& c : cases) {
        // The list sits at position 6, the "sentinel" column, so the cell exists and can be
        // dereferenced below.
        const std::vector<std::string> cells = {"0", "hr", "", "", "", "", c.cell};
        CsvRowContext row{cells, &kColumns, 9, false};
        IntegerListReader reader(*row.cell("sentinel"), row);
        std::vector<std::int64_t> got;
        // The bound makes a reader that does not end fail the comparison below instead of hanging
        // the test.
        for (int guard = 0; guard < 100; ++guard) {
            auto v = parse_integer_list_next(reader);
            // No value means either the end of the list or a bad piece; reader.error tells which.
            if (!v) break;
            got.push_back(*v);
        }
        // Numbers before a bad piece are still delivered: "1;2;x;3" gives 1 and 2, stops at x and
        // does not reach 3.
        EXPECT_EQ(got, c.want) << c.cell;
        if (c.bad_piece) {
            ASSERT_TRUE(reader.error.has_value()) << c.cell;
            EXPECT_EQ(*reader.error,
                      (CsvCellError{fmt::format("\"{}\" is not an integer", c.bad_piece), "sentinel", 9}));
            EXPECT_FALSE(parse_integer_list_next(reader).has_value());  // the list stays ended
        } else {
            EXPECT_FALSE(reader.error.has_value()) << c.cell;
        }
    }
}

TEST(CsvAddressError, QuotesTrimmedCell) {
    const std::vector<std::string> cells = {" 70000 ", "hr"};
    CsvRowContext row{cells, &kColumns, 17, false};
    const CsvCellError e = csv_address_error(row);
    // Outer spaces are trimmed from the quoted text. The line number is the one given to the row,
    // and the column is fixed as "address".
    EXPECT_EQ(e, (CsvCellError{"\"70000\" is not an address 0 to 65535", "address", 17}));
    EXPECT_EQ(fmt_csv_cell_error(e), "line 17, column address: \"70000\" is not an address 0 to 65535");

    const std::vector<std::string> none;
    // A row without any cells must still give an error with an empty quote, so the missing address
    // cell is treated like a blank one.
    CsvRowContext empty_row{none, &kColumns, 3, false};
    EXPECT_EQ(csv_address_error(empty_row).message, "\"\" is not an address 0 to 65535");
}

TEST(UnknownDataTypeMessage, QuotesRejectedText) {
    // The error value is the rejected text itself, trimmed but with its case kept, and the message
    // is built from it in a separate step.
    auto r = parse_data_type("  Int17 ");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(
        unknown_data_type_message(r.error()),
        "unknown data type \"Int17\" (int16, uint16, int32, uint32, float32, int64, uint64, float64, bits, "
        "enum, time_of_day, bcd16, bool, ascii:N)");
}
