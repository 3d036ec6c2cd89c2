/*
 * Keeps the panel's editable fault record and its number texts in step with the engine and with
 * the user. Published settings enter through sync_fault_state, which copies them into the record
 * and texts. The panel's input then goes through sim_faults_step, which edits that record in place
 * and reports whether sim_faults_command has something to send. The record is the authority: texts
 * are either parsed into it or rewritten from it, with each text stored at the index of its
 * FaultNumber.
 */
#include "model/views/simulator/sim_faults.hpp"

#include <fmt/format.h>

#include "korvel/core/text.hpp"

namespace korvel::app {
namespace {

struct FaultRange {
    std::uint32_t min, max;
};
// Both ends are inclusive. No range admits 0, so a field can't store it, which lets
// fill_fault_defaults read 0 as a number not yet set.
constexpr FaultRange fault_range(FaultNumber number) {
    switch (number) {
        case FaultNumber::DelayMs:
            return {1, 60000};
        case FaultNumber::SilenceEvery:
            return {2, 10000};
        case FaultNumber::DelayPercent:
        case FaultNumber::BadCrcPercent:
            break;
    }
    return {1, 100};
}

// Stores without checking, so the value must have passed parse_fault_number first: a percentage of
// 300 would be cut to 44 by the 8-bit cast.
void set_fault_number(engine::SimFaults& f, FaultNumber number, std::uint32_t value) {
    switch (number) {
        case FaultNumber::DelayMs:
            f.delay_ms = value;
            break;
        case FaultNumber::DelayPercent:
            f.delay_percent = static_cast<std::uint8_t>(value);  // parsing kept it within 1..100
            break;
        case FaultNumber::SilenceEvery:
            f.silence_every = value;
            break;
        case FaultNumber::BadCrcPercent:
            f.bad_crc_percent = static_cast<std::uint8_t>(value);
            break;
    }
}

// The limits are written out here instead of being taken from fault_range, so a changed range has
// to be changed in both.
std::string range_reason(FaultNumber number, std::uint32_t value) {
    switch (number) {
        case FaultNumber::DelayMs:
            return fmt::format("{} ms is outside 1\u201360000", value);
        case FaultNumber::SilenceEvery:
            return fmt::format("1 in {}: use 2 or more", value);
        case FaultNumber::DelayPercent:
        case FaultNumber::BadCrcPercent:
            break;
    }
    return fmt::format("{}% is outside 1\u2013100", value);
}

}  // namespace

int faults_on(const engine::SimFaults& f) {
    return int(f.exception_on_out_of_range) + int(f.delay_on) + int(f.silence_on) + int(f.bad_crc_on);
}

void write_fault_texts(std::array<std::string, kFaultNumbers>& texts, const engine::SimFaults& faults) {
    // The index doubles as the enumerator, so FaultNumber must run from 0 without gaps. Numbers of
    // switched-off faults are written too.
    for (std::size_t i = 0; i < kFaultNumbers; ++i)
        texts[i] = fmt::format("{}", fault_number_value(faults, FaultNumber(i)));
}

void sync_fault_state(SimFaultState& state, const engine::SimFaults& published) {
    // Compares with what was last published, not with the edited record. After a local edit the
    // engine still publishes the old settings for a while; comparing with the record would undo
    // the edit in that time.
    if (state.fault_seen == published) return;
    state.fault_seen = published;
    state.fault_settings = published;
    write_fault_texts(state.fault_texts, published);
}

std::string_view fault_number_unit(FaultNumber number) {
    switch (number) {
        case FaultNumber::DelayMs:
            return "ms";
        case FaultNumber::SilenceEvery:
            return "1 in";
        case FaultNumber::DelayPercent:
        case FaultNumber::BadCrcPercent:
            break;
    }
    return "%";
}

// Widens the 8-bit percentages, so that every field can be compared with a parsed number and
// printed in the same way.
std::uint32_t fault_number_value(const engine::SimFaults& f, FaultNumber number) {
    switch (number) {
        case FaultNumber::DelayMs:
            return f.delay_ms;
        case FaultNumber::DelayPercent:
            return f.delay_percent;
        case FaultNumber::SilenceEvery:
            return f.silence_every;
        case FaultNumber::BadCrcPercent:
            break;
    }
    return f.bad_crc_percent;
}

core::Result<std::uint32_t, std::string> parse_fault_number(FaultNumber number, std::string_view text) {
    text = core::trim(text);
    while (!text.empty() && text.back() == '%') text.remove_suffix(1);
    // The second trim handles a space before the sign: "10 % " becomes "10 %", then "10 ", then
    // "10". The sign is dropped for every field, so "250%" reads as 250 in the milliseconds field
    // too.
    text = core::trim(text);
    // The limit passed is the largest 32-bit value and not the field's maximum, so 70000 ms gets
    // as far as the range check and its own reason.
    const auto value = core::parse_plus_decimal(text, 0xFFFF'FFFFu);
    if (!value) return core::err(fmt::format("not a whole number: {}", text));
    const auto v = static_cast<std::uint32_t>(*value);
    const FaultRange range = fault_range(number);
    if (v < range.min || v > range.max) return core::err(range_reason(number, v));
    return v;
}

bool commit_fault_number(engine::SimFaults& faults, std::string& text, FaultNumber number) {
    const auto parsed = parse_fault_number(number, text);
    // Read before the store below, which would otherwise make the final comparison always equal.
    const std::uint32_t held = fault_number_value(faults, number);
    if (!parsed) {
        text = fmt::format("{}", held);
        return false;
    }
    set_fault_number(faults, number, parsed.value());
    // With 250 held, "+250" is stored but gives false, so no command follows and the text stays
    // "+250".
    return parsed.value() != held;
}

// Running it again changes nothing, since the filled values no longer meet the conditions. Faults
// that are off keep their zeros.
bool fill_fault_defaults(SimFaultState& state) {
    engine::SimFaults& f = state.fault_settings;
    bool filled = false;
    const auto fill = [&filled](auto& field, auto value) {
        field = value;
        filled = true;
    };
    if (f.delay_on && f.delay_ms == 0) fill(f.delay_ms, 250u);
    if (f.delay_on && f.delay_percent == 0) fill(f.delay_percent, std::uint8_t{10});
    // Tests for less than 2 and not just for 0, because 1 is also below the field's range.
    if (f.silence_on && f.silence_every < 2) fill(f.silence_every, 5u);
    if (f.bad_crc_on && f.bad_crc_percent == 0) fill(f.bad_crc_percent, std::uint8_t{1});
    // Runs once after all the fills. The texts are made from the record, so "+7" typed in another
    // field turns into "7" here.
    if (filled) write_fault_texts(state.fault_texts, f);
    return filled;
}

namespace {

// The switch of each row, in row order.
constexpr std::array<bool engine::SimFaults::*, kFaultRows> kFaultSwitches{
    &engine::SimFaults::exception_on_out_of_range, &engine::SimFaults::delay_on, &engine::SimFaults::silence_on,
    &engine::SimFaults::bad_crc_on};

}  // namespace

// Returns a reference into the record, so a caller can flip the switch in place. The row is used
// as an index without a check and must be one of the enumerators.
bool& fault_switch(engine::SimFaults& f, FaultRow row) {
    return f.*kFaultSwitches[std::size_t(row)];
}

bool fault_switch(const engine::SimFaults& f, FaultRow row) {
    return f.*kFaultSwitches[std::size_t(row)];
}

bool sim_faults_step(SimFaultState& state, const SimFaultsInput& input) {
    bool changed = false;
    if (input.switched) {
        bool& on = fault_switch(state.fault_settings, *input.switched);
        on = !on;
        changed = true;
    }
    // Fields are committed before the defaults are filled, so a number typed in the same frame as
    // the switch click is kept and only those still unset get a default.
    for (const FaultNumber n : input.committed)
        if (commit_fault_number(state.fault_settings, state.fault_texts[std::size_t(n)], n)) changed = true;
    // Runs even without input: published settings with the delay on and 0 ms are filled here, and
    // the frame counts as changed.
    if (fill_fault_defaults(state)) changed = true;
    return changed;
}

engine::EngineCommand sim_faults_command(const SimFaultState& state, std::string_view connection_id) {
    engine::cmd::SimSetFaults cmd;
    cmd.conn = std::string(connection_id);
    cmd.faults = state.fault_settings;
    return cmd;
}

std::string fault_title(FaultRow row, const engine::SimFaults& f) {
    switch (row) {
        case FaultRow::Exception03:
            return "Exception 03 Illegal data value on out-of-range writes";
        case FaultRow::Delay:
            return fmt::format("Delay {} ms on {}% of replies", f.delay_ms, f.delay_percent);
        case FaultRow::Silence:
            return fmt::format("Silence 1 in {} requests", f.silence_every);
        case FaultRow::BadCrc:
            break;
    }
    return fmt::format("Bad CRC on {}% of replies", f.bad_crc_percent);
}

// The exception reply repeats the function code with its high bit set, so a rejected write with
// function 06 shows 86. Unit 17 gives "11 86 03 + CRC".
std::string fault_help(FaultRow row, std::uint8_t unit) {
    switch (row) {
        case FaultRow::Exception03:
            return fmt::format(
                "Answers {:02X} 86 03 + CRC to a write outside the register's min \u2026 max, as a real "
                "controller rejects it.",
                unit);
        case FaultRow::Delay:
            return "Tests your timeout; on a real bus the master waits and every other unit waits with it.";
        case FaultRow::Silence:
            return "No reply at all, like a unit with a loose A/B pair. Your client should time out and back "
                   "off.";
        case FaultRow::BadCrc:
            break;
    }
    return "One bit flipped after the CRC was computed; the client must discard the frame and count it.";
}

std::span<const FaultNumber> fault_row_numbers(FaultRow row) {
    // Static storage keeps these arrays alive after the return, as the span only points at them.
    static constexpr FaultNumber delay[] = {FaultNumber::DelayMs, FaultNumber::DelayPercent};
    static constexpr FaultNumber silence[] = {FaultNumber::SilenceEvery};
    static constexpr FaultNumber bad_crc[] = {FaultNumber::BadCrcPercent};
    switch (row) {
        case FaultRow::Delay:
            return delay;
        case FaultRow::Silence:
            return silence;
        case FaultRow::BadCrc:
            return bad_crc;
        case FaultRow::Exception03:
            break;
    }
    return {};
}

// Only the baud rate decides the gap; the other line settings appear just in the label. The gap
// comes in microseconds, so 1750 reads as "1.75 ms".
std::string reply_gap_title(const core::LineSettings& line) {
    const double ms = double(core::inter_frame_gap_us(line.baud)) / 1000.0;
    return fmt::format("Waits t3.5 before replying \u00B7 {} ms at {} {}", core::fmt_fixed(ms, 2), line.baud,
                       core::format_line_settings(line));
}

}  // namespace korvel::app
