/*
 * Checks how the settings for the simulator's deliberate faults are edited, from typed text to the
 * command for the engine. SimFaultState carries the record being edited, the settings last
 * published and one text per number field from frame to frame. Syncing replaces record and texts
 * when the published settings change; a step then flips a switch, fills in missing numbers or
 * commits fields, and returns whether the record changed. The command carries the whole record, so
 * it has to be built after the step.
 */
#include "model/views/simulator/sim_faults.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

using engine::SimFaults;
using Texts = std::array<std::string, kFaultNumbers>;

// Leaves the other faults at their defaults, so comparing a whole record with the result also
// checks that silence, CRC and exception stayed untouched.
SimFaults faults_delay(std::uint32_t ms, std::uint8_t percent, bool on = true) {
    SimFaults f;
    f.delay_on = on;
    f.delay_ms = ms;
    f.delay_percent = percent;
    return f;
}

// Blanks around the text, one leading plus and trailing percent signs are dropped, on DelayMs too,
// so "250%" is 250 ms. The rest must be digits alone, within 1 to 100 for percentages, 2 to 10000
// for SilenceEvery and 1 to 60000 for DelayMs. The range has to be tested before narrowing: cut to
// 8 bits, 300 would become 44 and pass as a percentage.
TEST(ParseFaultNumber, ReadsPlainWholeNumbersWithinTheFieldsRange) {
    struct Case {
        FaultNumber number;
        const char* text;
        std::optional<std::uint32_t> want;
    };
    const FaultNumber pct = FaultNumber::DelayPercent, crc = FaultNumber::BadCrcPercent,
                      ms = FaultNumber::DelayMs, every = FaultNumber::SilenceEvery;
    // Two literals are split after a hex escape because such an escape takes in all hex digits
    // that follow: joined to the 7, \xA0 would be read as the single escape \xA07.
    const std::vector<Case> cases = {
        {pct, "25%", 25},
        {pct, "25 %", 25},
        {pct, "25%%", 25},
        {pct, "+25", 25},
        {pct, " 25 ", 25},
        {pct,
         "\xC2\xA0"
         "7\t",
         7},
        {pct, "0", {}},
        {pct, "101", {}},
        {pct, "300", {}},
        {pct, "100", 100},
        {pct, "1", 1},
        {crc, "100%", 100},
        {crc, "256", {}},
        {every, "2", 2},
        {every, "10000", 10000},
        {every, "1", {}},
        {every, "10001", {}},
        {every, "0", {}},
        {ms, "1", 1},
        {ms, "60000", 60000},
        {ms, "0", {}},
        {ms, "60001", {}},
        {ms, "1e3", {}},
        {ms, "1,000", {}},
        {ms, "-5", {}},
        {ms, "", {}},
        {ms, "   ", {}},
        {ms, "+", {}},
        {ms, "%", {}},
        {ms, "250%", 250},
        {ms, "2 50", {}},
        {ms, "2.5", {}},
        {ms, "0x10", {}},
        {ms, "++5", {}},
        {ms, "%25", {}},
        {ms, "4294967296", {}},
        {ms, "4294967295", {}},
        {ms, "0000250", 250},
        {ms,
         "\xE2\x88\x92"
         "5",
         {}},
    };
    for (const Case& c : cases) {
        const auto r = parse_fault_number(c.number, c.text);
        // Has to end the test on a mismatch, since value() below may be read only from a
        // successful result.
        ASSERT_EQ(r.ok(), c.want.has_value()) << "'" << c.text << "' in field " << int(c.number);
        if (c.want) {
            EXPECT_EQ(r.value(), *c.want) << c.text;
        }
    }
}

