/*
 * Checks the logic behind the traffic toolbar and the export of the frame log, without drawing.
 * The units and frames of a connection give the lists, the lists and the user's choices give a
 * FrameFilter, and that filter picks the frames that become CSV or text. TrafficViewState holds
 * the choices, the pause limit and the export under way between calls. An export takes two calls
 * in order: apply_traffic_toolbar starts it and poll_frame_log_export later writes the file and
 * returns the toast. Fixed clocks and zones make the expected times and file names exact.
 */
#include "model/views/traffic/traffic_toolbar.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "korvel/core/frame.hpp"
#include "support/no_desktop.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace outcome = engine::frame_outcome;

// Frames start at 08:05:09.250 local time; the engine clock read 1 s then, the wall clock a day count
// since 1970 the zone leaves as it is.
constexpr std::int64_t kTtDay = 86'400'000'000LL;
// The 20,000 whole days drop out of the time of day. The .250 leaves room for the sequence number
// to show in the milliseconds: frame 1 is logged at 08:05:09.251, frame 3 at .253.
constexpr std::int64_t kTtWallAtOneSecond = 20'000 * kTtDay + (8 * 3600 + 5 * 60 + 9) * 1'000'000LL + 250'000;
std::int64_t tt_utc(std::int64_t utc_us) {
    return utc_us;
}

// Builds an exchange in MBAP framing with transaction 7. Reply and outcome are independent here,
// so a malformed frame can carry its reply and an Ok one can have none. The end lies 12,345 µs
// after the start, which the logs print as 12.3 ms.
engine::FrameRecord tt_frame(std::uint64_t seq, std::uint8_t unit, const Bytes& pdu,
                             std::optional<Bytes> reply_pdu, engine::FrameOutcome result = outcome::Ok{}) {
    engine::FrameRecord f;
    f.request = core::build_tcp_frame(7, unit, pdu);
    if (reply_pdu) f.reply = core::build_tcp_frame(7, unit, *reply_pdu);
    f.outcome = std::move(result);
    f.seq = seq;
    f.start_us = 1'000'000 + seq * 1000;
    f.start_wall_us = kTtWallAtOneSecond + std::int64_t(seq) * 1000;
    f.end_us = f.start_us + 12'345;
    f.unit = unit;
    // An empty PDU has no first byte to read, so the function is then 0. An exception code is kept
    // with its high bit, such as 0x82; taking the low seven bits is left to the list code.
    f.function = pdu.empty() ? 0 : pdu[0];
    return f;
}

// Reads two holding registers from 0x0064, that is 100 and 101, and gets four data bytes back with
// the values 1 and 2.
engine::FrameRecord tt_read(std::uint64_t seq, std::uint8_t unit = 1) {
    return tt_frame(seq, unit, {0x03, 0x00, 0x64, 0x00, 0x02}, Bytes{0x03, 0x04, 0x00, 0x01, 0x00, 0x02});
}

// The units keep the order given, so units[0] is unit 1 by default. The ring starts empty.
engine::ConnStatus tt_conn(std::vector<std::uint8_t> units = {1, 2}) {
    engine::ConnStatus c;
    c.profile.id = "plc";
    c.profile.transport = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
    for (std::uint8_t u : units) {
        engine::UnitStatus s;
        s.unit = u;
        c.units.push_back(std::move(s));
    }
    return c;
}

// The lists due at `revision`, kept as the frame's step keeps them.
void refresh_traffic_lists(TrafficViewState& state, const engine::ConnStatus& conn, std::uint64_t revision) {
    // Nothing is due at a revision the state has already stored, and the state then stays as it
    // is. Storing also records the revision, which is what stops the next rebuild.
    if (std::optional<TrafficLists> lists = traffic_lists_due(state, conn, revision))
        store_traffic_lists(state, std::move(*lists), revision);
}

