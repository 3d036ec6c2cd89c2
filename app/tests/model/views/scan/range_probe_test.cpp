// The address-range probe without a frame: the step, which scan is shown, the table rows and the
// addresses the map lacks, the coverage lanes and bars, the cell texts, and Add to map writing the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "korvel/core/map_json.hpp"
#include "model/views/scan/range_probe.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using core::RegisterKind;
using engine::RangeAnswered;
using engine::RangeProbeRow;
using engine::ScanException;

// Sets four fields and leaves the rest of core::Register at its defaults. A caller that gives no
// type gets uint16 whatever the kind, so a coil built this way is not a Bool register unless the
// test passes that type.
core::Register probe_test_register(RegisterKind kind, std::uint16_t address, std::string name,
                                   core::DataType type = core::DataType::of(core::DataTypeKind::Uint16)) {
    core::Register r;
    r.kind = kind;
    r.address = address;
    r.name = std::move(name);
    r.type = type;
    return r;
}

// Holding registers 0-49 as uint16, and an input register named reg_60.
core::Map probe_test_map() {
    // The counts in the tests rest on this content: 51 registers, with holding 0-49 covered. A
    // holding run 0-99 therefore misses 50 addresses, 50-99. The input register sits in another
    // table and covers no holding address, but its name reg_60 is the one an added holding
    // register at address 60 would otherwise get.
    core::Map m;
    m.title = "Probe test";
    for (std::uint16_t a = 0; a < 50; ++a)
        m.registers.push_back(probe_test_register(RegisterKind::Holding, a, "h" + std::to_string(a)));
    m.registers.push_back(probe_test_register(RegisterKind::Input, 60, "reg_60"));
    return m;
}

// Holding 0-99 answered, exception 02 above; nothing else answered.
std::vector<RangeProbeRow> probe_test_runs() {
    // Input is left out on purpose, which gives the tests a kind with no run at all next to kinds
    // that have a run ending in an exception. The runs stand in a different order from the table
    // rows, so a test that compares rows also checks the reordering.
    return {
        {RegisterKind::Coil, 0, 199, ScanException{2}},
        {RegisterKind::Discrete, 0, 199, ScanException{2}},
        {RegisterKind::Holding, 0, 99, RangeAnswered{}},
        {RegisterKind::Holding, 100, 199, ScanException{2}},
    };
}

