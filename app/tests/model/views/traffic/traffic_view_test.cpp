/*
 * Checks the traffic table's model: how the view state becomes a frame filter, how that filter
 * picks rows from a connection's ring, and how header, cells and inspector turn the result into
 * text. The helpers build frames and push them into a ring. A refresh then derives the filter from
 * the state and leaves the matching ring positions in a cache owned by that state. Header counts
 * and row selection read that cache, so a refresh has to come before them. Several tests write a
 * mark into the cache and watch whether the next call wipes it, which tells reuse from
 * recomputation.
 */
#include "model/views/traffic/traffic_view.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel/core/frame.hpp"

namespace korvel::app {
namespace {

namespace fo = engine::frame_outcome;
using Bytes = std::vector<std::uint8_t>;

// The wall clock read 12:00:00.000 when the engine's clock read 0, in a zone at UTC.
constexpr std::int64_t kTvNoonUs = 12LL * 3600 * 1'000'000;
// A zone here is a function from UTC microseconds to local microseconds, so returning the argument
// unchanged means expected times can be read straight off the wall clock.
std::int64_t tv_utc(std::int64_t utc_us) {
    return utc_us;
}

// An FC03 poll of two registers, answered unless the outcome says otherwise.
engine::FrameRecord tv_frame(std::uint64_t seq, std::uint8_t unit, engine::FrameOutcome outcome = fo::Ok{}) {
    engine::FrameRecord r;
    // The body asks for function 3, start address 10 (bytes 0, 10) and count 2. With the unit in
    // front and two CRC bytes behind, the request is 8 bytes long, a size the Bytes column test
    // relies on.
    r.request = core::build_rtu_frame(unit, Bytes{3, 0, 10, 0, 2});
    // Unit 0 is the broadcast address, which no device answers, so even an Ok outcome leaves the
    // reply empty there. Otherwise the reply carries 4 data bytes and comes to 9 bytes with unit
    // and CRC.
    if (std::holds_alternative<fo::Ok>(outcome) && unit != 0)
        r.reply = core::build_rtu_frame(unit, Bytes{3, 4, 0, 1, 0, 2});
    // An exception reply repeats the function code with its top bit set, 3 + 0x80 = 0x83, followed
    // by the exception code. The remaining outcomes, such as a timeout, leave the reply empty.
    if (std::holds_alternative<fo::Exception>(outcome)) r.reply = core::build_rtu_frame(unit, Bytes{0x83, 2});
    // The move comes after both outcome checks, since they still need to read the argument.
    r.outcome = std::move(outcome);
    r.seq = seq;
    // One millisecond per sequence number makes start times predictable: frame 1 starts at
    // 12:00:00.001 and frame 42 at 12:00:00.042.
    r.start_us = seq * 1000;
    r.start_wall_us = kTvNoonUs + std::int64_t(r.start_us);
    // A duration of 12,340 microseconds has more digits than the Ms column shows, so the expected
    // "12.3" also covers the cut to one decimal.
    r.end_us = r.start_us + 12'340;
    r.unit = unit;
    r.function = 3;
    return r;
}

// The connection starts with an empty ring and no units. Tests push the frames they need or take a
// filled ring from tv_ring.
engine::ConnStatus tv_conn(engine::TransportProfile transport = engine::RtuTransport{}) {
    engine::ConnStatus c;
    c.profile.id = "line";
    c.profile.transport = std::move(transport);
    return c;
}

// `n` frames of unit 1 with sequence numbers from 1, the ones listed failing with a timeout.
engine::ConnStatus tv_ring(std::uint64_t n, const std::vector<std::uint64_t>& failing = {}) {
    engine::ConnStatus c = tv_conn();
    for (std::uint64_t s = 1; s <= n; ++s) {
        const bool fails = std::find(failing.begin(), failing.end(), s) != failing.end();
        c.frames.push(
            tv_frame(s, 1, fails ? engine::FrameOutcome{fo::Timeout{}} : engine::FrameOutcome{fo::Ok{}}));
    }
    return c;
}

// The filter is derived from the state on each call, so a test only has to change a field of the
// state and refresh again. Passing a unit plays the part of a device tab; without one the call
// stands for the connection's own tab.
const TrafficFilterCache& tv_refresh(TrafficViewState& s, const engine::ConnStatus& c,
                                     std::uint64_t revision = 1,
                                     std::optional<std::uint8_t> unit = std::nullopt) {
    return traffic_rows(s, c, traffic_filter(s, unit), revision, unit);
}

// The text comes back through an out parameter of traffic_cell and the look as its return value.
// This wrapper turns that round, because most callers compare the text and only some need the
// look.
std::string tv_cell(const engine::ConnStatus& c, const engine::FrameRecord& f, TrafficColumn column,
                    TrafficCellLook* look = nullptr, LocalZone zone = tv_utc) {
    std::string text;
    const TrafficCellLook l = traffic_cell({c, zone, false, core::AddressNotation::Protocol}, f, column, text);
    if (look) *look = l;
    return text;
}

// RTU over TCP is the case to watch: it travels over a network but keeps RTU framing, so it must
// not be shown with an MBAP header. A simulator has no fixed framing and follows whether line
// settings are present.
TEST(TrafficTableFraming, MbapForModbusTcpAndForASimulatorWithoutLine) {
    const core::LineSettings line{19200, 8, core::Parity::Even, 1};
    engine::SimulatorTransport sim_rtu;
    sim_rtu.line = line;
    struct Case {
        const char* name;
        engine::TransportProfile transport;
        bool mbap;
        std::optional<core::LineSettings> line;
    };
    const std::vector<Case> cases = {
        {"tcp", engine::TcpTransport{}, true, std::nullopt},
        {"rtu", engine::RtuTransport{"/dev/ttyUSB0", line, false}, false, line},
        {"rtu over tcp", engine::RtuOverTcpTransport{"h", 502, line, std::nullopt}, false, line},
        {"simulator with line", sim_rtu, false, line},
        {"simulator without line", engine::SimulatorTransport{}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        // In these cases MBAP is expected exactly where there are no line settings, so the two
        // functions have to stay in step when a transport is added.
        EXPECT_EQ(traffic_mbap(c.transport), c.mbap) << c.name;
        EXPECT_EQ(transport_line(c.transport), c.line) << c.name;
    }
}

TEST(TrafficTableFilter, DeviceTabTakesOnlyItsUnitAndThePauseLimit) {
    TrafficViewState s;
    s.pause_limit = 40;
    // The tab's own filters are set to values that differ from the device tab's expectation. If
    // unit 9, the function choice or the errors switch leaked into a device tab, the first
    // comparison would fail.
    s.unit_filter = 9;
    s.function_codes = {1, 3, 4};
    // The choice counts from 1 within function_codes, so 2 selects the second entry, function 3.
    s.function_choice = 2;
    s.errors_only = true;

    FrameFilter want_device;
    want_device.limit_on = true;
    want_device.limit = 40;
    want_device.unit_on = true;
    want_device.unit = 5;
    EXPECT_EQ(traffic_filter(s, std::uint8_t{5}), want_device);

    // The values are positional: limit switch and limit, unit switch and unit, function switch and
    // code, then errors only. Reordering the fields of FrameFilter would change what this line
    // means.
    FrameFilter want_tab{true, 40, true, 9, true, 3, true};
    EXPECT_EQ(traffic_filter(s, std::nullopt), want_tab);

    s.function_choice = 4;  // past the list: no function filter
    want_tab.function_on = false;
    // The code goes back to 0 together with its switch, so the expected filter equals one in which
    // no function was ever set.
    want_tab.function = 0;
    EXPECT_EQ(traffic_filter(s, std::nullopt), want_tab);
}

TEST(TrafficTableHeader, CountsErrorsOfTheWholeRing) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> failing;
        std::optional<std::uint8_t> unit;
        TrafficHeaderTexts want;
    };
    // The large count comes from the filtered rows, while the figure beside it uses the size of
    // the whole ring. The last case separates them: unit 2 has 0 rows, yet 4,980 frames are still
    // reported as kept. The ring of 4,980 frames also exercises the thousands separator.
    const std::vector<Case> cases = {
        {"three errors",
         {7, 100, 4980},
         std::nullopt,
         {"4,980", " frames", true, "3 errors", " in 4,980", false}},
        {"none", {}, std::nullopt, {"4,980", " frames", false, "4,980 kept", "", false}},
        {"device tab",
         {7},
         std::uint8_t{1},
         {"4,980", " frames for unit 1", true, "1 errors", " in 4,980", false}},
        {"other unit", {}, std::uint8_t{2}, {"0", " frames for unit 2", false, "4,980 kept", "", false}},
    };
    for (const Case& c : cases) {
        const engine::ConnStatus conn = tv_ring(4980, c.failing);
        TrafficViewState s;
        const TrafficFilterCache& cache = tv_refresh(s, conn, 1, c.unit);
        const TrafficHeaderTexts t = traffic_header_texts(cache, conn.frames.size(), c.unit, false);
        EXPECT_EQ(t.count, c.want.count) << c.name;
        EXPECT_EQ(t.count_word, c.want.count_word) << c.name;
        EXPECT_EQ(t.errors, c.want.errors) << c.name;
        EXPECT_EQ(t.figure, c.want.figure) << c.name;
        EXPECT_EQ(t.figure_tail, c.want.figure_tail) << c.name;
    }
}

// An exception reply counts as a failure just like a timeout. Unit 2 has one of each and gives 2,
// and the timeout of unit 1 brings the unfiltered count to 3.
TEST(TrafficTableHeader, DeviceTabCountsOnlyItsUnitsFailures) {
    engine::ConnStatus conn = tv_conn();
    conn.frames.push(tv_frame(1, 1, fo::Timeout{}));
    conn.frames.push(tv_frame(2, 2, fo::Timeout{}));
    conn.frames.push(tv_frame(3, 2, fo::Exception{2}));
    TrafficViewState s;
    // Each count gets its own state, so neither refresh can profit from what the other one cached.
    EXPECT_EQ(tv_refresh(s, conn, 1, std::uint8_t{2}).failed, 2u);
    TrafficViewState all;
    EXPECT_EQ(tv_refresh(all, conn).failed, 3u);
}

TEST(TrafficTableHeader, PartsFitByWidth) {
    // count 60, figure 80, newest 90, legend 150: the parts need 140, 230 and 392 px of W.
    struct Case {
        float available;
        TrafficHeaderFit want;
    };
    // Each part appears 24 px above the need given in the comment: 140 + 24 = 164, 230 + 24 = 254
    // and 392 + 24 = 416. The legend's need is 60 + 80 + 90 + 150 plus 12 more. Widths of 253 and
    // 415 sit one pixel short, so they pin the comparison as inclusive at the threshold.
    const std::vector<Case> cases = {
        {100, {false, false, false}}, {164, {true, false, false}}, {253, {true, false, false}},
        {254, {true, true, false}},   {415, {true, true, false}},  {416, {true, true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit_traffic_header(c.available, 60, 80, 90, 150), c.want) << c.available;
}

// The message depends on whether the ring is empty, not on the row count, which is 0 in both
// halves of the test. Twenty good frames under Errors only produce the first half.
TEST(TrafficTableEmpty, TellsAnEmptyRingFromAFilterThatLeavesNothing) {
    engine::ConnStatus conn = tv_ring(20);
    TrafficViewState s;
    s.errors_only = true;
    const TrafficFilterCache& cache = tv_refresh(s, conn);
    EXPECT_TRUE(cache.positions.empty());
    EXPECT_EQ(traffic_empty_text(conn.frames.empty()).title, "No frame matches");
    EXPECT_EQ(traffic_empty_text(conn.frames.empty()).body, "Clear the filters or turn off Errors only.");

    const engine::ConnStatus empty = tv_conn();
    TrafficViewState fresh;
    EXPECT_TRUE(tv_refresh(fresh, empty).positions.empty());
    EXPECT_EQ(traffic_empty_text(empty.frames.empty()).title, "No frames yet");
    EXPECT_EQ(traffic_empty_text(empty.frames.empty()).body, "Frames appear here as the scheduler polls.");
}

// The key consists of the revision, the filter and the newest sequence number. Each step below
// moves one of them and holds the others still, so a part dropped from the key shows up under its
// own label.
TEST(TrafficTableRefresh, FiltersAgainOnlyWhenTheKeyMoves) {
    engine::ConnStatus conn = tv_ring(10, {4});
    TrafficViewState s;
    tv_refresh(s, conn, 5);
    // A mark in the cached list survives as long as nothing of the key moved.
    traffic_cache(s).filter.positions.push_back(999);
    // Ten frames plus the mark make 11, which proves the list was reused. The mark 999 is no
    // position in this ring, and that does no harm because only the size is read.
    EXPECT_EQ(tv_refresh(s, conn, 5).positions.size(), 11u);

    EXPECT_EQ(tv_refresh(s, conn, 6).positions.size(), 10u) << "revision";
    traffic_cache(s).filter.positions.push_back(999);
    s.errors_only = true;
    // Only frame 4 failed, so a fresh filter run leaves one row and drops the mark.
    EXPECT_EQ(tv_refresh(s, conn, 6).positions.size(), 1u) << "filter";
    traffic_cache(s).filter.positions.push_back(999);
    conn.frames.push(tv_frame(11, 1, fo::Timeout{}));
    // The revision is still 6 here. Frame 11 is found only because the newest sequence number is
    // part of the key; it joins frame 4 as the second error.
    EXPECT_EQ(tv_refresh(s, conn, 6).positions.size(), 2u) << "newest sequence number";
}

TEST(TrafficTableRefresh, PausedListHoldsBackNewerFrames) {
    engine::ConnStatus conn = tv_ring(10);
    TrafficViewState s;
    // The limit is a sequence number, not a row count: frames above 10 are held back while the
    // ring keeps taking them in.
    s.pause_limit = 10;
    EXPECT_EQ(tv_refresh(s, conn, 1).positions.size(), 10u);
    for (std::uint64_t seq = 11; seq <= 15; ++seq) conn.frames.push(tv_frame(seq, 1));
    const TrafficFilterCache& cache = tv_refresh(s, conn, 2);
    EXPECT_EQ(cache.positions.size(), 10u);
    // Rows run newest first and hold positions into the ring's records, so the front row leads to
    // frame 10 although the ring already holds frame 15.
    EXPECT_EQ(conn.frames.records[cache.positions.front()].seq, 10u);
    EXPECT_TRUE(
        traffic_header_texts(cache, conn.frames.size(), std::nullopt, s.pause_limit.has_value()).paused);
}

TEST(TrafficTableSelection, InspectsTheNewestListedFrameOnceTheSelectedOneIsGone) {
    engine::ConnStatus conn = tv_ring(engine::frame_ring_capacity);
    TrafficViewState s;
    s.selected_frame = 3;
    const TrafficFilterCache& cache = tv_refresh(s, conn, 1);
    // With the newest frame in row 0, frame n of a full ring sits in row capacity - n, which puts
    // frame 3 at capacity - 3.
    EXPECT_EQ(inspected_row(cache, conn.frames, s.selected_frame), engine::frame_ring_capacity - 3);

    // Three pushes into a full ring push out frames 1 to 3, the selected one included. Starting at
    // 5001 continues the numbering only while the ring's capacity is 5,000; a different capacity
    // needs different numbers here.
    for (std::uint64_t seq = 5001; seq <= 5003; ++seq) conn.frames.push(tv_frame(seq, 1));
    const TrafficFilterCache& later = tv_refresh(s, conn, 2);
    EXPECT_EQ(inspected_row(later, conn.frames, s.selected_frame), 0u);
    EXPECT_EQ(conn.frames.records[later.positions[0]].seq, 5003u);
    EXPECT_EQ(s.selected_frame, 3u) << "the stored selection stays";

    // Filtered out counts as gone too; no frame listed, nothing inspected.
    s.unit_filter = 7;
    EXPECT_EQ(inspected_row(tv_refresh(s, conn, 2), conn.frames, s.selected_frame), std::nullopt);
}

TEST(TrafficTableCells, TextsAndTones) {
    const engine::ConnStatus conn = tv_conn();
    struct Case {
        const char* name;
        engine::FrameRecord frame;
        TrafficColumn column;
        std::string text;
        std::vector<TrafficSpan> spans;
    };
    using T = ui::Tone;
    engine::FrameRecord negative = tv_frame(2, 1);
    // The end lies 5 microseconds before the start. The Ms column must show 0.0 for this rather
    // than a negative or wrapped-around duration.
    negative.end_us = negative.start_us - 5;
    engine::FrameRecord exception = tv_frame(3, 4, fo::Exception{2});
    // The record carries the exception form of the code, yet the Function column is expected to
    // read "03 Read HR", so the top bit has to be taken off before the name is looked up.
    exception.function = 0x83;
    // A span holds the byte offset where it ends and its tone, and starts where the previous one
    // stopped. In "8 → 9" the arrow takes 3 bytes, so the spans end at 1, 6 and 7. The summary
    // literal is split after its dash because the digits 11 would otherwise be read as part of the
    // hex escape.
    const std::vector<Case> cases = {
        {"time", tv_frame(1, 1), TrafficColumn::Time, "12:00:00.001", {{12, T::Name}}},
        {"unit", tv_frame(1, 17), TrafficColumn::Unit, "17", {{2, T::Number}}},
        {"function", tv_frame(1, 1), TrafficColumn::Function, "03 Read HR", {{3, T::Number}, {10, T::Faint}}},
        {"exception function",
         exception,
         TrafficColumn::Function,
         "03 Read HR",
         {{3, T::Number}, {10, T::Faint}}},
        {"summary",
         tv_frame(1, 1),
         TrafficColumn::Summary,
         "Read HR 10\xE2\x80\x93"
         "11 (2)",
         {{19, T::Text}}},
        {"bytes",
         tv_frame(1, 1),
         TrafficColumn::Bytes,
         "8 \xE2\x86\x92 9",
         {{1, T::Number}, {6, T::Faint}, {7, T::Number}}},
        {"timed out",
         tv_frame(1, 1, fo::Timeout{}),
         TrafficColumn::Bytes,
         "8 \xE2\x86\x92 0",
         {{1, T::Number}, {6, T::Faint}, {7, T::Number}}},
        {"no reply", tv_frame(1, 1, fo::Timeout{}), TrafficColumn::Response, "no reply", {{8, T::Faint}}},
        {"broadcast", tv_frame(1, 0), TrafficColumn::Response, "no reply expected", {{17, T::Faint}}},
        {"ms", tv_frame(1, 1), TrafficColumn::Ms, "12.3", {{4, T::Number}}},
        {"negative ms", negative, TrafficColumn::Ms, "0.0", {{3, T::Number}}},
        {"ok", tv_frame(1, 1), TrafficColumn::Result, "ok", {{2, T::Success}}},
        {"broadcast result", tv_frame(1, 0), TrafficColumn::Result, "broadcast", {{9, T::Faint}}},
        {"timeout", tv_frame(1, 1, fo::Timeout{}), TrafficColumn::Result, "timeout", {{7, T::Danger}}},
        {"exception",
         exception,
         TrafficColumn::Result,
         "exception 02 Illegal data address",
         {{33, T::Warning}}},
    };
    for (const Case& c : cases) {
        TrafficCellLook look;
        EXPECT_EQ(tv_cell(conn, c.frame, c.column, &look), c.text) << c.name;
        // This has to be an ASSERT: the loop below indexes the spans by the expected count, which
        // means something only if both counts agree.
        ASSERT_EQ(look.span_count, c.spans.size()) << c.name;
        for (std::size_t i = 0; i < c.spans.size(); ++i)
            EXPECT_EQ(look.spans[i], c.spans[i]) << c.name << " " << i;
        EXPECT_EQ(look.hex, TrafficCellLook::Hex::None) << c.name;
    }
}

TEST(TrafficTableCells, ResultGlyphsAndHexCells) {
    const engine::ConnStatus conn = tv_conn();
    struct Case {
        engine::FrameRecord frame;
        ui::Glyph glyph;
        ui::Tone tone;
    };
    engine::FrameRecord crc = tv_frame(1, 1, fo::CrcMismatch{1, 2});
    engine::FrameRecord malformed = tv_frame(1, 1, fo::Malformed{"short"});
    // A timeout has a glyph of its own, whereas a CRC mismatch and a malformed reply share one.
    // All three use the danger tone, and an exception stays a warning because the device did
    // answer.
    const std::vector<Case> cases = {
        {tv_frame(1, 1), ui::Glyph::CircleCheck, ui::Tone::Success},
        {tv_frame(1, 0), ui::Glyph::Send, ui::Tone::Faint},
        {tv_frame(1, 1, fo::Exception{2}), ui::Glyph::TriangleAlert, ui::Tone::Warning},
        {tv_frame(1, 1, fo::Timeout{}), ui::Glyph::Timer, ui::Tone::Danger},
        {crc, ui::Glyph::CircleX, ui::Tone::Danger},
        {malformed, ui::Glyph::CircleX, ui::Tone::Danger},
    };
    for (const Case& c : cases) {
        TrafficCellLook look;
        tv_cell(conn, c.frame, TrafficColumn::Result, &look);
        EXPECT_EQ(look.glyph, c.glyph);
        EXPECT_EQ(look.glyph_tone, c.tone);
        EXPECT_TRUE(look.proportional);
    }
    TrafficCellLook look;
    // Request and Response cells with bytes to show return no text. The look only says which
    // side's bytes belong there, so an empty string is the expected result and not a failure.
    EXPECT_EQ(tv_cell(conn, tv_frame(1, 1), TrafficColumn::Request, &look), "");
    EXPECT_EQ(look.hex, TrafficCellLook::Hex::Request);
    EXPECT_EQ(tv_cell(conn, tv_frame(1, 1), TrafficColumn::Response, &look), "");
    EXPECT_EQ(look.hex, TrafficCellLook::Hex::Reply);
}

TEST(TrafficTableCells, SummaryNamesRegistersFromTheUnitsMap) {
    engine::ConnStatus conn = tv_conn();
    auto map = std::make_shared<core::Map>();
    core::Register r;
    r.kind = core::RegisterKind::Holding;
    // The address matches the one in the write request below, bytes 0, 10. Only this match lets
    // the summary replace the number with the name.
    r.address = 10;
    r.name = "setpoint";
    map->registers.push_back(r);
    engine::UnitStatus unit;
    unit.unit = 1;
    unit.map = map;
    conn.units.push_back(unit);
    engine::FrameRecord write = tv_frame(1, 1);
    write.request = core::build_rtu_frame(1, Bytes{6, 0, 10, 0, 7});
    write.function = 6;
    EXPECT_NE(tv_cell(conn, write, TrafficColumn::Summary).find("setpoint"), std::string::npos);
    // Only the record's unit changes, while the request bytes still begin with unit 1. The name
    // has to disappear, which shows that the map is chosen by the record's unit and not by the
    // bytes.
    write.unit = 2;  // no map for unit 2
    EXPECT_EQ(tv_cell(conn, write, TrafficColumn::Summary).find("setpoint"), std::string::npos);
}

// A zone that puts midnight half a millisecond after 23:59:59.999 UTC of day 0.
std::int64_t tv_half_ms_east(std::int64_t utc_us) {
    return utc_us + 500;
}

TEST(TrafficTableCells, TimeOfDayIsTheWallTimeInTheZoneWrappingAtMidnightAndRoundingDown) {
    const engine::ConnStatus conn = tv_conn();
    // One day is 86,400,000,000 microseconds, and this is one millisecond less. The zone adds 500,
    // so last_ms + 499 becomes 999 microseconds into the last millisecond and still reads .999,
    // last_ms + 500 reaches midnight exactly, and last_ms + 1,500 lands one millisecond after it.
    const std::int64_t last_ms = 86'399'999'000;
    struct Case {
        std::int64_t wall_us;
        const char* want;
    };
    const std::vector<Case> cases = {{last_ms, "23:59:59.999"},
                                     {last_ms + 499, "23:59:59.999"},
                                     {last_ms + 500, "00:00:00.000"},
                                     {last_ms + 1'500, "00:00:00.001"}};
    for (const Case& c : cases) {
        engine::FrameRecord f = tv_frame(1, 1);
        f.start_wall_us = c.wall_us;
        f.start_us = 7;  // the engine's clock has no say
        EXPECT_EQ(tv_cell(conn, f, TrafficColumn::Time, nullptr, tv_half_ms_east), c.want) << c.wall_us;
    }
}

// Decoded lines are kept for one frame at a time and reused while the sequence number, the start
// time and the notation stay the same. The steps below change these in turn.
TEST(TrafficTableInspector, FieldLinesFollowFrameStartAndNotation) {
    TrafficViewState s;
    const engine::FrameRecord f = tv_frame(7, 1);
    const TrafficFieldCache& first = inspected_fields(s, f, false, nullptr, core::AddressNotation::Protocol);
    EXPECT_TRUE(first.valid);
    EXPECT_FALSE(first.request.empty());
    ASSERT_TRUE(first.reply.has_value());

    // A mark in the cached lines shows whether they were decoded again.
    const auto mark = [&] { traffic_cache(s).fields.request.push_back(FieldRow{.name = "mark"}); };
    const auto marked = [&] { return traffic_cache(s).fields.request.back().name == "mark"; };
    mark();
    inspected_fields(s, f, false, nullptr, core::AddressNotation::Protocol);
    EXPECT_TRUE(marked()) << "same frame";

    inspected_fields(s, f, false, nullptr, core::AddressNotation::Modicon);
    EXPECT_FALSE(marked()) << "notation";
    mark();
    engine::FrameRecord replaced = f;  // the same sequence number after the engine replaced the connection
    replaced.start_us += 1;
    inspected_fields(s, replaced, false, nullptr, core::AddressNotation::Modicon);
    EXPECT_FALSE(marked()) << "start time";
    mark();
    // The frame is a temporary that dies with this statement. The result can still be read
    // afterwards because it refers to the cache in the state, not to the frame.
    const TrafficFieldCache& timed_out =
        inspected_fields(s, tv_frame(8, 1, fo::Timeout{}), false, nullptr, core::AddressNotation::Modicon);
    EXPECT_FALSE(marked()) << "sequence number";
    EXPECT_FALSE(timed_out.reply.has_value());
}

TEST(TrafficTableInspector, SubtitleAndFooter) {
    const engine::FrameRecord f = tv_frame(42, 3);
    EXPECT_EQ(inspector_subtitle(f, tv_utc), "#42 \xC2\xB7 unit 3 \xC2\xB7 12:00:00.042");

    const CopiedFrames both = copy_frames(f);
    // Each line is a direction, then the frame's bytes in hex with the CRC as the last two.
    // Address 10 shows up as 00 0A.
    EXPECT_EQ(both.clipboard, "TX 03 03 00 0A 00 02 E5 EB\nRX 03 03 04 00 01 00 02 09 F2");
    EXPECT_EQ(both.toast.title, "Frames copied");
    EXPECT_EQ(both.toast.body, "#42 \xC2\xB7 unit 3");
    EXPECT_EQ(both.toast.icon, ui::Glyph::Copy);
    // A frame without a reply yields the TX line alone, with no line break or empty RX line after
    // it. The bytes equal those of frame 42 because the sequence number is not part of the copied
    // text.
    EXPECT_EQ(copy_frames(tv_frame(43, 3, fo::Timeout{})).clipboard, "TX 03 03 00 0A 00 02 E5 EB");
}

TEST(TrafficTableState, ACopyStartsWithoutCaches) {
    TrafficViewState s;
    traffic_cache(s).filter.positions = {1, 2};
    // Caches describe one state's last refresh, so a copy must begin with a null pointer instead
    // of sharing the original's. The original keeps its two positions, which shows that copying
    // takes nothing away from it.
    const TrafficViewState copy = s;
    EXPECT_EQ(copy.caches.cache, nullptr);
    EXPECT_EQ(traffic_cache(s).filter.positions.size(), 2u);
}

}  // namespace
}  // namespace korvel::app