TEST(TrafficLists, OffersTheCommonCodesAndEveryCodeSeenInPlace) {
    engine::ConnStatus conn = tt_conn();
    for (std::uint64_t s = 1; s <= 3; ++s) conn.frames.push(tt_read(s));
    TrafficViewState state{"plc"};
    refresh_traffic_lists(state, conn, 5);
    // The codes are in ascending order and have no entry for "All", so label i belongs to code i -
    // 1: label 7 is code 16, the last of the seven.
    EXPECT_EQ(state.function_codes, (Bytes{1, 3, 4, 5, 6, 15, 16}));
    EXPECT_EQ(state.function_labels,
              (std::vector<std::string>{"All", "01 Read coils", "03 Read holding registers",
                                        "04 Read input registers", "05 Write single coil",
                                        "06 Write single register", "15 Write multiple coils",
                                        "16 Write multiple registers"}));

    // FC43 and an exception reply to FC02 (its low seven bits count) arrive.
    conn.frames.push(tt_frame(4, 1, {0x2B, 0x0E, 0x01, 0x00}, std::nullopt, outcome::Timeout{}));
    // The record's function is 0x82, and 0x82 & 0x7F = 2, so the list gains FC02 rather than a
    // code 130.
    conn.frames.push(tt_frame(5, 1, {0x82, 0x02}, std::nullopt));
    EXPECT_EQ(traffic_lists_due(state, conn, 5), std::nullopt);  // the same revision: nothing is rebuilt
    // Two new codes are in the ring, yet the list stays at 7 because the revision is still 5.
    // Revision 6 then brings them in, 2 after 1 and 43 at the end.
    refresh_traffic_lists(state, conn, 5);
    EXPECT_EQ(state.function_codes.size(), 7u);
    refresh_traffic_lists(state, conn, 6);
    EXPECT_EQ(state.function_codes, (Bytes{1, 2, 3, 4, 5, 6, 15, 16, 43}));
    EXPECT_EQ(state.function_labels[2], "02 Read discrete inputs");
    EXPECT_EQ(state.function_labels.back(), "43 Unknown function");
}

TEST(TrafficLists, TheChosenCodeStaysChosenAtItsNewPlace) {
    engine::ConnStatus conn = tt_conn();
    conn.frames.push(tt_read(1));
    TrafficViewState state{"plc"};
    refresh_traffic_lists(state, conn, 1);
    state.function_choice = 7;  // 16 Write multiple registers
    ASSERT_EQ(state.function_labels[7], "16 Write multiple registers");
    // Code 2 goes in before 16 and pushes it from index 7 to 8. The stored choice has to move
    // along, or the filter would silently change to 15.
    conn.frames.push(tt_frame(2, 1, {0x02, 0x00, 0x00, 0x00, 0x08}, std::nullopt));
    refresh_traffic_lists(state, conn, 2);
    EXPECT_EQ(state.function_choice, 8u);
    EXPECT_EQ(state.function_labels[state.function_choice], "16 Write multiple registers");
    EXPECT_EQ(traffic_filter(state).function, 16);
    EXPECT_TRUE(traffic_filter(state).function_on);
}

TEST(TrafficLists, UnitListFollowsTheRowsAndAGoneUnitLeavesTheFilter) {
    engine::ConnStatus conn = tt_conn({7, 12});
    TrafficViewState state{"plc"};
    state.unit_filter = 12;
    refresh_traffic_lists(state, conn, 1);
    EXPECT_EQ(state.unit_list, (std::vector<std::pair<std::uint8_t, std::string>>{{7, "7"}, {12, "12"}}));
    EXPECT_EQ(state.unit_filter, std::optional<std::uint8_t>(12));
    // Takes away unit 12, the one filtered by. Its filter must go with it, since no chip would be
    // left to show it and the view would go on hiding the other unit's frames.
    conn.units.pop_back();
    refresh_traffic_lists(state, conn, 2);
    EXPECT_EQ(state.unit_list.size(), 1u);
    EXPECT_EQ(state.unit_filter, std::nullopt);
}

TEST(TrafficFilter, FromTheToolbarFields) {
    TrafficViewState state{"plc"};
    // Only the codes are set, as the filter needs no labels. Choice 0 is "All" and choice n stands
    // for code n - 1 of this list, so 2 gives FC03 and 3 lies past the end.
    state.function_codes = {1, 3};
    struct Case {
        std::optional<std::uint64_t> limit;
        std::optional<std::uint8_t> unit;
        std::size_t choice;
        bool errors;
        FrameFilter want;
    };
    // Each limit, unit and function has a flag of its own beside the value, because 0 can be a
    // real value: a pause on an empty ring stores limit 0, which must still hold back later
    // frames.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0, false, FrameFilter{}},
        {42, 5, 2, true, FrameFilter{true, 42, true, 5, true, 3, true}},
        {0, std::nullopt, 1, false, FrameFilter{true, 0, false, 0, true, 1, false}},
        // A choice past the list filters nothing.
        {std::nullopt, std::nullopt, 3, false, FrameFilter{}},
    };
    for (const Case& c : cases) {
        state.pause_limit = c.limit;
        state.unit_filter = c.unit;
        state.function_choice = c.choice;
        state.errors_only = c.errors;
        EXPECT_EQ(traffic_filter(state), c.want) << c.choice;
    }
}