TEST(ProbeStep, ReadsOneTo125) {
    // The accepted texts show that spaces around the number, a plus sign and leading zeros are
    // allowed, and that 007 is read as decimal 7. A space between digits, a lone plus sign, a hex
    // prefix and a number too large for the range all give no step.
    const struct {
        const char* text;
        std::optional<std::uint16_t> step;
    } cases[] = {
        {"10", 10},
        {" 125 ", 125},
        {"+7", 7},
        {"1", 1},
        {"007", 7},
        {"0", std::nullopt},
        {"126", std::nullopt},
        {"-5", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1 0", std::nullopt},
        {"99999999", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        // The same table drives the parser and the description, so the two must agree on every
        // text: a step that parses is printed back as a plain number (" 125 " becomes 125), and
        // one that does not parse is shown as a question mark.
        EXPECT_EQ(parse_probe_step(c.text), c.step) << c.text;
        const std::string shown = c.step ? std::to_string(*c.step) : "?";
        // The literal is split after \x93 because a hex escape takes in all hex digits that follow
        // it. Joined to "199" it would no longer be the last byte of the UTF-8 en dash. The other
        // literals below are split for the same reason wherever a digit follows the dash.
        EXPECT_EQ(probe_description(c.text),
                  "Probes 0\xE2\x80\x93"
                  "199 of each kind in blocks of " +
                      shown)
            << c.text;
    }
}

TEST(ProbeStep, ProbeQueuesTheAddressRangeScanOnlyForAValidStep) {
    ScanViewState state;
    state.step_text = "125";
    ViewOutcome out = probe_start(state, "bench", 7);
    // Asserted rather than expected, because the next line indexes the first command and would
    // read past the end of an empty list.
    ASSERT_EQ(out.commands.size(), 1u);
    const auto& start = std::get<engine::cmd::StartScan>(out.commands[0]);
    EXPECT_EQ(start.conn, "bench");
    // The parameters are the unit passed in (7), the address count and the step parsed from the
    // text. The count 200 matches the range 0-199 that the description promises.
    EXPECT_EQ(start.params, (engine::ScanParams{engine::scan_params::AddressRanges{7, 200, 125}}));
    EXPECT_FALSE(out.toast);

    // One value below the range, one above it, a negative number and a text without digits: each
    // must leave the command list empty, so that no scan starts with a step the parser refused.
    for (const char* bad : {"0", "126", "-5", "abc"}) {
        state.step_text = bad;
        EXPECT_TRUE(probe_start(state, "bench", 7).commands.empty()) << bad;
    }
}

TEST(ProbeHeader, FitsOnOneRowAndShowsTheDescriptionWithFortyPixelsLeft) {
    // The arguments are the row width, the width of the controls, the gap and the wanted width of
    // the description. What is left for the description is 500 - 400 - 8 = 92, less than the 300
    // it wants, so it gets 92.
    EXPECT_EQ(fit_probe_header(500, 400, 8, 300), (ProbeHeaderFit{true, 92}));
    // Here 900 - 400 - 8 = 492 is left, but the description takes no more than its own 300.
    EXPECT_EQ(fit_probe_header(900, 400, 8, 300), (ProbeHeaderFit{true, 300}));
    // The two sides of the limit: 448 leaves exactly 40 pixels, which is still shown, while 447
    // leaves 39 and the description is dropped with width 0. The controls stay on one row in both
    // cases.
    EXPECT_EQ(fit_probe_header(448, 400, 8, 300), (ProbeHeaderFit{true, 40}));
    EXPECT_EQ(fit_probe_header(447, 400, 8, 300), (ProbeHeaderFit{true, 0}));
    // One pixel less than the controls need, so the row no longer fits and the first member turns
    // false.
    EXPECT_EQ(fit_probe_header(399, 400, 8, 300), (ProbeHeaderFit{false, 0}));
}

TEST(ProbeDevices, LabelsAndAnIndexOutOfRangeGoesBackToTheFirst) {
    engine::ConnStatus conn;
    // The units are sized before any pointer to them is compared. probe_device returns a pointer
    // into this vector, and a later resize could move the elements.
    conn.units.resize(2);
    conn.units[0].unit = 1;
    conn.units[0].name = "Cold room";
    conn.units[1].unit = 12;
    conn.units[1].name = "Pump";
    EXPECT_EQ(probe_device_labels(conn),
              (std::vector<std::string>{"1 \xC2\xB7 Cold room", "12 \xC2\xB7 Pump"}));
    ScanViewState state;
    state.device_index = 1;
    EXPECT_EQ(probe_device(state, conn), &conn.units[1]);
    state.device_index = 5;
    EXPECT_EQ(probe_device(state, conn), &conn.units[0]);
    // The lookup also writes the corrected index back into the state, so with two units an index
    // of 5 is stored as 0 and not merely read as 0.
    EXPECT_EQ(state.device_index, 0u);
    conn.units.clear();
    // With no units there is no first device to go back to, so the result is null and a caller has
    // to check for it.
    EXPECT_EQ(probe_device(state, conn), nullptr);
}

TEST(ProbeShown, OnlyTheAddressRangeProbeOfThisConnectionAndUnit) {
    std::optional<engine::ScanState> scan;
    // With no scan at all the result is null, so the optional is not read before it holds a value.
    EXPECT_EQ(shown_probe(scan, "bench", 3), nullptr);
    scan.emplace();
    scan->connection_id = "bench";
    scan->params = engine::scan_params::AddressRanges{3, 200, 10};
    // The returned pointer refers to the scan inside the optional and not to a copy, so it is
    // valid only as long as that scan is.
    EXPECT_EQ(shown_probe(scan, "bench", 3), &*scan);
    EXPECT_EQ(shown_probe(scan, "bench", 4), nullptr);
    EXPECT_EQ(shown_probe(scan, "other", 3), nullptr);
    // The connection still matches; the kind of parameters alone makes the scan unsuitable. A
    // unit-ID scan must not be drawn as an address probe.
    scan->params = engine::scan_params::UnitIds{};
    EXPECT_EQ(shown_probe(scan, "bench", 3), nullptr);
}

TEST(ProbeMap, TheCacheFirstThenTheEnginesMap) {
    Store store;
    engine::UnitStatus device;
    device.map_file = "a.korvelmap.json";
    // Neither the cache nor the device has a map yet, and the name of a map file alone is not
    // enough to get one.
    EXPECT_EQ(probe_map(store, device), nullptr);
    auto engine_map = std::make_shared<const core::Map>(probe_test_map());
    device.map = engine_map;
    EXPECT_EQ(probe_map(store, device), engine_map);
    // A cache entry is either a map or the text of a load error. An error text does not count as a
    // map, so the lookup falls through to the map the engine holds.
    store.map_files["a.korvelmap.json"] = std::string("line 1: broken");
    EXPECT_EQ(probe_map(store, device), engine_map);
    // An empty map is used so that it differs plainly from the engine's. It still wins: what
    // counts is that the file loaded, not that it has registers.
    auto cached = std::make_shared<const core::Map>(core::Map{});
    store.map_files["a.korvelmap.json"] = cached;
    EXPECT_EQ(probe_map(store, device).get(), cached.get());
}

TEST(ProbeCoverageOfAMap, RegistersCoverTheWordsOfTheirTypeAndBitsTheirAddress) {
    core::Map m;
    // The last register is a uint32 at 65535, whose second word would lie at 65536, beyond the
    // 16-bit address range. It must cover 65535 alone and must not wrap round to address 0.
    m.registers = {
        probe_test_register(RegisterKind::Holding, 10, "f", core::DataType::of(core::DataTypeKind::Float32)),
        probe_test_register(RegisterKind::Holding, 20, "d", core::DataType::of(core::DataTypeKind::Float64)),
        probe_test_register(RegisterKind::Input, 30, "s", core::DataType::ascii(5)),
        probe_test_register(RegisterKind::Input, 40, "e", core::DataType::ascii(0)),
        probe_test_register(RegisterKind::Input, 50, "b", core::DataType::of(core::DataTypeKind::Bits)),
        probe_test_register(RegisterKind::Coil, 5, "c", core::DataType::of(core::DataTypeKind::Bool)),
        probe_test_register(RegisterKind::Holding, 65535, "top",
                            core::DataType::of(core::DataTypeKind::Uint32)),
    };
    const ProbeCoverage c(&m);
    // Each case asks how many addresses of first to last, both included, the map lacks in that
    // table. For holding 9-12 the float32 at 10 covers 10 and 11, which leaves 9 and 12, so the
    // answer is 2. An ascii register holds two characters a word, so five characters round up to
    // three words, 30-32.
    const struct {
        RegisterKind kind;
        std::uint16_t first, last;
        std::uint64_t missing;
    } cases[] = {
        {RegisterKind::Holding, 10, 11, 0},  // float32 covers two words
        {RegisterKind::Holding, 9, 12, 2},
        {RegisterKind::Holding, 20, 23, 0},  // float64 four
        {RegisterKind::Holding, 24, 24, 1},
        {RegisterKind::Input, 30, 32, 0},  // ascii:5 three
        {RegisterKind::Input, 33, 33, 1},
        {RegisterKind::Input, 40, 40, 0},  // ascii:0 still one
        {RegisterKind::Input, 50, 51, 1},
        {RegisterKind::Coil, 5, 6, 1},  // a coil covers its own address only
        {RegisterKind::Discrete, 5, 5, 1},
        {RegisterKind::Input, 10, 11, 2},  // another table
        {RegisterKind::Holding, 65534, 65535, 1},
    };
    for (const auto& k : cases)
        EXPECT_EQ(c.missing(k.kind, k.first, k.last), k.missing) << int(k.kind) << " " << k.first;
    // A null map is allowed and covers nothing, so every address of the range counts as missing:
    // 0-199 gives 200.
    const ProbeCoverage none(nullptr);
    EXPECT_EQ(none.missing(RegisterKind::Holding, 0, 199), 200u);
}

TEST(ProbeRows, AnsweredRunsPerKindAndOneRowForAKindThatGaveNoAnswer) {
    const core::Map map = probe_test_map();
    const std::vector<ProbeTableRow> rows = probe_table_rows(probe_test_runs(), ProbeCoverage(&map));
    // The members are the answered flag, first, last, the exception flag, its code, the kind and
    // the number of missing addresses. Rows come in the order holding, input, coil, discrete,
    // whatever the order of the runs. A kind without an answer keeps zeros for its range, and its
    // row carries the exception code if there was one.
    const std::vector<ProbeTableRow> expected = {
        {true, 0, 99, false, 0, RegisterKind::Holding, 50},
        {false, 0, 0, false, 0, RegisterKind::Input, 0},  // no run at all
        {false, 0, 0, true, 2, RegisterKind::Coil, 0},
        {false, 0, 0, true, 2, RegisterKind::Discrete, 0},
    };
    EXPECT_EQ(rows, expected);

    // Two answered runs of one kind keep the engine's order; the exception between them makes no row.
    const std::vector<RangeProbeRow> split = {
        {RegisterKind::Input, 0, 9, RangeAnswered{}},
        {RegisterKind::Input, 10, 19, ScanException{4}},
        {RegisterKind::Input, 20, 29, RangeAnswered{}},
    };
    const std::vector<ProbeTableRow> two = probe_table_rows(split, ProbeCoverage(nullptr));
    // Five rows: one each for holding, coil and discrete, which have no runs here, and two for
    // input. With no map, the ten addresses of each input run are all missing.
    ASSERT_EQ(two.size(), 5u);
    EXPECT_EQ(two[1], (ProbeTableRow{true, 0, 9, false, 0, RegisterKind::Input, 10}));
    EXPECT_EQ(two[2], (ProbeTableRow{true, 20, 29, false, 0, RegisterKind::Input, 10}));
}

TEST(ProbeRows, BuiltAgainOnlyWhenTheRevisionTheUnitOrTheMapChanged) {
    ScanViewState state;
    engine::ScanState probe;
    probe.range_rows = probe_test_runs();
    auto map = std::make_shared<const core::Map>(probe_test_map());
    // The rows are copied into a value here, so the later comparison is against what was built
    // first and not against a cache that may have changed since.
    const std::vector<ProbeTableRow> first = cached_probe_rows(state, 5, probe, 1, map);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].missing, 50u);

    // The engine's runs change without a new revision only in this test: the rows stay as built.
    probe.range_rows.pop_back();
    // After the pop three runs are left and index 2 is the holding run, which now ends at 9
    // instead of 99. With the key unchanged the call below must still return the old rows, which
    // proves that they came from the cache.
    probe.range_rows[2].last = 9;
    EXPECT_EQ(cached_probe_rows(state, 5, probe, 1, map), first);
    // Each part of the key builds them again.
    EXPECT_EQ(cached_probe_rows(state, 6, probe, 1, map)[0].last, 9);
    // The run is changed before each new key, so a fresh end address shows that the rows were
    // built again and not merely returned under another key.
    probe.range_rows[2].last = 19;
    EXPECT_EQ(cached_probe_rows(state, 6, probe, 2, map)[0].last, 19);
    probe.range_rows[2].last = 29;
    // Only the map differs from the call before. Without a map all of 0-29 is missing, so 30 shows
    // that the coverage was worked out again too; the test map would have given 0, since it covers
    // 0-49.
    EXPECT_EQ(cached_probe_rows(state, 6, probe, 2, nullptr)[0].missing, 30u);
    // A copied tab state starts without the cache.
    ScanViewState copy = state;
    // The original state has a filled cache at this point, so an empty one in the copy shows that
    // copying leaves it behind.
    EXPECT_FALSE(copy.probe_rows.cache);
}

