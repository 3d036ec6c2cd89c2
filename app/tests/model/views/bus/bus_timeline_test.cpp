// The bus timeline's windows, ticks and their labels, lanes, the split of an exchange on the wire, its
// bars, the exchange under the pointer and its tip.
#include "model/views/bus/bus_timeline.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "korvel/core/sample_maps.hpp"

namespace korvel::app {
namespace {

namespace eng = korvel::engine;
namespace fo = korvel::engine::frame_outcome;
namespace us = korvel::engine::unit_state;

core::LineSettings bt_line(std::uint32_t baud) {
    core::LineSettings l;
    l.baud = baud;
    l.parity = core::Parity::Even;  // 11 bits a character
    return l;
}

// The bytes are zeros because the wire split depends on their number alone; HoverText, which reads
// the request, fills in real ones. The defaults of 8 and 9 bytes match a Modbus RTU read of two
// registers and its answer. Passing nullopt leaves the reply unset, which is different from an
// empty reply.
eng::FrameRecord bt_frame(std::uint8_t unit, std::uint64_t start, std::uint64_t end,
                          eng::FrameOutcome outcome = fo::Ok{}, std::size_t request = 8,
                          std::optional<std::size_t> reply = 9) {
    eng::FrameRecord r;
    r.unit = unit;
    r.start_us = start;
    r.end_us = end;
    r.outcome = std::move(outcome);
    r.request.assign(request, 0);
    if (reply) r.reply = std::vector<std::uint8_t>(*reply, 0);
    return r;
}

// The polling interval stays at its default, so the tests that look for a cycle set it themselves.
eng::UnitStatus bt_unit(std::uint8_t unit, std::string name = "dev", eng::UnitState state = us::Polled{}) {
    eng::UnitStatus u;
    u.unit = unit;
    u.name = std::move(name);
    u.state = std::move(state);
    return u;
}

// Starts with no units and an empty frame ring, which is itself a case: it has no cycle to show
// and just the bus lane.
eng::ConnStatus bt_conn() {
    eng::ConnStatus c;
    c.profile.id = "line";
    c.profile.transport = eng::RtuTransport{"/dev/ttyUSB0", bt_line(19200)};
    return c;
}

// The current time is passed in, so no clock is involved. Two seconds in steps of 250 ms make
// eight gaps and nine ticks, both ends included.
TEST(BusTimeline, TwoSecondWindowTicks) {
    const BusTimelineWindow w = bus_timeline_window(bt_conn(), false, 900'000'000);
    EXPECT_EQ(w, (BusTimelineWindow{898'000'000, 900'000'000, false}));
    EXPECT_EQ(bus_tick_step_ms(bus_timeline_span(w)), 250u);
    const auto ticks = bus_timeline_ticks(w);
    ASSERT_EQ(ticks.size(), 9u);
    // The label is written as two literals because a hex escape takes in the hex digits that
    // follow it, and the 2 would become part of the last escape.
    EXPECT_EQ(ticks.front(), (BusTick{898'000'000, -2000, "\xe2\x88\x92" "2000 ms"}));
    EXPECT_EQ(ticks[1].label, "\xe2\x88\x92" "1750 ms");
    EXPECT_EQ(ticks[7].label, "\xe2\x88\x92" "250 ms");
    EXPECT_EQ(ticks.back(), (BusTick{900'000'000, 0, "now"}));
    // Early in the engine's life the window starts at 0 and only the ticks inside it are kept.
    const BusTimelineWindow young = bus_timeline_window(bt_conn(), false, 600'000);
    EXPECT_EQ(young, (BusTimelineWindow{0, 600'000, false}));
    // The current time is less than two seconds, so a plain unsigned subtraction would wrap
    // around; the start is held at 0 instead. The 600 ms that remain give six gaps of 100 ms.
    const auto few = bus_timeline_ticks(young);
    ASSERT_EQ(few.size(), 7u);  // step 100 ms: −600 … now
    EXPECT_EQ(few.front().offset_ms, -600);
}

// The expected step is the smallest round one that fits into the span at most nine times. 9,000 µs
// is exactly nine steps of 1 ms, and one microsecond more moves on to 2 ms; 2,250,000 µs is the
// same edge for 250 ms. The step does not go below 1 ms or above 10 s, however short or long the
// span.
TEST(BusTimeline, TickSteps) {
    const struct {
        double span_us;
        std::uint32_t step;
    } cases[] = {{1, 1},           {9'000, 1},       {9'001, 2},       {16'300, 2},       {45'000, 5},
                 {2'000'000, 250}, {2'250'000, 250}, {2'250'001, 500}, {45'000'001, 10000}, {1e12, 10000}};
    for (const auto& c : cases) EXPECT_EQ(bus_tick_step_ms(c.span_us), c.step) << c.span_us;
}

TEST(BusTimeline, LastCycleHoldsEveryExchangeOfTheCycle) {
    eng::ConnStatus c = bt_conn();
    c.units = {bt_unit(1), bt_unit(2)};
    // The interval is in milliseconds, like the cycle time, while the frame times below are in
    // microseconds.
    for (eng::UnitStatus& u : c.units) u.interval = 50;
    c.statistics.cycle_ms = 50;
    // Unit 1 polls two blocks: the cycle starts at the first of them.
    c.frames.push(bt_frame(1, 100'000, 104'000));
    // The two exchanges of the earlier cycle must stay out of the window. The expected index 2 is
    // the first of unit 1's two back-to-back blocks; stopping at the later block, index 3, would
    // cut the cycle short.
    c.frames.push(bt_frame(2, 105'000, 109'000));
    c.frames.push(bt_frame(1, 115'000, 118'000));
    c.frames.push(bt_frame(1, 118'500, 121'000));
    c.frames.push(bt_frame(2, 121'500, 127'300));
    EXPECT_EQ(bus_cycle_first_record(c), 2u);
    const BusTimelineWindow w = bus_timeline_window(c, true, 900'000'000);
    // 12.3 ms of cycle: pad 2 ms (3 % is 0.369 ms), span 16.3 ms, step 2 ms.
    EXPECT_EQ(w, (BusTimelineWindow{113'000, 129'300, true}));
    EXPECT_EQ(bus_tick_step_ms(bus_timeline_span(w)), 2u);
    const auto ticks = bus_timeline_ticks(w);
    ASSERT_EQ(ticks.size(), 9u);  // +0 … +16 ms
    EXPECT_EQ(ticks.front(), (BusTick{113'000, 0, "+0 ms"}));
    // The last tick is at 113 + 16 = 129 ms, just inside the end at 129.3 ms; the next would fall
    // at 131 ms.
    EXPECT_EQ(ticks.back(), (BusTick{129'000, 16, "+16 ms"}));
}

TEST(BusTimeline, LastCycleStartsWithTheUnitPolledFirst) {
    // Units listed 2, 5, 9 and polled 9 → 2 → 5: the cycle begins with unit 9.
    eng::ConnStatus c = bt_conn();
    c.units = {bt_unit(2), bt_unit(5), bt_unit(9)};
    for (eng::UnitStatus& u : c.units) u.interval = 1000;
    // Two cycles of three exchanges, each 5 ms long and 10 ms after the one before. The second
    // cycle starts at record 3, 1,030,000 µs, and ends at 1,055,000 µs; 3 % of 25 ms is under the
    // least pad of 2 ms, so 2 ms is added on both sides.
    std::uint64_t t = 1'000'000;
    for (int cycle = 0; cycle < 2; ++cycle)
        for (std::uint8_t unit : {9, 2, 5}) {
            c.frames.push(bt_frame(unit, t, t + 5'000));
            t += 10'000;
        }
    // Fatal on a mismatch, as record 3 is read on the next line.
    ASSERT_EQ(bus_cycle_first_record(c), 3u);
    EXPECT_EQ(c.frames.records[3].unit, 9);
    const BusTimelineWindow w = bus_timeline_window(c, true, 9'000'000);
    EXPECT_EQ(w, (BusTimelineWindow{1'028'000, 1'057'000, true}));
    // The range reaches back before the window, so it also holds the first cycle's records. The
    // filter on the end time drops them: the last of those ends at 1,025,000 µs, before the window
    // start at 1,028,000 µs.
    const auto [first, last] = bus_timeline_records(c.frames, w);
    std::vector<std::uint8_t> shown;
    for (std::size_t i = first; i < last; ++i)
        if (double(c.frames.records[i].end_us) >= w.start) shown.push_back(c.frames.records[i].unit);
    EXPECT_EQ(shown, (std::vector<std::uint8_t>{9, 2, 5}));

    // A unit polled alone: its runs are its polls, one interval apart.
    eng::ConnStatus one = bt_conn();
    one.units = {bt_unit(7)};
    one.units[0].interval = 100;
    // Three polls of three blocks each. Blocks of one poll are 1 ms apart and polls are 100 ms
    // apart, so the newest run is records 6 to 8 and begins at 6.
    for (std::uint64_t poll : {0u, 100'000u, 200'000u})
        for (std::uint64_t block : {0u, 10'000u, 20'000u})
            one.frames.push(bt_frame(7, poll + block, poll + block + 9'000));
    EXPECT_EQ(bus_cycle_first_record(one), 6u);
    // With no units and no records there is no first record, and the result is empty instead of
    // index 0.
    EXPECT_FALSE(bus_cycle_first_record(bt_conn()));
}

TEST(BusTimeline, LastCycleFallbacks) {
    eng::ConnStatus c = bt_conn();
    c.units = {bt_unit(1), bt_unit(2)};
    c.statistics.cycle_ms = 50;
    // The newest record is the first unit's: the cycle runs back to that unit's previous poll, padded.
    c.frames.push(bt_frame(1, 980'000, 990'000));
    // The expected window begins at this exchange, 1,000,000 µs, and ends with the newest one at
    // 1,030,000 µs. 3 % of those 30 ms is 0.9 ms, so the least pad of 2 ms applies on both sides.
    c.frames.push(bt_frame(2, 1'000'000, 1'010'000));
    c.frames.push(bt_frame(1, 1'020'000, 1'030'000));
    EXPECT_EQ(bus_timeline_window(c, true, 5'000'000), (BusTimelineWindow{998'000, 1'032'000, true}));

    // Every unit disabled: the cycle time before the newest end, padded by 3 %.
    c.units[0].enabled = false;
    c.units[1].state = us::Disabled{};
    c.statistics.cycle_ms = 100;
    EXPECT_EQ(bus_timeline_window(c, true, 5'000'000), (BusTimelineWindow{927'000, 1'033'000, true}));

    // No cycle time either: 1 ms, then the least pad.
    c.statistics.cycle_ms = 0;
    // 1 ms before the newest end is 1,029,000 µs, and 2 ms on each side give 1,027,000 to
    // 1,032,000 µs. The 1 ms floor keeps the span from being zero before padding.
    EXPECT_EQ(bus_timeline_window(c, true, 5'000'000), (BusTimelineWindow{1'027'000, 1'032'000, true}));

    // An empty ring shows the 2 s window counted back.
    eng::ConnStatus empty = bt_conn();
    empty.units = {bt_unit(1)};
    // The last field is false although a full cycle was asked for, so ticks on this window count
    // back from "now" and not forward from +0.
    EXPECT_EQ(bus_timeline_window(empty, true, 5'000'000), (BusTimelineWindow{3'000'000, 5'000'000, false}));
}

TEST(BusTimeline, LabelledTicks) {
    // 6 ticks over 100 px, labels 60 px wide: every 4th, counted from "now" back.
    const std::size_t k = bus_tick_label_every(6, 100, 60);
    EXPECT_EQ(k, 4u);
    // Counting from the end labels ticks 5 and 1, so "now" keeps its label whatever the step.
    // Counting from the front labels 0 and 4, which keeps "+0 ms" in the full-cycle view.
    const bool back[] = {false, true, false, false, false, true};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(bus_tick_labelled(i, 6, k, false), back[i]) << i;
    const bool forward[] = {true, false, false, false, true, false};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(bus_tick_labelled(i, 6, k, true), forward[i]) << i;
    // A single tick has no gap to measure and a width of 0 has no room; both give 1, which labels
    // all ticks and keeps the step usable as a divisor. Nine ticks over 800 px are 100 px apart,
    // wide enough for a 60 px label at each.
    EXPECT_EQ(bus_tick_label_every(1, 100, 60), 1u);
    EXPECT_EQ(bus_tick_label_every(6, 0, 60), 1u);
    EXPECT_EQ(bus_tick_label_every(9, 800, 60), 1u);
}

// The bus lane comes first, even with no units. Its flag is false, so the 0 after it is a filler
// and not a unit number; unit lanes follow in the order of the units.
TEST(BusTimeline, Lanes) {
    eng::ConnStatus c = bt_conn();
    EXPECT_EQ(bus_timeline_lanes(c), (std::vector<BusLane>{{"bus", "all units", false, 0}}));
    c.units = {bt_unit(10, "Cold room"), bt_unit(41, "EEV")};
    EXPECT_EQ(bus_timeline_lanes(c), (std::vector<BusLane>{{"bus", "all units", false, 0},
                                                           {"unit 10", "Cold room", true, 10},
                                                           {"unit 41", "EEV", true, 41}}));
}

TEST(BusTimeline, WireSplit) {
    // 19200 Bd 8E1: 11 bits a character, 8 bytes → ⌈4583.3⌉ µs; 9 bytes → ⌈5156.25⌉ µs.
    const auto line = bt_line(19200);
    // The three parts are sending, waiting and receiving, in microseconds, and in these cases they
    // add up to the length of the exchange: 20,000 − 4,584 − 5,157 leaves 10,259 of waiting.
    // Sending is taken first and receiving gets at most what is left, so a 6,000 µs exchange has
    // 1,416 µs for its reply. A timeout has no receiving part even when bytes came in. An end
    // before the start counts as length 0 and does not wrap around.
    const struct {
        const char* what;
        eng::FrameRecord r;
        std::optional<core::LineSettings> line;
        BusSplit want;
    } cases[] = {
        {"answered", bt_frame(1, 0, 20'000), line, {4584, 10'259, 5157}},
        {"timed out: no RX", bt_frame(1, 0, 300'000, fo::Timeout{}, 8, std::nullopt), line, {4584, 295'416, 0}},
        {"timed out with bytes", bt_frame(1, 0, 300'000, fo::Timeout{}, 8, 3), line, {4584, 295'416, 0}},
        {"reply longer than the exchange", bt_frame(1, 0, 6000), line, {4584, 0, 1416}},
        {"request longer than the exchange", bt_frame(1, 0, 3000), line, {3000, 0, 0}},
        {"ends before it starts", bt_frame(1, 10, 5), line, {0, 0, 0}},
        {"no line settings", bt_frame(1, 0, 20'000), std::nullopt, {0, 20'000, 0}},
        {"baud 0 counts as 1", bt_frame(1, 0, 20'000), bt_line(0), {20'000, 0, 0}},
        {"exception", bt_frame(1, 0, 20'000, fo::Exception{2}, 8, 5), line, {4584, 12'551, 2865}},
    };
    for (const auto& c : cases) EXPECT_EQ(bus_split(c.r, c.line), c.want) << c.what;
}

TEST(BusTimeline, BarSegments) {
    const BusTimelineWindow w{0, 100'000, true};  // 1 px per ms in a 100 px bar area from x = 200
    // At this speed and 1 px per ms, the default request is 4.584 px wide, which gives the
    // recurring edge at 210 + 4.584.
    const auto line = bt_line(19200);
    // The outcome decides the paint of one part: a timeout recolours the wait, a CRC or malformed
    // reply recolours the receiving part. Parts of zero length give no segment, so a timeout has
    // two and the empty request has one. A visible part is at least 0.8 px wide even when clamped:
    // the timeout cut off at 300 px keeps 0.416 px of its own and is widened to 300.384, slightly
    // past the edge.
    const struct {
        const char* what;
        eng::FrameRecord r;
        std::vector<BusSegment> want;
    } cases[] = {
        {"answered",
         bt_frame(1, 10'000, 30'000),
         {{210, 214.584f, BusPaint::Tx}, {214.584f, 224.843f, BusPaint::Wait}, {224.843f, 230, BusPaint::Rx}}},
        {"timed out: TX then the hatched wait",
         bt_frame(1, 10'000, 60'000, fo::Timeout{}, 8, std::nullopt),
         {{210, 214.584f, BusPaint::Tx}, {214.584f, 260, BusPaint::Timeout}}},
        {"CRC",
         bt_frame(1, 10'000, 30'000, fo::CrcMismatch{1, 2}),
         {{210, 214.584f, BusPaint::Tx}, {214.584f, 224.843f, BusPaint::Wait}, {224.843f, 230, BusPaint::Crc}}},
        {"malformed is painted as a CRC error",
         bt_frame(1, 10'000, 30'000, fo::Malformed{"x"}),
         {{210, 214.584f, BusPaint::Tx}, {214.584f, 224.843f, BusPaint::Wait}, {224.843f, 230, BusPaint::Crc}}},
        {"clamped at the right edge, still 0.8 px wide",
         bt_frame(1, 95'000, 125'000, fo::Timeout{}, 8, std::nullopt),
         {{295, 299.584f, BusPaint::Tx}, {299.584f, 300.384f, BusPaint::Timeout}}},
        {"a sliver gets 0.8 px",
         bt_frame(1, 50'000, 50'100, fo::Ok{}, 0, std::nullopt),
         {{250, 250.8f, BusPaint::Wait}}},
    };
    for (const auto& c : cases) {
        const auto got = bus_bar_segments(c.r, bus_split(c.r, line), w, 200, 100);
        // Fatal on a mismatch, so that the loop below cannot index past the shorter list.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The edges are computed in floating point from rounded microseconds, so they are
            // compared within a hundredth of a pixel.
            EXPECT_NEAR(got[i].x0, c.want[i].x0, 0.01) << c.what << " " << i;
            EXPECT_NEAR(got[i].x1, c.want[i].x1, 0.01) << c.what << " " << i;
            EXPECT_EQ(got[i].paint, c.want[i].paint) << c.what << " " << i;
        }
    }
    // Wholly before the window: nothing.
    const auto before = bt_frame(1, 0, 0);
    // The minimum width must not apply here, or old exchanges would pile up as slivers at the left
    // edge.
    EXPECT_TRUE(bus_bar_segments(before, bus_split(before, line), BusTimelineWindow{50'000, 150'000, true}, 200, 100)
                    .empty());
}

// The result is a half-open pair of indexes into a ring ordered by start time. It looks back 10 s
// because an exchange that began before the window can still reach into it. For 20 to 22 s that
// means starts from 10 s on: 12 s at index 2 is in, 5 s is out, and 23 s is past the end, hence
// {2, 5}.
TEST(BusTimeline, RecordsOfTheWindow) {
    eng::FrameRing ring;
    for (std::uint64_t s : {1'000'000u, 5'000'000u, 12'000'000u, 20'000'000u, 21'000'000u, 23'000'000u})
        ring.push(bt_frame(1, s, s + 100));
    // From 10 s before the window start up to the last record that starts inside it.
    EXPECT_EQ(bus_timeline_records(ring, BusTimelineWindow{20'000'000, 22'000'000, false}),
              (std::pair<std::size_t, std::size_t>{2, 5}));
    // Ten seconds before a window that starts at 0 would be negative, and the range simply begins
    // at the first record.
    EXPECT_EQ(bus_timeline_records(ring, BusTimelineWindow{0, 2'000'000, false}),
              (std::pair<std::size_t, std::size_t>{0, 1}));
    // When all records are too old, both indexes are the ring's size, an empty range that a loop
    // can still walk.
    EXPECT_EQ(bus_timeline_records(ring, BusTimelineWindow{40'000'000, 42'000'000, false}),
              (std::pair<std::size_t, std::size_t>{6, 6}));
    EXPECT_EQ(bus_timeline_records(eng::FrameRing{}, BusTimelineWindow{0, 1, false}),
              (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(BusTimeline, HoverPicksTheOldestExchangeInEitherLane) {
    eng::ConnStatus c = bt_conn();
    c.units = {bt_unit(1), bt_unit(2)};
    // Two overlapping exchanges, then one of a unit without a lane.
    c.frames.push(bt_frame(1, 10'000, 40'000));
    c.frames.push(bt_frame(2, 30'000, 60'000));
    c.frames.push(bt_frame(9, 70'000, 80'000));
    const BusTimelineWindow w{0, 100'000, true};
    // Three lanes of 24 px from the top: the bus at 0, unit 1 at 24 and unit 2 at 48. Unit 9 is
    // not in the connection's list and gets no lane of its own.
    const auto lanes = bus_timeline_lanes(c);
    // Bars from x = 168 over 100 px (1 px per ms); lanes 24 px high.
    const ui::Rect area{0, 0, 168 + 100 + 10, 3 * 24 + 20};
    // The result is an index into the frame records. At 35 ms exchanges 0 and 1 overlap and the
    // bus lane gives the older, while unit 2's lane considers its own exchange alone. Hits allow
    // 1.5 px beyond the end, so 41.4 still finds the bar ending at 40 and 45 does not. The bar is
    // lower than its lane: 4 px below the lane's top is a miss.
    const struct {
        const char* what;
        ui::Point p;
        std::optional<std::size_t> want;
    } cases[] = {
        {"the overlap in the bus lane: the older", {168 + 35, 12}, 0},
        {"unit 2's lane", {168 + 35, 24 * 2 + 12}, 1},
        {"unit 1's lane, after its end", {168 + 45, 24 + 12}, std::nullopt},
        {"within 1.5 px of the end", {168 + 41.4f, 24 + 12}, 0},
        {"above the bar", {168 + 20, 24 + 4}, std::nullopt},
        {"a unit without a lane, in the bus lane", {168 + 75, 12}, 2},
        {"a unit without a lane has no other bar", {168 + 75, 24 * 2 + 12}, std::nullopt},
        {"left of the area", {-1, 12}, std::nullopt},
    };
    for (const auto& cs : cases) EXPECT_EQ(bus_timeline_hover(c, w, lanes, area, cs.p), cs.want) << cs.what;
}

TEST(BusTimeline, HoverText) {
    eng::ConnStatus c = bt_conn();
    eng::UnitStatus u = bt_unit(10);
    u.map = std::make_shared<const core::Map>(core::sample_map_cold_room());
    c.units = {u};
    eng::FrameRecord r = bt_frame(10, 0, 20'000);
    // Real bytes replace the zeros because the second line of the tip is built from the request:
    // function 3, start 0, two registers, shown as "HR 0–1 (2)".
    r.request = {0x0A, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC5, 0x70};
    EXPECT_EQ(bus_hover_text(c, r, core::AddressNotation::Protocol),
              "unit 10 \xc2\xb7 ok \xc2\xb7 20.0 ms (tx 4.58, wait 10.3, rx 5.16)\nRead HR 0\xe2\x80\x93" "1 (2)");

    eng::FrameRecord t = bt_frame(10, 0, 300'000, fo::Timeout{}, 8, std::nullopt);
    t.request = r.request;
    // The same request in one-based notation shifts both ends of the range by one, 1 to 2, while
    // the count in brackets stays 2. A timeout still lists its receiving part, as 0.00.
    EXPECT_EQ(bus_hover_text(c, t, core::AddressNotation::OneBased),
              "unit 10 \xc2\xb7 timeout \xc2\xb7 300.0 ms (tx 4.58, wait 295.4, rx 0.00)\nRead HR 1\xe2\x80\x93" "2 (2)");
}

TEST(BusTimeline, Subtitles) {
    eng::SimulatorTransport sim;
    // The spaces around the address are deliberate: the subtitle must show it trimmed. With an
    // address set, the simulator is named by it and not as "pty".
    sim.tcp_bind = " 127.0.0.1:5020 ";
    sim.line = bt_line(57600);
    // The subtitle joins the window, the port and the line settings. Modbus TCP has no serial
    // line, so its third part is left out together with the separator.
    const struct {
        const char* what;
        eng::TransportProfile transport;
        std::optional<PortDescription> port;
        bool full;
        std::string want;
    } cases[] = {
        {"serial", eng::RtuTransport{"/dev/x", bt_line(19200)}, PortDescription{"ttyUSB0"}, false,
         "last 2 s \xc2\xb7 ttyUSB0 \xc2\xb7 19200 8E1"},
        {"RTU over TCP", eng::RtuOverTcpTransport{"10.20.4.15", 4001, bt_line(19200)}, std::nullopt, true,
         "last full cycle \xc2\xb7 10.20.4.15:4001 \xc2\xb7 19200 8E1"},
        {"simulator", sim, std::nullopt, false, "last 2 s \xc2\xb7 127.0.0.1:5020 \xc2\xb7 57600 8E1"},
        {"Modbus TCP", eng::TcpTransport{"h", 502}, std::nullopt, false, "last 2 s \xc2\xb7 h:502"},
    };
    for (const auto& c : cases) {
        eng::ConnStatus conn = bt_conn();
        conn.profile.transport = c.transport;
        EXPECT_EQ(bus_timeline_subtitle(conn, c.port, c.full), c.want) << c.what;
    }
}

// Space is given up in a fixed order as the header narrows. The 300 px legend goes first, at 627
// px, which frees its room for the subtitle. The subtitle goes next, once just 24 px are left for
// it: 25 is still used, 24 is not. The second flag holds on longest, until the width drops below
// 24 + 80 + 6 + 132 = 242 px.
TEST(BusTimeline, HeaderLayouts) {
    // Title 80 px, legend 300 px: wide from 24 + 80 + 6 + 80 + 6 + 300 + 132 = 628 px.
    const struct {
        float width;
        BusHeaderLayout want;
    } cases[] = {
        {628, {true, true, 628 - 24 - 80 - 6 - 132 - 6 - 300.0f}},
        {627, {false, true, 627 - 24 - 80 - 6 - 132 - 6.0f}},
        {24 + 80 + 144 + 25, {false, true, 25}},
        {24 + 80 + 144 + 24, {false, true, std::nullopt}},
        {24 + 80 + 138, {false, true, std::nullopt}},
        {24 + 80 + 137, {false, false, std::nullopt}},
    };
    // Title and legend widths are passed in as plain numbers, so the thresholds can be tested
    // without a font or a drawing context.
    for (const auto& c : cases) EXPECT_EQ(bus_header_layout(c.width, 80, 300), c.want) << c.width;
}

}  // namespace
}  // namespace korvel::app
