// One frame of the traffic view without drawing it: what the frame shows of the state and the status,
// and what the step makes of the frame's input.
#include "model/views/traffic/traffic_step.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel/core/frame.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

namespace fo = engine::frame_outcome;
using Bytes = std::vector<std::uint8_t>;

// The wall clock read 12:00:00 when the engine's clock read 0, in a zone at UTC.
constexpr std::int64_t kTsNoonUs = 12LL * 3600 * 1'000'000;
// An identity zone: UTC microseconds come back unchanged as local time, so the expected clock
// texts do not depend on the machine's own zone.
std::int64_t ts_utc(std::int64_t utc_us) {
    return utc_us;
}

// The sequence number sets both clocks: frame 5 starts at engine time 5,000 µs and wall time
// 12:00:00.005, and ends 12,340 µs later. With function 3 the request reads 2 registers from
// address 10; build_rtu_frame puts the unit before the PDU and the checksum after it.
engine::FrameRecord ts_frame(std::uint64_t seq, std::uint8_t unit, engine::FrameOutcome outcome = fo::Ok{},
                             std::uint8_t function = 3) {
    engine::FrameRecord r;
    r.request = core::build_rtu_frame(unit, Bytes{function, 0, 10, 0, 2});
    // Only an Ok outcome gets a reply, which the copy and decoder cases rely on. The outcome has
    // to be looked at here, before the next line moves it away.
    if (std::holds_alternative<fo::Ok>(outcome)) r.reply = core::build_rtu_frame(unit, Bytes{function, 4, 0, 1, 0, 2});
    r.outcome = std::move(outcome);
    r.seq = seq;
    r.start_us = seq * 1000;
    r.start_wall_us = kTsNoonUs + std::int64_t(r.start_us);
    r.end_us = r.start_us + 12'340;
    r.unit = unit;
    r.function = function;
    return r;
}

// A serial line "line" with units 1 and 2 and `frames` exchanges of unit 1, the third one timing out.
struct TsWorld {
    engine::SharedState status;
    TrafficViewState state{"line"};
    // Empty for the view of the whole connection; with a unit set, the frame is that of a device
    // tab for this unit.
    std::optional<std::uint8_t> device_unit;

    explicit TsWorld(std::uint64_t frames = 5) {
        engine::ConnStatus c;
        c.profile.id = "line";
        c.profile.transport = engine::RtuTransport{};
        c.profile.timeout_ms = 300;
        for (std::uint8_t u : {1, 2}) {
            engine::UnitStatus s;
            s.unit = u;
            c.units.push_back(std::move(s));
        }
        // Numbers run from 1 without gaps, so the newest number equals the count. With `frames` at
        // 0 the ring stays empty, and below 3 there is no timeout.
        for (std::uint64_t s = 1; s <= frames; ++s)
            c.frames.push(ts_frame(s, 1, s == 3 ? engine::FrameOutcome{fo::Timeout{}} : engine::FrameOutcome{fo::Ok{}}));
        status.connections.push_back(std::move(c));
        // A fresh state has not seen revision 1, so the first frame finds its lists due. A test
        // that wants them made again must raise this number.
        status.revision = 1;
        status.changed_at = 2'000'000;
    }
    engine::ConnStatus& conn() { return status.connections[0]; }
    TrafficFrame frame() const {
        return traffic_frame(state, status, "line", device_unit, core::AddressNotation::Protocol, ts_utc);
    }
    // Makes a new frame from the state as it is now and steps it at once, so the input meets the
    // rows and lists of this moment, including what the test changed just before.
    TrafficStep step(const TrafficInput& input = {}, const std::filesystem::path& recordings = {}) {
        const TrafficFrame f = frame();
        return traffic_step(state, f, input, recordings, {});
    }
};

TEST(TrafficFrameShown, WithoutTheConnectionNothingIsShownOrDone) {
    TsWorld w;
    w.state.connection = "gone";
    const TrafficFrame f = traffic_frame(w.state, w.status, "gone", std::nullopt, core::AddressNotation::Protocol,
                                         ts_utc);
    EXPECT_EQ(f.conn, nullptr);
    TrafficInput input;
    // With a connection, Clear queues a ClearFrames command; with conn null the step must queue
    // nothing.
    input.toolbar = TrafficToolbarInput{.clear = true};
    const TrafficStep step = traffic_step(w.state, f, input, {}, {});
    EXPECT_TRUE(step.outcome.commands.empty());
}

