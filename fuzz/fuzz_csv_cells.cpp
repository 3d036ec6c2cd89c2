// Feeds arbitrary bytes to every CSV cell reader: no crash, no read past the input, and the
// readers keep their promises (finite numbers, non-zero finite scales, lists that end).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvel/core/csv_cells.hpp"

using namespace korvel::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::string line;
    csv_quote_field(text, line);
    if (text.empty() != line.empty()) std::abort();

    (void)parse_register_kind(text);
    (void)parse_word_order(text);
    if (auto s = parse_scale(text); s.ok()) {
        if (!std::isfinite(s.value().factor) || s.value().factor == 0.0) std::abort();
        // What fmt_scale writes reads back as the same scale.
        auto back = parse_scale(fmt_scale(s.value()));
        if (!back.ok() || !(back.value() == s.value())) std::abort();
    }

    static const CsvColumnIndex columns = {{"address", 0}, {"min", 1}, {"sentinel", 2}};
    const std::vector<std::string> cells = {text, text, text};
    for (bool decimal_comma : {false, true}) {
        const CsvRowContext row{cells, &columns, 7, decimal_comma};
        if (auto n = parse_decimal_number(row, "min"); n.ok()) {
            if (n.value() && !std::isfinite(*n.value())) std::abort();
        }
        IntegerListReader reader(text, row);
        std::size_t count = 0;
        while (parse_integer_list_next(reader)) {
            if (++count > size) std::abort();  // each element takes at least one byte
        }
        (void)csv_address_error(row);
    }
    return 0;
}