TEST(TrafficToolbarForm, FirstFormThatFits) {
    const float chips[] = {40, 30, 30};
    // Three chips have two gaps of 2 between them and 4 more around the row: 100 + 4 + 4 = 108.
    // Twenty chips of 10 count as sixteen: 160 + 30 + 4 = 194. With no chips the 4 remains.
    const float chip_row = traffic_chip_row_width(chips);
    EXPECT_FLOAT_EQ(chip_row, 40 + 30 + 30 + 2 * 2 + 4);
    std::vector<float> many(20, 10.0f);  // only "All" and 15 units count
    EXPECT_FLOAT_EQ(traffic_chip_row_width(many), 16 * 10 + 15 * 2 + 4);
    EXPECT_FLOAT_EQ(traffic_chip_row_width({}), 4);

    // The first member is the width available and is set anew for each case. With a chip row of
    // 108 the forms need 798, 602 and 380.
    TrafficToolbarWidths w{0, chip_row, 110, 70, 70, 80, 90};
    const float full = chip_row + 220 + 110 + 32 + 70 + 70 + 80 + 90 + 18;
    const float compact = chip_row + 220 + 28 + 32 + 70 + 70 + 56 + 18;
    const float menu = chip_row + 150 + 28 + 32 + 62;
    struct Case {
        float available;
        TrafficToolbarForm want;
    };
    // Each limit is tested at the exact width and one below: 798 is still Full and 797 Compact,
    // 602 Compact and 601 Menu, 380 Menu and 379 TwoRows. TwoRows has no minimum and is taken even
    // at width 0.
    const Case cases[] = {{full + 100, TrafficToolbarForm::Full},  {full, TrafficToolbarForm::Full},
                          {full - 1, TrafficToolbarForm::Compact}, {compact, TrafficToolbarForm::Compact},
                          {compact - 1, TrafficToolbarForm::Menu}, {menu, TrafficToolbarForm::Menu},
                          {menu - 1, TrafficToolbarForm::TwoRows}, {0, TrafficToolbarForm::TwoRows}};
    for (const Case& c : cases) {
        w.available = c.available;
        EXPECT_EQ(choose_traffic_toolbar_form(w), c.want) << c.available;
    }
}

TEST(TrafficToolbar, PauseTakesTheNewestSequenceNumberAndResumeDropsIt) {
    engine::ConnStatus conn = tt_conn();
    TrafficViewState state{"plc"};
    TrafficToolbarInput pause;
    pause.pause = true;
    apply_traffic_toolbar(state, pause, conn, {});
    EXPECT_EQ(state.pause_limit, std::optional<std::uint64_t>(0));  // an empty ring
    // The same input resumes when a limit is set, so pause is a toggle. A limit of 0 counts as
    // paused, which is why the optional and not its value has to be asked.
    apply_traffic_toolbar(state, pause, conn, {});
    EXPECT_EQ(state.pause_limit, std::nullopt);
    // Ten frames numbered 31 to 40: the limit must be the newest number, 40, and not the count.
    for (std::uint64_t s = 31; s <= 40; ++s) conn.frames.push(tt_read(s));
    apply_traffic_toolbar(state, pause, conn, {});
    EXPECT_EQ(state.pause_limit, std::optional<std::uint64_t>(40));
}