// The message quotes the text after trimming and without its percent sign: " 1,000 %" is reported
// as 1,000. SilenceEvery gives the same advice for 10001 as for 1.
TEST(ParseFaultNumber, RefusalsCarryTheirReason) {
    struct Case {
        FaultNumber number;
        const char* text;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {FaultNumber::DelayMs, " 1,000 %", "not a whole number: 1,000"},
        {FaultNumber::DelayMs, "0", "0 ms is outside 1\u201360000"},
        {FaultNumber::DelayPercent, "101%", "101% is outside 1\u2013100"},
        {FaultNumber::BadCrcPercent, "0", "0% is outside 1\u2013100"},
        {FaultNumber::SilenceEvery, "1", "1 in 1: use 2 or more"},
        {FaultNumber::SilenceEvery, "10001", "1 in 10001: use 2 or more"},
    };
    for (const Case& c : cases) {
        const auto r = parse_fault_number(c.number, c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.reason);
    }
}

// A new number goes into the record and its text stays as typed. The held number, even written as
// "10%", reports no change and also leaves the text. A refused text is overwritten with the held
// number in plain digits.
TEST(CommitFaultNumber, StoresAReadNumberAndRestoresTheHeldOneOtherwise) {
    struct Case {
        const char* name;
        FaultNumber number;
        std::string text;
        bool changed;
        std::string text_after;
        SimFaults after;
    };
    // The delay is off, yet its numbers can be edited. silence_every is 0 here, so refusing "1"
    // restores "0", which the parser itself would refuse: the restore writes whatever is held.
    const SimFaults held = faults_delay(250, 10, false);
    SimFaults ms_400 = held, pct_25 = held;
    ms_400.delay_ms = 400;
    pct_25.delay_percent = 25;
    const std::vector<Case> cases = {
        {"new value, text kept as typed", FaultNumber::DelayPercent, " 25% ", true, " 25% ", pct_25},
        {"new ms", FaultNumber::DelayMs, "+400", true, "+400", ms_400},
        {"the held value", FaultNumber::DelayMs, "250", false, "250", held},
        {"the held value written otherwise", FaultNumber::DelayPercent, "10%", false, "10%", held},
        {"refused text restores the held number", FaultNumber::DelayPercent, "101", false, "10", held},
        {"empty text restores it", FaultNumber::DelayMs, "", false, "250", held},
        {"refused 1 in", FaultNumber::SilenceEvery, "1", false, "0", held},
    };
    for (const Case& c : cases) {
        SimFaults f = held;
        std::string text = c.text;
        EXPECT_EQ(commit_fault_number(f, text, c.number), c.changed) << c.name;
        EXPECT_EQ(text, c.text_after) << c.name;
        EXPECT_EQ(f, c.after) << c.name;
    }
}

// Published settings are compared with fault_seen, the last published ones, and not with the
// edited record. Otherwise the edit below would be undone by the next sync, before the engine had
// published it.
TEST(SyncFaultState, TakesOverPublishedSettingsOnlyWhenTheyChange) {
    SimFaultState s;
    // The first row is taken over whatever it holds, even all zero.
    sync_fault_state(s, SimFaults{});
    EXPECT_EQ(s.fault_seen, SimFaults{});
    EXPECT_EQ(s.fault_texts, (Texts{"0", "0", "0", "0"}));

    // Edits and half-typed text stay while the engine publishes the same settings.
    s.fault_settings.silence_on = true;
    s.fault_texts[0] = "12";
    sync_fault_state(s, SimFaults{});
    EXPECT_TRUE(s.fault_settings.silence_on);
    EXPECT_EQ(s.fault_texts[0], "12");

    // New settings replace the record and every text.
    SimFaults published = faults_delay(300, 50);
    published.silence_every = 7;
    published.bad_crc_percent = 3;
    sync_fault_state(s, published);
    EXPECT_EQ(s.fault_settings, published);
    EXPECT_EQ(s.fault_seen, published);
    // The texts stand in the order delay ms, delay percent, silence, bad CRC; tests that index the
    // array rely on it.
    EXPECT_EQ(s.fault_texts, (Texts{"300", "50", "7", "3"}));

    // A restarted simulator publishes zeros again: everything follows.
    sync_fault_state(s, SimFaults{});
    EXPECT_EQ(s.fault_settings, SimFaults{});
    EXPECT_EQ(s.fault_texts, (Texts{"0", "0", "0", "0"}));
}

