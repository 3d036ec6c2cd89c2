// The Bus tab without a frame: the figures rebuilt per engine change (timeouts of the last minute,
// adapter latency, planned reads), the selection, the back-off step and cell, the occupancy share, the
// device table's cells, and the Modbus TCP note and summary line.
#include "model/views/bus/bus_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/planner.hpp"
#include "korvel/core/sample_maps.hpp"

namespace korvel::app {
namespace {

namespace fo = engine::frame_outcome;
namespace us = engine::unit_state;
// Frame times and the time passed as now are in microseconds.
constexpr std::uint64_t kSecond = 1'000'000;

// Request and reply bytes are zeros because the figures depend on their number, not their content.
// Without a reply size the record has no reply at all, which differs from an empty one. The
// sequence number keeps its default unless the caller sets it.
engine::FrameRecord bus_frame(std::uint8_t unit, engine::FrameOutcome outcome, std::uint64_t start, std::uint64_t end,
                              std::size_t request = 8, std::optional<std::size_t> reply = std::nullopt) {
    engine::FrameRecord r;
    r.unit = unit;
    r.outcome = std::move(outcome);
    r.start_us = start;
    r.end_us = end;
    r.request.assign(request, 0);
    if (reply) r.reply = std::vector<std::uint8_t>(*reply, 0);
    return r;
}

// State and enabled flag are set separately, so a test can pair a backing-off state with a unit
// that is switched off.
engine::UnitStatus bus_unit(std::uint8_t unit, engine::UnitState state = us::Polled{}, bool enabled = true) {
    engine::UnitStatus u;
    u.unit = unit;
    u.name = "Unit " + std::to_string(unit);
    u.state = std::move(state);
    u.enabled = enabled;
    return u;
}

core::LineSettings line_8e1_19200() {
    return core::LineSettings{19200, 8, core::Parity::Even, 1};
}

TEST(BusFigures, TimeoutsOfTheLastMinuteCountPerUnitWithTheNewestEnd) {
    engine::FrameRing ring;
    const std::uint64_t now = 200 * kSecond;
    ring.push(bus_frame(5, fo::Timeout{}, now - 90 * kSecond, now - 89 * kSecond));  // older than a minute
    ring.push(bus_frame(5, fo::Timeout{}, now - 50 * kSecond, now - 49 * kSecond));
    ring.push(bus_frame(7, fo::Timeout{}, now - 40 * kSecond, now - 39 * kSecond));
    ring.push(bus_frame(5, fo::Ok{}, now - 30 * kSecond, now - 29 * kSecond, 8, 9));
    ring.push(bus_frame(5, fo::Timeout{}, now - 3 * kSecond, now - 2 * kSecond));
    ring.push(bus_frame(9, fo::CrcMismatch{}, now - 1 * kSecond, now));
    // With now at 200 s the window opens at 140 s. Unit 5's first timeout ended at 111 s and drops
    // out, leaving those that ended at 151 s and 198 s, so its count is 2. The answered frame and
    // the CRC mismatch are not timeouts, and unit 9 gets no entry.
    const std::vector<UnitTimeouts> got = bus_timeouts_last_minute(ring, now);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (UnitTimeouts{2, 5, now - 2 * kSecond})) << "met first, its newest timeout's end";
    EXPECT_EQ(got[1], (UnitTimeouts{1, 7, now - 39 * kSecond}));
    // Early in the engine's life the window starts at 0 and takes every frame.
    EXPECT_EQ(bus_timeouts_last_minute(ring, 10 * kSecond).size(), 2u);
    EXPECT_TRUE(bus_timeouts_last_minute(engine::FrameRing{}, now).empty());
}

// The count kept between reads of the ring equals the ring read whole: while frames arrive and time
// passes, the ring drops its oldest frames, is cleared, is replaced by a new connection's ring, or holds
// frames numbered by hand.
TEST(BusFigures, TimeoutsKeptBetweenReadsEqualTheRingReadWhole) {
    engine::FrameRing ring;
    // One scan lives through the whole test, so each check starts from what the earlier reads left
    // in it.
    BusTimeoutScan scan;
    std::uint64_t seq = 0;
    std::uint64_t t = 5 * kSecond;
    // The pattern is fixed, so a failure repeats. Multiplying by 7 modulo 5 visits all five units
    // in turn, and the modulo 11 test makes 3 of every 11 consecutive frames time out: numbers 0
    // and 1 give 0 and 2, both timeouts, and number 2 gives 4, an answer.
    const auto push = [&](std::size_t n, std::uint64_t step_us) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t unit = std::uint8_t(1 + (seq * 7) % 5);
            const bool timeout = (seq * 13) % 11 < 3;
            engine::FrameRecord r = bus_frame(
                unit, timeout ? engine::FrameOutcome(fo::Timeout{}) : engine::FrameOutcome(fo::Ok{}), t,
                t + step_us / 2);
            // The number is raised before it is stored, so a ring's first frame is number 1. It
            // must be set before the record is moved into the ring.
            r.seq = ++seq;
            ring.push(std::move(r));
            t += step_us;
        }
    };
    const auto same = [&](const char* what) {
        // The overload with the scan updates it as it reads; the one without reads the whole ring
        // and serves as the reference. The comparison covers the order of the units too, not just
        // their counts.
        EXPECT_EQ(bus_timeouts_last_minute(ring, t, scan), bus_timeouts_last_minute(ring, t)) << what;
    };
    same("empty");
    push(40, 200'000);
    same("first frames");
    push(1, 200'000);
    same("one more");
    // A second read with no push in between must not count the same frames again.
    same("nothing new");
    // These frames span 70 s and bring the time to 83.2 s. The window now opens at 23.2 s, so
    // everything pushed before this batch, up to 13.2 s, has to leave the kept count.
    push(700, 100'000);
    same("older timeouts leave the minute");
    // Moving the clock to 128.2 s shifts the start of the window to 68.2 s. Timeouts must expire
    // here although no new frame prompts it.
    t += 45 * kSecond;
    same("time passes without frames");
    // The batch is larger than the ring, so every frame the scan knew is gone and the first 300 of
    // the batch are dropped before the scan could see them.
    push(engine::frame_ring_capacity + 300, 2'000);
    same("the ring dropped its oldest frames");
    // The scan still remembers frames at this point, while the ring holds none, so the kept count
    // has to fall back to nothing.
    ring.clear();
    same("cleared");
    push(30, 200'000);
    same("after the clear");
    // A connection opened again: a new ring numbered from 1, read after it passed the old numbers.
    ring.clear();
    // Numbering restarts at 1 but ends 20 past the last number the scan has seen. A scan that
    // compared just the newest number would take this for a continuation and keep counts from the
    // old ring.
    const std::uint64_t before = seq;
    seq = 0;
    push(before + 20, 1'000);
    same("a new ring");
    engine::FrameRing by_hand;
    // Both records keep the default sequence number, so the number cannot tell them apart, yet
    // each must count.
    by_hand.push(bus_frame(4, fo::Timeout{}, t - kSecond, t));
    by_hand.push(bus_frame(4, fo::Timeout{}, t - kSecond, t));
    EXPECT_EQ(bus_timeouts_last_minute(by_hand, t, scan), bus_timeouts_last_minute(by_hand, t)) << "by hand";
    // This reads the same ring with the same scan once more: the count stays 2 and does not grow
    // to 4.
    EXPECT_EQ(bus_timeouts_last_minute(by_hand, t, scan).front().count, 2u);
}

TEST(BusFigures, AdapterLatencyIsTheMeanOverheadOfAnsweredExchangesOfTenSeconds) {
    // 19200 8E1: 11 bits a character; 8 request bytes take 4584 µs, 9 reply bytes 5157 µs.
    const core::LineSettings line = line_8e1_19200();
    const std::uint64_t now = 100 * kSecond;
    struct Case {
        const char* name;
        std::vector<engine::FrameRecord> frames;
        std::optional<double> expected;
    };
    // Both line times are rounded up: 88 bits at 19200 baud take 4583.3 µs and 99 bits 5156.25 µs,
    // 9741 µs together. A 20 ms exchange therefore leaves 10,259 µs, and averaged with the 20,259
    // µs of a 30 ms one gives 15,259. A 3 ms exchange would go negative and is held at 0. In the
    // last of the old frames the end lies inside the ten seconds but the start is 1 µs too early,
    // so the start decides.
    const std::vector<Case> cases = {
        {"one answered", {bus_frame(1, fo::Ok{}, now - kSecond, now - kSecond + 20'000, 8, 9)}, 20'000.0 - 4584 - 5157},
        {"mean of two",
         {bus_frame(1, fo::Ok{}, now - 2 * kSecond, now - 2 * kSecond + 20'000, 8, 9),
          bus_frame(2, fo::Ok{}, now - kSecond, now - kSecond + 30'000, 8, 9)},
         (20'000.0 - 9741 + 30'000.0 - 9741) / 2},
        {"shorter than the line time counts as 0", {bus_frame(1, fo::Ok{}, now - kSecond, now - kSecond + 3000, 8, 9)}, 0.0},
        {"timeouts and exceptions do not qualify",
         {bus_frame(1, fo::Timeout{}, now - kSecond, now), bus_frame(1, fo::Exception{2}, now - kSecond, now, 8, 5)},
         std::nullopt},
        {"all frames older than 10 s",
         {bus_frame(1, fo::Ok{}, now - 11 * kSecond, now - 11 * kSecond + 20'000, 8, 9),
          bus_frame(1, fo::Ok{}, now - 10 * kSecond - 1, now - 10 * kSecond + 20'000, 8, 9)},
         std::nullopt},
        {"empty ring", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        engine::FrameRing ring;
        for (const auto& f : c.frames) ring.push(f);
        const std::optional<double> got = bus_adapter_latency_us(ring, line, now);
        // Checking presence first, and stopping on a mismatch, makes it valid to dereference the
        // expected value below.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected) << c.name;
        }
    }
    // Baud 0 is taken as 1 rather than dividing by it.
    engine::FrameRing one;
    one.push(bus_frame(1, fo::Ok{}, now - kSecond, now, 8, 9));
    // At 1 baud the 8 request bytes alone take 80 s, far more than the 1 s exchange, so the
    // overhead is held at 0. The result is a value of 0, not an absent one, because the frame does
    // qualify.
    EXPECT_EQ(bus_adapter_latency_us(one, core::LineSettings{0, 8, core::Parity::None, 1}, now), 0.0);
}

TEST(BusFigures, RebuiltOnlyWhenTheRevisionMovesOrIsZero) {
    auto map = std::make_shared<const core::Map>(core::sample_maps().front().second);
    engine::ConnStatus conn;
    conn.profile.transport = engine::RtuTransport{"/dev/ttyUSB0", line_8e1_19200(), false};
    engine::UnitStatus mapped = bus_unit(3);
    mapped.map = map;
    // One unit has no map and the other has one, so both ways of filling the planned reads are
    // covered.
    conn.units = {bus_unit(1), mapped};
    conn.frames.push(bus_frame(1, fo::Ok{}, 9 * kSecond, 9 * kSecond + 20'000, 8, 9));
    BusViewState state{"line"};
    refresh_bus_figures(state, conn, 4, 10 * kSecond);
    EXPECT_EQ(state.seen_revision, 4u);
    ASSERT_EQ(state.reads_per_unit.size(), 2u);
    EXPECT_EQ(state.reads_per_unit[0].first, 1);
    // A unit without a map still gets an entry, with no blocks in it.
    EXPECT_TRUE(state.reads_per_unit[0].second.empty());
    EXPECT_EQ(state.reads_per_unit[1].second, core::plan_read_blocks(*map));
    EXPECT_EQ(bus_reads_of(state, 3).size(), core::plan_read_blocks(*map).size());
    // Asking for an unknown unit yields an empty list, so callers need no check of their own.
    EXPECT_TRUE(bus_reads_of(state, 99).empty());
    ASSERT_TRUE(state.adapter_latency_us);

    conn.frames.push(bus_frame(1, fo::Timeout{}, 9 * kSecond, 10 * kSecond));
    // The new timeout is in the ring, but neither the revision nor the second has moved, so the
    // refresh must not look at it yet.
    refresh_bus_figures(state, conn, 4, 10 * kSecond);
    EXPECT_TRUE(state.timeouts_per_unit.empty()) << "same revision: kept";
    refresh_bus_figures(state, conn, 5, 10 * kSecond);
    EXPECT_EQ(state.timeouts_per_unit.size(), 1u);
    // The same revision a second later counts the last minute to the new time.
    state.timeouts_per_unit.clear();
    // This is 1 µs short of the next second, so nothing is recounted; at 11 s the same revision
    // is.
    refresh_bus_figures(state, conn, 5, 10 * kSecond + 999'999);
    EXPECT_TRUE(state.timeouts_per_unit.empty()) << "same second: kept";
    refresh_bus_figures(state, conn, 5, 11 * kSecond);
    EXPECT_EQ(state.timeouts_per_unit.size(), 1u);
    // A unit whose map changes is planned again; a unit that goes leaves no reads behind.
    auto other = std::make_shared<core::Map>(*map);
    other->registers.resize(1);
    conn.units[1].map = other;
    refresh_bus_figures(state, conn, 6, 11 * kSecond);
    EXPECT_EQ(bus_reads_of(state, 3), core::plan_read_blocks(*other));
    conn.units.pop_back();
    refresh_bus_figures(state, conn, 7, 11 * kSecond);
    ASSERT_EQ(state.reads_per_unit.size(), 1u);
    EXPECT_TRUE(bus_reads_of(state, 3).empty());
    conn.units.push_back(mapped);

    // Without a shared line there is no adapter latency, whatever the frames say.
    conn.profile.transport = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
    // The ring still holds the answered frame that gave a latency above, so the value has to be
    // cleared and not merely left alone.
    refresh_bus_figures(state, conn, 0, 10 * kSecond);
    EXPECT_FALSE(state.adapter_latency_us);
    state.timeouts_per_unit.clear();
    refresh_bus_figures(state, conn, 0, 10 * kSecond);
    EXPECT_EQ(state.timeouts_per_unit.size(), 1u) << "revision 0 rebuilds every time";
}

TEST(BusFigures, SharedLineByTransport) {
    // For a simulator the optional line decides: without one there is nothing to share, and once
    // set, exactly those settings come back.
    engine::SimulatorTransport sim;
    EXPECT_FALSE(transport_line(sim));
    sim.line = line_8e1_19200();
    EXPECT_EQ(transport_line(sim), line_8e1_19200());
    EXPECT_FALSE(transport_line(engine::TcpTransport{}));
    EXPECT_TRUE(transport_line(engine::RtuTransport{}));
    EXPECT_TRUE(transport_line(engine::RtuOverTcpTransport{}));
}

TEST(BusSelection, StaysWhilePresentElseMovesToTheFirstSilentUnitElseTheFirst) {
    struct Case {
        const char* name;
        std::optional<std::uint8_t> selected;
        std::vector<engine::UnitStatus> units;
        std::optional<std::uint8_t> expected;
    };
    // A selected unit that is still present stays selected. Where units 2 and 3 are both silent,
    // row order decides and not the number of failures. With no rows the old choice of 4 is kept,
    // so it still applies if that unit comes back.
    const std::vector<Case> cases = {
        {"kept", 3, {bus_unit(1), bus_unit(3, us::BackingOff{2, 0})}, 3},
        {"unit left: first silent", 4, {bus_unit(1), bus_unit(2, us::BackingOff{2, 0}), bus_unit(3, us::BackingOff{1, 0})}, 2},
        {"unit left: first row", 4, {bus_unit(1), bus_unit(2)}, 1},
        {"none yet", std::nullopt, {bus_unit(6), bus_unit(7)}, 6},
        {"no rows: unchanged", 4, {}, 4},
        {"no rows, none", std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        BusViewState state{"c"};
        state.selected_unit = c.selected;
        // The selection is changed in place in the state; the list of units is only read.
        follow_bus_selection(state, c.units);
        EXPECT_EQ(state.selected_unit, c.expected) << c.name;
    }
}

TEST(BusBackoff, StepFromTheNewestTimeoutElseFromFailuresInARow) {
    const std::uint64_t next = 50 * kSecond;
    struct Case {
        const char* name;
        std::vector<UnitTimeouts> timeouts;
        std::uint32_t failures;
        std::uint32_t expected;
    };
    // With a timeout known, the step is the first of 1, 2, 4 and 8 s that is not below the gap to
    // the next try less 0.25 s: a gap of 2.25 s gives 2, a gap of 2.5 s gives 4, and 9 s stops at
    // 8. This wins over the failure count, as 9 failures with a gap of 1.25 s still give 1.
    // Otherwise the step doubles per failure, so 1, 2, 3 and 5 failures give 1, 2, 4 and 8, and 0
    // counts as 1. A timeout of another unit, or one ending after the try, is ignored.
    const std::vector<Case> cases = {
        {"2.5 s before the try: 2.25 > 2", {{3, 4, next - 2'500'000}}, 3, 4},
        {"1.25 s: gap 1", {{1, 4, next - 1'250'000}}, 9, 1},
        {"2.25 s: gap 2", {{1, 4, next - 2'250'000}}, 9, 2},
        {"4.25 s: gap 4", {{1, 4, next - 4'250'000}}, 1, 4},
        {"9 s: capped", {{1, 4, next - 9 * kSecond}}, 1, 8},
        {"no timeout, 5 failures", {}, 5, 8},
        {"no timeout, 2 failures", {}, 2, 2},
        {"no timeout, 1 failure", {}, 1, 1},
        {"no timeout, 0 failures", {}, 0, 1},
        {"another unit's timeout", {{1, 9, next - 1'250'000}}, 3, 4},
        {"timeout ending after the try", {{1, 4, next + 1}}, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bus_backoff_step_s(us::BackingOff{c.failures, next}, c.timeouts, 4), c.expected) << c.name;
}

TEST(BusBackoff, CellFollowsTheUnitRowState) {
    const std::uint64_t now = 100 * kSecond;
    const engine::LinkState up = engine::link_state::Connected{};
    // The newest timeout ended 2.7 s before the next try: step 4 s; 2.2 s from now rounds up to 3.
    const std::vector<UnitTimeouts> timeouts = {{3, 4, now - 500'000}};
    BusBackoffCell cell = bus_backoff_cell(bus_unit(4, us::BackingOff{2, now + 2'200'000}), up, timeouts, now);
    EXPECT_EQ(cell.text, "4 s \xC2\xB7 next in 3 s");
    EXPECT_EQ(cell.icon, (GlyphTone{ui::Glyph::Timer, ui::Tone::Danger}));
    EXPECT_EQ(cell.text_tone, ui::Tone::Text);
    // Without a timeout in the figures the failures in a row give the step.
    cell = bus_backoff_cell(bus_unit(4, us::BackingOff{2, now + 2'200'000}), up, {}, now);
    EXPECT_EQ(cell.text, "2 s \xC2\xB7 next in 3 s");
    // The try lies 1 µs in the past. Subtracting unsigned times would wrap, so the remaining time
    // has to stop at 0.
    EXPECT_EQ(bus_backoff_cell(bus_unit(4, us::BackingOff{3, now - 1}), up, {}, now).text,
              "4 s \xC2\xB7 next in 0 s") << "a try that is due";

    // The cleared flag outranks the back-off state. The reverse pairing, a disabled state with the
    // flag still set, reads the same.
    const BusBackoffCell disabled = bus_backoff_cell(bus_unit(4, us::BackingOff{3, now}, false), up, {}, now);
    EXPECT_EQ(disabled, (BusBackoffCell{{ui::Glyph::Ban, ui::Tone::Faint}, "disabled", ui::Tone::Faint}));
    EXPECT_EQ(bus_backoff_cell(bus_unit(4, us::Disabled{}), up, {}, now).text, "disabled");
    const BusBackoffCell dash{{}, "\xE2\x80\x94", ui::Tone::Faint};
    EXPECT_EQ(bus_backoff_cell(bus_unit(4), up, {}, now), dash);
    // Over a link that is down the explorer shows the unit offline, and so does this cell.
    EXPECT_EQ(bus_backoff_cell(bus_unit(4, us::BackingOff{3, now}), engine::link_state::Disconnected{}, {}, now), dash);
    // The newest timeout's end is the step's start: 2 s from 10 s to the try at 12 s, 1 s from now.
    cell = bus_backoff_cell(bus_unit(4, us::BackingOff{1, 12 * kSecond}), up, {{1, 4, 10 * kSecond}},
                            11 * kSecond);
    // One failure alone would give a step of 1 s, so the 2 s shows that the timeout was used.
    EXPECT_EQ(cell.text, "2 s \xC2\xB7 next in 1 s");
}

TEST(BusUnitState, OneStateFeedsEveryDeviceCell) {
    // The engine's one "no reply" state (backing off, with its failures and next try) drives the device
    // icon, the back-off cell and the occupancy colour alike; a unit that is not enabled is never "no reply".
    const engine::LinkState up = engine::link_state::Connected{};
    const us::BackingOff backing{3, 10 * kSecond};
    const GlyphTone none{ui::Glyph::None, ui::Tone::Faint};
    const GlyphTone ban{ui::Glyph::Ban, ui::Tone::Faint};
    struct Case {
        engine::UnitState state;
        bool enabled;
        GlyphTone device;
        const char* backoff;
        GlyphTone backoff_glyph;
        ui::Tone occupancy;
    };
    // The rows pair states with the enabled flag. The same back-off state turns all three cells
    // red when the unit is enabled, and reads as disabled with a normal bar colour when it is not.
    const Case cases[] = {
        {us::Waiting{}, true, {ui::Glyph::Clock, ui::Tone::Faint}, "\xE2\x80\x94", none, ui::Tone::Success},
        {us::Polled{}, true, {ui::Glyph::CircleCheck, ui::Tone::Success}, "\xE2\x80\x94", none,
         ui::Tone::Success},
        {backing, true, {ui::Glyph::CircleX, ui::Tone::Danger}, "4 s \xC2\xB7 next in 3 s",
         {ui::Glyph::Timer, ui::Tone::Danger}, ui::Tone::Danger},
        {us::Exception{2}, true, {ui::Glyph::TriangleAlert, ui::Tone::Warning}, "\xE2\x80\x94", none,
         ui::Tone::Success},
        {us::Disabled{}, true, ban, "disabled", ban, ui::Tone::Success},
        {backing, false, ban, "disabled", ban, ui::Tone::Success},
        {us::Polled{}, false, ban, "disabled", ban, ui::Tone::Success},
    };
    engine::BusStats stats;
    // Unit 4 has 10 of 100 busy, well under half, so its load cannot change the bar colour and any
    // red comes from the state.
    stats.units = {{10, 10.0f, 4}, {90, 90.0f, 5}};
    for (const Case& c : cases) {
        const engine::UnitStatus u = bus_unit(4, c.state, c.enabled);
        EXPECT_EQ(bus_unit_icon(u), c.device) << c.backoff;
        // At 7.5 s the try at 10 s is 2.5 s away and shows as 3; three failures and no known
        // timeout give the step of 4 s.
        const BusBackoffCell cell = bus_backoff_cell(u, up, {}, 7'500'000);
        EXPECT_EQ(cell.icon, c.backoff_glyph) << c.backoff;
        EXPECT_EQ(cell.text, c.backoff);
        EXPECT_EQ(bus_occupancy(u, up, stats).tone, c.occupancy) << c.backoff;
        EXPECT_EQ(bus_unit_no_reply(u, up), c.occupancy == ui::Tone::Danger) << c.backoff;
    }
    // Above half the bus the bar warns, unless the unit does not answer.
    engine::BusStats half;
    // The limit is exclusive: 500 of 1000 is exactly half and stays normal, 501 warns. In the last
    // case 90% would warn as well, but the missing reply takes precedence.
    half.units = {{500, 50.0f, 4}, {500, 50.0f, 5}};
    EXPECT_EQ(bus_occupancy(bus_unit(4), up, half).tone, ui::Tone::Success);
    half.units = {{501, 50.1f, 4}, {499, 49.9f, 5}};
    EXPECT_EQ(bus_occupancy(bus_unit(4), up, half).tone, ui::Tone::Warning);
    half.units = {{900, 90.0f, 4}, {100, 10.0f, 5}};
    EXPECT_EQ(bus_occupancy(bus_unit(4, backing), up, half).tone, ui::Tone::Danger);
}

TEST(BusOccupancyCell, ShareOfTheSummedBusyTime) {
    const engine::LinkState up = engine::link_state::Connected{};
    engine::BusStats stats;
    // The share is the unit's busy time over the sum of all, here 300 of 1000. The percent text
    // comes from the unit's own percent field instead, and the two agree here because the numbers
    // were chosen to match.
    stats.units = {{300, 30.0f, 1}, {600, 60.0f, 2}, {100, 10.0f, 3}};
    BusOccupancy o = bus_occupancy(bus_unit(1), up, stats);
    EXPECT_DOUBLE_EQ(o.share, 30.0);
    EXPECT_EQ(o.percent_text, "30.0%");
    EXPECT_EQ(o.share_text, " \xC2\xB7 30% of bus");
    EXPECT_EQ(o.tone, ui::Tone::Success);
    EXPECT_EQ(bus_occupancy(bus_unit(2), up, stats).tone, ui::Tone::Warning);
    EXPECT_EQ(bus_occupancy(bus_unit(3, us::BackingOff{1, 0}), up, stats).tone, ui::Tone::Danger);

    // Unit 9 has no statistics entry, which reads as zero and not as an error.
    const BusOccupancy missing = bus_occupancy(bus_unit(9), up, stats);
    EXPECT_EQ(missing.percent_text, "0.0%");
    EXPECT_EQ(missing.share_text, " \xC2\xB7 0% of bus");

    engine::BusStats idle;
    // The sum is 0 here, so the share must be settled without dividing by it.
    idle.units = {{0, 0, 1}, {0, 0, 2}};
    for (std::uint8_t u : {1, 2}) {
        const BusOccupancy z = bus_occupancy(bus_unit(u), up, idle);
        EXPECT_EQ(z.percent_text, "0.0%");
        EXPECT_EQ(z.share_text, " \xC2\xB7 0% of bus");
        EXPECT_EQ(bus_occupancy_bar_width(z.share, 60), 0.0f) << "no bar";
    }
    // Half a percent of 60 is 0.3 wide and is raised to the minimum of 2. A share above 100 is cut
    // at the full width.
    EXPECT_EQ(bus_occupancy_bar_width(0.5, 60), 2.0f) << "a thin share still shows";
    EXPECT_EQ(bus_occupancy_bar_width(50, 60), 30.0f);
    EXPECT_EQ(bus_occupancy_bar_width(150, 60), 60.0f);
}

TEST(BusTable, CellTextsAndLooks) {
    engine::ConnStatus conn;
    conn.link = engine::link_state::Connected{};
    BusViewState state{"c"};
    // Unit 7 has two planned blocks and so shows 2. Unit 8 has no entry and shows 0.
    state.reads_per_unit = {{7, {core::ReadBlock{0, 10, core::RegisterKind::Holding},
                                 core::ReadBlock{100, 4, core::RegisterKind::Input}}}};
    engine::UnitStatus u = bus_unit(7);
    u.name = "Boiler";
    u.map_file = "boiler.korvelmap.json";
    u.interval = 250;
    u.stats.avg_us = 12'345;
    u.stats.p95_us = 0;
    u.stats.ok = 1'204'377;
    u.stats.failed = 3;
    u.last_error = "timeout";
    engine::UnitStatus idle = bus_unit(8, us::Waiting{});
    const BusCellSource src{conn, state, 0};
    using C = BusColumn;
    using ui::Glyph;
    using ui::Tone;
    // Zero is treated differently by column: an average or P95 of 0 becomes a faint dash, while 0
    // failures stay a plain number and turn red from the first one. The occupancy column yields no
    // text and a default look.
    const struct {
        const engine::UnitStatus* unit;
        BusColumn column;
        std::string text;
        BusCellLook look;
    } cases[] = {
        {&u, C::Unit, "7", {Tone::Number}},
        {&u, C::Device, "Boiler", {Tone::Text, {Glyph::CircleCheck, Tone::Success}}},
        {&u, C::MapFile, "boiler.korvelmap.json", {Tone::Muted}},
        {&u, C::Interval, "250 ms", {Tone::Number}},
        {&u, C::Reads, "2", {Tone::Number}},
        {&idle, C::Reads, "0", {Tone::Number}},
        {&u, C::Avg, "12.3", {Tone::Number}},
        {&u, C::P95, "\xE2\x80\x94", {Tone::Faint}},
        {&u, C::Ok, "1,204,377", {Tone::Number}},
        {&u, C::Fail, "3", {Tone::Danger}},
        {&idle, C::Fail, "0", {Tone::Number}},
        {&u, C::LastError, "timeout", {Tone::Warning, {}, true}},
        {&idle, C::LastError, "none", {Tone::Faint, {}, true}},
        {&u, C::Backoff, "\xE2\x80\x94", {Tone::Faint}},
        {&u, C::Occupancy, "", {}},
    };
    for (const auto& c : cases) {
        // The text comes back through the last argument, so a new string per case keeps an earlier
        // result from hiding a cell that writes nothing.
        std::string text;
        EXPECT_EQ(bus_device_cell(src, *c.unit, c.column, text), c.look) << c.text;
        EXPECT_EQ(text, c.text);
    }

    // Latencies in ms with one decimal, or the dash for 0.
    struct Latency {
        std::uint32_t us;
        const char* text;
        Tone tone;
    };
    // The tone follows the raw value and not the rounded text: 1 µs prints as 0.0 but keeps the
    // number tone, and only a true 0 gives the dash. Values from 1000 ms up have no thousands
    // separator, unlike the count of answers.
    const Latency latencies[] = {{0, "\xE2\x80\x94", Tone::Faint},
                                 {1, "0.0", Tone::Number},
                                 {50, "0.1", Tone::Number},
                                 {12'340, "12.3", Tone::Number},
                                 {12'350, "12.3", Tone::Number},  // 12.35 is held as 12.349… in binary
                                 {1'500'000, "1500.0", Tone::Number}};
    for (const Latency& l : latencies) {
        engine::UnitStatus timed = bus_unit(7);
        timed.stats.avg_us = l.us;
        std::string text;
        EXPECT_EQ(bus_device_cell(src, timed, C::Avg, text).tone, l.tone) << l.us;
        EXPECT_EQ(text, l.text);
    }
}

TEST(BusOccupancyCell, SharesPercentsAndBars) {
    const engine::LinkState up = engine::link_state::Connected{};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The unit's busy time against the sum of all units': 0 when the sum is not above 0 or not a number.
    struct Share {
        float own, other;
        double share;
    };
    // The sums of the second to fourth rows are 0, 0 and -1. A NaN on either side makes the sum
    // NaN, and since no comparison with NaN holds, a test for a sum above 0 rejects it too.
    const Share shares[] = {{25, 75, 25}, {0, 0, 0}, {5, -5, 0}, {5, -6, 0}, {5, nan, 0}, {nan, 10, 0}};
    for (const Share& c : shares) {
        engine::BusStats stats;
        stats.units = {{c.own, 0.0f, 1}, {c.other, 0.0f, 2}};
        EXPECT_DOUBLE_EQ(bus_occupancy(bus_unit(1), up, stats).share, c.share) << c.own << " " << c.other;
    }
    struct Bar {
        double share;
        float width;
    };
    // 3% of 60 is 1.8, still under the minimum of 2. Zero, negative and NaN shares get no bar at
    // all, so the minimum applies only to shares above 0.
    const Bar bars[] = {{0, 0}, {-5, 0}, {std::nan(""), 0}, {0.1, 2}, {3, 2}, {50, 30}, {100, 60}, {250, 60}};
    for (const Bar& b : bars) EXPECT_FLOAT_EQ(bus_occupancy_bar_width(b.share, 60), b.width) << b.share;

    struct Texts {
        float percent;
        float own, other;
        const char* percent_text;
        const char* share_text;
    };
    // 12.25 is exact in binary, so it is a true tie and goes to the even digit, 12.2. Its share is
    // 50% because the busy times are equal, whatever the percent field says. The share is rounded
    // to whole percents, 40.4 to 40 and 99.6 to 100, and a NaN percent prints as 0.0%.
    const Texts texts[] = {
        {12.25f, 1, 1, "12.2%", " \xC2\xB7 50% of bus"},
        {0, 0, 0, "0.0%", " \xC2\xB7 0% of bus"},
        {nan, 0, 0, "0.0%", " \xC2\xB7 0% of bus"},
        {1, 40.4f, 59.6f, "1.0%", " \xC2\xB7 40% of bus"},
        {1, 99.6f, 0.4f, "1.0%", " \xC2\xB7 100% of bus"},
    };
    for (const Texts& t : texts) {
        engine::BusStats stats;
        stats.units = {{t.own, t.percent, 1}, {t.other, 0.0f, 2}};
        const BusOccupancy o = bus_occupancy(bus_unit(1), up, stats);
        EXPECT_EQ(o.percent_text, t.percent_text) << t.percent;
        EXPECT_EQ(o.share_text, t.share_text) << t.own;
    }
}

TEST(BusSummaryLine, CountWordIntervalAndTimeout) {
    engine::ConnStatus conn;
    conn.profile.transport = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
    conn.profile.interval_ms = 1000;
    conn.profile.timeout_ms = 300;
    conn.units = {bus_unit(1)};
    // The word carries its own leading space, so the count and the word can be joined directly.
    // Only a count of 1 is singular; an empty connection reads "units" too.
    EXPECT_EQ(bus_summary(conn), (BusSummary{"1", " unit", "polled every 1 s \xC2\xB7 timeout 300 ms"}));
    conn.units.push_back(bus_unit(2));
    EXPECT_EQ(bus_summary(conn).word, " units");
    conn.units.clear();
    EXPECT_EQ(bus_summary(conn).word, " units");
    // Seconds are printed without trailing zeros and with as many decimals as the milliseconds
    // need: 250 gives 0.25, 2500 gives 2.5 and 1 gives 0.001.
    for (auto [ms, text] : {std::pair{1000u, "1"}, std::pair{250u, "0.25"}, std::pair{2500u, "2.5"},
                            std::pair{60000u, "60"}, std::pair{1u, "0.001"}})
        EXPECT_EQ(bus_seconds_text(ms), text) << ms;
}

TEST(BusTcpNote, EndpointOfTcpAndOfASimulator) {
    EXPECT_EQ(bus_tcp_note_body(engine::TcpTransport{"192.168.50.10", 502, std::nullopt}),
              "Each unit is its own socket transaction to 192.168.50.10:502, matched by MBAP transaction id; no "
              "t3.5, no line to share.");
    engine::SimulatorTransport sim;
    // A simulator holds its endpoint as one string, which goes into the sentence as it is, while
    // for TCP the host and port are joined with a colon.
    sim.tcp_bind = "127.0.0.1:5020";
    EXPECT_NE(bus_tcp_note_body(sim).find("transaction to 127.0.0.1:5020, matched"), std::string::npos);
}

}  // namespace
}  // namespace korvel::app
