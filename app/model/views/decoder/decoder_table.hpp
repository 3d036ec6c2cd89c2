#pragma once
// The decoder's result below the paste: a one-line summary with its level, the notes on the paste as a
// whole, and one row per input and holding register of the map with its words laid over it from the
// first register on. A pure function of the recognised paste, the map and the first address.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/decoder.hpp"
#include "korvel/core/map.hpp"

namespace korvel::app {

enum class Severity : std::uint8_t { Ok = 0, Warning = 1, Error = 2 };

struct DecoderNote {
    Severity level = Severity::Warning;  // Warning or Error
    std::string text;
    bool operator==(const DecoderNote&) const = default;
};

namespace row_status {
struct Ok {
    bool operator==(const Ok&) const = default;
};
// The register's words are not in the paste: "before first" or "not in blob".
struct Outside {
    std::string reason;
    bool operator==(const Outside&) const = default;
};
// The words are there but are no valid reading.
struct Invalid {
    std::string text;
    bool operator==(const Invalid&) const = default;
};
}  // namespace row_status
using RowStatus = std::variant<row_status::Ok, row_status::Outside, row_status::Invalid>;

struct DecoderRow {
    std::string address_text;
    std::string name;
    std::string type_text;
    std::string hex;         // empty when outside
    std::string value_text;  // empty when outside
    std::string unit;        // empty when outside
    RowStatus status;
    bool operator==(const DecoderRow&) const = default;
};

struct DecoderResult {
    Severity severity = Severity::Ok;
    std::optional<std::string> summary;  // none for an empty paste
    std::vector<DecoderNote> notes;
    std::vector<DecoderRow> rows;
    std::string widest_address;  // sizes the address column
    bool operator==(const DecoderResult&) const = default;
};

// What the paste became: the hex reader's message, or the recognised bytes.
using PasteOutcome = std::variant<std::string, core::PastedFrame>;
PasteOutcome read_paste(std::string_view text);

// "tod", "float32 CDAB", "ascii:8", "uint16", …: the type as the decoder's rows show it.
std::string decoder_type_text(const core::Register& reg);

DecoderResult build_decoder_result(const PasteOutcome& paste, const core::Map& map, std::string_view map_file,
                                   std::uint16_t first, core::AddressNotation notation);

}  // namespace korvel::app