TEST(ProbeLanes, BarsOrTheExceptionPerKindAndBarSpans) {
    const core::Map map = probe_test_map();
    // The lanes are made from the table rows and not from the raw runs, so they take over the
    // missing counts and the order of the kinds.
    const auto lanes = probe_lanes(probe_table_rows(probe_test_runs(), ProbeCoverage(&map)));
    ASSERT_EQ(lanes[0].kind, RegisterKind::Holding);
    ASSERT_EQ(lanes[0].bars.size(), 1u);
    EXPECT_EQ(lanes[0].bars[0].missing, 50u);
    EXPECT_FALSE(lanes[0].exception);
    EXPECT_EQ(lanes[1].kind, RegisterKind::Input);
    EXPECT_TRUE(lanes[1].bars.empty());
    // Input had no run, so its lane has neither bars nor an exception. That must stay distinct
    // from coil and discrete, where the device refused with code 2.
    EXPECT_FALSE(lanes[1].exception);
    EXPECT_EQ(lanes[2].kind, RegisterKind::Coil);
    EXPECT_EQ(lanes[2].exception, std::uint8_t{2});
    EXPECT_EQ(lanes[3].exception, std::uint8_t{2});
    // The label column and the exception's note, as the chart writes them.
    const std::array<std::pair<std::string_view, std::string>, 4> labels{{{"Holding registers", "FC03"},
                                                                           {"Input registers", "FC04"},
                                                                           {"Coils", "FC01"},
                                                                           {"Discrete inputs", "FC02"}}};
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        EXPECT_EQ(lanes[i].title, labels[i].first) << i;
        EXPECT_EQ(lanes[i].function, labels[i].second) << i;
    }
    EXPECT_EQ(lanes[0].exception_text, "");
    EXPECT_EQ(lanes[1].exception_text, "");
    EXPECT_EQ(lanes[2].exception_text, "exception 02 Illegal data address");

    // The area starts at x = 100 and is 400 pixels wide for 200 addresses, so one address takes 2
    // pixels. Address 199 starts at 100 + 199 * 2 = 498 and ends at 500, the edge of the area. The
    // run 150-260 starts at 400 and is cut after address 199, which leaves a width of 100.
    const struct {
        std::uint16_t first, last;
        ProbeBarSpan span;
    } cases[] = {
        {0, 99, {100, 200}},     // the first half
        {100, 199, {300, 200}},  // the second
        {50, 50, {200, 2}},      // one address is at least 2 px
        {199, 199, {498, 2}},    // and stays in the area
        {150, 260, {400, 100}},  // clipped to the area
    };
    for (const auto& c : cases) EXPECT_EQ(probe_bar_span(c.first, c.last, 100, 400), c.span) << c.first;
}

