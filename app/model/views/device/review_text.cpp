/*
 * Turns a prepared write, its register and the progress of its request into the lines, the toast
 * and the yes-or-no decisions of the write review. Register values pass through
 * `review_value_text`, so the read-back line follows the same rules as other values written with
 * it, and raw words pass through `words_hex`. Progress arrives as a `WriteLookup` variant on which
 * `review_offers_connect`, `write_finished` and `review_toast` branch; the first also needs
 * `is_link_down_text` to tell a missing link from other failures.
 */
#include "model/views/device/review_text.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/register_request.hpp"
#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"

namespace korvel::app {
namespace {

using core::DataTypeKind;

// Kinds whose decoded text is the value itself; `review_value_text` returns that text before it
// tries a number.
bool shown_as_text(DataTypeKind kind) {
    return kind == DataTypeKind::Bool || kind == DataTypeKind::Bits || kind == DataTypeKind::Enum ||
           kind == DataTypeKind::TimeOfDay || kind == DataTypeKind::Ascii;
}

// Takes the text by value so a caller can move it in; a register without a unit gets no trailing
// space.
std::string with_unit(std::string text, const core::Register& reg) {
    if (!reg.unit.empty()) {
        text += ' ';
        text += reg.unit;
    }
    return text;
}

}  // namespace

std::string function_code_text(std::uint8_t function_code) {
    return fmt::format("FC{:02}", function_code);
}

std::string device_row_text(std::string_view connection, std::uint8_t unit, std::string_view device) {
    return fmt::format("{} · unit {} · {}", connection, unit, device);
}

std::string register_row_note(const core::Register& reg) {
    return fmt::format(" (protocol {}, {})", reg.address,
                       core::format_register_address(reg.address, reg.kind, core::AddressNotation::Modicon));
}

std::string review_value_text(const core::Register& reg, std::span<const std::uint16_t> words) {
    const core::DecodedValue v = core::decode_register_value(reg, words);
    if (shown_as_text(reg.type.kind)) return v.text;
    // Every digit: a double would round a 64-bit integer.
    if (const auto* i = std::get_if<core::display_value::Int>(&v.value)) return core::fmt_count(i->value);
    return write_back_number(reg, v, true);
}

// Pads to four digits, so words 0x00FA and 0x0001 joined by a space give "00FA 0001". No words
// give an empty string.
std::string words_hex(std::span<const std::uint16_t> words, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += separator;
        out += fmt::format("{:04X}", words[i]);
    }
    return out;
}

RawRowText raw_row_text(const PreparedWrite& write) {
    // A coil goes out as FF00 or 0000 whatever word the value was kept in: the row names the state in
    // the words the value row uses and the value the wire carries.
    if (write.function_code == 5) {
        // Any nonzero first word counts as ON; an empty word list reads as OFF instead of being
        // indexed.
        const bool on = !write.words.empty() && write.words[0] != 0;
        return RawRowText{fmt::format("{} → 0x{}", on ? "ON" : "OFF", on ? "FF00" : "0000"), std::nullopt};
    }
    // The raw integer is the words' value as a signed 64-bit number: negative integers come back as
    // their two's complement.
    const auto raw = static_cast<std::int64_t>(write.value_back);
    RawRowText out;
    out.text = fmt::format("{} → 0x{}", raw, words_hex(write.words, ""));
    // The note gives the first word as an unsigned decimal: a one-word -2 shows as "-2 → 0xFFFE"
    // with the note " (two's complement, 65534)".
    if (!write.words.empty() && raw < 0) out.note = fmt::format(" (two's complement, {})", write.words[0]);
    return out;
}

std::string then_row_text(const core::Register& reg, bool readback) {
    if (!readback) return "No read back (off for this connection)";
    // A write is checked by reading its own kind back.
    return fmt::format("Read back with FC{:02} and compare", core::read_function_code(reg.kind));
}

std::string sending_text(std::uint8_t function_code, std::uint8_t unit) {
    return fmt::format("Sending FC{:02} to unit {}…", function_code, unit);
}

std::string echo_text(std::uint8_t unit, std::uint32_t round_trip_ms) {
    return fmt::format("Unit {} echoed the request · {} ms", unit, round_trip_ms);
}

std::string write_failed_text(std::string_view text) {
    return fmt::format("Write failed: {}", text);
}