// A fault that is on gets each unusable number filled separately: 250 ms, 10 %, 1 in 5, 1 %. So
// 400 ms on 0 % becomes 400 ms on 10 %. For silence a held 1 is unusable as well and turns into 5.
// A fault that is off keeps its zeros.
TEST(FillFaultDefaults, GivesASwitchedOnFaultItsNumbersOnce) {
    struct Case {
        const char* name;
        SimFaults before;
        bool filled;
        SimFaults after;
    };
    SimFaults silence_on, silence_1, silence_kept, crc_on, exc_on, all_on;
    silence_on.silence_on = silence_1.silence_on = silence_kept.silence_on = true;
    silence_1.silence_every = 1;
    silence_kept.silence_every = 9;
    crc_on.bad_crc_on = true;
    exc_on.exception_on_out_of_range = true;
    all_on.exception_on_out_of_range = all_on.delay_on = all_on.silence_on = all_on.bad_crc_on = true;
    // These copies must be taken after the switches above are set, so that they differ from their
    // sources only in the filled numbers.
    SimFaults silence_5 = silence_on, crc_1 = crc_on, all_filled = all_on;
    silence_5.silence_every = 5;
    crc_1.bad_crc_percent = 1;
    all_filled.delay_ms = 250;
    all_filled.delay_percent = 10;
    all_filled.silence_every = 5;
    all_filled.bad_crc_percent = 1;
    SimFaults silence_1_to_5 = silence_1;
    silence_1_to_5.silence_every = 5;
    const std::vector<Case> cases = {
        {"faults_delay on", faults_delay(0, 0), true, faults_delay(250, 10)},
        {"faults_delay with its ms kept", faults_delay(400, 0), true, faults_delay(400, 10)},
        {"faults_delay with its share kept", faults_delay(0, 30), true, faults_delay(250, 30)},
        {"faults_delay complete", faults_delay(400, 30), false, faults_delay(400, 30)},
        {"faults_delay off keeps zeros", faults_delay(0, 0, false), false, faults_delay(0, 0, false)},
        {"faults_delay off keeps its numbers", faults_delay(250, 10, false), false,
         faults_delay(250, 10, false)},
        {"silence on", silence_on, true, silence_5},
        {"silence below 2", silence_1, true, silence_1_to_5},
        {"silence kept", silence_kept, false, silence_kept},
        {"bad CRC on", crc_on, true, crc_1},
        {"exception 03 fills nothing", exc_on, false, exc_on},
        {"all at once", all_on, true, all_filled},
    };
    for (const Case& c : cases) {
        SimFaultState s;
        s.fault_settings = c.before;
        // Texts that no number would produce show whether the call rewrote them.
        s.fault_texts = Texts{"typed", "x", "y", "z"};
        EXPECT_EQ(fill_fault_defaults(s), c.filled) << c.name;
        EXPECT_EQ(s.fault_settings, c.after) << c.name;
        if (c.filled) {
            // Every text follows the record, a half-typed one in another field included.
            Texts want;
            write_fault_texts(want, c.after);
            EXPECT_EQ(s.fault_texts, want) << c.name;
        } else {
            EXPECT_EQ(s.fault_texts, (Texts{"typed", "x", "y", "z"})) << c.name;
        }
    }
}