TEST(ProbeAxis, FiveHoldingAddressesInTheNotation) {
    // The last label is 199 and not 200, because it names the last address probed and not the end
    // of the interval.
    EXPECT_EQ(probe_axis_labels(core::AddressNotation::Protocol),
              (std::array<std::string, 5>{"0", "50", "100", "150", "199"}));
    // Modicon numbering adds 40001 to a holding address, so 0 becomes 40001 and 199 becomes 40200.
    EXPECT_EQ(probe_axis_labels(core::AddressNotation::Modicon),
              (std::array<std::string, 5>{"40001", "40051", "40101", "40151", "40200"}));
    EXPECT_EQ(probe_notation_name(core::AddressNotation::OneBased), "1-based");
    EXPECT_EQ(probe_notation_name(core::AddressNotation::Modicon), "4xxxx notation");
    EXPECT_EQ(probe_notation_name(core::AddressNotation::Protocol), "protocol addresses");
}

TEST(ProbeCells, TextsAndLooks) {
    // The five rows stand for the states a cell can meet: partly in the map, wholly missing,
    // wholly covered, refused with an exception, and no answer at all.
    const ProbeTableRow half{true, 0, 99, false, 0, RegisterKind::Holding, 50};
    const ProbeTableRow all{true, 10, 19, false, 0, RegisterKind::Input, 10};
    const ProbeTableRow covered{true, 0, 0, false, 0, RegisterKind::Coil, 0};
    const ProbeTableRow refused{false, 0, 0, true, 2, RegisterKind::Discrete, 0};
    const ProbeTableRow silent{false, 0, 0, false, 0, RegisterKind::Input, 0};
    using C = ProbeColumn;
    using ui::Glyph;
    using ui::Tone;
    // A look that lists fewer members leaves the rest at their defaults. For the map column, a run
    // that is missing in part gives its range and a count, while a run that is missing as a whole
    // gives just the range: 10-19 in one-based notation reads 11-20 with no count.
    const struct {
        const ProbeTableRow* row;
        ProbeColumn column;
        core::AddressNotation notation;
        std::string text;
        ProbeCellLook look;
    } cases[] = {
        {&half,
         C::Kind,
         core::AddressNotation::Protocol,
         "Holding registers",
         {Tone::Text, Glyph::None, Tone::Text, true}},
        {&half,
         C::Range,
         core::AddressNotation::Protocol,
         "0\xE2\x80\x93"
         "99",
         {Tone::Number}},
        {&half,
         C::Range,
         core::AddressNotation::Modicon,
         "40001\xE2\x80\x93"
         "40100",
         {Tone::Number}},
        {&half, C::Count, core::AddressNotation::Protocol, "100", {Tone::Number}},
        {&half, C::Function, core::AddressNotation::Protocol, "FC03", {Tone::Keyword}},
        {&half,
         C::Map,
         core::AddressNotation::Protocol,
         "0\xE2\x80\x93"
         "99 \xC2\xB7 50 not in map",
         {Tone::Text, Glyph::TriangleAlert, Tone::Warning, true, true}},
        {&all,
         C::Map,
         core::AddressNotation::OneBased,
         "11\xE2\x80\x93"
         "20 not in map",
         {Tone::Text, Glyph::TriangleAlert, Tone::Warning, true, true}},
        {&all, C::Function, core::AddressNotation::Protocol, "FC04", {Tone::Keyword}},
        {&covered,
         C::Map,
         core::AddressNotation::Protocol,
         "in map",
         {Tone::Text, Glyph::CircleCheck, Tone::Success, true, true}},
        {&covered, C::Range, core::AddressNotation::Protocol, "0", {Tone::Number}},
        {&covered, C::Function, core::AddressNotation::Protocol, "FC01", {Tone::Keyword}},
        {&refused, C::Range, core::AddressNotation::Protocol, "nothing answers", {Tone::Faint}},
        {&refused, C::Count, core::AddressNotation::Protocol, "", {Tone::Number}},
        {&refused,
         C::Map,
         core::AddressNotation::Protocol,
         "exception 02 Illegal data address",
         {Tone::Faint, Glyph::None, Tone::Text, true, true}},
        {&refused, C::Function, core::AddressNotation::Protocol, "FC02", {Tone::Keyword}},
        {&silent,
         C::Map,
         core::AddressNotation::Protocol,
         "",
         {Tone::Faint, Glyph::None, Tone::Text, true, true}},
        {&half, C::Action, core::AddressNotation::Protocol, "", {}},
    };
    for (const auto& c : cases) {
        // The text comes back through this parameter. It is declared inside the loop, so a case
        // that expects an empty text cannot pass or fail on what an earlier case left there.
        std::string text;
        EXPECT_EQ(probe_cell(*c.row, c.column, c.notation, text), c.look) << c.text;
        EXPECT_EQ(text, c.text);
    }
    // Add is offered just for a run that answered and still misses addresses: the covered row
    // misses none, and the refused row has no addresses to add.
    EXPECT_TRUE(probe_row_wants_add(half));
    EXPECT_FALSE(probe_row_wants_add(covered));
    EXPECT_FALSE(probe_row_wants_add(refused));
}