ReadBackLine read_back_line(const core::Register& reg, std::span<const std::uint16_t> read_back,
                            std::span<const std::uint16_t> written) {
    ReadBackLine out;
    // The four-iterator form compares lengths too, so a reply with fewer or more words is a
    // mismatch and nothing is read past either end.
    out.matches = std::equal(read_back.begin(), read_back.end(), written.begin(), written.end());
    out.text = fmt::format("Read back 0x{} = {} · ", words_hex(read_back, " "),
                           with_unit(review_value_text(reg, read_back), reg));
    if (out.matches) {
        out.text += "matches";
    } else if (reg.accepts) {
        // Both limits are joined before the unit is added, so the unit appears once, after the
        // upper limit.
        std::string range =
            fmt::format("{} … {}", core::fmt_f64(reg.accepts->first), core::fmt_f64(reg.accepts->second));
        out.text +=
            fmt::format("diverges: the device accepted the write but clamped it to its own limit ({}).",
                        with_unit(std::move(range), reg));
    } else {
        out.text += "diverges: the device accepted the write but clamped it or changed it.";
    }
    return out;
}

bool review_is_broadcast(std::uint8_t unit, bool allow_broadcast) {
    // Unit 0 on a connection that does not allow broadcasts is handled as an ordinary addressed
    // write.
    return unit == 0 && allow_broadcast;
}

// Whole-string comparison: a longer message that merely contains one of these texts does not
// count, so they must stay identical to what the engine reports.
bool is_link_down_text(std::string_view text) {
    return text == "disconnected" || text == "not connected" || text == "connection lost";
}

bool review_offers_connect(bool has_request, const WriteLookup& progress, const engine::LinkState& link,
                           std::uint64_t revision, std::uint64_t sent_revision) {
    if (!has_request) return false;
    bool waiting = std::holds_alternative<write_lookup::Pending>(progress);
    // A failure for any other reason leaves `waiting` false, since connecting would not answer it.
    if (const auto* f = std::get_if<write_lookup::Failed>(&progress)) waiting = is_link_down_text(f->text);
    const bool link_down = std::holds_alternative<engine::link_state::Disconnected>(link) ||
                           std::holds_alternative<engine::link_state::Failed>(link);
    // The comparison is strict because a status with the revision noted at sending may predate the
    // request: sent at 7, the offer can appear from 8 on.
    return waiting && link_down && revision > sent_revision;
}

// True for the same two states in which `review_toast` returns a toast.
bool write_finished(const WriteLookup& progress) {
    return std::holds_alternative<write_lookup::Written>(progress) ||
           std::holds_alternative<write_lookup::Failed>(progress);
}

// Failure is tested first, then anything not yet written yields no toast; what remains is a
// completed write, graded by its read-back. The body is the same in every case, and a title
// without an icon assignment keeps the default check mark.
std::optional<ReviewToast> review_toast(const WriteLookup& progress, std::string_view register_name,
                                        const std::optional<std::vector<std::uint16_t>>& written,
                                        bool expects_read_back, std::uint8_t unit,
                                        std::string_view connection_name) {
    ReviewToast t;
    t.body = fmt::format("unit {} · {}", unit, connection_name);
    if (std::holds_alternative<write_lookup::Failed>(progress)) {
        t.title = fmt::format("{} not written", register_name);
        t.icon = Glyph::TriangleAlert;
        return t;
    }
    const auto* w = std::get_if<write_lookup::Written>(&progress);
    if (!w) return std::nullopt;
    // A missing read-back is a warning only when one was expected; with read-back off, or for a
    // broadcast, the plain "written" title is the full result.
    if (!w->read_back) {
        if (expects_read_back) {
            t.title = fmt::format("{} written, not verified", register_name);
            t.icon = Glyph::TriangleAlert;
        } else {
            t.title = fmt::format("{} written", register_name);
        }
        return t;
    }
    // Verified needs the sent words and an equal read-back, in length and content. Without the
    // sent words there is nothing to confirm against, so the other title is used.
    if (written && *w->read_back == *written) {
        t.title = fmt::format("{} written and verified", register_name);
    } else {
        t.title = fmt::format("{} written, read back diverges", register_name);
        t.icon = Glyph::TriangleAlert;
    }
    return t;
}

// The result is a view into one of the two arguments and must not outlive the string behind it.
std::string_view expected_confirmation(std::string_view expected, std::string_view connection_name) {
    return expected.empty() ? connection_name : expected;
}

// Only the typed side is trimmed and case counts: "Plant A " matches "Plant A", "plant a" does
// not.
bool confirmation_matches(std::string_view typed, std::string_view expected) {
    return core::trim(typed) == expected;
}

}  // namespace korvel::app