// One state runs through all the steps, so their order matters: each block starts from the
// switches, numbers and texts the one before left.
TEST(SimFaultsStep, AFrameChangesTheRecordOnceAndTheCommandCarriesItWhole) {
    SimFaultState s;
    sync_fault_state(s, SimFaults{});

    // Nothing done: nothing changed.
    EXPECT_FALSE(sim_faults_step(s, {}));

    // The delay switched on: the defaults come in the same frame.
    EXPECT_TRUE(sim_faults_step(s, SimFaultsInput{FaultRow::Delay, {}}));
    EXPECT_EQ(s.fault_settings, faults_delay(250, 10));
    EXPECT_EQ(fault_title(FaultRow::Delay, s.fault_settings), "Delay 250 ms on 10% of replies");
    EXPECT_EQ(s.fault_texts[0], "250");
    EXPECT_EQ(s.fault_texts[1], "10");
    const auto cmd = sim_faults_command(s, "sim-1");
    const auto* set = std::get_if<engine::cmd::SimSetFaults>(&cmd);
    // A fatal check, as the pointer is dereferenced next and is null for any other kind of
    // command.
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->conn, "sim-1");
    EXPECT_EQ(set->faults, faults_delay(250, 10));

    // Off keeps the numbers; on again reuses them.
    EXPECT_TRUE(sim_faults_step(s, SimFaultsInput{FaultRow::Delay, {}}));
    EXPECT_EQ(s.fault_settings, faults_delay(250, 10, false));
    EXPECT_TRUE(sim_faults_step(s, SimFaultsInput{FaultRow::Delay, {}}));
    EXPECT_EQ(s.fault_settings, faults_delay(250, 10));

    // Each row flips its own switch.
    for (const FaultRow row : {FaultRow::Exception03, FaultRow::Silence, FaultRow::BadCrc}) {
        // Two flips bring each switch back to where it began, but the defaults that the first flip
        // fills in for silence and bad CRC remain.
        const bool was = fault_switch(s.fault_settings, row);
        EXPECT_TRUE(sim_faults_step(s, SimFaultsInput{row, {}}));
        EXPECT_NE(fault_switch(s.fault_settings, row), was);
        EXPECT_TRUE(sim_faults_step(s, SimFaultsInput{row, {}}));
    }
    EXPECT_EQ(faults_on(s.fault_settings), 1);
    EXPECT_EQ(s.fault_settings.silence_every, 5u);  // the defaults of a fault switched on stay
    EXPECT_EQ(s.fault_settings.bad_crc_percent, 1u);
    // Puts the record back to the delay alone, dropping the numbers left by the flips, and then
    // derives the texts from it; the reverse order would leave stale texts.
    s.fault_settings = faults_delay(250, 10);
    write_fault_texts(s.fault_texts, s.fault_settings);

    // Committed fields: the held value changes nothing, a refused one neither, a new one does.
    s.fault_texts[0] = "250";
    s.fault_texts[1] = "abc";
    // Both fields are committed in one frame. Neither the held 250 nor the refused "abc" changes
    // the record, yet the refused text is still put back to 10.
    EXPECT_FALSE(
        sim_faults_step(s, SimFaultsInput{std::nullopt, {FaultNumber::DelayMs, FaultNumber::DelayPercent}}));
    EXPECT_EQ(s.fault_texts[1], "10");
    s.fault_texts[1] = "40%";
    EXPECT_TRUE(sim_faults_step(s, SimFaultsInput{std::nullopt, {FaultNumber::DelayPercent}}));
    EXPECT_EQ(s.fault_settings.delay_percent, 40);
    EXPECT_EQ(s.fault_texts[1], "40%");
}