TEST(ProbeEmpty, Texts) {
    EXPECT_EQ(probe_no_devices_text(),
              (ProbeEmptyText{ui::Glyph::Radar, "No devices",
                              "Add a device to this connection, or find one with Unit IDs."}));
    // The unit number and the timeout in milliseconds are both written into the text, 4 into the
    // title and 300 into the body.
    EXPECT_EQ(probe_not_answering_text(4, 300),
              (ProbeEmptyText{ui::Glyph::Timer, "Unit 4 does not answer",
                              "Every probe would cost 300 ms of bus time. Bring it back first; the Bus tab "
                              "shows its backoff."}));
    const ProbeEmptyText not_yet = probe_not_yet_text();
    EXPECT_EQ(not_yet.glyph, ui::Glyph::ListOrdered);
    EXPECT_EQ(not_yet.title, "No probe yet");
    EXPECT_EQ(not_yet.body.find("narrow"), std::string::npos) << "the probe reads whole blocks only";
}

// ---- Add to map ----

struct ProbeMapWorld {
    testing::TempDir dir;
    Store store;
    engine::UnitStatus device;
    // Used both as the cache key and as the file name under the temporary folder, so the cache
    // entry, the device and the saved file refer to the same map.
    const std::string file = "probe.korvelmap.json";

