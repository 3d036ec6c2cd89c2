// The texts of a connection row that come from saved or imported profiles: initials, colour, the
// port label and adapter name, the problem word. No engine state here.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "korvel/core/text.hpp"
#include "model/texts/connect_error.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {

namespace {

// The text after the last of the given separators; the whole text when there is none.
std::string_view last_component(std::string_view path, std::string_view separators) {
    const auto at = path.find_last_of(separators);
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

// The text as valid UTF-8, each invalid byte replaced by U+FFFD.
std::string lossy_utf8(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) core::append_utf8(out, core::next_code_point(s, i));
    return out;
}

// Two hex digits, or "+" and one digit; the grey channel value otherwise.
std::optional<std::uint8_t> colour_channel(std::string_view pair) {
    // Callers pass exactly two characters, which the indexing relies on. "7B" gives 7 * 16 + 11 =
    // 123, and one character that is not a hex digit leaves the channel without a value.
    const auto hi = core::hex_digit_value(pair[0]);
    const auto lo = core::hex_digit_value(pair[1]);
    if (!hi || !lo) return std::nullopt;
    return static_cast<std::uint8_t>(*hi * 16 + *lo);
}

// Decides what belongs to a word for connection_initials. ASCII is settled by ranges without
// asking ICU; beyond it, letters and three number categories count, so "²" is part of a word while
// a dash ends one.
bool is_alphanumeric(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(cp);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Full Unicode upper-case mapping (root locale), so "ß" gives "SS".
std::string to_upper_full(const std::u32string& chars) {
    std::u16string utf16;
    for (char32_t c : chars) {
        // Code points above U+FFFF take two UTF-16 units: U+10428 leaves v = 0x428, stored as
        // 0xD801 and 0xDC28.
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            utf16.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            utf16.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            utf16.push_back(static_cast<char16_t>(c));
        }
    }
    std::u16string upper(utf16.size() * 3 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), utf16.data(),
                                   static_cast<int32_t>(utf16.size()), "", &status);
    std::string out;
    // When ICU reports an error, only ASCII letters are raised and other characters pass
    // unchanged, so the caller still gets text.
    if (U_FAILURE(status) || n < 0) {
        for (char32_t c : chars)
            core::append_utf8(out,
                              c < 0x80 ? static_cast<char32_t>(core::ascii_upper(static_cast<char>(c))) : c);
        return out;
    }
    upper.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < upper.size(); ++i) {
        char32_t c = upper[i];
        // A high surrogate is joined with the unit after it, and ++i consumes that unit so it is
        // not written a second time.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < upper.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(upper[++i]) - 0xDC00);
        }
        core::append_utf8(out, c);
    }
    return out;
}

}  // namespace

std::string_view problem_word(std::string_view failure_text) {
    return connect_failure_words(failure_text).word;
}

// Splits on the first two underscores after the "usb-" prefix. With one underscore the second
// piece runs to the end, with none the rest is returned whole, and a name without the prefix gives
// the empty text that port_label tests for.
std::string usb_adapter_name(std::string_view path) {
    const std::string_view name = last_component(path, "/");
    if (name.size() < 4 || name.substr(0, 4) != "usb-") return {};
    const std::string_view rest = name.substr(4);
    const auto first = rest.find('_');
    if (first == std::string_view::npos) return std::string(rest);
    const auto second = rest.find('_', first + 1);
    const std::string_view second_piece = rest.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    return fmt::format("{} {}", rest.substr(0, first), second_piece);
}

std::string port_label(std::map<std::string, std::string>& cache, const std::string& path) {
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::string label;
    std::error_code ec;
    // The error_code overload reports a missing device through ec instead of throwing. A link that
    // resolves to /dev/ttyUSB0 gives the label "ttyUSB0".
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (!ec) {
        label = lossy_utf8(last_component(canonical.native(), "/\\"));
    } else if (core::contains(path, "/by-id/")) {
        label = usb_adapter_name(path);
        if (label.empty()) label = "serial port";
    } else {
        label = std::string(last_component(path, "/\\"));
    }
    // Fallback labels are stored too, so a path that did not resolve keeps its label while the
    // cache entry stays, even if the device appears later.
    cache.emplace(path, label);
    return label;
}

std::optional<Color32> read_hash_colour(std::string_view text) {
    // The length test comes first because the three slices and colour_channel need all seven
    // characters. "#7B61D1" gives 123, 97 and 209.
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    const auto r = colour_channel(text.substr(1, 2));
    const auto g = colour_channel(text.substr(3, 2));
    const auto b = colour_channel(text.substr(5, 2));
    if (!r || !g || !b) return std::nullopt;
    return Color32::rgb(*r, *g, *b);
}

Color32 parse_connection_colour(std::string_view text) {
    return read_hash_colour(text).value_or(neutral_grey);
}

std::string connection_initials(std::string_view name) {
    std::vector<std::u32string> words;
    std::u32string word;
    for (std::size_t i = 0; i < name.size();) {
        const char32_t c = core::next_code_point(name, i);
        if (is_alphanumeric(c)) {
            word.push_back(c);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    if (words.empty()) return "?";

    std::u32string chars;
    if (words.size() == 1) {
        // A single word gives its first two characters, so "Boiler" becomes "BO"; substr accepts a
        // one-character word.
        chars = words[0].substr(0, 2);
    } else {
        const std::u32string& first = words[0];
        // A first word "cold" pairs with the last word instead of the second: "Cold Store 3" gives
        // "C3", but "Pump Station 3" gives "PS". The ASCII test precedes the narrowing to char,
        // which could turn larger code points into unrelated letters.
        const bool cold = first.size() == 4 &&
                          std::all_of(first.begin(), first.end(), [](char32_t c) { return c < 0x80; }) &&
                          core::eq_ignore_ascii_case(std::string(first.begin(), first.end()), "cold");
        chars.push_back(first[0]);
        chars.push_back(cold ? words.back()[0] : words[1][0]);
    }
    return to_upper_full(chars);
}

}  // namespace korvel::app