// Titles are built from the numbers whether or not the fault is on: the delay is off here and
// still reads 250 ms on 10%.
TEST(FaultTexts, TitlesAndHelpAsTheRowsShowThem) {
    SimFaults f = faults_delay(250, 10, false);
    f.silence_every = 5;
    f.bad_crc_percent = 1;
    EXPECT_EQ(fault_title(FaultRow::Exception03, f),
              "Exception 03 Illegal data value on out-of-range writes");
    EXPECT_EQ(fault_title(FaultRow::Delay, f), "Delay 250 ms on 10% of replies");
    EXPECT_EQ(fault_title(FaultRow::Silence, f), "Silence 1 in 5 requests");
    EXPECT_EQ(fault_title(FaultRow::BadCrc, f), "Bad CRC on 1% of replies");
    EXPECT_EQ(fault_title(FaultRow::Delay, SimFaults{}), "Delay 0 ms on 0% of replies");

    // The bytes are a Modbus exception reply: unit 10 is 0A in hex, 86 is function 06 with its
    // high bit set, and 03 is the exception code.
    EXPECT_EQ(
        fault_help(FaultRow::Exception03, 10),
        "Answers 0A 86 03 + CRC to a write outside the register's min \xE2\x80\xA6 max, as a real controller "
        "rejects it.");
    // The unit is padded to two upper-case hex digits, so 1 gives 01.
    EXPECT_EQ(fault_help(FaultRow::Exception03, 255).substr(0, 10), "Answers FF");
    EXPECT_EQ(fault_help(FaultRow::Exception03, 1).substr(0, 10), "Answers 01");
    EXPECT_EQ(fault_help(FaultRow::Delay, 1),
              "Tests your timeout; on a real bus the master waits and every other unit waits with it.");
    EXPECT_EQ(
        fault_help(FaultRow::Silence, 1),
        "No reply at all, like a unit with a loose A/B pair. Your client should time out and back off.");
    EXPECT_EQ(fault_help(FaultRow::BadCrc, 1),
              "One bit flipped after the CRC was computed; the client must discard the frame and count it.");

    EXPECT_TRUE(fault_row_numbers(FaultRow::Exception03).empty());
    // begin and end come from two separate calls, so both results must refer to the same lasting
    // storage; containers built anew per call would give iterators into different objects.
    EXPECT_EQ(
        std::vector(fault_row_numbers(FaultRow::Delay).begin(), fault_row_numbers(FaultRow::Delay).end()),
        (std::vector{FaultNumber::DelayMs, FaultNumber::DelayPercent}));
    EXPECT_EQ(fault_number_unit(FaultNumber::DelayMs), "ms");
    EXPECT_EQ(fault_number_unit(FaultNumber::DelayPercent), "%");
    EXPECT_EQ(fault_number_unit(FaultNumber::SilenceEvery), "1 in");
    EXPECT_EQ(fault_number_unit(FaultNumber::BadCrcPercent), "%");

    SimFaults all;
    all.exception_on_out_of_range = all.silence_on = true;
    EXPECT_EQ(faults_on(all), 2);
    EXPECT_EQ(faults_on(SimFaults{}), 0);
}

// The gap is 3.5 characters of 11 bits, 38.5 bit times, whatever the frame: 9600 8N1 gives 38.5 /
// 9600 = 4.01 ms, though 8N1 has 10 bits. Above 19200 it is a fixed 1.75 ms, so 19201 gets that
// while 19200 is still computed. A speed of 0 counts as 1, which gives 38500 ms instead of a
// division by zero.
TEST(ReplyGapTitle, StatesTheGapOfTheLine) {
    using core::LineSettings;
    using core::Parity;
    struct Case {
        LineSettings line;
        const char* want;
    };
    const std::vector<Case> cases = {
        {{19200, 8, Parity::Even, 1}, "2.00 ms at 19200 8E1"},  // 2005 us: 2.005 is below the tie in binary
        {{57600, 8, Parity::None, 1}, "1.75 ms at 57600 8N1"},
        {{19201, 8, Parity::None, 1}, "1.75 ms at 19201 8N1"},
        {{9600, 8, Parity::None, 1}, "4.01 ms at 9600 8N1"},
        {{1200, 7, Parity::Odd, 2}, "32.08 ms at 1200 7O2"},
        {{0, 8, Parity::None, 1}, "38500.00 ms at 0 8N1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reply_gap_title(c.line), std::string("Waits t3.5 before replying \xC2\xB7 ") + c.want);
}

}  // namespace
}  // namespace korvel::app