TEST(TrafficFrameShown, FramesAreTimedByTheWallClockReadWithThemWhateverTheLastChange) {
    TsWorld w;
    // The last change moves from 2 s to 9 s while the frame keeps its own wall time, so the
    // subtitle must not move. Nothing is selected, so the newest frame is inspected: noon + 5,000
    // µs gives 12:00:00.005.
    for (std::uint64_t changed_at : {2'000'000u, 9'000'000u}) {
        w.status.changed_at = changed_at;
        const TrafficFrame f = w.frame();
        EXPECT_EQ(f.zone, &ts_utc);
        ASSERT_TRUE(f.inspector.has_value());
        EXPECT_EQ(f.inspector->subtitle, "#5 \xC2\xB7 unit 1 \xC2\xB7 12:00:00.005") << changed_at;
        w.step();
    }
}

TEST(TrafficFrameShown, AStalePauseLimitShowsUnpausedAndTheStepDropsIt) {
    struct Case {
        const char* what;
        std::uint64_t frames;
        std::optional<std::uint64_t> limit;
        bool paused;
        std::size_t listed;
    };
    // A limit is stale only when the ring holds frames and the newest number lies below it: 3 <
    // 500 unpauses and lists all 3 frames, while 3 = 3 stays paused. With 5 frames and limit 2,
    // frames 1 and 2 are listed. An empty ring has no number to compare, so 500 stays.
    const Case cases[] = {
        {"numbers started again below the limit", 3, 500, false, 3},
        {"paused at the newest frame", 3, 3, true, 3},
        {"paused earlier", 5, 2, true, 2},
        {"an empty ring keeps the limit", 0, 500, true, 0},
    };
    for (const Case& c : cases) {
        TsWorld w(c.frames);
        w.state.pause_limit = c.limit;
        const TrafficFrame f = w.frame();
        EXPECT_EQ(f.toolbar.paused, c.paused) << c.what;
        EXPECT_EQ(f.header.paused, c.paused) << c.what;
        EXPECT_EQ(f.rows->positions.size(), c.listed) << c.what;
        // The frame already shows the unpaused view while the state still holds the old limit; the
        // step is what writes the change.
        EXPECT_EQ(w.state.pause_limit, c.limit) << c.what;
        traffic_step(w.state, f, {}, {}, {});
        EXPECT_EQ(w.state.pause_limit.has_value(), c.paused) << c.what;
    }
}

TEST(TrafficFrameShown, FreshListsShowAtOnceAndTheStepKeepsThem) {
    TsWorld w;
    TrafficFrame first = w.frame();
    ASSERT_TRUE(first.fresh_lists.has_value());
    // "All" and seven common codes make 8 labels, whereas the unit chips hold the two units
    // without an "All".
    EXPECT_EQ(first.toolbar.function_labels.size(), 8u);
    EXPECT_EQ(first.toolbar.unit_chips.size(), 2u);
    // Making the frame leaves the state's lists empty, so the frame carries them until the step
    // stores them with their revision.
    EXPECT_TRUE(w.state.function_labels.empty());
    traffic_step(w.state, first, {}, {}, {});
    EXPECT_EQ(w.state.function_labels.size(), 8u);
    EXPECT_EQ(w.state.seen_revision, 1u);
    EXPECT_FALSE(w.frame().fresh_lists.has_value()) << "the same revision";

    // 16 chosen, then FC02 arrives: 16 moves one place down and stays chosen, in the filter too.
    w.state.function_choice = 7;
    // The choice is an index, not a code. The codes behind "All" were 1, 3, 4, 5, 6, 15, 16, which
    // puts 16 at 7; with 2 slotted in after 1 it sits at 8. Left at 7, the choice would now mean
    // 15.
    w.conn().frames.push(ts_frame(6, 1, fo::Ok{}, 2));
    w.status.revision = 2;
    const TrafficFrame moved = w.frame();
    ASSERT_TRUE(moved.fresh_lists.has_value());
    EXPECT_EQ(moved.toolbar.function_choice, 8u);
    EXPECT_EQ(moved.toolbar.function_labels[8], "16 Write multiple registers");
    EXPECT_EQ(moved.filter.function, 16);
    traffic_step(w.state, moved, {}, {}, {});
    EXPECT_EQ(w.state.function_choice, 8u);

    // A device tab has no toolbar and makes no lists.
    TsWorld device;
    device.device_unit = 1;
    EXPECT_FALSE(device.frame().fresh_lists.has_value());
}