TEST(TrafficToolbar, ClearingWhilePausedUnpausesAndQueuesClearFrames) {
    engine::ConnStatus conn = tt_conn();
    conn.frames.push(tt_read(1));
    TrafficViewState state{"plc"};
    state.pause_limit = 1;
    state.selected_frame = 1;
    state.errors_only = true;
    // A chip is looked up in the stored list, so the test fills it by hand. Chip 0 is "All", which
    // makes chip 2 the second entry, unit 2.
    state.unit_list = {{1, "1"}, {2, "2"}};
    TrafficToolbarInput input;
    input.chip = 2;
    // Chip and clear arrive in one input and both take effect. Clearing drops the pause and the
    // selection, which refer to the frames, but keeps the unit filter and errors only.
    input.clear = true;
    const ViewOutcome out = apply_traffic_toolbar(state, input, conn, {});
    ASSERT_EQ(out.commands.size(), 1u);
    const auto* clear = std::get_if<engine::cmd::ClearFrames>(&out.commands[0]);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->conn, "plc");
    EXPECT_EQ(state.pause_limit, std::nullopt);
    EXPECT_EQ(state.selected_frame, std::nullopt);
    EXPECT_EQ(state.unit_filter, std::optional<std::uint8_t>(2));
    EXPECT_TRUE(state.errors_only);
    EXPECT_FALSE(out.toast);
}

TEST(TrafficToolbar, APauseLimitAboveTheNewestFrameGoes) {
    struct Case {
        std::vector<std::uint64_t> seqs;
        std::optional<std::uint64_t> want;
    };
    const Case cases[] = {
        {{400, 500}, 500},       // still there
        {{}, 500},               // nothing to compare with yet
        {{1, 2}, std::nullopt},  // the engine replaced the connection: numbers started again
    };
    for (const Case& c : cases) {
        engine::FrameRing ring;
        for (std::uint64_t s : c.seqs) ring.push(tt_read(s));
        TrafficViewState state{"plc"};
        state.pause_limit = 500;
        // Only whether `want` is set counts here. The function answers yes or no and leaves the
        // limit in place; dropping it is up to the caller.
        EXPECT_EQ(pause_limit_stale(state.pause_limit, ring), !c.want) << c.seqs.size();
    }
}

std::int64_t tt_two_hours_east(std::int64_t utc_us) {
    return utc_us + 7'200'000'000LL;
}

