// Bus scans: steps and totals, rows and their merging, the shared slot, and the scan steps of a task
// against a scripted device.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "korvel/engine/shared.hpp"

#include "conn.hpp"
#include "scanner.hpp"

namespace korvel::engine {
namespace {

using core::RegisterKind;
using scan_params::AddressRanges;
using scan_params::UnitIds;

// Checks a bus scan from single functions up to a running task. The step tests walk scan_probe_at
// by index and compare the probes with scan_total; the row tests turn probe results into unit rows
// or merged address ranges. The slot test publishes into an EngineShared by connection id and
// reads the copy back. The task tests call start_scan first, because the step loop runs while
// task.scan is set, then drive scan_step on an io_context with a scripted exchange and look at
// what reached the slot.
std::vector<ScanProbe> all_probes(const ScanParams& p, std::uint32_t profile_timeout_ms = 300) {
    std::vector<ScanProbe> out;
    // The bound keeps a sequence without an end from hanging the tests; the longest one walked
    // here has 2100 probes.
    for (std::uint32_t c = 0; c < 100000; ++c) {
        auto probe = scan_probe_at(p, c, profile_timeout_ms);
        if (!probe) break;
        out.push_back(*probe);
    }
    return out;
}

TEST(ScanSteps, EffectiveBlock) {
    // A block of 0 stands for the default of 8, and anything above 125 is cut to 125, the most
    // registers one Modbus read may ask for.
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {{0, 8},     {1, 1},     {10, 10},
                                                             {125, 125}, {126, 125}, {300, 125}};
    for (auto [in, out] : cases) EXPECT_EQ(effective_scan_block(in), out) << in;
}

TEST(ScanSteps, UnitIdProbes) {
    struct Case {
        UnitIds params;
        std::uint32_t total;
        std::uint8_t first_probe;
        std::uint32_t timeout_ms;
    };
    // The parameters are first unit, last unit, whether an exception counts as present, and the
    // time-out. Units 1 to 247 give 247 - 1 + 1 = 247 probes; 0 to 255 give 256, one more than 8
    // bits can count.
    const Case cases[] = {
        {{1, 247, true, 300}, 247, 1, 300},
        {{5, 3, true, 300}, 1, 5, 300},  // last below first: one probe of the first unit
        {{7, 7, false, 0}, 1, 7, 1},     // time-out 0 is taken as 1 ms
        {{0, 255, true, 50}, 256, 0, 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scan_total(c.params), c.total);
        // The profile time-out of 300 ms goes in as well, but a unit scan uses its own: the last
        // case expects 50.
        const auto probes = all_probes(c.params);
        // This has to stop the test on a mismatch, since front() on an empty vector is undefined.
        ASSERT_EQ(probes.size(), c.total);
        EXPECT_EQ(probes.front().unit, c.first_probe);
        for (std::size_t i = 0; i < probes.size(); ++i) {
            // The sum has the type of i, so it is brought back to the 8 bits of a unit id; the
            // largest, 0 + 255, still fits.
            EXPECT_EQ(probes[i].unit, static_cast<std::uint8_t>(c.first_probe + i));
            // Unless another table is chosen, a unit is probed by reading one holding register at
            // address 0.
            EXPECT_EQ(probes[i].request, core::Request(core::ReadHoldingRegisters{0, 1}));
            EXPECT_EQ(probes[i].timeout_ms, c.timeout_ms);
        }
    }
}

TEST(ScanSteps, AddressRangeProbesCount100Block0) {
    // Unit 9, 100 addresses, default block of 8: twelve full blocks cover 0 to 95 and a thirteenth
    // takes the last 4, so four tables need 4 * 13 = 52 probes.
    const AddressRanges p{9, 100, 0};
    EXPECT_EQ(scan_total(p), 52u);
    // An address scan takes its time-out from the profile, given here as 0.
    const auto probes = all_probes(p, 0);
    ASSERT_EQ(probes.size(), 52u);
    const RegisterKind order[] = {RegisterKind::Coil, RegisterKind::Discrete, RegisterKind::Holding,
                                  RegisterKind::Input};
    for (std::size_t t = 0; t < 4; ++t) {
        for (std::size_t b = 0; b < 13; ++b) {
            // One table is finished before the next begins, so neighbouring blocks follow each
            // other and their rows can be merged as they arrive.
            const auto& probe = probes[t * 13 + b];
            EXPECT_EQ(probe.unit, 9);
            EXPECT_EQ(probe.kind, order[t]);
            EXPECT_EQ(probe.start, 8 * b);
            EXPECT_EQ(probe.quantity, b == 12 ? 4 : 8);
            EXPECT_EQ(probe.timeout_ms, 1u) << "profile time-out 0 is taken as 1 ms";
        }
    }
    EXPECT_EQ(probes[0].request, core::Request(core::ReadCoils{0, 8}));
    EXPECT_EQ(probes[13].request, core::Request(core::ReadDiscreteInputs{0, 8}));
    // Index 38 is the last block of the third table: two tables of 13 probes come before it, and
    // block 12 starts at 12 * 8 = 96.
    EXPECT_EQ(probes[26 + 12].request, core::Request(core::ReadHoldingRegisters{96, 4}));
    EXPECT_EQ(probes[51].request, core::Request(core::ReadInputRegisters{96, 4}));
}

TEST(ScanSteps, AddressRangeEdges) {
    // An empty address range has no probe at all, unlike a unit scan with its last unit below the
    // first, which still makes one.
    EXPECT_EQ(scan_total(AddressRanges{1, 0, 8}), 0u);
    EXPECT_TRUE(all_probes(AddressRanges{1, 0, 8}).empty());
    const auto big = all_probes(AddressRanges{1, 300, 300});
    ASSERT_EQ(big.size(), 12u);  // blocks of 125: 125, 125, 50
    EXPECT_EQ(big[2].start, 250);
    EXPECT_EQ(big[2].quantity, 50);
    // The 65535 addresses fill 524 blocks up to 65499; block 524 starts at 524 * 125 = 65500 and
    // takes the remaining 35, ending at 65534 without passing the 16-bit address space.
    const auto top = all_probes(AddressRanges{1, 65535, 125});
    ASSERT_EQ(top.size(), 4u * 525);
    EXPECT_EQ(top[524].start, 65500);
    EXPECT_EQ(top[524].quantity, 35);
}

TEST(ScanSteps, UnitIdProbesReadTheChosenTable) {
    struct Case {
        RegisterKind probe;
        core::Request request;
        std::optional<std::uint16_t> holding0;  // of a reply whose first word is 0x1234
    };
    const Case cases[] = {
        {RegisterKind::Holding, core::ReadHoldingRegisters{0, 1}, 0x1234},
        {RegisterKind::Input, core::ReadInputRegisters{0, 1}, std::nullopt},
        {RegisterKind::Coil, core::ReadCoils{0, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Exceptions do not count here, which the last check of the loop depends on. The table is
        // a field of its own, set afterwards in place of the default.
        UnitIds params{3, 4, false, 100};
        params.probe = c.probe;
        const auto probes = all_probes(params);
        ASSERT_EQ(probes.size(), 2u);
        for (const ScanProbe& p : probes) {
            EXPECT_EQ(p.request, c.request);
            EXPECT_EQ(p.kind, c.probe);
        }
        // The same first word is handed in for every table, so nothing but the chosen table can
        // decide whether holding0 is filled. An input register's value must not be shown as
        // holding register 0.
        const auto row = unit_scan_row(params, probes[0], probe_result::Answered{0x1234}, 500);
        ASSERT_TRUE(row);
        EXPECT_EQ(std::get<ScanAnswered>(row->answer).holding0, c.holding0);
        // An exception to any probe is a unit there only when exceptions count.
        EXPECT_FALSE(unit_scan_row(params, probes[0], probe_result::Exception{2}, 500));
    }
}

// The two parameter sets differ only in whether an exception counts as a present unit, so a
// differing result for the same exception comes from that flag.
TEST(ScanRows, UnitRows) {
    ScanProbe probe;
    probe.unit = 4;
    const UnitIds counts{1, 5, true, 100};
    const UnitIds ignores{1, 5, false, 100};
    auto row = unit_scan_row(counts, probe, probe_result::Answered{0x1234}, 850);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->unit, 4);
    EXPECT_EQ(std::get<ScanAnswered>(row->answer).holding0, 0x1234);
    EXPECT_EQ(row->latency_us, 850u);
    row = unit_scan_row(counts, probe, probe_result::Exception{2}, 10);
    ASSERT_TRUE(row);
    EXPECT_EQ(std::get<ScanException>(row->answer).exception_code, 2);
    EXPECT_FALSE(unit_scan_row(ignores, probe, probe_result::Exception{2}, 10));
    // Silence makes no row even where exceptions count.
    EXPECT_FALSE(unit_scan_row(counts, probe, probe_result::NoAnswer{}, 10));
    // A gateway's 0A and 0B say that no device answered: never a row, whatever counts as present.
    for (const auto& [code, present] : {std::pair{0x01, true}, std::pair{0x04, true}, std::pair{0x06, true},
                                        std::pair{0x0A, false}, std::pair{0x0B, false}}) {
        EXPECT_EQ(unit_scan_row(counts, probe, probe_result::Exception{std::uint8_t(code)}, 10).has_value(),
                  present)
            << code;
        // The helper that recognises these replies has to agree with the rows: for the codes
        // tried, it is true exactly where no row is made.
        EXPECT_EQ(gateway_reports_no_device(probe_result::Exception{std::uint8_t(code)}), !present) << code;
    }
    // Plain silence is not a gateway's report, so it must not be counted as one.
    EXPECT_FALSE(gateway_reports_no_device(probe_result::NoAnswer{}));

    // The arguments are start and end. An end before the start gives 0 instead of wrapping round
    // to a huge number, and a span of 2^40 microseconds stops at the largest 32-bit value.
    EXPECT_EQ(probe_latency_us(10, 5), 0u);
    EXPECT_EQ(probe_latency_us(5, 10), 5u);
    EXPECT_EQ(probe_latency_us(0, 1ull << 40), 4294967295u);

    // The first word is kept when the reply has one. An empty word reply and a bit reply are still
    // answers, just without a word, so the unit counts as found.
    const auto words = probe_result_of(core::reply::Words{{7, 8}});
    EXPECT_EQ(std::get<probe_result::Answered>(words).first_word, 7);
    EXPECT_FALSE(std::get<probe_result::Answered>(probe_result_of(core::reply::Words{{}})).first_word);
    EXPECT_FALSE(std::get<probe_result::Answered>(probe_result_of(core::reply::Bits{{true}})).first_word);
    // Of function 3 and code 2 in the reply, the code is what goes on into the result.
    EXPECT_EQ(std::get<probe_result::Exception>(
                  probe_result_of(core::reply::Exception{3, 2, core::ExceptionCode::IllegalDataAddress}))
                  .code,
              2);
}

TEST(ScanRows, ResultOfAnExchange) {
    struct Case {
        const char* name;
        ExchangeOutcome outcome;
        ProbeResult want;
    };
    // A reply that arrives damaged or does not fit the request is treated like silence, so noise
    // on the line cannot make a unit appear. A successful exchange without a decoded reply still
    // counts as an answer.
    const Case cases[] = {
        {"words", exchange_outcome::Ok{core::reply::Words{{7, 8}}}, probe_result::Answered{7}},
        {"bits", exchange_outcome::Ok{core::reply::Bits{{true}}}, probe_result::Answered{}},
        {"no reply", exchange_outcome::Ok{}, probe_result::Answered{}},
        {"exception",
         exchange_outcome::Exception{2,
                                     core::reply::Exception{3, 2, core::ExceptionCode::IllegalDataAddress}},
         probe_result::Exception{2}},
        {"time-out", exchange_outcome::Timeout{}, probe_result::NoAnswer{}},
        {"CRC mismatch", exchange_outcome::CrcMismatch{1, 2}, probe_result::NoAnswer{}},
        {"malformed", exchange_outcome::Malformed{"reply from unit 2"}, probe_result::NoAnswer{}},
    };
    for (const auto& c : cases) {
        const ProbeResult got = probe_result_of_exchange(c.outcome);
        // The alternatives are compared first and a mismatch ends the test, because std::get on
        // the wrong alternative below would throw.
        ASSERT_EQ(got.index(), c.want.index()) << c.name;
        if (const auto* a = std::get_if<probe_result::Answered>(&got)) {
            EXPECT_EQ(a->first_word, std::get<probe_result::Answered>(c.want).first_word) << c.name;
        }
        if (const auto* e = std::get_if<probe_result::Exception>(&got)) {
            EXPECT_EQ(e->code, std::get<probe_result::Exception>(c.want).code) << c.name;
        }
    }
}

TEST(ScanRows, RangeRowsMerge) {
    std::vector<RangeProbeRow> rows;
    // Does what a scan does with each range result: a probe that yields no row is skipped, the
    // others are merged into the list in the order they come.
    auto add = [&](RegisterKind k, std::uint16_t start, std::uint16_t q, ProbeResult r) {
        ScanProbe p;
        p.kind = k;
        p.start = start;
        p.quantity = q;
        if (auto row = range_probe_row(p, r)) merge_range_row(rows, *row);
    };
    // This block ends at 9 and the next starts at 10 with the same result, so the two become one
    // row from 0 to 19.
    add(RegisterKind::Coil, 0, 10, probe_result::Answered{});
    add(RegisterKind::Coil, 10, 10, probe_result::Answered{});
    add(RegisterKind::Coil, 20, 10, probe_result::NoAnswer{});  // a gap splits the run
    add(RegisterKind::Coil, 30, 10, probe_result::Answered{});
    add(RegisterKind::Coil, 40, 10, probe_result::Exception{2});
    add(RegisterKind::Coil, 50, 10, probe_result::Exception{2});
    // It touches the block before it, but a different exception code starts a new row: 40 to 59
    // keep code 2 and 60 to 69 get code 3.
    add(RegisterKind::Coil, 60, 10, probe_result::Exception{3});
    add(RegisterKind::Discrete, 0, 10, probe_result::Exception{3});  // another table never merges
    // Eight probes leave five rows: two pairs were merged and the silent probe left nothing.
    ASSERT_EQ(rows.size(), 5u);
    // Both ends of a row are inclusive, so a block of 10 starting at 0 has 9 as its last address.
    auto expect = [&](std::size_t i, RegisterKind k, std::uint16_t f, std::uint16_t l,
                      std::variant<RangeAnswered, ScanException> r) {
        EXPECT_EQ(rows[i].kind, k) << i;
        EXPECT_EQ(rows[i].first, f) << i;
        EXPECT_EQ(rows[i].last, l) << i;
        EXPECT_EQ(rows[i].result, r) << i;
    };
    expect(0, RegisterKind::Coil, 0, 19, RangeAnswered{});
    expect(1, RegisterKind::Coil, 30, 39, RangeAnswered{});
    expect(2, RegisterKind::Coil, 40, 59, ScanException{2});
    expect(3, RegisterKind::Coil, 60, 69, ScanException{3});
    expect(4, RegisterKind::Discrete, 0, 9, ScanException{3});
}

TEST(ScanSlot, ProbesAndFinishTouchOnlyTheirOwnConnection) {
    EngineShared shared;
    const UnitIds p{1, 5, true, 100};
    shared.with_write([&](SharedState& s) { s.scan = new_scan_state("A", p, 77); });
    // The state is copied out, so later writes do not show in it and it has to be read again after
    // each call under test.
    auto state = shared.with_read([](const SharedState& s) { return *s.scan; });
    EXPECT_EQ(state.connection_id, "A");
    EXPECT_EQ(state.total, 5u);
    EXPECT_EQ(state.done, 0u);
    EXPECT_EQ(state.started_us, 77u);
    EXPECT_TRUE(state.running);

    ScanProbe probe = *scan_probe_at(p, 0, 300);
    auto rev = shared.with_read([](const SharedState& s) { return s.revision; });
    // The slot belongs to A, so a late probe or finish from B has to leave its count, rows and
    // running flag alone.
    publish_scan_probe(shared, "B", 1, probe, probe_result::Answered{1}, 5);
    mark_scan_finished(shared, "B");
    state = shared.with_read([](const SharedState& s) { return *s.scan; });
    EXPECT_EQ(state.done, 0u);
    EXPECT_TRUE(state.unit_rows.empty());
    EXPECT_TRUE(state.running);
    EXPECT_EQ(shared.with_read([](const SharedState& s) { return s.revision; }), rev + 2) << "always bumps";

    publish_scan_probe(shared, "A", 1, probe, probe_result::NoAnswer{}, 5);
    state = shared.with_read([](const SharedState& s) { return *s.scan; });
    EXPECT_EQ(state.done, 1u) << "a probe without a row still advances done";
    EXPECT_TRUE(state.unit_rows.empty());
    // Codes 0B and 0A raise the gateway count and make no row; code 02 comes from a device and
    // makes one, since exceptions count in this scan.
    publish_scan_probe(shared, "A", 2, probe, probe_result::Exception{0x0B}, 5);
    publish_scan_probe(shared, "A", 3, probe, probe_result::Exception{0x0A}, 5);
    publish_scan_probe(shared, "A", 4, probe, probe_result::Exception{0x02}, 5);
    state = shared.with_read([](const SharedState& s) { return *s.scan; });
    EXPECT_EQ(state.gateway_no_device, 2u);
    EXPECT_EQ(state.unit_rows.size(), 1u);
    EXPECT_EQ(state.finished_us, 0u);
    // Taken before the scan is finished, so the recorded end cannot lie earlier.
    const std::uint64_t before_end = shared.now_us();
    mark_scan_finished(shared, "A");
    state = shared.with_read([](const SharedState& s) { return *s.scan; });
    EXPECT_FALSE(state.running);
    EXPECT_GE(state.finished_us, before_end) << "the end of the scan is kept";
    const std::uint64_t finished = state.finished_us;
    mark_scan_finished(shared, "A");
    EXPECT_EQ(shared.with_read([](const SharedState& s) { return s.scan->finished_us; }), finished)
        << "a second stop keeps the first end";

    // With no scan in the slot, finishing must neither read through the empty optional nor create
    // a scan.
    EngineShared empty;
    mark_scan_finished(empty, "A");
    EXPECT_FALSE(empty.with_read([](const SharedState& s) { return s.scan.has_value(); }));
}

// A task with just what a scan needs, and a device that answers by a script.
class ScanTask : public ::testing::Test {
  protected:
    // Writes to the slot are matched by connection id, so the task's id has to be the one
    // start_scan puts there. The task and the fixture share one EngineShared, which lets the tests
    // read what the steps wrote.
    void SetUp() override {
        shared = std::make_shared<EngineShared>();
        task.connection_id = "A";
        task.shared = shared;
        task.profile.timeout_ms = 300;
    }
    // Runs scan steps until the scan ends or `max_steps` ran.
    int run_steps(const ScanExchange& exchange, int max_steps = 10000) {
        int steps = 0;
        bool finished = false;
        // The coroutine uses this function's locals and the exchange by reference. That holds
        // because io.run() below does not return while the coroutine still has work to do.
        asio::co_spawn(
            io,
            [&]() -> asio::awaitable<void> {
                while (task.scan && steps < max_steps) {
                    co_await scan_step(task, exchange);
                    ++steps;
                }
                finished = true;
            },
            asio::detached);
        // The context stays stopped once it runs out of work and is not restarted, so a test can
        // call run_steps once.
        io.run();
        // A detached coroutine drops its exceptions, and run() also returns if one is left
        // suspended with nothing pending; the flag shows that the loop really came to its end.
        EXPECT_TRUE(finished);
        return steps;
    }
    // Needs a scan in the slot, so it may be called only after start_scan.
    ScanState slot() const {
        return shared->with_read([](const SharedState& s) { return *s.scan; });
    }

    asio::io_context io;
    std::shared_ptr<EngineShared> shared;
    ConnTask task;
    std::vector<ScanProbe> sent;
};

// Builds the exchange a scan step calls for each probe. An outcome from f is the device's answer,
// and an empty optional means the link was lost.
ScanExchange scripted(std::vector<ScanProbe>& sent,
                      std::function<std::optional<ProbeOutcome>(const ScanProbe&)> f) {
    // The captures live in this closure and not in the coroutine's frame, so the closure must
    // outlast every awaited call. The tests pass a temporary that lives until run_steps returns.
    return [&sent, f = std::move(f)](const ScanProbe& p) -> asio::awaitable<std::optional<ProbeOutcome>> {
        // Recorded before the script runs, so a probe that loses the link is counted as sent too.
        sent.push_back(p);
        co_return f(p);
    };
}

TEST_F(ScanTask, UnitScanFindsTheOneUnitThatAnswers) {
    start_scan(task, UnitIds{1, 5, false, 100});
    EXPECT_TRUE(task.wanted);
    const auto steps = run_steps(scripted(sent, [](const ScanProbe& p) -> std::optional<ProbeOutcome> {
        // The outcome carries start and end times in microseconds: 1850 - 1000 gives the latency
        // of 850 checked below.
        if (p.unit == 3) return ProbeOutcome{probe_result::Answered{0x00E7}, 1000, 1850};
        // Exceptions do not count in this scan, so unit 4 replies and still gets no row.
        if (p.unit == 4) return ProbeOutcome{probe_result::Exception{1}, 1000, 1100};
        return ProbeOutcome{probe_result::NoAnswer{}, 1000, 101000};
    }));
    EXPECT_EQ(steps, 6) << "five probes and the step that completes";
    EXPECT_EQ(sent.size(), 5u);
    const auto s = slot();
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.done, 5u);
    EXPECT_EQ(s.total, 5u);
    ASSERT_EQ(s.unit_rows.size(), 1u);
    EXPECT_EQ(s.unit_rows[0].unit, 3);
    EXPECT_EQ(std::get<ScanAnswered>(s.unit_rows[0].answer).holding0, 0x00E7);
    EXPECT_EQ(s.unit_rows[0].latency_us, 850u);
    // The completing step clears the task's scan, which is what ends the loop in run_steps.
    EXPECT_FALSE(task.scan);
}

TEST_F(ScanTask, AddressProbeHoldingSplitByException) {
    // 100 addresses in blocks of 10 make 10 probes for each of the four tables, 40 in all.
    start_scan(task, AddressRanges{1, 100, 10});
    run_steps(scripted(sent, [](const ScanProbe& p) -> std::optional<ProbeOutcome> {
        if (p.kind != RegisterKind::Holding) return ProbeOutcome{probe_result::Exception{1}, 0, 0};
        if (p.start < 50) return ProbeOutcome{probe_result::Answered{}, 0, 0};
        return ProbeOutcome{probe_result::Exception{2}, 0, 0};
    }));
    EXPECT_EQ(sent.size(), 40u);
    const auto s = slot();
    EXPECT_EQ(s.total, 40u);
    EXPECT_EQ(s.done, 40u);
    // Coils and discrete inputs give one row each although their exception is the same, holding
    // registers split at 50, and input registers give the fifth; the holding rows are therefore 2
    // and 3.
    ASSERT_EQ(s.range_rows.size(), 5u);
    EXPECT_EQ(s.range_rows[2].kind, RegisterKind::Holding);
    EXPECT_EQ(s.range_rows[2].first, 0);
    EXPECT_EQ(s.range_rows[2].last, 49);
    EXPECT_EQ(s.range_rows[2].result, (std::variant<RangeAnswered, ScanException>(RangeAnswered{})));
    EXPECT_EQ(s.range_rows[3].first, 50);
    EXPECT_EQ(s.range_rows[3].last, 99);
    EXPECT_EQ(s.range_rows[3].result, (std::variant<RangeAnswered, ScanException>(ScanException{2})));
    EXPECT_EQ(s.range_rows[4].kind, RegisterKind::Input);
}

TEST_F(ScanTask, LostLinkEndsTheScanWithoutARow) {
    start_scan(task, UnitIds{1, 5, true, 100});
    run_steps(scripted(sent, [](const ScanProbe& p) -> std::optional<ProbeOutcome> {
        // Unit 2 has been sent when the link goes, so two probes are sent but one is done, and
        // units 3 to 5 are not tried.
        if (p.unit == 2) return std::nullopt;
        return ProbeOutcome{probe_result::Answered{}, 0, 0};
    }));
    EXPECT_EQ(sent.size(), 2u);
    const auto s = slot();
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.done, 1u);
    ASSERT_EQ(s.unit_rows.size(), 1u);
    EXPECT_EQ(s.unit_rows[0].unit, 1);
}

TEST_F(ScanTask, ZeroCountCompletesAtTheFirstStep) {
    start_scan(task, AddressRanges{1, 0, 8});
    // The script would report a lost link, but with a total of 0 the first step completes before
    // asking it.
    EXPECT_EQ(run_steps(scripted(sent, [](const ScanProbe&) { return std::optional<ProbeOutcome>(); })), 1);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(slot().total, 0u);
    EXPECT_FALSE(slot().running);
}

TEST_F(ScanTask, ProbeOfAReplacedScanWritesNothingIntoTheNewOne) {
    start_scan(task, UnitIds{1, 3, true, 100});
    run_steps(scripted(sent,
                       [&](const ScanProbe&) -> std::optional<ProbeOutcome> {
                           // While the probe is on the line, a scan of another connection takes the slot.
                           shared->with_write([](SharedState& s) {
                               s.scan = new_scan_state("B", UnitIds{1, 9, true, 1}, 5);
                           });
                           return ProbeOutcome{probe_result::Answered{1}, 0, 0};
                       }),
              1);
    // The late answer belongs to A and the slot now to B, so the new scan keeps its zero count,
    // its empty rows and its running flag.
    const auto s = slot();
    EXPECT_EQ(s.connection_id, "B");
    EXPECT_EQ(s.done, 0u);
    EXPECT_TRUE(s.unit_rows.empty());
    EXPECT_TRUE(s.running);
}

TEST_F(ScanTask, ScanClearedDuringTheProbeEndsWithoutARow) {
    start_scan(task, UnitIds{1, 3, true, 100});
    run_steps(scripted(sent, [&](const ScanProbe&) -> std::optional<ProbeOutcome> {
        // The step has to look at the task's scan again after waiting for the exchange. Finding it
        // gone, it drops the answer and marks the slot as no longer running.
        task.scan.reset();
        return ProbeOutcome{probe_result::Answered{1}, 0, 0};
    }));
    EXPECT_EQ(sent.size(), 1u);
    const auto s = slot();
    EXPECT_FALSE(s.running);
    EXPECT_TRUE(s.unit_rows.empty());
}

TEST_F(ScanTask, StoppedTaskPublishesNothingAfterTheProbe) {
    start_scan(task, UnitIds{1, 3, true, 100});
    // Read after start_scan, whose own write to the slot would otherwise count as a change.
    const auto rev = shared->with_read([](const SharedState& s) { return s.revision; });
    run_steps(scripted(sent,
                       [&](const ScanProbe&) -> std::optional<ProbeOutcome> {
                           // A stopped task may already have been replaced, so the unchanged
                           // revision must show that neither the probe nor an end of the scan was
                           // published.
                           task.stop = true;
                           return ProbeOutcome{probe_result::Answered{1}, 0, 0};
                       }),
              1);
    EXPECT_EQ(shared->with_read([](const SharedState& s) { return s.revision; }), rev);
}

}  // namespace
}  // namespace korvel::engine
