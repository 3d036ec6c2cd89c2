// The Bus tab's inspector without a frame: the inter-frame gap texts and the rows of the Scheduler and
// Live sections on a serial line and on Modbus TCP.
#include "model/views/bus/bus_inspector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvel::app {
namespace {

namespace us = engine::unit_state;

// Returns the first row with this label, or nullptr if there is none. The pointer leads into the
// vector passed in, so a row of a temporary w.texts() can be used only within the same full
// expression; to keep a pointer, keep the texts in a variable first.
const BusInspectorField* insp_field(const std::vector<BusInspectorField>& fields, std::string_view label) {
    for (const BusInspectorField& f : fields)
        if (f.label == label) return &f;
    return nullptr;
}

TEST(InterFrameDelay, DefaultConfiguredAndFixedGaps) {
    struct Case {
        core::LineSettings line;
        std::optional<std::uint32_t> configured;
        InterFrameDelay expected;
    };
    // Up to 19200 Bd the gap counts 11 bits a character whatever the line settings: 3.5 × 11 =
    // 38.5 bits, so 38.5 / 9600 = 4.010 ms even for 8N1. Above that it is fixed at 1.75 ms, and
    // the bracketed figure uses the real character length: 10 bits for 8N1 (35 / 115200 = 0.30
    // ms), 12 for 8E2 (42 / 38400 = 1.09 ms). A configured gap in microseconds wins at either
    // speed, with three decimals up to 19200 Bd and two above. Zero baud is calculated as 1 Bd,
    // giving 38.5 s, while the text still says 0.
    const std::vector<Case> cases = {
        {{19200, 8, core::Parity::Even, 1}, std::nullopt, {"2.005 ms", "3.5 chars at 19200 Bd"}},
        {{9600, 8, core::Parity::None, 1}, std::nullopt, {"4.010 ms", "3.5 chars at 9600 Bd"}},
        {{115200, 8, core::Parity::None, 1}, std::nullopt, {"1.75 ms", "fixed above 19200 Bd (3.5 chars = 0.30 ms)"}},
        {{38400, 8, core::Parity::Even, 2}, std::nullopt, {"1.75 ms", "fixed above 19200 Bd (3.5 chars = 1.09 ms)"}},
        {{9600, 8, core::Parity::None, 1}, 5000, {"5.000 ms", "configured inter-frame delay"}},
        {{57600, 8, core::Parity::None, 1}, 2500, {"2.50 ms", "configured inter-frame delay"}},
        {{0, 8, core::Parity::None, 1}, std::nullopt, {"38500.000 ms", "3.5 chars at 0 Bd"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe_inter_frame_delay(c.line, c.configured), c.expected) << c.line.baud;
}

// One polled serial unit with its connection. Tests change the fields directly and call texts()
// again; texts fetched earlier do not follow the change.
struct InspWorld {
    engine::ConnStatus conn;
    engine::UnitStatus unit;
    std::vector<core::ReadBlock> reads;
    InspWorld() {
        conn.profile.transport = engine::RtuTransport{"/dev/ttyUSB0", {19200, 8, core::Parity::Even, 1}, true};
        conn.profile.timeout_ms = 300;
        conn.profile.max_per_read = 64;
        // The device entry and unit.unit below carry the same number, 4, so both describe one
        // device.
        conn.profile.devices = {engine::DeviceProfile{4, "Meter", "meter.korvelmap.json", std::nullopt, true}};
        unit.unit = 4;
        unit.interval = 1000;
        unit.map_file = "meter.korvelmap.json";
        unit.state = us::Polled{};
    }
    BusInspectorTexts texts(bool no_shared_line = false) {
        // Stays empty for every transport but RTU, which is how the TCP and simulator cases come
        // to have no line settings.
        std::optional<core::LineSettings> line;
        if (const auto* rtu = std::get_if<engine::RtuTransport>(&conn.profile.transport)) line = rtu->line;
        return bus_inspector_texts({conn, unit, line, no_shared_line, reads, core::AddressNotation::Protocol});
    }
};

TEST(BusInspector, SchedulerOfASerialUnit) {
    InspWorld w;
    w.reads = {{0, 10, core::RegisterKind::Holding}, {100, 1, core::RegisterKind::Input},
               {8, 16, core::RegisterKind::Coil}};
    const BusInspectorTexts t = w.texts();
    std::vector<std::string> labels;
    for (const auto& f : t.scheduler) labels.push_back(f.label);
    // Compares the whole list, so the order of the rows is fixed as well as their presence.
    EXPECT_EQ(labels, (std::vector<std::string>{"interval", "timeout", "inter_frame_delay", "backoff", "retries",
                                                "discard_echo", "max_registers_per_read", "reads"}));
    EXPECT_EQ(*insp_field(t.scheduler, "interval"), (BusInspectorField{"interval", "1000 ms", ui::Tone::Number, "connection"}));
    EXPECT_EQ(*insp_field(t.scheduler, "timeout"), (BusInspectorField{"timeout", "300 ms", ui::Tone::Number, "per device"}));
    EXPECT_EQ(*insp_field(t.scheduler, "inter_frame_delay"),
              (BusInspectorField{"inter_frame_delay", "t3.5 \xC2\xB7 2.005 ms", ui::Tone::Number, "default"}));
    EXPECT_EQ(*insp_field(t.scheduler, "backoff"), (BusInspectorField{"backoff", "1, 2, 4, 8 s", ui::Tone::Number, "cap 8 s"}));
    EXPECT_EQ(*insp_field(t.scheduler, "retries"), (BusInspectorField{"retries", "0", ui::Tone::Number, "backoff instead"}));
    EXPECT_EQ(*insp_field(t.scheduler, "discard_echo"),
              (BusInspectorField{"discard_echo", "true", ui::Tone::Keyword, "2-wire adapter echoes"}));
    // The 64 comes from the connection, as no map is loaded yet; the hint names the map file all
    // the same.
    EXPECT_EQ(*insp_field(t.scheduler, "max_registers_per_read"),
              (BusInspectorField{"max_registers_per_read", "64", ui::Tone::Number, "meter.korvelmap.json"}));
    // The last address is start + count − 1: 0 + 10 − 1 = 9 and 8 + 16 − 1 = 23, while a single
    // register shows no range. The literals are split after \x93 because a hex escape takes in all
    // hex digits that follow, so a directly attached 9 or 2 would become part of it.
    EXPECT_EQ(insp_field(t.scheduler, "reads")->value,
              "FC03 0\xE2\x80\x93" "9 (10)\nFC04 100 (1)\nFC01 8\xE2\x80\x93" "23 (16)")
        << "one line per read, in plan order";
    EXPECT_EQ(insp_field(t.scheduler, "reads")->hint, "per cycle");

    // The device's own interval, retries, a configured gap, no echo and the map's own limit.
    w.conn.profile.devices[0].interval_ms = 500;
    w.conn.profile.retries = 2;
    // Microseconds: 5000 reads as 5.000 ms. The "t3.5" prefix belongs to the calculated gap only
    // and goes away here.
    w.conn.profile.inter_frame_us = 5000;
    std::get<engine::RtuTransport>(w.conn.profile.transport).echo = false;
    auto map = std::make_shared<core::Map>();
    // Takes precedence over the connection's 64 once the map is attached to the unit.
    map->max_per_read = 32;
    w.unit.map = map;
    // An empty plan must show a dash, not an empty value.
    w.reads.clear();
    const BusInspectorTexts u = w.texts();
    EXPECT_EQ(insp_field(u.scheduler, "interval")->hint, "device");
    EXPECT_EQ(*insp_field(u.scheduler, "retries"), (BusInspectorField{"retries", "2", ui::Tone::Number, "then backoff"}));
    EXPECT_EQ(*insp_field(u.scheduler, "inter_frame_delay"),
              (BusInspectorField{"inter_frame_delay", "5.000 ms", ui::Tone::Number, "configured"}));
    EXPECT_EQ(*insp_field(u.scheduler, "discard_echo"),
              (BusInspectorField{"discard_echo", "false", ui::Tone::Keyword, "no local echo"}));
    EXPECT_EQ(insp_field(u.scheduler, "max_registers_per_read")->value, "32");
    EXPECT_EQ(insp_field(u.scheduler, "reads")->value, "\xE2\x80\x94");
}

TEST(BusInspector, ModbusTcpHasNoGapAndNoEcho) {
    InspWorld w;
    w.conn.profile.transport = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
    const BusInspectorTexts t = w.texts(true);
    EXPECT_EQ(*insp_field(t.scheduler, "inter_frame_delay"),
              (BusInspectorField{"inter_frame_delay", "n/a on TCP", ui::Tone::Faint, std::nullopt}));
    // The row is left out altogether on TCP, unlike a serial line without echo, which shows
    // "false".
    EXPECT_EQ(insp_field(t.scheduler, "discard_echo"), nullptr);
    // A simulator without line settings reads the same.
    w.conn.profile.transport = engine::SimulatorTransport{};
    EXPECT_EQ(insp_field(w.texts(true).scheduler, "inter_frame_delay")->value, "n/a on TCP");
}

TEST(BusInspector, LiveRows) {
    InspWorld w;
    // Busy time comes first and the unit number last in each entry. Unit 4 therefore reads 412.6,
    // rounded to 413 ms, and the entry of unit 5 must not be mixed in.
    w.conn.statistics.units = {{412.6f, 40.0f, 4}, {100, 10, 5}};
    w.unit.stats.avg_us = 12'340;
    // Zero stands for no figure and shows as a dash, not as "0.0 ms".
    w.unit.stats.p95_us = 0;
    w.unit.stats.ok = 1'234'567;
    w.unit.stats.failed = 0;
    BusInspectorTexts t = w.texts();
    EXPECT_EQ(*insp_field(t.live, "latency_avg"), (BusInspectorField{"latency_avg", "12.3 ms", ui::Tone::Number, std::nullopt}));
    EXPECT_EQ(insp_field(t.live, "latency_p95")->value, "\xE2\x80\x94");
    EXPECT_EQ(*insp_field(t.live, "bus_time"), (BusInspectorField{"bus_time", "413 ms", ui::Tone::Number, "last 10 s"}));
    const BusInspectorField* okfail = insp_field(t.live, "ok \xC2\xB7 fail");
    ASSERT_NE(okfail, nullptr);
    EXPECT_EQ(okfail->value, "1,234,567 \xC2\xB7 0");
    EXPECT_EQ(okfail->tone, ui::Tone::Number);
    // A single failure is enough to turn the row from Number to Warning, however many requests
    // succeeded.
    w.unit.stats.failed = 1;
    EXPECT_EQ(insp_field(w.texts().live, "ok \xC2\xB7 fail")->tone, ui::Tone::Warning) << "one fail";
    // The unit keeps this number for the state cases below, which do not depend on it.
    w.unit.unit = 9;
    EXPECT_EQ(insp_field(w.texts().live, "bus_time")->value, "0 ms") << "no entry";

    struct Case {
        engine::UnitState state;
        bool enabled;
        std::string text;
        ui::Tone tone;
    };
    // The failure count is still 1 here, yet a polled unit reads as Success: the state row looks
    // at the state and the enabled flag only. The last case shows that a cleared flag outranks the
    // state. Exception codes are written as two hex digits.
    const std::vector<Case> cases = {
        {us::Waiting{}, true, "not polled yet", ui::Tone::Faint},
        {us::Polled{}, true, "answering", ui::Tone::Success},
        {us::BackingOff{5, 0}, true, "no reply \xC2\xB7 5 in a row", ui::Tone::Danger},
        {us::Exception{0x0B}, true, "answering \xC2\xB7 exception 0B", ui::Tone::Warning},
        {us::Disabled{}, true, "disabled", ui::Tone::Keyword},
        {us::Polled{}, false, "disabled", ui::Tone::Keyword},
    };
    for (const Case& c : cases) {
        w.unit.state = c.state;
        w.unit.enabled = c.enabled;
        // Copied, because the vector behind front() is gone after this statement. It also requires
        // the state to be the first Live row.
        const BusInspectorField state = w.texts().live.front();
        EXPECT_EQ(state.label, "state");
        EXPECT_EQ(state.value, c.text);
        EXPECT_EQ(state.tone, c.tone) << c.text;
    }
    EXPECT_EQ(bus_inspector_title(41), "Unit 41");
}

// Kept texts equal the texts built anew after every change of what they read, and a section is built
// again only when one of its own inputs changed.
TEST(BusInspector, KeptTextsFollowEveryInput) {
    InspWorld w;
    w.reads = {{0, 10, core::RegisterKind::Holding}, {100, 1, core::RegisterKind::Input}};
    w.conn.statistics.units = {{412.6f, 40.0f, 4}};
    core::AddressNotation notation = core::AddressNotation::Protocol;
    bool no_shared_line = false;
    // Captures by reference and derives the line anew on each call, so every change made by a case
    // reaches the next input, including a switch of transport.
    const auto input = [&]() {
        std::optional<core::LineSettings> line;
        if (const auto* rtu = std::get_if<engine::RtuTransport>(&w.conn.profile.transport)) line = rtu->line;
        return BusInspectorInput{w.conn, w.unit, line, no_shared_line, w.reads, notation};
    };
    BusInspectorCache cache;
    // texts() uses Protocol notation and a shared line, the same as the starting values here. Once
    // the cases change those two, the comparison has to go through input() instead.
    ASSERT_EQ(kept_bus_inspector_texts(cache, input()), w.texts());
    EXPECT_EQ(cache.builds, 2u) << "both sections";

    struct Case {
        const char* what;
        std::function<void()> change;
        std::uint64_t builds;  // sections built again: 0 unchanged, 1 one of them
    };
    auto map = std::make_shared<core::Map>();
    map->max_per_read = 32;
    // The cases add up: none is undone, so each starts from the state left by those before it.
    // Order matters, since the echo and baud cases call std::get on the RTU transport, which
    // throws once "Modbus TCP" has replaced it. The NaN case also affects its successors: NaN is
    // unequal to itself, so a plain == on the busy time would rebuild Live every time and the
    // interval case would count 2 instead of 1. The unit number comes last and feeds both
    // sections, hence 2.
    const std::vector<Case> cases = {
        {"nothing", [] {}, 0},
        {"the connection's revision alone", [&] { ++w.conn.revision; }, 0},
        {"values the inspector does not show", [&] { w.unit.values.resize(3); }, 0},
        {"ok count", [&] { ++w.unit.stats.ok; }, 1},
        {"failures", [&] { w.unit.stats.failed = 2; }, 1},
        {"mean latency", [&] { w.unit.stats.avg_us = 2'500; }, 1},
        {"p95 latency", [&] { w.unit.stats.p95_us = 9'000; }, 1},
        {"state",
         [&] {
             w.unit.state = us::BackingOff{3, 0};
         },
         1},
        {"next attempt only",
         [&] {
             // The failure count stays at 3; the second value alone is enough to have Live built
             // again.
             w.unit.state = us::BackingOff{3, 77};
         },
         1},
        {"enabled", [&] { w.unit.enabled = false; }, 1},
        {"busy time", [&] { w.conn.statistics.units[0].busy_ms = 9.5f; }, 1},
        {"another unit's busy time",
         [&] {
             // The new entry is for unit 7, so the inspected unit 4 keeps its busy time and
             // nothing is rebuilt.
             w.conn.statistics.units.push_back({5, 1, 7});
         },
         0},
        {"busy time not a number", [&] { w.conn.statistics.units[0].busy_ms = std::nanf(""); }, 1},
        {"interval", [&] { w.unit.interval = 250; }, 1},
        {"device's own interval", [&] { w.conn.profile.devices[0].interval_ms = 250; }, 1},
        {"timeout", [&] { w.conn.profile.timeout_ms = 900; }, 1},
        {"retries", [&] { w.conn.profile.retries = 3; }, 1},
        {"inter-frame gap", [&] { w.conn.profile.inter_frame_us = 4000; }, 1},
        {"echo", [&] { std::get<engine::RtuTransport>(w.conn.profile.transport).echo = false; }, 1},
        {"baud", [&] { std::get<engine::RtuTransport>(w.conn.profile.transport).line.baud = 9600; }, 1},
        {"connection's read size", [&] { w.conn.profile.max_per_read = 100; }, 1},
        {"map", [&] { w.unit.map = map; }, 1},
        {"map file", [&] { w.unit.map_file = "other.korvelmap.json"; }, 1},
        {"a read", [&] { w.reads[1].count = 5; }, 1},
        {"one read more",
         [&] {
             w.reads.push_back({8, 16, core::RegisterKind::Coil});
         },
         1},
        {"notation", [&] { notation = core::AddressNotation::Modicon; }, 1},
        {"no shared line", [&] { no_shared_line = true; }, 1},
        {"Modbus TCP",
         [&] {
             // Removes the line settings as well, as input() finds no RTU transport any more.
             w.conn.profile.transport = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
         },
         1},
        {"unit", [&] { w.unit.unit = 5; }, 2},
    };
    for (const Case& c : cases) {
        c.change();
        // Read after the change but before the kept texts are fetched, so the difference counts
        // this case's builds alone. The fresh texts on the other side do not go through the cache.
        // Checking both catches a stale section as well as a needless rebuild.
        const std::uint64_t before = cache.builds;
        EXPECT_EQ(kept_bus_inspector_texts(cache, input()), bus_inspector_texts(input())) << c.what;
        EXPECT_EQ(cache.builds - before, c.builds) << c.what;
    }
}

}  // namespace
}  // namespace korvel::app
