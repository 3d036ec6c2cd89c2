#pragma once
// The text forms the views share for registers: addresses in the chosen notation, value texts,
// numbers typed by the user, the words and PDU of a typed write, counts, the short numbers of the
// simulator grid, write outcomes, probe ranges, and the command line for mbpoll. Pure functions.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/core/planner.hpp"
#include "korvel/core/result.hpp"
#include "korvel/core/value.hpp"
#include "korvel/engine/model.hpp"
#include "korvel/engine/scan.hpp"

namespace korvel::engine {
struct WriteOutcomeEntry;
}  // namespace korvel::engine

namespace korvel::app {

// Appends the register's address; an input or holding register wider than one word gets "–" and the
// address of its last word (held at 65535).
void push_register_address(std::string& out, const core::Register& reg, core::AddressNotation notation);
// The notation's name: "Protocol (0-based)", "1-based" or "4xxxx".
std::string_view notation_text(core::AddressNotation notation);

// "0x1F" (hex up to 0xFFFF, optional "+") or a decimal in -32768..65535 taken as its low 16 bits.
std::optional<std::uint16_t> parse_u16_number(std::string_view text);
// Every text through parse_u16_number; the first failure makes the whole list absent.
std::optional<std::vector<std::uint16_t>> parse_u16_list(std::span<const std::string> texts);

// The kind of text format_register_value produced.
enum class ValueStyle : std::uint8_t { Number, Word, BitPattern, FreeText };

// Appends the value text and the suffix text of a decoded reading; numbers with "," between groups of
// three integer digits when `grouped`, else plain ("-1234.5") for files other programs read.
ValueStyle format_register_value(const core::Register& reg, const core::DecodedValue& value,
                                 std::string& text, std::string& suffix, bool grouped = true);

// A typed value turned into a write.
struct PreparedWrite {
    std::vector<std::uint16_t> words;  // the encoded value
    std::vector<std::uint8_t> pdu;     // the request's PDU, framed for display by `request_frame`
    double value = 0;                  // the number typed
    std::uint64_t value_back = 0;      // the raw value decoded back from `words`
    std::uint8_t function_code = 0;    // 5, 6 or 16
    bool operator==(const PreparedWrite&) const = default;
};

// The write of `text` to the register of `unit`, or the message of the first failed check. The request
// is the one the engine sends for these words (korvel/core/register_request.hpp).
core::Result<PreparedWrite, std::string> parse_write_value(const core::Register& reg, std::uint8_t unit,
                                                           std::string_view text);

// A decoded float or scaled value as a number that, typed back into `parse_write_value`, carries the
// same raw value: with the register's display decimals (`register_chart_decimals`) where they do, else
// with as many as it takes; "," between groups of three integer digits when `grouped`. Other values
// give their decoded text.
std::string write_back_number(const core::Register& reg, const core::DecodedValue& value, bool grouped);

// "1,234,567".
std::string format_thousands(std::uint64_t n);

// Appends a generator parameter: no decimals for a whole number, else 2 below 10 and 1 from 10 on,
// with "−" (U+2212) as the minus sign.
void push_f64_text(std::string& out, double value);

// What the interface knows of one write request.
namespace write_lookup {
struct NoRequest {
    bool operator==(const NoRequest&) const = default;
};
struct Pending {
    bool operator==(const Pending&) const = default;
};
struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
};
struct Written {
    std::optional<std::vector<std::uint16_t>> read_back;
    std::uint32_t round_trip_ms = 0;  // rounded up
    bool operator==(const Written&) const = default;
};
}  // namespace write_lookup
using WriteLookup =
    std::variant<write_lookup::NoRequest, write_lookup::Pending, write_lookup::Failed, write_lookup::Written>;

WriteLookup find_write_outcome(std::optional<std::uint64_t> request_id,
                               const std::deque<engine::WriteOutcomeEntry>& outcomes);

// The found ranges of one register kind, or, when the kind has only failures, the code of the first.
struct ProbeRowsOfKind {
    std::vector<const engine::RangeProbeRow*> rows;
    std::optional<std::uint8_t> failure_code;
};
ProbeRowsOfKind probe_rows_of_kind(const std::vector<engine::RangeProbeRow>& results,
                                   core::RegisterKind kind);

// The mbpoll command that reads the block once over the connection; none for transports mbpoll cannot
// reach directly (SSH tunnels, RTU over TCP, the simulator) and for serial lines it cannot frame.
// Fields that are not plain words are single-quoted for a POSIX shell.
std::optional<std::string> build_mbpoll_command(const engine::ConnectionProfile& profile, std::uint8_t unit,
                                                const core::ReadBlock& block);

}  // namespace korvel::app