TEST(FrameLogTime, TheWallTimeOfTheFrameInTheLocalZoneWrapsAtMidnight) {
    struct Case {
        std::uint64_t engine_us;
        std::int64_t wall_us;
        LocalZone zone;
        const char* want;
    };
    const std::int64_t midnight = 20'000 * kTtDay;
    // The first and third rows show that the engine time has no say: it moves by 500 µs while the
    // wall time moves an hour, and the log reads 09:05:09.250. Midnight - 1 µs must give
    // 23:59:59.999; rounding up would carry into the next day.
    const Case cases[] = {
        {1'000'000, kTtWallAtOneSecond, tt_utc, "08:05:09.250"},
        {1'000'000, kTtWallAtOneSecond, tt_two_hours_east, "10:05:09.250"},
        // The engine clock stood still through a suspend: the wall time alone counts.
        {1'000'500, kTtWallAtOneSecond + 3'600'000'000LL, tt_utc, "09:05:09.250"},
        {0, midnight - 1'000, tt_utc, "23:59:59.999"},
        {0, midnight, tt_utc, "00:00:00.000"},
        {0, midnight - 1, tt_utc, "23:59:59.999"},  // a partial millisecond rounds down
    };
    for (const Case& c : cases) {
        engine::FrameRecord f;
        f.start_us = c.engine_us;
        f.start_wall_us = c.wall_us;
        EXPECT_EQ(frame_log_time(f, c.zone), c.want) << c.wall_us;
    }
}

// Frame 1: an answered read of unit 1. Frame 2: a write to unit 1 whose register name holds a comma,
// timed out. Frame 3: a malformed answer from unit 2, its end before its start.
engine::ConnStatus tt_log_conn() {
    engine::ConnStatus conn = tt_conn();
    auto map = std::make_shared<core::Map>();
    core::Register pump;
    pump.kind = core::RegisterKind::Holding;
    pump.address = 10;
    pump.name = "Pump, left";
    map->registers.push_back(pump);
    // The map belongs to unit 1 alone and names only register 10, the 0x000A that frame 2 writes.
    // The reads in frames 1 and 3 thus have summaries without a name.
    conn.units[0].map = map;
    conn.frames.push(tt_read(1));
    conn.frames.push(tt_frame(2, 1, {0x06, 0x00, 0x0A, 0x00, 0x01}, std::nullopt, outcome::Timeout{}));
    engine::FrameRecord bad = tt_frame(3, 2, {0x04, 0x00, 0x00, 0x00, 0x01}, Bytes{0x04, 0x02, 0x00},
                                       outcome::Malformed{"short, 3 bytes"});
    // An end before the start must be logged as 0.0 ms, not as a negative or wrapped-around
    // duration.
    bad.end_us = bad.start_us - 5;
    conn.frames.push(bad);
    return conn;
}

// In MBAP framing the transaction 00 07 and the protocol 00 00 come first, then a length that
// counts the unit and the PDU. This request has length 6 and 6 bytes before it, which makes the 12
// bytes the CSV counts.
constexpr std::string_view kTtReadRequest = "00 07 00 00 00 06 01 03 00 64 00 02";
constexpr std::string_view kTtReadReply = "00 07 00 00 00 07 01 03 04 00 01 00 02";
constexpr std::string_view kTtWriteRequest = "00 07 00 00 00 06 01 06 00 0A 00 01";
constexpr std::string_view kTtBadRequest = "00 07 00 00 00 06 02 04 00 00 00 01";
// The PDU 04 02 00 announces two data bytes and brings one, so its 3 bytes are too short.
constexpr std::string_view kTtBadReply = "00 07 00 00 00 04 02 04 02 00";

TEST(FrameLog, CsvQuotesSummariesAndResultsButNeverHex) {
    const engine::ConnStatus conn = tt_log_conn();
    std::uint64_t frames = 0;
    // Quotes appear just around fields with a comma: the summary of frame 2 and the result of
    // frame 3. A timed-out frame leaves the response column empty and its byte count 0. `frames`
    // receives the number of rows, the header not counted.
    const std::string csv = frame_log_content(conn, FrameFilter{}, FrameLogFormat::Csv,
                                              core::AddressNotation::Protocol, tt_utc, frames);
    EXPECT_EQ(frames, 3u);
    EXPECT_EQ(csv,
              fmt::format("time,unit,fc,summary,request,response,request_bytes,response_bytes,ms,result\n"
                          "08:05:09.251,1,3,Read HR 100–101 (2),{},{},12,13,12.3,ok\n"
                          "08:05:09.252,1,6,\"Write HR 10 = 0x0001 Pump, left\",{},,12,0,12.3,timeout\n"
                          "08:05:09.253,2,4,Read IR 0 (1),{},{},12,10,0.0,\"malformed: short, 3 bytes\"\n",
                          kTtReadRequest, kTtReadReply, kTtWriteRequest, kTtBadRequest, kTtBadReply));
}

TEST(FrameLog, TextLinesPadByCharactersAndMarkAMissingReply) {
    const engine::ConnStatus conn = tt_log_conn();
    std::uint64_t frames = 0;
    // A summary longer than 28 characters is not cut: "Write HR 10 = 0x0001 Pump, left" has 31 and
    // is followed by a single blank, so TX moves right on that line. Text needs no quotes around
    // commas.
    const std::string text = frame_log_content(conn, FrameFilter{}, FrameLogFormat::Text,
                                               core::AddressNotation::Protocol, tt_utc, frames);
    // "Read HR 100–101 (2)" is 19 characters (22 bytes): 9 blanks make 28.
    EXPECT_EQ(
        text,
        fmt::format("08:05:09.251  unit 1   FC03  Read HR 100–101 (2)          TX {}  RX {}  12.3 ms  ok\n"
                    "08:05:09.252  unit 1   FC06  Write HR 10 = 0x0001 Pump, left TX {}  RX -  12.3 ms  "
                    "timeout\n"
                    "08:05:09.253  unit 2   FC04  Read IR 0 (1)                TX {}  RX {}  0.0 ms  "
                    "malformed: short, 3 bytes\n",
                    kTtReadRequest, kTtReadReply, kTtWriteRequest, kTtBadRequest, kTtBadReply));
}

TEST(FrameLog, AnEmptySelectionIsAHeaderOrNothing) {
    const engine::ConnStatus conn = tt_log_conn();
    // No frame is of unit 9, so the filter lets none through. The count starts at 7 below to show
    // that it is set to 0 and not left alone.
    FrameFilter none;
    none.unit_on = true;
    none.unit = 9;
    std::uint64_t frames = 7;
    EXPECT_EQ(frame_log_content(conn, none, FrameLogFormat::Csv, core::AddressNotation::Protocol, tt_utc, frames),
              "time,unit,fc,summary,request,response,request_bytes,response_bytes,ms,result\n");
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(frame_log_content(conn, none, FrameLogFormat::Text, core::AddressNotation::Protocol, tt_utc, frames),
              "");
}

TEST(FrameLog, SuggestedFileUsesTheRecordersSlugAndTheLocalTime) {
    // 2026-12-16 08:05:09 as local microseconds since 1970.
    const std::int64_t at = 20'803 * kTtDay + (8 * 3600 + 5 * 60 + 9) * 1'000'000LL + 999'999;
    // The microseconds are cut off, so 08:05:09.999999 is named 080509 and not 080510.
    EXPECT_EQ(frame_log_path("/rec", "plc", at, FrameLogFormat::Csv),
              std::filesystem::path("/rec/traffic-plc-20261216-080509.csv"));
    // The leading dots and slash vanish, while the blank and the inner slash each become a dash.
    // The id thus stays one file name inside the folder instead of adding directories to the path.
    EXPECT_EQ(frame_log_path("/rec", "../Line 1/ttyUSB0", at, FrameLogFormat::Text),
              std::filesystem::path("/rec/traffic-Line-1-ttyUSB0-20261216-080509.txt"));
}

TEST(FrameLog, FramingFollowsTheTransport) {
    EXPECT_TRUE(traffic_mbap(engine::TcpTransport{"h", 502, std::nullopt}));
    EXPECT_FALSE(traffic_mbap(engine::RtuTransport{"/dev/ttyUSB0", {}, false}));
    // Being carried over TCP does not make it MBAP: the bytes inside are still RTU frames.
    EXPECT_FALSE(traffic_mbap(engine::RtuOverTcpTransport{}));
    engine::SimulatorTransport sim;
    EXPECT_TRUE(traffic_mbap(sim));
    // The simulator follows its line settings: without them it speaks MBAP, and with them it acts
    // as a serial line.
    sim.line = core::LineSettings{};
    EXPECT_FALSE(traffic_mbap(sim));
}

// An argument of 0 gives 2026-12-16 08:05:09 exactly, and a greater one gives an earlier time. As
// the second has just begun, 1 µs less would already be named 080508.
std::int64_t tt_clock(std::int64_t x) {
    return 20'803 * kTtDay + (8 * 3600 + 5 * 60 + 9) * 1'000'000LL - x;
}

// Exports without a desktop: the file goes to the recordings folder.
class FrameLogExport : public ::testing::Test {
  protected:
    testing::NoDesktop desktop;
    // A reference into `desktop`, which therefore has to be declared first, so that it is built
    // before this and outlives its use.
    const testing::TempDir& dir = desktop.dir;

    TrafficExportContext context() const {
        TrafficExportContext c;
        c.recordings = dir.path() / "recordings";
        c.local_clock = &tt_clock;
        c.zone = &tt_utc;
        return c;
    }
    // Starts an export and polls it once, which is enough because no dialog stays open without a
    // desktop. The check inside is an EXPECT, since a fatal googletest assertion cannot be used in
    // a function that returns a value.
    std::optional<PendingToast> export_now(TrafficViewState& state, const engine::ConnStatus& conn,
                                           FrameLogFormat format) {
        TrafficToolbarInput input;
        input.export_format = format;
        apply_traffic_toolbar(state, input, conn, context());
        EXPECT_TRUE(state.pending_export.has_value());
        return poll_frame_log_export(state);
    }
};

TEST_F(FrameLogExport, PausedExportWritesTheFramesOfThePauseAndAClashGetsANumber) {
    engine::ConnStatus conn = tt_conn();
    for (std::uint64_t s = 1; s <= 10; ++s) conn.frames.push(tt_read(s));
    TrafficViewState state{"plc"};
    TrafficToolbarInput pause;
    pause.pause = true;
    apply_traffic_toolbar(state, pause, conn, context());
    // These 20 frames lie above the limit of 10 and must not get into the file, which holds 10
    // rows and the header: 11 line ends.
    for (std::uint64_t s = 11; s <= 30; ++s) conn.frames.push(tt_read(s));

    const auto first = export_now(state, conn, FrameLogFormat::Csv);
    ASSERT_TRUE(first);
    // The local clock reads 08:05:09: the file is named after the local time of the export.
    const auto path = dir.path() / "recordings" / "traffic-plc-20261216-080509.csv";
    EXPECT_EQ(first->title, "Exported 10 frames");
    EXPECT_EQ(first->body, path.string());
    EXPECT_EQ(first->icon, ui::Glyph::Download);
    const std::string csv = testing::slurp(path);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 11);
    EXPECT_EQ(state.pending_export, std::nullopt);

    // The clock has not moved, so the second export would get the same file name and is written
    // with "-2" instead. It can start at all because the poll cleared the first one.
    const auto second = export_now(state, conn, FrameLogFormat::Csv);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->body, (dir.path() / "recordings" / "traffic-plc-20261216-080509-2.csv").string());
    EXPECT_EQ(testing::slurp(path), csv);  // the first file is left as it was
}