    ProbeMapWorld() {
        store.folders.maps = dir.path();
        device.unit = 3;
        device.map_file = file;
        // The map goes into the cache only and nothing is written to the folder. The first add in
        // a test therefore starts from the cached map, and a file found afterwards was written by
        // that add.
        store.map_files[file] = std::make_shared<const core::Map>(probe_test_map());
    }
    core::Map saved() const {
        // Read back from the disk and not from the cache, so the tests see what was really
        // written. If parsing fails, the expectation reports it and an empty map is returned,
        // which lets the caller go on without touching a missing value.
        auto m = core::map_from_json(testing::slurp(dir / file));
        EXPECT_TRUE(m.ok());
        return m.ok() ? m.value() : core::Map{};
    }
};

TEST(ProbeAddToMap, AppendsTheMissingRegistersSortedAndReloads) {
    ProbeMapWorld w;
    const ProbeTableRow row{true, 0, 99, false, 0, RegisterKind::Holding, 50};
    // The row spans holding 0-99, but the map already has 0-49, so just 50-99 may be added.
    const ViewOutcome out = probe_add_to_map(w.store, w.device, row, core::AddressNotation::Protocol);
    ASSERT_TRUE(out.toast);
    EXPECT_EQ(out.toast->title, "Added 50 registers to the map");
    EXPECT_EQ(out.toast->body,
              "probe.korvelmap.json \xC2\xB7 Holding registers 0\xE2\x80\x93"
              "99");
    EXPECT_EQ(out.toast->icon, ui::Glyph::Plus);
    ASSERT_EQ(out.commands.size(), 1u);
    // The saved file is also announced to the engine, which holds a map of its own and has to load
    // the new content.
    EXPECT_EQ(std::get<engine::cmd::ReloadMap>(out.commands[0]).map_file, w.file);

    const core::Map m = w.saved();
    // 51 registers before and 50 added. The assertion guards the fixed indexes below: input at 0,
    // h0 to h49 at 1-50, and the new ones for addresses 50-99 at 51-100.
    ASSERT_EQ(m.registers.size(), 101u);
    // Sorted by kind (the input register first), then address.
    EXPECT_EQ(m.registers[0].name, "reg_60");
    EXPECT_EQ(m.registers[1].name, "h0");
    EXPECT_EQ(m.registers[50].name, "h49");
    // An added register gets a generated name, a note on where it came from and otherwise neutral
    // settings: read-only, no scaling, offset, unit or group.
    const core::Register& r50 = m.registers[51];
    EXPECT_EQ(r50.name, "reg_50");
    EXPECT_EQ(r50.address, 50);
    EXPECT_EQ(r50.kind, RegisterKind::Holding);
    EXPECT_EQ(r50.type, core::DataType::of(core::DataTypeKind::Uint16));
    EXPECT_EQ(r50.note, std::optional<std::string>("found by an address scan"));
    EXPECT_FALSE(r50.writable);
    EXPECT_EQ(r50.scale, core::Scale{});
    EXPECT_EQ(r50.offset, 0.0);
    EXPECT_EQ(r50.order, core::WordOrder::ABCD);
    EXPECT_TRUE(r50.unit.empty());
    EXPECT_FALSE(r50.group);
    // Address 60 stands at index 51 + 10 = 61. Names must be unique across the whole map and not
    // just within a kind, so the new register falls back to a name with the kind spelled out.
    EXPECT_EQ(m.registers[61].name, "holding_60") << "reg_60 is taken by the input register";
    EXPECT_EQ(m.registers[100].name, "reg_99");
    // The cache holds the new map.
    const auto cached = std::get<std::shared_ptr<const core::Map>>(w.store.map_files.at(w.file));
    EXPECT_EQ(cached->registers.size(), 101u);
}

