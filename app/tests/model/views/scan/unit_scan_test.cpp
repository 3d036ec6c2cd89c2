// The unit-ID scan's model: the texts and their refusals, the estimate, the time-out advice, the
// progress line, the table rows with their map guess, the cell texts and what the buttons queue.
#include "model/views/scan/unit_scan.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvel/core/sample_maps.hpp"
#include "korvel/engine/line_time.hpp"

namespace korvel::app {
namespace {

namespace eng = korvel::engine;
using eng::scan_params::AddressRanges;
using eng::scan_params::UnitIds;

// Checks the model behind the unit-ID scan, from the texts the user types to the commands the
// buttons queue. read_unit_scan_texts gives either a range or a refusal, and the estimate is built
// from that reading. Scan state from the engine becomes progress texts and a cached table, whose
// rows join each reply with the configured map or a guess. unit_scan_frame gathers these for
// drawing, and apply_unit_scan turns a frame's input into commands or requests kept in the view
// state. The helpers build rows, registers, maps and scans with just the fields a test needs.
const std::string kNoEstimate = "\xE2\x80\x94";

// A unit that replied. holding0 is the word read at holding register 0, or nullopt when the reply
// carried no word; us is the reply time in microseconds.
eng::UnitScanRow us_answered(std::uint8_t unit, std::optional<std::uint16_t> holding0,
                             std::uint32_t us = 900) {
    return eng::UnitScanRow{unit, eng::ScanAnswered{holding0}, us};
}
// An exception is a reply too: such a unit counts as present, though it has no word to guess a map
// from.
eng::UnitScanRow us_exception(std::uint8_t unit, std::uint8_t code) {
    return eng::UnitScanRow{unit, eng::ScanException{code}, 1200};
}

// unit is the unit of measure, such as % or rpm. Left empty, and with no limits set, it gives a
// guess nothing to judge the value by.
core::Register us_holding(std::uint16_t address, std::string name, core::DataType type,
                          std::string unit = {}) {
    core::Register r;
    r.address = address;
    r.name = std::move(name);
    r.kind = core::RegisterKind::Holding;
    r.type = type;
    r.unit = std::move(unit);
    return r;
}

// Takes the vector by value so that each map can be moved into its shared, read-only copy.
// MapFiles is ordered by file name, whatever the order given here.
MapFiles us_maps(std::vector<std::pair<std::string, core::Map>> maps) {
    MapFiles out;
    for (auto& [file, map] : maps) out.emplace(file, std::make_shared<const core::Map>(std::move(map)));
    return out;
}

MapFiles us_sample_maps() {
    return us_maps(core::sample_maps());
}

core::Map us_map_of(std::vector<core::Register> registers) {
    core::Map m;
    m.title = "t";
    m.registers = std::move(registers);
    return m;
}

// done, total and running together decide the progress text: running means probing, stopped short
// of the total means stopped, and stopped at the total means finished.
eng::ScanState us_scan(std::string conn, eng::ScanParams params, std::uint32_t done, std::uint32_t total,
                       bool running) {
    eng::ScanState s;
    s.connection_id = std::move(conn);
    s.params = params;
    s.done = done;
    s.total = total;
    s.running = running;
    return s;
}

TEST(UnitScanTexts, RangesAndRefusals) {
    // A reading holds either a range or the refusal text. Blanks around a number and a leading
    // plus are accepted, but a sign alone or trailing letters are not. Numbers must be checked
    // before they are narrowed: 300 in eight bits would become 44 and pass as a unit ID, and
    // 99999999999 does not fit 32 bits at all. The pair 248 and 5 is reported as a bad from, not
    // as a wrong order.
    const struct {
        const char *from, *to, *timeout;
        UnitScanReading want;
    } cases[] = {
        {"1", "247", "50", UnitScanRange{1, 247, 50}},
        {"+5", "6", "10", UnitScanRange{5, 6, 10}},
        {" 12 ", "12", "5000", UnitScanRange{12, 12, 5000}},
        {"0", "5", "50", std::string("from must be a unit ID from 1 to 247")},
        {"248", "5", "50", std::string("from must be a unit ID from 1 to 247")},
        {"-1", "5", "50", std::string("from must be a unit ID from 1 to 247")},
        {"", "5", "50", std::string("from must be a unit ID from 1 to 247")},
        {"+", "5", "50", std::string("from must be a unit ID from 1 to 247")},
        {"1", "300", "50", std::string("to must be a unit ID from 1 to 247")},
        {"1", "1x", "50", std::string("to must be a unit ID from 1 to 247")},
        {"10", "5", "50", std::string("from is after to")},
        {"1", "5", "9", std::string("timeout must be 10 to 5000 ms")},
        {"1", "5", "5001", std::string("timeout must be 10 to 5000 ms")},
        {"1", "5", "99999999999", std::string("timeout must be 10 to 5000 ms")},
        {"1", "5", "", std::string("timeout must be 10 to 5000 ms")},
        // The first failure wins.
        {"0", "500", "1", std::string("from must be a unit ID from 1 to 247")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_unit_scan_texts(c.from, c.to, c.timeout), c.want)
            << c.from << " " << c.to << " " << c.timeout;
}

TEST(UnitScanTexts, Estimate) {
    // Without line settings the total is the count times the time-out, and halves round up: 1 x 50
    // ms = 0.05 s shows as 0.1 s, and 247 x 50 ms = 12.35 s as 12.4 s. A refused reading gives the
    // em dash of kNoEstimate.
    const struct {
        const char *from, *to, *timeout;
        std::string want;
    } cases[] = {
        {"1", "1", "50", "1 \xC3\x97 50 ms \xE2\x89\x88 0.1 s"},
        {"1", "247", "50", "247 \xC3\x97 50 ms \xE2\x89\x88 12.4 s"},
        {"1", "247", "5000", "247 \xC3\x97 5000 ms \xE2\x89\x88 1235.0 s"},
        {"1", "247", "9", kNoEstimate},
        {"1", "247", "5001", kNoEstimate},
        {"10", "5", "50", kNoEstimate},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unit_scan_estimate(read_unit_scan_texts(c.from, c.to, c.timeout)), c.want) << c.timeout;
}

TEST(UnitScanTexts, EstimateOnASerialLineCountsWhatEachProbeKeepsTheLine) {
    // A probe of an absent unit: the 8-byte request at the line's rate, the time-out from its end, then
    // the quiet after no reply (half the time-out, at least 20 ms) or the inter-frame gap when longer.
    const core::LineSettings even19200{19200, 8, core::Parity::Even, 1};  // 11 bits a character
    // Start bit, 8 data bits and stop bit. The 8-byte request is 80 bits, and 80 / 9600 s = 8333.3
    // µs, rounded up to 8334.
    const core::LineSettings none9600{9600, 8, core::Parity::None, 1};    // 10 bits
    // 88 bits at 1200 baud take 73 333.3 µs, rounded up to 73 334; slow enough for the gap to
    // outlast the quiet time.
    const core::LineSettings even1200{1200, 8, core::Parity::Even, 1};
    const struct {
        const char *from, *to, *timeout;
        std::optional<core::LineSettings> line;
        // The inter-frame gap is an input here, not something the estimate works out from the
        // line.
        std::uint32_t gap_us;
        // What one unanswered probe costs at worst. The row with a refused time-out has 0 here,
        // and that value is not compared.
        std::uint64_t probe_us;
        std::string want;
    } cases[] = {
        // 4 584 + 50 000 + 25 000 µs: 40 probes take 3.18 s, not the 2.0 s of their time-outs alone.
        {"1", "40", "50", even19200, 2005, 79'584, "40 \xC3\x97 80 ms \xE2\x89\x88 3.2 s"},
        {"1", "247", "50", even19200, 2005, 79'584, "247 \xC3\x97 80 ms \xE2\x89\x88 19.7 s"},
        // 8 334 + 200 000 + 100 000 µs.
        {"1", "10", "200", none9600, 4011, 308'334, "10 \xC3\x97 308 ms \xE2\x89\x88 3.1 s"},
        // At 1200 baud the gap (32 084 µs) outlasts the 20 ms quiet: 73 334 + 10 000 + 32 084 µs.
        {"1", "5", "10", even1200, 32'084, 115'418, "5 \xC3\x97 115 ms \xE2\x89\x88 0.6 s"},
        // On a socket a probe costs its time-out.
        {"1", "247", "50", std::nullopt, 0, 50'000, "247 \xC3\x97 50 ms \xE2\x89\x88 12.4 s"},
        {"1", "247", "9", even19200, 2005, 0, kNoEstimate},
    };
    for (const auto& c : cases) {
        const UnitScanReading reading = read_unit_scan_texts(c.from, c.to, c.timeout);
        // The text shows the probe rounded to whole milliseconds, but the total comes from the
        // microseconds: 247 x 79 584 µs = 19.66 s, shown as 19.7 s. Multiplying the displayed 80
        // ms would give 19.76 s and show 19.8 s.
        EXPECT_EQ(unit_scan_estimate(reading, c.line, c.gap_us), c.want) << c.to << " " << c.timeout;
        if (const auto* r = std::get_if<UnitScanRange>(&reading)) {
            // The same figure checked at its source in the engine, so that the estimate and the
            // engine's own cost of a probe cannot drift apart.
            EXPECT_EQ(eng::unit_probe_worst_us(c.line, c.gap_us, r->timeout_ms), c.probe_us) << c.timeout;
        }
    }
}

TEST(UnitScanAdvice, BehindASlowLatencyTimer) {
    eng::ConnStatus conn;
    // The range in the advice runs from the lowest to the highest average: 12 000 and 18 000 µs
    // give 12-18 ms.
    for (std::uint32_t avg : {12'000u, 18'000u, 300u}) {  // the last one is below 1 ms and left out
        eng::UnitStatus u;
        u.stats.avg_us = avg;
        conn.units.push_back(std::move(u));
    }
    const PortDescription ftdi{"ttyUSB0", "FTDI FT232R", true, 16, false};
    // The literal is split after the dash because a hex escape takes in every hex digit that
    // follows: joined, \x93 and 18 would be read as one escape too large for a char. Other texts
    // in this file are split for the same reason.
    const std::string head =
        "Units here answer in 12\xE2\x80\x93"
        "18 ms, 16 of them in the FTDI latency timer. A timeout under ~25 ms "
        "would miss them; ";
    // The figure is the one in the time-out field, whatever the unit fields hold.
    const struct {
        // The text as typed, not a checked range. 5 is below what a scan accepts, yet the advice
        // still quotes it, and a text that is no number drops the figure but keeps the
        // recommendation. 25 itself counts as enough.
        const char* timeout;
        std::string tail;
    } cases[] = {
        {"20", "20 ms would miss them; use at least 25 ms."},
        {"50", "50 ms is the floor that stays fast."},
        {"25", "25 ms is the floor that stays fast."},
        {" 50 ", "50 ms is the floor that stays fast."},
        {"5", "5 ms would miss them; use at least 25 ms."},
        {"", "use at least 25 ms."},
        {"fast", "use at least 25 ms."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unit_scan_timeout_advice(ftdi, conn, c.timeout), head + c.tail) << c.timeout;

    // Each of the following takes away one condition of the advice: a slow latency timer, a known
    // latency, a port description, and units with a measured reply time.
    PortDescription quick = ftdi;
    quick.latency_ms = 2;
    EXPECT_FALSE(unit_scan_timeout_advice(quick, conn, "20"));
    PortDescription unknown = ftdi;
    unknown.latency_known = false;
    EXPECT_FALSE(unit_scan_timeout_advice(unknown, conn, "20"));
    EXPECT_FALSE(unit_scan_timeout_advice(std::nullopt, conn, "20"))
        << "a TCP connection has no port description";
    eng::ConnStatus unpolled;
    // Two units that have never been polled have no average, so there is no range to quote.
    unpolled.units.resize(2);
    EXPECT_FALSE(unit_scan_timeout_advice(ftdi, unpolled, "20"));
}

TEST(UnitScanProgress, Texts) {
    // A null scan means that none is to be shown, and the text functions below must accept it.
    EXPECT_EQ(unit_scan_progress_text(nullptr, 0), "Not run yet");
    auto running = us_scan("a", UnitIds{1, 10, true, 50}, 4, 10, true);
    // Four probes are done, so the fifth is under way: 1 + 4 = 5, counted from the start of the
    // range.
    EXPECT_EQ(unit_scan_progress_text(&running, 0),
              "Probing unit 5 of 1\xE2\x80\x93"
              "10");
    // No 8-bit wrap: 247 + 20 stays at the last unit.
    auto high = us_scan("a", UnitIds{240, 247, true, 50}, 20, 8, true);
    // 240 + 20 = 260 would become 4 in eight bits. The sum has to be made in a wider type and then
    // held at the end of the range, 247.
    EXPECT_EQ(unit_scan_progress_text(&high, 0),
              "Probing unit 247 of 240\xE2\x80\x93"
              "247");
    // Not running with 3 of 10 done: the scan was cut short, so it must not be called finished.
    auto stopped = us_scan("a", UnitIds{1, 10, true, 50}, 3, 10, false);
    EXPECT_EQ(unit_scan_progress_text(&stopped, 0), "Stopped after 3 of 10");
    auto finished = us_scan("a", UnitIds{1, 10, true, 50}, 10, 10, false);
    finished.started_us = 1'000'000;
    // Ages are cut down to whole units, not rounded: 59 s stays in seconds, 60 s becomes 1 min,
    // 3599 s is still 59 min and 3600 s becomes 1 h. In the last row the status time of 500 lies
    // before the end at 1 000 000; the unsigned difference would wrap to a huge age, so it must be
    // held at 0.
    const struct {
        std::uint64_t changed;
        const char* want;
    } ages[] = {
        {1'000'000 + 59'000'000, "Finished 59 s ago"},
        {1'000'000 + 60'000'000, "Finished 1 min ago"},
        {1'000'000 + 3'599'000'000, "Finished 59 min ago"},
        {1'000'000 + 3'600'000'000, "Finished 1 h ago"},
        {500, "Finished 0 s ago"},
    };
    // The end is put at 1 000 000 µs, the base that the table's times are written against.
    finished.finished_us = finished.started_us;
    for (const auto& a : ages) EXPECT_EQ(unit_scan_progress_text(&finished, a.changed), a.want);
    // The age counts from the scan's end, not its start.
    finished.started_us = 1'000'000;
    finished.finished_us = 41'000'000;
    // 50 - 41 = 9 s since the end; counted from the start it would be 49 s.
    EXPECT_EQ(unit_scan_progress_text(&finished, 50'000'000), "Finished 9 s ago");
    EXPECT_EQ(unit_scan_gateway_text(&finished), "");
    // One unit takes the singular, 19 the plural.
    finished.gateway_no_device = 1;
    EXPECT_EQ(unit_scan_gateway_text(&finished), "the gateway reported no device at 1 unit");
    finished.gateway_no_device = 19;
    EXPECT_EQ(unit_scan_gateway_text(&finished), "the gateway reported no device at 19 units");
    EXPECT_EQ(unit_scan_gateway_text(nullptr), "");
    // 3 of 10. The next line has 20 done of 8, which would be 2.5 and is held at 1 so that a
    // progress bar cannot overrun; null gives 0 without dividing.
    EXPECT_FLOAT_EQ(unit_scan_progress_fraction(&stopped), 0.3f);
    EXPECT_FLOAT_EQ(unit_scan_progress_fraction(&high), 1.0f);
    EXPECT_FLOAT_EQ(unit_scan_progress_fraction(nullptr), 0.0f);
}

TEST(UnitScanProgress, Remarks) {
    const std::string estimate = "247 \xC3\x97 50 ms \xE2\x89\x88 12.4 s";
    eng::SimulatorTransport sim;
    // Whether there is a line decides the remark: a plain socket gets the transaction text, while
    // a serial line, real or behind a gateway, gets the worst case.
    EXPECT_EQ(unit_scan_remark(eng::TcpTransport{"h", 502}, estimate),
              "each probe is its own socket transaction");
    EXPECT_EQ(unit_scan_remark(sim, estimate), "each probe is its own socket transaction");
    // Line settings turn the simulator into a paced line, so its remark changes to the worst case.
    sim.line = core::LineSettings{};
    // The remark takes the time after the approximation sign of the estimate, 12.4 s, and does not
    // calculate it again.
    EXPECT_EQ(unit_scan_remark(sim, estimate), "worst case 12.4 s");
    EXPECT_EQ(unit_scan_remark(eng::RtuTransport{}, estimate), "worst case 12.4 s");
    // kNoEstimate has no such sign, so the dash is used whole.
    EXPECT_EQ(unit_scan_remark(eng::RtuOverTcpTransport{}, kNoEstimate), "worst case " + kNoEstimate);
}

TEST(UnitScanShown, OnlyThisConnectionsUnitScan) {
    std::optional<eng::ScanState> none;
    EXPECT_EQ(shown_unit_scan(none, "a"), nullptr);
    EXPECT_FALSE(scan_running_here(none, "a"));
    std::optional<eng::ScanState> units = us_scan("a", UnitIds{}, 0, 247, true);
    // The result points into the optional passed in, so it is valid only as long as that scan
    // state stays in place.
    EXPECT_EQ(shown_unit_scan(units, "a"), &*units);
    EXPECT_TRUE(scan_running_here(units, "a"));
    // "a" is a prefix of "ab"; comparing just the beginnings would show another connection's scan.
    EXPECT_EQ(shown_unit_scan(units, "ab"), nullptr) << "the id matches in full";
    EXPECT_FALSE(scan_running_here(units, "ab"));
    // A probe on this connection hides the rows but still makes the button Stop.
    std::optional<eng::ScanState> probe = us_scan("a", AddressRanges{1, 200, 10}, 0, 80, true);
    EXPECT_EQ(shown_unit_scan(probe, "a"), nullptr);
    EXPECT_TRUE(scan_running_here(probe, "a"));
}

TEST(UnitScanGuess, TheColdRoomMapForASimulatedColdRoom) {
    const MapFiles maps = us_sample_maps();
    // The simulator's room temperature of about −18.4 °C: the raw word −184 lies outside −60..150, its
    // scaled value inside.
    const auto guess = guess_unit_map(us_answered(10, 0xFF48), maps);
    // 0xFF48 is 65352 unsigned, or 65352 - 65536 = -184 signed. At a scale of 0.1 that is -18.4,
    // inside the limits. The note prints the value with the typographic minus sign, not a hyphen.
    ASSERT_TRUE(guess);
    EXPECT_EQ(guess->file, core::kColdRoomMapFile);
    EXPECT_EQ(guess->note,
              "0xFF48 = \xE2\x88\x92"
              "18.4 at \xC3\x97"
              "0.1, like temp_room");
}

TEST(UnitScanGuess, Decisions) {
    // The base register: a percentage, so 50 is plausible and 101 is not. The registers after it
    // each change what decides a guess.
    core::Register level = us_holding(0, "level", core::DataType::of(core::DataTypeKind::Uint16), "%");
    // The sentinel marks a word that stands for no value. It has to be compared with the word read
    // as the register's type: 0xFFFF is 65535 unsigned, but -1 signed.
    level.sentinel = {65535};
    core::Register tenfold = level;
    tenfold.name = "tenfold";
    // The raw word 50 fits a percentage, but 50 x 10 = 500 does not, which shows that the check
    // uses the scaled value.
    tenfold.scale = core::Scale{core::ScaleKind::Mul, 10};
    tenfold.sentinel.clear();
    core::Register limited = us_holding(0, "speed", core::DataType::of(core::DataTypeKind::Int16), "rpm");
    // The register's own limits are used for the check: 2500 lies between -100 and 3000.
    limited.min = -100;
    limited.max = 3000;
    core::Register tenths = us_holding(0, "volts", core::DataType::of(core::DataTypeKind::Uint16), "V");
    // 2301 / 10 = 230.1. The note names the scale with a division sign here and with a
    // multiplication sign for a factor.
    tenths.scale = core::Scale{core::ScaleKind::Div, 10};
    // Float32 takes two registers, and the scan has read just the word at holding 0, so there is
    // no whole value to judge.
    core::Register wide = us_holding(0, "energy", core::DataType::of(core::DataTypeKind::Float32), "%");
    core::Register no_unit = us_holding(0, "count", core::DataType::of(core::DataTypeKind::Uint16));
    // The same address and unit, but an input register: the scan's word came from holding
    // registers and says nothing about it.
    core::Register input0 = level;
    input0.kind = core::RegisterKind::Input;
    core::Register coil;
    coil.kind = core::RegisterKind::Coil;
    coil.name = "relay";
    coil.type = core::DataType::of(core::DataTypeKind::Bool);

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, core::Map>> maps;
        eng::UnitScanRow row;
        std::optional<UnitMapGuess> want;
    };
    // Signed words are converted first: 0xFFCE is 65486 - 65536 = -50, within the limits of speed.
    // Among several maps the order of the names counts, not that of insertion: a.json is tried
    // first and fails at 500, then b.json passes before c.json is reached. Exception 02 suggests a
    // map whose registers are all coils; one holding register rules the map out, and so does
    // having no registers, where an all-of test alone would be true. Exception 03 gives no guess.
    const Case cases[] = {
        {"a percentage in range",
         {{"a.json", us_map_of({level})}},
         us_answered(1, 50),
         UnitMapGuess{"a.json", "0x0032 = 50, like level"}},
        {"out of the unit's range", {{"a.json", us_map_of({level})}}, us_answered(1, 101), std::nullopt},
        {"a sentinel, read unsigned", {{"a.json", us_map_of({level})}}, us_answered(1, 0xFFFF), std::nullopt},
        {"the raw word fits but the scaled value does not",
         {{"a.json", us_map_of({tenfold})}},
         us_answered(1, 50),
         std::nullopt},
        {"the register's own limits",
         {{"a.json", us_map_of({limited})}},
         us_answered(1, 2500),
         UnitMapGuess{"a.json", "0x09C4 = 2500, like speed"}},
        {"a negative value within the limits",
         {{"a.json", us_map_of({limited})}},
         us_answered(1, 0xFFCE),
         UnitMapGuess{"a.json",
                      "0xFFCE = \xE2\x88\x92"
                      "50, like speed"}},
        {"a divisor",
         {{"a.json", us_map_of({tenths})}},
         us_answered(1, 2301),
         UnitMapGuess{"a.json",
                      "0x08FD = 230.1 at \xC3\xB7"
                      "10, like volts"}},
        {"a two-word type", {{"a.json", us_map_of({wide})}}, us_answered(1, 50), std::nullopt},
        {"no unit and no limits", {{"a.json", us_map_of({no_unit})}}, us_answered(1, 50), std::nullopt},
        {"no holding register at 0", {{"a.json", us_map_of({input0})}}, us_answered(1, 50), std::nullopt},
        {"the first passing map in file-name order",
         {{"b.json", us_map_of({level})}, {"a.json", us_map_of({tenfold})}, {"c.json", us_map_of({level})}},
         us_answered(1, 50),
         UnitMapGuess{"b.json", "0x0032 = 50, like level"}},
        {"a reply without words",
         {{"a.json", us_map_of({level})}},
         us_answered(1, std::nullopt),
         std::nullopt},
        {"exception 02 and a coil-only map",
         {{"a.json", us_map_of({level})}, {"coils.json", us_map_of({coil})}},
         us_exception(4, 2),
         UnitMapGuess{"coils.json", "holding 0 does not exist; a coil-only module answers 02"}},
        {"exception 02 without a coil-only map",
         {{"a.json", us_map_of({level, coil})}},
         us_exception(4, 2),
         std::nullopt},
        {"an empty map is not coil-only", {{"e.json", us_map_of({})}}, us_exception(4, 2), std::nullopt},
        {"exception 03", {{"coils.json", us_map_of({coil})}}, us_exception(4, 3), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(guess_unit_map(c.row, us_maps(c.maps)), c.want);
    }

    // A map that failed to load is passed over.
    MapFiles broken;
    // A MapFiles value is either a loaded map or the text of its load error, so the guess has to
    // check which one it holds. This broken file sorts first and must not end the search.
    broken.emplace("a.json", std::string("line 1: not JSON"));
    broken.emplace("b.json", std::make_shared<const core::Map>(us_map_of({level})));
    EXPECT_EQ(guess_unit_map(us_answered(1, 50), broken),
              (UnitMapGuess{"b.json", "0x0032 = 50, like level"}));
}

TEST(UnitScanRows, ConfiguredUnitsAndGuesses) {
    eng::ConnStatus conn;
    eng::UnitStatus known;
    known.unit = 2;
    known.map_file = "pump.korvelmap.json";
    conn.units.push_back(known);
    const MapFiles maps = us_sample_maps();
    // Rows keep the order of the replies. Unit 2 is already configured, so its own map is shown
    // and no guess is made, although unit 10 has the same word and gets one.
    const auto rows = build_unit_scan_rows(
        {us_answered(2, 0xFF48), us_answered(10, 0xFF48), us_answered(11, 0x7FFF)}, conn, maps);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].configured_map, "pump.korvelmap.json");
    EXPECT_FALSE(rows[0].guessed_map) << "no guess for a configured unit";
    EXPECT_EQ(rows[1].configured_map, std::nullopt);
    EXPECT_EQ(rows[1].guessed_map, std::string(core::kColdRoomMapFile));
    // No sample map accepts 0x7FFF: for the cold room it would be 32767 x 0.1 = 3276.7.
    EXPECT_EQ(rows[2].guessed_map, std::nullopt);
    EXPECT_EQ(rows[2].note, "");
    EXPECT_EQ(rows[2].row.unit, 11);
}

TEST(UnitScanRows, RebuiltOnlyWhenTheKeyMoves) {
    eng::ConnStatus conn;
    ScanViewState state{"a"};
    auto scan = us_scan("a", UnitIds{}, 1, 247, true);
    scan.unit_rows = {us_answered(1, 5)};
    refresh_unit_scan_rows(state, &scan, conn, {}, 7);
    ASSERT_EQ(state.unit_rows.size(), 1u);
    // The key is the status revision and the number of unit rows, here revision 7 and one row.
    EXPECT_EQ(state.rows_key, (UnitScanRowsKey{7, 1}));
    // A mark that a rebuild would wipe out, which makes it visible whether the cache was reused.
    state.unit_rows[0].note = "kept";
    refresh_unit_scan_rows(state, &scan, conn, {}, 7);
    EXPECT_EQ(state.unit_rows[0].note, "kept") << "same key: the cache stays";
    refresh_unit_scan_rows(state, &scan, conn, {}, 8);
    EXPECT_EQ(state.unit_rows[0].note, "") << "the revision moved";
    refresh_unit_scan_rows(state, nullptr, conn, {}, 9);
    // With no scan to show, the key is dropped along with the rows, so the next scan is rebuilt
    // even if its revision and row count match the old ones.
    EXPECT_TRUE(state.unit_rows.empty());
    EXPECT_FALSE(state.rows_key);
}

TEST(UnitScanCells, TextsAndLooks) {
    // 1499 µs shows as 1 ms and the 1500 µs of the next row as 2 ms: latency is rounded to the
    // nearest millisecond, halves up.
    const UnitScanTableRow configured{"pump.korvelmap.json", std::nullopt, "", us_answered(2, 0xAB, 1499)};
    const UnitScanTableRow guessed{std::nullopt, "vfd.json", "0x0032 = 50, like level",
                                   us_answered(10, 50, 1500)};
    const UnitScanTableRow coils{std::nullopt, "coils.json", "a coil-only module answers 02",
                                 us_exception(12, 2)};
    // The largest 32-bit value. Adding 500 for the rounding in 32 bits would wrap to 499 and show
    // 0 ms; the sum needs a wider type to give 4294967 ms.
    const UnitScanTableRow unknown{std::nullopt, std::nullopt, "",
                                   us_answered(14, std::nullopt, 4294967295u)};
    using C = UnitScanColumn;
    using ui::Glyph;
    using ui::Tone;
    const GlyphTone ok{Glyph::CircleCheck, Tone::Success};
    // A warning shape in the success tone, because a unit that answers with an exception is still
    // present.
    const GlyphTone exception{Glyph::TriangleAlert, Tone::Success};
    const struct {
        const UnitScanTableRow* row;
        UnitScanColumn column;
        std::string text;
        // The look holds tone, icon and flags apart from the text. For a guessed map it also
        // carries the note that explains the guess.
        UnitScanCellLook look;
    } cases[] = {
        {&configured, C::Unit, "2", {Tone::Number}},
        {&configured, C::Reply, "ok", {Tone::Text, ok}},
        {&coils, C::Reply, "exception 02 \xE2\x86\x92 present", {Tone::Text, exception}},
        {&configured, C::Latency, "1 ms", {Tone::Number}},
        {&guessed, C::Latency, "2 ms", {Tone::Number}},
        {&unknown, C::Latency, "4294967 ms", {Tone::Number}},
        {&configured, C::Holding0, "0x00AB", {Tone::Number}},
        {&unknown, C::Holding0, "\xE2\x80\x94", {Tone::Faint}},
        {&coils, C::Holding0, "\xE2\x80\x94", {Tone::Faint}},
        {&configured, C::MapGuess, "pump.korvelmap.json \xC2\xB7 configured", {Tone::Muted, {}, true}},
        {&guessed, C::MapGuess, "vfd.json?", {Tone::Keyword, {}, true, "0x0032 = 50, like level"}},
        {&unknown, C::MapGuess, "unknown", {Tone::Faint}},
        {&configured, C::Action, "Open", {Tone::Text, {}, false, {}, true}},
        {&guessed, C::Action, "Add as device", {Tone::Text}},
        {&unknown, C::Action, "Add as device", {Tone::Text}},
    };
    for (const auto& c : cases) {
        std::string text;
        // The text is written to the argument and the look is returned, so both must be checked
        // after the one call.
        EXPECT_EQ(unit_scan_cell(*c.row, c.column, text), c.look) << c.text;
        EXPECT_EQ(text, c.text);
    }
}

TEST(UnitScanFrameTexts, WhatEachStateOfTheScanShows) {
    eng::ConnStatus conn;
    // The empty braces leave the line settings at their defaults, which the estimate below relies
    // on as 9600 8N1.
    conn.profile.transport = eng::RtuTransport{"/dev/ttyUSB0", {}};
    eng::UnitStatus slow;
    slow.unit = 2;
    slow.stats.avg_us = 18'000;
    conn.units.push_back(slow);
    eng::SharedState status;
    status.revision = 4;
    status.changed_at = 90'000'000;

    ScanViewState state{"line"};
    state.to_text = "20";
    // Building the frame also refreshes the cached rows in state, so it is more than a read.
    UnitScanFrame f = unit_scan_frame(state, conn, status, {});
    EXPECT_FALSE(f.running);
    EXPECT_EQ(f.button_label, "Start");
    // 9600 8N1: 8.3 ms of request, the 50 ms time-out and 25 ms of quiet for each probe.
    EXPECT_EQ(f.estimate, "20 \xC3\x97 83 ms \xE2\x89\x88 1.7 s");
    // The form's texts, label and estimate are ready before any scan; what describes a scan has
    // its resting value.
    EXPECT_EQ(f.shown, nullptr);
    EXPECT_EQ(f.progress, "Not run yet");
    EXPECT_EQ(f.present, "");
    EXPECT_EQ(f.remark, "worst case 1.7 s");
    EXPECT_FLOAT_EQ(f.fraction, 0);
    EXPECT_EQ(f.empty_title, "No scan yet");
    EXPECT_FALSE(f.advice) << "the port is not described yet";

    // A scan under way behind an FTDI adapter at 16 ms.
    state.port_description = PortDescription{"ttyUSB0", "FTDI FT232R", true, 16, false};
    // The port is described now and unit 2 averages 18 ms, so the advice appears along with the
    // running scan.
    status.scan = us_scan("line", UnitIds{1, 20, true, 50}, 5, 20, true);
    status.scan->unit_rows = {us_answered(2, 7), us_exception(9, 2)};
    f = unit_scan_frame(state, conn, status, {});
    EXPECT_TRUE(f.running);
    EXPECT_EQ(f.button_label, "Stop");
    EXPECT_EQ(f.shown, &*status.scan);
    EXPECT_EQ(f.progress, "Probing unit 6 of 1\xE2\x80\x93"
                          "20");
    // Both rows count, the exception from unit 9 as well as the normal reply from unit 2.
    EXPECT_EQ(f.present, "2");
    EXPECT_FLOAT_EQ(f.fraction, 0.25f);
    // The title follows from there being a scan, not from its rows: two units are present here and
    // it is set all the same. It is meant for an empty table.
    EXPECT_EQ(f.empty_title, "No unit answered");
    ASSERT_TRUE(f.advice);
    EXPECT_NE(f.advice->find("50 ms is the floor that stays fast."), std::string::npos) << *f.advice;
    ASSERT_EQ(state.unit_rows.size(), 2u) << "the table follows the engine's rows";
    EXPECT_EQ(state.unit_rows[0].configured_map, "");
    // The status revision 4 set above, and the two rows.
    EXPECT_EQ(state.rows_key, (UnitScanRowsKey{4, 2}));

    // A probe on this connection: no rows of it, but the button stops it.
    status.scan = us_scan("line", AddressRanges{2, 200, 10}, 0, 80, true);
    // The revision is still 4, yet the rows must go: a null shown scan clears them without regard
    // to the key.
    f = unit_scan_frame(state, conn, status, {});
    EXPECT_TRUE(f.running);
    EXPECT_EQ(f.shown, nullptr);
    EXPECT_TRUE(state.unit_rows.empty());
    EXPECT_EQ(f.progress, "Not run yet");
}

TEST(UnitScanButtons, StartStopOpenAndAdd) {
    ScanViewState state{"plc"};
    state.from_text = "3";
    state.to_text = "9";
    state.timeout_text = "80";
    state.exceptions_count = false;
    state.error_text = "old";
    // The last argument says whether a scan is running on this connection, and so whether the
    // button means start or stop.
    ViewOutcome out = apply_unit_scan(state, UnitScanInput{.start_stop = true}, false);
    ASSERT_EQ(out.commands.size(), 1u);
    const auto& start = std::get<eng::cmd::StartScan>(out.commands[0]);
    EXPECT_EQ(start.conn, "plc");
    EXPECT_EQ(std::get<UnitIds>(start.params), (UnitIds{3, 9, false, 80}));
    // A Start that goes through clears the refusal left by an earlier one.
    EXPECT_FALSE(state.error_text);

    // The switch flipped in the frame of the click counts for that Start.
    out = apply_unit_scan(state, UnitScanInput{.start_stop = true, .exceptions_count = true}, false);
    ASSERT_EQ(out.commands.size(), 1u);
    EXPECT_EQ(std::get<UnitIds>(std::get<eng::cmd::StartScan>(out.commands[0]).params),
              (UnitIds{3, 9, true, 80}));
    EXPECT_TRUE(state.exceptions_count);
    // The switch alone changes the state and queues nothing; it stays off for the probe cases
    // below.
    out = apply_unit_scan(state, UnitScanInput{.exceptions_count = false}, false);
    EXPECT_TRUE(out.commands.empty());
    EXPECT_FALSE(state.exceptions_count);

    // The probe picked goes with the Start of its frame and every one after; a pick past the list is
    // ignored.
    struct ProbeCase {
        std::uint8_t pick;
        // The choice the state must hold afterwards, which differs from the pick when that is out
        // of range.
        std::uint8_t choice;
        core::RegisterKind kind;
    };
    // The order matters, since the state carries over: the pick of 3 is ignored and leaves the 2
    // of the case before it, so Coil is expected again. The 0 at the end shows that the first
    // choice can be picked again and is not taken for no pick.
    for (const ProbeCase& c : {ProbeCase{1, 1, core::RegisterKind::Input}, ProbeCase{2, 2, core::RegisterKind::Coil},
                               ProbeCase{3, 2, core::RegisterKind::Coil},
                               ProbeCase{0, 0, core::RegisterKind::Holding}}) {
        out = apply_unit_scan(state, UnitScanInput{.start_stop = true, .probe = c.pick}, false);
        EXPECT_EQ(state.probe_choice, c.choice) << int(c.pick);
        ASSERT_EQ(out.commands.size(), 1u);
        UnitIds expected{3, 9, false, 80};
        expected.probe = c.kind;
        EXPECT_EQ(std::get<UnitIds>(std::get<eng::cmd::StartScan>(out.commands[0]).params), expected)
            << int(c.pick);
    }
    // A stored choice outside the list falls back to Holding instead of reading past the table.
    EXPECT_EQ(unit_scan_probe_kind(7), core::RegisterKind::Holding);

    // From is still 3, so a to of 2 puts the range in the wrong order.
    state.to_text = "2";
    out = apply_unit_scan(state, UnitScanInput{.start_stop = true}, false);
    EXPECT_TRUE(out.commands.empty());
    EXPECT_EQ(state.error_text, "from is after to");

    // The texts are still refused, but a running scan must be stoppable whatever the form says, so
    // the stop comes before the reading.
    out = apply_unit_scan(state, UnitScanInput{.start_stop = true}, true);
    ASSERT_EQ(out.commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<eng::cmd::CancelScan>(out.commands[0]));

    // Rows put straight into the cache, one each for a configured, a guessed and an unknown unit;
    // apply_unit_scan takes them from the state by index.
    state.unit_rows = {UnitScanTableRow{"m.json", std::nullopt, "", us_answered(4, 1)},
                       UnitScanTableRow{std::nullopt, "g.json", "n", us_answered(5, 1)},
                       UnitScanTableRow{std::nullopt, std::nullopt, "", us_answered(6, 1)}};
    apply_unit_scan(state, UnitScanInput{.open_row = 0}, false);
    EXPECT_EQ(state.pending_open_unit, 4);
    apply_unit_scan(state, UnitScanInput{.add_row = 1}, false);
    ASSERT_TRUE(state.pending_add_device);
    EXPECT_EQ(state.pending_add_device->unit, 5);
    // The guessed map goes along with the request, so the new device starts with it.
    EXPECT_EQ(state.pending_add_device->map_file, "g.json");
    apply_unit_scan(state, UnitScanInput{.add_row = 2}, false);
    EXPECT_EQ(state.pending_add_device->unit, 6);
    EXPECT_EQ(state.pending_add_device->map_file, "");
    // Cleared so that the last check cannot pass or fail on the request left by row 2. Row 3 is
    // one past the three rows.
    state.pending_add_device.reset();
    apply_unit_scan(state, UnitScanInput{.add_row = 3}, false);
    EXPECT_FALSE(state.pending_add_device) << "a row that is gone asks nothing";
}

}  // namespace
}  // namespace korvel::app