TEST(TrafficFrameShown, TheChipOfTheUnitFilter) {
    struct Case {
        std::vector<std::uint8_t> units;
        std::optional<std::uint8_t> filter;
        std::size_t chips;
        std::optional<std::size_t> chip;
    };
    std::vector<std::uint8_t> many;
    for (std::uint8_t u = 1; u <= 20; ++u) many.push_back(u);
    // The chip index counts "All" as 0, so with units numbered from 1 a unit's chip equals its
    // number: filter 15 is chip 15. Unit 18 has no chip in the row, so none is marked, not even
    // "All".
    const Case cases[] = {
        {{1, 2}, std::nullopt, 2, 0},
        {{1, 2}, 2, 2, 2},
        {many, 15, 15, 15},
        {many, 18, 15, std::nullopt},  // the row has room for "All" and 15 units
    };
    for (const Case& c : cases) {
        TsWorld w;
        w.conn().units.clear();
        for (std::uint8_t u : c.units) {
            engine::UnitStatus s;
            s.unit = u;
            w.conn().units.push_back(std::move(s));
        }
        w.state.unit_filter = c.filter;
        const TrafficFrame f = w.frame();
        EXPECT_EQ(f.toolbar.unit_chips.size(), c.chips);
        EXPECT_EQ(f.toolbar.chip, c.chip) << int(c.filter.value_or(0));
    }
}

TEST(TrafficStepToolbar, EachInputChangesTheStateAndAsksForTheNextFrame) {
    struct Case {
        const char* what;
        TrafficToolbarInput input;
        std::optional<std::uint8_t> unit_filter;
        std::size_t function_choice;
        bool errors_only;
        std::optional<std::uint64_t> pause_limit;
        std::size_t commands;
        bool redraw;
    };
    // Cases start from unit filter 2, function choice 1 and frame 4 selected. An index past its
    // list leaves the choice alone but still asks for a redraw. Pause stores 5, the newest number.
    const Case cases[] = {
        {"nothing pressed", {}, 2, 1, false, std::nullopt, 0, false},
        {"All", {.chip = 0}, std::nullopt, 1, false, std::nullopt, 0, true},
        {"the first unit's chip", {.chip = 1}, 1, 1, false, std::nullopt, 0, true},
        {"a chip past the list", {.chip = 9}, 2, 1, false, std::nullopt, 0, true},
        {"a function", {.function_choice = 7}, 2, 7, false, std::nullopt, 0, true},
        {"a function past the list", {.function_choice = 30}, 2, 1, false, std::nullopt, 0, true},
        {"Errors only", {.toggle_errors_only = true}, 2, 1, true, std::nullopt, 0, true},
        {"Pause", {.pause = true}, 2, 1, false, 5, 0, true},
        {"Clear", {.clear = true}, 2, 1, false, std::nullopt, 1, true},
    };
    for (const Case& c : cases) {
        TsWorld w;
        // Stores the lists of revision 1 first, so the choices set below refer to lists the state
        // already holds.
        w.step();  // the lists are made
        w.state.unit_filter = 2;
        w.state.function_choice = 1;
        w.state.selected_frame = 4;
        TrafficInput input;
        input.toolbar = c.input;
        const TrafficStep step = w.step(input);
        EXPECT_EQ(w.state.unit_filter, c.unit_filter) << c.what;
        EXPECT_EQ(w.state.function_choice, c.function_choice) << c.what;
        EXPECT_EQ(w.state.errors_only, c.errors_only) << c.what;
        EXPECT_EQ(w.state.pause_limit, c.pause_limit) << c.what;
        ASSERT_EQ(step.outcome.commands.size(), c.commands) << c.what;
        if (c.commands == 1) {
            EXPECT_EQ(std::get<engine::cmd::ClearFrames>(step.outcome.commands[0]).conn, "line");
            EXPECT_EQ(w.state.selected_frame, std::nullopt) << c.what;
        }
        EXPECT_EQ(step.redraw, c.redraw) << c.what;
    }
}

TEST(TrafficStepTable, ARowClickSelectsItsFrame) {
    TsWorld w;
    TrafficInput input;
    input.row_clicked = 1;  // newest first: frame 4
    const TrafficStep step = w.step(input);
    EXPECT_EQ(w.state.selected_frame, 4u);
    EXPECT_TRUE(step.redraw);
    const TrafficFrame f = w.frame();
    ASSERT_TRUE(f.inspector.has_value());
    EXPECT_EQ(f.inspector->row, 1u);
    EXPECT_EQ(f.inspector->frame->seq, 4u);

    // A row past the last of the 5 keeps the selection and, unlike a toolbar index past its list,
    // asks for no redraw.
    input.row_clicked = 99;
    EXPECT_FALSE(w.step(input).redraw);
    EXPECT_EQ(w.state.selected_frame, 4u);
}