TEST(ProbeAddToMap, CoilsGetBoolRegistersAndWideRegistersAreNotDoubled) {
    ProbeMapWorld w;
    core::Map m;
    // The float32 at input 2 covers words 2 and 3, so a run 0-4 lacks 0, 1 and 4, which is three
    // registers and not four. The coil is named di_2 to take the name that discrete address 2
    // would get.
    m.registers = {
        probe_test_register(RegisterKind::Input, 2, "t", core::DataType::of(core::DataTypeKind::Float32)),
        probe_test_register(RegisterKind::Coil, 1, "di_2")};
    w.store.map_files[w.file] = std::make_shared<const core::Map>(m);
    ViewOutcome out =
        probe_add_to_map(w.store, w.device, ProbeTableRow{true, 0, 4, false, 0, RegisterKind::Input, 3},
                         core::AddressNotation::Protocol);
    ASSERT_TRUE(out.toast);
    EXPECT_EQ(out.toast->title, "Added 3 registers to the map");
    // The second add works on the result of the first, so the file read back at the end must hold
    // the registers of both.
    out = probe_add_to_map(w.store, w.device, ProbeTableRow{true, 2, 2, false, 0, RegisterKind::Discrete, 1},
                           core::AddressNotation::Modicon);
    EXPECT_EQ(out.toast->title, "Added 1 registers to the map");
    // A single address is written without a dash. Discrete inputs start at 10001 in Modicon
    // notation, so address 2 reads 10003.
    EXPECT_EQ(out.toast->body, "probe.korvelmap.json \xC2\xB7 Discrete inputs 10003");
    const core::Map saved = w.saved();
    std::vector<std::string> names;
    for (const auto& r : saved.registers) names.push_back(r.name);
    // The order is coil, discrete, input, then by address within a kind. The new input registers
    // therefore stand around t: 0 and 1 before it, 4 after its second word.
    EXPECT_EQ(names, (std::vector<std::string>{"di_2", "discrete_2", "ir_0", "ir_1", "t", "ir_4"}));
    EXPECT_EQ(saved.registers[1].type, core::DataType::of(core::DataTypeKind::Bool));
}