TEST_F(FrameLogExport, AnEmptyExportCountsZeroFrames) {
    engine::ConnStatus conn = tt_conn();
    TrafficViewState state{"plc"};
    // No frames is not a failure: the file is still made, with nothing in it as the text format
    // has no header, and the toast counts 0.
    const auto toast = export_now(state, conn, FrameLogFormat::Text);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->title, "Exported 0 frames");
    EXPECT_EQ(testing::slurp(toast->body), "");
    EXPECT_TRUE(std::filesystem::exists(toast->body));
}

TEST_F(FrameLogExport, OneExportAtATime) {
    engine::ConnStatus conn = tt_conn();
    conn.frames.push(tt_read(1));
    TrafficViewState state{"plc"};
    // The sender keeps the dialog unanswered until the test sends a result, so the first export is
    // still under way when the second is asked for.
    auto [handle, sender] = make_dialog_channel();
    state.pending_export = PendingSave{std::move(handle), "first", dir.path() / "first.csv"};
    state.exported_frame_count = 4980;
    TrafficToolbarInput input;
    input.export_format = FrameLogFormat::Csv;
    // The request is dropped while an export is pending. Neither the bytes nor the count may be
    // replaced, or the toast at the end would speak of 1 frame instead of 4,980.
    apply_traffic_toolbar(state, input, conn, context());
    EXPECT_EQ(state.pending_export->bytes, "first");
    EXPECT_EQ(poll_frame_log_export(state), std::nullopt);  // the dialog is still open

    // The answer decides where the bytes go: chosen.csv is written, not the first.csv the export
    // was set up with.
    sender.send(DialogResult::chosen(dir.path() / "chosen.csv"));
    const auto toast = poll_frame_log_export(state);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->title, "Exported 4,980 frames");
    EXPECT_EQ(testing::slurp(dir.path() / "chosen.csv"), "first");
}

TEST_F(FrameLogExport, CancelIsSilentAndAFailedWriteIsNoSuccess) {
    TrafficViewState state{"plc"};
    // A cancelled dialog ends the export without a file or a toast, and the state must be cleared
    // so that another export can start.
    state.pending_export =
        PendingSave{DialogHandle::ready(DialogResult::cancelled()), "x", dir.path() / "x.csv"};
    EXPECT_EQ(poll_frame_log_export(state), std::nullopt);
    EXPECT_EQ(state.pending_export, std::nullopt);

    // On Linux /dev/full can be opened, but writes to it fail for lack of space. Five bytes may
    // sit in a stream's buffer until it is flushed or closed, so success can be reported only
    // after that. The failed export is dropped as well and not tried again.
    state.pending_export =
        PendingSave{DialogHandle::ready(DialogResult::chosen("/dev/full")), "bytes", dir.path() / "x.csv"};
    const auto toast = poll_frame_log_export(state);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->title, "Export failed");
    EXPECT_TRUE(toast->body.starts_with("/dev/full: ")) << toast->body;
    EXPECT_EQ(toast->icon, ui::Glyph::CircleX);
    EXPECT_EQ(state.pending_export, std::nullopt);
}

}  // namespace
}  // namespace korvel::app
