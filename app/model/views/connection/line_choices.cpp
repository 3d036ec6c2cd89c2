/*
 * Turns baud rates and framing codes into choice fields and descriptions. A code is looked up in
 * the framing table first and parsed as line settings only when the table lacks it, so a saved
 * framing outside the table can still be listed and described.
 */
#include "model/views/connection/line_choices.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

namespace korvel::app {

namespace {

std::string_view parity_word(core::Parity p) {
    switch (p) {
        case core::Parity::None:
            return "no";
        case core::Parity::Even:
            return "even";
        case core::Parity::Odd:
            return "odd";
    }
    return "no";
}

// The pointer leads into the constant table and stays valid; null means the code is not in it.
const FramingEntry* framing_entry(std::string_view code) {
    for (const FramingEntry& e : kFramingTable)
        if (e.code == code) return &e;
    return nullptr;
}

// A code that reads as a framing on its own ("7E1"), not a baud rate with one.
std::optional<core::LineSettings> read_framing(std::string_view code) {
    if (code.size() != 3) return std::nullopt;
    const auto line = core::parse_line_settings(code, 0);
    if (!line) return std::nullopt;
    return *line;
}

}  // namespace

Choices<std::uint32_t> baud_choices(std::uint32_t baud) {
    std::vector<std::string> texts;
    for (std::uint32_t rate : kBaudChoices) texts.push_back(std::to_string(rate));
    return make_choices(std::vector<std::uint32_t>(kBaudChoices.begin(), kBaudChoices.end()),
                        std::move(texts), baud, std::to_string(baud));
}

std::string_view framing_code(const core::LineSettings& line) {
    if (const FramingEntry* e = framing_entry(core::format_line_settings(line))) return e->code;
    // Index 1 is "8E1", so reordering the table would change this fallback.
    return kFramingTable[1].code;
}

Choices<std::string> framing_choices(std::string_view draft_framing) {
    std::vector<std::string> codes;
    for (const FramingEntry& e : kFramingTable) codes.emplace_back(e.code);
    // "7E1" becomes the fifth code and the current one. An unreadable text is not added: the field
    // still shows it, but no option is current.
    if (!framing_entry(draft_framing) && read_framing(draft_framing)) codes.emplace_back(draft_framing);
    // Each code is its own text; the copy must come before the codes are moved away.
    std::vector<std::string> texts = codes;
    return make_choices(std::move(codes), std::move(texts), std::string(draft_framing),
                        std::string(draft_framing));
}

std::optional<std::string> framing_description(std::string_view code) {
    if (const FramingEntry* e = framing_entry(code)) return std::string(e->description);
    const auto line = read_framing(code);
    if (!line) return std::nullopt;
    return fmt::format("{} data bits, {} parity, {} stop bit{}", line->data_bits, parity_word(line->parity),
                       line->stop_bits, line->stop_bits == 1 ? "" : "s");
}

}  // namespace korvel::app