TEST(ProbeAddToMap, AddsToWhatTheFileHoldsNowNotToWhatWasReadBefore) {
    ProbeMapWorld w;
    // Another writer added a register after the folder was read: the cache does not know it yet.
    core::Map on_disk = probe_test_map();
    on_disk.registers.push_back(probe_test_register(RegisterKind::Holding, 500, "written_meanwhile"));
    ASSERT_TRUE(save_map_file(w.store, w.file, on_disk).ok());
    // The cache is set to the older map after the save, so the register at address 500 is known to
    // the file alone. An add that started from the cache would write the file without it and lose
    // the other writer's work.
    w.store.map_files[w.file] = std::make_shared<const core::Map>(probe_test_map());

    const ViewOutcome out = probe_add_to_map(w.store, w.device, ProbeTableRow{true, 0, 99, false, 0,
                                                                                RegisterKind::Holding, 50},
                                             core::AddressNotation::Protocol);
    ASSERT_TRUE(out.toast);
    EXPECT_EQ(out.toast->title, "Added 50 registers to the map");
    const core::Map saved = w.saved();
    // 52 registers on disk plus the 50 missing ones make 102. The count and the search by name
    // together show that nothing was dropped in favour of the new registers.
    ASSERT_EQ(saved.registers.size(), on_disk.registers.size() + 50);
    EXPECT_TRUE(std::any_of(saved.registers.begin(), saved.registers.end(),
                            [](const core::Register& r) { return r.name == "written_meanwhile"; }));
}

TEST(ProbeAddToMap, RefusalsAndFailuresLeaveTheFileAlone) {
    // This row would add 50 registers if it were let through, so a refusal below comes from the
    // file or the map and not from an empty request.
    const ProbeTableRow row{true, 0, 99, false, 0, RegisterKind::Holding, 50};
    const struct {
        const char* what;
        // A std::string and not a char pointer, because one name contains a NUL byte. It is built
        // with its length, 21, since a plain C string would end after "pro".
        std::string file;
        bool no_map;
        bool load_error;
        bool no_folder;
        std::string title, body;
    } cases[] = {
        {"no map", "probe.korvelmap.json", true, false, false, "No map to add to", "probe.korvelmap.json"},
        {"file does not load", "probe.korvelmap.json", false, true, false, "Could not save the map",
         "probe.korvelmap.json: the file does not load; fix it first"},
        {"a path", "../probe.korvelmap.json", false, false, false, "Could not save the map",
         "../probe.korvelmap.json: not a map file name in the maps folder"},
        {"hidden", ".probe.korvelmap.json", false, false, false, "Could not save the map",
         ".probe.korvelmap.json: not a map file name in the maps folder"},
        {"other ending", "probe.json", false, false, false, "Could not save the map",
         "probe.json: not a map file name in the maps folder"},
        {"bare ending", ".korvelmap.json", false, false, false, "Could not save the map",
         ".korvelmap.json: not a map file name in the maps folder"},
        {"with NUL", std::string("pro\0be.korvelmap.json", 21), false, false, false, "Could not save the map",
         std::string("pro\0be.korvelmap.json", 21) + ": not a map file name in the maps folder"},
        {"no folder", "probe.korvelmap.json", false, false, true, "Could not save the map",
         "probe.korvelmap.json: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        ProbeMapWorld w;
        // The fixture has put a good map into the cache. Without this clear, the case without a
        // map would find that one.
        w.store.map_files.clear();
        w.device.map_file = c.file;
        // The map comes from the device here, so the cases with a bad name or a missing folder do
        // have registers to work on and fail for their own reason.
        if (!c.no_map) w.device.map = std::make_shared<const core::Map>(probe_test_map());
        // The engine still has a usable map while the file on disk does not load. The add must
        // refuse instead of writing the engine's map over a file somebody may want to repair.
        if (c.load_error) w.store.map_files[c.file] = std::string("line 3: expected a value");
        if (c.no_folder) w.store.folders.maps = w.dir / "gone";
        const ViewOutcome out = probe_add_to_map(w.store, w.device, row, core::AddressNotation::Protocol);
        ASSERT_TRUE(out.toast) << c.what;
        EXPECT_EQ(out.toast->title, c.title) << c.what;
        EXPECT_EQ(out.toast->body, c.body) << c.what;
        EXPECT_EQ(out.toast->icon, ui::Glyph::CircleX) << c.what;
        // Without a saved file there is nothing to reload, so no command may go to the engine.
        EXPECT_TRUE(out.commands.empty()) << c.what;
        // The folder must stay wholly empty, which also rules out a half-written or temporary file
        // left behind by a failed save.
        EXPECT_TRUE(std::filesystem::is_empty(w.dir.path())) << c.what;
        if (c.load_error) {
            // The load error must still be in the cache after the refusal, so the file goes on
            // being shown as broken and a second try is refused as well.
            EXPECT_TRUE(std::holds_alternative<std::string>(w.store.map_files.at(c.file))) << c.what;
        }
    }
}

}  // namespace
}  // namespace korvel::app
