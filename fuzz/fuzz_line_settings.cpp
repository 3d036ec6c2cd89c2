// Typed line settings and pasted decoder numbers: never crash, and whatever parses writes back
// to text that parses to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "korvel/core/address.hpp"
#include "korvel/core/line.hpp"
#include "korvel/core/text.hpp"

using namespace korvel::core;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// The second pass uses a zero default, so a baud missing from the text stays visible as 0.
void check_line_settings(std::string_view text) {
    for (std::uint32_t default_baud : {19200u, 0u}) {
        const auto r = parse_line_settings(text, default_baud);
        if (!r.ok()) {
            // The error is the trimmed input itself, not a message about it.
            check(r.error() == trim(text));
            continue;
        }
        const LineSettings& s = r.value();
        check(s.data_bits >= 5 && s.data_bits <= 8);
        check(s.stop_bits == 1 || s.stop_bits == 2);
        check(s.parity == Parity::None || s.parity == Parity::Even || s.parity == Parity::Odd);
        const std::string code = format_line_settings(s);
        check(code.size() == 3);
        // The three-character code holds no baud, so the default passed here must supply it, even
        // when it is 0.
        const auto alone = parse_line_settings(code, s.baud);
        check(alone.ok() && alone.value() == s);
        if (s.baud != 0) {
            const auto full = parse_line_settings(fmt::format("{} {}", s.baud, code), default_baud);
            check(full.ok() && full.value() == s);
        } else {
            // Zero may only come from the zero default, which means the text was a single word
            // without a baud.
            check(split_whitespace(text).size() == 1);
        }
    }
}

void check_decoder_number(std::string_view text) {
    const auto r = decoder_parse_number(text, text);
    if (!r.ok()) {
        // Unlike the line settings error, this one keeps the input untrimmed.
        check(r.error().text == text);
        return;
    }
    // A number loses its leading zeros, so they are dropped before comparing, except a last digit:
    // "007" becomes "7" and "000" becomes "0". Accepted text with a sign or space would fail the
    // check.
    std::string_view digits = text;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    check(fmt::format("{}", r.value()) == digits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_line_settings(text);
    check_decoder_number(text);
    return 0;
}