TEST(TrafficStepInspector, CopyAndOpenInDecoderActOnTheFrameShown) {
    struct Case {
        const char* what;
        std::uint64_t selected;
        TrafficInput input;
        std::optional<std::string> clipboard;
        std::optional<std::string> decoder;
        bool offers_decoder;
    };
    // Built with the same arguments as frames 4 and 3 of TsWorld, so their bytes equal what the
    // step finds in the ring.
    const engine::FrameRecord answered = ts_frame(4, 1);
    const engine::FrameRecord timed_out = ts_frame(3, 1, fo::Timeout{});
    const std::string both = copy_frames(answered).clipboard;
    // The decoder gets the reply alone, unit and checksum included: 01, the PDU 03 04 00 01 00 02,
    // then the CRC 2A 32. Frame 3 has no reply: a copy holds just its request after "TX ", and the
    // decoder input does nothing.
    const Case cases[] = {
        {"nothing pressed", 4, {}, std::nullopt, std::nullopt, true},
        {"copy", 4, {.copy_frames = true}, both, std::nullopt, true},
        {"decoder", 4, {.open_in_decoder = true}, std::nullopt, "01 03 04 00 01 00 02 2A 32", true},
        {"copy without a reply", 3, {.copy_frames = true}, "TX " + hex_string(timed_out.request), std::nullopt,
         false},
        {"no decoder without a reply", 3, {.open_in_decoder = true}, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        TsWorld w;
        w.state.selected_frame = c.selected;
        EXPECT_EQ(w.frame().inspector->offers_decoder, c.offers_decoder) << c.what;
        const TrafficStep step = w.step(c.input);
        EXPECT_EQ(step.clipboard, c.clipboard) << c.what;
        EXPECT_EQ(step.outcome.toast.has_value(), c.clipboard.has_value()) << c.what;
        if (c.clipboard) {
            EXPECT_EQ(step.outcome.toast->title, "Frames copied") << c.what;
        }
        EXPECT_EQ(w.state.pending_decoder ? std::optional(w.state.pending_decoder->text) : std::nullopt, c.decoder)
            << c.what;
    }
}

TEST(TrafficFrameShown, TheInspectorOfEachFraming) {
    TsWorld rtu;
    const TrafficFrame serial = rtu.frame();
    ASSERT_TRUE(serial.inspector.has_value());
    EXPECT_FALSE(serial.mbap);
    EXPECT_TRUE(serial.inspector->line.has_value());
    EXPECT_EQ(serial.inspector->timeout_ms, 300u);
    EXPECT_EQ(serial.inspector->salt, "line");
    EXPECT_EQ(serial.inspector->subtitle, "#5 \xC2\xB7 unit 1 \xC2\xB7 12:00:00.005");

    TsWorld tcp;
    // Only the transport changes; the ring still holds RTU bytes, so mbap must come from the
    // profile and not from the frames.
    tcp.conn().profile.transport = engine::TcpTransport{"127.0.0.1", 502, std::nullopt};
    tcp.device_unit = 1;
    const TrafficFrame f = tcp.frame();
    EXPECT_TRUE(f.mbap);
    EXPECT_FALSE(f.inspector->line.has_value()) << "MBAP frames are not timed on a line";
    EXPECT_EQ(f.inspector->salt, "line/1");
    EXPECT_EQ(f.header.count_word, " frames for unit 1");
}

TEST(TrafficStepExport, TheExportUnderWayEndsInTheStepsToast) {
    testing::TempDir dir;
    TsWorld w;
    // The dialog is already answered, so one step writes the file and ends the export. The title
    // takes its number from exported_frame_count, not from the 5 frames in the ring.
    w.state.pending_export =
        PendingSave{DialogHandle::ready(DialogResult::chosen(dir.path() / "log.csv")), "bytes", dir.path() / "x.csv"};
    w.state.exported_frame_count = 1234;
    const TrafficStep step = w.step();
    ASSERT_TRUE(step.outcome.toast.has_value());
    EXPECT_EQ(step.outcome.toast->title, "Exported 1,234 frames");
    EXPECT_FALSE(w.state.pending_export.has_value());
    EXPECT_FALSE(w.step().outcome.toast.has_value());
}

}  // namespace
}  // namespace korvel::app
